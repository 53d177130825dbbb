// SQL texts of step 3.12 that carry numbers: the step's own integers are
// printed into the text, never outside input.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

namespace CONV_3_12 {

inline std::string FormatSql(const char* format, ...) __attribute__((format(printf, 1, 2)));

inline std::string FormatSql(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  if (length > 0) std::vsnprintf(&text[0], text.size() + 1, format, args);
  va_end(args);
  return text;
}

}  // namespace CONV_3_12
