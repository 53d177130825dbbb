#include "utilities/system/time_counts.h"

#include <chrono>

#include "utilities/errors/error_codes.h"
#include "utilities/thread/microseconds.h"

namespace KO_UTIL_NS {
namespace Utils {

double TickCountFromMilliseconds(uint64_t milliseconds) {
  return static_cast<double>(static_cast<uint32_t>(milliseconds) / 17u);
}

double GetTickCount() {
  // The monotonic clock counts from the system's start, as the tick count does.
  const auto since_start = std::chrono::steady_clock::now().time_since_epoch();
  return TickCountFromMilliseconds(static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(since_start).count()));
}

double GetSecondsCount() { return UMicroseconds().MicroSeconds() / 1000000.0; }

double GetTickExact() { return UMicroseconds().MicroSeconds() / 1000000.0 * 60.0; }

void FormatDateAndTime(std::time_t time, WCFixedStringBase& out) {
  std::tm local {};
  char text[32] = {0};  // asctime_r needs 26
  if (!::localtime_r(&time, &local) || !::asctime_r(&local, text)) {
    out.clear();
    return;
  }
  out = text;  // ends with a line end, or is cut
  if (!out.empty()) out.resize(out.length() - 1);
}

int32_t GetCurrentDateAndTimeString(WCFixedStringBase& out) {
  FormatDateAndTime(std::time(nullptr), out);
  return eNoErr;
}

}  // namespace Utils
}  // namespace KO_UTIL_NS
