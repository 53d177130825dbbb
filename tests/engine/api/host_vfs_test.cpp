// A host whose default SQLite VFS embeds sqlite3_vfs in a struct of its own
// and finds its state from the pointer it is called with: Ferrule.so, and
// the legacy library it loads, open their files through that VFS on every
// road, always calling it with the host's own struct, and once the library
// is unloaded the host's VFS is still the default and nothing of the
// library's is left registered. The host is a program of its own
// (hosts/embedding_vfs_host.cc), so the library is loaded fresh after the
// host's VFS is in place, as in a real host.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "fixtures/session_from_sql.h"
#include "fixtures/whole_session.h"
#include "support/interrupted_writes.h"
#include "support/scratch.h"
#include "support/shell_run.h"

namespace {

using ko_test::QueryText;

const char kPavane[] = "com.korvo.mixer.pavane";
const char kOrca[] = "com.korvo.mixer.orca";
const int kLoggedRows = 20;


std::string Session316(const std::string& dir, const char* app) {
  const std::string path = dir + "/source.session";
  EXPECT_TRUE(ko_test::CreateSession316(path, app));
  return path;
}

struct Road {
  const char* name;
  const char* app;
  int major, minor;
  bool logged;  // the source's last commits are only in its log
  std::string (*make_source)(const std::string& dir);
};

const Road kRoads[] = {
    {"the mixer road", kPavane, 3, 20, false,
     [](const std::string& dir) { return Session316(dir, kPavane); }},
    {"the mixer road from a source with commits only in its log", kPavane, 3, 20, true,
     [](const std::string& dir) {
       const std::string path = Session316(dir, kPavane);
       EXPECT_TRUE(ko_test::LeaveCommitsInLog(path, kLoggedRows));
       return path;
     }},
    {"the legacy road down", kOrca, 2, 12, false,
     [](const std::string& dir) { return Session316(dir, kOrca); }},
    {"the legacy road up", kOrca, 3, 20, false,
     [](const std::string& dir) {
       const std::string path = dir + "/legacy.session";
       EXPECT_TRUE(ko_test::CreateLegacySession212(path));
       return path;
     }},
};

struct HostRun : ko_test::ShellRun {
  std::map<std::string, std::string> values;  // its "name value" lines
};

// The host converting `source` into `target`, with the legacy library found
// beside Ferrule.so as the build placed it.
HostRun RunHost(const std::string& source, const std::string& target, const Road& road) {
  const std::string command = std::string("env -u ProgramData ") + KO_EMBEDDING_VFS_HOST + " " +
                              ko_test::ShellQuoted(KO_FERRULE_SO) + " " +
                              ko_test::ShellQuoted(source) + " " + ko_test::ShellQuoted(target) +
                              " " + road.app + " " + std::to_string(road.major) + " " +
                              std::to_string(road.minor) + " 2>&1";
  HostRun run;
  static_cast<ko_test::ShellRun&>(run) = ko_test::RunShell(command);
  std::istringstream lines(run.output);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t space = line.find(' ');
    if (space != std::string::npos) run.values[line.substr(0, space)] = line.substr(space + 1);
  }
  return run;
}

TEST(HostVfs, TheHostsEmbeddingVfsIsCalledWithItsOwnStructOnEveryRoadAndStaysTheDefault) {
  const std::string scratch = ko_test::ScratchDir();
  for (const Road& road : kRoads) {
    SCOPED_TRACE(road.name);
    const std::string dir = scratch + "/" + std::to_string(&road - kRoads);
    std::filesystem::create_directories(dir);
    const std::string source = road.make_source(dir);
    const std::string target = dir + "/target.session";

    HostRun run = RunHost(source, target, road);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(run.values["converted"], "1") << run.output;
    EXPECT_NE(run.values["own_calls"], "0") << run.output;
    EXPECT_EQ(run.values["foreign_calls"], "0") << run.output;
    EXPECT_EQ(run.values["unloaded"], "1") << run.output;
    EXPECT_EQ(run.values["default_is_host"], "1") << run.output;
    EXPECT_EQ(run.values["left"].find("ko-held-folder"), std::string::npos) << run.output;

    ko_test::ExpectWholeSessionAt(target, road.app, road.major, road.minor);
    if (road.logged) {
      EXPECT_EQ(QueryText(target, "SELECT count(*) FROM t"), std::to_string(kLoggedRows));
    }
  }
}

}  // namespace
