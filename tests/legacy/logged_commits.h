// A legacy session whose last commits are only in its write-ahead log, as a
// writer killed before any checkpoint leaves it, and what of them a
// converted session holds.
#pragma once

#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace legacy_test {

// Switches `path` to WAL mode and commits `rows` rows to a new table `t`
// without a checkpoint, then dies: false when no log was left.
inline bool LeaveCommitsInLog(const std::string& path, int rows) {
  const std::string sql =
      "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0; CREATE TABLE t (a); "
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
      std::to_string(rows) + ") INSERT INTO t SELECT randomblob(600) FROM n;";
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK)
      raise(SIGKILL);
    _exit(1);
  }
  int status = 0;
  struct stat log {};
  return waitpid(child, &status, 0) == child && WIFSIGNALED(status) &&
         WTERMSIG(status) == SIGKILL && stat((path + "-wal").c_str(), &log) == 0 &&
         log.st_size > 0;
}

// How many rows `t` holds in `path`: "no table t" when it has none, as in
// a session that lost its logged commits.
inline std::string LoggedRows(const std::string& path) {
  sqlite3* db = nullptr;
  std::string rows = "no table t";
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db, "SELECT count(*) FROM t", -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW)
    rows = std::to_string(sqlite3_column_int(statement, 0));
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return rows;
}

}  // namespace legacy_test
