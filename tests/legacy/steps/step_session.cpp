/*
 * Shared helpers for the legacy step tests. LoadFixture runs an SQL fixture against a scratch
 * path, and StepSession opens that path through a ConversionContext's connection. Rows, Columns,
 * TableExists and IntegrityCheck turn query results into short strings that the tests compare with
 * literals. BuiltLibrary loads the built shared library once, resolves its conversion export and
 * frees the library on destruction, so it must outlive every Convert call.
 */
#include "step_session.h"

#include <sqlite3.h>

#include <stdexcept>

#include "common/sql_utils.h"
#include "legacy/legacy_session.h"
#include "platform/port.h"
#include "support/scratch.h"

namespace legacy_steps_test {

void LoadFixture(const std::string& fixture, const std::string& path) {
  const std::string sql = ko_test::ReadFileBytes(std::string(KO_FIXTURES_DIR) + "/" + fixture);
  // An empty read counts as missing, so an empty fixture file also throws.
  if (sql.empty()) throw std::runtime_error("missing fixture " + fixture);
  legacy_test::Exec(path, sql);
}

StepSession::StepSession(const std::string& path) { cx.connection.open_db(path.c_str()); }

std::string Rows(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
    throw std::runtime_error(std::string(sqlite3_errmsg(db)) + " in " + sql);
  std::string out;
  // Example: rows (1,'a') and (2,NULL) give "1|a;2|NULL", and a query with no rows gives an empty
  // string.
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    if (!out.empty()) out += ";";
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
      if (i) out += "|";
      const unsigned char* t = sqlite3_column_text(stmt, i);
      out += t ? reinterpret_cast<const char*>(t) : "NULL";
    }
  }
  sqlite3_finalize(stmt);
  return out;
}

std::string Columns(sqlite3* db, const std::string& table) {
  std::vector<std::string> columns;
  mixer_session::get_table_columns(db, table.c_str(), columns);
  std::string out;
  for (const std::string& c : columns) out += (out.empty() ? "" : ",") + c;
  return out;
}

bool TableExists(sqlite3* db, const std::string& name) {
  // count(*) always yields one row, so this is "1" when the table exists and "0" otherwise.
  return Rows(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = '" + name +
                      "'") == "1";
}

std::string IntegrityCheck(sqlite3* db) { return Rows(db, "PRAGMA integrity_check"); }

BuiltLibrary::BuiltLibrary() {
  library_ = ko_port::LoadLibrary(KO_GIMBAL_SO);
  if (!library_) throw std::runtime_error(ko_port::LastLoaderError());
  convert_ = reinterpret_cast<decltype(convert_)>(
      ko_port::FindSymbol(library_, "QLR_ConvertSession"));
  if (!convert_) throw std::runtime_error("no QLR_ConvertSession");
}

BuiltLibrary::~BuiltLibrary() { ko_port::FreeLibrary(library_); }

int BuiltLibrary::Convert(const std::string& source, const std::string& target, int major,
                          int minor) const {
  return convert_(source.c_str(), target.c_str(), "com.korvo.mixer.orca", major, minor);
}

}  // namespace legacy_steps_test
