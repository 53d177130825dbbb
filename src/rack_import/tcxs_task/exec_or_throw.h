// The tcxs task's own schema statements (deferred indexes and triggers): a
// failure names the statement, since none of them comes from the source.
#pragma once

#include <sqlite3.h>

#include <string>

namespace TCPRD9i {

// Runs `sql`; throws IOException (SQLite's code) "<who> - <sql>: <SQLite's message>",
// followed by " (\"<file>\": <system's cause>)" when the database's file
// failed (a full disk).
void ExecOrThrow(sqlite3* db, const std::string& sql, const char* who);

}  // namespace TCPRD9i
