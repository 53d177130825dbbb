// The writers that put rows into a rack database: devices, connections,
// groups, vantors, racks with their plugs, snapshots, plug-in states and the
// content-keyed preset rows. None opens a transaction; ids come from the
// session's counters. An import runs the same few texts for every row, so
// their statements stay prepared for the session's life.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <boost/exception/info.hpp>
#include <boost/throw_exception.hpp>

#include "rack_session/db/session_errors.h"
#include "rack_session/db/sqlite_tc_session.h"
#include "rack_session/db/statement_functions.h"
#include "rack_session/records/chain_records.h"
#include "utilities/digest/sha3_256.h"

namespace tc_session {

namespace {

// In each exec_bound call below, the arguments follow the order in which the parameters appear in
// the SQL text, not their names: in kInsertVantor the last parameter is :vendor, and it gets the
// vendor string.
const char* const kInsertDevice =
    "INSERT INTO device ( id,  device_gender,  assign,  mac,  version,  description, name, in_channel_count, "
    "out_channel_count) \nVALUES             (:id, :device_gender, :assign, :mac, :version, :description, :name, "
    ":in_channel_count, :out_channel_count)";
// One row per IOBox, keyed by the id of its device row.
const char* const kInsertIOBox =
    "INSERT INTO device_iobox ( id,  boot_version,  vendor_id,  device_id) \n"
    "VALUES                   (:id, :boot_version, :vendor_id, :device_id)";
// insert_iobox_devices writes eight of these per IOBox: channel types 0 and 1 at four sample
// rates, each with a count of 64.
const char* const kInsertChannelCount =
    "INSERT INTO device_iobox_channel_count ( id,  channel_type,  sample_rate,  channel_count) \n"
    "VALUES                                 (:id, :channel_type, :sample_rate, :channel_count)";
const char* const kInsertDaw =
    "INSERT INTO device_daw ( id, hostname) \nVALUES                 (:id, :hostname)";
const char* const kInsertConnection =
    "insert into `connection` ( id,  on_off)\nvalues                   (:id, :on_off)";
// import_connection writes two rows per connection: type 0 for the source end and type 1 for the
// destination end.
const char* const kInsertConnectionChannel =
    "insert into connection_channel ( connection_id,  conection_type, device_gender,   assign,  from_channel,  "
    "to_channel)\nvalues                         (:connection_id, :conection_type, :device_gender, :assign, "
    ":from_channel, :to_channel)";
// Group rows take their number from the caller, not from a counter; the rack checks below refuse a
// rack whose group has no row here.
const char* const kInsertGroup =
    "insert into `group` ( number,  name,  latency_type,  latency_value_unit , latency_value_x10)\n"
    "values              (:number, :name, :latency_type, :latency_value_unit, :latency_value_x10)";
const char* const kInsertVantor =
    "insert into vantor ( id,  description,  version,  path,  plugins_folder_path,  selected,  vendor_name)\n"
    "values            (:id, :description, :version, :path, :plugins_folder_path, :selected, :vendor)";
// Presets are stored once per content digest; this lookup lets another copy of the same text reuse
// the first row's id.
const char* const kFindPreset = "select id from plugin_preset where hash = :hash";
// New preset rows start with ref_count 0.
const char* const kInsertPreset =
    "insert into plugin_preset ( id,  hash, ref_count,  preset)\nvalues                    (:id, :hash, 0        , :preset)";
// Quorra presets have their own table, whose 1.0 to 1.1 triggers raise ref_count for each state
// row and delete rows whose count falls to 0.
const char* const kFindQuorraPreset = "select id from quorra_plugin_preset where hash = :hash";
const char* const kInsertQuorraPreset =
    "insert into quorra_plugin_preset ( id,  hash, ref_count,  preset)\n"
    "values                    (:id, :hash, 0        , :preset)";
const char* const kInsertRack =
    "insert into rack ( id,  number,  rack_access_id,  name,  group_number,  mode,  in_channel,  out_channel,  "
    "side_chain_channel,  active,  recall_safe,  monitor_channel, num_inputs, num_outputs, input_stem_format, "
    "output_stem_format)\nvalues           (:id, :number, :rack_access_id, :name, :group_number, :mode, "
    ":in_channel, :out_channel, :side_chain_channel, :active, :recall_safe, :monitor_channel, :num_inputs, "
    ":num_outputs, :input_stem_format, :output_stem_format)";
// The writers below always bind docked as true.
const char* const kInsertPlug =
    "insert into plug ( id,  chainer_id,  slot,  plugin_name,  plugin_id,  disabled,  side_chain,  recall_safe,  "
    "hot_plugin, vendor_name, docked)\nvalues           (:id, :chainer_id, :slot, :plugin_name, :plugin_id, "
    ":disabled, :side_chain, :recall_safe, :hot_plugin, :vendor_name, :docked)";
const char* const kInsertPluginState =
    "insert into snapshot_plugin ( id,  plug_id,  snapshot_id,  bypass,  mute, preset_id,  setup_type_id)\n"
    "values                      (:id, :plug_id, :snapshot_id, :bypass, :mute, :preset_id, :setup_type_id)";
// Writes one row per existing snapshot, each with an id from get_next_id; snapshots added later
// get no row from this.
const char* const kInsertPluginStateInAllSnapshots =
    "insert into snapshot_plugin ( id     ,  plug_id,  snapshot_id,  bypass,  mute,  preset_id,  setup_type_id)\n"
    "select get_next_id('snapshot_plugin'), :plug_id,  snapshot.id, :bypass, :mute, :preset_id, :setup_type_id \n"
    "from snapshot";
// Every plug of one slot in the rack with a given number; setups A and B share a plug, and rack
// numbers are checked unique, so checked input finds at most one.
const char* const kPlugsBySlot =
    "select plug.id from rack, plug where rack.number = :number AND rack.id = plug.chainer_id AND plug.slot = "
    ":plug_slot";
// The plain insert, used once the plug is known.
const char* const kInsertPluginStateOfPlug =
    "insert into snapshot_plugin ( id,  plug_id,  snapshot_id,  bypass,  mute,  preset_id,  setup_type_id, "
    "hot_plugin) values (:id, :plug_id, :snapshot_id, :bypass, :mute, :preset_id, :setup_type_id, :hot_plugin)";
// The join form: it writes one row per matching plug, or none when no plug matches.
const char* const kInsertPluginStateBySlot =
    "insert into snapshot_plugin ( id,  plug_id,  snapshot_id,  bypass,  mute,  preset_id,  setup_type_id, "
    "hot_plugin)select :id,  plug.id, :snapshot_id, :bypass, :mute, :preset_id, :setup_type_id, :hot_plugin "
    "from rack, plug\nwhere rack.number = :number AND rack.id = plug.chainer_id AND plug.slot = :plug_slot";
// There is no FROM clause, so each run writes exactly one row, with an id from get_next_id.
const char* const kInsertQuorraPluginState =
    "insert into snapshot_quorra_plugin ( id     ,  snapshot_id,  bypass,  mute,  preset_id,  setup_type_id)\n"
    "select get_next_id('snapshot_quorra_plugin'),  :snapshot_id, :bypass, :mute, :preset_id, :setup_type_id \n";
const char* const kInsertSnapshot =
    "insert into snapshot ( id,   number,  name,   note,   tempo)\n"
    "values               (:id,  :number, :name,  :note,  :tempo)";

// The automixer rack's number; snapshot states keep it, while other racks are matched by position.
const int kAutomixerRack = 501;

// found tells a missing row apart from one whose id is -1; the statement is reset on both exits,
// so the cached statement can run again.
int find_by_hash(StatementCache& statements, sqlite3* db, const char* sql, const std::string& hash, bool& found) {
  const SqlStmtPtr& stmt = statements.ready(db, sql);
  try {
    stmt->bind_text(1, hash);
    found = stmt->step_raw();
  } catch (...) {
    sqlite3_reset(stmt->stmt);
    throw;
  }
  const int id = found ? sqlite3_column_int(stmt->stmt, 0) : -1;
  stmt->reset();
  return id;
}

const char* const kFindRackMode = "select id from rack_mode where id = :id";
const char* const kFindRackByNumber = "select name from rack where number = :number";
const char* const kFindGroup = "select number from \"group\" where number = :number";

// Every refusal is a refused-value error that carries the message.
[[noreturn]] void refuse(const std::string& message) {
  BOOST_THROW_EXCEPTION(tc_session_refused_value_error() << tag_errinfo_tc_session_err_msg_error(message));
}

// For slot 2 holding "Comp" with id x7, this gives: slot 2 ("Comp", x7).
std::string slot_text(int slot, const WSPlug& plug) {
  return "slot " + std::to_string(slot) + " (\"" + plug.plugin_name + "\", " + plug.plugin_id + ")";
}

void check_hot_plugin(const std::string& owner, const WSPlug& plug) {
  if (!IsHotPluginNumber(plug.hot_plugin))
    refuse(HotPluginNumberRefusal(owner + ", " + slot_text(plug.slot, plug), plug.hot_plugin));
}

// Slot indexes and hot plug-in numbers of a chain, live or in one snapshot.
// Index -1 is the rack's own plug. Setups A and B of one slot share a plug
// row; two slots of one setup with the same index would merge into one plug,
// or give one plug two states of one snapshot, and lose a plug-in either way.
void check_slots(const std::string& owner, const std::vector<WSPlug>& plugs) {
  // Keyed by (setup, slot): slot 3 in setup 0 and again in setup 1 passes, but slot 3 twice in
  // setup 0 is refused, naming both plug-ins and setup A.
  std::map<std::pair<int, int>, const WSPlug*> seen;
  for (const WSPlug& p : plugs) {
    // The plugs list holds only plug-in slots, so the rack's own slot -1 is refused if it appears
    // here.
    if (p.slot < 0)
      refuse(owner + " has a slot with the index " + std::to_string(p.slot) + " (\"" + p.plugin_name + "\", " +
             p.plugin_id + "); slot indexes are 0 or more");
    check_hot_plugin(owner, p);
    // The first plug of a key stays in the map, so the message names it first.
    auto placed = seen.emplace(std::make_pair(p.setup_type_id, p.slot), &p);
    if (!placed.second)
      refuse(owner + " holds two slots with the index " + std::to_string(p.slot) + " in setup " +
             (p.setup_type_id == 0 ? "A" : "B") + ": \"" + placed.first->second->plugin_name + "\" (" +
             placed.first->second->plugin_id + ") and \"" + p.plugin_name + "\" (" + p.plugin_id +
             "); every slot of a setup needs an index of its own");
  }
}

// The one row `sql` finds for `value`: its first column as text, or false.
bool find_row(StatementCache& statements, sqlite3* db, const char* sql, int value, std::string* first = nullptr) {
  const SqlStmtPtr& stmt = statements.ready(db, sql);
  bool found = false;
  try {
    bind_values(stmt, value);
    found = stmt->step_raw();
    if (found && first) {
      // The text is copied before the reset below, which ends the life of the pointer SQLite
      // returns; the statement is reset on both exits, as in find_by_hash.
      const unsigned char* text = sqlite3_column_text(stmt->stmt, 0);
      *first = text ? reinterpret_cast<const char*>(text) : "";
    }
  } catch (...) {
    sqlite3_reset(stmt->stmt);
    throw;
  }
  stmt->reset();
  return found;
}

// The Group Number a tcxs file writes for a stored group number: the file
// counts from 1 and writes the sixteenth as 0.
std::string group_element_text(int stored) {
  // Stored 0 is written as Number 1 and stored 15 as Number 16; any other value adds nothing to
  // the message.
  if (stored >= 0 && stored <= 15) return " (the Group with the Number " + std::to_string(stored + 1) + ")";
  // Stored 16 is the sixteenth group, which the file writes as 0.
  if (stored == 16) return " (the Group with the Number 0)";
  return "";
}

class DeviceInsertVisitor : public Device::ConstVisitor {
 public:
  explicit DeviceInsertVisitor(SqliteTCSession* session) : session(session) {}
  void visit(const IOBox& d) override { session->insert_iobox_devices(d); }
  void visit(const Daw& d) override { session->insert_daw_devices(d); }
  void visit(const TSS& d) override { session->insert_tss_devices(d); }

 private:
  SqliteTCSession* session;
};

}  // namespace

// ---- Devices ---------------------------------------------------------------------------

void insert_device(SqliteTCSession& session, const Device& device) {
  DeviceInsertVisitor visitor(&session);
  // Dispatches on the device kind to the matching insert method.
  device.accept(visitor);
}

int32_t SqliteTCSession::insert_device_row(const Device& device) {
  // A fresh id from the session's device counter.
  const int id = next_name_number("device");
  // A negative assign is replaced as in kUpdateUnassigned, so id 4 is stored with assign -5.
  const int assign = device.assign >= 0 ? device.assign : -id - 1;
  import_statements.exec_bound(connection.db, kInsertDevice, id, static_cast<int>(device.gender()), assign,
                               device.mac, device.version, device.description, device.name, device.in_channel_count,
                               device.out_channel_count);
  return id;
}

// Any failure of the device inserts leaves as an insert-value error that carries the original as
// nested info.
#define KO_WRAP_INSERT(statements)                                                                  \
  try {                                                                                             \
    statements                                                                                      \
  } catch (...) {                                                                                   \
    BOOST_THROW_EXCEPTION(tc_session_insert_value_error()                                           \
                          << tag_errinfo_tc_session_nested_error(boost::current_exception()));      \
  }

void SqliteTCSession::insert_iobox_devices(const IOBox& device) {
  KO_WRAP_INSERT({
    const int id = insert_device_row(device);
    import_statements.exec_bound(connection.db, kInsertIOBox, id, device.boot_version, device.vendor_id,
                                 device.device_id);
    for (int type = 0; type <= 1; ++type) {
      for (int rate : {44100, 48000, 88200, 96000})
        import_statements.exec_bound(connection.db, kInsertChannelCount, id, type, rate, 64);
    }
  })
}

void SqliteTCSession::insert_daw_devices(const Daw& device) {
  KO_WRAP_INSERT({
    const int id = insert_device_row(device);
    import_statements.exec_bound(connection.db, kInsertDaw, id, device.hostname);
  })
}

void SqliteTCSession::insert_tss_devices(const TSS& device) { KO_WRAP_INSERT({ insert_device_row(device); }) }

#undef KO_WRAP_INSERT

// ---- Connections, groups, vantors ----------------------------------------------------------

void SqliteTCSession::import_connection(bool on_off, int src_gender, int src_assign, int src_from, int src_to,
                                        int dst_gender, int dst_assign, int dst_from, int dst_to) {
  // The connection row comes first, because both channel rows refer to its id.
  const int id = next_name_number("connection");
  import_statements.exec_bound(connection.db, kInsertConnection, id, on_off);
  insert_connection_channel(id, 0, src_from, src_to, src_gender, src_assign);
  insert_connection_channel(id, 1, dst_from, dst_to, dst_gender, dst_assign);
}

void SqliteTCSession::insert_connection_channel(int connection_id, int type, int from, int to, int gender,
                                                int assign) {
  import_statements.exec_bound(connection.db, kInsertConnectionChannel, connection_id, type, gender, assign, from,
                               to);
}

void SqliteTCSession::import_group(const GroupInfo& group) {
  import_statements.exec_bound(connection.db, kInsertGroup, group.number, group.name, group.latency_type,
                               group.latency_value_unit, group.latency_value_x10);
}

void SqliteTCSession::insert_vantor(const std::string& description, const std::string& version,
                                    const std::string& path, const std::string& plugins_folder_path, bool selected,
                                    const std::string& vendor) {
  const int id = next_name_number("vantor");
  import_statements.exec_bound(connection.db, kInsertVantor, id, description, version, path, plugins_folder_path,
                               selected, vendor);
}

// ---- Presets ---------------------------------------------------------------------------------

std::string preset_hash_string(const std::string& preset) {
  // Room for 64 hex digits plus the terminating NUL.
  char digest[65];
  if (!KO_UTIL_NS::sha3_256_hex(preset.data(), preset.size(), digest)) {
    // Without a digest the row could not be keyed; never store garbage keys.
    BOOST_THROW_EXCEPTION(tc_session_insert_value_error()
                          << tag_errinfo_tc_session_err_msg_error("SHA3-256 digest of a preset failed"));
  }
  // Only the 64 digits are kept, not the terminator.
  return std::string(digest, 64);
}

int32_t SqliteTCSession::store_preset_deduplicated(const std::string& preset) {
  // Without an import memo, every call computes the digest and looks it up.
  if (!import_memo) return store_preset_with_hash(preset, preset_hash_string(preset));
  // Snapshots repeat the same few presets: digest and look up each text once.
  auto found = import_memo->preset_ids.find(preset);
  if (found != import_memo->preset_ids.end()) return found->second;
  const int32_t id = store_preset_with_hash(preset, preset_hash_string(preset));
  // Recorded only after the row exists; a throw above leaves no entry.
  import_memo->preset_ids.emplace(preset, id);
  return id;
}

int32_t SqliteTCSession::store_preset_with_hash(const std::string& preset, const std::string& hash) {
  bool found = false;
  // Looked up by digest first, so the same text stored twice gets one row and one id.
  const int existing = find_by_hash(import_statements, connection.db, kFindPreset, hash, found);
  if (found) return existing;
  // Ids come from the session's per-table counter, not from the database.
  const int id = next_name_number("plugin_preset");
  insert_preset_row(id, hash, preset);
  return id;
}

void SqliteTCSession::insert_preset_row(int id, const std::string& hash, const std::string& preset) {
  import_statements.exec_bound(connection.db, kInsertPreset, id, hash, preset);
}

int32_t SqliteTCSession::store_quorra_preset_with_hash(const std::string& preset, const std::string& hash) {
  bool found = false;
  const int existing = find_by_hash(import_statements, connection.db, kFindQuorraPreset, hash, found);
  if (found) return existing;
  const int id = next_name_number("quorra_plugin_preset");
  import_statements.exec_bound(connection.db, kInsertQuorraPreset, id, hash, preset);
  return id;
}

// ---- Racks and plugs -------------------------------------------------------------------------

void SqliteTCSession::insert_rack_row(int id, int number, int rack_access_id, const std::string& name,
                                      int group_number, int mode, int in_channel, int out_channel,
                                      int side_chain_channel, bool active, bool recall_safe, int monitor_channel,
                                      int num_inputs, int num_outputs, int input_stem_format,
                                      int output_stem_format) {
  forget_plugs();
  import_statements.exec_bound(connection.db, kInsertRack, id, number, rack_access_id, name, group_number, mode,
                               in_channel, out_channel, side_chain_channel, active, recall_safe, monitor_channel,
                               num_inputs, num_outputs, input_stem_format, output_stem_format);
}

void SqliteTCSession::insert_plug(int id, int rack_id, int slot, const std::string& plugin_name,
                                  const std::string& plugin_id, bool disabled, bool side_chain, bool recall_safe,
                                  int hot_plugin, const std::string& vendor_name) {
  forget_plugs();
  import_statements.exec_bound(connection.db, kInsertPlug, id, rack_id, slot, plugin_name, plugin_id, disabled,
                               side_chain, recall_safe, hot_plugin, vendor_name, true);
}

void SqliteTCSession::check_rack_from_session(const WSTCChainer& chain) {
  const std::string rack = "rack \"" + chain.name + "\" (number " + std::to_string(chain.number) + ")";
  // Runs before any row of the rack is written, so a refused rack leaves none of its rows. The
  // mode must be a row of rack_mode.
  if (!find_row(import_statements, connection.db, kFindRackMode, chain.mode))
    refuse(rack + " has the mode " + std::to_string(chain.mode) + "; rack modes are 1 (mono), 2 (stereo) and 3 " +
           "(mono to stereo)");
  // Snapshot states find their rack by number: two racks of one number
  // would give each state two plugs.
  std::string other;
  if (find_row(import_statements, connection.db, kFindRackByNumber, chain.number, &other))
    refuse(rack + " has the number " + std::to_string(chain.number) + ", which rack \"" + other + "\" has " +
           "already; every rack needs a number of its own");
  // The rack's group must already be a row of group, so groups must be imported before racks.
  if (!find_row(import_statements, connection.db, kFindGroup, chain.group_number))
    refuse(rack + " is in group " + std::to_string(chain.group_number) + group_element_text(chain.group_number) +
           ", which the session does not have; a rack's group must be one of the session's groups, or -1 for " +
           "none");
  check_slots(rack, chain.plugs);
}

void SqliteTCSession::insert_rack_from_session(const WSTCChainer& chain) {
  check_rack_from_session(chain);
  // Both ids are taken before anything is written; rack_access_id is the rack id plus one, so rack
  // 3 gets access id 4.
  const int rack_id = next_name_number("rack");
  const int plug_id = next_name_number("plug");
  insert_rack_row(rack_id, chain.number, rack_id + 1, chain.name, chain.group_number, chain.mode,
                  chain.in_channel, chain.out_channel, chain.side_chain_channel, chain.active, chain.recall_safe,
                  chain.monitor_channel, chain.num_inputs, chain.num_outputs, chain.input_stem_format,
                  chain.output_stem_format);
  forget_plugs();
  // The rack's own plug, at slot -1: no plugin id, not disabled, no side chain, hot plug-in -1 and
  // a fixed vendor name.
  import_statements.exec_bound(connection.db, kInsertPlug, plug_id, rack_id, -1, chain.plugin_name, std::string(),
                               false, false, false, -1, std::string("Korvo"), true);
  const int preset_id = store_preset_deduplicated(chain.preset);
  // Its live state, snapshot -1 with setup 0, holds the rack's own preset.
  insert_plugin_state(next_name_number("snapshot_plugin"), plug_id, -1, false, false, preset_id, 0);
  insert_rack_plugs(rack_id, chain.plugs);
}

void SqliteTCSession::insert_rack_plugs(int rack_id, const std::vector<WSPlug>& plugs) {
  // Setups A and B of one slot share a plug: the first entry for a slot creates the plug with that
  // entry's fields, and later entries reuse its id.
  std::map<int, int> plug_of_slot;
  for (const WSPlug& p : plugs) {
    int plug_id;
    auto found = plug_of_slot.find(p.slot);
    if (found == plug_of_slot.end()) {
      plug_id = next_name_number("plug");
      insert_plug(plug_id, rack_id, p.slot, p.plugin_name, p.plugin_id, p.disabled, p.side_chain, p.recall_safe,
                  p.hot_plugin, p.vendor_name);
      plug_of_slot[p.slot] = plug_id;
    } else {
      plug_id = found->second;
    }
    const int preset_id = store_preset_deduplicated(p.preset);
    // Each entry still gets its own live-state row, so slot 2 in setups 0 and 1 gives one plug and
    // two states.
    insert_plugin_state(next_name_number("snapshot_plugin"), plug_id, -1, p.bypass, p.mute, preset_id,
                        p.setup_type_id);
  }
}

// ---- Plug-in states --------------------------------------------------------------------------

void SqliteTCSession::insert_plugin_state(int id, int plug_id, int snapshot_id, bool bypass, bool mute,
                                          int preset_id, int setup_type) {
  // A plain insert with an id from the caller; snapshot -1 is the live state.
  import_statements.exec_bound(connection.db, kInsertPluginState, id, plug_id, snapshot_id, bypass, mute, preset_id,
                               setup_type);
}

void SqliteTCSession::insert_plugin_state_in_all_snapshots(int plug_id, int preset_id, bool bypass, bool mute,
                                                           int setup_type) {
  import_statements.exec_bound(connection.db, kInsertPluginStateInAllSnapshots, plug_id, bypass, mute, preset_id,
                               setup_type);
}

const std::vector<int>& SqliteTCSession::plugs_by_slot(int rack_number, int slot) {
  // Callers must have an import memo, because it is dereferenced unchecked.
  auto found = import_memo->plug_ids.find({rack_number, slot});
  if (found != import_memo->plug_ids.end()) return found->second;
  // An empty result is cached too, so a slot with no plug is queried only once.
  std::vector<int>& ids = import_memo->plug_ids[{rack_number, slot}];
  const SqlStmtPtr& stmt = import_statements.ready(connection.db, kPlugsBySlot);
  try {
    bind_values(stmt, rack_number, slot);
    while (stmt->step_raw()) ids.push_back(sqlite3_column_int(stmt->stmt, 0));
  } catch (...) {
    sqlite3_reset(stmt->stmt);
    // A failed query drops its half-filled entry, so a later call queries again.
    import_memo->plug_ids.erase({rack_number, slot});
    throw;
  }
  stmt->reset();
  // The reference stays valid while the memo lives, because map entries do not move when others
  // are inserted.
  return ids;
}

void SqliteTCSession::insert_plugin_state_by_slot(int id, int snapshot_id, bool bypass, bool mute, int preset_id,
                                                  int setup_type, int rack_number, int plug_slot, int hot_plugin) {
  // Without a memo, every call takes the join.
  if (import_memo) {
    // The plug found first and a plain insert: an INSERT ... SELECT on a
    // table with a trigger fills a temporary table for every row. No plug
    // writes nothing, as the join would; several plugs take the join, which
    // fails on the repeated id as it always has.
    const std::vector<int>& plugs = plugs_by_slot(rack_number, plug_slot);
    if (plugs.empty()) return;
    if (plugs.size() == 1) {
      import_statements.exec_bound(connection.db, kInsertPluginStateOfPlug, id, plugs.front(), snapshot_id, bypass,
                                   mute, preset_id, setup_type, hot_plugin);
      return;
    }
  }
  import_statements.exec_bound(connection.db, kInsertPluginStateBySlot, id, snapshot_id, bypass, mute, preset_id,
                               setup_type, hot_plugin, rack_number, plug_slot);
}

void SqliteTCSession::insert_quorra_plugin_state(int snapshot_id, int preset_id, bool bypass, bool mute,
                                                 int setup_type) {
  import_statements.exec_bound(connection.db, kInsertQuorraPluginState, snapshot_id, bypass, mute, preset_id,
                               setup_type);
}

// Starts the caches for one import; end_import_memo drops them, and the writers then query without
// them.
void SqliteTCSession::begin_import_memo() { import_memo = std::make_unique<ImportMemo>(); }

void SqliteTCSession::end_import_memo() noexcept { import_memo.reset(); }

// ---- Snapshots -------------------------------------------------------------------------------

void SqliteTCSession::insert_snapshot_row(int id, int number, const std::string& name, const std::string& note,
                                          int tempo) {
  import_statements.exec_bound(connection.db, kInsertSnapshot, id, number, name, note, tempo);
}

void SqliteTCSession::insert_snapshot_record(const WSTCSnapshot& snapshot) {
  // A fresh snapshot id from the counter; the snapshot's number is stored as given.
  const int id = next_name_number("snapshot");
  insert_snapshot_row(id, snapshot.number, snapshot.name, snapshot.note, snapshot.tempo);
}

void SqliteTCSession::insert_snapshot_with_plugins(const SnapShotData& data, int& id) {
  id = next_name_number("snapshot");
  insert_snapshot_row(id, data.number, data.name, data.note, data.tempo);
  for (size_t k = 0; k < data.racks.size(); ++k) {
    const WSTCChainer& state = data.racks[k];
    // Rack states match racks by position; the automixer keeps its number.
    const int rack_number = state.number == kAutomixerRack ? kAutomixerRack : static_cast<int>(k);
    // Checked per rack, not per snapshot, so the states of earlier racks in this snapshot are
    // already written when a later rack is refused.
    check_slots("snapshot \"" + data.name + "\" (index " + std::to_string(data.number) + "), rack number " +
                    std::to_string(rack_number),
                state.plugs);
    insert_snapshot_rack_states(id, rack_number, state);
  }
}

void SqliteTCSession::insert_snapshot_rack_states(int snapshot_id, int rack_number, const WSTCChainer& state) {
  // The rack's own plug: slot -1, setup 0, neither bypassed nor muted, hot plug-in -1.
  insert_plugin_state_by_slot(next_name_number("snapshot_plugin"), snapshot_id, false, false,
                              store_preset_deduplicated(state.preset), 0, rack_number, -1, -1);
  for (const WSPlug& p : state.plugs) {
    // A state whose slot finds no plug writes no row, with or without the memo.
    insert_plugin_state_by_slot(next_name_number("snapshot_plugin"), snapshot_id, p.bypass, p.mute,
                                store_preset_deduplicated(p.preset), p.setup_type_id, rack_number, p.slot,
                                p.hot_plugin);
  }
}

}  // namespace tc_session
