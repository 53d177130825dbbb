// What the tests of steps 3.1 to 3.11 share: sessions from the SQL fixtures,
// one step run as the manager runs it (through the registry, on a connection
// with foreign keys on), small queries, SQLite's own checks and Python as an
// independent oracle.
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

#include "engine/session/session_types.h"

namespace steps_early_test {

// The manager as a step sees it: the target's and the source's application ids.
class TestSessionInfo : public ISessionInfo {
 public:
  explicit TestSessionInfo(const std::string& target_app_id = "com.korvo.mixer.orca",
                           const std::string& source_app_id = "com.korvo.mixer.orca");
  SchemaGeneration GetSchemaGeneration() override { return DB_MIxer34; }
  ApplicationType GetTargetApplicationType() override;
  const ConversionRequest* GetConversionRequest() override { return &request_; }

 private:
  ConversionRequest request_;
};

// A new session in the test's scratch folder from the given fixture files,
// run one after the other; `extra` SQL runs last.
std::string SessionFromFixtures(const std::vector<std::string>& fixtures,
                                const std::string& extra = "");

// Builds the registered step with `chain_index` and converts once. The
// connection is closed afterwards whatever happens. Returns the failure's
// text ("" on success).
std::string RunStep(const std::string& path, int chain_index, bool upgrade,
                    TestSessionInfo* info = nullptr);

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

// Rows of a query, columns joined by "|" (NULL as "NULL"), rows by ";".
std::string Rows(const std::string& path, const std::string& sql);
void Exec(const std::string& path, const std::string& sql);
std::string Version(const std::string& path);  // "3.4.0.0" or "3.1" for generation 0
bool HasTable(const std::string& path, const std::string& name);
std::vector<std::string> Columns(const std::string& path, const std::string& table);

// integrity_check "ok", no foreign-key violation, the three device views.
void ExpectIntact(const std::string& path);

// Runs python3 with the script; returns its standard output.
std::string RunPython(const std::string& script);

}  // namespace steps_early_test
