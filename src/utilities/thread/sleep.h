// Sleeping the calling thread. The waits are cancellation points, so a
// thread killed with koThread::KillThread ends inside them.
#pragma once

#include <cstdint>

#include "utilities/ko_namespace.h"

namespace KO_UTIL_NS {
namespace koThread {

// Sleeps (microseconds + 499) / 1000 whole milliseconds (500 gives 0, 501
// gives 1); zero or negative values return at once.
KO_UTIL_API void sleep(int microseconds);
// 0 gives up the rest of the time slice and returns.
KO_UTIL_API void sleep_milliseconds(unsigned milliseconds);

// The milliseconds sleep(microseconds) waits; -1 when it returns at once.
int64_t SleepMillisecondsFor(int microseconds);

}  // namespace koThread

namespace Utils {
KO_UTIL_API void Sleep(unsigned milliseconds);
}  // namespace Utils

}  // namespace KO_UTIL_NS
