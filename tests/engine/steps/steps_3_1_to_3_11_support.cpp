/*
 * Helpers for the early-step tests. Sessions are built from concatenated SQL fixtures in a
 * per-test scratch folder, and a registered step is run on a connection opened with open_db. Small
 * queries each open their own connection by path and return text. RunStep turns exceptions into
 * strings so callers can assert on them, and Rows is the base for Version, HasTable and
 * ExpectIntact. Every helper that needs a folder goes through TestDir, so all files of one test
 * end up together.
 */
#include "steps_3_1_to_3_11_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <exception>
#include <fstream>
#include <memory>

#include <boost/exception/diagnostic_information.hpp>

#include "common/sql_utils.h"
#include "engine/steps/step_registry.h"
#include "fixtures/session_from_sql.h"
#include "support/scratch.h"

namespace steps_early_test {

namespace {

// ScratchDir() empties the folder on every call, so it is asked once per test.
const std::string& TestDir() {
  // The folder is cached together with the name of the test that created it. A different
  // suite.name gets a fresh ScratchDir, while later calls from the same test reuse the cached
  // folder. Outside a test the name is empty.
  static std::string test_name, dir;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "";
  if (dir.empty() || name != test_name) {
    test_name = name;
    dir = ko_test::ScratchDir();
  }
  return dir;
}

}  // namespace

TestSessionInfo::TestSessionInfo(const std::string& target_app_id,
                                 const std::string& source_app_id) {
  request_.target.app_id = target_app_id;
  request_.source.app_id = source_app_id;
}

ApplicationType TestSessionInfo::GetTargetApplicationType() {
  return request_.target.GetApplicationType();
}

std::string SessionFromFixtures(const std::vector<std::string>& fixtures,
                                const std::string& extra) {
  std::string sql;
  for (const std::string& name : fixtures) sql += ko_test::ReadFixtureText(name) + "\n";
  sql += extra;
  // The counter is static across tests, so file names keep increasing during a run.
  static int counter = 0;
  const std::string path = TestDir() + "/session_" + std::to_string(++counter) + ".db";
  EXPECT_TRUE(ko_test::CreateSessionFromSql(path, sql));
  return path;
}

std::string RunStep(const std::string& path, int chain_index, bool upgrade,
                    TestSessionInfo* info) {
  // Used when the caller passes no info, giving the default application ids.
  TestSessionInfo default_info;
  if (info == nullptr) info = &default_info;
  mixer_session::SqliteConection connection;
  std::string failure;
  try {
    connection.open_db(path.c_str());
    std::unique_ptr<CConverterBase> step;
    // When several registrations match, the last one wins. Any exception thrown inside the try,
    // including one from open_db, is turned into the returned text.
    for (const StepRegistration& r : StepRegistry::Global().Steps())
      if (r.chain_index == chain_index) step.reset(r.factory(&connection, info));
    if (!step) return "no step registered at chain index " + std::to_string(chain_index);
    step->Convert(upgrade);
  } catch (const boost::exception& e) {
    failure = boost::diagnostic_information(e);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  connection.close();
  return failure;
}

Db::Db(const std::string& path) {
  // Opens read-write without the create flag, so a missing file fails. On failure the handle is
  // closed and set to null.
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << "cannot open " << path;
    sqlite3_close(db_);
    db_ = nullptr;
  }
}

Db::~Db() { sqlite3_close(db_); }

std::string Rows(const std::string& path, const std::string& sql) {
  Db db(path);
  sqlite3_stmt* stmt = nullptr;
  // A failed prepare returns "<error>", which no expected value in these tests matches.
  if (sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db.get());
    return "<error>";
  }
  std::string out;
  // For example, two rows (1, 'a') and (2, NULL) give "1|a;2|NULL", and no rows give "".
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    if (!out.empty()) out += ";";
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
      if (i) out += "|";
      const unsigned char* text = sqlite3_column_text(stmt, i);
      out += text ? reinterpret_cast<const char*>(text) : "NULL";
    }
  }
  sqlite3_finalize(stmt);
  return out;
}

void Exec(const std::string& path, const std::string& sql) {
  EXPECT_TRUE(ko_test::ExecSql(path, sql)) << sql;
}

std::string Version(const std::string& path) {
  if (Columns(path, "info").size() == 5)
    return Rows(path, "SELECT schema_version_major || '.' || schema_version_minor FROM info WHERE id = 0");
  return Rows(path,
              "SELECT schema_version_major || '.' || schema_version_minor || '.' || "
              "schema_version_revision || '.' || schema_version_patch FROM info WHERE id = 0");
}

bool HasTable(const std::string& path, const std::string& name) {
  return !Rows(path, "SELECT name FROM sqlite_master WHERE type = 'table' AND name = '" + name + "'")
              .empty();
}

std::vector<std::string> Columns(const std::string& path, const std::string& table) {
  std::vector<std::string> out;
  Db db(path);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db.get(), ("PRAGMA table_info(" + table + ")").c_str(), -1, &stmt, nullptr);
  while (stmt && sqlite3_step(stmt) == SQLITE_ROW)
    out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)));
  sqlite3_finalize(stmt);
  return out;
}

void ExpectIntact(const std::string& path) {
  EXPECT_EQ("ok", Rows(path, "PRAGMA integrity_check")) << path;
  EXPECT_EQ("", Rows(path, "PRAGMA foreign_key_check")) << path;
  // The view names are compared as a sorted list, so an extra view fails the check as well as a
  // missing one.
  EXPECT_EQ("view_daw;view_iobox;view_tss",
            Rows(path, "SELECT name FROM sqlite_master WHERE type = 'view' ORDER BY name"));
}

std::string RunPython(const std::string& script) {
  // The script is written to the test folder and run with python3, and only its standard output is
  // captured. A nonzero exit status is reported together with the script text.
  const std::string file = TestDir() + "/oracle.py";
  std::ofstream(file) << script;
  std::string out;
  FILE* pipe = popen(("python3 '" + file + "'").c_str(), "r");
  if (!pipe) {
    ADD_FAILURE() << "cannot run python3";
    return out;
  }
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  EXPECT_EQ(0, pclose(pipe)) << "python3 failed:\n" << script;
  return out;
}

}  // namespace steps_early_test
