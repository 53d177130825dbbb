// A host that has the source open in its own SQLite connection keeps its
// locks on it through a conversion it runs in its own process: on the mixer
// road, the legacy road down and through the legacy library alone, with the
// source in its owner's folder or in one anyone may write. Holding a read
// transaction, another process still cannot commit until the host ends it;
// holding the source open in WAL mode, another process's open and close
// leave the host's -wal in place and the host's next commit lands. The
// other process is exec'd (ko_locks_host): a forked child would share the
// host's SQLite lock state and see the lock as held whatever the file says.
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/session_from_sql.h"
#include "fixtures/whole_session.h"
#include "support/scratch.h"
#include "support/shell_run.h"

namespace {

namespace fs = std::filesystem;
using ko_test::QueryColumn;
using ko_test::QueryText;
using ko_test::ShellQuoted;

const char kPavane[] = "com.korvo.mixer.pavane";
const char kOrca[] = "com.korvo.mixer.orca";

struct Road {
  const char* name;
  const char* library;
  const char* app;
  int major, minor;
  bool (*make_source)(const std::string& path);
};

const Road kRoads[] = {
    {"MixerRoadUp", KO_FERRULE_SO, kPavane, 3, 20,
     [](const std::string& path) { return ko_test::CreateSession316(path); }},
    {"LegacyRoadDown", KO_FERRULE_SO, kOrca, 2, 12,
     [](const std::string& path) { return ko_test::CreateSession316(path, kOrca); }},
    {"LegacyLibraryAlone", KO_GIMBAL_SO, kOrca, 2, 18,
     [](const std::string& path) { return ko_test::CreateLegacySession212(path); }},
};

struct HostCase {
  const Road* road;
  bool wal;     // the host keeps the source open in WAL mode; else it holds a read transaction
  bool shared;  // the source's folder is 1777; else 0755
};

std::vector<HostCase> HostCases() {
  std::vector<HostCase> cases;
  for (const Road& road : kRoads)
    for (const bool wal : {false, true})
      for (const bool shared : {false, true}) cases.push_back({&road, wal, shared});
  return cases;
}

std::string Name(const HostCase& c) {
  return std::string(c.road->name) + (c.wal ? "OpenInWalMode" : "ReadTransaction") +
         (c.shared ? "In1777" : "In0755");
}
void PrintTo(const HostCase& c, std::ostream* out) { *out << Name(c); }
std::string HostCaseName(const ::testing::TestParamInfo<HostCase>& info) {
  return Name(info.param);
}

// The host's "name value" lines, and all it wrote under "output".
std::map<std::string, std::string> RunHost(const HostCase& c, const std::string& source,
                                           const std::string& target) {
  // The legacy road finds the built legacy library in the data folder it
  // is built into.
  const std::string data = fs::path(KO_GIMBAL_SO).parent_path().parent_path().parent_path();
  const std::string command =
      "ProgramData=" + ShellQuoted(data) + " timeout -s KILL 120 " + ShellQuoted(KO_LOCKS_HOST) +
      " " + ShellQuoted(c.road->library) + " " + ShellQuoted(source) + " " + ShellQuoted(target) +
      " " + c.road->app + " " + std::to_string(c.road->major) + " " +
      std::to_string(c.road->minor) + (c.wal ? " wal" : " read") + " 2>&1";
  const ko_test::ShellRun run = ko_test::RunShell(command);
  std::map<std::string, std::string> said;
  std::istringstream lines(run.output);
  for (std::string line; std::getline(lines, line);) {
    const size_t space = line.find(' ');
    if (space != std::string::npos) said[line.substr(0, space)] = line.substr(space + 1);
  }
  said["output"] = run.output + "(exit " + std::to_string(run.exit_code) + ")";
  return said;
}

class HostLocks : public ::testing::TestWithParam<HostCase> {};

TEST_P(HostLocks, TheHostsLocksOutliveTheConversion) {
  const HostCase& c = GetParam();
  const std::string dir = ko_test::ScratchDir();
  const std::string folder = dir + "/source";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(chmod(folder.c_str(), c.shared ? 01777 : 0755), 0);
  const std::string source = folder + "/x.session";
  ASSERT_TRUE(c.road->make_source(source));
  const std::string target = dir + "/target.session";

  std::map<std::string, std::string> said = RunHost(c, source, target);
  SCOPED_TRACE("the host said:\n" + said["output"]);
  // Before the conversion the probe meets the host's lock: it is a probe
  // that can tell.
  if (c.wal) {
    ASSERT_EQ(said["probe_before"], "committed");
    ASSERT_EQ(said["wal_before"], "1");
  } else {
    ASSERT_EQ(said["probe_before"], "busy");
  }
  ASSERT_EQ(said["converted"], "1");
  ko_test::ExpectWholeSessionAt(target, c.road->app, c.road->major, c.road->minor);

  if (c.wal) {
    EXPECT_EQ(said["probe_after"], "committed");
    EXPECT_EQ(said["wal_after"], "1") << "another process's close removed the host's log";
    EXPECT_EQ(said["host_commit"], "ok");
  } else {
    EXPECT_EQ(said["probe_after"], "busy")
        << "another process committed while the host's read transaction was open";
  }
  // Still held. Right after a probe's commit in WAL mode /proc/locks may
  // list the host's lock twice for a moment, before a conversion as after
  // it, so the count is not compared: the host holds one before and after.
  EXPECT_GE(std::atoi(said["locks_before"].c_str()), 1);
  EXPECT_GE(std::atoi(said["locks_after"].c_str()), 1) << "POSIX locks the host held on the source";
  EXPECT_EQ(said["host_end"], "ok");

  // Every commit that was reported made is in the source.
  EXPECT_EQ(QueryText(source, "PRAGMA integrity_check"), "ok");
  if (c.wal) {
    EXPECT_EQ(QueryColumn(source, "SELECT at FROM host_rows ORDER BY rowid"), "before|after");
    EXPECT_EQ(QueryText(source, "SELECT count(*) FROM probe_rows"), "2");
  } else {
    EXPECT_EQ(QueryText(source, "SELECT count(*) FROM sqlite_master WHERE name = 'probe_rows'"),
              "0");
  }
  if (!HasFailure()) fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(SourceHost, HostLocks, ::testing::ValuesIn(HostCases()), HostCaseName);

}  // namespace
