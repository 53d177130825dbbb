#include "common/pass_index.h"

#include "common/sql_utils.h"

namespace mixer_session {

PassIndex::PassIndex(sqlite3* db, const std::string& name, const std::string& table, const std::string& columns)
    : db_(db), name_(name) {
  SqlStmtPtr exists = SqlStmt::create(db_, "SELECT name FROM sqlite_master WHERE type=='index' AND name==?1");
  exists->bind_text(1, name_);
  if (exists->step_raw()) return;
  exec_statement(db_, "CREATE INDEX " + name_ + " ON " + table + " " + columns);
  created_ = true;
}

PassIndex::~PassIndex() {
  try {
    Drop();
  } catch (...) {
  }
}

void PassIndex::Drop() {
  if (!created_) return;
  created_ = false;
  exec_statement(db_, "DROP INDEX " + name_);
}

}  // namespace mixer_session
