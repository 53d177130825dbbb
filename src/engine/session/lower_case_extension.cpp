/*
 * Lower-cases ASCII byte by byte and extracts a path's lower-cased extension.
 */
#include "engine/session/lower_case_extension.h"

std::string ToLowerAscii(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string GetLowerCaseExtension(const std::string& path) {
  const std::string::size_type dot = path.rfind('.');
  // For "a.b/c" the result is "b/c", since the search ignores separators.
  if (dot == std::string::npos || dot + 1 == path.size()) return std::string();
  return ToLowerAscii(path.substr(dot + 1));
}
