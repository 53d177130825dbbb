// The command-line host's compatibility query on a source in a folder where
// other users may create files: the library reads it from a copy in the
// temporary folder, and the host sees that nothing of it stays there,
// however the query ends (Ctrl-C, SIGTERM, killed, a copy it could not
// remove), that a missing temporary folder only moves the copy, and that
// --help says what a query writes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/session_from_sql.h"
#include "platform/port.h"
#include "support/host_process.h"
#include "support/other_user.h"
#include "support/scratch.h"
#include "utilities/env_guard.h"

namespace {

namespace fs = std::filesystem;
using ko_test::FilesIn;

const char kAnswer[] = "supported: yes\nneeds conversion: yes\n";

// A session at 3.16 of some 16 MB, so that its copy takes many steps, in a
// folder anyone may write (as /tmp), and an empty temporary folder of the
// querying user's.
struct SharedSource {
  std::string scratch = ko_test::ScratchDir();
  std::string shared = scratch + "/shared";
  std::string path = shared + "/queried.session";
  std::string temp = scratch + "/temp";
  std::string bytes;

  explicit SharedSource(uid_t temp_owner = 0) {
    fs::create_directories(shared);
    fs::create_directories(temp);
    EXPECT_EQ(::chmod(scratch.c_str(), 0755), 0);
    EXPECT_EQ(::chmod(shared.c_str(), 01777), 0);
    EXPECT_EQ(::chown(temp.c_str(), temp_owner, temp_owner), 0);
    EXPECT_TRUE(ko_test::CreateSession316(path));
    EXPECT_TRUE(ko_test::ExecSql(path,
                                 "CREATE TABLE ballast (b BLOB);"
                                 "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                 "WHERE i < 16) INSERT INTO ballast SELECT randomblob(1048576) "
                                 "FROM n;"));
    bytes = ko_test::ReadFileBytes(path);
  }

  // Compared here so that a failure does not print a whole session.
  bool Unchanged() const { return ko_test::ReadFileBytes(path) == bytes; }

  std::vector<std::string> Query() const {
    return {"--status", path, "com.korvo.mixer.pavane", "3", "20"};
  }

  ko_test::HostSettings WithTemp(bool as_nobody = false) const {
    ko_test::HostSettings settings;
    settings.environment = {{"SQLITE_TMPDIR", nullptr}, {"TMPDIR", temp.c_str()}};
    settings.as_nobody = as_nobody;
    return settings;
  }
};

// The size of the largest file in a folder of the temporary folder `temp`
// named for a query of queried.session; -1 when there is none.
std::intmax_t CopySize(const std::string& temp) {
  std::intmax_t largest = -1;
  std::error_code error;
  for (const auto& folder : fs::directory_iterator(temp, error)) {
    if (folder.path().filename().string().rfind(".queried.session.", 0) != 0) continue;
    for (const auto& file : fs::directory_iterator(folder.path(), error)) {
      const std::uintmax_t size = fs::file_size(file.path(), error);
      if (!error && static_cast<std::intmax_t>(size) > largest)
        largest = static_cast<std::intmax_t>(size);
    }
  }
  return largest;
}

// A query started on the source and stopped part way through its copy of
// the source, with its host.
struct HeldQuery {
  std::unique_ptr<ko_test::HostProcess> host;
  // The host's child that runs the query; -1 when the host runs it itself.
  pid_t query = -1;
  // The copy's size then; -1 when no copy came within two minutes (nothing
  // is held then).
  std::intmax_t copied = -1;
};

// The query runs in step with this thread, so that it is seen early in its
// copy however loaded the machine (where it starts slowly: it runs only
// while the CPU it shares with this thread has nothing else to run).
HeldQuery StartHeldDuringCopy(const SharedSource& source, bool as_nobody = false) {
  ko_test::HostSettings settings = source.WithTemp(as_nobody);
  settings.in_step = true;
  HeldQuery held;
  held.host = std::make_unique<ko_test::HostProcess>(source.Query(), settings);
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (CopySize(source.temp) <= 0) {
    if (std::chrono::steady_clock::now() > end) return held;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  held.query = held.host->HoldChild();
  held.copied = CopySize(source.temp);
  held.host->RunFreely();
  return held;
}

// Orphans of this test's processes come to it, so it can wait for them.
class SubreaperScope {
 public:
  SubreaperScope() { prctl(PR_SET_CHILD_SUBREAPER, 1); }
  ~SubreaperScope() { prctl(PR_SET_CHILD_SUBREAPER, 0); }
};

TEST(HostStatusQuery, CtrlCOrSigtermDuringTheCopyLeavesNothing) {
  struct Case {
    const char* name;
    bool whole_group;
    int signal_number;
  };
  const Case cases[] = {{"SIGTERM to the host", false, SIGTERM},
                        {"SIGINT to the group", true, SIGINT}};
  const SharedSource source;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const HeldQuery held = StartHeldDuringCopy(source);
    ko_test::HostProcess& host = *held.host;
    ASSERT_GT(held.copied, 0) << "no copy was seen\n" << host.output();
    EXPECT_LT(held.copied, static_cast<std::intmax_t>(source.bytes.size()))
        << "held after the copy";
    kill(c.whole_group ? -host.pid() : host.pid(), c.signal_number);
    host.Resume();
    const int status = host.Finish();
    ASSERT_TRUE(WIFEXITED(status)) << status << "\n" << host.output();
    EXPECT_EQ(WEXITSTATUS(status), 128 + c.signal_number) << host.output();
    EXPECT_NE(host.output().find("ko_convert: interrupted; nothing of the query is left in " +
                                 source.temp + "\n"),
              std::string::npos)
        << host.output();
    EXPECT_EQ(host.output().find("supported:"), std::string::npos) << host.output();
    EXPECT_EQ(FilesIn(source.temp), std::vector<std::string>());
  }
  EXPECT_TRUE(source.Unchanged());
}

// A query killed outright dies with its host and leaves its copy; the next
// query of the source removes it.
TEST(HostStatusQuery, AKilledQuerysCopyIsGoneAfterTheNextQuery) {
  const SubreaperScope subreaper;
  const SharedSource source;
  const HeldQuery held = StartHeldDuringCopy(source);
  ko_test::HostProcess& host = *held.host;
  ASSERT_GT(held.copied, 0) << "no copy was seen\n" << host.output();
  EXPECT_LT(held.copied, static_cast<std::intmax_t>(source.bytes.size())) << "held after the copy";
  kill(host.pid(), SIGKILL);
  const int host_status = host.Reap();
  EXPECT_TRUE(WIFSIGNALED(host_status) && WTERMSIG(host_status) == SIGKILL) << host_status;
  // Let it go on, in case it outlived the host.
  if (held.query > 0) {
    kill(held.query, SIGCONT);
    int status = 0;
    ASSERT_EQ(waitpid(held.query, &status, 0), held.query);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  }
  ASSERT_EQ(FilesIn(source.temp).size(), 1u) << "the killed query's copy";

  ko_test::HostProcess next(source.Query(), source.WithTemp());
  const int next_status = next.Finish();
  ASSERT_TRUE(WIFEXITED(next_status)) << next_status << "\n" << next.output();
  EXPECT_EQ(WEXITSTATUS(next_status), 0) << next.output();
  EXPECT_EQ(next.output(), kAnswer);
  EXPECT_EQ(FilesIn(source.temp), std::vector<std::string>());
  EXPECT_TRUE(source.Unchanged());
}

// The query's copy could not be removed (its user lost the right to write
// the temporary folder meanwhile): the host fails and names what is left.
// Once the folder may be written again, the next query removes it.
TEST(HostStatusQuery, ACopyThatCannotBeRemovedIsNoSuccess) {
  const SharedSource source(ko_test::kNobody);
  KO_SKIP_UNLESS_OTHERS_REACH(source.scratch);
  const HeldQuery held = StartHeldDuringCopy(source, true);
  ko_test::HostProcess& host = *held.host;
  ASSERT_GT(held.copied, 0) << "no copy was seen\n" << host.output();
  ASSERT_EQ(chmod(source.temp.c_str(), 0555), 0);
  host.Resume();
  const int status = host.Finish();
  ASSERT_EQ(chmod(source.temp.c_str(), 0755), 0);
  ASSERT_TRUE(WIFEXITED(status)) << status << "\n" << host.output();
  EXPECT_EQ(WEXITSTATUS(status), 1) << host.output();
  const std::vector<std::string> left = FilesIn(source.temp);
  ASSERT_EQ(left.size(), 1u) << host.output();
  EXPECT_NE(host.output().find("ko_convert: the copy of " + source.path +
                               " made for the query could not be removed; remove it by hand: " +
                               source.temp + "/" + left[0] + "\n"),
            std::string::npos)
      << host.output();

  ko_test::HostProcess next(source.Query(), source.WithTemp(true));
  const int next_status = next.Finish();
  ASSERT_TRUE(WIFEXITED(next_status)) << next_status << "\n" << next.output();
  EXPECT_EQ(WEXITSTATUS(next_status), 0) << next.output();
  EXPECT_EQ(FilesIn(source.temp), std::vector<std::string>());
  EXPECT_TRUE(source.Unchanged());
}

// A $TMPDIR that is not there, or that the user may not write, is passed
// over for the system's temporary folder: the query still answers, and
// leaves nothing there either.
TEST(HostStatusQuery, AnswersWhereTmpdirCannotBeUsed) {
  struct Case {
    const char* name;
    const char* tmpdir;  // in the scratch folder
    bool as_nobody;
  };
  const Case cases[] = {{"$TMPDIR missing", "missing", false},
                        {"$TMPDIR only root may write", "temp", true}};
  const SharedSource source;
  ko_test::OtherUserCases others(source.scratch);
  for (const Case& c : cases) {
    if (c.as_nobody && !others.MayRun(c.name)) continue;
    SCOPED_TRACE(c.name);
    const std::string tmpdir = source.scratch + "/" + c.tmpdir;
    ko_test::HostSettings settings;
    settings.environment = {{"SQLITE_TMPDIR", nullptr}, {"TMPDIR", tmpdir.c_str()}};
    settings.as_nobody = c.as_nobody;
    ko_test::HostProcess host(source.Query(), settings);
    const int status = host.Finish();
    ASSERT_TRUE(WIFEXITED(status)) << status << "\n" << host.output();
    EXPECT_EQ(WEXITSTATUS(status), 0) << host.output();
    EXPECT_EQ(host.output(), kAnswer);

    const ko_test::EnvGuard no_sqlite_tmpdir("SQLITE_TMPDIR", nullptr);
    const ko_test::EnvGuard system_tmpdir("TMPDIR", nullptr);
    for (const std::string& name : FilesIn(ko_port::TempFolder()))
      EXPECT_NE(name.rfind(".queried.session.", 0), 0u) << name << " left in the system's folder";
  }
  EXPECT_FALSE(fs::exists(source.scratch + "/missing"));
  EXPECT_EQ(FilesIn(source.temp), std::vector<std::string>());
  EXPECT_TRUE(source.Unchanged());
  others.SkipIfAnyLeftOut();
}

// --help says when a query writes a copy of its source (no /proc among the
// reasons), where, in which order the temporary folder is chosen, and that
// it needs room there.
TEST(HostStatusQuery, HelpSaysWhatAQueryWritesAndWhere) {
  ko_test::HostProcess help({"--help"});
  ASSERT_EQ(help.Finish(), 0) << help.output();
  std::string text;  // its lines joined, runs of spaces as one
  for (const char c : help.output())
    if (!((c == ' ' || c == '\n') && !text.empty() && text.back() == ' '))
      text += c == '\n' ? ' ' : c;
  for (const char* said :
       {"Where other users may create files in SOURCE's folder, or SOURCE keeps a log (WAL "
        "mode) or has a journal beside it, or /proc is not mounted,",
        "the query reads a copy of SOURCE that it writes to the temporary folder and removes when "
        "it ends: the first of $SQLITE_TMPDIR, $TMPDIR, /var/tmp, /usr/tmp and /tmp that this "
        "user may write, else the current folder. It needs room there for that copy. Otherwise "
        "it writes nothing."})
    EXPECT_NE(text.find(said), std::string::npos) << said << "\nmissing from\n" << help.output();
}

}  // namespace
