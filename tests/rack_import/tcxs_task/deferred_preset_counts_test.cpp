// The tcxs import's deferred preset counts: the states' presets end with the
// counts the insert trigger would have given, and every other trigger of
// the schema does its work meanwhile.
#include "rack_import/tcxs_task/deferred_preset_counts.h"

#include "../rack_source.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

namespace {

void Exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "") << "\n" << sql;
}

// Rows of a query, each column's text joined by ",", rows by "|".
std::string Rows(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* select = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &select, nullptr) != SQLITE_OK) return "<error>";
  std::string rows;
  while (sqlite3_step(select) == SQLITE_ROW) {
    if (!rows.empty()) rows += "|";
    for (int i = 0; i < sqlite3_column_count(select); ++i) {
      const unsigned char* text = sqlite3_column_text(select, i);
      rows += (i ? "," : "") + std::string(text ? reinterpret_cast<const char*>(text) : "NULL");
    }
  }
  sqlite3_finalize(select);
  return rows;
}

const char kSetUp[] =
    "INSERT INTO rack (id, number, rack_access_id, name, mode, recall_safe) VALUES (0, 0, 1, 'r', 2, 0);"
    "INSERT INTO plug (id, chainer_id, slot, plugin_name, plugin_id, disabled, side_chain, recall_safe) VALUES "
    "(0, 0, 0, 'EQ', 'EQ01', 0, 0, 0);"
    "INSERT INTO plugin_preset (id, hash, preset) VALUES (1, 'h1', 'one'), (2, 'h2', 'two'), (3, 'h3', 'three');"
    "INSERT INTO quorra_plugin_preset (id, hash, preset) VALUES (1, 'q1', 'q');"
    "INSERT INTO snapshot_plugin (id, plug_id, snapshot_id, bypass, mute, preset_id, setup_type_id) VALUES "
    "(0, 0, -1, 0, 0, 3, 1);";

// What an import does, and what other writers may do on its connection:
// states inserted, a hot plug-in set (whose trigger updates the live
// states), an automixer state inserted, one state deleted, one more added.
const char kWork[] =
    "INSERT INTO snapshot_plugin (id, plug_id, snapshot_id, bypass, mute, preset_id, setup_type_id) VALUES "
    "(1, 0, -1, 0, 0, 1, 0), (2, 0, -1, 0, 0, 2, 0);"
    "UPDATE plug SET hot_plugin = 3 WHERE id = 0;"
    "INSERT INTO snapshot_quorra_plugin (id, snapshot_id, bypass, mute, preset_id, setup_type_id) VALUES "
    "(0, -1, 0, 0, 1, 0);"
    "DELETE FROM snapshot_plugin WHERE id = 2;"
    "INSERT INTO snapshot_plugin (id, plug_id, snapshot_id, bypass, mute, preset_id, setup_type_id) VALUES "
    "(3, 0, -1, 0, 0, 1, 1);";

const char kResult[] =
    "SELECT 'preset', id, ref_count FROM plugin_preset UNION ALL "
    "SELECT 'automixer', id, ref_count FROM quorra_plugin_preset UNION ALL "
    "SELECT 'state', id, hot_plugin FROM snapshot_plugin ORDER BY 1, 2";

class DeferredPresetCountsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_FKEY, 1, nullptr);
    Exec(db_, rack_test::RackSchema15() + kSetUp);
  }
  void TearDown() override { sqlite3_close_v2(db_); }
  sqlite3* db_ = nullptr;
};

TEST_F(DeferredPresetCountsTest, EndsAsTheTriggersWouldLeaveIt) {
  sqlite3* live = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &live), SQLITE_OK);
  sqlite3_db_config(live, SQLITE_DBCONFIG_ENABLE_FKEY, 1, nullptr);
  Exec(live, rack_test::RackSchema15() + kSetUp + kWork);
  const std::string expected = Rows(live, kResult);
  sqlite3_close_v2(live);
  // Preset 2 lost its only state and went; the hot plug-in reached the live
  // states; the automixer preset counts its state.
  EXPECT_EQ(expected,
            "automixer,1,1|preset,1,2|preset,3,1|state,0,3|state,1,3|state,3,-1");

  Exec(db_, "BEGIN");
  TCPRD9i::DeferredPresetCounts counts(db_);
  EXPECT_EQ(Rows(db_, "SELECT name FROM sqlite_schema WHERE name = 'insert_snapshot_plugin_trigger'"), "");
  Exec(db_, kWork);
  counts.Finish();
  Exec(db_, "COMMIT");
  EXPECT_EQ(Rows(db_, kResult), expected);

  // The trigger is back as it was, and nothing of the deferral stays.
  Exec(db_, "INSERT INTO snapshot_plugin (id, plug_id, snapshot_id, bypass, mute, preset_id, setup_type_id) VALUES "
            "(4, 0, -1, 0, 0, 3, 0)");
  EXPECT_EQ(Rows(db_, "SELECT ref_count FROM plugin_preset WHERE id = 3"), "2");
  EXPECT_EQ(Rows(db_, "SELECT COUNT(*) FROM sqlite_temp_schema"), "0");
  EXPECT_EQ(Rows(db_, "PRAGMA integrity_check"), "ok");
}

TEST_F(DeferredPresetCountsTest, ARollbackBringsTheTriggerBack) {
  const std::string trigger = "SELECT sql FROM sqlite_schema WHERE name = 'insert_snapshot_plugin_trigger'";
  const std::string before = Rows(db_, trigger);
  Exec(db_, "BEGIN");
  { TCPRD9i::DeferredPresetCounts counts(db_); }
  Exec(db_, "ROLLBACK");
  EXPECT_EQ(Rows(db_, trigger), before);
  EXPECT_EQ(Rows(db_, "SELECT COUNT(*) FROM sqlite_temp_schema"), "0");
}

}  // namespace
