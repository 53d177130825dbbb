// One-call statement helpers of the rack-session database: prepare, bind
// values to parameters 1..n in order, run, release.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "rack_session/tc_sql_utils.h"

namespace tc_session {

namespace detail {
inline void bind_value(SqlStmt& s, int i, int value) { s.bind_int(i, value); }
inline void bind_value(SqlStmt& s, int i, bool value) { s.bind_int(i, value ? 1 : 0); }
inline void bind_value(SqlStmt& s, int i, int64_t value) { s.bind_int64(i, value); }
inline void bind_value(SqlStmt& s, int i, uint64_t value) { s.bind_int64(i, static_cast<int64_t>(value)); }
inline void bind_value(SqlStmt& s, int i, double value) { s.bind_double(i, value); }
inline void bind_value(SqlStmt& s, int i, const std::string& value) { s.bind_text(i, value); }
inline void bind_value(SqlStmt& s, int i, const char* value) { s.bind_text(i, std::string(value)); }

inline void bind_all(SqlStmt&, int) {}
template <class T, class... Rest>
void bind_all(SqlStmt& s, int i, const T& value, const Rest&... rest) {
  bind_value(s, i, value);
  bind_all(s, i + 1, rest...);
}
}  // namespace detail

// Binds the values to parameters 1, 2, ... (texts copied, bools as 0/1,
// 64-bit values as 64-bit integers) and binds them all at once.
template <class... Values>
void bind_values(const SqlStmtPtr& stmt, const Values&... values) {
  detail::bind_all(*stmt, 1, values...);
}

// Prepares, binds, steps to completion, resets and releases.
template <class... Values>
void exec_bound(sqlite3* db, const std::string& sql, const Values&... values) {
  SqlStmtPtr stmt = SqlStmt::create(db, sql);
  bind_values(stmt, values...);
  stmt->step_done();
  stmt->reset();
}

// Statements kept prepared for writers that run the same texts row after
// row, one per text. Texts are known by address, so only texts that outlive
// the cache belong here. Must be cleared before its connection closes.
class StatementCache {
 public:
  // The statement of the text, prepared on first use, reset and ready to be
  // bound (a run that failed part way leaves it unreset).
  const SqlStmtPtr& ready(sqlite3* db, const char* sql) {
    SqlStmtPtr& stmt = statements_[sql];
    if (!stmt)
      stmt = SqlStmt::create(db, sql);
    else
      sqlite3_reset(stmt->stmt);
    return stmt;
  }

  // exec_bound on the kept statement; a failed run resets it, so it holds
  // nothing into the caller's rollback.
  template <class... Values>
  void exec_bound(sqlite3* db, const char* sql, const Values&... values) {
    const SqlStmtPtr& stmt = ready(db, sql);
    try {
      bind_values(stmt, values...);
      stmt->step_done();
    } catch (...) {
      sqlite3_reset(stmt->stmt);
      throw;
    }
    stmt->reset();
  }

  void clear() { statements_.clear(); }

 private:
  std::unordered_map<const char*, SqlStmtPtr> statements_;
};

// Column 0 (and 1) of the first row as int; false with the outputs
// untouched when there is no row.
bool select_int(sqlite3* db, const std::string& sql, int& out);
bool select_int_pair(sqlite3* db, const std::string& sql, int& first, int& second);
bool select_int_by_int(sqlite3* db, const std::string& sql, int parameter, int& out);

// An integer column with a stand-in for NULL.
int column_int_or(const SqlStmtPtr& stmt, int column, int null_value);

}  // namespace tc_session
