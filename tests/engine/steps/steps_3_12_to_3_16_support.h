// What the tests of steps 3.12, 3.15 and 3.16 share: sessions built from SQL
// fixtures and small queries (from steps_session_queries.h), a stand-in for
// the manager as ISessionInfo and SQLite's own checks.
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

#include "common/sql_utils.h"
#include "engine/session/session_types.h"
#include "engine/steps/steps_session_queries.h"

namespace steps_mid_test {

// The manager as a step sees it, with a chosen target application type (the
// request names an application of that type on both sides).
class FakeSessionInfo : public ISessionInfo {
 public:
  explicit FakeSessionInfo(ApplicationType target) : target_(target) {
    const char* id = target == eTiercelAppType ? "com.korvo.mixer.tcts"
                     : target == ePavaneAppType ? "com.korvo.mixer.pavane"
                                                : "com.korvo.mixer.orca";
    request_.source.app_id = request_.target.app_id = id;
  }
  SchemaGeneration GetSchemaGeneration() override { return DB_MIxer34; }
  ApplicationType GetTargetApplicationType() override { return target_; }
  const ConversionRequest* GetConversionRequest() override { return &request_; }

 private:
  ApplicationType target_;
  ConversionRequest request_;
};

// Sessions from fixtures and small queries, shared with the later steps' tests.
using steps_test::Exec;
using steps_test::HasTable;
using steps_test::One;
using steps_test::Rows;
using steps_test::SessionFromFixture;
using steps_test::Version;

// A connection as the manager opens it (foreign keys on).
struct OpenSession {
  explicit OpenSession(const std::string& path) { connection.open_db(path.c_str()); }
  sqlite3* db() const { return connection.get_db(); }
  mixer_session::SqliteConection connection;
};

// "ok" and no foreign-key violation.
void ExpectIntact(sqlite3* db);

bool ForeignKeysOn(sqlite3* db);

// Runs a Python 3 script (stdlib only), written beside `arg` (a file in the
// scratch folder), with `arg` as sys.argv[1]; its standard output.
std::string RunPython(const std::string& script, const std::string& arg);

}  // namespace steps_mid_test
