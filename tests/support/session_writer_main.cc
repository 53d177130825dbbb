// A program that writes a session as its owner's application would, while
// a conversion reads it. Each commit is one transaction that adds row `n`
// to table writer_rows and sets info.session_notes (the row with id 0) to
// `n`, so any state read as of one commit has max(n) = count(n) =
// session_notes. A session with a table writer_pages (column n, each row
// filling a page of its own) has every row's n set too: one commit then
// changes pages all over the file. One with a table writer_turns (columns
// slot and n, K rows, each a page of its own) has the row of slot n % K
// set to n: each commit then changes a page the one before did not.
//
// Usage: ko_session_writer [OPTIONS] SESSION JOURNAL RATE [UNFINISHED_AFTER]
//   JOURNAL           "rollback" or "wal": the journal mode it sets
//   RATE              commits a second; 0 for as fast as it can
//   UNFINISHED_AFTER  after this many commits, starts one more transaction
//                     that spills to the file (notes "unfinished", rows
//                     n + 1 and on) and dies by SIGKILL in the middle of
//                     it, leaving a hot journal in rollback mode
// Options (each as --NAME=VALUE):
//   --checkpoint=MODE  in WAL mode: "auto" (SQLite's own, the default),
//                      "none" (never, not even as it ends: its commits
//                      stay in the log), or "passive", "full", "restart" or
//                      "truncate": that checkpoint after every commit
//   --size=MB          a session smaller than MB megabytes is first grown
//                      to about that by table writer_ballast (1 MB rows)
//   --commits=N        makes N commits, then none: "ready" once they are
//                      made
//   --then=WHAT        after --commits: "hold" (the default) keeps its
//                      connection open until SIGTERM; "die" dies by
//                      SIGKILL with it open, leaving the log as it is
//   --stall=K          with --commits: the last commit's checkpoint stops
//                      at its Kth page write into the main file, as a
//                      checkpointer descheduled or stopped does: prints
//                      "stalled", then as --then says (held: until SIGTERM,
//                      which ends it there, the checkpoint never finished)
//   --back             with --commits: one more commit then puts back what
//                      the last changed (its row, the notes, writer_pages),
//                      and is checkpointed as the others: the state of the
//                      commit before, on pages that changed meanwhile
//   --busy=MS          how long it waits for a lock held by a reader
//
// It waits up to 10 s (--busy) for a lock held by a reader, as an
// application with a busy timeout does. Prints "ready" once its first commit is made (with
// --commits, its last); on SIGTERM it ends after the commit under way and
// prints "committed N", the last n committed. A commit that fails prints
// "failed N: why" and ends it with status 1.
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

volatile sig_atomic_t g_stop = 0;

void OnTerm(int) { g_stop = 1; }

// The stalling checkpoint: a VFS over the unix one that counts the page
// writes into the main file while armed, and stops at the Kth.
long long g_stall_at = 0;
bool g_armed = false;
bool g_die = false;
long long g_writes = 0;
long long g_last = 0;
sqlite3_vfs g_stall_vfs;
sqlite3_vfs* g_unix = nullptr;

struct StallFile {
  const sqlite3_io_methods* methods;
  bool main_db;
  sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

StallFile* Of(sqlite3_file* file) { return reinterpret_cast<StallFile*>(file); }

// Says `said`, then dies by SIGKILL (--then=die) or waits for SIGTERM.
void ReadyThenDieOrWait(const char* said) {
  std::printf("%s", said);
  std::fflush(stdout);
  if (g_die) raise(SIGKILL);
  // SIGTERM held back between the look at g_stop and the wait for it.
  sigset_t term, others;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  sigprocmask(SIG_BLOCK, &term, &others);
  sigdelset(&others, SIGTERM);
  while (!g_stop) sigsuspend(&others);
}

[[noreturn]] void Stall() {
  ReadyThenDieOrWait("stalled\nready\n");
  std::printf("committed %lld\n", g_last);
  std::fflush(stdout);
  _exit(0);
}

int StallWrite(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
  if (Of(f)->main_db && g_armed && ++g_writes == g_stall_at) Stall();
  sqlite3_file* real = Of(f)->real();
  return real->pMethods->xWrite(real, data, amount, offset);
}

#define KO_PASS(name, params, args)                          \
  [] params {                                                \
    sqlite3_file* real = Of(f)->real();                      \
    return real->pMethods->name args;                        \
  }

const sqlite3_io_methods* StallMethods(int version) {
  static sqlite3_io_methods methods;
  methods.iVersion = version;
  methods.xClose = [](sqlite3_file* f) {
    sqlite3_file* real = Of(f)->real();
    return real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
  };
  methods.xRead =
      KO_PASS(xRead, (sqlite3_file * f, void* b, int n, sqlite3_int64 o), (real, b, n, o));
  methods.xWrite = &StallWrite;
  methods.xTruncate = KO_PASS(xTruncate, (sqlite3_file * f, sqlite3_int64 n), (real, n));
  methods.xSync = KO_PASS(xSync, (sqlite3_file * f, int flags), (real, flags));
  methods.xFileSize = KO_PASS(xFileSize, (sqlite3_file * f, sqlite3_int64 * n), (real, n));
  methods.xLock = KO_PASS(xLock, (sqlite3_file * f, int l), (real, l));
  methods.xUnlock = KO_PASS(xUnlock, (sqlite3_file * f, int l), (real, l));
  methods.xCheckReservedLock = KO_PASS(xCheckReservedLock, (sqlite3_file * f, int* r), (real, r));
  methods.xFileControl = KO_PASS(xFileControl, (sqlite3_file * f, int op, void* a), (real, op, a));
  methods.xSectorSize = KO_PASS(xSectorSize, (sqlite3_file * f), (real));
  methods.xDeviceCharacteristics = KO_PASS(xDeviceCharacteristics, (sqlite3_file * f), (real));
  methods.xShmMap = KO_PASS(xShmMap, (sqlite3_file * f, int i, int n, int w, void volatile** p),
                            (real, i, n, w, p));
  methods.xShmLock = KO_PASS(xShmLock, (sqlite3_file * f, int o, int n, int fl), (real, o, n, fl));
  methods.xShmBarrier = [](sqlite3_file* f) {
    sqlite3_file* real = Of(f)->real();
    real->pMethods->xShmBarrier(real);
  };
  methods.xShmUnmap = KO_PASS(xShmUnmap, (sqlite3_file * f, int d), (real, d));
  methods.xFetch = KO_PASS(xFetch, (sqlite3_file * f, sqlite3_int64 o, int n, void** p),
                           (real, o, n, p));
  methods.xUnfetch = KO_PASS(xUnfetch, (sqlite3_file * f, sqlite3_int64 o, void* p), (real, o, p));
  return &methods;
}

int StallOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out) {
  StallFile* shim = Of(file);
  shim->methods = nullptr;
  shim->main_db = (flags & SQLITE_OPEN_MAIN_DB) != 0;
  const int rc = g_unix->xOpen(g_unix, name, shim->real(), flags, out);
  if (rc == SQLITE_OK && shim->real()->pMethods)
    shim->methods = StallMethods(shim->real()->pMethods->iVersion);
  return rc;
}

// Made the default VFS, so that the session's connection uses it.
void InstallStallVfs() {
  g_unix = sqlite3_vfs_find("unix");
  g_stall_vfs = *g_unix;
  g_stall_vfs.zName = "stalling";
  g_stall_vfs.szOsFile = static_cast<int>(sizeof(StallFile)) + g_unix->szOsFile;
  g_stall_vfs.xOpen = &StallOpen;
  g_stall_vfs.pAppData = nullptr;
  sqlite3_vfs_register(&g_stall_vfs, 1);
}

bool Exec(sqlite3* db, const std::string& sql) {
  return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

struct Options {
  // -1: SQLite's automatic checkpoints; -2: none at all; else the
  // SQLITE_CHECKPOINT_ mode run after every commit.
  int checkpoint = -1;
  long long size_mb = 0;
  long long commits = 0;  // 0: until SIGTERM
  bool die = false;
  long long stall = 0;
  bool back = false;
  int busy_ms = 10000;
};

const int kAutoCheckpoint = -1;
const int kNoCheckpoint = -2;

// Reads "--NAME=VALUE" options off the front of argv; false on one it does
// not know.
bool ReadOptions(int* argc, char*** argv, Options* options) {
  while (*argc > 1 && std::strncmp((*argv)[1], "--", 2) == 0) {
    const std::string option = (*argv)[1];
    const size_t equals = option.find('=');
    const std::string name = option.substr(0, equals);
    const std::string value = equals == std::string::npos ? "" : option.substr(equals + 1);
    if (name == "--checkpoint") {
      static const struct {
        const char* name;
        int mode;
      } kModes[] = {{"auto", kAutoCheckpoint},
                    {"none", kNoCheckpoint},
                    {"passive", SQLITE_CHECKPOINT_PASSIVE},
                    {"full", SQLITE_CHECKPOINT_FULL},
                    {"restart", SQLITE_CHECKPOINT_RESTART},
                    {"truncate", SQLITE_CHECKPOINT_TRUNCATE}};
      bool known = false;
      for (const auto& mode : kModes) {
        if (value != mode.name) continue;
        options->checkpoint = mode.mode;
        known = true;
      }
      if (!known) return false;
    } else if (name == "--size") {
      options->size_mb = std::atoll(value.c_str());
      if (options->size_mb <= 0) return false;
    } else if (name == "--commits") {
      options->commits = std::atoll(value.c_str());
      if (options->commits <= 0) return false;
    } else if (name == "--stall") {
      options->stall = std::atoll(value.c_str());
      if (options->stall <= 0) return false;
    } else if (name == "--back") {
      options->back = true;
    } else if (name == "--busy") {
      options->busy_ms = std::atoi(value.c_str());
      if (options->busy_ms < 0) return false;
    } else if (name == "--then") {
      if (value != "hold" && value != "die") return false;
      options->die = value == "die";
    } else {
      return false;
    }
    --*argc;
    ++*argv;
  }
  return true;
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

// Grows the session at `path` to about `mb` megabytes, in one transaction
// of whatever journal mode it is in.
bool Grow(sqlite3* db, const char* path, long long mb) {
  struct stat st {};
  if (stat(path, &st) != 0) return false;
  const long long have = static_cast<long long>(st.st_size) / 1048576;
  if (have >= mb) return true;
  return Exec(db, "CREATE TABLE IF NOT EXISTS writer_ballast (b BLOB); "
                  "WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < " +
                      std::to_string(mb - have) +
                      ") INSERT INTO writer_ballast SELECT randomblob(1048576) FROM k;");
}

// One transaction: row n and the notes that name it, then the checkpoint
// asked for. A failure is rolled back. With `back`, the transaction takes
// row n away instead, and puts the notes and writer_pages back to n - 1.
bool Commit(sqlite3* db, long long n, int checkpoint, bool pages, long long turns,
            bool back = false) {
  const std::string value = std::to_string(n);
  const std::string now = back ? std::to_string(n - 1) : value;
  std::string spread = pages ? "UPDATE writer_pages SET n = " + now + ";" : "";
  if (turns > 0 && !back)
    spread += "UPDATE writer_turns SET n = " + value + " WHERE slot = " +
              std::to_string(n % turns) + ";";
  const std::string row = back ? "DELETE FROM writer_rows WHERE n = " + value + ";"
                               : "INSERT INTO writer_rows (n) VALUES (" + value + ");";
  if (Exec(db, "BEGIN IMMEDIATE; " + row + " UPDATE info SET session_notes = '" + now +
                   "' WHERE id = 0; " + spread + " COMMIT;")) {
    // A checkpoint a reader holds off is no failure of the commit.
    if (checkpoint >= 0 &&
        sqlite3_wal_checkpoint_v2(db, nullptr, checkpoint, nullptr, nullptr) != SQLITE_OK)
      std::printf("checkpoint held off %lld: %s\n", n, sqlite3_errmsg(db));
    return true;
  }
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
  const char* program = argv[0];
  Options options;
  const bool options_read = ReadOptions(&argc, &argv, &options);
  if (!options_read || (argc != 4 && argc != 5)) {
    std::fprintf(stderr,
                 "usage: %s [--checkpoint=auto|none|passive|full|restart|truncate] [--size=MB] "
                 "[--commits=N [--then=hold|die]] SESSION rollback|wal RATE [UNFINISHED_AFTER]\n",
                 program);
    return 2;
  }
  const std::string journal = argv[2];
  const long rate = std::atol(argv[3]);
  const long long unfinished_after = argc == 5 ? std::atoll(argv[4]) : -1;
  if ((journal != "rollback" && journal != "wal") || rate < 0) {
    std::fprintf(stderr, "%s: bad JOURNAL or RATE\n", program);
    return 2;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  g_stall_at = options.stall;
  g_die = options.die;
  if (options.stall > 0) InstallStallVfs();
  struct sigaction term {};
  term.sa_handler = &OnTerm;
  sigaction(SIGTERM, &term, nullptr);

  sqlite3* db = nullptr;
  if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    std::printf("failed 0: %s\n", db ? sqlite3_errmsg(db) : "out of memory");
    return 1;
  }
  sqlite3_busy_timeout(db, options.busy_ms);
  const std::string mode = journal == "wal" ? "WAL" : "DELETE";
  // No fsync: what a reader may see is the same, and commits come faster.
  bool set = (options.size_mb == 0 || Grow(db, argv[1], options.size_mb)) &&
             Exec(db, "PRAGMA journal_mode = " + mode) && Exec(db, "PRAGMA synchronous = OFF") &&
             Exec(db, "CREATE TABLE IF NOT EXISTS writer_rows (n INTEGER NOT NULL)");
  if (set && options.checkpoint != kAutoCheckpoint)
    set = Exec(db, "PRAGMA wal_autocheckpoint = 0");
  if (set && options.checkpoint == kNoCheckpoint)
    set = sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr) == SQLITE_OK;
  if (!set) {
    std::printf("failed 0: %s\n", sqlite3_errmsg(db));
    return 1;
  }

  long long n = LastCommitted(db);
  const bool pages =
      sqlite3_table_column_metadata(db, "main", "writer_pages", "n", nullptr, nullptr, nullptr,
                                    nullptr, nullptr) == SQLITE_OK;
  long long turns = 0;
  if (sqlite3_table_column_metadata(db, "main", "writer_turns", "slot", nullptr, nullptr,
                                    nullptr, nullptr, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM writer_turns", -1, &stmt, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
      turns = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
  }
  long long last = options.commits > 0 ? n + options.commits : -1;
  const long period_ns = rate > 0 ? 1000000000L / rate : 0;
  timespec next {};
  clock_gettime(CLOCK_MONOTONIC, &next);
  int status = 0;
  for (bool first = true; !g_stop && n != last; first = false) {
    if (n == unfinished_after) DieInTransaction(db, n);
    g_armed = n + 1 == last && !options.back;
    g_last = n + 1;
    if (!Commit(db, n + 1, options.checkpoint, pages, turns)) {
      status = 1;
      break;
    }
    ++n;
    if (n == last && options.back) {
      g_armed = true;
      g_last = n - 1;
      if (!Commit(db, n, options.checkpoint, pages, turns, true)) {
        status = 1;
        break;
      }
      --n;
      last = n;
    }
    if (first && last < 0) std::printf("ready\n");
    if (period_ns > 0 && n != last) WaitForSlot(next, period_ns);
  }
  if (status == 0 && n == last) ReadyThenDieOrWait("ready\n");
  if (status == 0) std::printf("committed %lld\n", n);
  sqlite3_close(db);
  return status;
}
