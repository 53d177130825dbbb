/*
 * Implements the rack test helpers. CreateRackDb builds a format-1.5 file through the session
 * itself and reports a failed create as a test failure while still returning the path. Query
 * flattens a result into one comparable string, and Exec runs statements directly.
 */
#include "rack_test_util.h"

#include <gtest/gtest.h>

#include <fstream>

#include "rack_session/schema/schema_1_5.h"
#include "support/scratch.h"

namespace rack_test {

std::string CreateRackDb(tc_session::SqliteTCSession& session, const std::string& name) {
  const std::string path = ko_test::ScratchDir() + "/" + name;
  const tc_session::WSDBError result =
      session.i_create_new_db_using_schema_cmd(path, tc_session::rack_session_schema_1_5);
  EXPECT_EQ(result.code, 0) << result.text();
  return path;
}

std::string Query(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    return std::string("<error: ") + sqlite3_errmsg(db) + ">";
  }
  std::string out;
  bool first_row = true;
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    if (!first_row) out += "|";
    first_row = false;
    for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
      if (c) out += ",";
      const unsigned char* text = sqlite3_column_text(stmt, c);
      // sqlite3_column_text gives null for SQL NULL, which is why NULL is spelled out.
      out += text ? reinterpret_cast<const char*>(text) : "NULL";
    }
  }
  // An error partway through the rows replaces any partial output, so a test never matches half a
  // result.
  if (rc != SQLITE_DONE) out = std::string("<error: ") + sqlite3_errmsg(db) + ">";
  sqlite3_finalize(stmt);
  return out;
}

void Exec(sqlite3* db, const std::string& sql) {
  char* message = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  // message is freed even when it is null, which sqlite3_free accepts.
  EXPECT_EQ(rc, SQLITE_OK) << (message ? message : "") << "\n" << sql;
  sqlite3_free(message);
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

}  // namespace rack_test
