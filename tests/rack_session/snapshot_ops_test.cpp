// Snapshot operations on a session imported from the small tcxs fixture:
// renumbering, duplicating, deleting, hot slots, pasting and recalling.
#include <gtest/gtest.h>

#include "rack_session/tcxs/tcxs_import.h"
#include "rack_test_util.h"

using namespace tc_session;
using rack_test::Exec;
using rack_test::Query;

namespace {

const std::string kFixture = std::string(KO_FIXTURES_DIR) + "/rack_session_small.tcxs";

void ImportFixture(SqliteTCSession& s) {
  rack_test::CreateRackDb(s);
  ASSERT_EQ(s.i_tcxs_import(kFixture).code, 0);
}

std::string Numbers(sqlite3* db) { return Query(db, "select group_concat(number) from (select number from snapshot order by number)"); }

}  // namespace

TEST(SnapshotOps, NumbersMoveAndCollide) {
  SqliteTCSession s;
  rack_test::CreateRackDb(s);
  for (int n = 0; n < 5; ++n) ASSERT_EQ(s.i_new_snapshot(n, "s" + std::to_string(n), "", -1).code, 0);
  EXPECT_EQ(s.i_move_allsnapshot_bynumber(2, 1).code, 0);
  EXPECT_EQ(Numbers(s.db()), "-1,0,1,3,4,5");
  std::map<int, int> clash{{0, 1}, {1, 2}};
  EXPECT_EQ(s.i_update_snapshots_number(clash).code, -1);
  EXPECT_EQ(Numbers(s.db()), "-1,0,1,3,4,5");
  std::map<int, int> fine{{0, 6}, {1, 7}};
  EXPECT_EQ(s.i_update_snapshots_number(fine).code, 0);
  EXPECT_EQ(Numbers(s.db()), "-1,3,4,5,6,7");
  EXPECT_EQ(s.i_delete_snapshot(-1).code, 0);
  EXPECT_EQ(Numbers(s.db()), "-1,3,4,5,6,7");
  EXPECT_EQ(s.i_delete_multiple_snapshots({3, 4}).code, 0);
  int count = 0, max = 0;
  EXPECT_EQ(s.i_get_snapshots_Nos(count).code, 0);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(s.i_get_max_snapshot_position(max).code, 0);
  EXPECT_EQ(max, 7);
  EXPECT_TRUE(s.i_is_snapshot_exist_by_number(5));
  EXPECT_FALSE(s.i_is_snapshot_exist_by_number(-1));
  EXPECT_TRUE(s.i_is_snapshot_exist_by_name("s4"));
  EXPECT_FALSE(s.i_is_snapshot_exist_by_name("s2"));  // was at 3
  std::vector<int> numbers{99};
  EXPECT_EQ(s.i_get_snapshot_numbers_from_name("s4", numbers).code, 0);
  EXPECT_EQ(numbers, (std::vector<int>{99, 5}));  // appended
}

// The live snapshot is never deleted, alone or among others.
TEST(SnapshotOps, DeletingSeveralSnapshotsSparesTheLiveOne) {
  SqliteTCSession s;
  ImportFixture(s);
  const std::string live = "select count(*) from snapshot_plugin where snapshot_id = -1";
  const std::string live_states = Query(s.db(), live);
  ASSERT_NE(live_states, "0");
  const std::string numbers = Numbers(s.db());
  EXPECT_EQ(s.i_delete_multiple_snapshots({-1}).code, 0);
  EXPECT_EQ(Numbers(s.db()), numbers);
  EXPECT_EQ(Query(s.db(), live), live_states);
  EXPECT_EQ(s.i_delete_multiple_snapshots({0, -1}).code, 0);
  EXPECT_EQ(Numbers(s.db()).substr(0, 3), "-1,");
  EXPECT_EQ(Query(s.db(), "select count(*) from snapshot where number = 0"), "0");
  EXPECT_EQ(Query(s.db(), live), live_states);
}

TEST(SnapshotOps, InfoDuplicateAndHotSlots) {
  SqliteTCSession s;
  ImportFixture(s);
  WSTCSnapshot info;
  info.number = 2;
  ASSERT_EQ(s.i_get_snapshot_info(info).code, 0);
  EXPECT_EQ(info.name, "Outro");
  info.number = 1;
  info.name = "kept";
  EXPECT_EQ(s.i_get_snapshot_info(info).code, 2);
  EXPECT_EQ(info.name, "kept");

  std::map<int, WSTCSnapshot> dup;
  WSTCSnapshot source;
  source.number = 0;
  source.name = "Intro copy";
  dup[5] = source;
  ASSERT_EQ(s.i_add_duplicate_snapshot(dup).code, 0);
  EXPECT_EQ(Query(s.db(), "select count(*) from snapshot_plugin sp join snapshot s on s.id = sp.snapshot_id "
                          "where s.number = 5"),
            Query(s.db(), "select count(*) from snapshot_plugin where snapshot_id = 0"));
  EXPECT_EQ(s.i_add_duplicate_snapshot(dup).code, -1);  // number 5 exists now

  int number = 0;
  EXPECT_EQ(s.i_get_snapshot_number_from_hot_number(number, -1).code, 0);
  EXPECT_EQ(number, 2);
  EXPECT_EQ(s.i_get_snapshot_number_from_hot_number(number, 3).code, 0);
  EXPECT_EQ(number, -1);
  EXPECT_EQ(s.i_get_snapshot_number_from_hot_number(number, 9).code, 2);
  EXPECT_EQ(s.i_set_hot_snapshots_snapshot_number(5, 3).code, 0);
  std::vector<HotSnapshotInfo> hot;
  ASSERT_EQ(s.i_get_hot_snapshots_info(hot).code, 0);
  EXPECT_EQ(hot.size(), 9u);
}

TEST(SnapshotOps, RecallCopiesChangedStatesAndReportsThem) {
  SqliteTCSession s;
  ImportFixture(s);
  std::map<int, std::vector<int>> changed{{42, {}}};
  EXPECT_EQ(s.i_select_snapshot(7, changed).code, 0);  // no such snapshot
  EXPECT_TRUE(changed.empty());
  EXPECT_EQ(Query(s.db(), "select snapshot_id from hot_snapshots where number = -1"), "1");

  // Intro: rack 0's slot 0 is not bypassed there (live: bypassed) and its
  // chain preset differs; rack 1's chain preset text equals the live one
  // (white space between structural elements is not kept), so it shares
  // the live preset row and is not reported.
  ASSERT_EQ(s.i_select_snapshot(0, changed).code, 0);
  EXPECT_EQ(changed, (std::map<int, std::vector<int>>{{0, {0}}}));
  EXPECT_EQ(Query(s.db(), "select bypass from snapshot_plugin where snapshot_id = -1 and plug_id = 1 "
                          "and setup_type_id = 0"),
            "0");
  // Setup B is never recalled.
  EXPECT_EQ(Query(s.db(), "select bypass, preset_id = (select id from plugin_preset where preset = 'eq-b') "
                          "from snapshot_plugin where snapshot_id = -1 and plug_id = 1 and setup_type_id = 1"),
            "0,1");
  EXPECT_EQ(Query(s.db(), "select snapshot_id from hot_snapshots where number = -1"), "0");
  // Recalling it again changes nothing more.
  ASSERT_EQ(s.i_select_snapshot(0, changed).code, 0);
  EXPECT_TRUE(changed.empty());

  // Saving copies the live states and tempo into a stored snapshot.
  ASSERT_EQ(s.i_set_tempo(120).code, 0);
  ASSERT_EQ(s.i_set_plug_mute(0, 0, true).code, 0);
  ASSERT_EQ(s.i_save_snapshot(0).code, 0);
  EXPECT_EQ(Query(s.db(), "select tempo from snapshot where number = 0"), "120");
  EXPECT_EQ(Query(s.db(), "select mute from snapshot_plugin where snapshot_id = 0 and plug_id = 1"), "1");
  EXPECT_EQ(s.i_save_snapshot(9).code, -1);
}

TEST(SnapshotOps, PasteAndNewSnapshot) {
  SqliteTCSession s;
  ImportFixture(s);
  EXPECT_EQ(s.i_global_paste_rack_to_snapshots(0, {}).code, 0);
  EXPECT_EQ(s.i_global_paste_rack_to_snapshots(9, {0}).code, 2);
  EXPECT_EQ(s.i_global_paste_plugin_to_snapshots(0, 5, {0}).code, 2);
  ASSERT_EQ(s.i_global_paste_plugin_to_snapshots(0, 0, {0, 2}).code, 0);
  EXPECT_EQ(Query(s.db(), "select bypass from snapshot_plugin where snapshot_id = 0 and plug_id = 1"), "1");

  const std::string live = Query(s.db(), "select count(*) from snapshot_plugin where snapshot_id = -1");
  ASSERT_EQ(s.i_new_snapshot(3, "New", "n", 90).code, 0);
  EXPECT_EQ(Query(s.db(), "select count(*) from snapshot_plugin sp join snapshot s on s.id = sp.snapshot_id "
                          "where s.number = 3"),
            live);
  EXPECT_EQ(Query(s.db(), "select count(*) from snapshot_plugin where snapshot_id = -1"), live);
  SnapShotData data;
  data.number = 0;
  ASSERT_EQ(s.i_get_snapshot_data(data).code, 0);
  EXPECT_EQ(data.name, "Intro");
  ASSERT_EQ(data.racks.size(), 2u);
  EXPECT_EQ(data.racks[0].plugs.size(), 1u);  // Intro holds slot 0 only
  data.number = 1;
  EXPECT_EQ(s.i_get_snapshot_data(data).code, 2);
}

namespace {

// One rack (number 0) with its own chain-preset plug and a plug at slot 0,
// and one stored snapshot (id 0, number 0) copied from the live state.
void OneRackOneSnapshot(SqliteTCSession& s) {
  rack_test::CreateRackDb(s);
  WSTCChainer rack;
  rack.number = 0;
  rack.name = "r";
  rack.plugin_name = "Tiercel";
  rack.preset = "<PresetChunkXMLTree/>";
  WSPlug plug;
  plug.slot = 0;
  plug.plugin_id = "A";
  plug.preset = "pa";
  plug.setup_type_id = 0;
  rack.plugs.push_back(plug);
  ASSERT_EQ(s.i_add_chainer(rack, nullptr).code, 0);
  ASSERT_EQ(s.i_new_snapshot(0, "stored", "", -1).code, 0);
}

const char* const kOwn = "(select id from plug where slot = -1)";
const char* const kSlot0 = "(select id from plug where slot = 0)";

}  // namespace

// What a recall writes into the live rows and what it reports, difference by
// difference between the stored and the live state.
TEST(SnapshotOps, RecallRules) {
  const std::string own = kOwn, slot0 = kSlot0;
  const struct {
    const char* name;
    std::string change;  // applied to the stored snapshot before the recall
    std::map<int, std::vector<int>> changed;
    std::string live_query;
    std::string live_rows;
  } cases[] = {
      {"equal states still record the recall and copy the tempo", "update snapshot set tempo = 90 where id = 0", {},
       "select tempo from snapshot where id = -1", "90"},
      {"chain preset differing only in bypass",
       "update snapshot_plugin set bypass = 1 where snapshot_id = 0 and plug_id = " + own, {},
       "select bypass from snapshot_plugin where snapshot_id = -1 and plug_id = " + own, "0"},
      {"chain preset differing in preset",
       "insert into plugin_preset values (100, 'h', 0, 'other');"
       "update snapshot_plugin set preset_id = 100 where snapshot_id = 0 and plug_id = " + own,
       {{0, {}}}, "select preset_id from snapshot_plugin where snapshot_id = -1 and plug_id = " + own, "100"},
      {"plug differing only in its hot plug-in",
       "update snapshot_plugin set hot_plugin = 5 where snapshot_id = 0 and plug_id = " + slot0, {{0, {0}}},
       "select p.hot_plugin, sp.hot_plugin from plug p join snapshot_plugin sp on sp.plug_id = p.id "
       "where sp.snapshot_id = -1 and p.slot = 0",
       "5,5"},
      {"plug differing in mute", "update snapshot_plugin set mute = 1 where snapshot_id = 0 and plug_id = " + slot0,
       {{0, {0}}}, "select mute from snapshot_plugin where snapshot_id = -1 and plug_id = " + slot0, "1"},
      {"recall-safe plug is left alone",
       "update plug set recall_safe = 1 where slot = 0;"
       "update snapshot_plugin set mute = 1 where snapshot_id = 0 and plug_id = " + slot0,
       {}, "select mute from snapshot_plugin where snapshot_id = -1 and plug_id = " + slot0, "0"},
  };
  for (const auto& c : cases) {
    SqliteTCSession s;
    OneRackOneSnapshot(s);
    Exec(s.db(), c.change);
    std::map<int, std::vector<int>> changed{{9, {9}}};
    ASSERT_EQ(s.i_select_snapshot(0, changed).code, 0) << c.name;
    EXPECT_EQ(changed, c.changed) << c.name;
    EXPECT_EQ(Query(s.db(), c.live_query), c.live_rows) << c.name;
    EXPECT_EQ(Query(s.db(), "select snapshot_id from hot_snapshots where number = -1"), "0") << c.name;
    EXPECT_EQ(Query(s.db(), "PRAGMA foreign_key_check"), "") << c.name;
  }
}

// The hot plug-in indication: 0 without a recalled snapshot to look past,
// 2 when the plug is hot in the snapshot after the recalled one.
TEST(SnapshotOps, HotPluginIndication) {
  SqliteTCSession s;
  OneRackOneSnapshot(s);
  ASSERT_EQ(s.i_new_snapshot(1, "next", "", -1).code, 0);
  Exec(s.db(), std::string("update snapshot_plugin set hot_plugin = 2 where snapshot_id = 1 and plug_id = ") + kSlot0);
  int indication = -5;
  ASSERT_EQ(s.i_get_hot_plugin_SnapshotIndication(0, 0, indication).code, 0);
  EXPECT_EQ(indication, 0);  // hot slot -1 is empty
  std::map<int, std::vector<int>> changed;
  ASSERT_EQ(s.i_select_snapshot(0, changed).code, 0);
  ASSERT_EQ(s.i_get_hot_plugin_SnapshotIndication(0, 0, indication).code, 0);
  EXPECT_EQ(indication, 2);
}

// A stored snapshot may lack a plug's row (a tcxs snapshot lists only the
// slots it holds). Recall and save still meet each state with the row of the
// same plug; positional pairing would skip every later changed state.
TEST(SnapshotOps, RecallAndSaveMatchRowsByPlugWhenOneIsMissing) {
  const auto setup = [](SqliteTCSession& s) {
    rack_test::CreateRackDb(s);
    WSTCChainer rack;
    rack.number = 0;
    rack.name = "r";
    rack.preset = "<PresetChunkXMLTree/>";
    for (int slot = 0; slot < 3; ++slot) {  // plug ids 1, 2, 3 after the rack's own plug 0
      WSPlug p;
      p.slot = slot;
      p.plugin_id = std::string(1, static_cast<char>('A' + slot));
      p.preset = "p" + p.plugin_id;
      p.setup_type_id = 0;
      rack.plugs.push_back(p);
    }
    ASSERT_EQ(s.i_add_chainer(rack, nullptr).code, 0);
    ASSERT_EQ(s.i_new_snapshot(0, "stored", "", -1).code, 0);
    Exec(s.db(), "delete from snapshot_plugin where snapshot_id = 0 and plug_id = 1");
  };
  {
    SqliteTCSession s;
    setup(s);
    Exec(s.db(), "update snapshot_plugin set mute = 1 where snapshot_id = 0 and plug_id = 3");
    std::map<int, std::vector<int>> changed;
    ASSERT_EQ(s.i_select_snapshot(0, changed).code, 0);
    EXPECT_EQ(changed, (std::map<int, std::vector<int>>{{0, {2}}}));
    EXPECT_EQ(Query(s.db(), "select group_concat(mute) from (select mute from snapshot_plugin "
                            "where snapshot_id = -1 order by plug_id)"),
              "0,0,0,1");
  }
  {
    SqliteTCSession s;
    setup(s);
    Exec(s.db(), "update snapshot_plugin set mute = 1 where snapshot_id = -1 and plug_id = 2;"
                 "update snapshot_plugin set mute = 1 where snapshot_id = 0 and plug_id = 3;");
    ASSERT_EQ(s.i_save_snapshot(0).code, 0);
    EXPECT_EQ(Query(s.db(), "select group_concat(plug_id || ':' || mute) from (select plug_id, mute from "
                            "snapshot_plugin where snapshot_id = 0 order by plug_id)"),
              "0:0,2:1,3:0");
  }
}

// A snapshot written from a record: its rack states meet racks by position,
// except a state numbered 501, which meets the automixer rack; a state for
// a slot without plug writes no row, and its preset stays unreferenced.
TEST(SnapshotOps, InsertedSnapshotMatchesRackStatesByPosition) {
  SqliteTCSession s;
  rack_test::CreateRackDb(s);
  for (int number : {0, 1, 2, 501}) {
    WSTCChainer rack;
    rack.number = number;
    rack.name = "r" + std::to_string(number);
    rack.preset = "<own" + std::to_string(number) + "/>";
    WSPlug p;
    p.slot = 0;
    p.plugin_id = "P" + std::to_string(number);
    p.preset = "live";
    rack.plugs.push_back(p);
    ASSERT_EQ(s.i_add_chainer(rack, nullptr).code, 0);
  }
  SnapShotData data;
  data.name = "written";
  data.number = 4;
  const struct {
    int number;
    int slot;
    const char* preset;
  } states[] = {{7, 0, "first"}, {501, 0, "automixer"}, {9, 5, "nowhere"}};
  for (const auto& st : states) {
    WSTCChainer state;
    state.number = st.number;
    state.preset = "<state/>";
    WSPlug p;
    p.slot = st.slot;
    p.plugin_id = "X";
    p.preset = st.preset;
    p.mute = true;
    state.plugs.push_back(p);
    data.racks.push_back(state);
  }
  ASSERT_EQ(s.i_insert_snapshot(data).code, 0);
  EXPECT_EQ(Query(s.db(), "select r.number, p.slot, sp.mute, pp.preset from snapshot_plugin sp "
                          "join snapshot sn on sn.id = sp.snapshot_id join plug p on p.id = sp.plug_id "
                          "join rack r on r.id = p.chainer_id join plugin_preset pp on pp.id = sp.preset_id "
                          "where sn.number = 4 order by r.number, p.slot"),
            "0,-1,0,<state/>|0,0,1,first|2,-1,0,<state/>|501,-1,0,<state/>|501,0,1,automixer");
  EXPECT_EQ(Query(s.db(), "select ref_count from plugin_preset where preset = 'nowhere'"), "0");
  EXPECT_EQ(Query(s.db(), "select name, tempo from snapshot where number = 4"), "written,-1");
}
