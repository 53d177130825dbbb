// A copy of a source in write-ahead-log mode holds the source as of one
// commit, whatever another process commits and checkpoints between the
// copy's steps. A reader's SHARED lock holds off no checkpoint in this
// mode, so a commit may move from the log into the main file while the
// main file and the log are read one after the other; the log's header,
// read before the main file, is what ties the two together. Without a
// frame in the log, only read mark 0 of the "-shm", held through the copy,
// keeps a checkpoint out of the main file: a checkpoint held off is a pass.
//
// The writer here is the ko_session_writer program, started by exec at a
// step of the copy, so it shares no SQLite state with the reading process.
// Each commit adds row n to writer_rows and sets info.session_notes to n:
// a state of one commit has max(n) = count(n) = session_notes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/source_snapshot.h"
#include "platform/port.h"
#include "support/coarse_times_disk.h"
#include "support/scratch.h"
#include "support/session_writer.h"

namespace {

namespace fs = std::filesystem;
using ko_test::Checkpoint;
using ko_test::Journal;
using source_snapshot::CopyStep;
using source_snapshot::SourceSnapshot;

// Commits the source holds before the copy starts.
const long long kCommitted = 5;

bool Exec(sqlite3* db, const std::string& sql) {
  return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// First column of the first row of `sql` on `path`, read only; "<error>"
// when it cannot be read.
std::string Query(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  sqlite3_stmt* stmt = nullptr;
  std::string value = "<error>";
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0))
    value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return value;
}

// "n n n": the state of commit n.
std::string StateOf(long long n) {
  const std::string s = std::to_string(n);
  return s + " " + s + " " + s;
}

// A source as the writer leaves it after `kCommitted` commits, with 2 MB of
// other content, in WAL mode with every connection closed: no log beside
// it. info's row keeps a column of its own that no commit of the writer's
// touches. Spread among that content all over the file, a table of 128
// rows, each a page of its own: writer_pages, each of which every commit
// of the writer's changes, or writer_turns, one of which each commit
// changes, in turn (slot n % 128 takes n).
enum class Spread { kNone, kPages, kTurns };
void MakeWalSource(const std::string& path, Spread spread = Spread::kNone) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  std::string sql =
      "CREATE TABLE info (id INTEGER PRIMARY KEY, session_notes TEXT, touched INTEGER NOT NULL "
      "DEFAULT 0);"
      "CREATE TABLE writer_rows (n INTEGER NOT NULL);"
      "CREATE TABLE content (b BLOB);"
      "BEGIN;";
  if (spread != Spread::kNone) {
    const bool pages = spread == Spread::kPages;
    sql += pages ? "CREATE TABLE writer_pages (n INTEGER NOT NULL, pad BLOB);"
                 : "CREATE TABLE writer_turns (slot INTEGER PRIMARY KEY, n INTEGER NOT NULL, "
                   "pad BLOB);";
    for (int slot = 0; slot < 128; ++slot) {
      // The last commit that came to the slot.
      const long long n = kCommitted - (((kCommitted - slot) % 128) + 128) % 128;
      sql += "INSERT INTO content SELECT randomblob(4096) FROM (VALUES (1), (2), (3), (4));";
      sql += pages ? "INSERT INTO writer_pages VALUES (" + std::to_string(kCommitted) +
                         ", randomblob(3000));"
                   : "INSERT INTO writer_turns VALUES (" + std::to_string(slot) + ", " +
                         std::to_string(n) + ", randomblob(3000));";
    }
  } else {
    sql += "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < 512) "
           "INSERT INTO content SELECT randomblob(4096) FROM k;";
  }
  for (long long n = 1; n <= kCommitted; ++n)
    sql += "INSERT INTO writer_rows VALUES (" + std::to_string(n) + ");";
  sql += "INSERT INTO info (id, session_notes) VALUES (0, '" + std::to_string(kCommitted) +
         "'); COMMIT; PRAGMA journal_mode = WAL;";
  EXPECT_TRUE(Exec(db, sql)) << sqlite3_errmsg(db);
  ASSERT_EQ(sqlite3_close(db), SQLITE_OK);
  ASSERT_FALSE(fs::exists(path + "-wal"));
  ASSERT_EQ(ko_test::WriterState(path), StateOf(kCommitted));
}

// Leaves in the source's log, and only there, a commit that rewrites info's
// page and no page of writer_rows: the state stays commit kCommitted's.
void LeaveInfoPageInLog(const std::string& path) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr), SQLITE_OK);
  EXPECT_TRUE(Exec(db, "PRAGMA wal_autocheckpoint = 0;"
                       "UPDATE info SET touched = touched + 1 WHERE id = 0;"))
      << sqlite3_errmsg(db);
  ASSERT_EQ(sqlite3_close(db), SQLITE_OK);
  struct stat st {};
  ASSERT_EQ(stat((path + "-wal").c_str(), &st), 0);
  ASSERT_GT(st.st_size, 32) << "the log holds no frame";
}

// What the main file alone holds, without its log.
std::string MainFileAlone(const std::string& source, const std::string& scratch) {
  const std::string alone = scratch + "/main-alone.session";
  std::ofstream(alone, std::ios::binary) << ko_test::ReadFileBytes(source);
  const std::string state = ko_test::WriterState(alone);
  fs::remove(alone);
  fs::remove(alone + "-wal");
  fs::remove(alone + "-shm");
  return state;
}

// Leaves the source with one more commit, checkpointed whole, its log
// emptied by a truncating checkpoint and its "-shm" left by a writer that
// died holding it.
void LeaveEmptyLog(const std::string& path) {
  ko_test::WriterOptions truncating;
  truncating.checkpoint = Checkpoint::kTruncate;
  truncating.commits = 1;
  ASSERT_TRUE(ko_test::CommitThenDie(path, Journal::kWal, truncating));
  ASSERT_EQ(fs::file_size(path + "-wal"), 0u);
}

// Leaves the source with its log, and the "-shm" SQLite's read-only
// connections leave, removed: as its last writer leaves it, closing.
void RemoveSideFiles(const std::string& path) {
  fs::remove(path + "-wal");
  fs::remove(path + "-shm");
}

// The source in rollback mode: its writer's commits go into the main file.
void ToRollbackMode(const std::string& path) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  EXPECT_TRUE(Exec(db, "PRAGMA journal_mode = DELETE;")) << sqlite3_errmsg(db);
  ASSERT_EQ(sqlite3_close(db), SQLITE_OK);
}

// The copy passes SQLite's check and holds one commit between `first` and
// `last`.
void ExpectOneCommitBetween(const std::string& copy, long long first, long long last) {
  EXPECT_EQ(Query(copy, "PRAGMA integrity_check"), "ok");
  const std::string state = ko_test::WriterState(copy);
  EXPECT_TRUE(state.find("pages") == std::string::npos && state.find("turns") == std::string::npos)
      << "pages of two commits: " << state;
  std::istringstream in(state);
  long long max = -1, count = -2, notes = -3;
  in >> max >> count >> notes;
  EXPECT_TRUE(max == count && count == notes) << "a state no commit made: " << state;
  EXPECT_GE(max, first) << state;
  EXPECT_LE(max, last) << state;
}

// Read mark 0 of a source's "-shm" held exclusively, as a checkpoint holds
// it, by hand: in a thread with a table of its own, whose close drops no
// lock of this process's connections.
class MarkByHand {
 public:
  ~MarkByHand() { LetGo(); }
  bool Take(const std::string& source) {
    if (!holder_.Start(-1)) return false;
    holder_.Run([&] {
      shm_ = open((source + "-shm").c_str(), O_RDWR | O_CLOEXEC);
      struct flock lock {};
      lock.l_type = F_WRLCK;
      lock.l_whence = SEEK_SET;
      lock.l_start = 123;  // read mark 0
      lock.l_len = 1;
      if (shm_ >= 0 && fcntl(shm_, F_SETLK, &lock) != 0) {
        close(shm_);
        shm_ = -1;
      }
    });
    return shm_ >= 0;
  }
  void LetGo() {
    if (shm_ < 0) return;
    holder_.Run([&] { close(shm_); });
    shm_ = -1;
  }

 private:
  ko_port::ApartThread holder_;
  int shm_ = -1;
};

class SourceSnapshotWal : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directory(root_ + "/out"); }
  void TearDown() override { source_snapshot::SetCopyStepHook(nullptr); }

  // A folder of exactly `mode` in the scratch folder.
  std::string Folder(mode_t mode) {
    const std::string dir = root_ + (mode == 0755 ? "/own" : "/shared");
    fs::create_directory(dir);
    EXPECT_EQ(chmod(dir.c_str(), mode), 0);
    return dir;
  }

  // Copies `source` for a conversion while the writer, once, at `at`,
  // makes its commits with `options`; the copy is checked before it goes.
  // With `may_hold_off`, the copy may keep the writer's checkpoint out of
  // the main file.
  void CopyWhileWriterActs(const std::string& source, CopyStep at,
                           const ko_test::WriterOptions& options,
                           long long before = kCommitted, bool may_hold_off = false) {
    std::atomic<int> calls{0};
    std::atomic<bool> wrote{false};
    source_snapshot::SetCopyStepHook([&](CopyStep step) {
      if (step != at || calls++ != 0) return;
      wrote = ko_test::CommitThenDie(source, Journal::kWal, options);
    });
    try {
      const SourceSnapshot copy(source, target_);
      source_snapshot::SetCopyStepHook(nullptr);
      ASSERT_GE(calls.load(), 1) << "the step was never reached";
      ASSERT_TRUE(wrote.load()) << "the writer did not commit";
      EXPECT_TRUE(copy.copied());
      ExpectOneCommitBetween(copy.path(), before, before + options.commits);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "a source that changed once was refused: " << e.what();
    }
    source_snapshot::SetCopyStepHook(nullptr);
    EXPECT_TRUE(ko_test::FilesIn(root_ + "/out").empty()) << "the copy's folder stayed";
    // What the writer did happened, to the source as to its main file.
    EXPECT_EQ(ko_test::WriterState(source), StateOf(before + options.commits));
    const std::string alone = MainFileAlone(source, root_);
    if (!(may_hold_off && alone == StateOf(before))) {
      EXPECT_EQ(alone, StateOf(options.checkpoint == Checkpoint::kNone ? before
                                                                       : before + options.commits))
          << "the checkpoint did not reach the main file";
    }
  }

  // Copies `source` for a conversion while a writer, once, at `at`, makes
  // its commits with `options` and its last checkpoint stops part-way: it
  // dies there, or stays stopped until the copy is made. Every copy made
  // holds one commit; a checkpoint held off is a pass.
  void CopyWhileCheckpointStops(const std::string& source, CopyStep at,
                                const ko_test::WriterOptions& options, bool dies,
                                long long before) {
    std::atomic<int> calls{0};
    std::unique_ptr<ko_test::SessionWriter> stopped;
    std::atomic<bool> wrote{false};
    source_snapshot::SetCopyStepHook([&](CopyStep step) {
      if (step != at || calls++ != 0) return;
      if (dies) {
        wrote = ko_test::CommitThenDie(source, Journal::kWal, options);
        return;
      }
      stopped = std::make_unique<ko_test::SessionWriter>(source, Journal::kWal, 0, options);
      wrote = stopped->ready();
      if (!wrote) ADD_FAILURE() << "the writer did not commit: " << stopped->said();
    });
    try {
      const SourceSnapshot copy(source, target_);
      source_snapshot::SetCopyStepHook(nullptr);
      ASSERT_TRUE(wrote.load()) << "the writer did not commit";
      ExpectOneCommitBetween(copy.path(), before, before + options.commits);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "refused: " << e.what();
    }
    source_snapshot::SetCopyStepHook(nullptr);
    if (stopped) stopped->Stop();
    EXPECT_TRUE(ko_test::FilesIn(root_ + "/out").empty()) << "the copy's folder stayed";
    // What the writer committed is the source's, through its log.
    const long long last = options.back ? before : before + options.commits;
    EXPECT_EQ(ko_test::WriterState(source), StateOf(last));
  }

  // Copies `source` for a conversion while, once, at `at`, `remove` takes
  // side files from their names and a writer commits once with a PASSIVE
  // checkpoint that stops, and dies, at its `stall`th page write (0: it
  // finishes). The copy holds one commit.
  void CopyWhileRemovedAndCommitted(const std::string& source, CopyStep at,
                                    const std::function<void()>& remove, long long stall,
                                    long long before) {
    std::atomic<int> calls{0};
    std::atomic<bool> wrote{false};
    source_snapshot::SetCopyStepHook([&](CopyStep step) {
      if (step != at || calls++ != 0) return;
      remove();
      ko_test::WriterOptions options;
      options.checkpoint = Checkpoint::kPassive;
      options.commits = 1;
      options.stall = stall;
      wrote = ko_test::CommitThenDie(source, Journal::kWal, options);
    });
    try {
      const SourceSnapshot copy(source, target_);
      source_snapshot::SetCopyStepHook(nullptr);
      ASSERT_TRUE(wrote.load()) << "the writer did not commit";
      ExpectOneCommitBetween(copy.path(), before, before + 1);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "refused: " << e.what();
    }
    source_snapshot::SetCopyStepHook(nullptr);
    EXPECT_TRUE(ko_test::FilesIn(root_ + "/out").empty()) << "the copy's folder stayed";
    EXPECT_EQ(ko_test::WriterState(source), StateOf(before + 1));
  }

  std::string root_ = ko_test::ScratchDir();
  std::string target_ = root_ + "/out/target.session";
};

struct Checkpointing {
  const char* name;
  Checkpoint checkpoint;
  long long commits;
};

// The log holds info's page; the writer's commit changes it and pages the
// log did not hold (writer_rows), and a checkpoint moves them all into the
// main file before it is copied. A log copied only as far as it reached
// when its header was read would put the old info page over the new
// writer_rows: max(n) and count(n) of one commit, the notes of the one
// before.
TEST_F(SourceSnapshotWal, ACommitAndACheckpointAfterTheLogsHeaderIsReadGiveOneCommit) {
  const Checkpointing cases[] = {
      {"a commit, a passive checkpoint", Checkpoint::kPassive, 1},
      {"a commit, a full checkpoint", Checkpoint::kFull, 1},
      {"a commit, a restarting checkpoint", Checkpoint::kRestart, 1},
      {"a commit, a truncating checkpoint", Checkpoint::kTruncate, 1},
      // The second commit finds the log checkpointed and starts it afresh,
      // new salts in its header, over the frames the first wrote.
      {"two commits, each checkpointed", Checkpoint::kPassive, 2},
  };
  for (const mode_t mode : {mode_t{0755}, mode_t{01777}}) {
    const std::string folder = Folder(mode);
    int n = 0;
    for (const Checkpointing& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (mode == 0755 ? ", 0755" : ", 1777"));
      const std::string source = folder + "/held" + std::to_string(++n) + ".session";
      MakeWalSource(source);
      LeaveInfoPageInLog(source);
      ko_test::WriterOptions options;
      options.checkpoint = c.checkpoint;
      options.commits = c.commits;
      CopyWhileWriterActs(source, CopyStep::kLogHeaderRead, options);
    }
  }
}

struct Appearing {
  const char* name;
  CopyStep at;
  Checkpoint checkpoint;
  long long commits;
};

// A source in WAL mode with all its connections closed has no log. One
// that a writer opens as it is copied appears, takes commits and may be
// checkpointed into the main file, all between the copy's steps, and stays
// (the writer dies holding it).
TEST_F(SourceSnapshotWal, ALogThatAppearsDuringTheCopyGivesOneCommit) {
  const Appearing cases[] = {
      {"before the main file's copy: a commit, checkpointed", CopyStep::kLogHeaderRead,
       Checkpoint::kPassive, 1},
      {"before the main file's copy: two commits, each checkpointed", CopyStep::kLogHeaderRead,
       Checkpoint::kFull, 2},
      {"before the main file's copy: a commit left in the log", CopyStep::kLogHeaderRead,
       Checkpoint::kNone, 1},
      {"after the main file's copy: a commit, checkpointed", CopyStep::kMainCopied,
       Checkpoint::kPassive, 1},
      {"after the main file's copy: a commit left in the log", CopyStep::kMainCopied,
       Checkpoint::kNone, 1},
  };
  for (const mode_t mode : {mode_t{0755}, mode_t{01777}}) {
    const std::string folder = Folder(mode);
    int n = 0;
    for (const Appearing& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (mode == 0755 ? ", 0755" : ", 1777"));
      const std::string source = folder + "/closed" + std::to_string(++n) + ".session";
      MakeWalSource(source);
      RemoveSideFiles(source);
      ko_test::WriterOptions options;
      options.busy_ms = 200;
      options.checkpoint = c.checkpoint;
      options.commits = c.commits;
      CopyWhileWriterActs(source, c.at, options, kCommitted, true);
      EXPECT_TRUE(fs::exists(source + "-wal")) << "the writer's log went with it";
    }
  }
}

struct StoppedCheckpoint {
  const char* name;
  bool log_left;  // an empty log a writer truncated, or none, nor a "-shm"
  CopyStep at;
  Checkpoint checkpoint;
  long long commits;
  bool dies;  // the writer killed while stopped, or stopped to the end
  bool back;  // one more commit puts back what the last changed
};

// Without a frame in the log, nothing covers a checkpoint that writes into
// the main file as it is copied: a writer that truncates its log after
// every commit leaves it empty, and one that closes its last connection
// removes it. A checkpoint writes a commit's pages, all over the file here,
// one by one in page order; stopped part-way, by a writer descheduled,
// stopped or killed, it leaves the main file standing still in a state no
// commit made, with the whole commit in the log. Pages changed and changed
// back show no change to a file read twice. On a file system whose file
// times count whole seconds, the main file's times and size say nothing.
TEST_F(SourceSnapshotWal, ACheckpointStoppedPartWayWithoutALogGivesOneCommit) {
  const StoppedCheckpoint cases[] = {
      {"an empty log, stopped before the copy, for good", true, CopyStep::kLogHeaderRead,
       Checkpoint::kPassive, 1, true, false},
      {"an empty log, stopped before the copy, to the end", true, CopyStep::kLogHeaderRead,
       Checkpoint::kTruncate, 1, false, false},
      {"an empty log, stopped half-way through the copy, for good", true,
       CopyStep::kMainPartCopied, Checkpoint::kTruncate, 1, true, false},
      {"an empty log, one commit checkpointed whole, the next stopped", true,
       CopyStep::kLogHeaderRead, Checkpoint::kTruncate, 2, false, false},
      {"no log, stopped before the copy, to the end", false, CopyStep::kLogHeaderRead,
       Checkpoint::kPassive, 1, false, false},
      {"no log, stopped half-way through the copy, for good", false, CopyStep::kMainPartCopied,
       Checkpoint::kPassive, 1, true, false},
      {"an empty log, pages changed and back, half-way through the copy", true,
       CopyStep::kMainPartCopied, Checkpoint::kPassive, 1, true, true},
  };
  const std::string coarse = root_ + "/coarse";
  fs::create_directory(coarse);
  const ko_test::CoarseTimesDisk disk(coarse, root_ + "/coarse.img");
  std::vector<std::string> folders = {Folder(0755)};
  if (disk.ok())
    folders.push_back(coarse);
  else
    std::cout << "[ SKIPPED  ] whole-second file times: " << disk.why() << std::endl;
  for (const std::string& folder : folders) {
    int n = 0;
    for (const StoppedCheckpoint& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (folder == coarse ? ", whole-second times" : ""));
      const std::string source = folder + "/spread" + std::to_string(++n) + ".session";
      MakeWalSource(source, Spread::kPages);
      long long before = kCommitted;
      if (c.log_left) {
        ASSERT_NO_FATAL_FAILURE(LeaveEmptyLog(source));
        ++before;
      } else {
        RemoveSideFiles(source);
      }
      ko_test::WriterOptions options;
      options.checkpoint = c.checkpoint;
      options.commits = c.commits;
      options.back = c.back;
      // Before its 100th page write of some 140: pages on both sides of the
      // copy's middle are new, the rest old.
      options.stall = c.back ? 0 : 100;
      options.busy_ms = 200;
      CopyWhileCheckpointStops(source, c.at, options, c.dies, before);
    }
  }
}

struct Quiet {
  const char* name;
  Checkpoint checkpoint;  // after its commits: its log empty, or holding them
};

// A writer that holds the source open, its log checkpointed and emptied or
// not, and does not write as it is copied: the copy is made at once, of its
// last commit.
TEST_F(SourceSnapshotWal, ASourceItsWriterHoldsOpenWithoutWritingIsCopied) {
  const Quiet cases[] = {{"its log emptied", Checkpoint::kTruncate},
                         {"its commits in its log", Checkpoint::kNone}};
  const std::string folder = Folder(0755);
  int n = 0;
  for (const Quiet& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = folder + "/quiet" + std::to_string(++n) + ".session";
    MakeWalSource(source, Spread::kPages);
    ko_test::WriterOptions options;
    options.checkpoint = c.checkpoint;
    options.commits = 2;
    ko_test::SessionWriter writer(source, Journal::kWal, 0, options);
    ASSERT_TRUE(writer.ready()) << writer.said();
    try {
      const SourceSnapshot copy(source, target_);
      EXPECT_EQ(ko_test::WriterState(copy.path()), StateOf(kCommitted + 2));
    } catch (const std::exception& e) {
      ADD_FAILURE() << "refused: " << e.what();
    }
    EXPECT_EQ(writer.Stop(), kCommitted + 2) << writer.said();
  }
}

// A checkpoint that holds read mark 0 as the copy asks for it, and empties
// the log before the copy looks at it, leaves the copy no mark and no frame:
// nothing then keeps the next checkpoint out of the main file as it is
// copied. The copy waits for the mark, as SQLite's busy handler would, and
// is made again. Here the mark is held by hand and let go once the copy
// has asked for it, or a second later; the writer then commits and
// checkpoints half-way through the main file's copy. A mark held for good
// (a checkpoint stopped) is waited for once, 5 s, not at every copy: the
// source is then refused as being written.
TEST_F(SourceSnapshotWal, AMarkHeldAsItIsAskedForWithAnEmptyLogMeansCopyingAgain) {
  enum class LetGo { kAsAsked, kASecondLater, kNever };
  const std::pair<const char*, LetGo> cases[] = {{"let go as it is asked for", LetGo::kAsAsked},
                                                 {"let go a second later", LetGo::kASecondLater},
                                                 {"held for good", LetGo::kNever}};
  int n = 0;
  for (const auto& [name, let_go] : cases) {
    SCOPED_TRACE(name);
    const std::string source = Folder(0755) + "/marked" + std::to_string(++n) + ".session";
    MakeWalSource(source, Spread::kPages);
    ASSERT_NO_FATAL_FAILURE(LeaveEmptyLog(source));
    MarkByHand mark;
    ASSERT_TRUE(mark.Take(source)) << "the mark could not be taken by hand";
    std::thread letting_go;
    std::atomic<int> asked{0}, halves{0};
    std::atomic<bool> wrote{false};
    source_snapshot::SetCopyStepHook([&](CopyStep step) {
      if (step == CopyStep::kMarkTaken && asked++ == 0) {
        if (let_go == LetGo::kAsAsked) {
          mark.LetGo();
        } else if (let_go == LetGo::kASecondLater) {
          letting_go = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            mark.LetGo();
          });
        }
      }
      if (step != CopyStep::kMainPartCopied || halves++ != 0) return;
      ko_test::WriterOptions options;
      options.checkpoint = Checkpoint::kPassive;
      options.commits = 1;
      wrote = ko_test::CommitThenDie(source, Journal::kWal, options);
    });
    const auto start = std::chrono::steady_clock::now();
    try {
      const SourceSnapshot copy(source, target_);
      source_snapshot::SetCopyStepHook(nullptr);
      EXPECT_NE(let_go, LetGo::kNever) << "copied under a checkpoint's mark";
      EXPECT_TRUE(wrote.load());
      EXPECT_GE(asked.load(), 2) << "copied once, with no mark held";
      ExpectOneCommitBetween(copy.path(), kCommitted + 1, kCommitted + 2);
    } catch (const std::exception& e) {
      if (let_go != LetGo::kNever) ADD_FAILURE() << "refused: " << e.what();
      EXPECT_NE(std::string(e.what()).find("changed each time"), std::string::npos) << e.what();
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15))
          << "waited at every copy";
    }
    source_snapshot::SetCopyStepHook(nullptr);
    if (letting_go.joinable()) letting_go.join();
    EXPECT_TRUE(ko_test::FilesIn(root_ + "/out").empty()) << "the copy's folder stayed";
    const long long last = let_go == LetGo::kNever ? kCommitted + 1 : kCommitted + 2;
    EXPECT_EQ(ko_test::WriterState(source), StateOf(last));
  }
}

// A checkpoint that holds read mark 0, stopped part-way, with frames in
// the log: they cover whatever it wrote into the main file, so the copy
// takes them and does not wait for the mark (up to 5 s where the log holds
// none). The mark is held here by hand, in a table of its own, for the
// whole copy; the bound is half that wait.
TEST_F(SourceSnapshotWal, AMarkHeldWithFramesInTheLogIsNotWaitedFor) {
  const std::string source = Folder(0755) + "/stalled.session";
  MakeWalSource(source, Spread::kPages);
  LeaveInfoPageInLog(source);
  MarkByHand mark;
  ASSERT_TRUE(mark.Take(source)) << "the mark could not be taken by hand";
  using Clock = std::chrono::steady_clock;
  Clock::time_point locked{}, looked{};
  source_snapshot::SetCopyStepHook([&](CopyStep step) {
    if (step == CopyStep::kMainLocked) locked = Clock::now();
    if (step == CopyStep::kLogHeaderRead) looked = Clock::now();
  });
  try {
    const SourceSnapshot copy(source, target_);
    source_snapshot::SetCopyStepHook(nullptr);
    EXPECT_EQ(ko_test::WriterState(copy.path()), StateOf(kCommitted));
    EXPECT_EQ(Query(copy.path(), "SELECT touched FROM info"), "1") << "the log's frame left out";
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(looked - locked).count(),
              2500)
        << "the copy waited for the mark";
  } catch (const std::exception& e) {
    ADD_FAILURE() << "refused: " << e.what();
  }
  source_snapshot::SetCopyStepHook(nullptr);
}

// The log holds commits of pages the main file's copy reads first; the
// writer checkpoints them into the main file as it is copied, then starts
// the log afresh for its next commit, which changes another page, or
// empties the log as its checkpoint ends. The log copied after the main
// file then no longer holds the pages the copy read too early: only its
// header, new salts and all, or gone, shows it was started afresh.
TEST_F(SourceSnapshotWal, ALogStartedAfreshDuringTheCopyGivesOneCommit) {
  const Checkpointing afresh[] = {{"started afresh", Checkpoint::kPassive, 2},
                                  {"emptied", Checkpoint::kTruncate, 1}};
  for (const mode_t mode : {mode_t{0755}, mode_t{01777}}) {
    const std::string folder = Folder(mode);
    int n = 0;
    for (const CopyStep at : {CopyStep::kLogHeaderRead, CopyStep::kMainPartCopied})
      for (const Checkpointing& c : afresh) {
        SCOPED_TRACE(std::string(c.name) + " " +
                     (at == CopyStep::kLogHeaderRead ? "before" : "half-way through") +
                     " the main file's copy, " + (mode == 0755 ? "0755" : "1777"));
        const std::string source = folder + "/turns" + std::to_string(++n) + ".session";
        MakeWalSource(source, Spread::kTurns);
        ko_test::WriterOptions left;
        left.checkpoint = Checkpoint::kNone;
        left.commits = 2;
        ASSERT_TRUE(ko_test::CommitThenDie(source, Journal::kWal, left));
        ko_test::WriterOptions options;
        options.checkpoint = c.checkpoint;
        options.commits = c.commits;
        CopyWhileWriterActs(source, at, options, kCommitted + 2);
      }
  }
}

// Under the copy's lock no SQLite removes a log, but anyone may, by its
// name. A log opened before the main file is copied, then removed with its
// index, and a writer that starts a log afresh and checkpoints into the
// main file as it is copied, whole or stopped part-way: the log copied no
// longer covers the main file's copy. The source is copied again.
TEST_F(SourceSnapshotWal, ALogRemovedAsTheSourceIsCopiedGivesOneCommit) {
  struct Case {
    const char* name;
    long long stall;  // the writer's checkpoint stops, and it dies, at this page write
  };
  const Case cases[] = {{"the new log checkpointed whole", 0},
                        {"the new log's checkpoint stopped part-way", 100}};
  const std::string folder = Folder(0755);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = folder + "/removed" + std::to_string(++n) + ".session";
    MakeWalSource(source, Spread::kPages);
    LeaveInfoPageInLog(source);
    CopyWhileRemovedAndCommitted(source, CopyStep::kLogHeaderRead,
                                 [&] { RemoveSideFiles(source); }, c.stall, kCommitted);
  }
}

// The "-shm" whose read mark 0 the copy holds, removed by its name as the
// source is copied: a writer that opens the source then makes a "-shm"
// afresh, and its checkpoint, whole as the main file is copied or stopped
// part-way before it, takes a mark nobody holds. The copy is made again.
TEST_F(SourceSnapshotWal, AShmRemovedAsTheSourceIsCopiedGivesOneCommit) {
  struct Case {
    const char* name;
    CopyStep at;
    long long stall;  // the writer's checkpoint stops, and it dies, at this page write
  };
  const Case cases[] = {
      {"checkpointed whole half-way through the copy", CopyStep::kMainPartCopied, 0},
      {"a checkpoint stopped part-way before the copy", CopyStep::kLogHeaderRead, 100}};
  const std::string folder = Folder(0755);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = folder + "/unshared" + std::to_string(++n) + ".session";
    MakeWalSource(source, Spread::kPages);
    ASSERT_NO_FATAL_FAILURE(LeaveEmptyLog(source));
    CopyWhileRemovedAndCommitted(source, c.at, [&] { fs::remove(source + "-shm"); }, c.stall,
                                 kCommitted + 1);
  }
}

// The journal and log are opened by their names, beside whatever the leaf
// names then. Another session put in the source's place, with its log,
// once the source is open and before its log is: the source's pages with
// the other's frames would be neither session. The copy is refused as of a
// source moved.
TEST_F(SourceSnapshotWal, ASessionPutInTheSourcesPlaceWithItsLogIsRefusedAsMoved) {
  for (const mode_t mode : {mode_t{0755}, mode_t{01777}}) {
    SCOPED_TRACE(mode == 0755 ? "0755" : "1777");
    const std::string folder = Folder(mode);
    const std::string source = folder + "/moved.session", other = folder + "/other.session";
    MakeWalSource(source);
    LeaveInfoPageInLog(source);
    MakeWalSource(other);
    ko_test::WriterOptions left;
    left.checkpoint = Checkpoint::kNone;
    left.commits = 3;
    ASSERT_TRUE(ko_test::CommitThenDie(other, Journal::kWal, left));
    std::atomic<int> calls{0};
    source_snapshot::SetCopyStepHook([&](CopyStep step) {
      if (step != CopyStep::kMainLocked || calls++ != 0) return;
      fs::rename(other + "-wal", source + "-wal");
      fs::rename(other, source);
    });
    try {
      const SourceSnapshot copy(source, target_);
      ADD_FAILURE() << "copied, holding " << ko_test::WriterState(copy.path());
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find("moved or replaced"), std::string::npos) << e.what();
    }
    source_snapshot::SetCopyStepHook(nullptr);
    EXPECT_EQ(calls.load(), 1);
    EXPECT_TRUE(ko_test::FilesIn(root_ + "/out").empty()) << "the copy's folder stayed";
  }
}

// In rollback mode a commit writes its pages into the main file itself:
// only the SHARED lock taken before the copy keeps it out until the copy is
// made. A commit tried by another process half-way through the copy, of
// pages all over the file, gets no further than its journal: the copy is
// the commit before. Through SQLite's VFS in a folder only its owner may
// write, raw where anyone may replace the file.
TEST_F(SourceSnapshotWal, InRollbackModeACommitWaitsForTheCopy) {
  const long long next = kCommitted + 1;
  const std::string commit =
      "BEGIN; INSERT INTO writer_rows VALUES (" + std::to_string(next) +
      "); UPDATE info SET session_notes = '" + std::to_string(next) +
      "' WHERE id = 0; UPDATE writer_pages SET n = " + std::to_string(next) + "; COMMIT;";
  for (const mode_t mode : {mode_t{0755}, mode_t{0777}}) {
    SCOPED_TRACE(mode == 0755 ? "0755" : "0777");
    const std::string source = Folder(mode) + "/rollback.session";
    MakeWalSource(source, Spread::kPages);
    ASSERT_NO_FATAL_FAILURE(ToRollbackMode(source));
    std::atomic<int> calls{0};
    std::atomic<int> committed{-1};  // 1 when the writer committed, 0 when it could not
    source_snapshot::SetCopyStepHook([&](CopyStep step) {
      if (step != CopyStep::kMainPartCopied || calls++ != 0) return;
      const pid_t writer = fork();
      if (writer == 0) {
        sqlite3* db = nullptr;
        _exit(sqlite3_open(source.c_str(), &db) == SQLITE_OK && Exec(db, commit) ? 0 : 1);
      }
      int status = 0;
      if (writer > 0 && waitpid(writer, &status, 0) == writer && WIFEXITED(status))
        committed = WEXITSTATUS(status) == 0;
    });
    try {
      const SourceSnapshot copy(source, target_);
      source_snapshot::SetCopyStepHook(nullptr);
      EXPECT_EQ(calls.load(), 1);
      ExpectOneCommitBetween(copy.path(), kCommitted, kCommitted);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "refused: " << e.what();
    }
    source_snapshot::SetCopyStepHook(nullptr);
    EXPECT_EQ(committed.load(), 0) << "a commit wrote the main file as it was copied";
    EXPECT_TRUE(ko_test::FilesIn(root_ + "/out").empty()) << "the copy's folder stayed";
    EXPECT_EQ(ko_test::WriterState(source), StateOf(kCommitted));
  }
}

// The copy's own file, in a folder only this process uses, replaced before
// the main file is copied into it: that is no change of the source, and is
// named as what it is. A file put there, new or another name of a file of
// the user's elsewhere, is never written. A WAL source without a log has its
// copy opened again by name to be read back, which would name the change
// only after writing that file; a rollback source's copy is opened once.
TEST_F(SourceSnapshotWal, ACopyReplacedInItsFolderIsNamedSo) {
  struct Case {
    const char* name;
    bool wal;
    bool linked;  // a hard link to a file outside the folder, else a new file
  };
  const Case cases[] = {
      {"a WAL source, a new file renamed over its copy", true, false},
      {"a WAL source, its copy a hard link to another file", true, true},
      {"a rollback source, a new file renamed over its copy", false, false},
      {"a rollback source, its copy a hard link to another file", false, true},
  };
  const std::string folder = Folder(0755);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = folder + "/plain" + std::to_string(++n) + ".session";
    MakeWalSource(source);
    if (!c.wal) {
      ASSERT_NO_FATAL_FAILURE(ToRollbackMode(source));
    }
    const std::string bytes = ko_test::ReadFileBytes(source);
    ASSERT_GT(bytes.size(), 18u);
    ASSERT_EQ(bytes[18] == 2, c.wal) << "the source's journal mode";
    const std::string other = root_ + "/other" + std::to_string(n);
    std::ofstream(other) << "another file";
    // Held open: a file renamed into the copy's folder goes with it.
    const int put = open(other.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(put, 0);
    std::atomic<int> calls{0};
    source_snapshot::SetCopyStepHook([&](CopyStep step) {
      if (step != CopyStep::kMainLocked || calls++ != 0) return;
      for (const std::string& dir : ko_test::FilesIn(root_ + "/out"))
        for (const std::string& copy : ko_test::FilesIn(root_ + "/out/" + dir)) {
          const std::string path = root_ + "/out/" + dir + "/" + copy;
          if (c.linked)
            fs::create_hard_link(other, path + ".other");
          else
            fs::rename(other, path + ".other");
          fs::rename(path + ".other", path);
        }
    });
    try {
      const SourceSnapshot copy(source, target_);
      ADD_FAILURE() << "copied into a file put in place of its own";
    } catch (const std::exception& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find("replaced by another file"), std::string::npos) << what;
      EXPECT_EQ(what.find("writing"), std::string::npos) << what;
    }
    source_snapshot::SetCopyStepHook(nullptr);
    EXPECT_EQ(calls.load(), 1);
    EXPECT_TRUE(ko_test::FilesIn(root_ + "/out").empty()) << "the copy's folder stayed";
    char held[64];
    const ssize_t got = pread(put, held, sizeof held, 0);
    EXPECT_EQ(std::string(held, got > 0 ? size_t(got) : 0), "another file")
        << "the file put in the copy's place was written";
    close(put);
    EXPECT_TRUE(ko_test::ReadFileBytes(source) == bytes) << "the source changed";
    EXPECT_EQ(ko_test::WriterState(source), StateOf(kCommitted));
  }
}

}  // namespace
