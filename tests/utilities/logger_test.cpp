/*
 * Runs a host program, built with and without its own logger export, against the library, and
 * compares the summary line it prints. Also checks the copy of the logger linked into this test
 * binary. That copy is expected to be silent until a table is attached to its core, and then to
 * receive the XML parser's failure record. The expected check counts follow from which branches
 * the host compiles and takes.
 */
#include "utilities/log/logger.h"

#include <gtest/gtest.h>

#include <string>

#include "oracle.h"
#include "utilities/xml/xml_tree_builder.h"

namespace {

namespace ko = koKorvoV13_3_0_349;

std::string RunHost(const char* host, const char* extra, int* status) {
  // stderr is merged into the captured output so that failed checks appear in the assertion
  // message.
  return ko_test::RunCommand(std::string(host) + " " + KO_FERRULE_SO + " " + extra + " 2>&1",
                             status);
}

TEST(Logger, HostThatExportsTheEntryLogsThroughItsCore) {
  int status = -1;
  const std::string out = RunHost(KO_LOGGER_HOST_WITH, "", &status);
  EXPECT_EQ(0, status) << out;
  // There are 11 checks: four common ones, five on the shared core, one inside the host's log
  // callback, and one after unload.
  EXPECT_EQ("11 checks, 0 failed\n", out);
}

TEST(Logger, HostEntryAnsweringNoneGivesTheDefaultProxy) {
  int status = -1;
  const std::string out = RunHost(KO_LOGGER_HOST_WITH, "none", &status);
  EXPECT_EQ(0, status) << out;
  // There are 8 checks: four common ones, three on the default core, and one after unload.
  EXPECT_EQ("8 checks, 0 failed\n", out);
}

TEST(Logger, HostWithoutTheEntryGetsASilentProxy) {
  int status = -1;
  const std::string out = RunHost(KO_LOGGER_HOST_WITHOUT, "", &status);
  EXPECT_EQ(0, status) << out;
  // There are 7 checks. This build has no host core, so there is no check after unload.
  EXPECT_EQ("7 checks, 0 failed\n", out);
}

TEST(Logger, StaticallyLinkedCopyDoesNotTakeItsOwnEntryForTheHosts) {
  ko::logger_proxy* proxy = wlog_get_logger_proxy_instance_v8();
  ASSERT_NE(nullptr, proxy);
  ASSERT_NE(ko::NoLoggerProxy(), proxy);
  EXPECT_EQ(proxy, wlog_get_logger_proxy_instance_v8());
  ASSERT_NE(nullptr, proxy->core);
  EXPECT_EQ(nullptr, proxy->core->table);
  EXPECT_FALSE(ko::LogLevelEnabled(6));
  // A parse failure with a silent logger is just its code.
  ko::XML::CXMLElement root;
  ko::XML::CXMLTreeBuilder builder(root);
  // With no table attached, a mismatched tag only returns -6001.
  EXPECT_EQ(-6001, builder.BuildFromSingleBuffer("<a></b>", 7));
}

std::string g_logged;
ko::log_record g_record;

// The record and the text are copied because they may not outlive the call.
void CaptureLog(const ko::log_record* record, const char* text, size_t length, void*) {
  g_record = *record;
  g_logged.assign(text, length);
}
bool EnableSix(int32_t level, int32_t) { return level == 6; }

TEST(Logger, ParseFailureIsLoggedAtLevelSixWhenEnabled) {
  ko::logger_proxy* proxy = wlog_get_logger_proxy_instance_v8();
  ASSERT_NE(nullptr, proxy->core);
  ko::logger_table table = {0, &CaptureLog, nullptr, &EnableSix, nullptr};
  // The table is detached right after the parse, before this local table goes out of scope, so
  // later tests see a silent logger again.
  proxy->core->table = &table;  // as a host's core would carry it
  ko::XML::CXMLElement root;
  ko::XML::CXMLTreeBuilder builder(root);
  const int32_t result = builder.BuildFromSingleBuffer("<a>\n</b>", 8);
  proxy->core->table = nullptr;
  EXPECT_EQ(-6001, result);
  EXPECT_EQ("XML_Parse failed, errorCode: 'mismatched tag' (7) at line 2", g_logged);
  EXPECT_EQ(1, g_record.kind);
  EXPECT_EQ(57, g_record.line);
  EXPECT_EQ(6, g_record.level);
  EXPECT_STREQ("koKorvoV13_3_0_349::XML::WCExpatXMLParser::ParseBuffer", g_record.function);
  EXPECT_STREQ("MIXER", g_record.product);
  EXPECT_STREQ("   ", g_record.indent);
  EXPECT_STREQ("general", g_record.category);
  EXPECT_EQ(0u, g_record.last);
}

}  // namespace
