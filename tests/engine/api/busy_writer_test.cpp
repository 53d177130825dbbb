// The host beside a writer of its source (rollback mode), in the source's
// owner's folder (0755) and in one anyone may write (1777). Under a writer
// committing as fast as it can, every status query answers, or is refused
// in plain words: never on SQLite's bare "database is locked". A writer
// that keeps its lock (an exclusive transaction held open, or a commit
// waiting on a reader with the pending lock taken) gets a conversion and a
// query each refused as "locked for writing" after one wait for it (5 s),
// the target and the temporary folder as they were.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "fixtures/session_from_sql.h"
#include "support/plain_refusal.h"
#include "support/scratch.h"
#include "support/session_writer.h"
#include "support/shell_run.h"
#include "support/timed_shell.h"

namespace {

namespace fs = std::filesystem;
using ko_test::ShellQuoted;

const char kPavane[] = "com.korvo.mixer.pavane";
const char kAnswer[] = "supported: yes\nneeds conversion: yes\n";
const char kLockedForWriting[] = "locked for writing";

enum class Ask { kConversion, kStatus };

// One source of root's, in a folder of `mode`, and where a run writes.
struct Stage {
  explicit Stage(mode_t mode)
      : dir(ko_test::ScratchDir()),
        files(dir + "/files"),
        out(dir + "/out"),
        tmp(dir + "/tmp"),
        source(files + "/x.session"),
        target(out + "/kept.session") {
    for (const std::string& folder : {files, out, tmp}) EXPECT_EQ(mkdir(folder.c_str(), 0700), 0);
    EXPECT_EQ(chmod(files.c_str(), mode), 0);
    EXPECT_TRUE(ko_test::CreateSession316(source, kPavane));
    EXPECT_TRUE(ko_test::CreateSessionFromSql(target, "CREATE TABLE kept (a);"));
    target_bytes = ko_test::ReadFileBytes(target);
  }

  // ko_convert asked about the source: a conversion into the target, or a
  // status query.
  std::string Command(Ask ask) const {
    std::string command = "exec env -u ProgramData TMPDIR=" + ShellQuoted(tmp) +
                          " SQLITE_TMPDIR=" + ShellQuoted(tmp) + " " + KO_CONVERT_TOOL +
                          " --quiet" + (ask == Ask::kStatus ? " --status" : "") + " -- " +
                          ShellQuoted(source);
    if (ask == Ask::kConversion) command += " " + ShellQuoted(target);
    return command + " " + kPavane + " 3 20";
  }

  // Nothing a run made is left: the target as it was, alone in its folder,
  // and the temporary folder empty.
  void ExpectNothingLeft() const {
    EXPECT_TRUE(ko_test::ReadFileBytes(target) == target_bytes) << "the target changed";
    EXPECT_EQ(ko_test::FilesIn(out), std::vector<std::string>{"kept.session"});
    EXPECT_EQ(ko_test::FilesIn(tmp), std::vector<std::string>());
  }

  const std::string dir, files, out, tmp, source, target;
  std::string target_bytes;
};

struct Place {
  const char* name;
  mode_t mode;
};
const Place kPlaces[] = {{"In0755", 0755}, {"In1777", 01777}};

std::string PlaceName(const ::testing::TestParamInfo<Place>& info) { return info.param.name; }

class StatusUnderAFlatOutWriter : public ::testing::TestWithParam<Place> {};

// 20 queries, four at a time, while the writer never pauses.
TEST_P(StatusUnderAFlatOutWriter, EveryQueryAnswersOrIsRefusedInPlainWords) {
  const Stage stage(GetParam().mode);
  ASSERT_FALSE(HasFailure());
  std::vector<ko_test::ShellOutcome> outcomes;
  long long last = -1;
  std::string writer_said;
  {
    ko_test::SessionWriter writer(stage.source, ko_test::Journal::kRollback, 0);
    ASSERT_TRUE(writer.ready()) << writer.said();
    for (int batch = 0; batch < 5; ++batch) {
      std::vector<std::unique_ptr<ko_test::TimedShell>> runs;
      for (int i = 0; i < 4; ++i)
        runs.push_back(std::make_unique<ko_test::TimedShell>(stage.Command(Ask::kStatus)));
      for (const auto& run : runs) outcomes.push_back(run->Wait());
    }
    last = writer.Stop();
    writer_said = writer.said();
  }
  // No query held the writer off for the 10 s it waits.
  EXPECT_GT(last, 0) << "the writer: " << writer_said;
  int answered = 0;
  for (size_t i = 0; i < outcomes.size(); ++i) {
    SCOPED_TRACE("query " + std::to_string(i + 1));
    const ko_test::ShellOutcome& o = outcomes[i];
    ASSERT_TRUE(o.ended) << "the query did not end in time: " << o.output;
    if (o.exit_code == 0) {
      ++answered;
      EXPECT_EQ(o.output, kAnswer);
      continue;
    }
    EXPECT_EQ(o.exit_code, 1) << o.output;
    EXPECT_EQ(ko_test::WhyNotPlain(o.output), "") << o.output;
    EXPECT_EQ(ko_test::FirstLineOf(o.output).find("database is locked"), std::string::npos)
        << o.output;
  }
  EXPECT_GT(answered, 0) << "no query answered while the writer paused between commits";
  stage.ExpectNothingLeft();
  EXPECT_EQ(ko_test::QueryText(stage.source, "PRAGMA integrity_check"), "ok");
  const std::string n = std::to_string(last);
  EXPECT_EQ(ko_test::WriterState(stage.source), n + " " + n + " " + n);
  if (!HasFailure()) fs::remove_all(stage.dir);
}

INSTANTIATE_TEST_SUITE_P(BusyWriter, StatusUnderAFlatOutWriter, ::testing::ValuesIn(kPlaces),
                         PlaceName);

// How long a holder keeps what it took when no one releases it.
const int kHoldSeconds = 30;

// What a holder holds.
enum class Holds {
  kExclusiveTransaction,  // BEGIN EXCLUSIVE, held open
  kReadTransaction,       // a read in an open transaction: SHARED
  // A write transaction's COMMIT waiting in SQLite's busy handler on
  // another process's read transaction: PENDING taken, so no new reader
  // gets in.
  kWaitingCommit,
};

// One process holding a lock on a session, forked before this process opens
// any connection to it (so it shares no SQLite lock state with this one)
// and running nothing of this process's but its own connection. It says
// "r" once it holds what it took, and holds it until released or
// kHoldSeconds are up.
class Holder {
 public:
  Holder(const std::string& session, Holds holds) {
    int said[2], go[2];
    if (pipe2(said, O_CLOEXEC) != 0) return;
    if (pipe2(go, O_CLOEXEC) != 0) {
      close(said[0]);
      close(said[1]);
      return;
    }
    child_ = fork();
    if (child_ == 0) {
      // Its two ends at 3 and 4, and nothing else of this process's: no
      // other holder's end, which would keep that one from seeing its
      // release.
      const int s = fcntl(said[1], F_DUPFD, 10), g = fcntl(go[0], F_DUPFD, 10);
      if (s < 0 || g < 0 || dup2(s, 3) != 3 || dup2(g, 4) != 4) _exit(5);
      close_range(5, ~0U, 0);
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      _exit(Hold(session, holds, 3, 4));
    }
    close(said[1]);
    close(go[0]);
    go_ = go[1];
    if (child_ < 0) {
      close(said[0]);
      return;
    }
    char first = 0;
    ready_ = read(said[0], &first, 1) == 1 && first == 'r';
    if (!ready_) {
      char buffer[512];
      for (ssize_t n; (n = read(said[0], buffer, sizeof buffer)) > 0;)
        why_.append(buffer, size_t(n));
    }
    close(said[0]);
  }
  ~Holder() { Release(); }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;

  bool ready() const { return ready_; }
  const std::string& why() const { return why_; }

  // True while it still holds what it took.
  bool Holding() const {
    int status = 0;
    return child_ > 0 && waitpid(child_, &status, WNOHANG) == 0;
  }

  // Lets it end, its transaction rolled back, and waits for it.
  void Release() {
    if (go_ >= 0) close(go_);
    go_ = -1;
    if (child_ > 0) waitpid(child_, nullptr, 0);
    child_ = -1;
  }

 private:
  struct Busy {
    int said, go;
    std::chrono::steady_clock::time_point until;
    bool told = false;
  };

  static bool Released(int go) {
    struct pollfd p {go, POLLIN, 0};
    return poll(&p, 1, 0) != 0;
  }

  // A commit that waits on a reader: it says it is waiting from SQLite's
  // busy handler, which it enters holding PENDING, and waits there.
  static int OnBusy(void* data, int) {
    Busy& busy = *static_cast<Busy*>(data);
    if (!busy.told) busy.told = write(busy.said, "r", 1) == 1;
    if (Released(busy.go) || std::chrono::steady_clock::now() > busy.until) return 0;
    usleep(10000);
    return 1;
  }

  static int Hold(const std::string& session, Holds holds, int said, int go) {
    sqlite3* db = nullptr;
    const auto fail = [&](const char* what) {
      const std::string text = std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "no memory");
      (void)!write(said, text.data(), text.size());
      return 1;
    };
    if (sqlite3_open_v2(session.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
      return fail("open");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kHoldSeconds);
    if (holds == Holds::kWaitingCommit) {
      Busy busy{said, go, until};
      sqlite3_busy_handler(db, &OnBusy, &busy);
      if (sqlite3_exec(db, "BEGIN IMMEDIATE; CREATE TABLE kept_back (a);", nullptr, nullptr,
                       nullptr) != SQLITE_OK)
        return fail("begin");
      // Ends once released: busy, as the reader still reads.
      sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
      if (!busy.told) return fail("commit did not wait");
    } else {
      const char* begin = holds == Holds::kReadTransaction ? "BEGIN; SELECT count(*) FROM info;"
                                                           : "BEGIN EXCLUSIVE;";
      if (sqlite3_exec(db, begin, nullptr, nullptr, nullptr) != SQLITE_OK) return fail("begin");
      if (write(said, "r", 1) != 1) return 1;
      struct pollfd p {go, POLLIN, 0};
      while (!Released(go) && std::chrono::steady_clock::now() < until) poll(&p, 1, 100);
    }
    if (!sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return 0;
  }

  pid_t child_ = -1;
  int go_ = -1;
  bool ready_ = false;
  std::string why_;
};

struct KeptCase {
  Holds writer;  // kExclusiveTransaction or kWaitingCommit
  Ask ask;
  const Place* place;
};

std::vector<KeptCase> KeptCases() {
  std::vector<KeptCase> cases;
  for (const Holds writer : {Holds::kExclusiveTransaction, Holds::kWaitingCommit})
    for (const Ask ask : {Ask::kConversion, Ask::kStatus})
      for (const Place& place : kPlaces) cases.push_back({writer, ask, &place});
  return cases;
}

std::string Name(const KeptCase& c) {
  return std::string(c.ask == Ask::kConversion ? "Conversion" : "Status") +
         (c.writer == Holds::kExclusiveTransaction ? "BesideAnExclusiveTransaction"
                                                   : "BesideAPendingCommit") +
         c.place->name;
}
void PrintTo(const KeptCase& c, std::ostream* out) { *out << Name(c); }
std::string KeptCaseName(const ::testing::TestParamInfo<KeptCase>& info) {
  return Name(info.param);
}

class KeptLock : public ::testing::TestWithParam<KeptCase> {};

// Refused as locked for writing, after one wait: well under two (the
// writer's lock is waited for 5 s).
TEST_P(KeptLock, IsRefusedAsLockedForWritingAfterOneWait) {
  const KeptCase& c = GetParam();
  const Stage stage(c.place->mode);
  ASSERT_FALSE(HasFailure());
  const std::string before = ko_test::ReadFileBytes(stage.source);
  {
    std::unique_ptr<Holder> reader;
    if (c.writer == Holds::kWaitingCommit) {
      reader = std::make_unique<Holder>(stage.source, Holds::kReadTransaction);
      ASSERT_TRUE(reader->ready()) << "the reader: " << reader->why();
    }
    Holder writer(stage.source, c.writer);
    ASSERT_TRUE(writer.ready()) << "the writer: " << writer.why();

    const auto start = std::chrono::steady_clock::now();
    const ko_test::ShellOutcome o = ko_test::TimedShell(stage.Command(c.ask)).Wait();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(o.ended) << "the run did not end in time: " << o.output;
    EXPECT_TRUE(writer.Holding()) << "the writer let go before the run ended";
    EXPECT_EQ(o.exit_code, 1) << o.output;
    EXPECT_EQ(ko_test::WhyNotPlain(o.output), "") << o.output;
    EXPECT_NE(ko_test::FirstLineOf(o.output).find(kLockedForWriting), std::string::npos)
        << o.output;
    EXPECT_EQ(o.output.find("another program"), std::string::npos) << o.output;
    // It waited for the writer (5 s), and once only.
    EXPECT_GE(took.count(), 4.5) << "the writer's lock was not waited for";
    EXPECT_LT(took.count(), 9.0) << "the writer's lock was waited for more than once";
  }
  stage.ExpectNothingLeft();
  EXPECT_TRUE(ko_test::ReadFileBytes(stage.source) == before) << "the source changed";
  if (!HasFailure()) fs::remove_all(stage.dir);
}

INSTANTIATE_TEST_SUITE_P(BusyWriter, KeptLock, ::testing::ValuesIn(KeptCases()), KeptCaseName);

}  // namespace
