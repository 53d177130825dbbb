// What the tests of steps 3.13, 3.14 and 3.17 to 3.20 share: sessions built
// from the SQL fixtures and carried to a step's start version by the real
// steps, one step run as the manager runs it, small queries, whole-session
// dumps to compare round trips, and SQLite's own checks.
#pragma once

#include <sqlite3.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/sql_utils.h"
#include "engine/session/session_types.h"
#include "engine/steps/steps_session_queries.h"

namespace steps_late_test {

// The manager as a step sees it; none of these steps asks it anything.
class NullSessionInfo : public ISessionInfo {
 public:
  SchemaGeneration GetSchemaGeneration() override { return DB_MIxer34; }
  ApplicationType GetTargetApplicationType() override { return ePavaneAppType; }
  const ConversionRequest* GetConversionRequest() override { return &request_; }

 private:
  ConversionRequest request_;
};

// Sessions from fixtures and small queries, shared with the tests of 3.12 to 3.16.
using steps_test::Exec;
using steps_test::HasTable;
using steps_test::One;
using steps_test::Rows;
using steps_test::SessionFromFixture;
using steps_test::Version;

// A session in `folder` at the start version of the step with
// `chain_index` (14 to 21): the nearest fixture (3.12.0.1 or 3.16.0.2),
// carried up by the steps in between.
std::string SessionAtStepStart(int chain_index, const std::string& folder);
// The same at the step's end version (the step itself run up as well).
std::string SessionAtStepEnd(int chain_index, const std::string& folder);

// Opens the session as the manager does (foreign keys on), builds the
// registered step and converts once in the given direction; the connection
// is closed afterwards whatever happens, so a failing step's open
// transaction is discarded as the manager's close discards it. After a
// successful step the connection must have foreign keys on and no
// transaction open.
void RunStep(const std::string& path, int chain_index, bool upgrade);

// A plain connection (foreign keys as SQLite defaults them, off) for
// reading and preparing an existing session.
class Db {
 public:
  explicit Db(const std::string& path);
  ~Db();
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;
  sqlite3* get() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

std::vector<std::string> Columns(sqlite3* db, const std::string& table);
bool HasView(sqlite3* db, const std::string& name);
bool HasIndex(sqlite3* db, const std::string& name);

// "ok" from integrity_check, no foreign-key violation, the three device
// views present.
void ExpectIntact(sqlite3* db);

// One table's columns (name, type, not-null, default, key), foreign keys,
// named indexes and, when `with_rows`, all its rows.
std::string TableDump(sqlite3* db, const std::string& table, bool with_rows = true);
// TableDump of every table; those in `schema_only` without their rows.
std::map<std::string, std::string> Dump(sqlite3* db, const std::set<std::string>& schema_only = {});

}  // namespace steps_late_test
