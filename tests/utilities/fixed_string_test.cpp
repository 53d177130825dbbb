/*
 * Checks the fixed-capacity string type and the code that formats numbers through it. Every write,
 * whether appended, streamed, constructed or inserted, is expected to stop at the capacity given
 * as the template argument, never overflow. Parsing is expected to go through the C library's
 * rules. Number text is expected to keep a '.' decimal point even after the host switches to a
 * decimal-comma locale. Searching, comparing, erasing, inserting and replacing are expected to
 * treat empty, negative and out-of-range arguments predictably.
 */
#include "utilities/strings/fixed_string.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <locale>
#include <string>

#include "oracle.h"
#include "utilities/strings/text_helpers.h"
#include "utilities/xml/xml_element.h"

namespace {

using koKorvoV13_3_0_349::WCFixedString;
using koKorvoV13_3_0_349::WCFixedStringBase;

// A capacity of 4 holds exactly 4 characters, so "abcdef" is cut to "abcd".
TEST(FixedString, WritesStopAtCapacity) {
  WCFixedString<4> s;
  s.append("abcdef");
  EXPECT_STREQ("abcd", s.c_str());
  EXPECT_EQ(4u, s.length());
  // The string is already full, so the string, the character and the integer are all dropped.
  s << "x" << 'y' << 5;
  EXPECT_STREQ("abcd", s.c_str());

  const std::string forty_a(40, 'a'), forty_b(40, 'b');
  // The two-part constructor joins its arguments: 40 'a' plus 40 'b' is cut at 63, leaving 40 'a'
  // and 23 'b'.
  WCFixedString<63> two(forty_a.c_str(), forty_b.c_str());
  EXPECT_EQ(forty_a + std::string(23, 'b'), two.c_str());

  WCFixedString<4> full("abcd");
  full << -5;
  EXPECT_STREQ("abcd", full.c_str());
  WCFixedString<5> room("abc");
  // Two slots are free. The expected "abc45" shows that the last digits of 12345 fill them, not
  // the leading "12".
  room << 12345u;
  EXPECT_STREQ("abc45", room.c_str());

  // A copy of "ab" with "cdef" appended is cut at 4, which gives "abcd".
  WCFixedString<4> copy(WCFixedString<4>("ab"), "cdef");
  EXPECT_STREQ("abcd", copy.c_str());
  // The count limits how many source characters are copied, so 3 gives "hel".
  WCFixedString<31> counted("hello", 3);
  EXPECT_STREQ("hel", counted.c_str());
}

// Expected results: "TRUE" and "No" parse case-insensitively. An unrecognised word leaves the bool
// as it was. A leading space is skipped and digits stop at the first non-digit. Text with no
// digits yields 0.
TEST(FixedString, ParsingWithTheCLibrary) {
  bool b = false;
  WCFixedString<15>("TRUE") >> b;
  EXPECT_TRUE(b);
  WCFixedString<15>("No") >> b;
  EXPECT_FALSE(b);
  b = true;
  WCFixedString<15>("maybe") >> b;
  EXPECT_TRUE(b);
  int i = -1;
  WCFixedString<15>(" 42abc") >> i;
  EXPECT_EQ(42, i);
  WCFixedString<15>("abc") >> i;
  EXPECT_EQ(0, i);
}

TEST(FixedString, NumberTextIgnoresAHostDecimalComma) {
  // A host that sets a decimal-comma locale must not change stored text.
  const std::string name = ko_test::DecimalCommaLocale();
  if (name.empty()) GTEST_SKIP() << "no decimal-comma locale could be made";
  ASSERT_NE(nullptr, std::setlocale(LC_ALL, name.c_str()));
  // The previous global C++ locale is kept so it can be put back at the end of the test.
  const std::locale previous = std::locale::global(std::locale(name.c_str()));
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  // This confirms the locale really prints a comma; otherwise the checks below would prove
  // nothing.
  EXPECT_STREQ("1,5", probe) << "the locale does not use a decimal comma";

  WCFixedString<63> s;
  // With true, trailing zeros are trimmed: 2.5 at precision 3 becomes "2.5", and with false it
  // stays "2.500".
  s.append_double_with_precision(2.5, 3, true);
  EXPECT_STREQ("2.5", s.c_str());
  s.clear().append_double_with_precision(2.5, 3, false);
  EXPECT_STREQ("2.500", s.c_str());
  s.clear().append_double_with_precision(100.0, 0, true);
  EXPECT_STREQ("100", s.c_str());
  // A precision of -1 is expected to print 20 decimals, which exposes the binary error in 0.1.
  s.clear().append_double_with_precision(0.1, -1, false);
  EXPECT_STREQ("0.10000000000000000555", s.c_str());
  // Streaming is expected to give a double 10 decimals and a float 5.
  s.clear() << 1.25 << ' ' << 0.5f;
  EXPECT_STREQ("1.2500000000 0.50000", s.c_str());
  double d = 0;
  WCFixedString<15>("3.75") >> d;
  EXPECT_DOUBLE_EQ(3.75, d);
  EXPECT_DOUBLE_EQ(2.75, koKorvoV13_3_0_349::WUStod("2.75"));

  // XML element text and attributes built from numbers must also keep '.', and a float attribute
  // must read back as the same value.
  koKorvoV13_3_0_349::XML::CXMLElement e("n", 1234567);
  EXPECT_EQ("1234567", e.m_Text);
  EXPECT_EQ("1.5", koKorvoV13_3_0_349::XML::CXMLElement("d", 1.5).m_Text);
  e.AddAttrib("f", 0.5f);
  float f = 0;
  EXPECT_TRUE(e.GetAttrib("f", f));
  EXPECT_FLOAT_EQ(0.5f, f);
  std::string v;
  e.GetAttrib("f", v);
  EXPECT_EQ("0.50000", v);

  // Both locales are reset so that later tests in the same process do not run under a decimal
  // comma.
  std::locale::global(previous);
  std::setlocale(LC_ALL, "C");
}

TEST(FixedString, HexSearchCompareAndEdit) {
  WCFixedString<31> h;
  const unsigned char bytes[] = {0x01, 0x02, 0xAB};
  // The expected "AB0201" shows the bytes written last-first, as uppercase hex.
  h.append_hex_binary(bytes, 3);
  EXPECT_STREQ("AB0201", h.c_str());

  WCFixedString<15> hello("hello");
  // An empty needle is never found by find, yet begins_with and ends_with accept it.
  EXPECT_EQ(WCFixedStringBase::npos, hello.find(""));
  EXPECT_TRUE(hello.begins_with(""));
  EXPECT_TRUE(hello.ends_with(""));
  EXPECT_TRUE(hello.ends_with("lo"));
  EXPECT_FALSE(hello.begins_with("hello!"));
  EXPECT_EQ(1u, hello.find_case_insensitive("EL"));
  EXPECT_EQ(3u, hello.rfind("l"));
  // A proper prefix compares as -1, and a null argument compares as less than any string.
  EXPECT_EQ(-1, hello.compare("hello!"));
  EXPECT_EQ(1, hello.compare(nullptr));
  EXPECT_EQ(0, hello.case_insensitive_compare("HELLO"));
  // An index at or past the capacity is expected to read the same value in both cases.
  EXPECT_EQ(hello[15], hello[15 + 5]);

  char buffer[8];
  // A buffer size of 4 leaves room for 3 characters plus the terminator.
  hello.copy_to_buffer(4, buffer);
  EXPECT_STREQ("hel", buffer);

  WCFixedString<15> e("hello");
  // A negative position counts back from the end: -2 on "hello" is index 3, and the count of 5 is
  // clamped, leaving "hel".
  e.erase(-2, 5);
  EXPECT_STREQ("hel", e.c_str());
  e = "hello";
  // A position equal to the length erases nothing.
  e.erase(5, 1);
  EXPECT_STREQ("hello", e.c_str());

  WCFixedString<15> ins("hello");
  ins.insert('x', 5);
  EXPECT_STREQ("hellox", ins.c_str());
  ins = "hello";
  // Inserting at -1 places the character before the last one.
  ins.insert('x', -1);
  EXPECT_STREQ("hellxo", ins.c_str());
  WCFixedString<4> fullins("abcd");
  // A full string ignores the insert.
  fullins.insert('x', 0);
  EXPECT_STREQ("abcd", fullins.c_str());

  WCFixedString<4> banana("bana");
  banana = "banana";  // cut to "bana"
  // Replace returns 2, the number of 'a' characters in "bana". The grown text is cut back to 4,
  // leaving "b123".
  EXPECT_EQ(2u, banana.replace('a', "123"));
  EXPECT_STREQ("b123", banana.c_str());

  WCFixedString<15> r("hello");
  // Resize returns the requested length. Growing back to 4 adds no visible characters, so c_str
  // still reads "he".
  EXPECT_EQ(2u, r.resize(2));
  EXPECT_EQ(4u, r.resize(4));
  EXPECT_STREQ("he", r.c_str());

  WCFixedString<15> set("a-b_c-d");
  // Every character that appears in the set is removed wherever it occurs.
  set.erase_all_of("-_");
  EXPECT_STREQ("abcd", set.c_str());
}

}  // namespace
