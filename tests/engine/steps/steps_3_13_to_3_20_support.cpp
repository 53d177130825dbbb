#include "engine/steps/steps_3_13_to_3_20_support.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/steps/converter_base.h"
#include "engine/steps/step_registry.h"
#include "support/scratch.h"

namespace steps_late_test {
namespace {

// Uses the first registration whose chain index matches and gives ownership of the factory's raw
// pointer to the returned unique_ptr. An index with no registration records a non-fatal test
// failure and yields null, which RunStep treats as nothing to run.
std::unique_ptr<CConverterBase> MakeStep(int chain_index, mixer_session::SqliteConection* connection,
                                         ISessionInfo* info) {
  for (const StepRegistration& step : StepRegistry::Global().Steps()) {
    if (step.chain_index == chain_index) {
      return std::unique_ptr<CConverterBase>(step.factory(connection, info));
    }
  }
  ADD_FAILURE() << "no step registered at chain index " << chain_index;
  return nullptr;
}

}  // namespace

std::string SessionAtStepStart(int chain_index, const std::string& folder) {
  // Indices 14 and 15 start from the 3.12 fixture and run steps from 14 upward; 16 and above start
  // from the 3.16 fixture at 18. For example, 15 loads steps_3_12_tables.sql and runs step 14
  // only, and 21 loads session_3_16.sql and runs 18, 19 and 20. Indices 16 to 18 run no step.
  const bool below_3_15 = chain_index <= 15;
  const int first = below_3_15 ? 14 : 18;
  // The file name carries the chain index, so sessions for different steps can share one folder.
  const std::string path = folder + "/session_" + std::to_string(chain_index) + ".db";
  SessionFromFixture(below_3_15 ? "steps_3_12_tables.sql" : "session_3_16.sql", path);
  for (int index = first; index < chain_index; ++index) RunStep(path, index, true);
  return path;
}

std::string SessionAtStepEnd(int chain_index, const std::string& folder) {
  const std::string path = SessionAtStepStart(chain_index, folder);
  RunStep(path, chain_index, true);
  return path;
}

void RunStep(const std::string& path, int chain_index, bool upgrade) {
  mixer_session::SqliteConection connection;
  connection.open_db(path.c_str());
  NullSessionInfo info;
  // The guard closes the connection on every exit, including the early return on a missing step
  // and an exception thrown by Convert. That exception still reaches the caller, which the
  // rollback test relies on when it expects sqlite_stmt_error.
  struct Closer {
    mixer_session::SqliteConection& connection;
    ~Closer() { connection.close(); }
  } closer{connection};
  std::unique_ptr<CConverterBase> step = MakeStep(chain_index, &connection, &info);
  if (!step) return;
  step->Convert(upgrade);
  // These checks run only when Convert returns normally: foreign keys must still be on, and a
  // nonzero autocommit means no transaction was left open.
  EXPECT_EQ(One(connection.get_db(), "PRAGMA foreign_keys"), "1") << "step " << chain_index;
  EXPECT_NE(sqlite3_get_autocommit(connection.get_db()), 0) << "transaction left open";
}

Db::Db(const std::string& path) {
  // Never creates: a session that should exist and does not fails here.
  EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK) << path;
}

Db::~Db() { sqlite3_close_v2(db_); }

std::vector<std::string> Columns(sqlite3* db, const std::string& table) {
  // One string per column, in declaration order; the table name is spliced into the SQL text
  // between single quotes.
  return Rows(db, "SELECT name FROM pragma_table_info('" + table + "')");
}

bool HasView(sqlite3* db, const std::string& name) {
  return One(db, "SELECT count(*) FROM sqlite_master WHERE type='view' AND name='" + name + "'") == "1";
}

bool HasIndex(sqlite3* db, const std::string& name) {
  return One(db, "SELECT count(*) FROM sqlite_master WHERE type='index' AND name='" + name + "'") == "1";
}

void ExpectIntact(sqlite3* db) {
  // integrity_check yields a single "ok" row for a sound file, and foreign_key_check yields no
  // rows when no reference dangles. The second check works whatever this connection's foreign_keys
  // setting is.
  EXPECT_EQ(Rows(db, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
  EXPECT_EQ(Rows(db, "PRAGMA foreign_key_check"), std::vector<std::string>{});
  for (const char* view : {"view_daw", "view_iobox", "view_tss"}) {
    EXPECT_TRUE(HasView(db, view)) << view;
    // A view that names a missing table or column fails to prepare.
    Rows(db, std::string("SELECT * FROM ") + view);
  }
}

std::string TableDump(sqlite3* db, const std::string& table, bool with_rows) {
  std::string text;
  for (const std::string& row :
       Rows(db, "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info('" + table + "')")) {
    text += "column " + row + "\n";
  }
  for (const std::string& row :
       Rows(db, "SELECT \"table\", \"from\", \"to\", on_update, on_delete FROM pragma_foreign_key_list('" +
                    table + "') ORDER BY \"from\"")) {
    text += "fk " + row + "\n";
  }
  for (const std::string& row :
       Rows(db, "SELECT name, \"unique\" FROM pragma_index_list('" + table + "') "
                "WHERE name NOT LIKE 'sqlite_autoindex%' ORDER BY name")) {
    text += "index " + row + "\n";
  }
  if (with_rows) {
    // Rows are ordered by rowid, so two dumps of the same content produce the same text.
    for (const std::string& row : Rows(db, "SELECT * FROM \"" + table + "\" ORDER BY rowid")) {
      text += "row " + row + "\n";
    }
  }
  return text;
}

// Keys are the table names from sqlite_master. Tables named in schema_only get only their column,
// fk and index lines; a name there that is not a table has no effect.
std::map<std::string, std::string> Dump(sqlite3* db, const std::set<std::string>& schema_only) {
  std::map<std::string, std::string> dump;
  for (const std::string& table :
       Rows(db, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name")) {
    dump[table] = TableDump(db, table, schema_only.count(table) == 0);
  }
  return dump;
}

}  // namespace steps_late_test
