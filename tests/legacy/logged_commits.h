// A legacy session whose last commits are only in its write-ahead log, as a
// writer killed before any checkpoint leaves it, and what of them a
// converted session holds.
#pragma once

#include <sqlite3.h>

#include <string>

#include "support/interrupted_writes.h"

namespace legacy_test {

using ko_test::LeaveCommitsInLog;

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
