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
  std::string first, second;
  {
    Db db(path);
    // A second state of the Q10 on Kick for the verse and setup A, as older
    // sessions may hold; it differs from the first only in its bypass.
    Exec(db.get(),
         "INSERT INTO snapshot_plugin (id, plug_id, preset_id, snapshot_id, setup_type_id, bypass, mute) "
         "SELECT 100000, plug_id, preset_id, snapshot_id, setup_type_id, 1, mute FROM snapshot_plugin "
         "WHERE plug_id=200 AND snapshot_id=1 AND setup_type_id=0");
    before = Rows(db.get(), "SELECT * FROM snapshot_plugin ORDER BY id");
    first = One(db.get(), "SELECT * FROM snapshot_plugin WHERE plug_id=200 AND snapshot_id=1 AND "
                          "setup_type_id=0 ORDER BY id LIMIT 1");
    second = One(db.get(), "SELECT * FROM snapshot_plugin WHERE id=100000");
  }
  RunStep(path, 21, true);
  Db db(path);
  // One of the pair stays, whole; every other state stays as it was.
  const std::string kept = One(db.get(), "SELECT * FROM snapshot_plugin WHERE plug_id=200 AND snapshot_id=1 "
                                         "AND setup_type_id=0");
  EXPECT_TRUE(kept == first || kept == second) << kept;
  std::vector<std::string> expected;
  for (const std::string& row : before) {
    if (row != first && row != second) expected.push_back(row);
  }
  std::vector<std::string> after;
  for (const std::string& row : Rows(db.get(), "SELECT * FROM snapshot_plugin ORDER BY id")) {
    if (row != kept) after.push_back(row);
  }
  EXPECT_EQ(after, expected);
  EXPECT_EQ(One(db.get(), "SELECT count(*) FROM pragma_index_list('snapshot_plugin') WHERE \"unique\"=1"), "1");
  EXPECT_NE(sqlite3_exec(db.get(),
                         "INSERT INTO snapshot_plugin (id, plug_id, preset_id, snapshot_id, setup_type_id, "
                         "bypass, mute) VALUES (99999, 0, 1, -1, -1, 0, 0)",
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
       "INSERT INTO snapshot_plugin VALUES (100020, 2, 1, 3, 1, 1, 0, 1, 5, 6, 0), (100021, 1, 1, 3, 1, 0, 1, 0, 7, 8, 1);",
       false},
      {"with duplicates",
       "INSERT INTO snapshot_plugin VALUES (100030, 2, 1, 3, 1, 1, 0, 1, 5, 6, 0), (100031, 2, 1, 3, 1, 0, 1, 0, 7, 8, 1),"
       " (100032, 2, 1, 3, 1, 0, 0, 1, 9, 9, 0), (100033, 1, 1, 3, 1, 1, 1, 1, 1, 1, 1);",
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
  std::vector<std::string> kept;
  std::string states;
  {
    Db db(path);
    // A cue and a matrix, assigned both ways in the verse: only cue to
    // matrix goes.
    Exec(db.get(),
         "INSERT INTO object VALUES (300, 7, 0, 'Cue 1'), (301, 6, 0, 'Mtx 1');"
         "INSERT INTO snapshot_assignment (id, snapshot_id, src_id, src_section_type, src_section_index, "
         "src_channel_index, src_control_id, src_asgn_type, dst_id, dst_section_type, dst_section_index, "
         "dst_channel_index, dst_control_id, dst_asgn_type, status) VALUES "
         "(1000, 1, 300, -1, -1, -1, -1, -1, 301, 0, -1, -1, -1, 0, 6),"
         "(1001, 1, 301, -1, -1, -1, -1, -1, 300, 0, -1, -1, -1, 0, 6),"
         "(1002, 2, 300, -1, -1, -1, -1, -1, 301, 0, -1, -1, -1, 2, 2);");
    kept = Rows(db.get(), "SELECT id FROM snapshot_assignment WHERE id NOT IN (1000, 1002) ORDER BY id");
    states = One(db.get(), "SELECT count(*) FROM snapshot_plugin");
  }
  RunStep(path, 21, false);
  Db db(path);
  EXPECT_EQ(Version(db.get()), "3.19.0.4");
  EXPECT_EQ(Rows(db.get(), "SELECT id FROM snapshot_assignment ORDER BY id"), kept);
  EXPECT_FALSE(HasTable(db.get(), "file_history"));
  EXPECT_TRUE(HasIndex(db.get(), "idx_snapshot_plugin__plug_id__setup_type_id__snapshot_id"));
  EXPECT_EQ(One(db.get(), "SELECT count(*) FROM pragma_index_list('snapshot_plugin') WHERE \"unique\"=1"), "0");
  EXPECT_EQ(One(db.get(), "SELECT count(*) FROM snapshot_plugin"), states);
}

}  // namespace
}  // namespace steps_late_test
