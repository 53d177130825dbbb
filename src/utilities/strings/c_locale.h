// Number text in the C locale whatever locale the host set: a host with a
// decimal comma must not change what the library writes or reads.
#pragma once

#include <cstddef>

#include "utilities/ko_namespace.h"

namespace KO_UTIL_NS {
namespace c_locale {

// snprintf in the C locale; the result is cut (and terminated) at size - 1.
int Format(char* buffer, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// strtod / strtof in the C locale.
double ToDouble(const char* text, char** end);
float ToFloat(const char* text, char** end);

}  // namespace c_locale
}  // namespace KO_UTIL_NS
