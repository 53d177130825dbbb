// Helpers of the rack-session tests: a fresh format-1.5 database in the
// test's scratch folder, and queries on the session's own connection (the
// file is locked exclusively while it is open).
#pragma once

#include <sqlite3.h>

#include <string>

#include "rack_session/db/sqlite_tc_session.h"

namespace rack_test {

// Creates <scratch>/<name> from the built-in schema; fails the test when the
// create does not succeed.
std::string CreateRackDb(tc_session::SqliteTCSession& session, const std::string& name = "rack.db");

// Rows joined by "|", columns by ","; NULL as "NULL"; "<error: ...>" when the
// query fails.
std::string Query(sqlite3* db, const std::string& sql);

// Runs statements; fails the test when SQLite refuses.
void Exec(sqlite3* db, const std::string& sql);

// Writes a file (bytes as given).
void WriteFile(const std::string& path, const std::string& text);

}  // namespace rack_test
