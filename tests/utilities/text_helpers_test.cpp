/*
 * Checks the text helpers in the ko namespace. They parse whole and floating-point numbers and
 * return codes, write numbers as text in a given base, and do bounded copies. They also check
 * characters, GUIDs and addresses, shorten display names, and handle four-character codes and the
 * fixed-size string's stream operators. Integer parsing is compared with boost::lexical_cast,
 * floating-point parsing with strtod bit for bit, and the address pattern with Python's re module
 * run as a subprocess. Much of what is expected therefore comes from independent implementations,
 * not only from fixed values.
 */
#include "utilities/strings/text_helpers.h"

#include <gtest/gtest.h>

#include <boost/lexical_cast.hpp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "oracle.h"

namespace {

namespace ko = koKorvoV13_3_0_349;

// Parses text with the helper under test and with boost::lexical_cast. Where boost succeeds, the
// helper must return 0 and the same value. Where boost throws bad_lexical_cast, the helper must
// return -19, the code this test sees for a value too large for its type. The value left behind on
// failure is not checked.
template <typename T, typename Parse>
void ExpectLikeLexicalCast(const char* text, Parse parse) {
  T ours = 0;
  const int32_t code = parse(text, ours);
  try {
    const T theirs = boost::lexical_cast<T>(text);
    EXPECT_EQ(0, code) << text;
    EXPECT_EQ(theirs, ours) << text;
  } catch (const boost::bad_lexical_cast&) {
    EXPECT_EQ(-19, code) << text;
  }
}

TEST(TextHelpers, WholeNumbers) {
  struct IntCase {
    const char* text;
    int value;
    int32_t code;
  };
  // Each case gives the value expected in v and the return code. Leading spaces, a tab and a sign
  // are accepted. A trailing space gives -13, and a text with no digits gives -12. "2147483648"
  // leaves INT_MIN with -19. INT_MIN is written as -2147483647 - 1 because the literal 2147483648
  // is not an int.
  const IntCase ints[] = {{" +42", 42, 0},       {"42 ", 42, -13},
                          {"", 0, -12},          {"2147483648", -2147483647 - 1, -19},
                          {"-", 0, -12},         {"-2147483648", -2147483647 - 1, 0},
                          {"\t-7", -7, 0},       {"+ 1", 0, -12}};
  for (const IntCase& c : ints) {
    // Starting at 123 shows that every case writes v, even on failure: "" and "-" both leave 0.
    int v = 123;
    EXPECT_EQ(c.code, ko::WUAtoi(c.text, v)) << '"' << c.text << '"';
    EXPECT_EQ(c.value, v) << '"' << c.text << '"';
  }
  unsigned char uc = 0;
  // An unsigned char keeps the value modulo 256, so 300 leaves 44 with -19.
  EXPECT_EQ(-19, ko::WUAtou("300", uc));
  EXPECT_EQ(44, uc);
  // A minus sign on an unsigned type gives -14 but still stores the magnitude 5. Trailing text
  // gives -13 with 5 in place.
  EXPECT_EQ(-14, ko::WUAtou("-5", uc));
  EXPECT_EQ(5, uc);
  EXPECT_EQ(-13, ko::WUAtou("5x", uc));
  EXPECT_EQ(5, uc);
  short s = 0;
  // 40000 is past the 16-bit short's range.
  EXPECT_EQ(-19, ko::WUAtoi("40000", s));
  int64_t big = 0;
  // The 64-bit overload accepts a value beyond the 32-bit range.
  EXPECT_EQ(0, ko::WUAtoi("-9000000000", big));
  EXPECT_EQ(-9000000000LL, big);

  // Whether a digit text fits each type, as boost's conversion decides; a
  // value that wrapped is never a success.
  const char* const edges[] = {"2147483647", "-2147483649", "18446744073709551616",
                               "9223372036854775807", "9223372036854775808",
                               "-9223372036854775808", "-9223372036854775809",
                               "18446744073709551615", "99999999999999999999999"};
  for (const char* text : edges) {
    ExpectLikeLexicalCast<int>(text, [](const char* t, int& v) { return ko::WUAtoi(t, v); });
    ExpectLikeLexicalCast<int64_t>(text, [](const char* t, int64_t& v) { return ko::WUAtoi(t, v); });
    if (text[0] != '-')  // boost wraps a negative text into an unsigned type
      ExpectLikeLexicalCast<uint64_t>(text,
                                      [](const char* t, uint64_t& v) { return ko::WUAtou(t, v); });
  }

  // WUAtol skips leading spaces, stops at the first non-digit and returns 0 when there are no
  // digits.
  EXPECT_EQ(-12, ko::WUAtol(" -12abc"));
  EXPECT_EQ(0, ko::WUAtol("abc"));
}

TEST(TextHelpers, FloatingPoint) {
  EXPECT_DOUBLE_EQ(1500.0, ko::WUAtof_Obsolete("1.5e3"));
  EXPECT_DOUBLE_EQ(-0.25, ko::WUAtof_Obsolete("-0.25"));
  EXPECT_DOUBLE_EQ(0.5, ko::WUAtof_Obsolete(".5"));
  EXPECT_DOUBLE_EQ(0.0, ko::WUAtof_Obsolete("abc"));
  // The power table's result stands below 64 (stored values depend on it).
  EXPECT_DOUBLE_EQ(1e63, ko::WUAtof_Obsolete("1e63"));
  EXPECT_DOUBLE_EQ(-1e-63, ko::WUAtof_Obsolete("-1e-63"));
  // From an exponent of 64 on, and past the int range, the C library's.
  const std::string many_digits = "1" + std::string(85, '7');  // 68 digits past 2^56
  const std::string many_zeros = "0." + std::string(69, '0') + "1";
  // "1e4294967297" has an exponent of 2^32 + 1, which a 32-bit int would wrap to 1. "1E+0064"
  // checks an upper-case E, an explicit plus and leading zeros in the exponent.
  const char* const far[] = {"1e64",         "1e-70",         "1e308",  "-2.5e300",
                             "1e4294967297", "1e-4294967297", "1e-400", "1E+0064",
                             many_digits.c_str(), many_zeros.c_str()};
  for (const char* text : far) {
    // strtod is the reference. memcmp demands identical bits, including the sign of zero and which
    // neighbour a rounding picks, which EXPECT_DOUBLE_EQ's tolerance would let pass.
    const double expected = std::strtod(text, nullptr);
    const double actual = ko::WUAtof_Obsolete(text);
    EXPECT_EQ(0, std::memcmp(&expected, &actual, sizeof expected))
        << text << ": " << actual << " against " << expected;
  }
  // WUStod returns 0 both for no digits and for an overflowing 1e999. Text after a number is
  // ignored.
  EXPECT_DOUBLE_EQ(0.0, ko::WUStod("abc"));
  EXPECT_DOUBLE_EQ(0.0, ko::WUStod("1e999"));
  EXPECT_DOUBLE_EQ(2.75, ko::WUStod(" 2.75xyz"));
}

TEST(TextHelpers, NumbersToTextAndTexts) {
  std::string s;
  // Digits above 9 come out as upper-case letters.
  EXPECT_EQ("FF", ko::WUUtoa(255, s, 16));
  s.clear();
  // Bases 1 and 37 are refused and leave the empty string.
  EXPECT_EQ("", ko::WUUtoa(255, s, 1));
  EXPECT_EQ("", ko::WUUtoa(255, s, 37));
  EXPECT_EQ("-10", ko::WULtoa(-10, s, 10));
  ko::WCFixedString<3> f;
  // A WCFixedString<3> holds three characters, so 12345 keeps its first three digits, not its
  // last.
  ko::WUUtoa(12345, f, 10);
  EXPECT_STREQ("123", f.c_str());

  char buffer[8] = "xxxxxxx";
  // The size counts the terminator: 4 bytes hold "hel" and a null.
  ko::WUSafeStrcpy(buffer, "hello", 4);
  EXPECT_STREQ("hel", buffer);
  char untouched[8] = "keep";
  // Sizes 0 and 256 both leave the destination as it was.
  ko::WUSafeStrcpy(untouched, "hello", 0);
  ko::WUSafeStrcpy(untouched, "hello", 256);
  EXPECT_STREQ("keep", untouched);

  // Printable ASCII, including space and tilde, gives 0. A tab or any byte above 127, such as a
  // two-byte UTF-8 sequence, gives -13557.
  EXPECT_EQ(0, ko::WUIsAcceptableCharacters("plain ~ text"));
  EXPECT_EQ(-13557, ko::WUIsAcceptableCharacters("tab\there"));
  EXPECT_EQ(-13557, ko::WUIsAcceptableCharacters("caf\xC3\xA9"));
  char mixed[] = "a-b c!1";
  // Removes spaces and punctuation in place and keeps letters and digits in their order.
  ko::stringRemoveNonAlphaNum(mixed);
  EXPECT_STREQ("abc1", mixed);

  EXPECT_TRUE(ko::IsValidGUID("12345678-1234-1234-1234-123456789abc"));
  // Braces around an otherwise valid GUID are refused.
  EXPECT_FALSE(ko::IsValidGUID("{12345678-1234-1234-1234-123456789abc}"));
  EXPECT_TRUE(ko::IsValidKorvoURL("https://www.korvolabs.com/some/page"));
  EXPECT_TRUE(ko::IsValidKorvoURL("http://korvolabs.com"));
  // Only the http and https schemes pass.
  EXPECT_FALSE(ko::IsValidKorvoURL("ftp://korvolabs.com"));
  // A long address used to exhaust the matcher's stack.
  EXPECT_TRUE(ko::IsValidKorvoURL("https://korvolabs.com/" + std::string(200000, 'x')));
  // The same length on another host must still fail, so a long address is not accepted by default.
  EXPECT_FALSE(ko::IsValidKorvoURL("https://elsewhere.org/" + std::string(200000, 'x')));
}

TEST(TextHelpers, KorvoUrlAgreesWithTheNestedPatternInPython) {
  // The nested pattern is harmless on short input: Python's matcher decides
  // these ("~" stands for a line feed), and ours must agree.
  const char* const inputs[] = {
      "https://korvolabs.com",    "http://www.korvolabs.com/", "https://wwwXkorvolabs.com",
      "https://korvolabsXcom/a",  "https://www.korvolabs.co",  "https://Korvolabs.com",
      "https:/korvolabs.com",     "https://korvolabs.com/a~b", "https://korvolabs.com~",
      "https://xx.korvolabs.com", "https://.korvolabs.com//x", "httpss://korvolabs.com",
  };
  // ours collects one digit per input. args passes each input single-quoted on the shell command
  // line, so no input may contain a single quote.
  std::string ours, args;
  for (const char* in : inputs) {
    std::string text = in;
    for (char& c : text)
      if (c == '~') c = '\n';
    ours += ko::IsValidKorvoURL(text) ? "1" : "0";
    args += std::string(" '") + in + "'";
  }
  int status = -1;
  const std::string python = ko_test::RunCommand(
      "python3 -c \"import re,sys\nprint(''.join('1' if re.fullmatch("
      "r'https?:\\/\\/(www)?.?korvolabs.com\\/?(.*)*', a.replace('~', chr(10))) else '0' "
      "for a in sys.argv[1:]))\"" + args, &status);
  // A nonzero status means python3 or the script failed, and the comparison would mean nothing.
  ASSERT_EQ(0, status);
  // print adds a trailing newline, hence the "\n".
  EXPECT_EQ(python, ours + "\n");
}

TEST(TextHelpers, DisplayNames) {
  struct Case {
    size_t width;
    const char* in;
    const char* out;
  };
  // FormatShortName fits a name into width characters by shortening words, not by cutting the end.
  // A name that already fits is left alone, whole code points are counted, and width 0 empties the
  // name.
  const Case cases[] = {
      {10, "Microphone Channel", "Mic Chn"},
      {4, "Audio Output", "Adpt"},
      {30, "Microphone Channel", "Microphone Channel"},
      {2, "\xC3\x84\xC3\x96\xC3\x9C\xC3\x9F", "\xC3\x84\xC3\x9F"},  // whole code points
      {0, "abc", ""},
  };
  for (const Case& c : cases) {
    std::string name = c.in;
    ko::FormatShortName(c.width, name);
    EXPECT_EQ(c.out, name) << c.in;
  }
  std::string fixed = "ab";
  ko::FormatFixedName(4, fixed);
  // FormatFixedName pads with spaces up to the width.
  EXPECT_EQ("ab  ", fixed);
  struct DotsCase {
    size_t maximum, minimum;
    const char* in;
    const char* out;
    int32_t code;
  };
  // The middle is replaced by ".." so the result has maximum characters: "abcdefghij" at 7 keeps 2
  // + 2 + 3. A minimum above the maximum returns -30 and leaves the name unchanged.
  const DotsCase dots_cases[] = {
      {7, 3, "abcdefghij", "ab..hij", 0},
      {7, 8, "abcdefghij", "abcdefghij", -30},
      // Characters, not bytes: three two-byte characters fit in four.
      {4, 0, "\xC3\xA9\xC3\xA9\xC3\xA9", "\xC3\xA9\xC3\xA9\xC3\xA9", 0},
      {5, 0, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5xyz", "\xC3\xA9..yz", 0},
      {6, 0, "a\xF0\x9F\x8E\xB5\xF0\x9F\x8E\xB5\xF0\x9F\x8E\xB5\xE2\x82\xAC\xC3\xA9" "b",
       "a\xF0\x9F\x8E\xB5..\xC3\xA9" "b", 0},
      // A byte that starts no character counts as one and is kept whole.
      {4, 0, "\xFF\xFE\xFD\xFC\xFB", "\xFF..\xFB", 0},
  };
  for (const DotsCase& c : dots_cases) {
    std::string name = c.in;
    EXPECT_EQ(c.code, ko::StrShortenWithMdlDots(c.maximum, name, c.minimum)) << c.in;
    EXPECT_EQ(c.out, name) << c.in;
  }
}

// Packs four bytes big-endian, first character in the top byte. The uint8_t casts keep bytes above
// 127 from sign-extending, and exactly four bytes are read, so "ab\0d" keeps its zero byte.
uint32_t Code(const char* s) {
  return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
         (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}

TEST(TextHelpers, FourCharacterCodesAndStreams) {
  // Each character moves on its own through 0-9, A-Z, a-z and wraps at the ends with no carry. So
  // "9Zz9" + 1 gives "Aa0A", and "0abc" - 1 gives "zZab".
  EXPECT_EQ(Code("BBBB"), ko::OffsetOSTypeAlphanumerically(Code("AAAA"), 1));
  EXPECT_EQ(Code("0000"), ko::OffsetOSTypeAlphanumerically(Code("zzzz"), 1));
  EXPECT_EQ(Code("zZab"), ko::OffsetOSTypeAlphanumerically(Code("0abc"), -1));
  EXPECT_EQ(Code("Aa0A"), ko::OffsetOSTypeAlphanumerically(Code("9Zz9"), 1));
  // With an offset of 0 and a third argument of 2, only the first character moves, by two places.
  EXPECT_EQ(Code("cbcd"), ko::OffsetOSTypeAlphanumerically(Code("abcd"), 0, 2));

  ko::WCFixedString<63> s;
  s << static_cast<const void*>(reinterpret_cast<void*>(0x1234));
  // A pointer is written as 16 zero-padded hex digits inside "(*" and ")".
  EXPECT_STREQ("(*0000000000001234)", s.c_str());
  s.clear();
  // Writing stops at the code's zero byte, so only "ab" appears.
  s << ko::WCFourCC(Code("ab\0d"));
  EXPECT_STREQ("ab", s.c_str());
  s.clear();
  s << ko::PDoubleWithPrecision(1.5, 2) << std::string("!");
  EXPECT_STREQ("1.50!", s.c_str());
  s.clear();
  s << ko::PCurrentDateAndTime();
  // Only the length is fixed while the time changes: 24 characters.
  EXPECT_EQ(24u, s.length());

  std::ostringstream os;
  os << ko::WCFixedString<15>("out");
  EXPECT_EQ("out", os.str());
  EXPECT_TRUE(ko::WCFixedString<15>("abc") == std::string("abc"));
  EXPECT_TRUE(ko::WCFixedString<15>("abc") != std::string("abcd"));
  EXPECT_TRUE(ko::WCFixedString<15>("ab") < ko::WCFixedString<15>("abc"));
  EXPECT_TRUE(ko::WCFixedString<15>("\xC3") < std::string_view("A"));
}

}  // namespace
