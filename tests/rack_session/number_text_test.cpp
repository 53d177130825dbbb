// The reader's number conversions follow boost::lexical_cast's rules; in the
// C locale lexical_cast itself is the oracle.
#include <gtest/gtest.h>

#include <boost/lexical_cast.hpp>

#include "rack_session/xml/number_text.h"

using tc_session::parse_double_text;
using tc_session::parse_int_text;

// Each text goes through boost::lexical_cast first, so the expected value or the expected throw
// comes from the library and is never written down in the test.
TEST(NumberText, AgreesWithLexicalCast) {
  // The list covers plain and signed integers, values at and one past the 32-bit int limits,
  // blanks around digits, lone signs, partial exponents, and hex or comma forms.
  const char* const texts[] = {"0",  "42",   "-42",  "+42",    "007",        "2147483647", "2147483648",
                               "-2147483648", "-2147483649", "", " 1", "1 ", "1x", "+", "-", "+-1",
                               "--1", "1.5", "1.", ".5", "-.5", "2.5e1", "1e", "1e+", "1E-", "1e-3",
                               "+1.5", "0x10", "1,5",
                               // out of range: too large fails, too small gives 0 or a subnormal
                               "1e999", "-1e999", "1.8e308", "1e-400", "-1e-400", "+1e-400", "2e-324",
                               "1e-310", "1e-99999999999", "99999999999", "-99999999999"};
  for (const char* text : texts) {
    // These flags stay true only when lexical_cast accepted the text; the expected values are read
    // only in that case.
    bool int_ok = true, double_ok = true;
    int expected_int = 0;
    double expected_double = 0;
    try {
      expected_int = boost::lexical_cast<int>(text);
    } catch (const boost::bad_lexical_cast&) {
      int_ok = false;
    }
    try {
      expected_double = boost::lexical_cast<double>(text);
    } catch (const boost::bad_lexical_cast&) {
      double_ok = false;
    }
    // Each conversion is judged on its own. An accepted text must give the same value. A refused
    // text must throw bad_lexical_cast itself, so a different exception type fails the check.
    if (int_ok) {
      EXPECT_EQ(parse_int_text(text), expected_int) << text;
    } else {
      EXPECT_THROW(parse_int_text(text), boost::bad_lexical_cast) << text;
    }
    if (double_ok) {
      // Doubles are compared with exact ==, not a tolerance, so subnormal results such as the one
      // from "1e-310" must match exactly.
      EXPECT_EQ(parse_double_text(text), expected_double) << text;
    } else {
      EXPECT_THROW(parse_double_text(text), boost::bad_lexical_cast) << text;
    }
  }
}
