#include "common/pass_index.h"

#include "common/sql_utils.h"

namespace mixer_session {

PassIndex::PassIndex(sqlite3* db, const std::string& name, const std::string& table, const std::string& columns)
    : db_(db), name_(name) {
  SqlStmtPtr exists = SqlStmt::create(db_, "SELECT name FROM sqlite_master WHERE type=='index' AND name==?1");
  exists->bind_text(1, name_);
  // A found index leaves created_ false, so nothing here ever drops it.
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
  // Cleared first, so a failing DROP is not tried again by the destructor.
  created_ = false;
  exec_statement(db_, "DROP INDEX " + name_);
}

bool PassIndex::TableHasIndexLedBy(sqlite3* db, const std::string& table, const std::string& column) {
  SqlStmtPtr first = SqlStmt::create(
      db, "SELECT 1 FROM pragma_index_list(?1) AS l, pragma_index_info(l.name) AS i "
          "WHERE l.partial=0 AND i.seqno=0 AND i.name=?2 COLLATE NOCASE");
  first->bind_text(1, table);
  first->bind_text(2, column);
  return first->step_raw();
}

}  // namespace mixer_session
