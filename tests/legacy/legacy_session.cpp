/*
 * Implements the legacy test helpers over raw SQLite. Exec, Query and ReadInfo each open a
 * short-lived connection through the local Db guard, so nothing stays open between calls, and any
 * failure throws runtime_error. CapturedDebugOutput points the port's debug sink at one file-level
 * vector for its lifetime. ScopedStepBody swaps a named step body into the library's catalog and
 * puts the previous body back when destroyed.
 */
#include "legacy_session.h"

#include <sqlite3.h>

#include <stdexcept>

#include "common/sql_utils.h"
#include "platform/port.h"

namespace legacy_test {
namespace {

// Every CapturedDebugOutput shares this one list, and each constructor clears it.
std::vector<std::string> g_lines;

void Capture(const char* line) { g_lines.emplace_back(line); }

struct Db {
  sqlite3* db = nullptr;
  // Opening creates the file by default. Query passes read-only, so a missing file fails instead
  // of being made.
  explicit Db(const std::string& path, int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) {
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK)
      throw std::runtime_error("cannot open " + path);
  }
  ~Db() { sqlite3_close_v2(db); }
};

}  // namespace

void MakeSession(const std::string& path, int major, int minor, const std::string& application) {
  // The whole script runs through one Exec. Row 0 gets the given application and version with the
  // notes text, and row 1 is fixed at 'other', 7, 7, so tests can check it is left alone.
  Exec(path,
       "CREATE TABLE info (id integer PRIMARY KEY, application_type text, "
       "schema_version_major integer, schema_version_minor integer, session_notes text);"
       "INSERT INTO info VALUES (0, '" + application + "', " + std::to_string(major) + ", " +
           std::to_string(minor) + ", 'notes');"
       "INSERT INTO info VALUES (1, 'other', 7, 7, NULL);"
       "CREATE TABLE step_log (step text);");
}

void LogUp_17_18(gimbal::ConversionContext& cx) {
  mixer_session::exec_statement(cx.db(), "INSERT INTO step_log VALUES ('2.17>2.18')");
}

void Exec(const std::string& path, const std::string& sql) {
  Db db(path);
  char* message = nullptr;
  if (sqlite3_exec(db.db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message ? message : "?";
    sqlite3_free(message);
    throw std::runtime_error(text + " in " + sql);
  }
}

std::string Query(const std::string& path, const std::string& sql) {
  Db db(path, SQLITE_OPEN_READONLY);
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db.db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
    throw std::runtime_error(sqlite3_errmsg(db.db));
  std::string out = "<none>";
  if (sqlite3_step(stmt) == SQLITE_ROW) {
    const unsigned char* t = sqlite3_column_text(stmt, 0);
    out = t ? reinterpret_cast<const char*>(t) : "<null>";
  }
  sqlite3_finalize(stmt);
  return out;
}

InfoRow ReadInfo(const std::string& path, int id) {
  const std::string where = " FROM info WHERE id = " + std::to_string(id);
  return InfoRow{Query(path, "SELECT application_type" + where),
                 std::stoi(Query(path, "SELECT schema_version_major" + where)),
                 std::stoi(Query(path, "SELECT schema_version_minor" + where))};
}

CapturedDebugOutput::CapturedDebugOutput() {
  g_lines.clear();
  ko_port::SetDebugSink(&Capture);
}

CapturedDebugOutput::~CapturedDebugOutput() { ko_port::SetDebugSink(nullptr); }

const std::vector<std::string>& CapturedDebugOutput::lines() const { return g_lines; }

ScopedStepBody::ScopedStepBody(const char* name, gimbal::StepBody body)
    : name_(name), previous_(gimbal::registered_step_body(name)) {
  if (!gimbal::register_step_body(name, body)) throw std::logic_error("no step named so");
}

ScopedStepBody::~ScopedStepBody() { gimbal::register_step_body(name_, previous_); }

}  // namespace legacy_test
