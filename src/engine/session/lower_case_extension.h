// Small text helpers on paths and ids.
#pragma once

#include <string>

// The text after the last "." anywhere in the path (folders included),
// lower-cased; empty when there is no "." or the path ends with it.
std::string GetLowerCaseExtension(const std::string& path);

// Lower-cases byte by byte in the C locale, whatever locale the host set.
std::string ToLowerAscii(const std::string& text);
