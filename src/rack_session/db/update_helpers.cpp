// Internal writers the operations and the tcxs reader share: new and saved
// snapshots, the info row, plug slots and hot plug-ins, hot snapshots, state
// pasting, the slot-gap repair and the format upgrade steps 1.1 to 1.5.
#include <boost/exception/info.hpp>
#include <boost/throw_exception.hpp>

#include "rack_session/db/session_errors.h"
#include "rack_session/db/sqlite_tc_session.h"
#include "rack_session/db/statement_functions.h"

namespace tc_session {

namespace {

// Copies every row of the live state (snapshot_id -1) into the snapshot bound as :snapshot_id,
// keeping plug, bypass, mute, preset, setup type and hot plug-in; each copied row gets a fresh id
// from get_next_id('snapshot_plugin'), an SQL function the connection must provide.
const char* const kCopyLiveStates =
    "INSERT INTO snapshot_plugin (id                           ,  plug_id,  snapshot_id, bypass, mute, preset_id, "
    "setup_type_id, hot_plugin)\nSELECT                      get_next_id('snapshot_plugin'),  plug_id, :snapshot_id, "
    "bypass, mute, preset_id, setup_type_id, hot_plugin \nFROM  snapshot_plugin\nWHERE snapshot_id = -1";
// Only the first matching row is read by save_snapshot, so a number is expected to map to one
// snapshot.
const char* const kFindSnapshotByNumber = "SELECT id FROM snapshot WHERE number = :number ";
const char* const kWriteInfo =
    "UPDATE info SET \napplication               = :application, \nspeed_of_sound            = :speed_of_sound,  \n"
    "monitor_level             = :monitor_level,  \nsampling_rate             = :sampling_rate,  \n"
    "buffer_size               = :buffer_size, \nnetwork_buffer_size       = :network_buffer_size, \n"
    "driver_buffer_size        = :driver_buffer_size, \nsoe_master_mac            = :soe_master_mac \nWHERE id = 0";
// Placeholders are bound by position: hot_plugin first, then the plug id.
const char* const kSetPlugHotPlugin = "UPDATE plug SET hot_plugin = :hot_plugin WHERE id = :id";
// The subquery resolves the plug by rack number and old slot; if no plug sits in :from_slot, no
// row changes.
const char* const kMovePlugSlot =
    "UPDATE plug SET slot = :to_slot WHERE id IN \n(SELECT plug.id FROM rack, plug \nWHERE \n"
    "rack.number = :number         AND \nrack.id     = plug.chainer_id AND \nplug.slot   = :from_slot )";
const char* const kImportHotSnapshot = "UPDATE hot_snapshots SET snapshot_id =  :snapshot_id WHERE number = :number ";
// Only updates rows that already exist; a plug with no row in the target snapshot and setup type
// is left without one.
const char* const kPasteState =
    "UPDATE snapshot_plugin SET \n  bypass = :bypass, mute = :mute, preset_id = :preset_id, hot_plugin = :hot_plugin "
    "\nWHERE \n  snapshot_id   = (SELECT DISTINCT id from snapshot WHERE number = :number) AND \n"
    "  plug_id       = :plug_id AND \n  setup_type_id = :setup_type_id";
// Counts the racks numbered below the automixer rack; close_slot_gaps uses the count as the range
// of rack numbers it walks.
const char* const kCountRacks = "select count(*) from rack where number < :number ";
// Slots of -1 are excluded, so the plug kept at slot -1 is never renumbered.
const char* const kRackSlots =
    "SELECT \nplug.slot, \nplug.chainer_id \nFROM \nrack, plug \nWHERE \nrack.id      = plug.chainer_id AND \n"
    "plug.slot    > -1           AND \nrack.number  = :number \nORDER BY \nplug.slot ASC";
const char* const kMovePlugDown =
    "UPDATE plug SET slot = :slot WHERE chainer_id = :chainer_id AND slot = :old_slot";
const char* const kCopyHotPlugins =
    "UPDATE snapshot_plugin SET hot_plugin = (SELECT plug.hot_plugin FROM plug WHERE plug.id = "
    "snapshot_plugin.plug_id ) WHERE   EXISTS ( SELECT hot_plugin FROM plug WHERE plug.id = snapshot_plugin.plug_id "
    "and plug.hot_plugin > 0 )";
const char* const kSetFormatVersion =
    "UPDATE info SET format_version_major = :value, format_version_minor = :value1 \nWHERE id = 0";

// The automixer rack number, kept out of the rack count in close_slot_gaps.
const int kAutomixerRack = 501;

}  // namespace

// Takes the id from next_name_number, inserts the snapshot row, then copies the live plug-in
// states into it, so a new snapshot starts equal to the current live state.
void SqliteTCSession::insert_new_snapshot(int number, const std::string& name, const std::string& note, int tempo) {
  const int id = next_name_number("snapshot");
  insert_snapshot_row(id, number, name, note, tempo);
  exec_bound(connection.db, kCopyLiveStates, id);
}

// Throws tc_session_snapshot_not_found_error when no snapshot has this number; otherwise
// overwrites that snapshot with the live state (-1).
void SqliteTCSession::save_snapshot(int number) {
  SqlStmtPtr stmt = SqlStmt::create(connection.db, kFindSnapshotByNumber);
  stmt->bind_int(1, number);
  if (!stmt->step_raw()) BOOST_THROW_EXCEPTION(tc_session_snapshot_not_found_error());
  const int id = sqlite3_column_int(stmt->stmt, 0);
  // Releases the lookup statement before copy_snapshot_from_to runs its own statements on the same
  // connection.
  stmt.reset();
  copy_snapshot_from_to(-1, id);
}

// Unpacks InfoData into the positional form used by update_info_from_session.
void SqliteTCSession::write_info(const InfoData& info) {
  update_info_from_session(info.application, info.speed_of_sound, info.monitor_level, info.sampling_rate,
                           info.buffer_size, info.network_buffer_size, info.driver_buffer_size,
                           info.soe_master_mac);
}

void SqliteTCSession::update_info_from_session(const std::string& application, double speed_of_sound,
                                               double monitor_level, int sampling_rate, int buffer_size,
                                               int network_buffer_size, int driver_buffer_size,
                                               const std::string& soe_master_mac) {
  // exec_bound binds by position, so the argument order must follow kWriteInfo's placeholders;
  // parse_mac_address turns the MAC text into the bound value. Only the info row with id 0 is
  // written.
  exec_bound(connection.db, kWriteInfo, application, speed_of_sound, monitor_level, sampling_rate, buffer_size,
             network_buffer_size, driver_buffer_size, parse_mac_address(soe_master_mac));
}

// Resolves the plug from rack number and slot through get_plug_id, then writes hot_plugin on that
// plug row only; snapshot rows keep their own hot_plugin values.
void SqliteTCSession::set_plug_hot_plugin_by_slot(int rack_number, int slot, int hot_plugin) {
  const int plug_id = get_plug_id(rack_number, slot);
  exec_bound(connection.db, kSetPlugHotPlugin, hot_plugin, plug_id);
}

void SqliteTCSession::move_plug_slot(int rack_number, int from_slot, int to_slot) {
  exec_bound(connection.db, kMovePlugSlot, to_slot, rack_number, from_slot);
}

// Points hot snapshot slot hot_number at snapshot_id; a snapshot_id of -1 is written as NULL,
// clearing the slot rather than pointing it at the live state.
void SqliteTCSession::import_hot_snapshots(int hot_number, int snapshot_id) {
  SqlStmtPtr stmt = SqlStmt::create(connection.db, kImportHotSnapshot);
  if (snapshot_id == -1) {
    stmt->bind_null(1);
  } else {
    stmt->bind_int(1, snapshot_id);
  }
  stmt->bind_int(2, hot_number);
  // Nothing changes when no hot_snapshots row has this number.
  stmt->step_done();
  stmt->reset();
}

// Runs one update per pair of snapshot number and state, reusing one prepared statement; for
// example 2 numbers and 3 states give 6 updates. Empty numbers or states write nothing.
void SqliteTCSession::paste_plugin_states_to_snapshots(const std::vector<int>& numbers,
                                                       const std::vector<SnapshotPluginState>& states) {
  SqlStmtPtr stmt = SqlStmt::create(connection.db, kPasteState);
  for (int number : numbers) {
    for (const SnapshotPluginState& s : states) {
      // Binding order follows kPasteState: bypass, mute, preset_id, hot_plugin, snapshot number,
      // plug_id, setup_type_id.
      bind_values(stmt, s.bypass, s.mute, s.preset_id, s.hot_plugin, number, s.plug_id, s.setup_type_id);
      stmt->step_done();
      stmt->reset();
      // Bindings are cleared after each reset so no value from one pass can carry into the next.
      stmt->clear_bindings();
    }
  }
}

void SqliteTCSession::paste_plugin_state_to_snapshots(const std::vector<int>& numbers,
                                                      const SnapshotPluginState& state) {
  // Wraps the single state in a one-element vector so both entry points share one loop.
  paste_plugin_states_to_snapshots(numbers, std::vector<SnapshotPluginState>{state});
}

// Renumbers each rack's used slots so they run 0, 1, 2 … without holes. Rack numbers are taken as
// 0 to count-1: with racks 0, 1, 2 and 501, count is 3 and racks 0, 1 and 2 are visited; a rack
// numbered outside that range is not visited.
void SqliteTCSession::close_slot_gaps() {
  int rack_count = 0;
  // Rack 501 and any rack numbered above it are not counted.
  select_int_by_int(connection.db, kCountRacks, kAutomixerRack, rack_count);
  for (int r = 0; r < rack_count; ++r) {
    // Read the rack's slots before any of them moves.
    std::vector<std::pair<int, int>> rows;
    {
      SqlStmtPtr stmt = SqlStmt::create(connection.db, kRackSlots);
      stmt->bind_int(1, r);
      while (stmt->step_raw()) {
        rows.emplace_back(sqlite3_column_int(stmt->stmt, 0), sqlite3_column_int(stmt->stmt, 1));
      }
    }
    // Racks whose first used slot is not 0 are left as they are: numbering
    // the later plugs from 0 would reorder them or collide.
    if (rows.empty() || rows.front().first != 0) continue;
    // The k-th plug in slot order goes to slot k, one plug at a time from the
    // lowest: slots k up to its old slot are free by then. Shifting all later
    // plugs in one statement instead can hit the unique rack-and-slot index,
    // since SQLite updates those rows in id order, not slot order.
    for (size_t j = 1; j < rows.size(); ++j) {
      const int slot = static_cast<int>(j);
      // Example: slots 0, 2, 5 give rows[1] at slot 2 moved to 1 and rows[2] at slot 5 moved to 2;
      // a plug already at its index is skipped. The chainer id and old slot pick exactly the row
      // read earlier.
      if (rows[j].first != slot) exec_bound(connection.db, kMovePlugDown, slot, rows[j].second, rows[j].first);
    }
  }
}

// ---- Format upgrade steps ---------------------------------------------------------------

namespace {

// Runs the upgrade to format 1.minor, first running the step before it through previous when the
// stored version is more than one minor behind. Returns false, without rethrowing, on a missing
// script, a failed earlier step or any exception.
bool run_upgrade_step(SqliteTCSession& session, const UpgradeScripts& scripts, int minor,
                      bool (SqliteTCSession::*previous)(), SqliteConection& connection) {
  try {
    if (previous) {
      int major = 0;
      int stored_minor = 0;
      const WSDBError read = session.i_get_file_format_version(major, stored_minor);
      // Example: a file at 1.2 upgraded to 1.5 calls the 1.4 step, which calls 1.3; 2 < 2 fails
      // there, so 1.3's script runs, then 1.4's, then 1.5's, each storing its version. If the
      // version read fails or major is not 1, no earlier step runs.
      if (read.code == 0 && major == 1 && stored_minor < minor - 1) {
        if (!(session.*previous)()) return false;
      }
    }
    auto script = scripts.find(tc_db_version{1, minor});
    // A missing script stops the step before anything is run, and the stored version stays as it
    // was.
    if (script == scripts.end()) return false;
    connection.run_schema(script->second);
    // After the 1.3 script, copies each plug's hot_plugin into its snapshot rows, for plugs whose
    // hot_plugin is above 0.
    if (minor == 3) connection.exec(kCopyHotPlugins);
    // After the 1.5 script, selects the tempo column; if exec throws here, the catch below turns
    // it into false and the version stays unchanged.
    if (minor == 5) connection.exec("select tempo from snapshot");
    // The version is written last, so a step that throws earlier does not record the new minor.
    session.set_value(kSetFormatVersion, 1, minor);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

// 1.1 is the first step, so no earlier step is passed and the stored version is never read.
bool SqliteTCSession::update_schema_to_1_1() {
  return run_upgrade_step(*this, upgrade_scripts, 1, nullptr, connection);
}
bool SqliteTCSession::update_schema_to_1_2() {
  return run_upgrade_step(*this, upgrade_scripts, 2, &SqliteTCSession::update_schema_to_1_1, connection);
}
bool SqliteTCSession::update_schema_to_1_3() {
  return run_upgrade_step(*this, upgrade_scripts, 3, &SqliteTCSession::update_schema_to_1_2, connection);
}
bool SqliteTCSession::update_schema_to_1_4() {
  return run_upgrade_step(*this, upgrade_scripts, 4, &SqliteTCSession::update_schema_to_1_3, connection);
}
bool SqliteTCSession::update_schema_to_1_5() {
  return run_upgrade_step(*this, upgrade_scripts, 5, &SqliteTCSession::update_schema_to_1_4, connection);
}

}  // namespace tc_session
