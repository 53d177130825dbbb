// The command-line host's conversion process: Ctrl-C or SIGTERM to the host
// gives 130 or 143 unless the host was started with it ignored, any other
// death of the conversion process is reported as a crash with status 1, the
// conversion dies with the host, and each way leaves the target as it was
// (or finished) and, once the host or the next conversion has run, nothing
// the conversion worked in.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures/session_from_sql.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
using ko_test::FilesIn;

const char kRackApp[] = "com.korvo.mixer.TCTS";

std::string RackExample() { return std::string(KO_SOURCE_DIR) + "/examples/show.tcxs"; }

// ko_convert converting SOURCE into TARGET at 3.20, in a process group of its
// own (as a terminal's job is), its stderr on a pipe read here, started with
// the signals `ignored` ignored (as nohup or a script's background job starts
// it). Crashes of its conversion process leave no core file.
class Host {
 public:
  Host(const std::string& source, const std::string& target, const char* app_id,
       std::vector<int> ignored = {}) {
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      setpgid(0, 0);
      const struct rlimit no_core = {0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      for (const int signal_number : ignored) signal(signal_number, SIG_IGN);
      dup2(out[1], 2);
      close(out[0]);
      close(out[1]);
      execl(KO_CONVERT_TOOL, KO_CONVERT_TOOL, source.c_str(), target.c_str(), app_id, "3", "20",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    if (pid_ > 0) {
      setpgid(pid_, pid_);  // either side may run first
      from_host_ = out[0];
    } else {
      close(out[0]);
    }
  }
  ~Host() {
    if (from_host_ >= 0) close(from_host_);
    if (pid_ > 0 && !reaped_) {
      kill(-pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  pid_t pid() const { return pid_; }
  const std::string& output() const { return output_; }

  // Reads until `text` has come; false when the output ends first or the
  // host hangs.
  bool ReadUntil(const std::string& text) {
    while (output_.find(text) == std::string::npos)
      if (ReadMore() <= 0) return false;
    return true;
  }

  // Reads the output to its end and reaps the host: its wait status, or -1
  // when it hung (the destructor kills it).
  int Finish() {
    int more;
    while ((more = ReadMore()) > 0) {
    }
    return more == 0 ? Reap() : -1;
  }

  int Reap() {
    int status = -1;
    waitpid(pid_, &status, 0);
    reaped_ = true;
    return status;
  }

  // Stops the host and its conversion process together, so the conversion
  // holds still mid-way, and returns the conversion process's id.
  pid_t HoldConversion() {
    kill(-pid_, SIGSTOP);
    int status = 0;
    waitpid(pid_, &status, WUNTRACED);
    std::ifstream children("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) +
                           "/children");
    pid_t child = -1;
    children >> child;
    return child;
  }

  void Resume() { kill(-pid_, SIGCONT); }

 private:
  // 1 when output came, 0 at its end, -1 when nothing came for two minutes.
  int ReadMore() {
    struct pollfd p = {from_host_, POLLIN, 0};
    if (from_host_ < 0 || poll(&p, 1, 120000) <= 0) return -1;
    char buffer[512];
    const ssize_t n = read(from_host_, buffer, sizeof buffer);
    if (n <= 0) return n == 0 ? 0 : -1;
    output_.append(buffer, static_cast<size_t>(n));
    return 1;
  }

  pid_t pid_ = -1;
  int from_host_ = -1;
  bool reaped_ = false;
  std::string output_;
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
    const pid_t conversion = host.HoldConversion();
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
  const pid_t conversion = host.HoldConversion();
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
    ASSERT_GT(host.HoldConversion(), 0) << "the conversion ended before it could be held";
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
