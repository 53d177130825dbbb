// Rack and plug operations: numbering kept without gaps through adds,
// deletes and moves; plug flags and live states; rack reads.
#include <gtest/gtest.h>

#include "rack_test_util.h"

using namespace tc_session;
using rack_test::Query;

namespace {

// Builds a rack record with the given number and name. Its preset sets rack_mute to 1, which
// i_get_racks later reports as mute. It holds one plug per id, with slots 0, 1, 2 in list order,
// and each id also serves as the plug's name and as the suffix of its preset text.
WSTCChainer Rack(int number, const std::string& name, std::vector<std::string> plug_ids = {}) {
  WSTCChainer r;
  r.number = number;
  r.name = name;
  r.plugin_name = "Tiercel";
  r.preset = "<PresetChunkXMLTree><Preset><PresetData><PluginSpecificXMLData><rack_mute>1</rack_mute>"
             "</PluginSpecificXMLData></PresetData></Preset></PresetChunkXMLTree>";
  for (size_t i = 0; i < plug_ids.size(); ++i) {
    WSPlug p;
    p.slot = static_cast<int>(i);
    p.plugin_id = plug_ids[i];
    p.plugin_name = plug_ids[i];
    p.preset = "preset " + plug_ids[i];
    p.setup_type_id = 0;
    r.plugs.push_back(p);
  }
  return r;
}

// Gives number:name pairs in number order, comma-joined, for example "0:r0,1:r1,501:auto".
std::string RackNames(sqlite3* db) {
  return Query(db, "select group_concat(number || ':' || name) from (select number, name from rack order by number)");
}

// Gives plug ids with their slot appended, space-joined in slot order, for example "A0 C1 D2". The
// slot >= 0 filter leaves out rows with a negative slot.
std::string Slots(sqlite3* db, int rack_number) {
  return Query(db, "select group_concat(plugin_id || slot, ' ') from (select plugin_id, slot from plug join rack "
                   "on rack.id = plug.chainer_id where rack.number = " + std::to_string(rack_number) +
                   " and slot >= 0 order by slot)");
}

}  // namespace

TEST(RackOps, AddAndDeleteKeepNumbersWithoutGaps) {
  SqliteTCSession s;
  rack_test::CreateRackDb(s);
  // The stored snapshot exists before the racks are added, so the state count checked below covers
  // both it and the live snapshot.
  ASSERT_EQ(s.i_new_snapshot(0, "stored", "", -1).code, 0);
  for (int n = 0; n < 5; ++n) ASSERT_EQ(s.i_add_chainer(Rack(n, "r" + std::to_string(n)), nullptr).code, 0);
  ASSERT_EQ(s.i_add_chainer(Rack(501, "auto"), nullptr).code, 0);
  int access = 0;
  // Adding at number 2 pushes the old racks 2, 3 and 4 up to 3, 4 and 5, while 501 keeps its
  // number. access receives the new rack's id plus one.
  ASSERT_EQ(s.i_add_chainer(Rack(2, "new", {"AAAA"}), &access).code, 0);
  EXPECT_EQ(RackNames(s.db()), "0:r0,1:r1,2:new,3:r2,4:r3,5:r4,501:auto");
  EXPECT_EQ(access, std::stoi(Query(s.db(), "select id + 1 from rack where name = 'new'")));
  // The new rack's states reach every snapshot, the live one included.
  EXPECT_EQ(Query(s.db(), "select count(*) from snapshot_plugin sp join plug p on p.id = sp.plug_id "
                          "join rack r on r.id = p.chainer_id where r.name = 'new'"),
            "4");
  // Deleting rack 1 closes the gap, so each later number below 501 drops by one.
  ASSERT_EQ(s.i_delete_rack(1).code, 0);
  EXPECT_EQ(RackNames(s.db()), "0:r0,1:new,2:r2,3:r3,4:r4,501:auto");
  // Outside a batch, a missing rack gives code 2 and nothing is undone.
  EXPECT_EQ(s.i_delete_rack(9).code, 2);
  // Inside a batch a missing rack rolls the batch back.
  ASSERT_EQ(s.i_begin_batch().code, 0);
  ASSERT_EQ(s.i_set_rack_name(0, "renamed").code, 0);
  // The same missing rack inside a batch gives code 3 with no message. It also ends the batch and
  // undoes the rename made just before, as the unchanged names show.
  const WSDBError in_batch = s.i_delete_rack(9);
  EXPECT_EQ(in_batch.code, 3);
  EXPECT_EQ(in_batch.message, nullptr);
  EXPECT_EQ(s.get_batch_depth(), 0);
  EXPECT_EQ(RackNames(s.db()), "0:r0,1:new,2:r2,3:r3,4:r4,501:auto");

  std::vector<WSTCChainer> racks;
  ASSERT_EQ(s.i_get_racks(racks, -1).code, 0);
  // Five of the six racks come back; 501 is the one left out.
  ASSERT_EQ(racks.size(), 5u);  // the automixer rack is left out
  EXPECT_EQ(racks[1].name, "new");
  // mute is true because of the rack_mute element in the preset that Rack writes.
  EXPECT_TRUE(racks[1].mute);
  ASSERT_EQ(racks[1].plugs.size(), 1u);
  EXPECT_EQ(racks[1].plugs[0].preset, "preset AAAA");
  int id = 0;
  // A missing rack number gives code 2 and resets the out-parameter to -1.
  EXPECT_EQ(s.i_get_rack_access_id(7, id).code, 2);
  EXPECT_EQ(id, -1);
  EXPECT_EQ(Query(s.db(), "PRAGMA foreign_key_check"), "");
}

// Racks numbered past 100 shift like the others, and the automixer stays.
TEST(RackOps, AddingAmongManyRacksKeepsEveryNumberOnce) {
  SqliteTCSession s;
  rack_test::CreateRackDb(s);
  ASSERT_EQ(s.i_begin_batch().code, 0);
  // The 120 adds and the automixer run inside one batch and are committed together before the
  // insert at 110 is checked.
  for (int n = 0; n < 120; ++n) ASSERT_EQ(s.i_add_chainer(Rack(n, "r" + std::to_string(n)), nullptr).code, 0);
  ASSERT_EQ(s.i_add_chainer(Rack(501, "auto"), nullptr).code, 0);
  ASSERT_EQ(s.i_commit_batch().code, 0);
  ASSERT_EQ(s.i_add_chainer(Rack(110, "new"), nullptr).code, 0);
  std::string expected;
  // The expected list keeps r0..r109 at their numbers, puts "new" at 110, and shifts the rest up
  // one. For example, number 115 holds r114.
  for (int n = 0; n <= 120; ++n) {
    const std::string name = n == 110 ? "new" : "r" + std::to_string(n < 110 ? n : n - 1);
    expected += std::to_string(n) + ":" + name + ",";
  }
  EXPECT_EQ(RackNames(s.db()), expected + "501:auto");
}

TEST(RackOps, PlugsAddDeleteAndMove) {
  SqliteTCSession s;
  rack_test::CreateRackDb(s);
  ASSERT_EQ(s.i_add_chainer(Rack(0, "r", {"A", "B", "C", "D", "E"}), nullptr).code, 0);
  // Moving slot 1 to slot 3 lifts B out, slides C and D down one, and drops B in at 3.
  ASSERT_EQ(s.i_move_plug(0, 1, 3).code, 0);
  EXPECT_EQ(Slots(s.db(), 0), "A0 C1 D2 B3 E4");
  // Moving slot 3 back to slot 1 undoes the previous move exactly.
  ASSERT_EQ(s.i_move_plug(0, 3, 1).code, 0);
  EXPECT_EQ(Slots(s.db(), 0), "A0 B1 C2 D3 E4");
  // Now D is at slot 3, so it moves to 1 and B and C slide up one.
  ASSERT_EQ(s.i_move_plug(0, 3, 1).code, 0);
  EXPECT_EQ(Slots(s.db(), 0), "A0 D1 B2 C3 E4");
  // Deleting slot 1 removes D, and the later plugs close the gap.
  ASSERT_EQ(s.i_delete_plug(0, 1).code, 0);
  EXPECT_EQ(Slots(s.db(), 0), "A0 B1 C2 E3");
  WSPlug x;
  x.slot = 1;
  x.plugin_id = "X";
  x.preset = "px";
  // Adding at slot 1 shifts B, C and E up one to make room for X.
  ASSERT_EQ(s.i_add_plug(0, x).code, 0);
  EXPECT_EQ(Slots(s.db(), 0), "A0 X1 B2 C3 E4");
  int count = 0;
  ASSERT_EQ(s.i_get_number_of_plugins_in_rack(0, count).code, 0);
  EXPECT_EQ(count, 5);
  // Code -1 comes from SQLite refusing the insert, not from a lookup that returns 2.
  EXPECT_EQ(s.i_add_plug(7, x).code, -1);  // no such rack: the foreign key refuses it

  // Gaps left by hand are closed; the first slot stays.
  rack_test::Exec(s.db(), "update plug set slot = slot + 10 where slot >= 3");
  // Only C and E moved, leaving a gap after B2. The repair that follows renumbers in slot order
  // from the first slot.
  EXPECT_EQ(Slots(s.db(), 0), "A0 X1 B2 C13 E14");
  ASSERT_EQ(s.i_recover_data_if_corrupted().code, 0);
  EXPECT_EQ(Slots(s.db(), 0), "A0 X1 B2 C3 E4");
}

// The repair assumes a rack's first used slot is 0; a rack starting higher
// is left alone rather than reordered, and so is the automixer rack.
TEST(RackOps, SlotRepairLeavesRacksItCannotNumber) {
  SqliteTCSession s;
  rack_test::CreateRackDb(s);
  ASSERT_EQ(s.i_add_chainer(Rack(0, "a", {"A", "B", "C"}), nullptr).code, 0);
  ASSERT_EQ(s.i_add_chainer(Rack(1, "b", {"P", "Q", "R"}), nullptr).code, 0);
  ASSERT_EQ(s.i_add_chainer(Rack(501, "auto", {"X", "Y"}), nullptr).code, 0);
  // Trace of the three updates. The first moves every slot >= 2 up 20, so rack 0 gets C22 and rack
  // 1 gets R22. The second shifts all of rack 1 up 2, giving P2, Q3 and R24. The third moves the
  // automixer's Y from slot 1 to 6.
  rack_test::Exec(s.db(),
                  "update plug set slot = slot + 20 where slot >= 2;"
                  "update plug set slot = slot + 2 where slot >= 0 and chainer_id = (select id from rack where number = 1);"
                  "update plug set slot = slot + 5 where slot >= 1 and chainer_id = (select id from rack where number = 501);");
  ASSERT_EQ(s.i_recover_data_if_corrupted().code, 0);
  EXPECT_EQ(Slots(s.db(), 0), "A0 B1 C2");
  // Rack 1 starts at slot 2, so the repair skips it, and even its R24 gap stays open.
  EXPECT_EQ(Slots(s.db(), 1), "P2 Q3 R24");
  EXPECT_EQ(Slots(s.db(), 501), "X0 Y6");
}

// Plug ids need not follow slot order (plugs added or moved later); the
// repair still closes every gap in slot order without hitting the unique
// rack-and-slot index.
TEST(RackOps, SlotRepairWithPlugIdsOutOfSlotOrder) {
  SqliteTCSession s;
  rack_test::CreateRackDb(s);
  // The plugs are written by hand with ids 1 to 4 holding slots 5, 3, 0 and 9. Renumbering in id
  // order would give C and B the wrong ranks and could collide on the unique index on the way.
  rack_test::Exec(s.db(),
                  "insert into rack(id,number,rack_access_id,name,mode,recall_safe) values (0,0,1,'r',2,0);"
                  "insert into plug(id,chainer_id,slot,plugin_name,plugin_id,disabled,side_chain,recall_safe) values "
                  "(1,0,5,'n','C',0,0,0),(2,0,3,'n','B',0,0,0),(3,0,0,'n','A',0,0,0),(4,0,9,'n','D',0,0,0);");
  const WSDBError repaired = s.i_recover_data_if_corrupted();
  ASSERT_EQ(repaired.code, 0) << repaired.text();
  EXPECT_EQ(Slots(s.db(), 0), "A0 B1 C2 D3");
}

TEST(RackOps, FlagsAndLiveStates) {
  SqliteTCSession s;
  rack_test::CreateRackDb(s);
  WSTCChainer rack = Rack(0, "r", {"A"});
  // b copies plug A with setup type 1. The check below shows this adds states for the same slot,
  // not a second plug row.
  WSPlug b = rack.plugs[0];
  b.setup_type_id = 1;
  rack.plugs.push_back(b);
  ASSERT_EQ(s.i_add_chainer(rack, nullptr).code, 0);
  ASSERT_EQ(s.i_new_snapshot(0, "stored", "", -1).code, 0);
  EXPECT_EQ(Query(s.db(), "select count(*) from plug where slot = 0"), "1");
  // Bypass changes only the live rows (snapshot -1), for both setup types. The stored snapshot 0
  // keeps bypass 0.
  ASSERT_EQ(s.i_set_plug_bypass(0, 0, true).code, 0);
  EXPECT_EQ(Query(s.db(), "select snapshot_id, setup_type_id, bypass from snapshot_plugin sp join plug p "
                          "on p.id = sp.plug_id where p.slot = 0 order by snapshot_id, setup_type_id"),
            "-1,0,1|-1,1,1|0,0,0|0,1,0");
  // Slot 5 has no plug, yet the call still returns 0.
  EXPECT_EQ(s.i_set_plug_disabled(0, 5, true).code, 0);
  // The expected order is by snapshot_id, so the two live rows come first with 4 and the stored
  // rows keep -1.
  ASSERT_EQ(s.i_set_plug_hot_plugin(0, 0, 4).code, 0);
  EXPECT_EQ(Query(s.db(), "select group_concat(hot_plugin) from (select sp.hot_plugin from snapshot_plugin sp "
                          "join plug p on p.id = sp.plug_id where p.slot = 0 order by sp.snapshot_id)"),
            "4,4,-1,-1");
  int indication = -5;
  // Indication 0 while the stored snapshot's rows are not hot.
  ASSERT_EQ(s.i_get_hot_plugin_SnapshotIndication(0, 0, indication).code, 0);
  EXPECT_EQ(indication, 0);
  // Hot in every stored snapshot: 1; forgetting it there keeps the live row.
  rack_test::Exec(s.db(), "update snapshot_plugin set hot_plugin = 4 where snapshot_id <> -1");
  ASSERT_EQ(s.i_get_hot_plugin_SnapshotIndication(0, 0, indication).code, 0);
  EXPECT_EQ(indication, 1);
  ASSERT_EQ(s.i_remove_hot_plugin_InAllSnapshots(0, 0).code, 0);
  EXPECT_EQ(Query(s.db(), "select group_concat(hot_plugin) from (select sp.hot_plugin from snapshot_plugin sp "
                          "join plug p on p.id = sp.plug_id where p.slot = 0 order by sp.snapshot_id)"),
            "4,4,-1,-1");
  // This clears plug.hot_plugin wherever it holds 4; it takes no rack or slot.
  ASSERT_EQ(s.i_remove_hot_plugin(4).code, 0);
  EXPECT_EQ(Query(s.db(), "select hot_plugin from plug where slot = 0"), "-1");

  // Each row pairs input and output channel counts with the mode stored afterwards; 0 in and 0 out
  // gives the same mode as 2 and 2.
  const struct {
    int inputs, outputs, mode;
  } modes[] = {{1, 2, 3}, {1, 1, 1}, {2, 2, 2}, {0, 0, 2}};
  for (const auto& m : modes) {
    ASSERT_EQ(s.i_set_rack_num_channels(0, m.inputs, m.outputs, 0, 0).code, 0);
    EXPECT_EQ(Query(s.db(), "select mode from rack"), std::to_string(m.mode));
  }
  // The preset sets rack_bypass and carries a slot element. Reading the racks back must show
  // bypass true and a preset text without the slot element.
  ASSERT_EQ(s.i_set_rack_preset(0, "<PresetChunkXMLTree><Preset><PresetData><PluginSpecificXMLData>"
                                   "<rack_bypass>1</rack_bypass><slot index=\"0\"/></PluginSpecificXMLData>"
                                   "</PresetData></Preset></PresetChunkXMLTree>").code,
            0);
  std::vector<WSTCChainer> racks;
  ASSERT_EQ(s.i_get_racks(racks, -1).code, 0);
  EXPECT_TRUE(racks[0].bypass);
  EXPECT_EQ(racks[0].preset.find("slot"), std::string::npos);
  // An unclosed element cannot be parsed, so the whole change is refused with -1.
  EXPECT_EQ(s.i_set_rack_preset(0, "<unclosed>").code, -1);
}
