// TCSession: the abstract interface to a rack-session database of format
// 1.5. Every operation returns a WSDBError and lets no exception out.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "rack_session/db/db_types.h"
#include "rack_session/records/chain_records.h"
#include "rack_session/records/device_records.h"
#include "rack_session/records/session_records.h"

namespace tc_session {

// A std::map keyed by tc_db_version, so iterating it visits the scripts from the lowest version to
// the highest, and each version holds at most one script.
typedef std::map<tc_db_version, std::string> UpgradeScripts;

// Every method is pure virtual, so it is used only through a pointer or reference to an
// implementation such as SqliteTCSession.
class TCSession {
 public:
  // Virtual, so deleting an implementation through a TCSession pointer runs that implementation's
  // own destructor.
  virtual ~TCSession() = default;

  // Lifecycle, settings and schema.
  virtual WSDBError i_create_new_db_using_schema_path(const std::string& db_path, const std::string& script_path) = 0;
  // Takes the schema itself, where the _path form takes the path of a script.
  virtual WSDBError i_create_new_db_using_schema_cmd(const std::string& db_path, const std::string& schema) = 0;
  // scripts is a const reference, and the implementation decides what of it to keep.
  virtual WSDBError i_open(const std::string& path, const UpgradeScripts& scripts) = 0;
  // Answers with a bool and no WSDBError, as i_is_snapshot_exist_by_name and
  // i_is_snapshot_exist_by_number do, so these three cannot return a failure code.
  virtual bool is_open() = 0;
  virtual WSDBError i_close() = 0;
  virtual WSDBError i_tcxs_import(const std::string& tcxs_path) = 0;
  virtual WSDBError i_noop() = 0;
  virtual WSDBError i_tune_db() = 0;
  // The target is two ints, major and minor, the same pair that i_set_file_format_version and
  // i_get_file_format_version use.
  virtual WSDBError i_update_schema_to(int major, int minor) = 0;
  virtual WSDBError i_recover_data_if_corrupted() = 0;
  virtual WSDBError i_set_file_format_version(int major, int minor) = 0;
  virtual WSDBError i_get_file_format_version(int& major, int& minor) = 0;
  virtual WSDBError i_set_speed_of_sound(double value) = 0;
  virtual WSDBError i_set_buffer_size(int value) = 0;
  virtual WSDBError i_set_network_buffer_size(int value) = 0;
  virtual WSDBError i_set_driver_buffer_size(int value) = 0;
  virtual WSDBError i_get_info(InfoData& info) = 0;
  virtual WSDBError i_set_info(const InfoData& info) = 0;
  virtual WSDBError i_insert_vantors(const std::vector<VantorInfo>& vantors) = 0;
  virtual WSDBError i_delete_all_vantors() = 0;
  virtual WSDBError i_get_vantor_info(std::vector<VantorInfo>& vantors) = 0;

  // Snapshots.
  virtual WSDBError i_get_snapshots_Nos(int& count) = 0;
  virtual WSDBError i_get_snapshots_info(std::vector<WSTCSnapshot>& snapshots) = 0;
  virtual WSDBError i_get_snapshot_info(WSTCSnapshot& snapshot) = 0;
  virtual WSDBError i_get_snapshot_data(SnapShotData& data) = 0;
  virtual WSDBError i_new_snapshot(int number, const std::string& name, const std::string& note, int tempo) = 0;
  virtual WSDBError i_get_hot_snapshots_info(std::vector<HotSnapshotInfo>& hot) = 0;
  // The output comes first and the input second: number receives the snapshot number that
  // hot_number points to.
  virtual WSDBError i_get_snapshot_number_from_hot_number(int& number, int hot_number) = 0;
  virtual WSDBError i_get_max_snapshot_position(int& position) = 0;
  virtual WSDBError i_set_hot_snapshots_snapshot_number(int snapshot_number, int hot_number) = 0;
  virtual WSDBError i_update_snapshot_number(int current, int new_number) = 0;
  // numbers is a non-const reference, so an implementation may leave the caller's map changed;
  // pass a copy if it must stay as it was.
  virtual WSDBError i_update_snapshots_number(std::map<int, int>& numbers) = 0;
  virtual WSDBError i_move_allsnapshot_bynumber(int start, int count) = 0;
  virtual bool i_is_snapshot_exist_by_name(const std::string& name) = 0;
  virtual bool i_is_snapshot_exist_by_number(int number) = 0;
  // This is also a non-const map reference, so the same caution applies.
  virtual WSDBError i_add_duplicate_snapshot(std::map<int, WSTCSnapshot>& duplicates) = 0;
  virtual WSDBError i_global_paste_rack_to_snapshots(int rack_number, const std::vector<int>& snapshot_numbers) = 0;
  virtual WSDBError i_global_paste_plugin_to_snapshots(int rack_number, int slot, const std::vector<int>& snapshot_numbers) = 0;
  virtual WSDBError i_update_snapshot_note(int number, const std::string& note) = 0;
  virtual WSDBError i_rename_snapshot(int number, const std::string& name) = 0;
  // changed is written by the call and maps an int to a list of ints.
  virtual WSDBError i_select_snapshot(int number, std::map<int, std::vector<int>>& changed) = 0;
  virtual WSDBError i_save_snapshot(int number) = 0;
  virtual WSDBError i_delete_snapshot(int number) = 0;
  virtual WSDBError i_delete_multiple_snapshots(const std::vector<int>& numbers) = 0;
  virtual WSDBError i_get_snapshot_numbers_from_name(const std::string& name, std::vector<int>& numbers) = 0;
  virtual WSDBError i_insert_snapshot(const SnapShotData& data) = 0;

  // Racks, plugs and presets (the automixer in between).
  virtual WSDBError i_add_chainer(const WSChainer& rack, int* access_id) = 0;
  virtual WSDBError i_delete_rack(int number) = 0;
  // snapshot_id is a row id, not the snapshot number that most snapshot calls take;
  // SqliteTCSession converts a number to an id with find_snapshot_id.
  virtual WSDBError i_get_racks(std::vector<WSTCChainer>& racks, int snapshot_id) = 0;
  virtual WSDBError i_get_quorra_rack(WSTCChainer& rack, int snapshot_id) = 0;
  virtual WSDBError i_copy_quorra_preset_to_plugin_preset() = 0;
  virtual WSDBError i_copy_plugin_preset_to_quorra_preset() = 0;
  virtual WSDBError i_get_rack_access_id(int number, int& access_id) = 0;
  virtual WSDBError i_set_rack_in_channel(int number, int channel) = 0;
  virtual WSDBError i_set_rack_out_channel(int number, int channel) = 0;
  virtual WSDBError i_set_all_racks_assignments(const std::vector<WSTCChainerAssignments>& assignments) = 0;
  virtual WSDBError i_set_rack_side_chain_channel(int number, int channel, int type) = 0;
  virtual WSDBError i_set_rack_name(int number, const std::string& name) = 0;
  virtual WSDBError i_set_rack_group(int number, int group) = 0;
  virtual WSDBError i_set_rack_num_channels(int number, int inputs, int outputs, int input_stem_format, int output_stem_format) = 0;
  // code is taken by value, the only text parameter of the interface not passed as a const
  // reference.
  virtual WSDBError i_set_plug_fourcc(int rack_number, int slot, std::string code) = 0;
  virtual WSDBError i_set_rack_active(int number, bool active) = 0;
  virtual WSDBError i_set_rack_recall_safe(int number, bool recall_safe) = 0;
  virtual WSDBError i_set_rack_preset(int number, const std::string& preset) = 0;
  // The argument order is (access_id, number), the reverse of i_get_rack_access_id's (number,
  // access_id).
  virtual WSDBError i_update_rack_index(int access_id, int number) = 0;
  virtual WSDBError i_update_quorra_window_state_info(const QuorraInfo& info) = 0;
  virtual WSDBError i_get_quorra_window_state_info(QuorraInfo& info) = 0;
  virtual WSDBError i_add_plug(int rack_number, const WSPlug& plug) = 0;
  virtual WSDBError i_delete_plug(int rack_number, int slot) = 0;
  virtual WSDBError i_move_plug(int rack_number, int from_slot, int to_slot) = 0;
  virtual WSDBError i_set_plug_disabled(int rack_number, int slot, bool value) = 0;
  virtual WSDBError i_set_plug_docked(int rack_number, int slot, bool value) = 0;
  virtual WSDBError i_set_plug_repositioned(int rack_number, int slot, int left, int top, int width, int height) = 0;
  virtual WSDBError i_set_plug_side_chain(int rack_number, int slot, bool value) = 0;
  virtual WSDBError i_set_plug_recall_safe(int rack_number, int slot, bool value) = 0;
  virtual WSDBError i_set_plug_hot_plugin(int rack_number, int slot, int hot_number) = 0;
  virtual WSDBError i_set_plug_bypass(int rack_number, int slot, bool value) = 0;
  virtual WSDBError i_set_plug_mute(int rack_number, int slot, bool value) = 0;
  virtual WSDBError i_set_plug_preset(int rack_number, int slot, const std::string& preset) = 0;
  virtual WSDBError i_remove_hot_plugin(int hot_number) = 0;
  virtual WSDBError i_get_number_of_plugins_in_rack(int number, int& count) = 0;

  // Groups, connections, devices, IOM chunks.
  virtual WSDBError i_insert_groups(const std::vector<GroupInfo>& groups) = 0;
  virtual WSDBError i_get_groups(std::vector<GroupInfo>& groups) = 0;
  virtual WSDBError i_update_group(const GroupInfo& group) = 0;
  virtual WSDBError i_get_connection(std::vector<Connection>& connections) = 0;
  virtual WSDBError i_delete_all_connections() = 0;
  // Only the two genders are typed WEDeviceGender; on_off is a bool and the other six values are
  // ints.
  virtual WSDBError i_insert_connection(bool on_off, WEDeviceGender src_gender, int src_assign, int src_from, int src_to,
                                        WEDeviceGender dst_gender, int dst_assign, int dst_from, int dst_to) = 0;
  // The MAC is text here but a uint64_t in i_unassign_device and i_assign_device, and gender is a
  // plain int rather than WEDeviceGender.
  virtual WSDBError i_get_device_by_mac_and_gender(const std::string& mac, int gender, DevicePtr& device) = 0;
  virtual WSDBError i_get_devices(std::vector<DevicePtr>& devices) = 0;
  virtual WSDBError i_unassign_device(uint64_t mac) = 0;
  virtual WSDBError i_save_device(const Device& device) = 0;
  virtual WSDBError i_assign_device(uint64_t mac, int assign) = 0;
  virtual WSDBError i_delete_all_devices() = 0;
  virtual WSDBError i_set_iom_chunk(int assign, int vendor_id, int device_id, const std::string& chunk) = 0;
  virtual WSDBError i_get_iom_chunk(int assign, int& vendor_id, int& device_id, std::string& chunk) = 0;

  // Chain-preset texts (no database access).
  virtual WSDBError i_parse_chainer_preset(WSChainer& chain, const std::string& preset) = 0;
  virtual WSDBError i_parse_chainer_preset_for_mute_and_bypass(const std::string& preset, bool& bypass, bool& mute) = 0;

  // Batches and locks.
  virtual WSDBError i_begin_batch() = 0;
  virtual WSDBError i_commit_batch() = 0;
  // Whether updates are locked is asked through are_updates_locked, which answers with a bool and
  // no WSDBError.
  virtual WSDBError i_lock_updates() = 0;
  virtual WSDBError i_unlock_updates() = 0;
  virtual bool are_updates_locked() = 0;

  // Hot plug-ins and tempo.
  virtual WSDBError i_set_hot_plugin_panel_info(int status, int orientation, int x, int y) = 0;
  virtual WSDBError i_get_hot_plugin_panel_info(int& status, int& orientation, int& x, int& y) = 0;
  // indication comes back through the reference, for the plug at (rack_number, slot).
  virtual WSDBError i_get_hot_plugin_SnapshotIndication(int rack_number, int slot, int& indication) = 0;
  virtual WSDBError i_remove_hot_plugin_InAllSnapshots(int rack_number, int slot) = 0;
  // Tempo is an int, the same type i_new_snapshot takes for a snapshot's tempo.
  virtual WSDBError i_set_tempo(int tempo) = 0;
  virtual WSDBError i_get_tempo(int& tempo) = 0;
};

}  // namespace tc_session
