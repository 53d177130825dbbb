// A host that has the source open in its own SQLite connection (the system
// SQLite, the one the libraries use too) while it converts that source in
// its own process: its locks on the source must outlive the conversion.
//
// Usage: ko_locks_host LIBRARY SOURCE TARGET APPLICATION MAJOR MINOR HOLD
//   LIBRARY  Ferrule.so or the legacy library: each exports
//            QLR_ConvertSession
//   HOLD     "read": a read transaction is held on the source, in rollback
//            mode, through the conversion;
//            "wal": the source is put in WAL mode, a commit of the host's
//            left in its log, and the connection kept open
// Before and after the conversion it runs a probe, this program exec'd
// again (a forked child would share this process's SQLite lock state), that
// tries once, without waiting, to commit a row of its own and closes the
// source. It prints one "name value" line for each of:
//   probe_before, probe_after   busy, committed, or error and SQLite's text
//   wal_before, wal_after       (WAL) 1 when the source's -wal is there
//                               after the probe has closed the source
//   locks_before, locks_after   POSIX locks this process holds on the
//                               source, from /proc/locks
//   shm_locks_before, _after    (WAL) the same on its "-shm"
//   converted                   the export's result; then error and the
//                               last error where the library has one
//   host_commit                 (WAL) ok, or SQLite's text: the host's next
//                               commit after the conversion
//   host_end                    ok, or SQLite's text: the host's transaction
//                               ended and its connection closed
//   probe_end                   the probe once more, after host_end: with
//                               the host's locks gone, nothing the
//                               conversion left may hold it off
//
// Usage: ko_locks_host probe SOURCE   (the probe itself)
#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "host_exports.h"

namespace {


bool Exec(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// One commit tried at once, never waited for, and the source closed.
int Probe(const char* source) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(source, &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    std::printf("error %s\n", db ? sqlite3_errmsg(db) : "out of memory");
    return 0;
  }
  if (Exec(db, "BEGIN IMMEDIATE; CREATE TABLE IF NOT EXISTS probe_rows (who TEXT); "
               "INSERT INTO probe_rows VALUES ('probe'); COMMIT;")) {
    std::printf("committed\n");
  } else {
    const int code = sqlite3_errcode(db) & 0xff;
    std::printf(code == SQLITE_BUSY ? "busy\n" : "error %s\n", sqlite3_errmsg(db));
    if (!sqlite3_get_autocommit(db)) Exec(db, "ROLLBACK");
  }
  sqlite3_close(db);
  return 0;
}

// Runs the probe, exec'd, and returns what it printed ("no answer" when it
// did not end within 20 s).
std::string RunProbe(const char* source) {
  int out[2];
  if (pipe(out) != 0) return "error no pipe";
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    execl("/proc/self/exe", "ko_locks_host", "probe", source, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string said;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    struct pollfd p {out[0], POLLIN, 0};
    if (left <= 0 || poll(&p, 1, int(left)) <= 0) {
      kill(child, SIGKILL);
      said = "no answer";
      break;
    }
    char buffer[256];
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    said.append(buffer, size_t(n));
  }
  close(out[0]);
  waitpid(child, nullptr, 0);
  while (!said.empty() && said.back() == '\n') said.pop_back();
  return said.empty() ? "no answer" : said;
}

// POSIX locks this process holds on `path`, as /proc/locks lists them
// ("1: POSIX ADVISORY READ PID MAJ:MIN:INODE START END").
int LocksHeldOn(const char* path) {
  struct stat st {};
  if (stat(path, &st) != 0) return -1;
  std::ifstream locks("/proc/locks");
  const std::string pid = std::to_string(getpid());
  const std::string inode = ":" + std::to_string(st.st_ino);
  int held = 0;
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::string number, kind, advisory, access, owner, device;
    fields >> number >> kind;
    if (kind == "->") fields >> kind;  // a waiter
    fields >> advisory >> access >> owner >> device;
    if (kind == "POSIX" && owner == pid && device.size() > inode.size() &&
        device.compare(device.size() - inode.size(), inode.size(), inode) == 0)
      ++held;
  }
  return held;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

// The probe, and in WAL mode whether the host's log outlived its close.
void ProbeAndLook(const char* source, bool wal, const char* when) {
  std::printf("probe_%s %s\n", when, RunProbe(source).c_str());
  if (wal) std::printf("wal_%s %d\n", when, Exists(std::string(source) + "-wal") ? 1 : 0);
  std::printf("locks_%s %d\n", when, LocksHeldOn(source));
  if (wal)
    std::printf("shm_locks_%s %d\n", when, LocksHeldOn((std::string(source) + "-shm").c_str()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "probe") return Probe(argv[2]);
  if (argc != 8) {
    std::fprintf(stderr, "usage: %s LIBRARY SOURCE TARGET APPLICATION MAJOR MINOR read|wal\n",
                 argv[0]);
    return 2;
  }
  const char* source = argv[2];
  const std::string hold = argv[7];
  if (hold != "read" && hold != "wal") {
    std::fprintf(stderr, "%s: HOLD is read or wal\n", argv[0]);
    return 2;
  }
  const bool wal = hold == "wal";
  std::setvbuf(stdout, nullptr, _IOLBF, 0);

  sqlite3* db = nullptr;
  if (sqlite3_open_v2(source, &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "the source did not open: %s\n", sqlite3_errmsg(db));
    return 2;
  }
  const bool held =
      wal ? Exec(db, "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0; "
                     "CREATE TABLE IF NOT EXISTS host_rows (at TEXT); "
                     "INSERT INTO host_rows VALUES ('before');")
          : Exec(db, "BEGIN; SELECT count(*) FROM sqlite_master;");
  if (!held) {
    std::fprintf(stderr, "the host could not hold the source: %s\n", sqlite3_errmsg(db));
    return 2;
  }
  ProbeAndLook(source, wal, "before");

  host_exports::Exports exports;
  if (!host_exports::Load(argv[1], &exports)) return 2;
  host_exports::ConvertAndSay(exports, source, argv + 3);
  dlclose(exports.library);

  ProbeAndLook(source, wal, "after");
  if (wal) {
    const bool committed = Exec(db, "INSERT INTO host_rows VALUES ('after');");
    std::printf("host_commit %s\n", committed ? "ok" : sqlite3_errmsg(db));
  }
  const bool ended = (wal || Exec(db, "COMMIT;")) && sqlite3_close(db) == SQLITE_OK;
  std::printf("host_end %s\n", ended ? "ok" : sqlite3_errmsg(db));
  std::printf("probe_end %s\n", RunProbe(source).c_str());
  return 0;
}
