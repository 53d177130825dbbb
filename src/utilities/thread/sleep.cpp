/*
 * Converts microsecond requests to rounded milliseconds and sleeps through std::this_thread;
 * Utils::Sleep forwards unchanged.
 */
#include "utilities/thread/sleep.h"

#include <chrono>
#include <thread>

namespace KO_UTIL_NS {
namespace koThread {

int64_t SleepMillisecondsFor(int microseconds) {
  if (microseconds <= 0) return -1;
  // int64_t keeps the added 499 from overflowing when microseconds is near the int maximum.
  return (int64_t(microseconds) + 499) / 1000;
}

void sleep(int microseconds) {
  int64_t ms = SleepMillisecondsFor(microseconds);
  // 300 gives 0 here, which yields instead of sleeping.
  if (ms >= 0) sleep_milliseconds(static_cast<unsigned>(ms));
}

void sleep_milliseconds(unsigned milliseconds) {
  if (milliseconds == 0)
    std::this_thread::yield();
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace koThread

namespace Utils {
void Sleep(unsigned milliseconds) { koThread::sleep_milliseconds(milliseconds); }
}  // namespace Utils

}  // namespace KO_UTIL_NS
