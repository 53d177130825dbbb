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
