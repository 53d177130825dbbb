// Walks of the built library on the 2.12 session that also runs the whole
// chain to 3.20 (legacy_session_2_12_whole_chain.sql): down to 1.3 with a
// delay-group chainer, 2.18 down to 2.17 with a side-chain feed, and 2.16
// without the row of the empty routes text up to 2.18. Every stop passes
// SQLite's integrity and foreign-key checks over the whole file.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "legacy/legacy_session.h"
#include "step_session.h"
#include "support/scratch.h"

namespace {

using namespace legacy_steps_test;

std::string Session_2_12() {
  const std::string path = ko_test::ScratchDir() + "/session_2_12.db";
  LoadFixture("step_3_1_session_2_18.sql", path);
  LoadFixture("legacy_session_2_12_whole_chain.sql", path);
  return path;
}

void ExpectSound(sqlite3* db) {
  EXPECT_EQ(IntegrityCheck(db), "ok");
  EXPECT_EQ(Rows(db, "PRAGMA foreign_key_check"), "");
}

// A 1.3 session has no chainer of cluster type 17 and no snapshot numbered
// -2: both leave with the plug-ins and snapshot states that hang on them;
// everything else stays, and the stored assignments come back as routes.
TEST(WholeChainSessionWalk, To1_3WithoutTheDelayGroupChainer) {
  BuiltLibrary library;
  const std::string source = Session_2_12();
  const std::string target = source + ".1_3.db";
  ASSERT_EQ(library.Convert(source, target, 1, 3), 1);
  StepSession original(source);
  StepSession s(target);
  sqlite3* db = s.db();
  EXPECT_EQ(Rows(db, "SELECT schema_version_major, schema_version_minor FROM info"), "1|3");
  ExpectSound(db);
  EXPECT_EQ(Rows(db, "SELECT count(*) FROM cluster_type WHERE id = 17"), "0");
  const char kChainers[] = "SELECT id, name, cluster_type, cluster_type_index FROM chainer ORDER BY id";
  EXPECT_EQ(Rows(db, kChainers), Rows(original.db(), std::string(kChainers) + " LIMIT 8"));
  const char kPlugs[] =
      "SELECT id, chainer_id, slot, plugin_name, plugin_id, disabled, side_chain, hot_plugin, "
      "vendor_name FROM plug WHERE chainer_id != 8 ORDER BY id";
  EXPECT_EQ(Rows(db, kPlugs), Rows(original.db(), kPlugs));
  EXPECT_EQ(Rows(db, "SELECT count(*) FROM plug WHERE chainer_id = 8"), "0");
  const char kStates[] =
      "SELECT plug_id, preset_id, snapshot_id FROM snapshot_plugin WHERE snapshot_id > -2 AND "
      "plug_id != 8 ORDER BY plug_id, snapshot_id";
  EXPECT_EQ(Rows(db, "SELECT plug_id, preset_id, snapshot_id FROM snapshot_plugin "
                     "ORDER BY plug_id, snapshot_id"),
            Rows(original.db(), kStates));
  EXPECT_EQ(Rows(db, "SELECT id, name FROM snapshot ORDER BY id"),
            "-1|Active;0|Intro;1|Verse;2|Chorus");
  // The live assignments: Ch 1 -> MuteGp:1, Ch 2 -> Grp 1 and MuteGp:0.
  EXPECT_EQ(Rows(db, "SELECT src_cluster_type, src_cluster_type_index, src_section_type, "
                     "src_control_id, src_asgn_type, dst_cluster_type, dst_cluster_type_index, "
                     "dst_section_type, dst_control_id, dst_asgn_type FROM routes WHERE "
                     "dst_cluster_type IN (1, 13) ORDER BY src_cluster_type_index, dst_cluster_type"),
            "0|0|7|11|1|13|1|7|11|2;0|1|1|4|2|1|2|0|9|2;0|1|1|4|2|13|0|7|11|2");
}

// A 2.15 session has no automixer cluster types: a 2.16 session's chainers of
// both leave on the way down with their plug-ins, plug-in states and
// snapshot chainers; every other chainer stays.
TEST(WholeChainSessionWalk, AutomixerChainersLeaveBelow2_16) {
  BuiltLibrary library;
  const std::string source = Session_2_12();
  const std::string at_2_16 = source + ".2_16.db";
  ASSERT_EQ(library.Convert(source, at_2_16, 2, 16), 1);
  legacy_test::Exec(at_2_16,
                    "INSERT INTO chainer VALUES (9, 'AutoMix 1', 19, 0, 0), (10, 'AutoMix All', 20, 0, 0);"
                    "INSERT INTO plug (id, chainer_id, slot, plugin_name, plugin_id, disabled, "
                    "side_chain) VALUES (21, 9, 0, 'Gate', 78, 0, 0), (22, 10, 0, 'Gate', 78, 0, 0);"
                    "INSERT INTO snapshot_plugin (plug_id, preset_id, snapshot_id, setup_type_id, "
                    "bypass, mute) SELECT plug.id, 0, snapshot.id, -1, 0, 0 FROM plug, snapshot "
                    "WHERE plug.id IN (21, 22);"
                    "INSERT INTO snapshot_chainer (chainer_id, snapshot_id, name, internal_routes_id) "
                    "SELECT chainer.id, snapshot.id, chainer.name, -1 FROM chainer, snapshot "
                    "WHERE chainer.id IN (9, 10);");
  const char kChainers[] = "SELECT id, name, cluster_type FROM chainer ORDER BY id";
  std::string chainers;
  {
    StepSession s(at_2_16);
    ExpectSound(s.db());
    chainers = Rows(s.db(), std::string(kChainers));
  }
  for (int minor : {15, 12}) {
    SCOPED_TRACE(minor);
    const std::string target = at_2_16 + "." + std::to_string(minor) + ".db";
    ASSERT_EQ(library.Convert(at_2_16, target, 2, minor), 1);
    StepSession s(target);
    sqlite3* db = s.db();
    ExpectSound(db);
    EXPECT_EQ(Rows(db, "SELECT count(*) FROM cluster_type WHERE id IN (19, 20)"), "0");
    EXPECT_EQ(Rows(db, kChainers) + ";9|AutoMix 1|19;10|AutoMix All|20", chainers);
    EXPECT_EQ(Rows(db, "SELECT count(*) FROM plug WHERE id IN (21, 22)"), "0");
    EXPECT_EQ(Rows(db, "SELECT count(*) FROM snapshot_plugin WHERE plug_id IN (21, 22)"), "0");
    EXPECT_EQ(Rows(db, "SELECT count(*) FROM snapshot_chainer WHERE chainer_id IN (9, 10)"), "0");
    EXPECT_EQ(Rows(db, kRefCountsOff), "0");
  }
}

// 2.18 keeps the side-chain feed of the compressor (plug 20) in
// plug_sidechain; 2.17 has it as a route again, and the plug keeps its mark.
TEST(WholeChainSessionWalk, SideChainMarkSurvives2_18To2_17) {
  BuiltLibrary library;
  const std::string source = Session_2_12();
  const std::string up = source + ".2_18.db", down = source + ".2_17.db", again = source + ".again.db";
  const char kSideChains[] =
      "SELECT plug_id, AsgnType, ControlType, TrackType, TrackHandle, SectionType, SectionIndex, "
      "ChannelIndex, controlID FROM plug_sidechain";
  const char kMarked[] = "SELECT id FROM plug WHERE side_chain != 0 ORDER BY id";
  ASSERT_EQ(library.Convert(source, up, 2, 18), 1);
  std::string side_chains;
  {
    StepSession s(up);
    ExpectSound(s.db());
    side_chains = Rows(s.db(), kSideChains);
    EXPECT_EQ(side_chains, "20|1|1|10|1|5|2|1|7");
    EXPECT_EQ(Rows(s.db(), kMarked), "20");
  }
  ASSERT_EQ(library.Convert(up, down, 2, 17), 1);
  {
    StepSession s(down);
    ExpectSound(s.db());
    EXPECT_EQ(Rows(s.db(), kMarked), "20");
    EXPECT_EQ(Rows(s.db(), "SELECT src_cluster_type, src_cluster_type_index, src_section_type, "
                           "src_section_index, src_channel_index, src_control_id, src_asgn_type, "
                           "dst_cluster_type, dst_cluster_type_index, dst_section_type, "
                           "dst_section_index, dst_channel_index, dst_control_id, dst_asgn_type "
                           "FROM routes WHERE dst_section_type = 4"),
              "10|1|5|2|1|7|1|0|0|4|0|-1|-1|1");
  }
  ASSERT_EQ(library.Convert(down, again, 2, 18), 1);
  StepSession s(again);
  EXPECT_EQ(Rows(s.db(), kSideChains), side_chains);
  EXPECT_EQ(Rows(s.db(), kMarked), "20");
}

// A 2.16 session whose chainers without assignments use the archive of none
// (as Ferrule writes it) has no row of the empty text; the talk-back step
// inserts it, at id -1 or, when another text holds -1, at a new id, before
// pointing the talk-back chainer at it.
TEST(WholeChainSessionWalk, From2_16WithoutTheEmptyRoutesRowTo2_18) {
  const char kNone[] = "'22 serialization::archive 10 0 0 0 0'";
  const struct {
    const char* name;
    std::string sql;  // replaces the row of the empty text
    const char* empty_row_id;
  } cases[] = {
      {"archive of none at id -9",
       std::string("DELETE FROM internal_routes WHERE id = -1;"
                   "INSERT INTO internal_routes VALUES (-9, 'none', 0, ") + kNone + ");"
                   "UPDATE snapshot_chainer SET internal_routes_id = -9 WHERE internal_routes_id = -1;",
       "-1"},
      {"archive of none at id -1",
       std::string("DELETE FROM internal_routes WHERE id = -1;"
                   "INSERT INTO internal_routes SELECT -1, 'none', count(*), ") + kNone +
           " FROM snapshot_chainer WHERE internal_routes_id = -1;",
       "6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BuiltLibrary library;
    const std::string source = Session_2_12();
    const std::string at_2_16 = source + ".2_16.db", up = source + ".2_18.db";
    ASSERT_EQ(library.Convert(source, at_2_16, 2, 16), 1);
    legacy_test::Exec(at_2_16, c.sql);
    {
      StepSession s(at_2_16);
      ExpectSound(s.db());
      EXPECT_EQ(Rows(s.db(), "SELECT count(*) FROM internal_routes WHERE routes = ''"), "0");
    }
    ASSERT_EQ(library.Convert(at_2_16, up, 2, 18), 1);
    StepSession s(up);
    sqlite3* db = s.db();
    ExpectSound(db);
    EXPECT_EQ(Rows(db, "SELECT id, hex(hash), ref_count FROM internal_routes WHERE routes = ''"),
              std::string(c.empty_row_id) +
                  "|C5D2460186F7233C927E7DB2DCC703C0E500B653CA82273B7BFAD8045D85A470|4");
    // Every snapshot of the talk-back chainer (3) uses it.
    EXPECT_EQ(Rows(db, "SELECT DISTINCT internal_routes_id FROM snapshot_chainer WHERE "
                       "chainer_id = 3 AND snapshot_id > -2"),
              c.empty_row_id);
    EXPECT_EQ(Rows(db, kRefCountsOff), "0");
  }
}

}  // namespace
