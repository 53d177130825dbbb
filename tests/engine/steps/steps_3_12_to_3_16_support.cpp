#include "engine/steps/steps_3_12_to_3_16_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>

#include "fixtures/session_from_sql.h"
#include "support/scratch.h"

namespace steps_mid_test {

std::string SessionFromFixture(const std::string& fixture, const std::string& path) {
  const std::string sql = ko_test::ReadFixtureText(fixture);
  EXPECT_FALSE(sql.empty()) << fixture;
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  char* message = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  EXPECT_EQ(rc, SQLITE_OK) << fixture << ": " << (message ? message : "");
  sqlite3_free(message);
  sqlite3_close(db);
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
      row += text ? reinterpret_cast<const char*>(text) : "NULL";
    }
    rows.push_back(row);
  }
  sqlite3_finalize(stmt);
  return rows;
}

std::string One(sqlite3* db, const std::string& sql) {
  auto rows = Rows(db, sql);
  return rows.empty() ? std::string("<no row>") : rows.front();
}

void Exec(sqlite3* db, const std::string& sql) {
  char* message = nullptr;
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
      << sql << ": " << (message ? message : "");
}

void ExpectIntact(sqlite3* db) {
  EXPECT_EQ(Rows(db, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
  EXPECT_TRUE(Rows(db, "PRAGMA foreign_key_check").empty());
}

std::string Version(sqlite3* db) {
  return One(db,
             "SELECT schema_version_major || '.' || schema_version_minor || '.' || "
             "schema_version_revision || '.' || schema_version_patch FROM info WHERE id=0");
}

bool HasTable(sqlite3* db, const std::string& name) {
  return !Rows(db, "SELECT 1 FROM sqlite_master WHERE type='table' AND name='" + name + "'").empty();
}

bool ForeignKeysOn(sqlite3* db) { return One(db, "PRAGMA foreign_keys") == "1"; }

std::string RunPython(const std::string& script, const std::string& arg) {
  const std::string script_path = arg + ".py";
  {
    std::ofstream out(script_path, std::ios::binary);
    out << script;
  }
  const std::string command = "python3 '" + script_path + "' '" + arg + "'";
  std::string output;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return output;
  std::array<char, 4096> buffer;
  size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0) output.append(buffer.data(), n);
  return output;
}

}  // namespace steps_mid_test
