#include "engine/session/finishing.h"

#include <stdexcept>
#include <string>

using mixer_session::SqlStmt;
using mixer_session::SqlStmtPtr;

namespace {

bool EqualsOkIgnoringCase(const std::string& text) {
  // Case is ignored for the two letters only, so "ok" followed by any further text fails the size
  // test.
  return text.size() == 2 && (text[0] == 'o' || text[0] == 'O') && (text[1] == 'k' || text[1] == 'K');
}

const char kInsertHistory[] =
    "INSERT INTO file_history (event,description) VALUES ('CONVERTER', :_desc);";

}  // namespace

void CheckSessionIntegrity(sqlite3* db, bool full) {
  SqlStmtPtr stmt = SqlStmt::create(db, full ? "PRAGMA integrity_check" : "PRAGMA quick_check");
  std::vector<std::string> rows;
  while (stmt->step_raw()) rows.push_back(stmt->column_text(0));
  // An empty result counts as corruption, and so do several rows even when one of them is ok.
  if (rows.size() == 1 && EqualsOkIgnoringCase(rows[0])) return;
  std::string text = "Database is corrupted:\r\n";
  for (const std::string& row : rows) text += row;
  throw std::runtime_error(text);
}

void CheckSessionForeignKeys(sqlite3* db) {
  SqlStmtPtr stmt = SqlStmt::create(db, "PRAGMA foreign_key_check");
  std::string lines;
  bool violated = false;
  while (stmt->step_raw()) {
    violated = true;
    // Whole names, never cut: the line is built as a string, not in a fixed buffer.
    lines += "\tViolated table '" + stmt->column_text(0) + "'; Parent table: '" +
             stmt->column_text(2) + "'; Foreign key id: " + std::to_string(stmt->column_int(3)) +
             "\r\n";
  }
  if (violated) throw std::runtime_error("Database contains foreign-keys violations:\r\n" + lines);
}

void WriteConverterHistory(mixer_session::SqliteConection& connection, SchemaVersion source,
                           SchemaVersion target, bool upgrade) {
  if (!mixer_session::table_exists(connection, "file_history")) return;
  // Both versions are taken by value, so formatting their text here leaves the caller's copies
  // untouched.
  target.FormatText();
  source.FormatText();
  const std::string description = std::string("Session ") + (upgrade ? "upgrade" : "downgrade") +
                                  " from [" + source.text + "] to [" + target.text + "]" +
                                  " by " + "Converter built on " + __DATE__ + ", " + __TIME__;
  SqlStmtPtr stmt = SqlStmt::create(connection.get_db(), kInsertHistory);
  stmt->bind_text(1, description);
  stmt->step_done();
  stmt->reset();
}
