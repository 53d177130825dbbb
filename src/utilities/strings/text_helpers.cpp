/*
 * Gathers the library's text helpers. WUAtoi and WUAtou share one scanner and report errors by
 * code while still storing a value, and WUAtof_Obsolete keeps a legacy float parse bit for bit.
 * The display-name functions count UTF-8 code points, and four-character codes are stepped byte by
 * byte through the letters and digits. Free operators let a WCFixedStringBase take standard
 * strings, streams, pointers and codes, and be compared with standard strings.
 */
#include "utilities/strings/text_helpers.h"

#include <time.h>

#include <boost/regex.hpp>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <sstream>
#include <vector>

#include "utilities/errors/error_codes.h"
#include "utilities/strings/c_locale.h"

namespace KO_UTIL_NS {

// ---- Whole numbers ----

namespace {

struct ScannedNumber {
  bool has_digits = false;
  bool trailing = false;
  bool negative = false;
  bool overflow = false;  // the digits exceed 64 bits (magnitude has wrapped)
  uint64_t magnitude = 0;
};

// Skips spaces and tabs, then reads one sign and the digits; trailing is set by anything after
// them, a trailing space included. The overflow test asks whether magnitude * 10 + digit would
// pass 2^64 - 1: 1844674407370955161 followed by 6 overflows, while followed by 5 it gives exactly
// the maximum.
ScannedNumber Scan(const char* text) {
  ScannedNumber n;
  if (!text) return n;
  while (*text == ' ' || *text == '\t') ++text;
  if (*text == '+' || *text == '-') n.negative = *text++ == '-';
  while (*text >= '0' && *text <= '9') {
    n.has_digits = true;
    const uint64_t digit = static_cast<uint64_t>(*text++ - '0');
    if (n.magnitude > (UINT64_MAX - digit) / 10) n.overflow = true;
    n.magnitude = n.magnitude * 10 + digit;
  }
  n.trailing = *text != '\0';
  return n;
}

// out is written before any check, so on every error it still holds the value cast from the digits
// read. A negative number may reach one more than max, so "-128" fits a signed char and "-129" is
// out of range. "abc" gives eNotANumber, and "12a" gives eNotJustANumber.
template <typename T>
int32_t AtoiInto(const char* text, T& out) {
  const ScannedNumber n = Scan(text);
  const uint64_t bits = n.negative ? 0 - n.magnitude : n.magnitude;
  out = static_cast<T>(bits);
  if (!n.has_digits) return eNotANumber;
  if (n.trailing) return eNotJustANumber;
  // Every width, 64 bits too: a wrapped value is no answer.
  const uint64_t max = static_cast<uint64_t>(std::numeric_limits<T>::max());
  if (n.overflow || n.magnitude > (n.negative ? max + 1 : max)) return eOutOfRangeNumber;
  return eNoErr;
}

// A "-" fails even on zero, so "-0" gives eNegativeNumber. For uint64_t, only the overflow flag
// can catch a value that is too large.
template <typename T>
int32_t AtouInto(const char* text, T& out) {
  const ScannedNumber n = Scan(text);
  out = static_cast<T>(n.magnitude);
  if (!n.has_digits) return eNotANumber;
  if (n.trailing) return eNotJustANumber;
  if (n.negative) return eNegativeNumber;
  if (n.overflow || n.magnitude > std::numeric_limits<T>::max()) return eOutOfRangeNumber;
  return eNoErr;
}

}  // namespace

int32_t WUAtoi(const char* text, signed char& out) { return AtoiInto(text, out); }
int32_t WUAtoi(const char* text, short& out) { return AtoiInto(text, out); }
int32_t WUAtoi(const char* text, int& out) { return AtoiInto(text, out); }
int32_t WUAtoi(const char* text, int64_t& out) { return AtoiInto(text, out); }
int32_t WUAtou(const char* text, unsigned char& out) { return AtouInto(text, out); }
int32_t WUAtou(const char* text, unsigned short& out) { return AtouInto(text, out); }
int32_t WUAtou(const char* text, unsigned int& out) { return AtouInto(text, out); }
int32_t WUAtou(const char* text, uint64_t& out) { return AtouInto(text, out); }

// Reports no errors. Digits build up modulo 2^32 and parsing stops at the first non-digit, so
// "4294967297" gives 1 and "12ab" gives 12. The negation happens in unsigned arithmetic before the
// cast.
int WUAtol(const char* text) {
  if (!text) return 0;
  while (*text == ' ' || *text == '\t') ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  uint32_t v = 0;
  while (*text >= '0' && *text <= '9') v = v * 10 + static_cast<uint32_t>(*text++ - '0');
  return static_cast<int>(negative ? 0 - v : v);
}

// ---- Floating point ----

double WUAtof_Obsolete(const char* text) {
  // Digits build a mantissa up to 2^56; further whole-number digits raise the decimal exponent,
  // and further fraction digits are dropped. The exponent is applied as 5^e, using the table of
  // 5^1, 5^2, 5^4 up to 5^32, and then as 2^e with ldexp. For "1.25", the mantissa is 125 and the
  // exponent -2, so 125 / 25 = 5 and ldexp(5, -2) = 1.25. Only spaces are skipped, and text
  // without digits gives 0 even when it has an exponent.
  if (!text) return 0;
  static const double kPow5[6] = {5.0, 25.0, 625.0, 390625.0, 152587890625.0,
                                  23283064365386962890625.0};
  const double kLimit = 72057594037927936.0;  // 2^56
  while (*text == ' ') ++text;
  // Kept so the C library fallback reparses from the sign.
  const char* const number = text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  double mantissa = 0;
  int64_t exponent = 0;
  bool digits = false;
  for (; *text >= '0' && *text <= '9'; ++text) {
    digits = true;
    if (mantissa < kLimit)
      mantissa = mantissa * 10 + (*text - '0');
    else
      ++exponent;
  }
  if (*text == '.') {
    for (++text; *text >= '0' && *text <= '9'; ++text) {
      digits = true;
      if (mantissa < kLimit) {
        mantissa = mantissa * 10 + (*text - '0');
        --exponent;
      }
    }
  }
  if (!digits) return 0;
  if (*text == 'e' || *text == 'E') {
    ++text;
    bool exp_negative = false;
    if (*text == '+' || *text == '-') exp_negative = *text++ == '-';
    // Held past the int range only far enough to know it was passed.
    int64_t e = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
      if (e <= INT64_C(1) << 40) e = e * 10 + (*text - '0');
    exponent += exp_negative ? -e : e;
  }
  // The power table reaches 5^63 only: beyond that the scaling is wrong, so
  // those values (never stored that way) come from the C library instead.
  // Below, the table's result is kept bit for bit: stored values depend on it.
  if (exponent >= 64 || exponent <= -64) return c_locale::ToDouble(number, nullptr);
  const unsigned magnitude = static_cast<unsigned>(exponent < 0 ? -exponent : exponent);
  double power = 1.0;
  for (int bit = 0; bit < 6; ++bit)
    if (magnitude & (1u << bit)) power *= kPow5[bit];
  double value = exponent < 0 ? mantissa / power : mantissa * power;
  value = std::ldexp(value, static_cast<int>(exponent));
  return negative ? -value : value;
}

// Returns 0 when nothing was parsed or the value overflows or underflows; text after the number is
// ignored. errno is left as the parse set it.
double WUStod(const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  const double v = c_locale::ToDouble(begin, &end);
  if (end == begin || errno == ERANGE) return 0;
  return v;
}

// ---- Numbers to text ----

namespace {
// Digits of value in base, most significant first; empty for a bad base.
std::string Digits(uint32_t value, int base) {
  std::string s;
  if (base < 2 || base > 36) return s;
  do {
    const int d = static_cast<int>(value % static_cast<uint32_t>(base));
    // Each digit is put in front, so no reverse is needed; the do loop still yields "0" for zero.
    s.insert(s.begin(), static_cast<char>(d < 10 ? '0' + d : 'A' + d - 10));
    value /= static_cast<uint32_t>(base);
  } while (value);
  return s;
}
}  // namespace

std::string& WUUtoa(uint32_t value, std::string& out, int base) {
  out += Digits(value, base);
  return out;
}

WCFixedStringBase& WUUtoa(uint32_t value, WCFixedStringBase& out, int base) {
  WCFixedString<63> digits(Digits(value, base).c_str());
  out << digits;
  return out;
}

std::string& WULtoa(int value, std::string& out, int base) {
  if (value < 0) out += '-';
  // The magnitude is taken in unsigned arithmetic, so INT_MIN gives "2147483648" after the '-'.
  return WUUtoa(value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value),
                out, base);
}

WCFixedStringBase& WULtoa(int value, WCFixedStringBase& out, int base) {
  if (value < 0) out << '-';
  return WUUtoa(value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value),
                out, base);
}

// ---- Texts ----

void WUSafeStrcpy(char* destination, const char* source, size_t size) {
  // Copies nothing when size is 0 or above 255. strncpy fills up to size bytes, and the last one
  // is forced to NUL, so a longer source is cut at size - 1 characters.
  if (!destination || !source || size < 1 || size > 255) return;
  std::strncpy(destination, source, size);
  destination[size - 1] = '\0';
}

int32_t WUIsAcceptableCharacters(const char* text) {
  if (!text) return 0;
  // Only printable ASCII passes: a tab, a line end or any byte of a multi-byte UTF-8 character
  // returns -13557. Null or empty text returns 0.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
    if (*p < 0x20 || *p > 0x7E) return -13557;
  return 0;
}

void stringRemoveNonAlphaNum(char* text) {
  if (!text) return;
  char* out = text;
  for (char* p = text; *p; ++p)
    if (std::isalnum(static_cast<unsigned char>(*p))) *out++ = *p;
  *out = '\0';
}

namespace {
// boost's matcher keeps its backtracking state on the heap, so long input
// cannot exhaust the stack; a matcher that gives up counts as no match.
// As in ECMAScript, "." does not match a line end (boost's default would).
bool FullMatch(const std::string& text, const char* pattern) {
  try {
    // The pattern is compiled on every call, and regex_match must cover the whole text. An error
    // in the pattern also lands in the catch.
    const boost::regex re(pattern, boost::regex::ECMAScript);
    return boost::regex_match(text, re, boost::match_not_dot_newline);
  } catch (...) {
    return false;
  }
}
}  // namespace

bool IsValidGUID(const std::string& text) {
  // Five hex groups of 8-4-4-4-12 digits, in either case, with no braces.
  return FullMatch(text,
                   "[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}");
}

// Needs http or https, then "://", an optional "www" and one optional character before the domain
// text; anything may follow.
bool IsValidKorvoURL(const std::string& text) {
  // "\/?(.*)*" after the domain accepts exactly what ".*" accepts; the
  // nested star made the matcher's work explode on long input.
  return FullMatch(text, "https?:\\/\\/(www)?.?korvolabs.com.*");
}

// ---- Display names ----

namespace {

// Length in bytes of the valid UTF-8 code point at p, 0 when invalid or NUL.
size_t CodePointLength(const unsigned char* p) {
  // Rejects overlong forms (C0, C1, E0 below U+0800, F0 below 0x90), UTF-16 surrogates (ED A0 and
  // up) and anything past U+10FFFF (F4 90 and up, F5 and above). Continuation bytes are checked in
  // order, so a NUL ends the check before any byte past it is read. For example, C3 A9 gives 2.
  const unsigned char b = p[0];
  if (b == 0) return 0;
  if (b < 0x80) return 1;
  if (b < 0xC2 || b > 0xF4) return 0;
  auto cont = [](unsigned char c) { return c >= 0x80 && c <= 0xBF; };
  if (b <= 0xDF) return cont(p[1]) ? 2 : 0;
  if (b <= 0xEF) {
    if (!cont(p[1]) || !cont(p[2])) return 0;
    if (b == 0xED && p[1] >= 0xA0) return 0;
    const uint32_t cp = ((b & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
    return cp >= 0x800 ? 3 : 0;
  }
  if (!cont(p[1]) || !cont(p[2]) || !cont(p[3])) return 0;
  if (b == 0xF0 && p[1] < 0x90) return 0;
  if (b == 0xF4 && p[1] >= 0x90) return 0;
  return 4;
}

// Byte offsets of the code points, up to the first NUL or invalid sequence.
std::vector<size_t> CodePointStarts(const std::string& s) {
  std::vector<size_t> starts;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s.c_str());
  size_t i = 0;
  while (i < s.size()) {
    const size_t n = CodePointLength(p + i);
    if (n == 0 || i + n > s.size()) break;
    starts.push_back(i);
    i += n;
  }
  return starts;
}

// strchr finds the terminator when c is '\0', hence the explicit test.
bool IsVowel(char c) { return std::strchr("AEIOUaeiou", c) && c != '\0'; }

// Sizes here are bytes: vowels are erased from the end until the text is no longer than width.
void RemoveVowelsFromBack(std::string& s, long width) {
  for (size_t i = s.size(); i > 0 && static_cast<long>(s.size()) > width; --i)
    if (IsVowel(s[i - 1])) s.erase(i - 1, 1);
}

}  // namespace

// Shortens in stages until the text fits: the first occurrence of each listed word is abbreviated,
// then separators go, then vowels, then the middle is cut. For "Input Level" at width 6, the space
// goes, giving "InputLevel". The leading vowel is kept, and vowels are taken from the back of
// "nputLevel" down to "nptLvl". "InptLvl" has 7 code points, so the first 3 and the last 3 are
// kept: "InpLvl".
void FormatShortName(size_t width_u, std::string& name) {
  const long width = static_cast<long>(width_u);
  const long count = static_cast<long>(CodePointStarts(name).size());
  if (count <= width) return;

  static const char* const kAbbreviations[][2] = {
      {"Microphone", "Mic"}, {"Stomp", "Stmp"},   {"Frequency", "Frq"},
      {"SideChain", "SC"},   {"Channel", "Chn"},  {"Group", "Grp"},
      {"channel", "chn"},    {"group", "grp"},    {"Thresh", "Thr"}};
  for (const auto& row : kAbbreviations) {
    const size_t at = name.find(row[0]);
    if (at != std::string::npos) name.replace(at, std::strlen(row[0]), row[1]);
  }

  for (size_t i = 0; i < name.size() && static_cast<long>(name.size()) > width; ++i)
    if (std::strchr("\t\n\r -", name[i]) && name[i] != '\0') name.erase(i, 1);

  if (!name.empty() && IsVowel(name[0])) {
    std::string rest = name.substr(1);
    if (count < static_cast<long>(name.size())) rest.resize(static_cast<size_t>(count - 1));
    RemoveVowelsFromBack(rest, width - 1);
    name = name.substr(0, 1) + rest;
  } else {
    RemoveVowelsFromBack(name, width);
  }

  const std::vector<size_t> starts = CodePointStarts(name);
  const long now = static_cast<long>(starts.size());
  if (now > width) {
    // The head gets width / 2 code points and the tail the rest, so width 5 keeps 2 from the front
    // and 3 from the end.
    const long head = width / 2, tail = width - width / 2;
    const size_t head_end = static_cast<size_t>(head) < starts.size() ? starts[head] : name.size();
    // A width of 0 keeps nothing: there is no code point to start a tail at.
    const size_t tail_begin = tail > 0 ? starts[static_cast<size_t>(now - tail)] : name.size();
    name = name.substr(0, head_end) + name.substr(tail_begin);
  }
}

// Shortens as FormatShortName does, then pads with spaces up to width code points.
void FormatFixedName(size_t width, std::string& name) {
  FormatShortName(width, name);
  FormatLongName(width, name);
}

// Only pads: a name already longer than width is left as it is.
void FormatLongName(size_t width, std::string& name) {
  size_t count = CodePointStarts(name).size();
  while (count < width) {
    name += ' ';
    ++count;
  }
}

int32_t StrShortenWithMdlDots(size_t maximum, std::string& name, size_t minimum) {
  // This is the only failure; minimum is not used otherwise.
  if (maximum < minimum) return eValueWrongSize;
  // Characters, not bytes: a cut inside a multi-byte character would leave
  // broken UTF-8. A byte that starts no valid sequence counts as one.
  std::vector<size_t> starts;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(name.c_str());
  for (size_t i = 0; i < name.size();) {
    starts.push_back(i);
    const size_t n = CodePointLength(p + i);
    i += n == 0 || i + n > name.size() ? 1 : n;
  }
  // For the ten characters "abcdefghij" with maximum 6, 2 are kept from the front and 2 from the
  // end, giving "ab..ij". A maximum below 2 leaves the name unchanged, since there is no room for
  // the dots.
  if (starts.size() <= maximum || maximum < 2) return eNoErr;
  const size_t head = (maximum - 2) / 2, tail = maximum - 2 - head;
  const size_t tail_begin = tail ? starts[starts.size() - tail] : name.size();
  name = name.substr(0, starts[head]) + ".." + name.substr(tail_begin);
  return eNoErr;
}

// ---- Four-character codes ----

namespace {

// Moves to the next letter or digit, treating 0x20 to 0x7F as a cycle: '9' goes to 'A', 'Z' goes
// to 'a', and 'z' wraps round to '0'.
unsigned char StepForward(unsigned char c) {
  const unsigned char stop = static_cast<unsigned char>(c - 1);
  unsigned char n = c;
  for (;;) {
    n = static_cast<unsigned char>(n + 1);
    if (n > 0x7F) n = 0x20;
    if (std::isalnum(n) || n == stop) return n;
  }
}

// Reverses StepForward at the three joins: '0' goes to 'z', 'A' to '9' and 'a' to 'Z'. Otherwise
// the previous byte is returned, so 'b' gives 'a'.
unsigned char StepBackward(unsigned char c) {
  const unsigned char prev = static_cast<unsigned char>(c - 1);
  if (std::isalnum(prev)) return prev;
  if (c == '0') return 'z';
  if (c == 'A') return '9';
  if (c == 'a') return 'Z';
  return prev;
}

// Positive steps go forward, negative ones go backward, and zero leaves c as it is.
unsigned char Step(unsigned char c, int steps) {
  for (int i = 0; i < steps; ++i) c = StepForward(c);
  for (int i = 0; i > steps; --i) c = StepBackward(c);
  return c;
}

}  // namespace

// Each of the four bytes is stepped on its own with no carry, so 'abcz' stepped by one is 'bcd0'.
uint32_t OffsetOSTypeAlphanumerically(uint32_t code, int steps) {
  uint32_t out = 0;
  for (int i = 0; i < 4; ++i) {
    const int shift = 24 - 8 * i;
    out |= static_cast<uint32_t>(Step(static_cast<unsigned char>(code >> shift), steps)) << shift;
  }
  return out;
}

// Index 0 is the most significant byte, the code's first character; an index outside 0 to 3
// returns the code unchanged.
uint32_t OffsetOSTypeAlphanumerically(uint32_t code, int index, int steps) {
  if (index < 0 || index > 3) return code;
  const int shift = 24 - 8 * index;
  const uint32_t c = Step(static_cast<unsigned char>(code >> shift), steps);
  return (code & ~(0xFFu << shift)) | (c << shift);
}

// ---- Fixed strings in streams and comparisons ----

WCFixedStringBase& PDoubleWithPrecision::operator()(WCFixedStringBase& out) const {
  out.append_double_with_precision(value_, precision_, false);
  return out;
}

WCFixedStringBase& PCurrentDateAndTime::operator()(WCFixedStringBase& out) const {
  // ctime_r gives the local time as text ending in a line feed, which is removed; if it fails,
  // nothing is appended.
  const time_t now = ::time(nullptr);
  char buffer[64] = {0};
  if (::ctime_r(&now, buffer)) {
    const size_t n = std::strlen(buffer);
    if (n && buffer[n - 1] == '\n') buffer[n - 1] = '\0';
    out.append(buffer);
  }
  return out;
}

std::ostream& operator<<(std::ostream& out, const WCFixedStringBase& text) {
  return out << text.c_str();
}

WCFixedStringBase& operator<<(WCFixedStringBase& out, const std::stringstream& in) {
  out.append(in.str().c_str());
  return out;
}

WCFixedStringBase& operator<<(WCFixedStringBase& out, const std::ostringstream& in) {
  out.append(in.str().c_str());
  return out;
}

WCFixedStringBase& operator<<(WCFixedStringBase& out, const std::string& text) {
  out.append(text.c_str());
  return out;
}

WCFixedStringBase& operator<<(WCFixedStringBase& out, const PDoubleWithPrecision& v) {
  return v(out);
}

WCFixedStringBase& operator<<(WCFixedStringBase& out, const PCurrentDateAndTime& v) {
  return v(out);
}

// Characters go from the most significant byte down and stop at the first zero byte.
WCFixedStringBase& operator<<(WCFixedStringBase& out, const WCFourCC& code) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = static_cast<char>(code.GetCode() >> shift);
    if (c == '\0') break;
    out << c;
  }
  return out;
}

// Always 16 capital hex digits, zero-padded, inside "(*" and ")".
WCFixedStringBase& operator<<(WCFixedStringBase& out, const void* pointer) {
  const uint64_t v = reinterpret_cast<uintptr_t>(pointer);
  static const char kHex[] = "0123456789ABCDEF";
  out << "(*";
  for (int shift = 60; shift >= 0; shift -= 4) out << kHex[(v >> shift) & 0xF];
  out << ")";
  return out;
}

bool operator==(const WCFixedStringBase& a, const std::string& b) {
  return std::strcmp(a.c_str(), b.c_str()) == 0;
}

bool operator!=(const WCFixedStringBase& a, const std::string& b) { return !(a == b); }

namespace {
// Characters compared as signed bytes; a proper prefix is less.
bool LessSigned(std::string_view a, std::string_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    // Signed order differs from compare, which is unsigned: a UTF-8 lead byte such as 0xC3 counts
    // as -61 and sorts before 'a'.
    const signed char x = static_cast<signed char>(a[i]), y = static_cast<signed char>(b[i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}
std::string_view View(const WCFixedStringBase& s) { return std::string_view(s.c_str(), s.length()); }
}  // namespace

bool operator<(std::string_view a, const WCFixedStringBase& b) { return LessSigned(a, View(b)); }
bool operator<(const WCFixedStringBase& a, const WCFixedStringBase& b) {
  return LessSigned(View(a), View(b));
}
bool operator<(const WCFixedStringBase& a, std::string_view b) { return LessSigned(View(a), b); }

}  // namespace KO_UTIL_NS
