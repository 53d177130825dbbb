// Where /proc is not mounted, as in some chroots and containers, a
// conversion's private folder is reached by its name, which is safe only
// where nobody but the user (and root) may rename what lies in the target's
// folder, nor that folder or any above it. There every road converts: in
// the user's own folder, and in a sticky one anyone may write. In a folder
// anyone may write, or below one, every road is refused in plain words
// before anything is written. Each runs in a mount namespace of its own with
// /proc taken away; the files are checked from outside it.
//
// The legacy library writes in place the working file its caller holds,
// found by this process's own descriptors, and one another process holds
// stays refused. Asking who holds a working file opens no second descriptor
// of it, whose close would drop the locks SQLite holds on it in this
// process: another process still sees them afterwards.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/working_files.h"
#include "engine/api/qlr_exports.h"
#include "fixtures/session_from_sql.h"
#include "support/ferrule_library.h"
#include "support/held_elsewhere.h"
#include "support/other_user.h"
#include "support/scratch.h"
#include "support/without_proc.h"

namespace {

namespace fs = std::filesystem;
using ko_test::FilesIn;
using ko_test::QueryColumn;
using ko_test::QueryText;
using ko_test::ReadFileBytes;

const char kPavane[] = "com.korvo.mixer.pavane";
const char kRack[] = "com.korvo.mixer.TCTS";
const char kOrca[] = "com.korvo.mixer.orca";

const char kNoSafePath[] =
    "Cannot convert session - /proc is not mounted, and another user may rename what lies in "
    "the target's folder or in one above it, where the conversion's files would be: ";

std::string Version(const std::string& path) {
  return QueryText(path, "SELECT schema_version_major || '.' || schema_version_minor FROM info "
                         "WHERE id = 0");
}

// The sources every road starts from, made once per test in its folder.
struct Sources {
  explicit Sources(const std::string& dir)
      : mixer_3_16(dir + "/mixer_3_16.session"),
        orca_3_16(dir + "/orca_3_16.session"),
        orca_2_12(dir + "/orca_2_12.session"),
        tcxs(dir + "/show.tcxs") {
    EXPECT_TRUE(ko_test::CreateSessionFromFixture(mixer_3_16, "session_3_16.sql"));
    EXPECT_TRUE(ko_test::CreateSession316(orca_3_16, kOrca));
    EXPECT_TRUE(ko_test::CreateLegacySession212(orca_2_12));
    fs::copy_file(ko_test::FixturePath("rack_session_small.tcxs"), tcxs);
  }
  std::string mixer_3_16, orca_3_16, orca_2_12, tcxs;
};

// The built legacy library, loaded as a host loads it.
QLR_ConvertSession_t LegacyLibrary() {
  static void* handle = dlopen(KO_GIMBAL_SO, RTLD_NOW | RTLD_LOCAL);
  return handle ? reinterpret_cast<QLR_ConvertSession_t>(dlsym(handle, "QLR_ConvertSession"))
                : nullptr;
}

// A whole session at `version`, as SQLite's own checks see it.
void ExpectValidSession(const std::string& path, const std::string& version) {
  EXPECT_EQ(Version(path), version);
  EXPECT_EQ(QueryText(path, "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(QueryColumn(path, "PRAGMA foreign_key_check"), "");
}

class WithoutProc : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(ko_test::Ferrule().handle, nullptr) << ko_test::Ferrule().load_error;
    ASSERT_NE(LegacyLibrary(), nullptr) << dlerror();
    dir_ = ko_test::ScratchDir();
  }

  // A folder of the scratch folder with exactly `mode`, whatever the umask.
  std::string Folder(const std::string& name, mode_t mode) {
    const std::string folder = dir_ + "/" + name;
    EXPECT_EQ(mkdir(folder.c_str(), 0700), 0);
    EXPECT_EQ(chmod(folder.c_str(), mode), 0);
    return folder;
  }

  std::string dir_;
};

// Who converts, and how it tells why it failed.
enum class Caller { kFerrule, kLegacyLibrary };

struct Road {
  const char* name;
  Caller caller;
  std::string Sources::*source;
  const char* app;
  int major, minor;
};

const Road kRoads[] = {
    {"the mixer road, 3.16 up to 3.20", Caller::kFerrule, &Sources::mixer_3_16, kPavane, 3, 20},
    {"the rack import", Caller::kFerrule, &Sources::tcxs, kRack, 3, 20},
    {"the legacy road down, 3.16 to 2.12", Caller::kFerrule, &Sources::orca_3_16, kOrca, 2, 12},
    {"the legacy road up, 2.12 to 3.20", Caller::kFerrule, &Sources::orca_2_12, kOrca, 3, 20},
    {"the legacy library alone, 2.12 to 2.18", Caller::kLegacyLibrary, &Sources::orca_2_12, kOrca,
     2, 18},
};

struct TargetFolder {
  const char* name;
  mode_t mode;
  bool converts;
};

const TargetFolder kTargetFolders[] = {
    {"the user's own folder (0755)", 0755, true},
    {"a sticky folder anyone may write (1777)", 01777, true},
    {"a folder anyone may write (0777)", 0777, false},
};

// Runs one conversion where /proc is not mounted: "1" or "0", then what the
// caller said of a failure (the legacy library says it on its debug output,
// stderr).
ko_test::WithoutProcRun ConvertWithoutProc(const Road& road, const std::string& source,
                                           const std::string& target) {
  return ko_test::RunWithoutProc([&]() -> std::string {
    // The legacy library the build placed beside Ferrule.so.
    ::unsetenv("ProgramData");
    std::FILE* said = std::tmpfile();
    if (!said || dup2(fileno(said), STDERR_FILENO) < 0) return "no file for the debug output";
    const uint8_t result =
        road.caller == Caller::kFerrule
            ? ko_test::Ferrule().convert(source.c_str(), target.c_str(), road.app, road.major,
                                         road.minor)
            : LegacyLibrary()(source.c_str(), target.c_str(), road.app, road.major, road.minor);
    std::string text = std::to_string(result) + "\n";
    if (road.caller == Caller::kFerrule) return text + ko_test::Ferrule().LastError().second;
    std::fflush(stderr);
    std::rewind(said);
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, said)) > 0;) text.append(buffer, n);
    return text;
  });
}

TEST_F(WithoutProc, EveryRoadConvertsWhereOnlyTheUserMayRenameAndIsRefusedPlainlyElsewhere) {
  const Sources sources(dir_);
  for (const TargetFolder& kind : kTargetFolders) {
    SCOPED_TRACE(kind.name);
    const std::string folder = Folder(std::to_string(&kind - kTargetFolders), kind.mode);
    const std::string target = folder + "/target.session";
    for (const Road& road : kRoads) {
      SCOPED_TRACE(road.name);
      ASSERT_TRUE(ko_test::CreateSessionFromSql(target, "CREATE TABLE kept (a);"));
      const std::string previous = ReadFileBytes(target);

      const ko_test::WithoutProcRun run = ConvertWithoutProc(road, sources.*road.source, target);
      if (!run.made) GTEST_SKIP() << "no mount namespace without /proc here: " << run.why_not;
      ASSERT_TRUE(run.finished) << run.output;
      if (kind.converts) {
        ASSERT_EQ(run.output.substr(0, 2), "1\n") << run.output;
        ExpectValidSession(target,
                           std::to_string(road.major) + "." + std::to_string(road.minor));
      } else {
        EXPECT_EQ(run.output.substr(0, 2), "0\n") << run.output;
        EXPECT_NE(run.output.find(kNoSafePath + folder), std::string::npos) << run.output;
        EXPECT_TRUE(ReadFileBytes(target) == previous) << "the target changed";
      }
      EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"target.session"});
    }
  }
}

// Another user who may write the folder above the target's (0777, not
// sticky) renames the target's folder (root's, 0755) away while a
// conversion runs, at its first progress call, and puts a folder of their
// own in its place. There, the conversion's private folder's name is a link
// to a folder of theirs in which its working file's journal and log are
// hard links to files of a third user's. Without /proc the conversion's
// files are reached by name, through that link: it is refused before it
// starts, and nothing of theirs or the third user's is written, given away
// or removed.
struct SwapsTheTargetsFolder {
  static std::string shared, theirs;
  static bool done;
  static bool OnProgress(void*, uint64_t, uint64_t) {
    if (done) return true;
    done = true;
    const std::string sub = shared + "/sub";
    std::string name, leaf;
    for (const std::string& entry : FilesIn(sub))
      if (working_files::IsWorkingName(entry)) name = entry;
    // What they could learn by watching their own folder.
    for (const std::string& entry : FilesIn(sub + "/" + name)) leaf = entry;
    const pid_t other = fork();
    if (other == 0) {
      _exit(ko_test::BecomeNobody() && rename(sub.c_str(), (sub + ".moved").c_str()) == 0 &&
                    mkdir(sub.c_str(), 0755) == 0 && mkdir(theirs.c_str(), 0755) == 0 &&
                    symlink(theirs.c_str(), (sub + "/" + name).c_str()) == 0 &&
                    link((shared + "/-journal").c_str(),
                         (theirs + "/" + leaf + "-journal").c_str()) == 0 &&
                    link((shared + "/-wal").c_str(), (theirs + "/" + leaf + "-wal").c_str()) == 0
                ? 0
                : 1);
    }
    int status = 0;
    waitpid(other, &status, 0);
    return true;
  }
};
std::string SwapsTheTargetsFolder::shared, SwapsTheTargetsFolder::theirs;
bool SwapsTheTargetsFolder::done = false;

TEST_F(WithoutProc, AFolderAboveTheTargetsThatAnotherUserMayWriteIsRefusedToo) {
  if (geteuid() != 0) GTEST_SKIP() << "another user's part takes root";
  KO_SKIP_UNLESS_OTHERS_REACH(dir_);
  const Sources sources(dir_);
  const std::string shared = Folder("shared", 0777);
  SwapsTheTargetsFolder::shared = shared;
  SwapsTheTargetsFolder::theirs = shared + "/theirs";
  const std::string sub = shared + "/sub";
  ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
  const std::string target = sub + "/target.session";
  ASSERT_TRUE(ko_test::CreateSessionFromSql(target, "CREATE TABLE kept (a);"));
  const std::string previous = ReadFileBytes(target);
  // A third user's files anyone may write, which the kernel lets the user
  // nobody hard-link.
  const char kThirds[] = "a third user's";
  for (const char* side : {"/-journal", "/-wal"}) {
    std::ofstream(shared + side) << kThirds;
    ASSERT_EQ(chown((shared + side).c_str(), 4242, 4242), 0);
    ASSERT_EQ(chmod((shared + side).c_str(), 0666), 0);
  }

  const ko_test::WithoutProcRun run = ko_test::RunWithoutProc([&]() -> std::string {
    ko_test::Ferrule().set_progress(&SwapsTheTargetsFolder::OnProgress, nullptr);
    const uint8_t result =
        ko_test::Ferrule().convert(sources.mixer_3_16.c_str(), target.c_str(), kPavane, 3, 20);
    return std::to_string(result) + "\n" + ko_test::Ferrule().LastError().second;
  });
  if (!run.made) GTEST_SKIP() << "no mount namespace without /proc here: " << run.why_not;
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(run.output.substr(0, 2), "0\n") << run.output;
  EXPECT_NE(run.output.find(kNoSafePath + sub), std::string::npos) << run.output;
  for (const char* side : {"/-journal", "/-wal"}) {
    SCOPED_TRACE(side);
    struct stat st {};
    ASSERT_EQ(stat((shared + side).c_str(), &st), 0);
    EXPECT_EQ(ReadFileBytes(shared + side), kThirds);
    EXPECT_EQ(st.st_uid, 4242u);
    // Every link they made is still theirs to remove.
    EXPECT_EQ(st.st_nlink, fs::exists(SwapsTheTargetsFolder::theirs) ? 2u : 1u);
  }
  EXPECT_TRUE(ReadFileBytes(target) == previous) << "the target changed";
  EXPECT_EQ(FilesIn(sub), std::vector<std::string>{"target.session"});
}

// Whether another process sees a lock of process `holder`'s on the bytes
// [start, start + length) of `path`.
bool OthersSeeLock(const std::string& path, off_t start, off_t length, pid_t holder) {
  const pid_t child = fork();
  if (child == 0) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    _exit(fd >= 0 && fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK &&
                  lock.l_pid == holder
              ? 0
              : 1);
  }
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// SQLite's unix locks while a connection in write-ahead-log mode is open: a
// read lock on the database's shared range, and one on the "-shm" file's
// byte that says a connection uses it.
const off_t kSharedFirst = 0x40000000 + 2;
const off_t kSharedSize = 510;
const off_t kShmInUse = 128;

// What is wrong, as lines; empty when nothing is. `working` is a file held
// in a private folder made here, with a 2.12 session in it; `elsewhere` one
// another process holds.
std::string ProbesKeepLocks(const std::string& working, const std::string& elsewhere) {
  std::string wrong;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(working.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
      sqlite3_exec(db, "PRAGMA journal_mode = WAL; SELECT count(*) FROM info;", nullptr, nullptr,
                   nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return "SQLite did not open the working file\n";
  }
  const pid_t self = getpid();
  auto locks_seen = [&](const char* after) {
    if (!OthersSeeLock(working, kSharedFirst, kSharedSize, self))
      wrong += std::string("the database's lock is gone after ") + after + "\n";
    if (!OthersSeeLock(working + "-shm", kShmInUse, 1, self))
      wrong += std::string("the -shm file's lock is gone after ") + after + "\n";
  };
  locks_seen("SQLite's open");

  if (working_files::HolderOfFolderOf(working) != ko_port::FlockHolder::kThisProcess)
    wrong += "the folder this process holds is not found held here\n";
  locks_seen("asking who holds the folder");
  if (working_files::HolderOfFolderOf(elsewhere) != ko_port::FlockHolder::kAnotherProcess)
    wrong += "the folder another process holds is not found held by another process\n";

  // In place, beside the open connection: the conversion commits to the log.
  if (LegacyLibrary()(working.c_str(), working.c_str(), kOrca, 2, 18) != 1)
    wrong += "the legacy library did not convert the working file it was lent\n";
  locks_seen("the legacy library's conversion in place");
  sqlite3_stmt* stmt = nullptr;
  std::string version;
  if (sqlite3_prepare_v2(db,
                         "SELECT schema_version_major || '.' || schema_version_minor FROM info "
                         "WHERE id = 0",
                         -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW)
    version = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
  sqlite3_finalize(stmt);
  if (version != "2.18") wrong += "the open connection reads version " + version + "\n";
  sqlite3_close(db);

  const std::string before = ReadFileBytes(elsewhere);
  if (LegacyLibrary()(elsewhere.c_str(), elsewhere.c_str(), kOrca, 2, 18) != 0)
    wrong += "the legacy library converted a working file another process holds\n";
  if (ReadFileBytes(elsewhere) != before)
    wrong += "the working file another process holds changed\n";
  return wrong;
}

TEST_F(WithoutProc, TheLegacyLibraryWritesInPlaceOnlyItsCallersFileAndItsLocksStay) {
  const Sources sources(dir_);
  const std::string session = ReadFileBytes(sources.orca_2_12);
  const std::string target = dir_ + "/target.session";
  for (const bool proc : {true, false}) {
    SCOPED_TRACE(proc ? "with /proc" : "without /proc");
    const ko_test::HeldElsewhere elsewhere(dir_ + "/other.session");
    ASSERT_FALSE(elsewhere.file().empty());
    std::ofstream(elsewhere.file(), std::ios::binary) << session;
    const std::function<std::string()> body = [&] {
      const working_files::PrivateFolder folder(target);
      const working_files::HeldFile working(folder.Beside(target));
      if (working.path().empty()) return std::string("no working file\n");
      std::ofstream(working.path(), std::ios::binary) << session;
      // The checks themselves go through the held folder's own path.
      return ProbesKeepLocks(working.path(), elsewhere.file());
    };
    if (proc) {
      EXPECT_EQ(body(), "");
      continue;
    }
    const ko_test::WithoutProcRun run = ko_test::RunWithoutProc(body);
    if (!run.made) GTEST_SKIP() << "no mount namespace without /proc here: " << run.why_not;
    EXPECT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.output, "");
  }
  for (const std::string& name : FilesIn(dir_))
    EXPECT_FALSE(working_files::IsWorkingFileOf(name, "target.session")) << name;
}

}  // namespace
