// The command-line host as a user runs it: exit codes, progress lines when
// not on a terminal, the last error on failure.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>

#include "fixtures/session_from_sql.h"
#include "support/scratch.h"

namespace {

struct Result {
  int exit_code = -1;
  std::string output;  // stdout and stderr together
};

Result RunTool(const std::string& args) {
  Result r;
  const std::string command = std::string(KO_CONVERT_TOOL) + " " + args + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return r;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) r.output.append(buffer, n);
  const int status = pclose(pipe);
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

TEST(HostTool, HelpUsageErrorsAndAMissingLibrary) {
  Result help = RunTool("--help");
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.output.find("Usage:"), std::string::npos);
  EXPECT_EQ(RunTool("only two").exit_code, 2);
  EXPECT_EQ(RunTool("a b com.korvo.mixer.pavane three 20").exit_code, 2);
  Result missing = RunTool("--library /no/such/Ferrule.so a b com.korvo.mixer.pavane 3 20");
  EXPECT_EQ(missing.exit_code, 2);
  EXPECT_NE(missing.output.find("cannot load"), std::string::npos);
}

TEST(HostTool, ConvertsWithProgressLinesAndReportsFailures) {
  const std::string dir = ko_test::ScratchDir();
  const std::string source = dir + "/source.session";
  const std::string target = dir + "/target.session";
  ASSERT_TRUE(ko_test::CreateSessionFromFixture(source, "session_3_16.sql"));

  Result status = RunTool("--status " + Quote(source) + " com.korvo.mixer.pavane 3 20");
  EXPECT_EQ(status.exit_code, 0) << status.output;
  EXPECT_NE(status.output.find("supported: yes\nneeds conversion: yes"), std::string::npos);

  Result ok = RunTool(Quote(source) + " " + Quote(target) + " com.korvo.mixer.pavane 3 20");
  EXPECT_EQ(ok.exit_code, 0) << ok.output;
  EXPECT_NE(ok.output.find("progress 25%\n"), std::string::npos) << ok.output;
  EXPECT_NE(ok.output.find("progress 100%\n"), std::string::npos) << ok.output;
  EXPECT_EQ(ko_test::QueryText(target, "SELECT schema_version_minor FROM info"), "20");

  Result failed = RunTool(Quote(dir + "/absent.session") + " " + Quote(dir + "/t2.session") +
                      " com.korvo.mixer.pavane 3 20");
  EXPECT_EQ(failed.exit_code, 1);
  EXPECT_NE(failed.output.find("failed (code -1)"), std::string::npos) << failed.output;
  EXPECT_NE(failed.output.find("sqlite3_open_v2"), std::string::npos) << failed.output;
  EXPECT_FALSE(std::filesystem::exists(dir + "/t2.session"));
}

// The bundled rack example: notes printed, and progress ending at 100%.
TEST(HostTool, RackExampleShowsNotesAndClampedProgress) {
  const std::string dir = ko_test::ScratchDir();
  const std::string target = dir + "/show.session";
  Result ok = RunTool(Quote(std::string(KO_SOURCE_DIR) + "/examples/show.tcxs") + " " + Quote(target) +
                      " com.korvo.mixer.TCTS 3 20");
  EXPECT_EQ(ok.exit_code, 0) << ok.output;
  EXPECT_NE(ok.output.find("Notes:\nThe session you are loading has a few racks turned off."), std::string::npos)
      << ok.output;
  EXPECT_NE(ok.output.find("progress 100%\n"), std::string::npos) << ok.output;
  EXPECT_EQ(ok.output.find("progress 101%"), std::string::npos) << ok.output;
  EXPECT_EQ(ko_test::QueryText(target, "SELECT group_concat(name, ',') FROM snapshot WHERE id >= 0"),
            "Sound check,Opener,Ballad");
  EXPECT_EQ(ko_test::QueryText(target, "PRAGMA integrity_check"), "ok");
}

}  // namespace
