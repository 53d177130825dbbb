// What the target path holds, through the exports against real files: the
// previous file byte for byte until a finished, checked session replaces it,
// whether the conversion fails, is refused or is killed part way.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/target_replacement.h"
#include "common/working_files.h"
#include "fixtures/session_from_sql.h"
#include "support/ferrule_library.h"
#include "support/interrupted_writes.h"
#include "support/other_user.h"
#include "support/paused_conversion.h"
#include "support/scratch.h"

// This program's own copy of the export, for a conversion whose seams the
// test sets.
extern "C" uint8_t QLR_ConvertSession(const char* source_path, const char* target_path,
                                      const char* target_app_id, int target_major,
                                      int target_minor);

namespace {

namespace fs = std::filesystem;
using ko_test::FilesIn;
using ko_test::Ferrule;
using ko_test::QueryColumn;
using ko_test::QueryText;

const char kPavane[] = "com.korvo.mixer.pavane";
const char kRack[] = "com.korvo.mixer.TCTS";
const char kOrca[] = "com.korvo.mixer.orca";

std::string Version(const std::string& path) {
  return QueryText(path, "SELECT schema_version_major || '.' || schema_version_minor FROM info");
}

class TargetReplacementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(Ferrule().handle, nullptr) << Ferrule().load_error;
    Ferrule().set_progress(nullptr, nullptr);
    dir_ = ko_test::ScratchDir();
    source_ = dir_ + "/source.session";
    target_ = dir_ + "/target.session";
    ASSERT_TRUE(ko_test::CreateSessionFromFixture(source_, "session_3_16.sql"));
    // The previous target: a session of its own.
    ASSERT_TRUE(ko_test::CreateSessionFromSql(target_, "CREATE TABLE kept (a); INSERT INTO kept VALUES (1);"));
    previous_ = ko_test::ReadFileBytes(target_);
  }
  void TearDown() override {
    if (Ferrule().set_progress) Ferrule().set_progress(nullptr, nullptr);
  }

  std::string LastError() const { return Ferrule().LastError().second; }

  void ExpectPreviousTargetOnly() {
    EXPECT_EQ(ko_test::ReadFileBytes(target_), previous_);
    EXPECT_EQ(FilesIn(dir_), (std::vector<std::string>{"source.session", "target.session"}));
  }

  std::string dir_, source_, target_, previous_;
};

// Step 3.20 cannot create its new table when the session already holds one
// of that name: the chain 3.16 to 3.20 fails in its last step.
TEST_F(TargetReplacementTest, AChainFailingInAStepLeavesThePreviousTarget) {
  ASSERT_TRUE(ko_test::ExecSql(source_, "CREATE TABLE NEW_snapshot_plugin (a);"));
  const std::string source_bytes = ko_test::ReadFileBytes(source_);
  EXPECT_EQ(Ferrule().convert(source_.c_str(), target_.c_str(), kPavane, 3, 20), 0);
  EXPECT_NE(LastError().find("CREATE TABLE NEW_snapshot_plugin"), std::string::npos) << LastError();
  EXPECT_EQ(ko_test::ReadFileBytes(source_), source_bytes);
  ExpectPreviousTargetOnly();
}

TEST_F(TargetReplacementTest, ASuccessReplacesTheTargetAndItsStaleSideFiles) {
  // Left by whatever had the previous target open: replayed into the new
  // session, they would damage it.
  for (const char* suffix : {"-journal", "-wal", "-shm"}) std::ofstream(target_ + suffix) << "stale";
  ASSERT_EQ(Ferrule().convert(source_.c_str(), target_.c_str(), kPavane, 3, 20), 1) << LastError();
  EXPECT_EQ(Version(target_), "3.20");
  EXPECT_EQ(QueryText(target_, "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(QueryColumn(target_, "PRAGMA foreign_key_check"), "");
  EXPECT_EQ(FilesIn(dir_), (std::vector<std::string>{"source.session", "target.session"}));
}

// The previous target was left by a writer killed mid-transaction, or with
// commits only in its log: SQLite settles it before the rename, and nothing
// of it is paired with the new session.
TEST_F(TargetReplacementTest, ATargetAWriterLeftUnsettledIsReplacedCleanly) {
  for (const bool hot_journal : {true, false}) {
    SCOPED_TRACE(hot_journal ? "hot journal" : "commits in the log");
    ASSERT_TRUE(ko_test::CreateSessionFromSql(target_, "CREATE TABLE kept (a);"));
    ASSERT_TRUE(hot_journal ? ko_test::LeaveHotJournal(target_, 200) : ko_test::LeaveCommitsInLog(target_, 200));
    ASSERT_EQ(Ferrule().convert(source_.c_str(), target_.c_str(), kPavane, 3, 20), 1) << LastError();
    EXPECT_EQ(Version(target_), "3.20");
    EXPECT_EQ(QueryText(target_, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(FilesIn(dir_), (std::vector<std::string>{"source.session", "target.session"}));
  }
}

TEST_F(TargetReplacementTest, ASameVersionCallWritesNothing) {
  const std::string absent = dir_ + "/absent.session";
  EXPECT_EQ(Ferrule().convert(source_.c_str(), absent.c_str(), kPavane, 3, 16), 1) << LastError();
  EXPECT_EQ(Ferrule().convert(source_.c_str(), target_.c_str(), kPavane, 3, 16), 1) << LastError();
  ExpectPreviousTargetOnly();
}

TEST_F(TargetReplacementTest, ATargetThatIsNoRegularFileIsRefusedBeforeAnythingIsWritten) {
  const std::string fifo = dir_ + "/fifo.session";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(Ferrule().convert(source_.c_str(), fifo.c_str(), kPavane, 3, 20), 0);
  EXPECT_NE(LastError().find("names something other than a regular file"), std::string::npos) << LastError();
  struct stat st {};
  ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));

  EXPECT_EQ(Ferrule().convert(source_.c_str(), dir_.c_str(), kPavane, 3, 20), 0);
  EXPECT_NE(LastError().find("names a folder"), std::string::npos) << LastError();
  EXPECT_EQ(FilesIn(dir_), (std::vector<std::string>{"fifo.session", "source.session", "target.session"}));
}

unsigned ModeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
}

// The finished session keeps the permission bits of the target it replaces;
// a new target gets what any new file gets.
TEST_F(TargetReplacementTest, PermissionBitsFollowTheReplacedTargetOrTheUmask) {
  const mode_t old_mask = umask(022);
  ASSERT_EQ(chmod(target_.c_str(), 0664), 0);
  EXPECT_EQ(Ferrule().convert(source_.c_str(), target_.c_str(), kPavane, 3, 20), 1) << LastError();
  EXPECT_EQ(ModeOf(target_), 0664u);
  const std::string fresh = dir_ + "/fresh.session";
  EXPECT_EQ(Ferrule().convert(source_.c_str(), fresh.c_str(), kPavane, 3, 20), 1) << LastError();
  EXPECT_EQ(ModeOf(fresh), 0644u);
  umask(old_mask);
}

// Root converting a user's session leaves it the user's: owner, group and
// permission bits come along, set-user-ID does not.
TEST_F(TargetReplacementTest, AsRootTheSessionStaysItsOwnersWithItsPermissionBits) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file away takes root";
  const uid_t nobody = ko_test::kNobody;
  const gid_t nogroup = ko_test::kNogroup;
  for (const unsigned mode : {0640u, 04777u}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(chown(target_.c_str(), nobody, nogroup), 0);
    ASSERT_EQ(chmod(target_.c_str(), mode), 0);
    ASSERT_EQ(Ferrule().convert(source_.c_str(), target_.c_str(), kPavane, 3, 20), 1) << LastError();
    EXPECT_EQ(Version(target_), "3.20");
    struct stat st {};
    ASSERT_EQ(stat(target_.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, nobody);
    EXPECT_EQ(st.st_gid, nogroup);
    EXPECT_EQ(st.st_mode & 07777, mode & 0777);
  }
}

// A symbolic link at the target is replaced by the converted session; the
// file it named is left as it was.
TEST_F(TargetReplacementTest, ALinkAtTheTargetIsReplacedAndTheFileItNamedKept) {
  const std::string named = dir_ + "/named.session";
  fs::rename(target_, named);
  fs::create_symlink("named.session", target_);
  ASSERT_EQ(Ferrule().convert(source_.c_str(), target_.c_str(), kPavane, 3, 20), 1) << LastError();
  EXPECT_FALSE(fs::is_symlink(target_));
  EXPECT_EQ(Version(target_), "3.20");
  EXPECT_TRUE(ko_test::ReadFileBytes(named) == previous_) << "the named file changed";
  EXPECT_EQ(FilesIn(dir_),
            (std::vector<std::string>{"named.session", "source.session", "target.session"}));
}

// A conversion started onto a target while another works on it: the second
// one's clean-up leaves the first one's files alone, both finish, and the
// target is whole.
TEST_F(TargetReplacementTest, TwoConversionsOntoOneTargetBothFinish) {
  // Paused at its first progress call, with its working files in place,
  // until the second conversion has come and gone.
  ko_test::PausedConversion first(Ferrule().set_progress, [&] {
    return Ferrule().convert(source_.c_str(), target_.c_str(), kPavane, 3, 20) == 1;
  });
  ASSERT_TRUE(first.paused());
  EXPECT_EQ(Ferrule().convert(source_.c_str(), target_.c_str(), kPavane, 3, 18), 1) << LastError();
  EXPECT_EQ(Version(target_), "3.18");
  int status = 0;
  ASSERT_TRUE(first.Resume(&status));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(Version(target_), "3.20");
  EXPECT_EQ(QueryText(target_, "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(FilesIn(dir_), (std::vector<std::string>{"source.session", "target.session"}));
}

// The working file's names must fit where the target's do: a leaf at the
// system's limit converts; a folder too deep for SQLite's path limit is
// refused before anything is written.
TEST_F(TargetReplacementTest, LongNamesConvertOrAreRefusedCleanly) {
  const std::string long_leaf(255, 'n');
  const std::string long_target = dir_ + "/" + long_leaf;
  ASSERT_EQ(Ferrule().convert(source_.c_str(), long_target.c_str(), kPavane, 3, 17), 1) << LastError();
  EXPECT_EQ(Version(long_target), "3.17");
  EXPECT_EQ(FilesIn(dir_).size(), 3u);

  // Folders whose working file's path by name would pass 512 bytes with
  // "-journal", and far beyond: SQLite is given it through the private
  // folder's descriptor. Without /proc the path by name counts
  // (tests/engine/manager/working_file_test.cpp).
  for (const size_t folder_length : {size_t(480), size_t(4000)}) {
    SCOPED_TRACE(folder_length);
    std::string folder = fs::canonical(dir_).string();
    while (folder.size() < folder_length)
      folder += "/" + std::string(std::min<size_t>(200, folder_length - folder.size() - 1), 'd');
    fs::create_directories(folder);
    const std::string target = folder + "/t.session";
    EXPECT_EQ(Ferrule().convert(source_.c_str(), target.c_str(), kPavane, 3, 17), 1)
        << LastError();
    // Read from a copy: SQLite here is given the long path itself.
    const std::string copy = dir_ + "/copy-" + std::to_string(folder_length) + ".session";
    fs::copy_file(target, copy);
    EXPECT_EQ(Version(copy), "3.17");
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"t.session"});
  }
}

// A conversion killed at its k-th progress call (the last one comes just
// before finishing) leaves the previous target, and beside it only working
// files named after the target, which the next conversion onto the target
// removes: after it nothing is left but what was there and the new session.
void ExpectKillsLeaveThePreviousTarget(const std::string& dir, const std::string& source,
                                       const std::string& target, const char* app,
                                       const std::vector<int64_t>& kill_at, int major = 3,
                                       int minor = 20) {
  const std::string previous = ko_test::ReadFileBytes(target);
  const std::vector<std::string> files_before = FilesIn(dir);
  for (const int64_t k : kill_at) {
    SCOPED_TRACE("killed at call " + std::to_string(k));
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      static int64_t s_kill_at;
      static int64_t s_calls;
      s_kill_at = k;
      s_calls = 0;
      Ferrule().set_progress(
          [](void*, uint64_t completed, uint64_t total) {
            ++s_calls;
            if (s_calls == s_kill_at || (s_kill_at < 0 && completed == total)) raise(SIGKILL);
            return true;
          },
          nullptr);
      Ferrule().convert(source.c_str(), target.c_str(), app, major, minor);
      _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_EQ(ko_test::ReadFileBytes(target), previous);
    const std::string leaf = fs::path(target).filename().string();
    for (const std::string& name : FilesIn(dir)) {
      if (std::count(files_before.begin(), files_before.end(), name)) continue;
      EXPECT_TRUE(working_files::IsWorkingFileOf(name, leaf)) << name;
    }
  }
  ASSERT_EQ(Ferrule().convert(source.c_str(), target.c_str(), app, major, minor), 1)
      << Ferrule().LastError().second;
  EXPECT_EQ(Version(target), std::to_string(major) + "." + std::to_string(minor));
  EXPECT_EQ(QueryText(target, "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(FilesIn(dir), files_before);
}

TEST_F(TargetReplacementTest, AKilledSchemaChainLeavesThePreviousTarget) {
  // Four steps, 3.17 to 3.20; -1 is the last call, before finishing.
  ExpectKillsLeaveThePreviousTarget(dir_, source_, target_, kPavane, {1, 3, -1});
}

TEST_F(TargetReplacementTest, AKilledRackImportLeavesThePreviousTarget) {
  const std::string tcxs = ko_test::FixturePath("show.tcxs");
  ExpectKillsLeaveThePreviousTarget(dir_, tcxs, target_, kRack, {2, 40, -1});
}

// Never a file a conversion did not make: names a user may choose, and a
// link, a folder or a FIFO of a working file's name (the link named like a
// working file's journal too), stay with what they point to, while what the
// killed conversion left goes.
TEST_F(TargetReplacementTest, FilesNoConversionMadeSurviveBesideTheTarget) {
  for (const char* name : {".target.session.backup.converting", ".target.session.1.converting",
                           ".target.session.old.converting-journal",
                           ".target.session.2024.converting",
                           ".target.session.a.converting.b.converting", "precious"})
    std::ofstream(dir_ + "/" + name) << "the user's";
  for (const char* link : {".target.session.linklink1.converting",
                           ".target.session.linklink2.converting-journal"})
    ASSERT_EQ(symlink("precious", (dir_ + "/" + link).c_str()), 0);
  ASSERT_EQ(mkfifo((dir_ + "/.target.session.fifofifo3.converting").c_str(), 0600), 0);
  fs::create_directory(dir_ + "/.target.session.folderxx4.converting");
  ExpectKillsLeaveThePreviousTarget(dir_, source_, target_, kPavane, {1});
  EXPECT_EQ(ko_test::ReadFileBytes(dir_ + "/precious"), "the user's");
}

// Another user's files of working files' names are theirs: a conversion run
// as root removes them no more than one run by a user.
TEST_F(TargetReplacementTest, AnotherUsersFilesSurviveAConversionRunAsRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  const uid_t nobody = ko_test::kNobody;
  for (const char* name : {".target.session.nobodyxx5.converting",
                           ".target.session.nobodyxx5.converting-journal"}) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path) << "theirs";
    ASSERT_EQ(chown(path.c_str(), nobody, nobody), 0);
  }
  ExpectKillsLeaveThePreviousTarget(dir_, source_, target_, kPavane, {1});
}

// The legacy step works on the manager's working file: up, the legacy
// library writes it from the source; down, it converts it in place.
TEST_F(TargetReplacementTest, AKilledLegacyConversionLeavesThePreviousTarget) {
  const std::string data = dir_ + "/data";
  const std::string folder = data + "/Korvo Labs/Session Converters";
  fs::create_directories(folder);
  fs::copy_file(KO_GIMBAL_SO, folder + "/Gimbal_2_18.so");
  // $ProgramData names the folder for this test only, however it ends.
  struct ScopedProgramData {
    explicit ScopedProgramData(const std::string& value) {
      const char* old = std::getenv("ProgramData");
      had = old != nullptr;
      if (had) saved = old;
      ::setenv("ProgramData", value.c_str(), 1);
    }
    ~ScopedProgramData() {
      if (had) ::setenv("ProgramData", saved.c_str(), 1); else ::unsetenv("ProgramData");
    }
    bool had = false;
    std::string saved;
  } program_data(data);

  const std::string legacy = dir_ + "/legacy.session";
  ASSERT_TRUE(ko_test::CreateLegacySession212(legacy));
  // 2.12 up: the legacy step's call is the first; 3.20 down to 2.16: its
  // call is the last, just before finishing.
  ExpectKillsLeaveThePreviousTarget(dir_, legacy, target_, kOrca, {1, 2, -1});
  const std::string at_3_20 = dir_ + "/at_3_20.session";
  fs::copy_file(target_, at_3_20);
  ASSERT_TRUE(ko_test::CreateSessionFromSql(target_, "CREATE TABLE kept (a);"));
  ExpectKillsLeaveThePreviousTarget(dir_, at_3_20, target_, kOrca, {1, 19, -1}, 2, 16);
}

// A conversion started onto a running conversion's working file would write
// where that one writes, and the running one's discard would delete its
// result. Neither library takes such a target, whatever the source: nothing
// is written or created, and the running conversion finishes with its own
// session.
TEST_F(TargetReplacementTest, ARunningConversionsWorkingFilesAreNobodyElsesTarget) {
  void* gimbal = dlopen(KO_GIMBAL_SO, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(gimbal, nullptr) << dlerror();
  const auto legacy =
      reinterpret_cast<QLR_ConvertSession_t>(dlsym(gimbal, "QLR_ConvertSession"));
  ASSERT_NE(legacy, nullptr);
  const std::string legacy_source = dir_ + "/legacy.session";
  ASSERT_TRUE(ko_test::CreateLegacySession212(legacy_source));

  // Paused at its first progress call, its working files in place.
  ko_test::PausedConversion first(Ferrule().set_progress, [&] {
    return Ferrule().convert(source_.c_str(), target_.c_str(), kPavane, 3, 20) == 1;
  });
  EXPECT_TRUE(first.paused());
  // Its own folders (the one the steps write in, and the one holding the
  // copy of the source it reads), and the file in each.
  std::vector<std::string> folders;
  for (const std::string& name : FilesIn(dir_))
    if (working_files::IsWorkingName(name)) folders.push_back(dir_ + "/" + name);
  ASSERT_EQ(folders.size(), 2u);
  std::vector<std::vector<std::string>> inside;
  std::vector<std::string> working;
  for (const std::string& folder : folders) {
    inside.push_back(FilesIn(folder));
    ASSERT_EQ(inside.back().size(), 1u);
    working.push_back(folder + "/" + inside.back()[0]);
    working.push_back(folder + "/new.session");
  }

  const std::vector<std::string> files = FilesIn(dir_);
  const std::string tcxs = ko_test::FixturePath("show.tcxs");
  for (const std::string& target : working) {
    const std::string before = ko_test::ReadFileBytes(target);
    struct Call {
      const char* who;
      std::function<uint8_t()> convert;
    };
    const Call calls[] = {
        {"main library",
         [&] { return Ferrule().convert(source_.c_str(), target.c_str(), kPavane, 3, 20); }},
        {"rack import",
         [&] { return Ferrule().convert(tcxs.c_str(), target.c_str(), kRack, 3, 20); }},
        {"legacy library from a source",
         [&] { return legacy(legacy_source.c_str(), target.c_str(), kOrca, 2, 18); }},
        {"legacy library in place",
         [&] { return legacy(target.c_str(), target.c_str(), kOrca, 2, 18); }},
    };
    for (const Call& call : calls) {
      SCOPED_TRACE(std::string(call.who) + " onto " + target);
      EXPECT_EQ(call.convert(), 0);
      if (&call < calls + 2) {
        EXPECT_NE(LastError().find("the target is a working file of a conversion that is "
                                   "running: " + target),
                  std::string::npos)
            << LastError();
      }
      EXPECT_EQ(ko_test::ReadFileBytes(target), before);
      EXPECT_EQ(FilesIn(dir_), files);
      for (size_t i = 0; i < folders.size(); ++i) EXPECT_EQ(FilesIn(folders[i]), inside[i]);
    }
  }
  int status = 0;
  ASSERT_TRUE(first.Resume(&status));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(Version(target_), "3.20");
  EXPECT_EQ(QueryText(target_, "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(QueryColumn(target_, "PRAGMA foreign_key_check"), "");
  EXPECT_EQ(FilesIn(dir_),
            (std::vector<std::string>{"legacy.session", "source.session", "target.session"}));
  dlclose(gimbal);
}

// Root hands the finished session to the target's owner just before the
// rename. Killed in that moment, the conversion leaves a whole session of
// the owner's in its folder, root's, which the next conversion onto the
// target removes like any other leftover; a folder in use, and any other
// user's, stay.
TEST_F(TargetReplacementTest, AsRootWhatAKillAfterTheHandOverLeftIsRemovedNextTime) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file away takes root";
  ASSERT_EQ(chown(target_.c_str(), ko_test::kNobody, ko_test::kNogroup), 0);
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    target_replacement::SetHookForTests([](const char* moment) {
      if (std::strcmp(moment, "settled") == 0) raise(SIGKILL);
    });
    QLR_ConvertSession(source_.c_str(), target_.c_str(), kPavane, 3, 20);
    _exit(3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  EXPECT_EQ(ko_test::ReadFileBytes(target_), previous_);
  std::vector<std::string> handed;
  for (const std::string& name : FilesIn(dir_)) {
    if (!working_files::IsWorkingFileOf(name, "target.session")) continue;
    for (const std::string& inside : FilesIn(dir_ + "/" + name)) {
      struct stat st {};
      const std::string path = dir_ + "/" + name + "/" + inside;
      if (lstat(path.c_str(), &st) == 0 && st.st_uid == ko_test::kNobody) handed.push_back(path);
    }
  }
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(Version(handed[0]), "3.20");
  // Not a folder in use, nor any other user's.
  const std::string third_users = dir_ + "/.target.session.thirdxxx4.converting";
  ASSERT_EQ(mkdir(third_users.c_str(), 0700), 0);
  std::ofstream(third_users + "/theirs") << "theirs";
  ASSERT_EQ(chown(third_users.c_str(), 4242, 4242), 0);
  const working_files::PrivateFolder in_use(target_);

  ASSERT_EQ(Ferrule().convert(source_.c_str(), target_.c_str(), kPavane, 3, 20), 1) << LastError();
  std::vector<std::string> expected = {"source.session", "target.session",
                                       working_files::LeafOf(third_users), in_use.name()};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(FilesIn(dir_), expected);
  EXPECT_EQ(FilesIn(third_users), std::vector<std::string>{"theirs"});
  struct stat st {};
  ASSERT_EQ(stat(target_.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, ko_test::kNobody);
  EXPECT_EQ(Version(target_), "3.20");
}

}  // namespace
