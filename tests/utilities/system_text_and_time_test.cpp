/*
 * Tests UTF-8 to UTF-16 conversion and its rejection of malformed input, fixed-form date strings
 * in local time, tick counts, a string hash and the stored init flags. The date cases set TZ to
 * UTC so local time equals UTC, then restore the previous zone. The init-flags test also puts back
 * the flags it found.
 */
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "env_guard.h"
#include "utilities/strings/fixed_string.h"
#include "utilities/system/hash_and_init.h"
#include "utilities/system/time_counts.h"
#include "utilities/system/utf16.h"

namespace {

namespace U = koKorvoV13_3_0_349::Utils;
using koKorvoV13_3_0_349::WCFixedString;

TEST(UTF8ToUTF16, ConvertsToUtf16CodeUnits) {
  struct Case {
    const char* text;
    std::vector<wchar_t> units;
  } cases[] = {
      {"A", {0x41}},
      {"\xC3\xA9t\xC3\xA9", {0xE9, 0x74, 0xE9}},
      {"\xE2\x82\xAC", {0x20AC}},
      {"\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},  // beyond the basic plane: a pair
      {"\xF4\x8F\xBF\xBF", {0xDBFF, 0xDFFF}},  // U+10FFFF
  };
  for (const Case& c : cases) {
    // out starts non-empty to show a successful conversion replaces it rather than appending.
    std::wstring out = L"old";
    ASSERT_EQ(0, U::UTF8ToUTF16(c.text, out)) << c.text;
    EXPECT_EQ(std::wstring(c.units.begin(), c.units.end()), out) << c.text;
  }
}

TEST(UTF8ToUTF16, RefusesEmptyAndInvalidTextAndLeavesTheOutputAlone) {
  // Null and empty input fail with -1 just like malformed bytes, and every case keeps the preset
  // output.
  const char* const cases[] = {
      nullptr, "", "\xFF", "a\x80" "b", "\xC0\xAF",  // overlong "/"
      "\xED\xA0\x80",                                  // a surrogate
      "\xE2\x82",                                      // cut short
      "\xF4\x90\x80\x80",                              // past U+10FFFF
  };
  for (const char* text : cases) {
    std::wstring out = L"old";
    EXPECT_EQ(-1, U::UTF8ToUTF16(text, out));
    EXPECT_EQ(L"old", out);
  }
}

TEST(DateAndTime, FixedEnglishFormInLocalTime) {
  // Calling tzset right after the guard sets TZ makes the C library reread it; resetting the
  // pointer restores the old TZ, and the tzset after that rereads the restored value.
  struct UtcZone {
    ko_test::EnvGuard zone{"TZ", "UTC"};
    UtcZone() { ::tzset(); }
  };
  auto utc = std::make_unique<UtcZone>();
  // Python's time.asctime(time.gmtime(t)).
  struct Case {
    std::time_t time;
    const char* text;
  } cases[] = {
      {0, "Thu Jan  1 00:00:00 1970"},
      {1000000000, "Sun Sep  9 01:46:40 2001"},
      {951782400, "Tue Feb 29 00:00:00 2000"},
      {1797010420, "Fri Dec 11 17:33:40 2026"},
      {4102444799, "Thu Dec 31 23:59:59 2099"},
  };
  for (const Case& c : cases) {
    WCFixedString<255> out("old");
    U::FormatDateAndTime(c.time, out);
    EXPECT_STREQ(c.text, out.c_str());
    // Cut at a small capacity, one character fewer is kept.
    WCFixedString<10> small;
    U::FormatDateAndTime(c.time, small);
    EXPECT_EQ(std::string(c.text, 9), small.c_str());
  }
  utc.reset();
  ::tzset();
}

TEST(DateAndTime, CurrentTimeHasTheFixedForm) {
  WCFixedString<255> out;
  EXPECT_EQ(0, U::GetCurrentDateAndTimeString(out));
  // The fixed form is always 24 characters; the seconds pattern allows up to 60.
  EXPECT_EQ(24u, out.length());
  EXPECT_TRUE(std::regex_match(
      out.c_str(), std::regex("(Mon|Tue|Wed|Thu|Fri|Sat|Sun) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|"
                              "Oct|Nov|Dec) [ 123][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}")))
      << out.c_str();
}

TEST(TimeCounts, TicksAreSixtiethsFromA32BitMillisecondCount) {
  struct Case {
    uint64_t ms;
    double ticks;
  } cases[] = {{0, 0.0}, {16, 0.0}, {17, 1.0}, {1700, 100.0}, {1716, 100.0},
               {(uint64_t(1) << 32) + 1700, 100.0}, {0xFFFFFFFFu, 252645135.0}};
  for (const Case& c : cases) EXPECT_EQ(c.ticks, U::TickCountFromMilliseconds(c.ms)) << c.ms;

  const double seconds = U::GetSecondsCount();
  const double sixtieths = U::GetTickExact();
  // Read second, the exact tick count is expected to be at least sixty times the seconds read
  // first.
  EXPECT_GE(sixtieths, seconds * 60.0);
  EXPECT_GE(U::GetTickCount(), 0.0);
}

TEST(HashFromString, LowHalfOf64BitFnv1a) {
  // Published FNV-1a 64-bit vectors, low 32 bits read as a signed number.
  struct Case {
    const char* text;
    uint64_t fnv1a;
  } cases[] = {{"", 0xcbf29ce484222325ull},
               {"a", 0xaf63dc4c8601ec8cull},
               {"foobar", 0x85944171f73967e8ull}};
  for (const Case& c : cases) {
    int64_t hash = 0;
    U::GetHashFromString(WCFixedString<127>(c.text), hash);
    // The low 32 bits as a signed value are widened to 64 bits, so a set top bit gives a negative
    // hash.
    EXPECT_EQ(int64_t(int32_t(uint32_t(c.fnv1a))), hash) << c.text;
  }
}

TEST(InitFlags, StoredAndReadBack) {
  const uint64_t before = U::GetInitFlags();
  // Zero, a small value and all bits set are each stored and read back unchanged.
  for (uint64_t flags : {uint64_t(0), uint64_t(5), ~uint64_t(0)}) {
    EXPECT_EQ(0, U::Init(flags));
    EXPECT_EQ(flags, U::GetInitFlags());
  }
  // Restores the flags found on entry so later tests see them.
  U::Init(before);
}

}  // namespace
