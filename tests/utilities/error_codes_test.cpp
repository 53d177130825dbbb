/*
 * Pins the names and translated codes of the error tables and the checks of WUValidatable.
 * WTErrName gives a fixed text for each known code and "Unnamed error" for any code without an
 * entry. ConvertErrorWIN and ConvertErrorErrno map system error numbers onto the same negative
 * codes, and some of them, such as EACCES, onto the generic -1.
 */
#include "utilities/errors/error_codes.h"
#include "utilities/errors/validatable.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

namespace ko = koKorvoV13_3_0_349;

TEST(ErrorCodes, NamesAndTranslations) {
  EXPECT_STREQ("eNoErr", ko::WTErrName(0));
  EXPECT_STREQ("eOperatingSystemNotSupported", ko::WTErrName(-31));
  EXPECT_STREQ("eXMLElementIncomplete", ko::WTErrName(-6006));
  EXPECT_STREQ("eFMNoSuchSystemFolder", ko::WTErrName(-1016));
  EXPECT_STREQ("eFMTooManySymlinks", ko::WTErrName(-1038));
  EXPECT_STREQ("eBundleExecutableNotFound", ko::WTErrName(-2007));
  EXPECT_STREQ("eGMIncompatibleOGLVersion", ko::WTErrName(-3508));
  EXPECT_STREQ("eSubComponentRejected", ko::WTErrName(-8009));
  EXPECT_STREQ("eWrongValueType", ko::WTErrName(-25002));
  // The unnamed codes include 1 and numbers right beside named ones, such as -1039 next to -1038.
  // -2012 is unnamed although ConvertErrorWIN(193) returns it.
  for (int32_t unnamed : {1, -1039, -2005, -2006, -3507, -8008, -2012, -2013, -2014})
    EXPECT_STREQ("Unnamed error", ko::WTErrName(unnamed)) << unnamed;

  EXPECT_EQ(-1002, ko::ConvertErrorWIN(126));
  EXPECT_EQ(-1, ko::ConvertErrorWIN(5));
  EXPECT_EQ(-2012, ko::ConvertErrorWIN(193));
  EXPECT_EQ(-1002, ko::ConvertErrorErrno(ENOENT));
  EXPECT_EQ(-1003, ko::ConvertErrorErrno(EEXIST));
  EXPECT_EQ(-4009, ko::ConvertErrorErrno(ENOMEM));
  EXPECT_EQ(-1, ko::ConvertErrorErrno(EACCES));
  // Zero passes through as zero.
  EXPECT_EQ(0, ko::ConvertErrorErrno(0));
}

class NeverSound : public ko::WUValidatable {
 protected:
  bool IsValidSelf() const override { return false; }
};

TEST(Validatable, CodeAndOwnTest) {
  ko::WUValidatable v(0);
  EXPECT_TRUE(v.IsValid());
  v.SetError(-1);
  EXPECT_FALSE(v.IsValid());
  // -1 is the code that SetError stored.
  EXPECT_STREQ("eGenericErr", v.ErrorName());

  NeverSound n;
  EXPECT_FALSE(n.IsValid());
  int32_t code = 99;
  // IsValid(code) hands back 0: the object fails through IsValidSelf, not through a stored error
  // code.
  EXPECT_FALSE(n.IsValid(code));
  EXPECT_EQ(0, code);
}

}  // namespace
