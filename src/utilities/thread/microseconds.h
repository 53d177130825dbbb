// Microsecond time stamps from the system's monotonic clock, and an
// accumulator of timed intervals.
#pragma once

#include <cstdint>

#include "utilities/ko_namespace.h"

namespace KO_UTIL_NS {

class KO_UTIL_API UMicroseconds {
 public:
  UMicroseconds() : value_(0) { ReadTime(); }
  UMicroseconds(int64_t value) : value_(value) {}
  UMicroseconds(const UMicroseconds&) = default;
  UMicroseconds& operator=(const UMicroseconds&) = default;

  UMicroseconds& ReadTime();  // now
  double MicroSeconds() const { return static_cast<double>(value_); }
  double MilliSeconds() const { return value_ / 1000.0; }
  double Seconds() const { return value_ / 1000000.0; }
  uint64_t GetNativeTime() const { return static_cast<uint64_t>(value_); }
  operator double() const { return MicroSeconds(); }
  operator uint64_t() const { return GetNativeTime(); }
  UMicroseconds& operator+=(int64_t microseconds) {
    value_ += microseconds;
    return *this;
  }

 private:
  int64_t value_;
};

class KO_UTIL_API UMicrosecondsAccumulator {
 public:
  UMicrosecondsAccumulator() : start_(int64_t(0)), accumulated_(0), count_(0) {}

  void Start();
  void Stop();     // adds the interval since Start and counts it
  void Restart();  // Clear, then Start
  void Clear();
  UMicroseconds GetAccumulatedTime() const { return UMicroseconds(accumulated_); }
  uint64_t GetNumIterations() const { return count_; }
  // Per completed interval; 0.0 before the first Stop.
  double AverageMicroSeconds() const;
  double AverageMilliSeconds() const;
  double AverageSeconds() const;
  // Adds the other's time only; the count stays.
  UMicrosecondsAccumulator& operator+=(const UMicrosecondsAccumulator& other);

 private:
  UMicroseconds start_;
  int64_t accumulated_;
  uint64_t count_;
};

}  // namespace KO_UTIL_NS
