// Ops 18 and 19: rack snapshots become mixer snapshots with copies of the
// live snapshot's rows, then are numbered from 0.
#include "op_harness.h"

#include "rack_import/tiercel_prd9i_converter.h"

#include <gtest/gtest.h>

#include <exception>
#include <stdexcept>
#include <string>

namespace {

using op_family_test::OpRun;
using Rows = std::vector<std::vector<std::string>>;

TEST(SnapshotOps, OnlyTheLiveSnapshotFillsActiveAndBackup) {
  // SnapshotNumberMap is global and survives between tests; this stale entry checks that the ops
  // empty it when only the live snapshot exists.
  SnapshotNumberMap = {{42, 7}};
  OpRun run("INSERT INTO snapshot VALUES (-1, -1, 'Live', 'a note', -1);");
  run.Run({18, 19});
  // The source tempo -1 becomes 120, and a Backup row with id and number -2 is added, carrying the
  // live snapshot's note.
  EXPECT_EQ(run.Rows("SELECT id, number, name, note, info, tempo FROM snapshot ORDER BY id"),
            (Rows{{"-2", "-2", "Backup", "a note", "", "120"}, {"-1", "-1", "Live", "a note", "", "120"}}));
  EXPECT_TRUE(SnapshotNumberMap.empty());
  // 312 rows for two snapshots is 156 per snapshot, the same count the next test checks for each
  // copy, and the free index starts right after them.
  EXPECT_EQ(run.One("SELECT COUNT(*) FROM snapshot_plugin"), "312");
  EXPECT_EQ(TCPRD9i::BlackboardVar<int64_t>(run.cx().variables, "free_plug_snapshot_idx"), 312);
}

TEST(SnapshotOps, SnapshotsAreCopiedFromTheLiveOneAndRenumbered) {
  OpRun run("INSERT INTO snapshot VALUES (-1, -1, 'Live', '', 100);"
            "INSERT INTO snapshot VALUES (5, 3, 'Five', 'n5', 90);"
            "INSERT INTO snapshot VALUES (9, 1, 'Nine', 'n9', -1);");
  run.Run({18, 19});
  // typeof shows that tempo is stored as real even though the source held integers, and Nine's -1
  // became 120.
  EXPECT_EQ(run.Rows("SELECT id, number, name, note, tempo, typeof(tempo) FROM snapshot ORDER BY id"),
            (Rows{{"-2", "-2", "Backup", "", "100", "real"},
                  {"-1", "-1", "Live", "", "100", "real"},
                  {"5", "1", "Five", "n5", "90", "real"},
                  {"9", "0", "Nine", "n9", "120", "real"}}));
  // The map keeps each snapshot's rack number from before renumbering: 5 had 3 and 9 had 1, which
  // is why the table gives Nine 0 and Five 1.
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
  // 624 = 312 + 2 × 156: the free index moved past the rows added for snapshots 5 and 9.
  EXPECT_EQ(TCPRD9i::BlackboardVar<int64_t>(run.cx().variables, "free_plug_snapshot_idx"), 624);
  // The counting triggers saw the copies: 8 after the template, 4 more per copy.
  EXPECT_EQ(run.One("SELECT ref_count FROM plugin_preset WHERE id = 1"), "16");
  EXPECT_EQ(run.IntegrityProblems(), "");
}

// The interpreter names the op and row; the cast failure stays nested.
TEST(SnapshotOps, ANonIntegerTempoIsRefused) {
  // The tempo 'fast' is text where op 18 reads a number, so the run fails inside that op.
  OpRun run("INSERT INTO snapshot VALUES (-1, -1, 'Live', '', 'fast');");
  try {
    run.Run({18});
    FAIL();
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("(snapshots), row id -1 of table snapshot: a value the op reads is "
                                              "NULL or of another type"),
              std::string::npos)
        << error.what();
    EXPECT_THROW(std::rethrow_if_nested(error), boost::bad_any_cast);
  }
}

// Numbers the mixer's external snapshot id cannot hold are refused.
TEST(SnapshotOps, RackSnapshotNumbersOutsideZeroTo2047AreRefused) {
  // -5 and 2048 lie just outside 0 to 2047, one on each side of the range, and each number gets
  // its own OpRun and scratch folder.
  for (const char* number : {"-5", "2048"}) {
    OpRun run(std::string("INSERT INTO snapshot VALUES (-1, -1, 'Live', '', -1);"
                          "INSERT INTO snapshot VALUES (4, ") + number + ", 'Odd', '', -1);");
    try {
      run.Run({18, 19});
      ADD_FAILURE() << number;
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(std::string("snapshot \"Odd\" (id 4) has the number ") + number +
                                               "; rack snapshot numbers must be 0 to 2047"),
                std::string::npos)
          << error.what();
    }
  }
}

// The backup and live snapshots keep their numbers however low a converted
// snapshot's number is.
TEST(SnapshotOps, RenumberingLeavesBackupAndLiveInPlace) {
  OpRun run("INSERT INTO snapshot VALUES (-1, -1, 'Live', '', -1);"
            "INSERT INTO snapshot VALUES (4, 7, 'Four', '', -1);");
  run.Run({18});
  // The row inserted between the two runs has a number below any valid rack number. Op 19 still
  // gives it 0, while Backup and Live stay at -2 and -1.
  run.destination().ExecuteSQL("INSERT INTO snapshot (id, number, name, tempo) VALUES (6, -5, 'Six', 120)");
  run.Run({19});
  EXPECT_EQ(run.Rows("SELECT id, number FROM snapshot ORDER BY id"),
            (Rows{{"-2", "-2"}, {"-1", "-1"}, {"4", "1"}, {"6", "0"}}));
  // The map holds each non-live snapshot's number from before renumbering, including the -5 of the
  // row inserted by hand.
  EXPECT_EQ(SnapshotNumberMap, (SnapshotNumberMapType{{4, 7}, {6, -5}}));
}

}  // namespace
