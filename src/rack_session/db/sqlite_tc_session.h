// SqliteTCSession: the rack-session database over one SQLite connection.
// Besides the TCSession operations it holds the per-table id counters that
// every insert draws from (offered to SQL as get_next_id), the batch depth,
// and the writers the tcxs reader calls while it imports a file.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "rack_session/db/statement_functions.h"
#include "rack_session/db/tc_session.h"
#include "rack_session/tc_sql_utils.h"

namespace tc_session {

// Working record of the automixer copy operations.
struct SnapshotPluginPreset {
  // snapshot_id and setup_type_id default to -1 and both flags to false, so a record that no row
  // has filled keeps exactly these values; preset and hash start as empty texts.
  int32_t snapshot_id = -1;
  bool bypass = false;
  bool mute = false;
  int32_t setup_type_id = -1;
  std::string preset;
  std::string hash;
};

// The i_ overrides answer with a WSDBError, but the public helpers below them report failure by
// throwing (set_value, close and check_rack_from_session name their error types), so code that
// calls a helper directly has to catch the error or roll back itself.
class SqliteTCSession : public TCSession {
 public:
  SqliteTCSession() = default;
  // Virtual through TCSession, so deleting a session through a TCSession pointer still runs it.
  ~SqliteTCSession() override;
  // Deleting the copy operations also suppresses the implicit moves, so a session, with the
  // connection, cached statements and import memo it owns, can be neither copied nor moved.
  SqliteTCSession(const SqliteTCSession&) = delete;
  SqliteTCSession& operator=(const SqliteTCSession&) = delete;

  // ---- TCSession ----
  WSDBError i_create_new_db_using_schema_path(const std::string& db_path, const std::string& script_path) override;
  // The _path variant is handed a script path, and this one is handed the schema itself; its
  // WSDBError hides the cause, which create_new_db_using_schema throws instead.
  WSDBError i_create_new_db_using_schema_cmd(const std::string& db_path, const std::string& schema) override;
  // The scripts arrive ordered by tc_db_version; upgrade_scripts is a by-value UpgradeScripts
  // member, so whatever the session keeps of them is its own map, not the caller's.
  WSDBError i_open(const std::string& path, const UpgradeScripts& scripts) override;
  bool is_open() override;
  WSDBError i_close() override;
  WSDBError i_tcxs_import(const std::string& tcxs_path) override;
  WSDBError i_noop() override;
  WSDBError i_tune_db() override;
  WSDBError i_update_schema_to(int major, int minor) override;
  WSDBError i_recover_data_if_corrupted() override;
  WSDBError i_set_file_format_version(int major, int minor) override;
  WSDBError i_get_file_format_version(int& major, int& minor) override;
  WSDBError i_set_speed_of_sound(double value) override;
  WSDBError i_set_buffer_size(int value) override;
  WSDBError i_set_network_buffer_size(int value) override;
  WSDBError i_set_driver_buffer_size(int value) override;
  WSDBError i_get_info(InfoData& info) override;
  WSDBError i_set_info(const InfoData& info) override;
  WSDBError i_insert_vantors(const std::vector<VantorInfo>& vantors) override;
  WSDBError i_delete_all_vantors() override;
  WSDBError i_get_vantor_info(std::vector<VantorInfo>& vantors) override;
  WSDBError i_get_snapshots_Nos(int& count) override;
  WSDBError i_get_snapshots_info(std::vector<WSTCSnapshot>& snapshots) override;
  WSDBError i_get_snapshot_info(WSTCSnapshot& snapshot) override;
  WSDBError i_get_snapshot_data(SnapShotData& data) override;
  WSDBError i_new_snapshot(int number, const std::string& name, const std::string& note, int tempo) override;
  WSDBError i_get_hot_snapshots_info(std::vector<HotSnapshotInfo>& hot) override;
  WSDBError i_get_snapshot_number_from_hot_number(int& number, int hot_number) override;
  WSDBError i_get_max_snapshot_position(int& position) override;
  WSDBError i_set_hot_snapshots_snapshot_number(int snapshot_number, int hot_number) override;
  WSDBError i_update_snapshot_number(int current, int new_number) override;
  WSDBError i_update_snapshots_number(std::map<int, int>& numbers) override;
  WSDBError i_move_allsnapshot_bynumber(int start, int count) override;
  bool i_is_snapshot_exist_by_name(const std::string& name) override;
  bool i_is_snapshot_exist_by_number(int number) override;
  WSDBError i_add_duplicate_snapshot(std::map<int, WSTCSnapshot>& duplicates) override;
  WSDBError i_global_paste_rack_to_snapshots(int rack_number, const std::vector<int>& snapshot_numbers) override;
  WSDBError i_global_paste_plugin_to_snapshots(int rack_number, int slot, const std::vector<int>& snapshot_numbers) override;
  WSDBError i_update_snapshot_note(int number, const std::string& note) override;
  WSDBError i_rename_snapshot(int number, const std::string& name) override;
  WSDBError i_select_snapshot(int number, std::map<int, std::vector<int>>& changed) override;
  WSDBError i_save_snapshot(int number) override;
  WSDBError i_delete_snapshot(int number) override;
  WSDBError i_delete_multiple_snapshots(const std::vector<int>& numbers) override;
  WSDBError i_get_snapshot_numbers_from_name(const std::string& name, std::vector<int>& numbers) override;
  WSDBError i_insert_snapshot(const SnapShotData& data) override;
  WSDBError i_add_chainer(const WSChainer& rack, int* access_id) override;
  WSDBError i_delete_rack(int number) override;
  WSDBError i_get_racks(std::vector<WSTCChainer>& racks, int snapshot_id) override;
  WSDBError i_get_quorra_rack(WSTCChainer& rack, int snapshot_id) override;
  WSDBError i_copy_quorra_preset_to_plugin_preset() override;
  WSDBError i_copy_plugin_preset_to_quorra_preset() override;
  WSDBError i_get_rack_access_id(int number, int& access_id) override;
  WSDBError i_set_rack_in_channel(int number, int channel) override;
  WSDBError i_set_rack_out_channel(int number, int channel) override;
  WSDBError i_set_all_racks_assignments(const std::vector<WSTCChainerAssignments>& assignments) override;
  WSDBError i_set_rack_side_chain_channel(int number, int channel, int type) override;
  WSDBError i_set_rack_name(int number, const std::string& name) override;
  WSDBError i_set_rack_group(int number, int group) override;
  WSDBError i_set_rack_num_channels(int number, int inputs, int outputs, int input_stem_format, int output_stem_format) override;
  WSDBError i_set_plug_fourcc(int rack_number, int slot, std::string code) override;
  WSDBError i_set_rack_active(int number, bool active) override;
  WSDBError i_set_rack_recall_safe(int number, bool recall_safe) override;
  WSDBError i_set_rack_preset(int number, const std::string& preset) override;
  WSDBError i_update_rack_index(int access_id, int number) override;
  WSDBError i_update_quorra_window_state_info(const QuorraInfo& info) override;
  WSDBError i_get_quorra_window_state_info(QuorraInfo& info) override;
  WSDBError i_add_plug(int rack_number, const WSPlug& plug) override;
  WSDBError i_delete_plug(int rack_number, int slot) override;
  WSDBError i_move_plug(int rack_number, int from_slot, int to_slot) override;
  WSDBError i_set_plug_disabled(int rack_number, int slot, bool value) override;
  WSDBError i_set_plug_docked(int rack_number, int slot, bool value) override;
  WSDBError i_set_plug_repositioned(int rack_number, int slot, int left, int top, int width, int height) override;
  WSDBError i_set_plug_side_chain(int rack_number, int slot, bool value) override;
  WSDBError i_set_plug_recall_safe(int rack_number, int slot, bool value) override;
  WSDBError i_set_plug_hot_plugin(int rack_number, int slot, int hot_number) override;
  WSDBError i_set_plug_bypass(int rack_number, int slot, bool value) override;
  WSDBError i_set_plug_mute(int rack_number, int slot, bool value) override;
  WSDBError i_set_plug_preset(int rack_number, int slot, const std::string& preset) override;
  WSDBError i_remove_hot_plugin(int hot_number) override;
  WSDBError i_get_number_of_plugins_in_rack(int number, int& count) override;
  WSDBError i_insert_groups(const std::vector<GroupInfo>& groups) override;
  WSDBError i_get_groups(std::vector<GroupInfo>& groups) override;
  WSDBError i_update_group(const GroupInfo& group) override;
  WSDBError i_get_connection(std::vector<Connection>& connections) override;
  WSDBError i_delete_all_connections() override;
  WSDBError i_insert_connection(bool on_off, WEDeviceGender src_gender, int src_assign, int src_from, int src_to,
                                WEDeviceGender dst_gender, int dst_assign, int dst_from, int dst_to) override;
  WSDBError i_get_device_by_mac_and_gender(const std::string& mac, int gender, DevicePtr& device) override;
  WSDBError i_get_devices(std::vector<DevicePtr>& devices) override;
  WSDBError i_unassign_device(uint64_t mac) override;
  WSDBError i_save_device(const Device& device) override;
  WSDBError i_assign_device(uint64_t mac, int assign) override;
  WSDBError i_delete_all_devices() override;
  WSDBError i_set_iom_chunk(int assign, int vendor_id, int device_id, const std::string& chunk) override;
  WSDBError i_get_iom_chunk(int assign, int& vendor_id, int& device_id, std::string& chunk) override;
  WSDBError i_parse_chainer_preset(WSChainer& chain, const std::string& preset) override;
  WSDBError i_parse_chainer_preset_for_mute_and_bypass(const std::string& preset, bool& bypass, bool& mute) override;
  // batch_depth holds the nesting; while it is above 0, begin_transaction_unless_batch and
  // end_transaction_unless_batch issue no statement, so operations inside a batch neither open nor
  // end a transaction of their own.
  WSDBError i_begin_batch() override;
  WSDBError i_commit_batch() override;
  WSDBError i_lock_updates() override;
  WSDBError i_unlock_updates() override;
  bool are_updates_locked() override;
  WSDBError i_set_hot_plugin_panel_info(int status, int orientation, int x, int y) override;
  WSDBError i_get_hot_plugin_panel_info(int& status, int& orientation, int& x, int& y) override;
  WSDBError i_get_hot_plugin_SnapshotIndication(int rack_number, int slot, int& indication) override;
  WSDBError i_remove_hot_plugin_InAllSnapshots(int rack_number, int slot) override;
  WSDBError i_set_tempo(int tempo) override;
  WSDBError i_get_tempo(int& tempo) override;

  // ---- Slots of this class only ----
  virtual void get_info(InfoData& info);
  // id is passed in rather than drawn here, so the caller must supply one that is not yet used.
  virtual void insert_snapshot_row(int id, int number, const std::string& name, const std::string& note, int tempo);
  virtual void insert_snapshot_record(const WSTCSnapshot& snapshot);
  virtual int get_plug_id(int rack_number, int slot);
  virtual void insert_vantor(const std::string& description, const std::string& version, const std::string& path,
                             const std::string& plugins_folder_path, bool selected, const std::string& vendor);
  virtual void update_device(const Device& device);

  // i_create_new_db_using_schema_cmd for a caller that needs the cause:
  // what stopped the creation is thrown as it was, once the connection is
  // closed and the file deleted again.
  void create_new_db_using_schema(const std::string& db_path, const std::string& schema);

  // ---- Transactions, counters, connection ----
  // "BEGIN/END TRANSACTION;" only when no batch is open.
  void begin_transaction_unless_batch();
  // Each call checks batch_depth on its own, so a begin and its end must see the same depth: a
  // batch opened or committed between them leaves one statement without its partner.
  void end_transaction_unless_batch();
  // Ends any batch and rolls back; ignores a failing rollback; never throws.
  void rollback_after_error() noexcept;
  // The counter of the name, then counts it up; an unknown name starts at 0.
  int32_t next_name_number(const std::string& name);
  // Closes the connection and forgets the counters; throws tc_session_close_error.
  void close();
  // The handle stays owned by connection; callers use it while the session is open and must not
  // close it themselves.
  sqlite3* db() const { return connection.db; }
  // Read-only view of batch_depth, 0 when no batch is open.
  int32_t get_batch_depth() const { return batch_depth; }

  // Runs one statement with bound values; wraps any failure as
  // tc_session_set_value_error.
  void set_value(const std::string& sql, int value);
  // The overloads are chosen by argument type, so an int literal selects the int form and a double
  // literal the double form; pass 1.0, not 1, to reach the double form.
  void set_value(const std::string& sql, int value, int value1);
  void set_value(const std::string& sql, double value);
  void set_value(const std::string& sql, const std::string& text, int value);

  // ---- Import writers (rows of the tcxs reader and several operations) ----
  int32_t insert_device_row(const Device& device);
  void insert_iobox_devices(const IOBox& device);
  void insert_daw_devices(const Daw& device);
  void insert_tss_devices(const TSS& device);
  // Genders are plain ints here, but i_insert_connection takes the same nine values with
  // WEDeviceGender genders.
  void import_connection(bool on_off, int src_gender, int src_assign, int src_from, int src_to, int dst_gender,
                         int dst_assign, int dst_from, int dst_to);
  void insert_connection_channel(int connection_id, int type, int from, int to, int gender, int assign);
  void import_group(const GroupInfo& group);
  // These return int32_t ids; while import_memo is set, its preset_ids map preset texts to ids of
  // this same type.
  int32_t store_preset_deduplicated(const std::string& preset);
  // hash is passed in, and preset_hash_string below gives it as 64 lower-case hex characters of
  // SHA3-256.
  int32_t store_preset_with_hash(const std::string& preset, const std::string& hash);
  void insert_preset_row(int id, const std::string& hash, const std::string& preset);
  int32_t store_quorra_preset_with_hash(const std::string& preset, const std::string& hash);
  // The row id, the rack number and rack_access_id are three separate values, each passed on its
  // own.
  void insert_rack_row(int id, int number, int rack_access_id, const std::string& name, int group_number, int mode,
                       int in_channel, int out_channel, int side_chain_channel, bool active, bool recall_safe,
                       int monitor_channel, int num_inputs, int num_outputs, int input_stem_format,
                       int output_stem_format);
  // For a hot plug-in number, check_rack_from_session accepts only 1 to 12 or -1.
  void insert_plug(int id, int rack_id, int slot, const std::string& plugin_name, const std::string& plugin_id,
                   bool disabled, bool side_chain, bool recall_safe, int hot_plugin, const std::string& vendor_name);
  // Refuses (tc_session_refused_value_error) a rack the session cannot hold
  // as it is: a mode rack_mode does not list, a slot index below 0, two
  // slots of one setup with the same index, a hot plug-in number not 1 to 12
  // nor -1. Writes nothing.
  void check_rack_from_session(const WSTCChainer& chain);
  // check_rack_from_session writes nothing, so calling it first lets a refused rack fail before
  // any of its rows exist.
  void insert_rack_from_session(const WSTCChainer& chain);
  void insert_rack_plugs(int rack_id, const std::vector<WSPlug>& plugs);
  void insert_plugin_state(int id, int plug_id, int snapshot_id, bool bypass, bool mute, int preset_id, int setup_type);
  void insert_plugin_state_in_all_snapshots(int plug_id, int preset_id, bool bypass, bool mute, int setup_type);
  // Locates the plug by (rack_number, plug_slot) instead of a plug id, the same pair the memo's
  // plug_ids is keyed by.
  void insert_plugin_state_by_slot(int id, int snapshot_id, bool bypass, bool mute, int preset_id, int setup_type,
                                   int rack_number, int plug_slot, int hot_plugin);
  void insert_quorra_plugin_state(int snapshot_id, int preset_id, bool bypass, bool mute, int setup_type);
  // id is a non-const reference and serves as both input and output of the call.
  void insert_snapshot_with_plugins(const SnapShotData& data, int& id);
  void insert_snapshot_rack_states(int snapshot_id, int rack_number, const WSTCChainer& state);

  // While an import runs it is the database's only writer, so the writers
  // may remember what they looked up: each preset text's row and each
  // (rack number, slot)'s plugs. Only for the length of one import.
  void begin_import_memo();
  // It is noexcept, so it can run on every exit path of an import, failure included, without
  // throwing out of cleanup.
  void end_import_memo() noexcept;

  // ---- Update helpers ----
  void insert_new_snapshot(int number, const std::string& name, const std::string& note, int tempo);
  void save_snapshot(int number);
  void write_info(const InfoData& info);
  void update_info_from_session(const std::string& application, double speed_of_sound, double monitor_level,
                                int sampling_rate, int buffer_size, int network_buffer_size,
                                int driver_buffer_size, const std::string& soe_master_mac);
  void set_plug_hot_plugin_by_slot(int rack_number, int slot, int hot_plugin);
  void move_plug_slot(int rack_number, int from_slot, int to_slot);
  // Takes a snapshot_id, not a snapshot number.
  void import_hot_snapshots(int hot_number, int snapshot_id);
  // The plural form pastes the states of several plugs and the singular one a single state, both
  // into the same list of snapshot numbers.
  void paste_plugin_states_to_snapshots(const std::vector<int>& numbers, const std::vector<SnapshotPluginState>& states);
  void paste_plugin_state_to_snapshots(const std::vector<int>& numbers, const SnapshotPluginState& state);
  void close_slot_gaps();
  // Five steps, each named after the version it reaches and ending at 1.5, the format TCSession
  // describes; each answers with a bool.
  bool update_schema_to_1_1();
  bool update_schema_to_1_2();
  bool update_schema_to_1_3();
  bool update_schema_to_1_4();
  bool update_schema_to_1_5();

  // ---- Devices ----
  void get_device_by_mac_and_gender(const std::string& mac, int gender, DevicePtr& device);
  // Returns an int32_t, as insert_device_row does.
  int32_t update_only_devices_table_return_id(const Device& device);
  void update_daw_devices(const Daw& device);
  void update_iobox_devices(const IOBox& device);
  void update_tss_devices(const TSS& device);
  void unassign_device_by_mac(uint64_t mac);

  // ---- Reads and moves used by the operations ----
  void copy_snapshot_from_to(int from_id, int to_id);
  // It answers with a bool and hands the id back through the reference, linking the calls that
  // take snapshot numbers to those that take ids.
  bool find_snapshot_id(int number, int& id);
  bool snapshot_number_exists(int number);
  void read_snapshot_plug_states(int snapshot_id, std::vector<SnapshotPluginState>& states);
  bool read_live_rack_states(int rack_number, std::vector<SnapshotPluginState>& states);
  bool read_live_plug_state(int rack_number, int slot, SnapshotPluginState& state);
  void read_racks_with_plugs(std::vector<WSTCChainer>& racks, int snapshot_id);
  bool read_automixer_rack(WSTCChainer& rack, int snapshot_id);
  void insert_rack_before_automixer(const WSTCChainer& rack, int* access_id);
  // Fills a WSTCChainer as read_automixer_rack does, but takes no snapshot id.
  bool read_quorra_as_chainer(WSTCChainer& rack);
  void read_quorra_snapshot_presets(std::vector<SnapshotPluginPreset>& presets);
  void read_automixer_snapshot_presets(std::vector<SnapshotPluginPreset>& presets);
  void read_vantors(std::vector<VantorInfo>& vantors);
  void read_groups(std::vector<GroupInfo>& groups);
  void read_connections(std::vector<Connection>& connections);
  // There is one reader per device kind, matching the insert_ and update_ trios for TSS, Daw and
  // IOBox, and each takes the same DevicePtr vector.
  void read_tss_devices(std::vector<DevicePtr>& devices);
  void read_daw_devices(std::vector<DevicePtr>& devices);
  void read_iobox_devices(std::vector<DevicePtr>& devices);

  // The SQL function get_next_id(table): the next id of that table's counter.
  static void get_next_id_callback(sqlite3_context* context, int argc, sqlite3_value** argv);

 private:
  // Every OperationGuard<Error>, whatever Error is, may use the private members below.
  template <class Error>
  friend struct OperationGuard;

  void check_open() const;
  void apply_session_pragmas();
  void register_get_next_id();
  // Takes several table names in one call.
  void next_free_ids(const std::vector<std::string>& tables);
  // schema_action performs the schema step, passed as a std::function so creation from a script
  // and from text share one routine; create_db_with_schema adds from_script to tell the two apart.
  void create_db(const std::string& db_path, const std::function<void()>& schema_action);
  WSDBError create_db_with_schema(const std::string& db_path, const std::function<void()>& schema_action,
                                  bool from_script);

  // Exists only between begin_import_memo and end_import_memo and is owned through import_memo.
  struct ImportMemo {
    // Keyed by the whole preset text, so two presets that differ by one character get separate
    // entries.
    std::unordered_map<std::string, int32_t> preset_ids;
    // An ordered map keyed by (rack number, slot); each key maps to a vector of plug ids, not to a
    // single id.
    std::map<std::pair<int, int>, std::vector<int>> plug_ids;
  };
  const std::vector<int>& plugs_by_slot(int rack_number, int slot);
  // Clearing plug_ids destroys every remembered list along with any reference into one; a writer
  // that changes which plugs a slot holds can call this so later lookups read the table again.
  // With no import running, import_memo is null and the call does nothing.
  void forget_plugs() {
    if (import_memo) import_memo->plug_ids.clear();
  }

  SqliteConection connection;
  // The import writers' statements; declared after the connection so they
  // are finalized before it closes.
  StatementCache import_statements;
  // For example, a name whose counter is at 5 yields 5 from next_name_number and is left at 6, and
  // a name not yet present yields 0 and is left at 1; the map is keyed by text names.
  std::map<std::string, int32_t> id_counters;
  // Starts at 0, meaning no batch is open.
  int32_t batch_depth = 0;
  UpgradeScripts upgrade_scripts;
  // Null outside an import.
  std::unique_ptr<ImportMemo> import_memo;
};

// Inserts a device of any kind (device row plus its kind's rows).
void insert_device(SqliteTCSession& session, const Device& device);

// The 64 lower-case hex characters of the SHA3-256 of the text; throws when
// the digest cannot be computed.
std::string preset_hash_string(const std::string& preset);

}  // namespace tc_session
