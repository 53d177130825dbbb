#include "rack_session/db/statement_functions.h"

namespace tc_session {

bool select_int(sqlite3* db, const std::string& sql, int& out) {
  SqlStmtPtr stmt = SqlStmt::create(db, sql);
  if (!stmt->step_raw()) return false;
  out = sqlite3_column_int(stmt->stmt, 0);
  return true;
}

bool select_int_pair(sqlite3* db, const std::string& sql, int& first, int& second) {
  SqlStmtPtr stmt = SqlStmt::create(db, sql);
  if (!stmt->step_raw()) return false;
  first = sqlite3_column_int(stmt->stmt, 0);
  second = sqlite3_column_int(stmt->stmt, 1);
  return true;
}

bool select_int_by_int(sqlite3* db, const std::string& sql, int parameter, int& out) {
  SqlStmtPtr stmt = SqlStmt::create(db, sql);
  stmt->bind_int(1, parameter);
  if (!stmt->step_raw()) return false;
  out = sqlite3_column_int(stmt->stmt, 0);
  return true;
}

int column_int_or(const SqlStmtPtr& stmt, int column, int null_value) {
  // For example, with null_value -1 a NULL comes back as -1, while a stored 0 stays 0.
  if (sqlite3_column_type(stmt->stmt, column) == SQLITE_NULL) return null_value;
  return sqlite3_column_int(stmt->stmt, column);
}

}  // namespace tc_session
