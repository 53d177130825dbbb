// Ops 22 to 26 over tiny rack sources and the 3.2 template.
#include "single_op_runner.h"

#include <boost/any.hpp>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace TCPRD9i;
using rack_ops_test::SingleOpRunner;

namespace {

// Rack 0 with its own plug 10, a docked plug-in 11 and a floating one 12.
const char kPlugs[] =
    "INSERT INTO rack (id, number, name) VALUES (1, 0, 'Vocal');"
    "INSERT INTO plug (id, chainer_id, slot, plugin_name, plugin_id, disabled, side_chain, recall_safe, hot_plugin, "
    "vendor_name, docked, left, top) VALUES "
    "(10, 1, -1, 'Tiercel', 'TCTS', 0, 0, 0, -1, '', 1, NULL, NULL),"
    "(11, 1, 0, 'EQ', 'EQ01', 0, 0, 0, -1, '', 1, 5, 6),"
    "(12, 1, 1, 'Comp', 'CP01', 0, 0, 0, -1, '', 0, 30, 40);"
    "INSERT INTO snapshot (id, number, name, note, tempo) VALUES (-1, -1, 'Active', '', -1), (5, 0, 'Song', '', -1);";

// The destination's side of ops 18 to 21: snapshot 5 and plugs 156, 157.
const char kDestination[] =
    "PRAGMA foreign_keys = ON;"
    "INSERT INTO snapshot (id, number, name, note, info) VALUES (5, 0, 'Song', '', '');"
    "INSERT INTO plug (id, chainer_id, slot, plugin_name, plugin_id, disabled, side_chain) VALUES "
    "(156, 0, 0, 'EQ', 'EQ01', 0, 0), (157, 0, 1, 'Comp', 'CP01', 0, 0);";

// Source plug 10, the rack's own plug, maps to destination plug 0, and plugs 11 and 12 map to 156
// and 157. Presets 7 and 8 map to 1 and 0. New states start at id 312, right after the template's
// 312 states.
void SeedPlugsAndPresets(OpCx& cx) {
  cx.id_maps["plug"].Set(10, 0);
  cx.id_maps["plug"].Set(11, 156);
  cx.id_maps["plug"].Set(12, 157);
  cx.id_maps["plugin_preset"].Set(7, 1);
  cx.id_maps["plugin_preset"].Set(8, 0);
  cx.variables["free_plug_snapshot_idx"] = int64_t(312);
}

// Tracing op 22: state 2 (plug 11→156, preset 7→1, mute) becomes 312; state 4 (plug 10→0, setup 1
// stored as -1) becomes 313; state 9 (plug 12→157, preset 8→0, bypass, not docked) becomes 314.
TEST(SnapshotPluginOpsTest, StatesTakeFreeIdsMappedPlugsAndWindowPositions) {
  SingleOpRunner runner(std::string(kPlugs) +
                            "INSERT INTO snapshot_plugin (id, plug_id, snapshot_id, bypass, mute, preset_id, "
                            "setup_type_id, hot_plugin) VALUES "
                            "(9, 12, 5, 1, 0, 8, 0, -1), (2, 11, -1, 0, 1, 7, 0, -1), (4, 10, 5, 0, 0, 7, 1, -1);",
                        kDestination);
  runner.Run({22}, SeedPlugsAndPresets);
  // Three states starting at 312 leave the next free id at 315.
  EXPECT_EQ(boost::any_cast<int64_t>(runner.context().variables["free_plug_snapshot_idx"]), 315);
  EXPECT_EQ(runner.context().id_maps["snapshot_plugin"].At(2), 312);
  EXPECT_EQ(runner.context().id_maps["snapshot_plugin"].At(9), 314);
  const char* const rows =
      "SELECT id || ':' || plug_id || ',' || preset_id || ',' || snapshot_id || ',' || setup_type_id || ',' || "
      "bypass || mute || docked || ',' || IFNULL(fw_posx, 'N') || ',' || IFNULL(fw_posy, 'N') FROM "
      "snapshot_plugin WHERE id >= 312 ORDER BY id";
  // Source ids 2, 4, 9 in ascending order; the own plug's state lands on the
  // chainer's own plug with both setups; only the floating plug-in has a position.
  EXPECT_EQ(runner.DestColumn(rows), "312:156,1,-1,0,011,N,N|313:0,1,5,-1,001,N,N|314:157,0,5,0,100,30,40");
}

// After op 22, states 1, 2 and 3 become 312, 313 and 314. State 2 keeps setup 1 and op 23 removes
// it. State 3 is on the own plug, so its setup became -1 and it stays. That leaves 312 and 314.
TEST(SnapshotPluginOpsTest, SecondSetupStatesGoAndIncompleteStateRemovalKeepsTheRest) {
  SingleOpRunner runner(std::string(kPlugs) +
                            "INSERT INTO snapshot_plugin (id, plug_id, snapshot_id, bypass, mute, preset_id, "
                            "setup_type_id, hot_plugin) VALUES "
                            "(1, 11, -1, 0, 0, 7, 0, -1), (2, 11, -1, 0, 0, 7, 1, -1), (3, 10, -1, 0, 0, 7, 1, -1);",
                        kDestination);
  runner.Run({22, 23, 26, 26}, SeedPlugsAndPresets);  // op 26 twice: its temporary table is gone again
  EXPECT_EQ(runner.Dest("SELECT COUNT(*) FROM snapshot_plugin WHERE setup_type_id > 0"), "0");
  EXPECT_EQ(runner.Dest("SELECT group_concat(id) FROM (SELECT id FROM snapshot_plugin WHERE id >= 312 ORDER BY id)"),
            "312,314");
  // The template's 312 states are all kept.
  EXPECT_EQ(runner.Dest("SELECT COUNT(*) FROM snapshot_plugin"), "314");
  // A foreign_key_check that returns no row reports no dangling reference after the deletions.
  EXPECT_EQ(runner.Dest("PRAGMA foreign_key_check"), "<none>");
}

const char kHotStates[] =
    "INSERT INTO snapshot_plugin (id, plug_id, snapshot_id, bypass, mute, preset_id, setup_type_id, hot_plugin) "
    "VALUES (1, 11, -1, 0, 0, 7, 0, 3),"   // live snapshot: hot plug-in 3 is plug 156
    "(2, 10, 5, 0, 0, 7, 0, 4),"           // the rack's own plug: no hot plug-in row
    "(3, 12, 5, 0, 0, 7, 1, -1),"          // snapshot 5 met first: a row of -1
    "(4, 11, 5, 0, 0, 7, 0, 1),"           // then its hot plug-in 1
    "(5, 12, -1, 0, 0, 7, 0, -1);";        // a known snapshot without a number: nothing to write

// Only two snapshots get a row: the live snapshot -1, with hot plug-in 3 set to plug 156, and
// snapshot 5, with hot plug-in 1 set to 156. Every other slot holds -1.
TEST(SnapshotPluginOpsTest, HotPluginsGetOneRowPerSnapshot) {
  SingleOpRunner runner(std::string(kPlugs) + kHotStates, kDestination);
  runner.Run({24}, SeedPlugsAndPresets);
  std::string columns = "id || ':' || snapshot_id";
  // The loop adds the hp_1_plug_id to hp_12_plug_id columns in order, so each row lists
  // snapshot_id followed by its twelve plugs.
  for (int k = 1; k <= 12; ++k) columns += " || ',' || hp_" + std::to_string(k) + "_plug_id";
  EXPECT_EQ(runner.DestColumn("SELECT " + columns + " FROM snapshot_hot_plugins ORDER BY id"),
            "1:-1,-1,-1,156,-1,-1,-1,-1,-1,-1,-1,-1,-1|2:5,156,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1");
}

// Hot snapshot -1 points at snapshot 5, so recalled_snapshot takes snapshot 5's number, 0. A third
// row for snapshot -1 copies snapshot 5's hot plug-ins (hp_1 = 156). Entry 0, which is NULL, adds
// nothing.
TEST(SnapshotPluginOpsTest, TheRecalledSnapshotAndItsHotPluginsReachTheLiveSnapshot) {
  SingleOpRunner runner(std::string(kPlugs) + kHotStates + "INSERT INTO hot_snapshots VALUES (-1, 5), (0, NULL);",
                        kDestination);
  runner.Run({24, 25}, SeedPlugsAndPresets);
  EXPECT_EQ(runner.Dest("SELECT number FROM recalled_snapshot"), "0");
  EXPECT_EQ(runner.DestColumn("SELECT id || ':' || snapshot_id || ',' || hp_1_plug_id || ',' || hp_3_plug_id FROM "
                              "snapshot_hot_plugins ORDER BY id"),
            "1:-1,-1,156|2:5,156,-1|3:-1,156,-1");
}

// With the live entry NULL, op 25 leaves the template's recalled number -1 and its single hot
// plug-in row.
TEST(SnapshotPluginOpsTest, NoRecalledSnapshotLeavesTheTemplatesRow) {
  SingleOpRunner runner(std::string(kPlugs) + "INSERT INTO hot_snapshots VALUES (-1, NULL), (0, 5);", kDestination);
  runner.Run({25});
  EXPECT_EQ(runner.Dest("SELECT number FROM recalled_snapshot"), "-1");
  EXPECT_EQ(runner.Dest("SELECT COUNT(*) FROM snapshot_hot_plugins"), "1");
}

// The Run call must throw before FAIL is reached. Only the message's tail is matched, because its
// start depends on the plug.
TEST(SnapshotPluginOpsTest, AHotPluginNumberOutsideOneToTwelveIsRefused) {
  SingleOpRunner runner(std::string(kPlugs) +
                            "INSERT INTO snapshot_plugin (id, plug_id, snapshot_id, bypass, mute, preset_id, "
                            "setup_type_id, hot_plugin) VALUES (1, 11, -1, 0, 0, 7, 0, 13);",
                        kDestination);
  try {
    runner.Run({24}, SeedPlugsAndPresets);
    FAIL();
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("in snapshot id -1 has the hot plug-in number 13; a mixer session "
                                             "holds hot plug-ins 1 to 12, or -1 for none"),
              std::string::npos)
        << error.what();
  }
}

// Preset 99 is not in the plugin_preset map, so the map lookup throws std::out_of_range. The exact
// text compared here is the map's own message.
TEST(SnapshotPluginOpsTest, AnUnmappedPresetIsRefused) {
  SingleOpRunner runner(std::string(kPlugs) +
                            "INSERT INTO snapshot_plugin (id, plug_id, snapshot_id, bypass, mute, preset_id, "
                            "setup_type_id, hot_plugin) VALUES (1, 11, -1, 0, 0, 99, 0, -1);",
                        kDestination);
  try {
    runner.Run({22}, SeedPlugsAndPresets);
    FAIL();
  } catch (const std::out_of_range& error) {
    EXPECT_STREQ(error.what(), "invalid map<K, T> key");
  }
}

}  // namespace
