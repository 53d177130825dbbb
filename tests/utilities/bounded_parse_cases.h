// 32-bit parses of fixed strings at and past their limits, run against
// whichever build of the utility library the including program links. They
// give what strtol and strtoul give where long has 32 bits.
#pragma once

#include <gtest/gtest.h>

#include <climits>

#include "utilities/strings/fixed_string.h"

namespace bounded_parse_cases {

struct ParseCase {
  const char* text;
  int as_int;
  unsigned int as_unsigned;
};

const ParseCase kParseCases[] = {
    {"2147483647", INT_MAX, 2147483647u},
    {"2147483648", INT_MAX, 2147483648u},
    {"-2147483648", INT_MIN, 2147483648u},
    {"-2147483649", INT_MIN, 2147483647u},
    {"4294967295", INT_MAX, UINT_MAX},
    {"4294967296", INT_MAX, UINT_MAX},
    {"99999999999", INT_MAX, UINT_MAX},
    {"-99999999999", INT_MIN, UINT_MAX},
    {"-4294967295", INT_MIN, 1u},
    {"-4294967296", INT_MIN, UINT_MAX},
    {"99999999999999999999999", INT_MAX, UINT_MAX},
    {"-99999999999999999999999", INT_MIN, UINT_MAX},
    {"-1", -1, 4294967295u},
    {"-5", -5, 4294967291u},
    {" +42abc", 42, 42u},
    {"-0", 0, 0u},
    {"- 5", 0, 0u},
    {"abc", 0, 0u},
};

inline void RunParseCases() {
  for (const ParseCase& c : kParseCases) {
    int i = 7;
    unsigned int u = 7;
    KO_UTIL_NS::WCFixedString<31>(c.text) >> i;
    KO_UTIL_NS::WCFixedString<31>(c.text) >> u;
    EXPECT_EQ(c.as_int, i) << c.text;
    EXPECT_EQ(c.as_unsigned, u) << c.text;
  }
}

}  // namespace bounded_parse_cases
