// Ops 18 and 19: rack snapshots become mixer snapshots with copies of the
// live snapshot's rows, then are numbered from 0.
#include "op_harness.h"

#include "rack_import/tiercel_prd9i_converter.h"

#include <gtest/gtest.h>

namespace {

using op_family_test::OpRun;
using Rows = std::vector<std::vector<std::string>>;

TEST(SnapshotOps, OnlyTheLiveSnapshotFillsActiveAndBackup) {
  SnapshotNumberMap = {{42, 7}};
  OpRun run("INSERT INTO snapshot VALUES (-1, -1, 'Live', 'a note', -1);");
  run.Run({18, 19});
  EXPECT_EQ(run.Rows("SELECT id, number, name, note, info, tempo FROM snapshot ORDER BY id"),
            (Rows{{"-2", "-2", "Backup", "a note", "", "120"}, {"-1", "-1", "Live", "a note", "", "120"}}));
  EXPECT_TRUE(SnapshotNumberMap.empty());
  EXPECT_EQ(run.One("SELECT COUNT(*) FROM snapshot_plugin"), "312");
  EXPECT_EQ(TCPRD9i::BlackboardVar<int64_t>(run.cx().variables, "free_plug_snapshot_idx"), 312);
}

TEST(SnapshotOps, SnapshotsAreCopiedFromTheLiveOneAndRenumbered) {
  OpRun run("INSERT INTO snapshot VALUES (-1, -1, 'Live', '', 100);"
            "INSERT INTO snapshot VALUES (5, 3, 'Five', 'n5', 90);"
            "INSERT INTO snapshot VALUES (9, 1, 'Nine', 'n9', -1);");
  run.Run({18, 19});
  EXPECT_EQ(run.Rows("SELECT id, number, name, note, tempo, typeof(tempo) FROM snapshot ORDER BY id"),
            (Rows{{"-2", "-2", "Backup", "", "100", "real"},
                  {"-1", "-1", "Live", "", "100", "real"},
                  {"5", "1", "Five", "n5", "90", "real"},
                  {"9", "0", "Nine", "n9", "120", "real"}}));
  EXPECT_EQ(SnapshotNumberMap, (SnapshotNumberMapType{{5, 3}, {9, 1}}));

  for (const char* id : {"5", "9"}) {
    EXPECT_EQ(run.One(std::string("SELECT COUNT(*) FROM snapshot_chainer WHERE snapshot_id = ") + id), "156");
    EXPECT_EQ(run.One(std::string("SELECT COUNT(*) FROM snapshot_plugin WHERE docked = 1 AND snapshot_id = ") + id),
              "156");
    // Each copy carries the live snapshot's names, presets and routes.
    EXPECT_EQ(run.One(std::string("SELECT COUNT(*) FROM snapshot_chainer a JOIN snapshot_chainer b ON "
                                  "a.chainer_id = b.chainer_id AND b.snapshot_id = -1 WHERE a.snapshot_id = ") +
                      id + " AND a.name = b.name AND a.internal_routes_id = b.internal_routes_id"),
              "156");
    EXPECT_EQ(run.One(std::string("SELECT COUNT(*) FROM snapshot_plugin a JOIN snapshot_plugin b ON "
                                  "a.plug_id = b.plug_id AND b.snapshot_id = -1 WHERE a.snapshot_id = ") +
                      id + " AND a.preset_id = b.preset_id"),
              "156");
  }
  EXPECT_EQ(TCPRD9i::BlackboardVar<int64_t>(run.cx().variables, "free_plug_snapshot_idx"), 624);
  // The counting triggers saw the copies: 8 after the template, 4 more per copy.
  EXPECT_EQ(run.One("SELECT ref_count FROM plugin_preset WHERE id = 1"), "16");
  EXPECT_EQ(run.IntegrityProblems(), "");
}

TEST(SnapshotOps, ANonIntegerTempoIsRefused) {
  OpRun run("INSERT INTO snapshot VALUES (-1, -1, 'Live', '', 'fast');");
  EXPECT_THROW(run.Run({18}), boost::bad_any_cast);
}

}  // namespace
