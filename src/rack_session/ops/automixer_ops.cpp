// Automixer, hot plug-in and tempo operations. The automixer lives either in
// its own tables (quorra, quorra_plugin_preset, snapshot_quorra_plugin) or as
// rack 501; the two copy operations move it between the forms.
#include "rack_session/db/operation_guard.h"
#include "rack_session/db/statement_functions.h"
#include "rack_session/xml/chain_preset.h"

namespace tc_session {

namespace {

const int kAutomixerRack = 501;

// Joins the quorra row for :rack_number with its live (-1) preset; read_quorra_as_chainer uses
// only the first row returned.
const char* const kQuorraAsRack =
    "SELECT \n d.number, d.name, d.meter_value,  \n d.active, d.recall_safe, dp.preset \nFROM \n quorra AS d, "
    "quorra_plugin_preset AS dp, snapshot_quorra_plugin AS sdp \nWHERE \n d.number        = :rack_number  AND \n "
    "sdp.snapshot_id = -1   AND \n sdp.preset_id   = dp.id  \n";
// Has no parameters; read_presets is called with bind_automixer false for it. Rows come sorted by
// snapshot, then setup type.
const char* const kQuorraStates =
    "SELECT \n sp.snapshot_id, sp.bypass, sp.mute, sp.setup_type_id, pp.preset, pp.hash \nFROM \n "
    "snapshot_quorra_plugin AS sp, quorra_plugin_preset AS pp\nWHERE \n sp.preset_id  = pp.id   \n ORDER BY "
    "SP.snapshot_id, SP.setup_type_id ASC \n";
// Reads every snapshot state of the plugs in rack :number, in the same column order as
// kQuorraStates so read_presets can parse both.
const char* const kAutomixerStates =
    "SELECT \n sp.snapshot_id, sp.bypass, sp.mute, sp.setup_type_id, pp.preset, pp.hash \nFROM \n snapshot_plugin AS "
    "sp, rack AS ch, plug AS p, plugin_preset AS pp\nWHERE \n ch.number      = :number   AND \n ch.id          = "
    "p.chainer_id AND \n sp.plug_id     = p.id    AND \n sp.preset_id   = pp.id   \n ORDER BY SP.snapshot_id, "
    "SP.setup_type_id ASC \n";
// Matches a single state by plug, setup type and snapshot; a state with no matching row is not
// inserted.
const char* const kSetAutomixerState =
    "UPDATE snapshot_plugin SET bypass = :bypass, mute = :mute, preset_id = :preset_id \nWHERE plug_id = :plug_id AND "
    "setup_type_id = :setup_type_id AND snapshot_id = :snapshot_id";
// Has no WHERE, so every quorra row takes these values; meter_value receives the rack's
// group_number, mirroring the read in read_quorra_as_chainer.
const char* const kUpdateQuorraRack =
    "UPDATE quorra SET number = :number, active = :active, recall_safe = :recall_safe, meter_value = :meter_value";
const char* const kDeleteRack = "DELETE FROM rack WHERE number = :number";
const char* const kUpdateWindow =
    "UPDATE Quorra SET name = :name, enabled = :enabled, \ntop = :top, left = :left, width = :width, height = :height, "
    "preset = :preset Where id = 0";
const char* const kReadWindow = "Select enabled, top, left, width, height, preset \nFrom quorra \nWHERE id = 0";
const char* const kSetPanel =
    "UPDATE hot_plugin_panel_info SET panel_status = :panel_status, panel_orientation = :panel_orientation, "
    "panel_x_position = :panel_x_position, panel_y_position = :panel_y_position";
const char* const kGetPanel =
    "SELECT panel_status, panel_orientation, panel_x_position, panel_y_position from hot_plugin_panel_info";
const char* const kCountStored = "select count(*) from snapshot where id>=0";
const char* const kCountNotHot =
    "select count(*) from snapshot_plugin AS SP, RACK AS R, PLUG AS P where r.number = :rack_number and p.slot = "
    ":slot and SP.plug_id = P.id and R.ID=P.chainer_id and SP.snapshot_id <> -1 and SP.hot_plugin = -1";
// Lists snapshot numbers other than the live one and the one the hot slot :iNumber points at,
// whose rowid is above that of a snapshot referenced from hot_snapshots.
const char* const kLaterSnapshots =
    "select snapshot.number as ID from snapshot where snapshot.id <> (select hot_snapshots.snapshot_id from "
    "hot_snapshots where number = :iNumber) and snapshot.id <> -1 AND SNAPSHOT.ROWID > (SELECT SNAPSHOT.ROWID FROM "
    "SNAPSHOT,HOT_SNAPshots WHERE SNAPSHot.Id = HOT_snapshots.SNapshot_id)";
// Counts rows of one snapshot where the plug at rack :rack_number, slot :slot is marked hot
// (hot_plugin not -1).
const char* const kCountHotIn =
    "SELECT count(*) FROM SNAPSHOT_plugin SP, PLUG P, RACK R WHERE sp.snapshot_id = :iNumber and sp.hot_plugin <> -1 "
    "AND SP.PLUG_ID=P.ID AND R.ID = P.chainer_id and r.number = :rack_number and p.slot = :slot";
// Clears the hot mark of one plug in every stored snapshot; the live state (-1) keeps its value.
const char* const kRemoveHotInSnapshots =
    "update snapshot_plugin set hot_plugin = -1 where snapshot_plugin.plug_id = (select plug.id from plug,rack where "
    "plug.chainer_id = rack.id and rack.number= :rack_number and plug.slot = :slot) and snapshot_id <> -1";
const char* const kSetTempo = "UPDATE snapshot SET tempo = :tempo WHERE id = -1";
const char* const kGetTempo = "SELECT tempo from snapshot WHERE id = -1";

// Appends one SnapshotPluginPreset per row; bind_automixer binds rack 501 to the query's only
// parameter. Snapshot id and setup type get -999 as the column_int_or fallback, and bypass and
// mute are true for any nonzero value.
void read_presets(sqlite3* db, const char* sql, bool bind_automixer, std::vector<SnapshotPluginPreset>& out) {
  SqlStmtPtr stmt = SqlStmt::create(db, sql);
  if (bind_automixer) stmt->bind_int(1, kAutomixerRack);
  while (stmt->step_raw()) {
    SnapshotPluginPreset p;
    p.snapshot_id = column_int_or(stmt, 0, -999);
    p.bypass = sqlite3_column_int(stmt->stmt, 1) != 0;
    p.mute = sqlite3_column_int(stmt->stmt, 2) != 0;
    p.setup_type_id = column_int_or(stmt, 3, -999);
    p.preset = column_string(stmt, 4);
    p.hash = column_string(stmt, 5);
    out.push_back(p);
  }
}

}  // namespace

// Returns false when no quorra row for rack 501 joins a live preset, leaving rack untouched;
// otherwise fills it and parses bypass and mute out of the preset text.
bool SqliteTCSession::read_quorra_as_chainer(WSTCChainer& rack) {
  {
    SqlStmtPtr stmt = SqlStmt::create(connection.db, kQuorraAsRack);
    stmt->bind_int(1, kAutomixerRack);
    if (!stmt->step_raw()) return false;
    rack.number = column_int_or(stmt, 0, 0);
    rack.name = column_string(stmt, 1);
    // The meter_value column is stored in group_number.
    rack.group_number = column_int_or(stmt, 2, 0);
    rack.active = sqlite3_column_int(stmt->stmt, 3) != 0;
    rack.recall_safe = sqlite3_column_int(stmt->stmt, 4) != 0;
    rack.preset = column_string(stmt, 5);
  }
  parse_mute_bypass_text(rack.preset.c_str(), rack.bypass, rack.mute);
  return true;
}

void SqliteTCSession::read_quorra_snapshot_presets(std::vector<SnapshotPluginPreset>& presets) {
  read_presets(connection.db, kQuorraStates, false, presets);
}

void SqliteTCSession::read_automixer_snapshot_presets(std::vector<SnapshotPluginPreset>& presets) {
  read_presets(connection.db, kAutomixerStates, true, presets);
}

WSDBError SqliteTCSession::i_get_quorra_rack(WSTCChainer& rack, int snapshot_id) {
  // Reads the automixer rack state for snapshot_id through read_automixer_rack.
  return KO_TC_OPERATION(tc_session_get_quorra_rack_error, OnFailure::kKeep, [&] {
    check_open();
    read_automixer_rack(rack, snapshot_id);
    return WSDBError();
  });
}

// Moves the automixer from the quorra tables into rack 501: inserts the rack, copies each quorra
// snapshot state onto the rack's plug with its preset stored in the plugin preset table, then
// empties snapshot_quorra_plugin, all inside one transaction unless a batch is open.
WSDBError SqliteTCSession::i_copy_quorra_preset_to_plugin_preset() {
  return KO_TC_OPERATION(tc_session_copy_quorra_preset_to_plugin_preset_error, OnFailure::kRollback, [&] {
    check_open();
    begin_transaction_unless_batch();
    WSTCChainer rack;
    // No quorra row means nothing to move; the transaction is closed and success is returned.
    if (!read_quorra_as_chainer(rack)) {
      end_transaction_unless_batch();
      return WSDBError();
    }
    rack.mode = 1;
    int access_id = 0;
    insert_rack_before_automixer(rack, &access_id);
    // The automixer's plug is looked up at slot -1 of rack 501, just inserted by
    // insert_rack_before_automixer.
    const int plug_id = get_plug_id(kAutomixerRack, -1);
    std::vector<SnapshotPluginPreset> states;
    read_quorra_snapshot_presets(states);
    for (const SnapshotPluginPreset& q : states) {
      // store_preset_with_hash returns the id of the stored preset, which the state update then
      // points at.
      const int preset_id = store_preset_with_hash(q.preset, q.hash);
      exec_bound(connection.db, kSetAutomixerState, q.bypass, q.mute, preset_id, plug_id, q.setup_type_id,
                 q.snapshot_id);
    }
    // Only the state rows are deleted; quorra and quorra_plugin_preset rows are not touched here.
    connection.exec("DELETE FROM snapshot_quorra_plugin");
    end_transaction_unless_batch();
    return WSDBError();
  });
}

WSDBError SqliteTCSession::i_copy_plugin_preset_to_quorra_preset() {
  return KO_TC_OPERATION(tc_session_copy_plugin_preset_to_quorra_preset_error, OnFailure::kRollback, [&] {
    check_open();
    WSTCChainer rack;
    // With no automixer rack there is nothing to move, and success is returned before any
    // transaction starts.
    if (!read_automixer_rack(rack, -1)) return WSDBError();
    begin_transaction_unless_batch();
    int major = -1, minor = -1;
    const WSDBError version = i_get_file_format_version(major, minor);
    // Only a readable 1.0 version triggers the upgrade; if it fails, the transaction is closed and
    // success is still returned with no data moved.
    if (version.code == 0 && major == 1 && minor == 0 && !update_schema_to_1_1()) {
      end_transaction_unless_batch();
      return WSDBError();
    }
    connection.exec("DELETE FROM quorra_plugin_preset");
    connection.exec("DELETE FROM snapshot_quorra_plugin");
    exec_bound(connection.db, kUpdateQuorraRack, rack.number, rack.active, rack.recall_safe, rack.group_number);
    std::vector<SnapshotPluginPreset> states;
    // States are read through rack 501, so this must run before the rack is deleted below.
    read_automixer_snapshot_presets(states);
    for (const SnapshotPluginPreset& q : states) {
      const int preset_id = store_quorra_preset_with_hash(q.preset, q.hash);
      insert_quorra_plugin_state(q.snapshot_id, preset_id, q.bypass, q.mute, q.setup_type_id);
    }
    // Deleting rack 501 comes last, after its states have been copied.
    exec_bound(connection.db, kDeleteRack, kAutomixerRack);
    end_transaction_unless_batch();
    return WSDBError();
  });
}

// Writes the quorra row with id 0 only; argument order follows kUpdateWindow's placeholders.
WSDBError SqliteTCSession::i_update_quorra_window_state_info(const QuorraInfo& info) {
  return KO_TC_OPERATION(tc_session_update_quorra_window_state_info_error, OnFailure::kRollback, [&] {
    check_open();
    begin_transaction_unless_batch();
    exec_bound(connection.db, kUpdateWindow, info.name, info.enabled, info.top, info.left, info.width, info.height,
               info.preset);
    end_transaction_unless_batch();
    return WSDBError();
  });
}

// If no quorra row with id 0 exists, info is left as passed in and success is returned.
WSDBError SqliteTCSession::i_get_quorra_window_state_info(QuorraInfo& info) {
  return KO_TC_OPERATION(tc_session_get_quorra_window_state_info_error, OnFailure::kKeep, [&] {
    check_open();
    SqlStmtPtr stmt = SqlStmt::create(connection.db, kReadWindow);
    if (stmt->step_raw()) {
      info.enabled = sqlite3_column_int(stmt->stmt, 0) != 0;
      info.top = sqlite3_column_int(stmt->stmt, 1);
      info.left = sqlite3_column_int(stmt->stmt, 2);
      info.width = sqlite3_column_int(stmt->stmt, 3);
      info.height = sqlite3_column_int(stmt->stmt, 4);
      info.preset = column_string(stmt, 5);
    }
    return WSDBError();
  });
}

WSDBError SqliteTCSession::i_set_hot_plugin_panel_info(int status, int orientation, int x, int y) {
  return KO_TC_OPERATION(tc_session_set_hot_plugin_panel_info_error, OnFailure::kRollback, [&] {
    check_open();
    begin_transaction_unless_batch();
    exec_bound(connection.db, kSetPanel, status, orientation, x, y);
    end_transaction_unless_batch();
    return WSDBError();
  });
}

// Throws tc_session_device_not_found_error when the panel table has no row; otherwise the first
// row fills all four outputs.
WSDBError SqliteTCSession::i_get_hot_plugin_panel_info(int& status, int& orientation, int& x, int& y) {
  return KO_TC_OPERATION_NOT_FOUND(tc_session_get_hot_plugin_panel_info_error, OnFailure::kKeep, [&] {
    check_open();
    SqlStmtPtr stmt = SqlStmt::create(connection.db, kGetPanel);
    if (!stmt->step_raw()) BOOST_THROW_EXCEPTION(tc_session_device_not_found_error());
    status = sqlite3_column_int(stmt->stmt, 0);
    orientation = sqlite3_column_int(stmt->stmt, 1);
    x = sqlite3_column_int(stmt->stmt, 2);
    y = sqlite3_column_int(stmt->stmt, 3);
    return WSDBError();
  });
}

// Sets indication to 0, 1 or 2 for the plug at rack_number, slot. 0 when there are no stored
// snapshots; 1 when no stored snapshot row of this plug has hot_plugin -1; otherwise 0 or 2 from
// the later-snapshot check below.
WSDBError SqliteTCSession::i_get_hot_plugin_SnapshotIndication(int rack_number, int slot, int& indication) {
  return KO_TC_OPERATION_NOT_FOUND(tc_session_i_get_hot_plugin_SnapshotIndication_error, OnFailure::kKeep, [&] {
    check_open();
    select_int(connection.db, kCountStored, indication);
    if (indication == 0) return WSDBError();
    {
      SqlStmtPtr stmt = SqlStmt::create(connection.db, kCountNotHot);
      bind_values(stmt, rack_number, slot);
      // With no row read, indication keeps the stored-snapshot count from above.
      if (stmt->step_raw()) indication = sqlite3_column_int(stmt->stmt, 0);
    }
    if (indication == 0) {
      indication = 1;
      return WSDBError();
    }
    std::vector<int> numbers;
    {
      SqlStmtPtr stmt = SqlStmt::create(connection.db, kLaterSnapshots);
      // The hot slot number bound as :iNumber is -1.
      stmt->bind_int(1, -1);
      while (stmt->step_raw()) numbers.push_back(sqlite3_column_int(stmt->stmt, 0));
    }
    if (numbers.empty()) {
      indication = 0;
      return WSDBError();
    }
    int count = 0;
    {
      SqlStmtPtr stmt = SqlStmt::create(connection.db, kCountHotIn);
      // Only the first value returned by kLaterSnapshots is checked, bound as :iNumber.
      bind_values(stmt, numbers.front(), rack_number, slot);
      if (stmt->step_raw()) count = sqlite3_column_int(stmt->stmt, 0);
    }
    // Example: a count of 3 gives 2; a count of 0 gives 0.
    indication = count >= 1 ? 2 : 0;
    return WSDBError();
  });
}

WSDBError SqliteTCSession::i_remove_hot_plugin_InAllSnapshots(int rack_number, int slot) {
  return KO_TC_OPERATION(tc_session_i_remove_hot_plugin_InAllSnapshots_error, OnFailure::kRollback, [&] {
    check_open();
    begin_transaction_unless_batch();
    exec_bound(connection.db, kRemoveHotInSnapshots, rack_number, slot);
    end_transaction_unless_batch();
    return WSDBError();
  });
}

// Writes the tempo of the live snapshot row (id -1) only; stored snapshots keep their own tempo.
WSDBError SqliteTCSession::i_set_tempo(int tempo) {
  return KO_TC_OPERATION(tc_session_i_set_tempo_error, OnFailure::kRollback, [&] {
    check_open();
    begin_transaction_unless_batch();
    exec_bound(connection.db, kSetTempo, tempo);
    end_transaction_unless_batch();
    return WSDBError();
  });
}

WSDBError SqliteTCSession::i_get_tempo(int& tempo) {
  return KO_TC_OPERATION_NOT_FOUND(tc_session_i_get_tempo_error, OnFailure::kKeep, [&] {
    check_open();
    // Throws tc_session_device_not_found_error when select_int reports that no live snapshot row
    // was found.
    if (!select_int(connection.db, kGetTempo, tempo)) BOOST_THROW_EXCEPTION(tc_session_device_not_found_error());
    return WSDBError();
  });
}

}  // namespace tc_session
