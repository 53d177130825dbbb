// What XML 1.0 can carry, as the writer must know it so that every text it
// writes reads back: the characters of text and attribute values, names,
// and where a name cut to its byte limit may end.
#pragma once

#include <cstddef>
#include <string>

#include "utilities/ko_namespace.h"

namespace KO_UTIL_NS {
namespace XML {
namespace detail {

// Well-formed UTF-8 holding only XML characters: no control character but
// tab, line feed and carriage return, no surrogate, overlong form or
// sequence cut short, neither U+FFFE nor U+FFFF.
bool IsXmlText(const char* text, size_t length);
inline bool IsXmlText(const std::string& text) { return IsXmlText(text.data(), text.size()); }

// The Name production, as the parser reading the text back applies it.
bool IsXmlName(const char* name, size_t length);
inline bool IsXmlName(const std::string& name) { return IsXmlName(name.data(), name.size()); }

// How many of the first `length` bytes of a name to keep so that at most
// `limit` bytes remain and no UTF-8 character is split.
size_t NameCut(const char* name, size_t length, size_t limit);

}  // namespace detail
}  // namespace XML
}  // namespace KO_UTIL_NS
