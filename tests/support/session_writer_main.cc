// A program that writes a session as its owner's application would, while
// a conversion reads it. Each commit is one transaction that adds row `n`
// to table writer_rows and sets info.session_notes (the row with id 0) to
// `n`, so any state read as of one commit has max(n) = count(n) =
// session_notes.
//
// Usage: ko_session_writer SESSION JOURNAL RATE [UNFINISHED_AFTER]
//   JOURNAL           "rollback" or "wal": the journal mode it sets
//   RATE              commits a second; 0 for as fast as it can
//   UNFINISHED_AFTER  after this many commits, starts one more transaction
//                     that spills to the file (notes "unfinished", rows
//                     n + 1 and on) and dies by SIGKILL in the middle of
//                     it, leaving a hot journal in rollback mode
//
// It waits up to 10 s for a lock held by a reader, as an application with
// a busy timeout does. Prints "ready" once its first commit is made; on
// SIGTERM it ends after the commit under way and prints "committed N", the
// last n committed. A commit that fails prints "failed N: why" and ends it
// with status 1.
#include <signal.h>
#include <sqlite3.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

volatile sig_atomic_t g_stop = 0;

void OnTerm(int) { g_stop = 1; }

bool Exec(sqlite3* db, const std::string& sql) {
  return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// The largest n committed so far (0 for none).
long long LastCommitted(sqlite3* db) {
  sqlite3_stmt* stmt = nullptr;
  long long n = 0;
  if (sqlite3_prepare_v2(db, "SELECT coalesce(max(n), 0) FROM writer_rows", -1, &stmt,
                         nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW)
    n = sqlite3_column_int64(stmt, 0);
  sqlite3_finalize(stmt);
  return n;
}

// One transaction: row n and the notes that name it. A failure is rolled
// back.
bool Commit(sqlite3* db, long long n) {
  const std::string value = std::to_string(n);
  if (Exec(db, "BEGIN IMMEDIATE; INSERT INTO writer_rows (n) VALUES (" + value +
                   "); UPDATE info SET session_notes = '" + value + "' WHERE id = 0; COMMIT;"))
    return true;
  const int saved = sqlite3_errcode(db);
  std::string why = sqlite3_errmsg(db);
  if (!sqlite3_get_autocommit(db)) Exec(db, "ROLLBACK");
  std::printf("failed %lld: %s (%d)\n", n, why.c_str(), saved);
  return false;
}

// A transaction bigger than the page cache, so its pages reach the file
// before it ends, and the process's death in the middle of it.
[[noreturn]] void DieInTransaction(sqlite3* db, long long n) {
  const std::string first = std::to_string(n + 1);
  Exec(db, "PRAGMA cache_size = 2; BEGIN; UPDATE info SET session_notes = 'unfinished' "
           "WHERE id = 0; WITH RECURSIVE k(i) AS (SELECT " + first +
               " UNION ALL SELECT i + 1 FROM k WHERE i < " + first +
               " + 20000) INSERT INTO writer_rows (n) SELECT i FROM k;");
  std::fflush(stdout);
  raise(SIGKILL);
  std::abort();
}

// Sleeps until `next` (absolute, monotonic), then moves it one period on;
// a SIGTERM cuts the sleep short.
void WaitForSlot(timespec& next, long period_ns) {
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR && !g_stop) {
  }
  next.tv_nsec += period_ns;
  while (next.tv_nsec >= 1000000000L) {
    next.tv_nsec -= 1000000000L;
    ++next.tv_sec;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: %s SESSION rollback|wal RATE [UNFINISHED_AFTER]\n", argv[0]);
    return 2;
  }
  const std::string journal = argv[2];
  const long rate = std::atol(argv[3]);
  const long long unfinished_after = argc == 5 ? std::atoll(argv[4]) : -1;
  if ((journal != "rollback" && journal != "wal") || rate < 0) {
    std::fprintf(stderr, "%s: bad JOURNAL or RATE\n", argv[0]);
    return 2;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  struct sigaction term {};
  term.sa_handler = &OnTerm;
  sigaction(SIGTERM, &term, nullptr);

  sqlite3* db = nullptr;
  if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    std::printf("failed 0: %s\n", db ? sqlite3_errmsg(db) : "out of memory");
    return 1;
  }
  sqlite3_busy_timeout(db, 10000);
  const std::string mode = journal == "wal" ? "WAL" : "DELETE";
  // No fsync: what a reader may see is the same, and commits come faster.
  if (!Exec(db, "PRAGMA journal_mode = " + mode) || !Exec(db, "PRAGMA synchronous = OFF") ||
      !Exec(db, "CREATE TABLE IF NOT EXISTS writer_rows (n INTEGER NOT NULL)")) {
    std::printf("failed 0: %s\n", sqlite3_errmsg(db));
    return 1;
  }

  long long n = LastCommitted(db);
  const long period_ns = rate > 0 ? 1000000000L / rate : 0;
  timespec next {};
  clock_gettime(CLOCK_MONOTONIC, &next);
  int status = 0;
  for (bool first = true; !g_stop; first = false) {
    if (n == unfinished_after) DieInTransaction(db, n);
    if (!Commit(db, n + 1)) {
      status = 1;
      break;
    }
    ++n;
    if (first) std::printf("ready\n");
    if (period_ns > 0) WaitForSlot(next, period_ns);
  }
  if (status == 0) std::printf("committed %lld\n", n);
  sqlite3_close(db);
  return status;
}
