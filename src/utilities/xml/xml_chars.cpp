#include "utilities/xml/xml_chars.h"

#include <expat.h>

#include <climits>
#include <cstdint>

namespace KO_UTIL_NS {
namespace XML {
namespace detail {

namespace {

bool Continues(unsigned char c) { return (c & 0xC0) == 0x80; }

// Bytes in the character starting at text[0], or 0 when no XML character
// starts there.
size_t XmlCharLength(const unsigned char* s, size_t left) {
  const unsigned char c = s[0];
  if (c < 0x80) return c >= 0x20 || c == '\t' || c == '\n' || c == '\r' ? 1 : 0;
  size_t n;
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) low = 0xA0;   // overlong below U+0800
    if (c == 0xED) high = 0x9F;  // surrogates U+D800-U+DFFF
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) low = 0x90;   // overlong below U+10000
    if (c == 0xF4) high = 0x8F;  // beyond U+10FFFF
  } else {
    return 0;  // a continuation byte, C0/C1 (overlong) or F5-FF
  }
  if (left < n || s[1] < low || s[1] > high) return 0;
  for (size_t i = 2; i < n; ++i)
    if (!Continues(s[i])) return 0;
  // U+FFFE and U+FFFF are no characters.
  if (c == 0xEF && s[1] == 0xBF && (s[2] == 0xBE || s[2] == 0xBF)) return 0;
  return n;
}

bool IsAsciiNameStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
}

bool IsAsciiNameChar(char c) {
  return IsAsciiNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Which letters, digits and marks beyond ASCII a name may hold is the
// parser's table: the parser that reads the text back is asked directly.
bool ParserTakesName(const char* name, size_t length) {
  if (length > static_cast<size_t>(INT_MAX) - 3) return false;
  const std::string document = "<" + std::string(name, length) + "/>";
  XML_Parser parser = XML_ParserCreate("UTF-8");
  if (!parser) return false;
  const bool ok = XML_Parse(parser, document.data(), static_cast<int>(document.size()), 1) ==
                  XML_STATUS_OK;
  XML_ParserFree(parser);
  return ok;
}

}  // namespace

bool IsXmlText(const char* text, size_t length) {
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  for (size_t at = 0; at < length;) {
    const size_t n = XmlCharLength(s + at, length - at);
    if (n == 0) return false;
    at += n;
  }
  return true;
}

bool IsXmlName(const char* name, size_t length) {
  if (length == 0 || !IsXmlText(name, length)) return false;
  bool ascii = true;
  for (size_t i = 0; i < length; ++i) {
    const char c = name[i];
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
    } else if (i == 0 ? !IsAsciiNameStart(c) : !IsAsciiNameChar(c)) {
      return false;  // blanks, markup and the like end a name in any case
    }
  }
  return ascii || ParserTakesName(name, length);
}

size_t NameCut(const char* name, size_t length, size_t limit) {
  if (length <= limit) return length;
  size_t cut = limit;
  // A UTF-8 character has at most three continuation bytes.
  for (int back = 0; back < 3 && cut > 0 && Continues(static_cast<unsigned char>(name[cut])); ++back)
    --cut;
  return cut;
}

}  // namespace detail
}  // namespace XML
}  // namespace KO_UTIL_NS
