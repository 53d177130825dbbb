// Step 3.20: plug-in snapshot states become unique per plug, snapshot and
// setup, and file_history appears; going down, cue-to-matrix snapshot
// assignments and file_history go.
#include <gtest/gtest.h>

#include "engine/steps/steps_3_13_to_3_20_support.h"
#include "support/scratch.h"

namespace steps_late_test {
namespace {

TEST(Step_3_20, UpgradeKeepsOneStatePerPlugSnapshotAndSetup) {
  const std::string path = SessionAtStepStart(21, ko_test::ScratchDir());
  std::vector<std::string> before;
  {
    Db db(path);
    before = Rows(db.get(), "SELECT * FROM snapshot_plugin ORDER BY id");
    ASSERT_EQ(before.size(), 5u);
  }
  RunStep(path, 21, true);
  Db db(path);
  const std::vector<std::string> after = Rows(db.get(), "SELECT * FROM snapshot_plugin ORDER BY id");
  // Rows 2 and 3 share plug 1, snapshot 1 and setup 0: one of them stays,
  // whole; rows 1, 4 and 5 are distinct and stay as they were.
  ASSERT_EQ(after.size(), 4u);
  EXPECT_EQ(after[0], before[0]);
  EXPECT_TRUE(after[1] == before[1] || after[1] == before[2]) << after[1];
  EXPECT_EQ(after[2], before[3]);
  EXPECT_EQ(after[3], before[4]);
  EXPECT_EQ(One(db.get(), "SELECT count(*) FROM pragma_index_list('snapshot_plugin') WHERE \"unique\"=1"), "1");
  EXPECT_NE(sqlite3_exec(db.get(),
                         "INSERT INTO snapshot_plugin (id, plug_id, preset_id, snapshot_id, setup_type_id, "
                         "bypass, mute) VALUES (99, 1, 1, -1, 0, 0, 0)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  for (const char* index : {"idx_scene_plugin", "idx_scene_plugin_2", "idx_snapshot_plugin",
                            "idx_snapshot_plugin_0", "Idx_snapshot_plugin_snapshot_and_plug"}) {
    EXPECT_TRUE(HasIndex(db.get(), index)) << index;
  }
  EXPECT_FALSE(HasIndex(db.get(), "idx_snapshot_plugin__plug_id__setup_type_id__snapshot_id"));
  EXPECT_EQ(Columns(db.get(), "file_history"),
            (std::vector<std::string>{"id", "time", "event", "description"}));
  Exec(db.get(), "INSERT INTO file_history (event, description) VALUES ('CONVERTER', 'x')");
  EXPECT_EQ(One(db.get(), "SELECT length(time) FROM file_history"), "19");  // local date and time
}

// Whether or not a session holds duplicates, and whether or not it has the
// 3.19 (plug, setup, snapshot) index, the upgrade keeps the rows the grouping
// copy keeps: every row when there are none, otherwise the one row per group
// that SQLite's grouping picks, for pairs and triples alike. The added rows
// come in an id order unlike the group order.
TEST(Step_3_20, UpgradeKeepsTheRowsOfTheGroupingCopy) {
  struct Case {
    const char* name;
    const char* rows;
    bool duplicates;
  };
  const Case cases[] = {
      {"without duplicates",
       "DELETE FROM snapshot_plugin WHERE id = 3;"
       "INSERT INTO snapshot_plugin VALUES (20, 2, 1, 7, 1, 1, 0, 1, 5, 6, 0), (21, 1, 1, 7, 1, 0, 1, 0, 7, 8, 1);",
       false},
      {"with duplicates",
       "INSERT INTO snapshot_plugin VALUES (30, 2, 1, 7, 1, 1, 0, 1, 5, 6, 0), (31, 2, 1, 7, 1, 0, 1, 0, 7, 8, 1),"
       " (32, 2, 1, 7, 1, 0, 0, 1, 9, 9, 0), (33, 1, 1, 7, 1, 1, 1, 1, 1, 1, 1);",
       true},
  };
  const char* const indexes[] = {
      "DROP INDEX IF EXISTS idx_snapshot_plugin__plug_id__setup_type_id__snapshot_id;",
      "CREATE INDEX IF NOT EXISTS idx_snapshot_plugin__plug_id__setup_type_id__snapshot_id "
      "ON snapshot_plugin ( plug_id, setup_type_id, snapshot_id );",
  };
  for (const Case& c : cases) {
    for (const char* index : indexes) {
      SCOPED_TRACE(std::string(c.name) + ", " + index);
      const std::string path = SessionAtStepStart(21, ko_test::ScratchDir());
      std::vector<std::string> all, grouped;
      {
        Db db(path);
        Exec(db.get(), std::string(c.rows) + index);
        all = Rows(db.get(), "SELECT * FROM snapshot_plugin ORDER BY id");
        grouped = Rows(db.get(),
                       "SELECT * FROM (SELECT * FROM snapshot_plugin GROUP BY plug_id, snapshot_id, "
                       "setup_type_id) ORDER BY id");
      }
      EXPECT_EQ(all != grouped, c.duplicates);
      RunStep(path, 21, true);
      Db db(path);
      EXPECT_EQ(Rows(db.get(), "SELECT * FROM snapshot_plugin ORDER BY id"), grouped);
      ExpectIntact(db.get());
    }
  }
}

TEST(Step_3_20, DowngradeDeletesCueToMatrixAssignmentsAndTheHistory) {
  const std::string path = SessionAtStepEnd(21, ko_test::ScratchDir());
  RunStep(path, 21, false);
  Db db(path);
  EXPECT_EQ(Version(db.get()), "3.19.0.4");
  EXPECT_EQ(Rows(db.get(), "SELECT id FROM snapshot_assignment ORDER BY id"),
            (std::vector<std::string>{"3", "4", "5"}));
  EXPECT_FALSE(HasTable(db.get(), "file_history"));
  EXPECT_TRUE(HasIndex(db.get(), "idx_snapshot_plugin__plug_id__setup_type_id__snapshot_id"));
  EXPECT_EQ(One(db.get(), "SELECT count(*) FROM pragma_index_list('snapshot_plugin') WHERE \"unique\"=1"), "0");
  EXPECT_EQ(One(db.get(), "SELECT count(*) FROM snapshot_plugin"), "4");
}

}  // namespace
}  // namespace steps_late_test
