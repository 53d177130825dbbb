#include "utilities/log/logger.h"

#include <gtest/gtest.h>

#include <string>

#include "oracle.h"
#include "utilities/xml/xml_tree_builder.h"

namespace {

namespace ko = koKorvoV13_3_0_349;

std::string RunHost(const char* host, const char* extra, int* status) {
  return ko_test::RunCommand(std::string(host) + " " + KO_FERRULE_SO + " " + extra + " 2>&1",
                             status);
}

TEST(Logger, HostThatExportsTheEntryLogsThroughItsCore) {
  int status = -1;
  const std::string out = RunHost(KO_LOGGER_HOST_WITH, "", &status);
  EXPECT_EQ(0, status) << out;
  EXPECT_EQ("11 checks, 0 failed\n", out);
}

TEST(Logger, HostEntryAnsweringNoneGivesTheDefaultProxy) {
  int status = -1;
  const std::string out = RunHost(KO_LOGGER_HOST_WITH, "none", &status);
  EXPECT_EQ(0, status) << out;
  EXPECT_EQ("8 checks, 0 failed\n", out);
}

TEST(Logger, HostWithoutTheEntryGetsASilentProxy) {
  int status = -1;
  const std::string out = RunHost(KO_LOGGER_HOST_WITHOUT, "", &status);
  EXPECT_EQ(0, status) << out;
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
  EXPECT_EQ(-6001, builder.BuildFromSingleBuffer("<a></b>", 7));
}

}  // namespace
