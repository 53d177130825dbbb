// The command-line host's conversion process: Ctrl-C or SIGTERM to the host
// gives 130 or 143 unless the host was started with it ignored, any other
// death of the conversion process is reported as a crash with status 1, the
// conversion dies with the host, and each way leaves the target as it was
// (or finished) and, once the host or the next conversion has run, nothing
// the conversion worked in.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/session_from_sql.h"
#include "support/host_process.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
using ko_test::FilesIn;

const char kRackApp[] = "com.korvo.mixer.TCTS";

std::string RackExample() { return std::string(KO_SOURCE_DIR) + "/examples/show.tcxs"; }

// ko_convert converting SOURCE into TARGET at 3.20, started with the
// signals `ignored` ignored.
class Host : public ko_test::HostProcess {
 public:
  Host(const std::string& source, const std::string& target, const char* app_id,
       std::vector<int> ignored = {})
      : HostProcess({source, target, app_id, "3", "20"}, Ignoring(std::move(ignored))) {}

 private:
  static ko_test::HostSettings Ignoring(std::vector<int> ignored) {
    ko_test::HostSettings settings;
    settings.ignored = std::move(ignored);
    return settings;
  }
};

// Orphans of this test's processes come to it, so it can wait for them.
class SubreaperScope {
 public:
  SubreaperScope() { prctl(PR_SET_CHILD_SUBREAPER, 1); }
  ~SubreaperScope() { prctl(PR_SET_CHILD_SUBREAPER, 0); }
};

// A target the user had: a session of their own, to be kept or replaced.
// Alone in its folder, which holds nothing else unless a conversion left it.
struct UsersTarget {
  std::string scratch = ko_test::ScratchDir();
  std::string dir = scratch + "/target";
  std::string path = dir + "/show.session";
  std::string bytes;
  UsersTarget() {
    fs::create_directories(dir);
    EXPECT_TRUE(ko_test::CreateSessionFromSql(path, "CREATE TABLE kept (a);"));
    bytes = ko_test::ReadFileBytes(path);
  }
  // Compared here so that a failure does not print a whole session.
  bool Unchanged() const { return ko_test::ReadFileBytes(path) == bytes; }
};

TEST(HostConversionProcess, CtrlCOrSigtermLeavesTheTargetAndNothingElse) {
  struct Case {
    const char* name;
    bool whole_group;
    int signal_number;
  };
  const Case cases[] = {{"SIGINT to the group", true, SIGINT},
                        {"SIGINT to the host", false, SIGINT},
                        {"SIGTERM to the host", false, SIGTERM}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const UsersTarget target;
    Host host(RackExample(), target.path, kRackApp);
    ASSERT_TRUE(host.ReadUntil("progress")) << host.output();
    kill(c.whole_group ? -host.pid() : host.pid(), c.signal_number);
    const int status = host.Finish();
    ASSERT_TRUE(WIFEXITED(status)) << status << "\n" << host.output();
    EXPECT_EQ(WEXITSTATUS(status), 128 + c.signal_number) << host.output();
    EXPECT_NE(host.output().find("ko_convert: interrupted; " + target.path +
                                 " is as it was or finished\n"),
              std::string::npos)
        << host.output();
    EXPECT_EQ(FilesIn(target.dir), (std::vector<std::string>{"show.session"}));
    if (!target.Unchanged()) {
      EXPECT_EQ(ko_test::QueryText(target.path, "SELECT schema_version_minor FROM info"), "20");
      EXPECT_EQ(ko_test::QueryText(target.path, "PRAGMA integrity_check"), "ok");
    }
  }
}

// A conversion process that dies of a signal the host did not send (a crash,
// or another program's signal) is reported as what it is, with status 1.
TEST(HostConversionProcess, DeathBySignalIsReportedAsACrash) {
  struct Case {
    int signal_number;
    const char* name;
  };
  const Case cases[] = {{SIGSEGV, "Segmentation fault"}, {SIGBUS, "Bus error"},
                        {SIGTERM, "Terminated"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const UsersTarget target;
    Host host(RackExample(), target.path, kRackApp);
    ASSERT_TRUE(host.ReadUntil("progress")) << host.output();
    const pid_t conversion = host.HoldChild();
    ASSERT_GT(conversion, 0);
    kill(conversion, c.signal_number);
    host.Resume();
    const int status = host.Finish();
    ASSERT_TRUE(WIFEXITED(status)) << status << "\n" << host.output();
    EXPECT_EQ(WEXITSTATUS(status), 1) << host.output();
    EXPECT_NE(host.output().find("ko_convert: the conversion process died of signal " +
                                 std::to_string(c.signal_number) + " (" + c.name + "); " +
                                 target.path + " is as it was or finished\n"),
              std::string::npos)
        << host.output();
    EXPECT_TRUE(target.Unchanged());
    EXPECT_EQ(FilesIn(target.dir), (std::vector<std::string>{"show.session"}));
  }
}

// The host killed outright takes its conversion with it: nothing converts on
// unseen and later renames an old result over what came since.
TEST(HostConversionProcess, ConversionDiesWithAKilledHost) {
  const SubreaperScope subreaper;
  const UsersTarget target;
  Host host(RackExample(), target.path, kRackApp);
  ASSERT_TRUE(host.ReadUntil("progress")) << host.output();
  const pid_t conversion = host.HoldChild();
  ASSERT_GT(conversion, 0);
  kill(host.pid(), SIGKILL);
  const int host_status = host.Reap();
  EXPECT_TRUE(WIFSIGNALED(host_status) && WTERMSIG(host_status) == SIGKILL) << host_status;
  // Let it go on, in case it outlived the host.
  kill(conversion, SIGCONT);
  int status = 0;
  ASSERT_EQ(waitpid(conversion, &status, 0), conversion);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  EXPECT_TRUE(target.Unchanged());

  // The next conversion onto the target keeps its result and removes what
  // the killed one left.
  const std::string source = target.scratch + "/source.session";
  ASSERT_TRUE(ko_test::CreateSessionFromFixture(source, "session_3_16.sql"));
  Host later(source, target.path, "com.korvo.mixer.pavane");
  const int later_status = later.Finish();
  ASSERT_TRUE(WIFEXITED(later_status) && WEXITSTATUS(later_status) == 0) << later.output();
  EXPECT_EQ(ko_test::QueryText(target.path, "SELECT application_type || ' ' || schema_version_major || '.' "
                                            "|| schema_version_minor FROM info WHERE id = 0"),
            "com.korvo.mixer.pavane 3.20");
  EXPECT_EQ(FilesIn(target.dir), (std::vector<std::string>{"show.session"}));
}

// Ignored SIGCHLD is passed on through exec; the host still sees its
// conversion end.
TEST(HostConversionProcess, StartedWithSigchldIgnored) {
  const std::string dir = ko_test::ScratchDir();
  ASSERT_TRUE(ko_test::CreateSessionFromFixture(dir + "/source.session", "session_3_16.sql"));
  Host host(dir + "/source.session", dir + "/target.session", "com.korvo.mixer.pavane",
            {SIGCHLD});
  const int status = host.Finish();
  ASSERT_TRUE(WIFEXITED(status)) << "the host hung or died: " << status << "\n" << host.output();
  EXPECT_EQ(WEXITSTATUS(status), 0) << host.output();
  EXPECT_EQ(ko_test::QueryText(dir + "/target.session", "PRAGMA integrity_check"), "ok");
}


// A signal the host was started with ignored stays ignored by the host and
// its conversion, which finishes; the other still interrupts. Sent while the
// conversion is held mid-way, so it cannot have finished before.
TEST(HostConversionProcess, SignalsIgnoredAtStartStayIgnored) {
  struct Case {
    const char* name;
    int ignored;
    std::vector<int> sent;  // each to the host and to its group
    int exit_code;
  };
  const Case cases[] = {
      {"SIGINT ignored, Ctrl-C", SIGINT, {SIGINT}, 0},
      {"SIGTERM ignored, SIGTERM", SIGTERM, {SIGTERM}, 0},
      {"SIGINT ignored, then SIGTERM", SIGINT, {SIGINT, SIGTERM}, 128 + SIGTERM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const UsersTarget target;
    Host host(RackExample(), target.path, kRackApp, {c.ignored});
    ASSERT_TRUE(host.ReadUntil("progress")) << host.output();
    ASSERT_GT(host.HoldChild(), 0) << "the conversion ended before it could be held";
    for (const int signal_number : c.sent) {
      kill(-host.pid(), signal_number);
      kill(host.pid(), signal_number);
    }
    host.Resume();
    const int status = host.Finish();
    ASSERT_TRUE(WIFEXITED(status)) << status << "\n" << host.output();
    EXPECT_EQ(WEXITSTATUS(status), c.exit_code) << host.output();
    EXPECT_EQ(FilesIn(target.dir), (std::vector<std::string>{"show.session"}));
    if (c.exit_code == 0) {
      EXPECT_EQ(host.output().find("interrupted"), std::string::npos) << host.output();
      EXPECT_EQ(ko_test::QueryText(target.path, "SELECT group_concat(name, ',') FROM snapshot "
                                                "WHERE id >= 0"),
                "Sound check,Opener,Ballad");
      EXPECT_EQ(ko_test::QueryText(target.path, "PRAGMA integrity_check"), "ok");
    }
  }
}

}  // namespace
