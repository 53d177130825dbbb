// Ctrl-C in the command-line host mid-conversion: status 130, the target as
// it was (or finished), and nothing the conversion worked in left behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/session_from_sql.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Starts ko_convert in a process group of its own, waits until it reports
// progress (its working files exist then), sends `signal_number` to the
// host alone or to its whole group (as a terminal's Ctrl-C does), and
// returns the host's wait status.
int InterruptedConversion(const std::string& source, const std::string& target, bool whole_group,
                          int signal_number) {
  int out[2];
  if (pipe(out) != 0) return -1;
  const pid_t host = fork();
  if (host < 0) return -1;
  if (host == 0) {
    setpgid(0, 0);
    dup2(out[1], 2);
    close(out[0]);
    close(out[1]);
    execl(KO_CONVERT_TOOL, KO_CONVERT_TOOL, source.c_str(), target.c_str(), "com.korvo.mixer.TCTS",
          "3", "20", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string seen;
  char buffer[256];
  ssize_t n;
  while (seen.find("progress") == std::string::npos && (n = read(out[0], buffer, sizeof buffer)) > 0)
    seen.append(buffer, static_cast<size_t>(n));
  kill(whole_group ? -host : host, signal_number);
  while (read(out[0], buffer, sizeof buffer) > 0) {
  }
  close(out[0]);
  int status = 0;
  waitpid(host, &status, 0);
  return status;
}

TEST(HostInterrupt, CtrlCLeavesTheTargetAndNothingElse) {
  struct Case {
    const char* name;
    bool whole_group;
    int signal_number;
  };
  const Case cases[] = {{"SIGINT to the group", true, SIGINT},
                        {"SIGINT to the host", false, SIGINT},
                        {"SIGTERM to the host", false, SIGTERM}};
  const std::string tcxs = std::string(KO_SOURCE_DIR) + "/examples/show.tcxs";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = ko_test::ScratchDir();
    const std::string target = dir + "/show.session";
    ASSERT_TRUE(ko_test::CreateSessionFromSql(target, "CREATE TABLE kept (a);"));
    const std::string previous = ko_test::ReadFileBytes(target);
    const int status = InterruptedConversion(tcxs, target, c.whole_group, c.signal_number);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 128 + c.signal_number);
    EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{"show.session"}));
    if (ko_test::ReadFileBytes(target) != previous) {
      EXPECT_EQ(ko_test::QueryText(target, "SELECT schema_version_minor FROM info"), "20");
      EXPECT_EQ(ko_test::QueryText(target, "PRAGMA integrity_check"), "ok");
    }
  }
}

}  // namespace
