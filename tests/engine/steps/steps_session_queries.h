// What the tests of steps 3.12 to 3.20 share: a session built from a SQL
// fixture and small queries on an open connection.
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

namespace steps_test {

// A new session file at `path`, made by running the fixture `fixture` (see
// ko_test::FixturePath) on it; returns the path.
std::string SessionFromFixture(const std::string& fixture, const std::string& path);

// Every row of a query, columns as text joined by "|" (NULL as "NULL").
std::vector<std::string> Rows(sqlite3* db, const std::string& sql);
// The first row ("<no row>" when there is none).
std::string One(sqlite3* db, const std::string& sql);
void Exec(sqlite3* db, const std::string& sql);

std::string Version(sqlite3* db);  // "major.minor.revision.patch" of info row 0
bool HasTable(sqlite3* db, const std::string& name);

}  // namespace steps_test
