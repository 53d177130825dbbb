// Putting a finished session in place of a target: permission bits, and the
// previous target's journal or log settled by SQLite before the rename, so
// that a kill at any moment leaves the old session or the new one, never the
// new one paired with the old one's side files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/filesystem/exception.hpp>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "common/target_replacement.h"
#include "common/working_files.h"
#include "fixtures/session_from_sql.h"
#include "support/interrupted_writes.h"
#include "support/other_user.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
using ko_test::QueryText;

unsigned ModeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
}

bool HasSideFiles(const std::string& path) {
  for (const char* side : {"-journal", "-wal", "-shm"})
    if (fs::exists(path + side)) return true;
  return false;
}

class TargetReplacement : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ko_test::ScratchDir();
    target_ = dir_ + "/target.db";
    finished_ = dir_ + "/finished.db";
    ASSERT_TRUE(ko_test::CreateSessionFromSql(target_, "CREATE TABLE t (a); INSERT INTO t VALUES (1);"));
    ASSERT_TRUE(ko_test::CreateSessionFromSql(finished_, "CREATE TABLE fresh (a); INSERT INTO fresh VALUES ('new');"));
  }
  void TearDown() override { target_replacement::SetHookForTests(nullptr); }

  void ExpectNewSession() {
    EXPECT_EQ(QueryText(target_, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(QueryText(target_, "SELECT a FROM fresh"), "new");
    EXPECT_FALSE(HasSideFiles(target_));
  }

  // Replace in a child killed with SIGKILL at `moment` ("settled": just
  // before the rename, "renamed": just after it).
  void ReplaceKilledAt(const char* moment) {
    static const char* s_moment;
    s_moment = moment;
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      target_replacement::SetHookForTests([](const char* now) {
        if (std::strcmp(now, s_moment) == 0) raise(SIGKILL);
      });
      target_replacement::Replace(finished_, target_, true);
      _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  }

  std::string dir_, target_, finished_;
};

// A host died writing the old target (hot journal), or its last commits are
// only in its log: killed just before the rename, the target is the old
// session as SQLite recovers it; just after, the new one, alone.
TEST_F(TargetReplacement, AKillAroundTheRenameLeavesTheOldOrTheNewSessionWhole) {
  struct Case {
    const char* name;
    bool (*interrupt)(const std::string&, int);
    const char* rows_after_recovery;
  };
  const Case cases[] = {{"hot journal", &ko_test::LeaveHotJournal, "1"},
                        {"commits in the log", &ko_test::LeaveCommitsInLog, "201"}};
  // Where another user may put files beside the target, SQLite settles a
  // copy made by descriptor, which then takes the target's place.
  for (const Case& c : cases) {
    for (const unsigned folder_mode : {0755u, 0777u, 01777u})
    for (const char* moment : {"settled", "renamed"}) {
      SCOPED_TRACE(std::string(c.name) + ", killed " + moment + ", folder mode " +
                   std::to_string(folder_mode));
      SetUp();
      ASSERT_EQ(chmod(dir_.c_str(), folder_mode), 0);
      ASSERT_TRUE(c.interrupt(target_, 200));
      ReplaceKilledAt(moment);
      if (std::strcmp(moment, "renamed") == 0) {
        ExpectNewSession();
      } else {
        EXPECT_FALSE(HasSideFiles(target_));
        EXPECT_EQ(QueryText(target_, "PRAGMA integrity_check"), "ok");
        EXPECT_EQ(QueryText(target_, "SELECT count(*) FROM t"), c.rows_after_recovery);
      }
    }
  }
}

// The permission bits 0777 of the replaced target come along; set-user-ID,
// set-group-ID and sticky do not. A new target gets what any new file gets.
TEST_F(TargetReplacement, PermissionBitsComeFromTheReplacedTargetOrTheUmask) {
  struct Case {
    unsigned target, kept;
  };
  const Case cases[] = {{0664, 0664}, {0600, 0600}, {04777, 0777}, {02750, 0750}, {01640, 0640}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    SetUp();
    ASSERT_EQ(chmod(target_.c_str(), c.target), 0);
    ASSERT_EQ(ModeOf(target_), c.target);
    target_replacement::Replace(finished_, target_, false);
    EXPECT_EQ(ModeOf(target_), c.kept);
  }

  SetUp();
  const mode_t old_mask = umask(022);
  const std::string fresh = dir_ + "/fresh.db";
  ASSERT_EQ(chmod(finished_.c_str(), 0600), 0);
  target_replacement::Replace(finished_, fresh, false);
  EXPECT_EQ(ModeOf(fresh), 0644u);
  umask(old_mask);
}

// Root gives the finished session the target's owner and group; a user may
// give it only a group of its own, and what it may not give is no failure.
TEST_F(TargetReplacement, OwnerAndGroupAreKeptWhereTheProcessMayGiveThem) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file away takes root";
  const uid_t nobody = ko_test::kNobody;
  const gid_t nogroup = ko_test::kNogroup, shared = 4242;
  struct stat st {};
  ASSERT_EQ(chown(target_.c_str(), nobody, nogroup), 0);
  ASSERT_EQ(chmod(target_.c_str(), 0640), 0);
  target_replacement::Replace(finished_, target_, false);
  ASSERT_EQ(stat(target_.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, nobody);
  EXPECT_EQ(st.st_gid, nogroup);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // nobody, a member of `shared`, replaces root's file of that group.
  KO_SKIP_UNLESS_OTHERS_REACH(dir_);
  ASSERT_EQ(chown(target_.c_str(), 0, shared), 0);
  ASSERT_EQ(chmod(target_.c_str(), 0660), 0);
  ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    if (!ko_test::BecomeNobody(shared)) _exit(2);
    const std::string own = dir_ + "/own.db";
    if (!ko_test::CreateSessionFromSql(own, "CREATE TABLE fresh (a); INSERT INTO fresh VALUES ('new');"))
      _exit(3);
    try {
      target_replacement::Replace(own, target_, false);
    } catch (...) {
      _exit(4);
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ASSERT_EQ(stat(target_.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, nobody);
  EXPECT_EQ(st.st_gid, shared);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  ExpectNewSession();
}

// A symbolic link at the target is replaced by the finished session; the
// file it names keeps its bytes and its hot journal, which SQLite put beside
// it, not beside the link. A stale journal beside the link goes.
TEST_F(TargetReplacement, ALinkAtTheTargetIsReplacedAndTheFileItNamesLeftAsItWas) {
  const std::string named = dir_ + "/named.db";
  ASSERT_TRUE(ko_test::CreateSessionFromSql(named, "CREATE TABLE t (a);"));
  ASSERT_TRUE(ko_test::LeaveHotJournal(named, 200));
  ASSERT_EQ(chmod(named.c_str(), 0640), 0);
  const std::string named_bytes = ko_test::ReadFileBytes(named);
  const std::string journal_bytes = ko_test::ReadFileBytes(named + "-journal");
  ASSERT_FALSE(journal_bytes.empty());
  fs::remove(target_);
  fs::create_symlink("named.db", target_);
  std::ofstream(target_ + "-journal") << "stale";

  target_replacement::Replace(finished_, target_, false);
  EXPECT_FALSE(fs::is_symlink(target_));
  ExpectNewSession();
  EXPECT_EQ(ModeOf(target_), 0640u);
  // Compared whole, printed never: a difference would print the pages.
  EXPECT_TRUE(ko_test::ReadFileBytes(named) == named_bytes) << "the named file changed";
  EXPECT_TRUE(ko_test::ReadFileBytes(named + "-journal") == journal_bytes)
      << "the named file's journal changed";
}

// A journal that a live writer holds is no hot journal: the target is in
// use, and replacing it is refused with the file left as it is.
TEST_F(TargetReplacement, ATargetALiveWriterHoldsIsRefused) {
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open(target_.c_str(), &writer), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(writer, "BEGIN IMMEDIATE; INSERT INTO t VALUES (2);", nullptr, nullptr, nullptr),
            SQLITE_OK);
  const std::string before = ko_test::ReadFileBytes(target_);
  ASSERT_TRUE(fs::exists(target_ + "-journal"));
  try {
    target_replacement::Replace(finished_, target_, false);
    ADD_FAILURE() << "replaced a target in use";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("another program is writing to it"), std::string::npos) << e.what();
  }
  EXPECT_EQ(ko_test::ReadFileBytes(target_), before);
  EXPECT_TRUE(fs::exists(target_ + "-journal"));
  EXPECT_TRUE(fs::exists(finished_));
  ASSERT_EQ(sqlite3_exec(writer, "COMMIT;", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(writer);
  EXPECT_EQ(QueryText(target_, "SELECT count(*) FROM t"), "2");
}

// SQLite settles the previous target without following any link, so its
// folder is resolved first: a target in a linked folder is settled, its
// rows recovered, as any other.
TEST_F(TargetReplacement, ATargetInALinkedFolderIsSettledThere) {
  fs::create_directory(dir_ + "/real");
  fs::create_directory_symlink("real", dir_ + "/linked");
  const std::string target = dir_ + "/linked/target.db";
  ASSERT_TRUE(
      ko_test::CreateSessionFromSql(target, "CREATE TABLE t (a); INSERT INTO t VALUES (1);"));
  ASSERT_TRUE(ko_test::LeaveHotJournal(target, 200));
  target_replacement::Replace(finished_, target, false);
  EXPECT_EQ(QueryText(dir_ + "/real/target.db", "SELECT a FROM fresh"), "new");
  EXPECT_FALSE(HasSideFiles(dir_ + "/real/target.db"));
}

// A finished working file whose name names another file by the rename, or
// a link, is never given away nor put in place; the error names it.
TEST_F(TargetReplacement, AFinishedWorkingFileSwappedBeforeTheRenameIsRefused) {
  const std::string target_bytes = ko_test::ReadFileBytes(target_);
  for (const bool link : {true, false}) {
    SCOPED_TRACE(link ? "a link" : "another file");
    working_files::HeldFile finished(target_);
    ASSERT_FALSE(finished.path().empty());
    ASSERT_EQ(unlink(finished.path().c_str()), 0);
    if (link) {
      fs::create_symlink(finished_, finished.path());
    } else {
      fs::copy_file(finished_, finished.path());
    }
    const std::string put_there = ko_test::ReadFileBytes(finished_);
    try {
      target_replacement::Replace(finished.path(), target_, false);
      ADD_FAILURE() << "put another file in place";
    } catch (const boost::filesystem::filesystem_error& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find("The conversion's working file was replaced by another file or a link"),
                std::string::npos)
          << what;
      EXPECT_NE(std::string(e.what()).find(finished.path()), std::string::npos) << e.what();
    }
    EXPECT_TRUE(ko_test::ReadFileBytes(target_) == target_bytes) << "the target changed";
    EXPECT_TRUE(ko_test::ReadFileBytes(finished_) == put_there) << "the linked file changed";
  }
}

}  // namespace
