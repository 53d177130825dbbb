// A conversion reads its source from a copy made by descriptor, which
// carries the source's committed state (its log, its hot journal rolled
// back) and never opens anything at its side files' names that is not the
// source's own; a query reads in place only where that is as safe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sqlite3.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/source_snapshot.h"
#include "common/sql_utils.h"
#include "common/working_files.h"
#include "support/at_open.h"
#include "support/child_run.h"
#include "support/fifo_watch.h"
#include "support/interrupted_writes.h"
#include "support/other_user.h"
#include "support/refusal_probe.h"
#include "support/refused_calls.h"
#include "support/scratch.h"
#include "support/without_proc.h"

namespace {

namespace fs = std::filesystem;
using source_snapshot::CopyStep;
using source_snapshot::SourceSnapshot;

// A database with table t of `rows` rows.
void MakeDatabase(const std::string& path, int rows) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  std::string sql = "CREATE TABLE t (a); BEGIN;";
  for (int i = 0; i < rows; ++i) sql += "INSERT INTO t VALUES (randomblob(100));";
  sql += "COMMIT;";
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

// First column of the first row of `sql` as text; empty on any failure.
std::string Select(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  std::string value;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0))
    value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
  sqlite3_finalize(stmt);
  return value;
}

// Rows of t as a read-only connection sees them, once the file passes its
// integrity check; -1 when it does not or cannot be read.
int RowsOf(const std::string& path) {
  sqlite3* db = nullptr;
  int rows = -1;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      Select(db, "PRAGMA integrity_check") == "ok")
    rows = std::stoi("0" + Select(db, "SELECT count(*) FROM t"));
  sqlite3_close(db);
  return rows;
}

// What `body` returns, run in a forked child; "the child said nothing" when
// it ended without a word.
std::string InAChild(const std::function<std::string()>& body) {
  const std::string said =
      ko_test::RunInChild([&](int out) { ko_test::WriteAll(out, body()); }).said;
  return said.empty() ? "the child said nothing" : said;
}

// A child killed, and waited for, as the scope ends.
struct Reaped {
  pid_t pid;
  ~Reaped() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
};

bool Exec(sqlite3* db, const std::string& sql) {
  return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

class SourceSnapshotTest : public ::testing::Test {
 protected:
  void TearDown() override { source_snapshot::SetCopyStepHook(nullptr); }
  // A folder of `mode` in the scratch folder, with the target's folder
  // beside it.
  std::string Folder(const char* name, mode_t mode) {
    const std::string dir = root_ + "/" + name;
    fs::create_directory(dir);
    chmod(dir.c_str(), mode);
    return dir;
  }
  std::string root_ = ko_test::ScratchDir();
  std::string target_ = root_ + "/out/target.session";
  void SetUp() override { fs::create_directory(root_ + "/out"); }
};

TEST_F(SourceSnapshotTest, AConversionReadsACopyAndAQueryOnlyWhereItMustAndLeavesNothing) {
  struct Case {
    const char* folder;
    mode_t mode;
    bool shared;
  };
  const Case cases[] = {{"own", 0755, false}, {"anyone", 0777, true}, {"sticky", 01777, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    const std::string dir = Folder(c.folder, c.mode);
    const std::string logged = dir + "/logged.session";
    MakeDatabase(logged, 50);
    ASSERT_TRUE(ko_test::LeaveCommitsInLog(logged, 7));
    const std::string plain = dir + "/plain.session";
    MakeDatabase(plain, 3);
    const std::string bytes = ko_test::ReadFileBytes(logged);
    {
      const SourceSnapshot conversion(logged, target_);
      EXPECT_TRUE(conversion.copied());
      EXPECT_NE(conversion.path(), logged);
      EXPECT_EQ(working_files::Shown(conversion.path()), logged);
      EXPECT_EQ(RowsOf(conversion.path()), 57) << "the log's commits came along";
      // A log needs SQLite's index of it, which is never opened beside the
      // source: a query of a logged source reads a copy too.
      const SourceSnapshot logged_query(logged, target_, source_snapshot::Purpose::kQuery);
      EXPECT_TRUE(logged_query.copied());
      EXPECT_EQ(RowsOf(logged_query.path()), 57);
      SourceSnapshot query(plain, target_, source_snapshot::Purpose::kQuery);
      EXPECT_EQ(query.copied(), c.shared);
      EXPECT_EQ(working_files::Shown(query.path()), plain);
      EXPECT_EQ(RowsOf(query.path()), 3);
      if (!c.shared) {
        // In place, through the folder judged, never by the name again.
        EXPECT_EQ(query.path().rfind("/proc/self/fd/", 0), 0u) << query.path();
      }
      const std::string read = query.path();
      query.Discard();
      EXPECT_EQ(fs::exists(read), !c.shared) << "a query's copy goes when it answers";
    }
    EXPECT_TRUE(ko_test::FilesIn(root_ + "/out").empty()) << "the copy's folder is gone";
    EXPECT_TRUE(ko_test::ReadFileBytes(logged) == bytes) << "the source changed";
  }
}

// A killed writer's hot journal is the source's own: its copy is rolled
// back on the copy, and the source and journal stay as they are.
TEST_F(SourceSnapshotTest, ACopyOfASourceWithAHotJournalReadsItsLastCommit) {
  const std::string source = Folder("anyone", 0777) + "/source.session";
  MakeDatabase(source, 50);
  ASSERT_TRUE(ko_test::LeaveHotJournal(source, 500));
  const std::string bytes = ko_test::ReadFileBytes(source);
  const std::string journal = ko_test::ReadFileBytes(source + "-journal");
  {
    const SourceSnapshot snapshot(source, target_);
    ASSERT_TRUE(snapshot.copied());
    EXPECT_EQ(RowsOf(snapshot.path()), 50);
  }
  EXPECT_TRUE(ko_test::ReadFileBytes(source) == bytes);
  EXPECT_TRUE(ko_test::ReadFileBytes(source + "-journal") == journal);
}

// Where no thread can have a descriptor table of its own (unshare and
// close_range refused, as some sandboxes do) the copy is made in the
// process's own table, whose locks a connection of the host's own shares:
// that connection may roll a hot journal back as the source is copied,
// after the main file was copied torn, and end the journal as its mode
// says. The journal copied then is spent, and the source is copied again.
TEST_F(SourceSnapshotTest, AHotJournalTheHostRollsBackAsItIsCopiedMeansCopyingAgain) {
  const char kNoTableOfItsOwn[] = "sandbox-eperm,close-range-eperm";
  const ko_test::RefusalProbe probe = ko_test::ProbeRefusals(kNoTableOfItsOwn);
  if (!probe.installed) GTEST_SKIP() << "no seccomp filter can be installed here: " << probe.said;
  ASSERT_TRUE(probe.said.empty()) << probe.said;
  struct Case {
    const char* name;
    const char* settings;  // the host's connection's, none of which reads the file
  };
  const Case cases[] = {
      {"the journal deleted", ""},
      {"its header zeroed, in exclusive locking mode", "PRAGMA locking_mode = EXCLUSIVE;"},
      {"emptied, in exclusive locking mode keeping no journal",
       "PRAGMA locking_mode = EXCLUSIVE; PRAGMA journal_size_limit = 0;"},
  };
  // The source's own, in a folder anyone may write: read raw.
  const std::string dir = Folder("anyone", 0777);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = dir + "/hot" + std::to_string(++n) + ".session";
    MakeDatabase(source, 50);
    ASSERT_TRUE(ko_test::LeaveHotJournal(source, 500));
    const std::string said = InAChild([&]() -> std::string {
      std::vector<ko_test::RefusedCall> calls;
      std::string why;
      if (!ko_test::RefusalsNamed(kNoTableOfItsOwn, &calls) || !ko_test::RefuseCalls(calls, &why))
        return "no refusals: " + why;
      // Kept open, as a host keeps it, until the copy is made.
      sqlite3* db = nullptr;
      std::string did;
      source_snapshot::SetCopyStepHook([&](CopyStep step) {
        if (step != CopyStep::kMainCopied || db) return;
        did = gettid() == getpid() ? "read in the caller's thread\n" : "read apart\n";
        const bool read = sqlite3_open(source.c_str(), &db) == SQLITE_OK &&
                          Exec(db, c.settings) && Select(db, "SELECT count(*) FROM t") == "50";
        did += read ? "rolled back by the host\n" : "the host could not read it\n";
      });
      try {
        const SourceSnapshot snapshot(source, target_);
        did += "copied " + std::to_string(RowsOf(snapshot.path())) + " rows";
      } catch (const std::exception& e) {
        did += std::string("threw: ") + e.what();
      }
      sqlite3_close(db);
      return did;
    });
    EXPECT_EQ(said, "read in the caller's thread\nrolled back by the host\ncopied 50 rows");
    EXPECT_EQ(RowsOf(source), 50);
    EXPECT_TRUE(ko_test::FilesIn(root_ + "/out").empty()) << "the copy's folder stayed";
  }
}

// A writer between commits holds RESERVED, and the journal beside the
// source is its own: it cannot write the file while the copy holds its
// lock, so the file is its last commit. Here a writer stopped in the middle
// of its transaction goes on filling its journal as each copy is made: the
// source is copied once, as of its last commit, and the writer's commit
// lands once the copy is made.
TEST_F(SourceSnapshotTest, AJournalItsWriterIsStillFillingIsNotCopied) {
  const std::pair<const char*, mode_t> folders[] = {{"own", 0755}, {"anyone", 0777}};
  for (const auto& [name, mode] : folders) {
    SCOPED_TRACE(name);
    const std::string source = Folder(name, mode) + "/writing.session";
    MakeDatabase(source, 600);
    // Words to and from the writer go through FIFOs opened by their names: a
    // copy may step in a thread with a descriptor table of its own.
    const std::string words = source + ".words", answers = source + ".answers";
    ASSERT_EQ(mkfifo(words.c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(answers.c_str(), 0600), 0);
    const pid_t writer = fork();
    ASSERT_NE(writer, -1);
    if (writer == 0) {
      // Each word a range of rows on pages not yet in its journal; 'c' commits.
      const int in = open(words.c_str(), O_RDWR | O_CLOEXEC);
      const int out = open(answers.c_str(), O_RDWR | O_CLOEXEC);
      sqlite3* db = nullptr;
      sqlite3_open(source.c_str(), &db);
      sqlite3_busy_timeout(db, 10000);
      const auto update = [&](int k) {
        return Exec(db, "UPDATE t SET a = randomblob(100) WHERE rowid > " + std::to_string(40 * k) +
                            " AND rowid <= " + std::to_string(40 * k + 40));
      };
      char word = Exec(db, "BEGIN IMMEDIATE; INSERT INTO t VALUES (1);") && update(0) ? 'r' : 'f';
      for (int k = 1; word != 'c' && write(out, &word, 1) == 1 && read(in, &word, 1) == 1; ++k)
        word = (word == 'c' ? Exec(db, "COMMIT") : update(k)) ? word : 'f';
      (void)!write(out, &word, 1);
      _exit(0);
    }
    const Reaped reaped{writer};
    // The writer's answer, after `word` where one is given.
    const auto tell = [&](char word) {
      const int in = open(answers.c_str(), O_RDONLY | O_CLOEXEC);
      const int out = word ? open(words.c_str(), O_WRONLY | O_CLOEXEC) : -1;
      char answer = 0;
      if (in >= 0 && (!word || write(out, &word, 1) == 1) && read(in, &answer, 1) != 1) answer = 0;
      close(in);
      if (out >= 0) close(out);
      return answer;
    };
    ASSERT_EQ(tell(0), 'r') << "the writer could not start its transaction";
    ASSERT_GT(fs::file_size(source + "-journal"), 0u);
    int copies = 0;
    source_snapshot::SetCopyStepHook([&](CopyStep step) {
      if (step != CopyStep::kMainCopied) return;
      ++copies;
      EXPECT_EQ(tell('w'), 'w') << "the writer did not write";
    });
    try {
      const SourceSnapshot snapshot(source, target_);
      EXPECT_EQ(RowsOf(snapshot.path()), 600);
      EXPECT_EQ(copies, 1) << "copied again, though the file never changed";
    } catch (const std::exception& e) {
      ADD_FAILURE() << "refused: " << e.what();
    }
    source_snapshot::SetCopyStepHook(nullptr);
    EXPECT_EQ(tell('c'), 'c') << "the writer could not commit";
    EXPECT_EQ(RowsOf(source), 601);
    EXPECT_TRUE(ko_test::FilesIn(root_ + "/out").empty()) << "the copy's folder stayed";
  }
}

// A journal or log that its look found and its opening did not is no sign
// the source has none: taken from its name and put back as the source is
// copied, it is looked for again, not read as never there (a torn main file
// copied alone, commits left out).
TEST_F(SourceSnapshotTest, ASideFileGoneAsItIsOpenedIsLookedForAgain) {
  struct Case {
    const char* name;
    const char* side;
    bool (*leave)(const std::string& path, int rows);
    int left;  // rows its writer left there
    int rows;  // the copy's
  };
  const Case cases[] = {{"a hot journal", "-journal", &ko_test::LeaveHotJournal, 500, 50},
                        {"a log holding commits", "-wal", &ko_test::LeaveCommitsInLog, 7, 57}};
  const std::string dir = Folder("own", 0755);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string leaf = std::string("gone") + c.side + ".session";
    const std::string source = dir + "/" + leaf;
    MakeDatabase(source, 50);
    ASSERT_TRUE(c.leave(source, c.left));
    const std::string side = source + c.side, away = side + ".away";
    std::error_code error;
    int taken = 0, put_back = 0;
    {
      const ko_test::ActAtOpen at([&](const ko_test::Opening& o) {
        if (o.done || o.dir == AT_FDCWD || o.name != leaf + c.side || taken++ != 0) return;
        fs::rename(side, away, error);
      });
      source_snapshot::SetCopyStepHook([&](CopyStep step) {
        if (step != CopyStep::kMainLocked || taken == 0 || put_back++ != 0) return;
        fs::rename(away, side, error);
      });
      try {
        const SourceSnapshot snapshot(source, target_);
        EXPECT_EQ(RowsOf(snapshot.path()), c.rows);
      } catch (const std::exception& e) {
        ADD_FAILURE() << "refused: " << e.what();
      }
      source_snapshot::SetCopyStepHook(nullptr);
    }
    EXPECT_GE(taken, 1) << "the side file was never opened";
    EXPECT_EQ(put_back, 1) << "copied without the side file";
    if (fs::exists(away)) fs::rename(away, side, error);
    EXPECT_FALSE(error) << error.message();
    EXPECT_TRUE(ko_test::FilesIn(root_ + "/out").empty()) << "the copy's folder stayed";
  }
}

// A query reading its source in place opens it again through its leaf,
// which SQLite looks up at each opening: a session put there just then,
// left there or the source put back once it is open, is not the file the
// query judged. Its connection is refused as of a source moved, not read.
TEST_F(SourceSnapshotTest, AQueryInPlaceOpensNoOtherFileThanTheOneItJudged) {
  const std::string dir = Folder("own", 0755);
  for (const bool put_back : {true, false}) {
    SCOPED_TRACE(put_back ? "the source put back" : "the other session left there");
    const std::string leaf = put_back ? "judged.session" : "left.session";
    const std::string source = dir + "/" + leaf, other = dir + "/other.session";
    const std::string aside = dir + "/aside.session";
    MakeDatabase(source, 10);
    MakeDatabase(other, 20);
    const SourceSnapshot query(source, target_, source_snapshot::Purpose::kQuery);
    ASSERT_FALSE(query.copied()) << "not read in place";
    std::error_code error;
    int swapped = 0, back = 0;
    {
      const ko_test::ActAtSqliteOpen at([&](const std::string& path, bool done) {
        if (error || path.size() < leaf.size() ||
            path.compare(path.size() - leaf.size(), leaf.size(), leaf) != 0)
          return;
        if (!done && swapped == back) {
          ++swapped;
          fs::rename(source, aside, error);
          if (!error) fs::rename(other, source, error);
        } else if (done && back < swapped && put_back) {
          ++back;
          fs::rename(source, other, error);
          if (!error) fs::rename(aside, source, error);
        }
      });
      try {
        mixer_session::SqliteConection connection;
        connection.open_db_read_only(query.path().c_str());
        ADD_FAILURE() << "opened another file than the one judged";
      } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("moved or replaced"), std::string::npos) << e.what();
      }
    }
    EXPECT_GE(swapped, 1) << "the source was never opened again";
    EXPECT_EQ(back, put_back ? swapped : 0);
    EXPECT_FALSE(error) << error.message();
    if (!put_back) {
      fs::rename(source, other, error);
      fs::rename(aside, source, error);
    }
    EXPECT_EQ(RowsOf(source), 10);
    EXPECT_EQ(RowsOf(other), 20);
    fs::remove(other);
  }
}

// A log turned into a link or a FIFO between its look and its opening is
// refused as not the source's own, as one found so at its look: the
// opening neither follows the link nor reads the FIFO as an empty log.
TEST_F(SourceSnapshotTest, ASideFileTurnedAsItIsOpenedIsRefusedAsNotItsOwn) {
  const std::string dir = Folder("own", 0755);
  for (const bool link : {true, false}) {
    SCOPED_TRACE(link ? "a link" : "a FIFO");
    const std::string leaf = std::string("turned-") + (link ? "link" : "fifo") + ".session";
    const std::string source = dir + "/" + leaf;
    MakeDatabase(source, 50);
    ASSERT_TRUE(ko_test::LeaveCommitsInLog(source, 7));
    const std::string side = source + "-wal", away = side + ".away";
    std::error_code error;
    int turned = 0;
    {
      const ko_test::ActAtOpen at([&](const ko_test::Opening& o) {
        if (o.done || o.dir == AT_FDCWD || o.name != leaf + "-wal" || turned++ != 0) return;
        fs::rename(side, away, error);
        if (link)
          fs::create_symlink(away, side, error);
        else if (mkfifo(side.c_str(), 0600) != 0)
          error = std::error_code(errno, std::generic_category());
      });
      try {
        const SourceSnapshot snapshot(source, target_);
        ADD_FAILURE() << "read " << snapshot.path();
      } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("its journal or log is a link, or not a regular file"),
                  std::string::npos)
            << e.what();
      }
    }
    EXPECT_EQ(turned, 1) << "the log was never opened";
    EXPECT_FALSE(error) << error.message();
    EXPECT_TRUE(ko_test::FilesIn(root_ + "/out").empty()) << "the copy's folder stayed";
  }
}

// SQLite pairs the file a link leads to with the side files beside it.
TEST_F(SourceSnapshotTest, ALinkedSourceIsReadWithTheLogBesideTheFileItNames) {
  const std::string real = Folder("real", 0755) + "/real.session";
  MakeDatabase(real, 10);
  ASSERT_TRUE(ko_test::LeaveCommitsInLog(real, 5));
  for (const mode_t mode : {mode_t{0755}, mode_t{0777}}) {
    const std::string link = Folder(mode == 0755 ? "own" : "anyone", mode) + "/link.session";
    fs::create_symlink(real, link);
    const SourceSnapshot snapshot(link, target_);
    EXPECT_TRUE(snapshot.copied());
    EXPECT_EQ(RowsOf(snapshot.path()), 15);
  }
}

// The file judged is read, not whatever its name holds as the main file is
// opened: another session put at the leaf just as the source is opened,
// the source put back at once or once the other is locked, is refused as
// moved, never copied as the source. Through SQLite's VFS (the source's own
// folder), which opens the leaf by a name, and raw (a folder anyone may
// write), by the folder's descriptor.
TEST_F(SourceSnapshotTest, ASessionPutAtTheLeafAsTheSourceIsOpenedIsRefusedThoughTheSourceIsBack) {
  struct Case {
    const char* name;
    mode_t mode;
    bool back_at_once;  // else once the other is locked
  };
  const Case cases[] = {
      {"through SQLite's VFS, the source back at once", 0755, true},
      {"through SQLite's VFS, the source back once the other is locked", 0755, false},
      {"raw, the source back at once", 0777, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = Folder(c.mode == 0755 ? "own" : "anyone", c.mode);
    const std::string leaf = "swapped" + std::to_string(++n) + ".session";
    const std::string source = dir + "/" + leaf, other = source + ".other";
    const std::string aside = source + ".aside";
    MakeDatabase(source, 20);
    MakeDatabase(other, 3);
    std::error_code error;
    bool in = false, back = false;
    const auto put_in = [&] {
      fs::rename(source, aside, error);
      fs::rename(other, source, error);
      in = true;
    };
    const auto put_back = [&] {
      if (!in || back) return;
      fs::rename(source, other, error);
      fs::rename(aside, source, error);
      back = true;
    };
    // The main file's opening: SQLite's by a name ending in the leaf, or the
    // raw one by the folder's descriptor, never blocking.
    const auto at_open = [&](bool done) {
      if (!done && !in) put_in();
      if (done && c.back_at_once) put_back();
    };
    {
      const ko_test::ActAtSqliteOpen at_sqlite([&](const std::string& path, bool done) {
        if (path.size() > leaf.size() && path.compare(path.size() - leaf.size() - 1,
                                                      std::string::npos, "/" + leaf) == 0)
          at_open(done);
      });
      const ko_test::ActAtOpen at_raw([&](const ko_test::Opening& o) {
        if (o.dir != AT_FDCWD && o.name == leaf && (o.flags & O_NONBLOCK)) at_open(o.done);
      });
      source_snapshot::SetCopyStepHook([&](CopyStep step) {
        if (step == CopyStep::kMainLocked) put_back();
      });
      try {
        const SourceSnapshot snapshot(source, target_);
        ADD_FAILURE() << "copied, " << RowsOf(snapshot.path()) << " rows";
      } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("moved or replaced"), std::string::npos) << e.what();
      }
      source_snapshot::SetCopyStepHook(nullptr);
    }
    EXPECT_TRUE(in) << "the main file was never opened";
    put_back();
    EXPECT_FALSE(error) << error.message();
    EXPECT_EQ(RowsOf(source), 20);
    EXPECT_TRUE(ko_test::FilesIn(root_ + "/out").empty()) << "the copy's folder stayed";
  }
}

// The source's folder is opened by the path its file was found at, and
// what that path leads to may change meanwhile: whoever may rename the
// folder may put a link in its place, to a folder only its owner may write
// with a FIFO at the leaf. Nothing is decided of a folder before it is seen
// to hold the file judged: the source is refused as moved, and nothing
// waits on the FIFO, as SQLite's VFS would on a road taken through there.
TEST_F(SourceSnapshotTest, AFolderTurnedAsItIsOpenedIsRefusedBeforeAnythingIsOpenedThere) {
  const std::string dir = fs::canonical(Folder("turned", 0755)).string();
  const std::string source = dir + "/x.session";
  MakeDatabase(source, 3);
  const std::string fifos = Folder("fifos", 0755);
  ASSERT_EQ(mkfifo((fifos + "/x.session").c_str(), 0600), 0);
  ko_test::FifoReaderWatch watch(fifos + "/x.session");
  std::error_code error;
  bool turned = false;
  {
    const ko_test::ActAtOpen at([&](const ko_test::Opening& o) {
      if (o.done || o.name != dir || (o.flags & O_DIRECTORY) == 0 || turned) return;
      fs::rename(dir, dir + ".aside", error);
      fs::create_directory_symlink(fifos, dir, error);
      turned = true;
    });
    try {
      const SourceSnapshot snapshot(source, target_);
      ADD_FAILURE() << "read " << snapshot.path();
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find("moved or replaced"), std::string::npos) << e.what();
    }
  }
  EXPECT_TRUE(turned) << "the folder was never opened by its path";
  EXPECT_FALSE(error) << error.message();
  EXPECT_FALSE(watch.ReaderCame()) << "something opened the FIFO";
  EXPECT_TRUE(ko_test::FilesIn(root_ + "/out").empty()) << "the copy's folder stayed";
}

// Nothing at a side file's name that is not a lone file of the source's
// owner is read: refused, whatever it is, and nothing waits on a FIFO.
TEST_F(SourceSnapshotTest, ASideFileThatIsNotTheSourcesOwnIsRefused) {
  const std::string dir = Folder("anyone", 0777);
  const std::string other = root_ + "/other.session";
  MakeDatabase(other, 1);
  struct Case {
    const char* name;
    const char* side;
    void (*plant)(const std::string& side, const std::string& other);
  };
  const Case cases[] = {
      {"a FIFO", "-journal", [](const std::string& s, const std::string&) { mkfifo(s.c_str(), 0666); }},
      {"a link", "-wal",
       [](const std::string& s, const std::string& o) { fs::create_symlink(o, s); }},
      {"a hard link", "-wal", [](const std::string& s, const std::string& o) { fs::create_hard_link(o, s); }},
      {"another user's file", "-journal",
       [](const std::string& s, const std::string&) {
         std::ofstream(s) << "x";
         EXPECT_EQ(chown(s.c_str(), 65534, 65534), 0);
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    if (std::string(c.name) == "another user's file" && geteuid() != 0) continue;
    SCOPED_TRACE(c.name);
    const std::string source = dir + "/source" + std::to_string(++n) + ".session";
    MakeDatabase(source, 3);
    c.plant(source + c.side, other);
    try {
      const SourceSnapshot snapshot(source, target_);
      ADD_FAILURE() << "read " << snapshot.path();
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("is not a file of its own"), std::string::npos)
          << e.what();
    }
    EXPECT_TRUE(ko_test::FilesIn(root_ + "/out").empty());
  }
  EXPECT_EQ(RowsOf(other), 1);
}

// What the source's name leads to is judged once, before anything is read
// there: a folder, a FIFO, a session deleted and reached through a
// descriptor's name are refused as what they are. (In a folder anyone may
// write, where the file is read raw: a FIFO blocks no opening there.)
TEST_F(SourceSnapshotTest, ASourceThatIsNoFileOfItsOwnIsRefusedAsWhatItIs) {
  const std::string dir = Folder("anyone", 0777);
  fs::create_directory(dir + "/folder.session");
  ASSERT_EQ(mkfifo((dir + "/fifo.session").c_str(), 0600), 0);
  MakeDatabase(dir + "/deleted.session", 1);
  const int held = open((dir + "/deleted.session").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  fs::remove(dir + "/deleted.session");
  struct Case {
    const char* name;
    std::string source;
    const char* said;
  };
  const Case cases[] = {
      {"a folder", dir + "/folder.session", "the source path names a folder"},
      {"a FIFO", dir + "/fifo.session", "names something other than a regular file"},
      {"a deleted session", "/proc/self/fd/" + std::to_string(held), "it has been deleted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      const SourceSnapshot snapshot(c.source, target_);
      ADD_FAILURE() << "read " << snapshot.path();
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.said), std::string::npos) << e.what();
    }
    EXPECT_TRUE(ko_test::FilesIn(root_ + "/out").empty()) << "the copy's folder stayed";
  }
  close(held);
}

// A main file made shorter as it is copied (a checkpoint that truncates
// it, in write-ahead-log mode) has changed: it is copied again, not
// refused. Here it is cut to half by hand half-way through the first copy,
// and made whole again before the second.
TEST_F(SourceSnapshotTest, AMainFileCutShortAsItIsCopiedIsCopiedAgain) {
  for (const mode_t mode : {mode_t{0755}, mode_t{0777}}) {
    SCOPED_TRACE(mode == 0755 ? "through SQLite's VFS" : "raw");
    const std::string source =
        Folder(mode == 0755 ? "own" : "anyone", mode) + "/shortened.session";
    MakeDatabase(source, 300);
    const std::string bytes = ko_test::ReadFileBytes(source);
    int locked = 0, cut = 0;
    source_snapshot::SetCopyStepHook([&](CopyStep step) {
      if (step == CopyStep::kMainLocked && locked++ == 1) {
        std::ofstream(source, std::ios::binary | std::ios::in) << bytes;
      } else if (step == CopyStep::kMainPartCopied && cut++ == 0) {
        fs::resize_file(source, bytes.size() / 2);
      }
    });
    try {
      const SourceSnapshot snapshot(source, target_);
      EXPECT_EQ(RowsOf(snapshot.path()), 300);
      EXPECT_EQ(locked, 2) << "not copied again";
    } catch (const std::exception& e) {
      ADD_FAILURE() << "refused: " << e.what();
    }
    source_snapshot::SetCopyStepHook(nullptr);
    EXPECT_TRUE(ko_test::ReadFileBytes(source) == bytes);
    EXPECT_TRUE(ko_test::FilesIn(root_ + "/out").empty()) << "the copy's folder stayed";
  }
}

// A source another program keeps writing is never copied torn: each copy
// is whole and passes its check, or the source is refused as being written.
TEST_F(SourceSnapshotTest, ASourceBeingWrittenIsCopiedWholeOrRefused) {
  const std::string source = Folder("anyone", 0777) + "/source.session";
  MakeDatabase(source, 200);
  for (const char* mode : {"DELETE", "WAL"}) {
    SCOPED_TRACE(mode);
    const pid_t writer = fork();
    ASSERT_NE(writer, -1);
    if (writer == 0) {
      sqlite3* db = nullptr;
      if (sqlite3_open(source.c_str(), &db) != SQLITE_OK) _exit(1);
      sqlite3_busy_timeout(db, 1000);
      const std::string journal = std::string("PRAGMA journal_mode=") + mode;
      sqlite3_exec(db, journal.c_str(), nullptr, nullptr, nullptr);
      for (;;)
        sqlite3_exec(db,
                     "BEGIN; UPDATE t SET a = randomblob(100); INSERT INTO t VALUES (1); COMMIT;",
                     nullptr, nullptr, nullptr);
    }
    int whole = 0, refused = 0;
    for (int i = 0; i < 20; ++i) {
      try {
        const SourceSnapshot snapshot(source, target_);
        EXPECT_GE(RowsOf(snapshot.path()), 200) << "a torn copy";
        ++whole;
      } catch (const std::runtime_error& e) {
        const std::string what = e.what();
        EXPECT_TRUE(what.find("another program is writing it") != std::string::npos ||
                    what.find("locked for writing") != std::string::npos)
            << what;
        ++refused;
      }
    }
    kill(writer, SIGKILL);
    waitpid(writer, nullptr, 0);
    EXPECT_EQ(whole + refused, 20);
    EXPECT_TRUE(ko_test::FilesIn(root_ + "/out").empty());
  }
}

// Another user's source in a sticky folder is read raw, in a thread with a
// descriptor table of its own. Where /proc is not mounted that thread
// cannot list its table, so only a table made holding nothing else keeps a
// copy of the host's descriptors from outliving their close: a host that
// closes a pipe's write end, or a file it holds a flock on, while the copy
// is under way has them closed at once, not when the copy ends.
TEST_F(SourceSnapshotTest, WithoutProcTheReadingThreadHoldsNoneOfTheHostsDescriptors) {
  if (geteuid() != 0) GTEST_SKIP() << "another user's source needs root";
  const std::string source = Folder("sticky", 01777) + "/nobodys.session";
  MakeDatabase(source, 20);
  ASSERT_EQ(chown(source.c_str(), ko_test::kNobody, ko_test::kNogroup), 0);
  const std::string flocked = root_ + "/host.lock";
  const ko_test::WithoutProcRun run = ko_test::RunWithoutProc([&]() -> std::string {
    int host_pipe[2];
    if (pipe2(host_pipe, O_CLOEXEC) != 0) return "no pipe";
    const int held = open(flocked.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (held < 0 || flock(held, LOCK_EX | LOCK_NB) != 0) return "no flock";
    // The copy waits at its step until the host has closed both and looked.
    std::mutex lock;
    std::condition_variable changed;
    bool reached = false, looked = false, done = false;
    pid_t reader = 0, caller = 0;
    source_snapshot::SetCopyStepHook([&](CopyStep step) {
      if (step != CopyStep::kMainLocked) return;
      std::unique_lock<std::mutex> guard(lock);
      if (reached) return;
      reached = true;
      reader = gettid();
      changed.notify_all();
      changed.wait_for(guard, std::chrono::seconds(30), [&] { return looked; });
    });
    std::string copied;
    std::thread conversion([&] {
      caller = gettid();
      try {
        const SourceSnapshot snapshot(source, target_);
        copied = "copied " + std::to_string(RowsOf(snapshot.path())) + " rows";
      } catch (const std::exception& e) {
        copied = std::string("threw: ") + e.what();
      }
      const std::lock_guard<std::mutex> guard(lock);
      done = true;
      changed.notify_all();
    });
    std::string said;
    {
      std::unique_lock<std::mutex> guard(lock);
      changed.wait_for(guard, std::chrono::seconds(60), [&] { return reached || done; });
    }
    if (reached) {
      said += reader != caller ? "read in a thread of its own\n" : "read in the caller's thread\n";
      close(host_pipe[1]);
      close(held);
      pollfd end{host_pipe[0], POLLIN, 0};
      said += poll(&end, 1, 1000) == 1 && (end.revents & POLLHUP) ? "pipe ended\n"
                                                                   : "pipe still open\n";
      bool taken = false;
      const int again = open(flocked.c_str(), O_RDWR | O_CLOEXEC);
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
      while (again >= 0 && !(taken = flock(again, LOCK_EX | LOCK_NB) == 0) &&
             std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      said += taken ? "flock taken\n" : "flock still held\n";
      const std::lock_guard<std::mutex> guard(lock);
      said += done ? "the copy went on\n" : "the copy still at its step\n";
      looked = true;
      changed.notify_all();
    } else {
      said += "the step was never reached\n";
    }
    conversion.join();
    source_snapshot::SetCopyStepHook(nullptr);
    return said + copied;
  });
  if (!run.made) GTEST_SKIP() << "no mount namespace without /proc here: " << run.why_not;
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(run.output,
            "read in a thread of its own\npipe ended\nflock taken\nthe copy still at its step\n"
            "copied 20 rows");
  EXPECT_TRUE(ko_test::FilesIn(root_ + "/out").empty()) << "the copy's folder stayed";
}

}  // namespace
