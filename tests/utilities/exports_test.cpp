// What each shared library exports of its own copy of the utility library.
#include <gtest/gtest.h>

#include <string>

#include "oracle.h"

namespace {

// Runs nm over the library's dynamic symbols, defined ones only, demangled by c++filt, and returns
// the text. A failing command is recorded as a test failure, but its output is still returned, so
// the checks that follow fail as well.
std::string Exports(const char* library) {
  int status = -1;
  const std::string out = ko_test::RunCommand(
      std::string("nm -D --defined-only '") + library + "' | c++filt", &status);
  EXPECT_EQ(0, status);
  return out;
}

// A plain substring search, so a name given up to its opening parenthesis or first parameter
// matches whatever follows in the signature.
bool Has(const std::string& exports, const std::string& what) {
  return exports.find(what) != std::string::npos;
}

TEST(UtilityExports, FerruleExportsItsCopyButNotTheDigest) {
  const std::string e = Exports(KO_FERRULE_SO);
  for (const char* name :
       {"wlog_get_logger_proxy_instance_v8", "koKorvoV13_3_0_349::WTErrName(int)",
        "koKorvoV13_3_0_349::WCBase64::Encode(unsigned char const*",
        "koKorvoV13_3_0_349::XML::CXMLTreeBuilder::BuildFromSingleBuffer(",
        "koKorvoV13_3_0_349::FM::WCStPath::Append(char const*)",
        "koKorvoV13_3_0_349::FM::DuplicateFile(",
        "koKorvoV13_3_0_349::Utils::WCStMemObj::Append(",
        "koKorvoV13_3_0_349::WCFixedStringBase::append_uint(",
        "typeinfo for koKorvoV13_3_0_349::WUValidatable",
        "vtable for koKorvoV13_3_0_349::XML::CXMLElement",
        "typeinfo for koKorvoV13_3_0_349::FM::WCStPath"})
    EXPECT_TRUE(Has(e, name)) << name;
  // The digest and the other copy's namespace, koKorvoV9_9, must stay out of this library's
  // exports.
  EXPECT_FALSE(Has(e, "sha3_256_hex"));
  EXPECT_FALSE(Has(e, "koKorvoV9_9"));
}

TEST(UtilityExports, GimbalExportsOnlyItsOwnCopy) {
  const std::string e = Exports(KO_GIMBAL_SO);
  EXPECT_TRUE(Has(e, "koKorvoV9_9::XML::CXMLTreeBuilder::BuildFromSingleBuffer("));
  EXPECT_TRUE(Has(e, "typeinfo for koKorvoV9_9::WUValidatable"));
  // This library's copy lives under koKorvoV9_9 only. Neither the other namespace, the logger
  // entry point nor the digest may show here.
  EXPECT_FALSE(Has(e, "koKorvoV13_3_0_349"));
  EXPECT_FALSE(Has(e, "wlog_get_logger_proxy_instance_v8"));
  EXPECT_FALSE(Has(e, "sha3_256_hex"));
}

}  // namespace
