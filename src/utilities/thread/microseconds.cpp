/*
 * UMicroseconds holds a microsecond count read from the steady clock. The accumulator keeps the
 * stamp taken at Start and adds each Start-to-Stop difference to a total with a count, which the
 * averages divide.
 */
#include "utilities/thread/microseconds.h"

#include <atomic>
#include <chrono>

namespace KO_UTIL_NS {

namespace {

using Clock = std::chrono::steady_clock;

// Ticks per second of the clock, kept once read.
std::atomic<int64_t> g_frequency{0};

}  // namespace

UMicroseconds& UMicroseconds::ReadTime() {
  int64_t frequency = g_frequency.load(std::memory_order_relaxed);
  if (frequency == 0) {
    // Ticks per second from the clock's period: a period of 1/1000000000 gives 1000000000. Relaxed
    // ordering suffices because every thread computes the same value.
    frequency = Clock::period::den / Clock::period::num;
    g_frequency.store(frequency, std::memory_order_relaxed);
  }
  const double counter = static_cast<double>(Clock::now().time_since_epoch().count());
  // Ticks times 10^6 over the frequency: 2500000000 ticks at 10^9 per second give 2500000
  // microseconds.
  value_ = static_cast<int64_t>(static_cast<uint64_t>(counter * 1000000.0 / frequency));
  return *this;
}

void UMicrosecondsAccumulator::Start() { start_.ReadTime(); }

void UMicrosecondsAccumulator::Stop() {
  // The default constructor reads the clock, so this is the end of the interval begun at the last
  // Start.
  UMicroseconds now;
  accumulated_ += static_cast<int64_t>(now.GetNativeTime() - start_.GetNativeTime());
  ++count_;
}

void UMicrosecondsAccumulator::Restart() {
  Clear();
  Start();
}

void UMicrosecondsAccumulator::Clear() {
  start_ = UMicroseconds(int64_t(0));
  accumulated_ = 0;
  count_ = 0;
}

double UMicrosecondsAccumulator::AverageMicroSeconds() const {
  return count_ == 0 ? 0.0 : accumulated_ / static_cast<double>(count_);
}

double UMicrosecondsAccumulator::AverageMilliSeconds() const {
  return count_ == 0 ? 0.0 : accumulated_ / 1000.0 / static_cast<double>(count_);
}

double UMicrosecondsAccumulator::AverageSeconds() const {
  return count_ == 0 ? 0.0 : accumulated_ / 1000000.0 / static_cast<double>(count_);
}

UMicrosecondsAccumulator& UMicrosecondsAccumulator::operator+=(
    const UMicrosecondsAccumulator& other) {
  accumulated_ += other.accumulated_;
  return *this;
}

}  // namespace KO_UTIL_NS
