// Time counts and the date-and-time text.
#pragma once

#include <cstdint>
#include <ctime>

#include "utilities/ko_namespace.h"
#include "utilities/strings/fixed_string.h"

namespace KO_UTIL_NS {
namespace Utils {

// The system's millisecond count since start, as unsigned 32 bits, in
// whole sixtieths of a second (integer-divided by 17).
KO_UTIL_API double GetTickCount();
KO_UTIL_API double GetSecondsCount();  // the current time stamp in seconds
KO_UTIL_API double GetTickExact();     // the same in sixtieths of a second
// The local time as 'Thu Dec 10 17:33:40 2026' (24 characters, English
// names whatever the locale). A text too small for it keeps one character
// less than fits. Always 0.
KO_UTIL_API int32_t GetCurrentDateAndTimeString(WCFixedStringBase& out);

// GetTickCount of a given millisecond count.
double TickCountFromMilliseconds(uint64_t milliseconds);
// GetCurrentDateAndTimeString of a given time.
void FormatDateAndTime(std::time_t time, WCFixedStringBase& out);

}  // namespace Utils
}  // namespace KO_UTIL_NS
