// A host that has the source open in its own SQLite connection keeps its
// locks on it through a conversion it runs in its own process, on every row
// of the reading table: on the mixer road, the legacy road down and through
// the legacy library alone; with the host's own source in its own folder or
// in one anyone may write (read through SQLite's VFS), and with another
// user's source in a folder anyone may write (read in a thread with a
// descriptor table of its own); the host run by root or by an ordinary user
// converting a source of its own; in a sandbox that refuses unshare, setns
// and mount and answers clone3 with ENOSYS, in one that refuses close_range
// as well, and outside one. Holding a read transaction, another process
// still cannot commit until the host ends it; holding the source open in
// WAL mode, another process's open and close leave the host's -wal in place
// and the host's next commit lands. Once the host lets go, another process
// commits at once: the conversion left no lock of its own behind.
//
// The one row where no thread can have a table of its own (another user's
// source in a shared folder, unshare and close_range both refused) reads in
// the process's own table, and the README says the host's locks are lost
// there: another process commits under its read transaction, or removes its
// -wal. That is asserted too, so that the row is known to be the only one.
//
// The other process is exec'd (ko_locks_host): a forked child would share
// the host's SQLite lock state and see the lock as held whatever the file
// says.
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/session_from_sql.h"
#include "engine/api/host_roads.h"
#include "fixtures/whole_session.h"
#include "support/acting_user.h"
#include "support/refusal_probe.h"
#include "support/refused_calls.h"
#include "support/scratch.h"
#include "support/shell_run.h"
#include "support/timed_shell.h"

namespace {

namespace fs = std::filesystem;
using ko_test::QueryColumn;
using ko_test::QueryText;
using ko_test::ShellQuoted;
using host_roads::Road;

const Road* const kRoads[] = {&host_roads::kMixerRoadUp, &host_roads::kLegacyRoadDown,
                              &host_roads::kLegacyLibraryAlone};

// Where the source lies, and whose it is.
enum class Place {
  kOwnIn0755,      // the host user's, in a 0755 folder of its own
  kOwnIn1777,      // the host user's, in a 1777 folder of root's
  kNobodysIn1777,  // nobody's, in a 1777 folder of root's, converted by root
};

// The sandboxes a host runs in: ko_refusing's names, null for none.
const char kSandbox[] = "sandbox-eperm";
const char kNoTableOfItsOwn[] = "sandbox-eperm,close-range-eperm";

struct HostCase {
  const Road* road;
  // The host keeps the source open in WAL mode; else it holds a read
  // transaction.
  bool wal;
  Place place;
  ko_test::User user;     // who runs the host (and owns the source but for kNobodysIn1777)
  const char* refusals;   // ko_refusing's names for the sandbox it runs in; null for none

  // The reading table's one row where no thread has a table of its own.
  bool LocksLost() const { return place == Place::kNobodysIn1777 && refusals == kNoTableOfItsOwn; }
};

std::vector<HostCase> HostCases() {
  std::vector<HostCase> cases;
  for (const char* refusals : {static_cast<const char*>(nullptr), kSandbox, kNoTableOfItsOwn})
    for (const ko_test::User& user : {ko_test::kRootUser, ko_test::kNobodyUser})
      for (const Road* road : kRoads)
        for (const bool wal : {false, true})
          for (const Place place : {Place::kOwnIn0755, Place::kOwnIn1777, Place::kNobodysIn1777}) {
            // Another user's source is converted by root.
            if (place == Place::kNobodysIn1777 && user.uid != 0) continue;
            cases.push_back({road, wal, place, user, refusals});
          }
  return cases;
}

std::string Name(const HostCase& c) {
  return std::string(c.road->name) + (c.wal ? "OpenInWalMode" : "ReadTransaction") +
         (c.place == Place::kOwnIn0755   ? "In0755"
          : c.place == Place::kOwnIn1777 ? "In1777"
                                         : "NobodysIn1777") +
         (c.user.uid == 0 ? "ByRoot" : "ByNobody") +
         (c.refusals == kSandbox           ? "Sandboxed"
          : c.refusals == kNoTableOfItsOwn ? "SandboxedWithoutCloseRange"
                                           : "");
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
  const std::string host = ShellQuoted(KO_LOCKS_HOST) + " " + ShellQuoted(c.road->library) +
                           " " + ShellQuoted(source) + " " + ShellQuoted(target) + " " +
                           c.road->app + " " + std::to_string(c.road->major) + " " +
                           std::to_string(c.road->minor) + (c.wal ? " wal" : " read");
  const std::string command =
      "ProgramData=" + ShellQuoted(data) + " " +
      (c.refusals ? ko_test::RefusingCommand(c.refusals, host) : host);
  ko_test::TimedShell shell(command, c.user, 120);
  return ko_test::NamedLines(shell.Wait(), 120);
}

class HostLocks : public ::testing::TestWithParam<HostCase> {};

TEST_P(HostLocks, TheHostsLocksOutliveTheConversion) {
  const HostCase& c = GetParam();
  if ((c.user.uid != geteuid() || c.place == Place::kNobodysIn1777) && geteuid() != 0) {
    GTEST_SKIP() << "another user needs root";
  }
  if (c.refusals) {
    const ko_test::RefusalProbe probe = ko_test::ProbeRefusals(c.refusals);
    if (!probe.installed) GTEST_SKIP() << "no seccomp filter here: " << probe.said;
    ASSERT_EQ(probe.said, "") << "the filter " << c.refusals << " does not refuse as it should";
  }
  const std::string dir = ko_test::ScratchDir();
  if (c.user.uid != geteuid() || c.place == Place::kNobodysIn1777)
    KO_SKIP_UNLESS_OTHERS_REACH(dir);
  const std::string folder = dir + "/source";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(chmod(folder.c_str(), c.place == Place::kOwnIn0755 ? 0755 : 01777), 0);
  if (c.place == Place::kOwnIn0755) {
    ASSERT_EQ(chown(folder.c_str(), c.user.uid, c.user.gid), 0);
  }
  const std::string source = folder + "/x.session";
  ASSERT_TRUE(c.road->make_source(source));
  const ko_test::User owner = c.place == Place::kNobodysIn1777 ? ko_test::kNobodyUser : c.user;
  ASSERT_EQ(chown(source.c_str(), owner.uid, owner.gid), 0);
  const std::string out = dir + "/target";
  ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
  ASSERT_EQ(chown(out.c_str(), c.user.uid, c.user.gid), 0);
  const std::string target = out + "/target.session";

  std::map<std::string, std::string> said = RunHost(c, source, target);
  SCOPED_TRACE("the host said:\n" + said["output"]);
  // Before the conversion the probe meets the host's lock: it is a probe
  // that can tell.
  if (c.wal) {
    ASSERT_EQ(said["probe_before"], "committed");
    ASSERT_EQ(said["wal_before"], "1");
    ASSERT_GE(std::atoi(said["shm_locks_before"].c_str()), 1);
  } else {
    ASSERT_EQ(said["probe_before"], "busy");
  }
  EXPECT_GE(std::atoi(said["locks_before"].c_str()), 1);
  ASSERT_EQ(said["converted"], "1");
  ko_test::ExpectWholeSessionAt(target, c.road->app, c.road->major, c.road->minor);

  if (c.LocksLost()) {
    // Read in the process's own table: its close dropped the host's locks,
    // and another process commits, or removes the host's log, under it.
    EXPECT_EQ(said["locks_after"], "0") << "POSIX locks the host held on the source";
    EXPECT_EQ(said["probe_after"], "committed");
    if (c.wal) EXPECT_EQ(said["wal_after"], "0");
    EXPECT_EQ(said["probe_end"], "committed");
    if (!HasFailure()) fs::remove_all(dir);
    return;
  }

  if (c.wal) {
    EXPECT_EQ(said["probe_after"], "committed");
    EXPECT_EQ(said["wal_after"], "1") << "another process's close removed the host's log";
    EXPECT_GE(std::atoi(said["shm_locks_after"].c_str()), 1)
        << "POSIX locks the host held on the source's -shm";
    EXPECT_EQ(said["host_commit"], "ok");
  } else {
    EXPECT_EQ(said["probe_after"], "busy")
        << "another process committed while the host's read transaction was open";
  }
  // Still held. Right after a probe's commit in WAL mode /proc/locks may
  // list the host's lock twice for a moment, before a conversion as after
  // it, so the count is not compared: the host holds one before and after.
  EXPECT_GE(std::atoi(said["locks_after"].c_str()), 1) << "POSIX locks the host held on the source";
  EXPECT_EQ(said["host_end"], "ok");
  EXPECT_EQ(said["probe_end"], "committed")
      << "once the host let go, another process still could not commit at once";

  // Every commit that was reported made is in the source, and only those.
  EXPECT_EQ(QueryText(source, "PRAGMA integrity_check"), "ok");
  if (c.wal) {
    EXPECT_EQ(QueryColumn(source, "SELECT at FROM host_rows ORDER BY rowid"), "before|after");
    EXPECT_EQ(QueryText(source, "SELECT count(*) FROM probe_rows"), "3");
  } else {
    EXPECT_EQ(QueryText(source, "SELECT count(*) FROM probe_rows"), "1");
  }
  if (!HasFailure()) fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(SourceHost, HostLocks, ::testing::ValuesIn(HostCases()), HostCaseName);

}  // namespace
