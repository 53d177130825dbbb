/*
 * Helpers for step tests that work on a raw SQLite connection. SessionFromFixture builds a session
 * file from a fixture's SQL. The query helpers read results back as plain strings that tests
 * compare directly. Rows does the reading: it joins each row's columns with "|" and gives NULL as
 * "NULL". One, Version and HasTable are built on Rows. A failed prepare is recorded as a test
 * failure and gives an empty result, so no exception is thrown.
 */
#include "engine/steps/steps_session_queries.h"

#include <gtest/gtest.h>

#include "fixtures/session_from_sql.h"

namespace steps_test {

std::string SessionFromFixture(const std::string& fixture, const std::string& path) {
  const std::string sql = ko_test::ReadFixtureText(fixture);
  sqlite3* db = nullptr;
  // A failed open is only recorded, because this is EXPECT and not ASSERT. The helper still goes
  // on to Exec and close, and it returns the path either way.
  EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK) << path;
  Exec(db, sql);
  sqlite3_close_v2(db);
  return path;
}

std::vector<std::string> Rows(sqlite3* db, const std::string& sql) {
  std::vector<std::string> rows;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
    return rows;
  }
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    std::string row;
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
      if (i) row += "|";
      const unsigned char* text = sqlite3_column_text(stmt, i);
      // sqlite3_column_text gives a null pointer for SQL NULL, which is written as the word NULL.
      row += text ? reinterpret_cast<const char*>(text) : "NULL";
    }
    rows.push_back(row);
  }
  sqlite3_finalize(stmt);
  return rows;
}

std::string One(sqlite3* db, const std::string& sql) {
  const std::vector<std::string> rows = Rows(db, sql);
  // "<no row>" tells an empty result apart from a row whose only column is empty text, which Rows
  // gives as "".
  return rows.empty() ? std::string("<no row>") : rows.front();
}

void Exec(sqlite3* db, const std::string& sql) {
  char* message = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
      << sql.substr(0, 200) << ": " << (message ? message : "");
  sqlite3_free(message);
}

std::string Version(sqlite3* db) {
  return One(db,
             "SELECT schema_version_major || '.' || schema_version_minor || '.' || "
             "schema_version_revision || '.' || schema_version_patch FROM info WHERE id=0");
}

bool HasTable(sqlite3* db, const std::string& name) {
  // count(*) always yields exactly one row, so the text is "1" when a table of that name exists
  // and "0" when none does.
  return One(db, "SELECT count(*) FROM sqlite_master WHERE type='table' AND name='" + name + "'") == "1";
}

}  // namespace steps_test
