// Automixer moves between its own tables and rack 501; tempo and the hot
// plug-in panel; devices, connections, groups, vantors and IOM chunks.
#include <gtest/gtest.h>

#include "rack_test_util.h"

using namespace tc_session;
using rack_test::Exec;
using rack_test::Query;

namespace {

// A preset whose rack_mute is 1; after the copy to rack 501 the read-back chainer is expected to
// be muted.
const char* const kAutomixerPreset =
    "<PresetChunkXMLTree><Preset><PresetData><PluginSpecificXMLData><rack_mute>1</rack_mute>"
    "</PluginSpecificXMLData></PresetData></Preset></PresetChunkXMLTree>";

}  // namespace

TEST(AutomixerOps, CopyToRackAndBack) {
  SqliteTCSession s;
  rack_test::CreateRackDb(s);
  // Snapshot 0 exists so the snapshot_quorra_plugin rows below that name snapshot 0 have a target.
  ASSERT_EQ(s.i_new_snapshot(0, "a", "", -1).code, 0);
  ASSERT_EQ(s.i_copy_quorra_preset_to_plugin_preset().code, 0);  // no live automixer state: nothing
  EXPECT_EQ(Query(s.db(), "select count(*) from rack"), "0");
  ASSERT_EQ(s.i_copy_plugin_preset_to_quorra_preset().code, 0);  // no rack 501: nothing

  // The meter value travels as the rack's group number, so that group must exist.
  ASSERT_EQ(s.i_insert_groups({GroupInfo{7, "g7", 0, 0, 0}}).code, 0);
  // Read against the checks below, the link rows are id, snapshot_id, bypass, mute, preset_id,
  // setup_type_id: snapshot -1 bypassed on live preset 0, snapshot 0 muted on preset 1, and a
  // third row for setup type 1.
  Exec(s.db(),
       "update quorra set number = 501, active = 1, recall_safe = 0, meter_value = 7, name = 'Auto';"
       "insert into quorra_plugin_preset(id, hash, preset) values (0, 'h-live', '" + std::string(kAutomixerPreset) +
           "'), (1, 'h-a', 'stored');"
       "insert into snapshot_quorra_plugin values (0, -1, 1, 0, 0, 0), (1, 0, 0, 1, 1, 0), (2, 0, 0, 0, 1, 1);");
  const WSDBError copied = s.i_copy_quorra_preset_to_plugin_preset();
  ASSERT_EQ(copied.code, 0) << copied.text();
  WSTCChainer automixer;
  // meter_value 7 arrives as group_number, and mute from the preset's rack_mute.
  ASSERT_EQ(s.i_get_quorra_rack(automixer, -1).code, 0);
  EXPECT_EQ(automixer.number, 501);
  EXPECT_EQ(automixer.name, "Auto");
  EXPECT_EQ(automixer.group_number, 7);
  EXPECT_TRUE(automixer.mute);
  EXPECT_EQ(Query(s.db(), "select mode from rack where number = 501"), "1");
  // The copy moves rather than duplicates: both automixer tables end empty.
  EXPECT_EQ(Query(s.db(), "select count(*) from snapshot_quorra_plugin"), "0");
  EXPECT_EQ(Query(s.db(), "select count(*) from quorra_plugin_preset"), "0");
  // Only two rows arrive; the third link row, with setup type 1, is not among them.
  EXPECT_EQ(Query(s.db(), "select sp.snapshot_id, sp.bypass, sp.mute, pp.preset from snapshot_plugin sp "
                          "join plugin_preset pp on pp.id = sp.preset_id order by sp.snapshot_id"),
            std::string("-1,1,0,") + kAutomixerPreset + "|0,0,1,stored");
  std::vector<WSTCChainer> racks;
  // Rack 501 is in the rack table, yet i_get_racks leaves it out.
  ASSERT_EQ(s.i_get_racks(racks, -1).code, 0);
  EXPECT_TRUE(racks.empty());

  // The reverse empties rack and plugin_preset and rebuilds the automixer tables, keeping the
  // quorra fields, the preset hashes and setup type 0.
  ASSERT_EQ(s.i_copy_plugin_preset_to_quorra_preset().code, 0);
  EXPECT_EQ(Query(s.db(), "select count(*) from rack"), "0");
  EXPECT_EQ(Query(s.db(), "select count(*) from plugin_preset"), "0");
  EXPECT_EQ(Query(s.db(), "select number, active, recall_safe, meter_value from quorra"), "501,1,0,7");
  EXPECT_EQ(Query(s.db(), "select sq.snapshot_id, sq.bypass, sq.mute, sq.setup_type_id, qp.hash from "
                          "snapshot_quorra_plugin sq join quorra_plugin_preset qp on qp.id = sq.preset_id "
                          "order by sq.snapshot_id"),
            "-1,1,0,0,h-live|0,0,1,0,h-a");
  EXPECT_EQ(Query(s.db(), "PRAGMA foreign_key_check"), "");
}

TEST(AutomixerOps, TempoPanelAndWindow) {
  SqliteTCSession s;
  rack_test::CreateRackDb(s);
  int tempo = 0;
  ASSERT_EQ(s.i_set_tempo(133).code, 0);
  ASSERT_EQ(s.i_get_tempo(tempo).code, 0);
  EXPECT_EQ(tempo, 133);
  int a = 0, b = 0, c = 0, d = 0;
  // The sum of 10 only shows the four values came back in total, not their order.
  ASSERT_EQ(s.i_set_hot_plugin_panel_info(1, 2, 3, 4).code, 0);
  ASSERT_EQ(s.i_get_hot_plugin_panel_info(a, b, c, d).code, 0);
  EXPECT_EQ(a + b + c + d, 10);
  QuorraInfo window;
  window.name = "caller's";
  window.enabled = true;
  window.width = 640;
  window.preset = "p";
  ASSERT_EQ(s.i_update_quorra_window_state_info(window).code, 0);
  QuorraInfo read;
  read.name = "kept";
  // The getter fills enabled, width and preset but leaves name as the caller set it, so the
  // written name "caller's" is not seen.
  ASSERT_EQ(s.i_get_quorra_window_state_info(read).code, 0);
  EXPECT_EQ(read.name, "kept");
  EXPECT_TRUE(read.enabled);
  EXPECT_EQ(read.width, 640);
  EXPECT_EQ(read.preset, "p");

  // Foreign keys are off so the rows the getters read can be deleted outright.
  Exec(s.db(), "PRAGMA foreign_keys = OFF; delete from snapshot where id = -1; delete from hot_plugin_panel_info;");
  tempo = 5;
  // A missing row gives code 2 with a null message and leaves the output at 5.
  const WSDBError missing = s.i_get_tempo(tempo);
  EXPECT_EQ(missing.code, 2);
  EXPECT_EQ(missing.message, nullptr);
  EXPECT_EQ(tempo, 5);
  // Setting tempo with no row still reports success.
  EXPECT_EQ(s.i_set_tempo(1).code, 0);
  EXPECT_EQ(s.i_get_hot_plugin_panel_info(a, b, c, d).code, 2);
}

TEST(InventoryOps, DevicesAssignAndLookup) {
  SqliteTCSession s;
  rack_test::CreateRackDb(s);
  // Assign values 0, -1 and 3 for MACs 0x10, 0x20 and 0x30.
  insert_device(s, IOBox(0, 0x10, "v", "box", "", 8, 8, "b", 1, 2));
  insert_device(s, Daw(-1, 0x20, "", "DAW", "", 64, 64, "host"));
  insert_device(s, TSS(3, 0x30, "", "TSS", "", 128, 128));
  std::vector<DevicePtr> devices;
  ASSERT_EQ(s.i_get_devices(devices).code, 0);
  ASSERT_EQ(devices.size(), 3u);
  // The expected order is TSS, DAW, I/O box, not insertion order.
  EXPECT_EQ(devices[0]->gender(), eTSS);
  EXPECT_EQ(devices[1]->gender(), eDAW);
  EXPECT_EQ(devices[2]->gender(), eIOBox);
  EXPECT_EQ(devices[1]->assign, -1);
  // MAC 32 is 0x20: the DAW reads back with assign -1 while its stored value is -2.
  EXPECT_EQ(Query(s.db(), "select assign from device where mac = 32"), "-2");

  DevicePtr found;
  // The string's last byte 20 matches MAC 0x20; gender 0 finds nothing yet returns code 0, while
  // -1 finds the DAW.
  EXPECT_EQ(s.i_get_device_by_mac_and_gender("00:00:00:00:00:20", 0, found).code, 0);
  EXPECT_FALSE(found);  // it is no I/O box
  ASSERT_EQ(s.i_get_device_by_mac_and_gender("00:00:00:00:00:20", -1, found).code, 0);
  ASSERT_TRUE(found);
  EXPECT_EQ(static_cast<Daw&>(*found).hostname, "host");
  const WSDBError none = s.i_get_device_by_mac_and_gender("00:00:00:00:00:99", -1, found);
  EXPECT_EQ(none.code, 2);
  EXPECT_EQ(none.message, nullptr);

  // A negative assign of -5 is stored as -1.
  ASSERT_EQ(s.i_assign_device(0x10, -5).code, 0);
  EXPECT_EQ(Query(s.db(), "select assign from device where mac = 16"), "-1");
  ASSERT_EQ(s.i_assign_device(0x10, 3).code, 0);
  ASSERT_EQ(s.i_assign_device(0x20, 3).code, 0);  // another kind may use 3
  insert_device(s, IOBox(-1, 0x11, "", "", "", 8, 8, "", -1, -1));
  // 3 is already held by I/O box 0x10, so a second I/O box is refused with -1.
  EXPECT_EQ(s.i_assign_device(0x11, 3).code, -1);
  ASSERT_EQ(s.i_unassign_device(0x10).code, 0);
  EXPECT_EQ(Query(s.db(), "select assign from device where mac = 16"), "-1");

  // Saving a device updates it by MAC, or inserts it when the MAC is new.
  ASSERT_EQ(s.i_save_device(Daw(-1, 0x20, "2", "DAW", "renamed", 32, 32, "other")).code, 0);
  // The existing DAW keeps its stored assign of -2 while name and hostname change.
  EXPECT_EQ(Query(s.db(), "select d.assign, d.name, w.hostname from device d join device_daw w on w.id = d.id"),
            "-2,renamed,other");
  ASSERT_EQ(s.i_save_device(Daw(-1, 0x40, "", "DAW", "new", 1, 1, "h")).code, 0);
  ASSERT_EQ(s.i_get_device_by_mac_and_gender("00:00:00:00:00:40", -1, found).code, 0);
  EXPECT_EQ(found->name, "new");
  // Re-saving the I/O box must update its row without adding channel-count rows, so this count
  // must not change.
  const std::string counts = Query(s.db(), "select count(*) from device_iobox_channel_count");
  ASSERT_EQ(s.i_save_device(IOBox(0, 0x10, "v2", "box", "", 8, 8, "b2", 5, 6)).code, 0);
  EXPECT_EQ(Query(s.db(), "select boot_version, vendor_id, device_id from device_iobox where id = 0"), "b2,5,6");
  EXPECT_EQ(Query(s.db(), "select count(*) from device_iobox_channel_count"), counts);

  ASSERT_EQ(s.i_insert_connection(true, eIOBox, 0, 1, 2, eDAW, 1, 3, 4).code, 0);
  // Deleting devices leaves the connection; only i_delete_all_connections removes it and its
  // channel rows.
  ASSERT_EQ(s.i_delete_all_devices().code, 0);
  std::vector<Connection> connections;
  ASSERT_EQ(s.i_get_connection(connections).code, 0);
  ASSERT_EQ(connections.size(), 1u);
  EXPECT_EQ(connections[0].dst_to_channel, 4);
  ASSERT_EQ(s.i_delete_all_connections().code, 0);
  EXPECT_EQ(Query(s.db(), "select count(*) from connection_channel"), "0");
}

TEST(InventoryOps, GroupsVantorsAndIomChunks) {
  SqliteTCSession s;
  rack_test::CreateRackDb(s);
  ASSERT_EQ(s.i_insert_groups({GroupInfo{2, "b", 1, 1, 5}, GroupInfo{1, "a", 0, 0, 0}}).code, 0);
  // Group 1 already exists, so the whole batch fails with -1 and group 3 is not kept.
  EXPECT_EQ(s.i_insert_groups({GroupInfo{3, "c", 0, 0, 0}, GroupInfo{1, "dup", 0, 0, 0}}).code, -1);
  ASSERT_EQ(s.i_update_group(GroupInfo{2, "B", 2, 3, 9}).code, 0);
  // Pre-sized to 4 to show the getter replaces the contents rather than filling them in place.
  std::vector<GroupInfo> groups(4);
  ASSERT_EQ(s.i_get_groups(groups).code, 0);
  ASSERT_EQ(groups.size(), 2u);  // group -1 is not listed; group 3 was rolled back
  EXPECT_EQ(groups[1].name, "B");
  EXPECT_EQ(groups[1].latency_value_x10, 9);

  VantorInfo v;
  v.path = "/p";
  v.description = "d";
  v.version = "1";
  v.plugins_folder_path = "/p/f";
  v.selected = true;
  v.vendor_name = "ven";
  // The same vantor inserted twice gives two rows; nothing merges them.
  ASSERT_EQ(s.i_insert_vantors({v, v}).code, 0);
  std::vector<VantorInfo> vantors(3);
  ASSERT_EQ(s.i_get_vantor_info(vantors).code, 0);
  ASSERT_EQ(vantors.size(), 2u);
  EXPECT_EQ(vantors[0].plugins_folder_path, "/p/f");
  ASSERT_EQ(s.i_delete_all_vantors().code, 0);

  int vendor = 9, device = 9;
  std::string chunk = "x";
  // Set for index -1 reports success, but the get for -1 also returns 0 and leaves chunk as "x".
  EXPECT_EQ(s.i_set_iom_chunk(-1, 1, 2, "c").code, 0);
  EXPECT_EQ(s.i_get_iom_chunk(-1, vendor, device, chunk).code, 0);
  EXPECT_EQ(chunk, "x");
  ASSERT_EQ(s.i_set_iom_chunk(15, 1, 2, "chunk").code, 0);
  ASSERT_EQ(s.i_get_iom_chunk(15, vendor, device, chunk).code, 0);
  // 12 means vendor 1 and device 2 were read back.
  EXPECT_EQ(vendor * 10 + device, 12);
  EXPECT_EQ(chunk, "chunk");
  // An index with no stored chunk gives code 2.
  EXPECT_EQ(s.i_get_iom_chunk(16, vendor, device, chunk).code, 2);
}
