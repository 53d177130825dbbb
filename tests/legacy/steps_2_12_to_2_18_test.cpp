// Schema steps between 2.12 and 2.18 (but the talk-back pair) on the small
// 2.12 fixture: each step's rows and table forms, failures that leave the
// session as it was, and the walk up and back down through the built
// library with the source untouched.
#include <gtest/gtest.h>

#include <string>

#include "legacy/steps/steps_2_12_to_2_18.h"
#include "legacy_session.h"
#include "legacy_step_runner.h"
#include "support/scratch.h"

namespace {

using namespace gimbal;
using legacy_test::Exec;
using legacy_test::IntegrityCheck;
using legacy_test::Rows;
using legacy_test::RunSteps;

class LegacySteps212To218 : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ko_test::ScratchDir();
    path_ = dir_ + "/s.db";
    legacy_test::MakeFromFixture(path_, "legacy_session_2_12.sql");
  }
  // Indexes and triggers of a table with their texts.
  std::string Schema(const std::string& table) {
    return Rows(path_, "SELECT type, name, sql FROM sqlite_master WHERE tbl_name = '" + table +
                           "' AND type != 'table' ORDER BY type, name");
  }

  std::string dir_;
  std::string path_;
};

TEST_F(LegacySteps212To218, PostPanModeComesAndGoes) {
  RunSteps(path_, {Upgrade_2_12_to_2_13});
  // The upgrade adds mode 4 after the fixture's mode 3, and the downgrade removes only that row.
  EXPECT_EQ(Rows(path_, "SELECT id, name FROM cue_alternate_modes WHERE id >= 3 ORDER BY id"),
            "3|PrePan\n4|PostPan\n");
  RunSteps(path_, {Downgrade_2_13_to_2_12});
  // Rows ends every row with a newline, so "0\n" is a single row holding a count of zero.
  EXPECT_EQ(Rows(path_, "SELECT count(*) FROM cue_alternate_modes WHERE id = 4"), "0\n");
  EXPECT_EQ(IntegrityCheck(path_), "ok");
}

TEST_F(LegacySteps212To218, PresetNameAndMainDawComeAndGoKeepingRowsIndexesAndTriggers) {
  const std::string rows_before =
      Rows(path_, "SELECT * FROM snapshot_chainer ORDER BY id");
  const std::string schema_before = Schema("snapshot_chainer");
  RunSteps(path_, {Upgrade_2_13_to_2_14});
  // A single distinct value that prints as empty: the new column starts empty on every existing
  // row.
  EXPECT_EQ(Rows(path_, "SELECT DISTINCT preset_name FROM snapshot_chainer"), "\n");
  EXPECT_EQ(Rows(path_, "SELECT count(*) FROM main_daw"), "0\n");
  // At most one row, with id 0.
  Exec(path_, "INSERT INTO main_daw (id, daw_id) VALUES (0, 1)");
  EXPECT_THROW(Exec(path_, "INSERT INTO main_daw (id, daw_id) VALUES (1, 1)"), std::exception);
  // Giving row 3 a preset name makes the downgrade drop a column that holds data and still give
  // back rows_before.
  Exec(path_, "UPDATE snapshot_chainer SET preset_name = 'p' WHERE id = 3");

  RunSteps(path_, {Downgrade_2_14_to_2_13});
  // Both the rows and the index and trigger texts must match the snapshot taken before the
  // upgrade, so the downgrade has to return the table to its 2.13 form.
  EXPECT_EQ(Rows(path_, "SELECT * FROM snapshot_chainer ORDER BY id"), rows_before);
  EXPECT_EQ(Schema("snapshot_chainer"), schema_before);
  EXPECT_EQ(Rows(path_, "SELECT count(*) FROM sqlite_master WHERE name = 'main_daw'"), "0\n");
  EXPECT_EQ(IntegrityCheck(path_), "ok");
  // The re-created triggers still count.
  Exec(path_, "DELETE FROM snapshot_chainer WHERE id = 1");
  // The delete fires a trigger that lowers routes row -1's count; 11 is the count expected once
  // row 1's reference is gone.
  EXPECT_EQ(Rows(path_, "SELECT ref_count FROM internal_routes WHERE id = -1"), "11\n");
}

TEST_F(LegacySteps212To218, SurfaceDataAndAutomixTypes) {
  // Cluster types 19 and 20 and the surface_data table are checked only after both steps; the
  // downgrade pair runs in the reverse order.
  RunSteps(path_, {Upgrade_2_14_to_2_15, Upgrade_2_15_to_2_16});
  EXPECT_EQ(Rows(path_, "SELECT id, name FROM cluster_type WHERE id >= 19 ORDER BY id"),
            "19|AutoMix\n20|AutomixAll\n");
  Exec(path_, "INSERT INTO surface_data VALUES (1, 'd', '1.0', 'm', 'x')");
  // The second insert is refused, so surface_data keeps a single row.
  EXPECT_THROW(Exec(path_, "INSERT INTO surface_data VALUES (2, 'd', '2.0', 'm', 'y')"),
               std::exception);
  RunSteps(path_, {Downgrade_2_16_to_2_15, Downgrade_2_15_to_2_14});
  EXPECT_EQ(Rows(path_, "SELECT count(*) FROM cluster_type WHERE id >= 19"), "0\n");
  EXPECT_EQ(Rows(path_, "SELECT count(*) FROM sqlite_master WHERE name = 'surface_data'"), "0\n");
  EXPECT_EQ(IntegrityCheck(path_), "ok");
}

TEST_F(LegacySteps212To218, AutomixTypeAlreadyThereFailsAndRollsBack) {
  Exec(path_, "INSERT INTO cluster_type VALUES (19, 'Mine')");
  const std::string before = ko_test::ReadFileBytes(path_);
  // With id 19 already taken, the 2.15 -> 2.16 step fails. The file bytes match afterwards, so the
  // 2.14 -> 2.15 step's writes were undone too: RunSteps keeps all its steps or none of them.
  EXPECT_THROW(RunSteps(path_, {Upgrade_2_14_to_2_15, Upgrade_2_15_to_2_16}), std::exception);
  EXPECT_EQ(ko_test::ReadFileBytes(path_), before);
}

TEST_F(LegacySteps212To218, SideChainRoutesBecomePlugSidechainsAndBack) {
  // Into slot 2 of chainer (8, 0), whose plug there is 42; and into an
  // empty slot of the same chainer.
  Exec(path_,
       "INSERT INTO routes VALUES (10, 3, 0, 1, 5, 2, 1, 7, 2, 8, 0, 4, 2, 0, 0, 1),"
       " (11, 0, 0, 0, 5, 2, 1, 7, 2, 8, 0, 4, 6, 0, 0, 1)");
  // Only route 10 finds a plug in its target slot. Route 11's slot is empty, so it gives no
  // plug_sidechain row, and neither route stays in routes with destination assignment type 1.
  RunSteps(path_, {Upgrade_2_17_to_2_18});
  EXPECT_EQ(Rows(path_, "SELECT plug_id, AsgnType, ControlType, TrackType, TrackHandle, SectionType,"
                        " SectionIndex, ChannelIndex, controlID FROM plug_sidechain"),
            "42|2|1|0|1|5|2|1|7\n");
  EXPECT_EQ(Rows(path_, "SELECT count(*) FROM routes WHERE dst_asgn_type = 1"), "0\n");
  // The plug that receives the feed gets side_chain = 1.
  EXPECT_EQ(Rows(path_, "SELECT id FROM plug WHERE side_chain = 1"), "42\n");
  EXPECT_EQ(IntegrityCheck(path_), "ok");

  // Plug 43 is marked without a stored feed. This checks that the downgrade rebuilds routes only
  // from plug_sidechain rows and clears the mark where there is none.
  Exec(path_, "UPDATE plug SET side_chain = 1 WHERE id = 43");
  RunSteps(path_, {Downgrade_2_18_to_2_17});
  // The rebuilt route has status 0 and -1 for the destination channel and control.
  EXPECT_EQ(Rows(path_, "SELECT status, src_cluster_type, src_cluster_type_index, src_section_type,"
                        " src_section_index, src_channel_index, src_control_id, src_asgn_type,"
                        " dst_cluster_type, dst_cluster_type_index, dst_section_type,"
                        " dst_section_index, dst_channel_index, dst_control_id, dst_asgn_type"
                        " FROM routes WHERE id > 2"),
            "0|0|1|5|2|1|7|2|8|0|4|2|-1|-1|2\n");
  // Plug 42 still has its side-chain source, now as a route; 43 has none.
  EXPECT_EQ(Rows(path_, "SELECT id FROM plug WHERE side_chain != 0"), "42\n");
  EXPECT_EQ(Rows(path_, "SELECT count(*) FROM sqlite_master WHERE name = 'plug_sidechain'"), "0\n");
  EXPECT_EQ(IntegrityCheck(path_), "ok");
}

// 2.12 -> 2.18 -> 2.12 through the built library: every step of the range,
// the talk-back pair included; the source file is never written.
TEST_F(LegacySteps212To218, WalkUpAndBackThroughBuiltLibrary) {
  // BuiltGimbal loads the built library, so this walk converts through it rather than calling the
  // step functions directly.
  legacy_test::BuiltGimbal gimbal;
  ASSERT_TRUE(gimbal.loaded());
  const std::string up = dir_ + "/up.db";
  const std::string down = dir_ + "/down.db";
  // The source bytes are kept to show that Convert never writes the file it reads.
  const std::string source_bytes = ko_test::ReadFileBytes(path_);
  // Names of every table, index and trigger, and the columns of every table.
  const char kTables[] =
      "SELECT m.type, m.name, c.name, c.type, c.\"notnull\", c.dflt_value, c.pk "
      "FROM sqlite_master AS m LEFT JOIN pragma_table_info(m.name) AS c "
      "WHERE m.name NOT LIKE 'sqlite_%' ORDER BY m.name, c.cid";
  // The LEFT JOIN keeps indexes and triggers as rows without columns. The snapshot therefore
  // covers every object's name and each table's column names, types, NOT NULL flags, defaults and
  // key positions.
  const std::string tables_before = Rows(path_, kTables);

  // Convert returns 1 when the conversion succeeds.
  ASSERT_EQ(gimbal.Convert(path_, up, 2, 18), 1);
  EXPECT_EQ(Rows(up, "SELECT schema_version_major, schema_version_minor FROM info"), "2|18\n");
  // One table from each step in the range that adds one: 2.14, 2.15, 2.17 and 2.18.
  EXPECT_EQ(Rows(up, "SELECT count(*) FROM sqlite_master WHERE name IN ('main_daw', "
                     "'surface_data', 'plug_sidechain', 'global_plugin_specific_data')"),
            "4\n");
  EXPECT_EQ(IntegrityCheck(up), "ok");
  EXPECT_EQ(ko_test::ReadFileBytes(path_), source_bytes);

  const std::string up_bytes = ko_test::ReadFileBytes(up);
  ASSERT_EQ(gimbal.Convert(up, down, 2, 12), 1);
  // Converting down also leaves its own source, up.db, byte for byte as it was.
  EXPECT_EQ(ko_test::ReadFileBytes(up), up_bytes);
  EXPECT_EQ(Rows(down, "SELECT schema_version_major, schema_version_minor FROM info"), "2|12\n");
  // After the round trip, every table, index, trigger and column matches the starting file.
  EXPECT_EQ(Rows(down, kTables), tables_before);
  for (const char* table : {"cue_alternate_modes", "cluster_type", "snapshot_chainer",
                            "internal_routes", "routes", "plug"})
    EXPECT_EQ(Rows(down, std::string("SELECT * FROM ") + table + " ORDER BY 1"),
              Rows(path_, std::string("SELECT * FROM ") + table + " ORDER BY 1"))
        << table;
  EXPECT_EQ(IntegrityCheck(down), "ok");
}

}  // namespace
