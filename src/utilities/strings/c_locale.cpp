/*
 * Formats and parses numbers with one C locale object, created on first use and shared by all
 * calls. Format swaps it in for the calling thread and restores the previous locale afterwards;
 * the parsers pass it to strtod_l and strtof_l.
 */
#include "utilities/strings/c_locale.h"

#include <locale.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

namespace KO_UTIL_NS {
namespace c_locale {

namespace {
locale_t CLocale() {
  static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return loc;
}
}  // namespace

int Format(char* buffer, size_t size, const char* format, ...) {
  locale_t previous = uselocale(CLocale());
  va_list args;
  va_start(args, format);
  int n = vsnprintf(buffer, size, format, args);
  va_end(args);
  uselocale(previous);
  return n;
}

double ToDouble(const char* text, char** end) { return strtod_l(text, end, CLocale()); }

float ToFloat(const char* text, char** end) { return strtof_l(text, end, CLocale()); }

}  // namespace c_locale
}  // namespace KO_UTIL_NS
