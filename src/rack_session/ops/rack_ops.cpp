// Rack, plug and preset operations. Racks below the automixer rack (501) are
// numbered 0, 1, 2 ... without gaps and plug slots likewise; adds, deletes
// and moves keep them so, passing through temporary ranges to satisfy the
// unique indexes.
#include "rack_session/db/operation_guard.h"
#include "rack_session/db/statement_functions.h"
#include "rack_session/xml/chain_preset.h"

namespace tc_session {

namespace {

// Turns rack, plug and preset edits into SQL on the session's SQLite connection, and reads racks
// back with their plugs for one snapshot. The i_ methods run their bodies through KO_TC_OPERATION;
// those that write call check_open and wrap their statements in
// begin/end_transaction_unless_batch, so inside a batch they join the outer transaction. Each rack
// owns a plug at slot -1 that carries the rack's preset, and its other plugs sit at slots 0 and
// up, with per-snapshot state in snapshot_plugin rows. Reading relies on the gapless numbering,
// because plug rows are filed into racks by using the rack number as a vector index. The value 501
// is passed as the upper bound or exclusion, so shifts, gap closing and the rack listing leave the
// automixer rack alone.
const int kAutomixerRack = 501;

const char* const kRackIdOfNumber = "SELECT id FROM rack WHERE number = :number";
const char* const kDeleteRack = "DELETE FROM rack WHERE number = :number";
// Racks numbered above the deleted one move down by one, and :number1 (bound to 501) keeps the
// automixer from moving. For example, deleting 1 from racks 0, 1, 2, 3 turns 2 and 3 into 1 and 2.
const char* const kCloseRackGap = "UPDATE rack SET number = number -1 WHERE number > :number AND number != :number1";
const char* const kAccessId = "SELECT rack_access_id FROM rack WHERE number = :number";
const char* const kSetInChannel = "UPDATE rack SET in_channel = :in_channel WHERE number = :number";
const char* const kSetOutChannel = "UPDATE rack SET out_channel = :out_channel WHERE number = :number";
const char* const kSetInOut =
    "UPDATE rack SET in_channel = :in_channel, out_channel = :out_channel WHERE number = :number";
const char* const kSetSideChain =
    "UPDATE rack SET side_chain_channel = :side_chain_channel, side_chain_type = :side_chain_type WHERE number = :number";
const char* const kSetName = "UPDATE rack SET name = :name WHERE number = :number";
const char* const kSetGroup = "UPDATE rack SET group_number = :group_number WHERE number = :number";
const char* const kSetMode = "UPDATE rack SET mode = :mode WHERE number = :number";
const char* const kSetChannels =
    "UPDATE rack SET num_inputs = :numInputs, num_outputs = :numOutputs, \ninput_stem_format = :input_stem_format, "
    "output_stem_format = :output_stem_format WHERE number = :number";
const char* const kSetFourcc =
    "UPDATE plug SET plugin_id = :plug_id \nWHERE slot = :slot AND \nchainer_id = (select id FROM rack WHERE number = "
    ":rack_number)";
const char* const kSetActive = "UPDATE rack SET active = :active WHERE number = :number";
const char* const kSetRecallSafe = "UPDATE rack SET recall_safe = :recall_safe WHERE number = :number";
// Only the row with snapshot_id -1 changes, so the state stored for every other snapshot keeps its
// old preset; kSetBypass and kSetMute below follow the same rule.
const char* const kSetLivePreset =
    "UPDATE snapshot_plugin SET preset_id = :preset_id WHERE plug_id = :plug_id AND snapshot_id = -1";
const char* const kSetRackIndex = "UPDATE rack SET number = :number WHERE rack_access_id  = :rack_access_id";
const char* const kRackIdOfIndex = "SELECT id FROM rack WHERE number = :chainer_index";
// Together with kShiftPlugsBack this gives each plug at or after :slot a net +1. For example,
// inserting at slot 1 into slots 0..3 moves 1, 2, 3 to 102, 103, 104 and then to 2, 3, 4, so no
// two rows ever share a slot. The rack's own plug at -1 is never matched.
const char* const kShiftPlugsOut =
    "UPDATE plug SET slot = slot + 1 + 100 WHERE \n(plug.chainer_id = :chainer_id AND plug.slot >= :slot )";
const char* const kShiftPlugsBack =
    "UPDATE plug SET slot = slot - 100 WHERE \n(plug.chainer_id = :chainer_id AND plug.slot >= :slot)";
// The SELECT has no filter, so this writes one state row per snapshot row for the same plug. With
// no snapshots it inserts nothing.
const char* const kInsertRackPresetState =
    "insert into snapshot_plugin ( id     ,  plug_id, snapshot_id,  bypass,  mute,  preset_id,  setup_type_id)\n"
    "select get_next_id('snapshot_plugin'), :plug_id, snapshot.id, :bypass, :mute, :preset_id, :setup_type_id \n"
    "from snapshot";
// First of three steps for a delete. Plugs after :slot are parked 100 higher, the plug at :slot is
// deleted, and then the parked plugs drop by 101. For example, deleting slot 1 from 0..3 turns 2
// and 3 into 102 and 103, then into 1 and 2, so no plug is renumbered onto a slot that is still
// taken.
const char* const kDeletePlugParkAfter =
    "UPDATE plug SET slot = slot + 100 WHERE \nid IN \n(SELECT plug.id FROM rack, plug WHERE rack.number = :number AND "
    "rack.id = plug.chainer_id AND plug.slot > :slot )";
const char* const kDeletePlug =
    "DELETE FROM plug WHERE \nid IN \n(SELECT plug.id FROM rack, plug WHERE rack.number = :number AND rack.id = "
    "plug.chainer_id AND plug.slot = :slot )";
const char* const kDeletePlugCloseGap =
    "UPDATE plug SET slot = slot - 1 - 100 WHERE \nid IN \n(SELECT plug.id FROM rack, plug WHERE rack.number = :number "
    "AND rack.id = plug.chainer_id AND plug.slot > :slot )";
// Used when a plug moves to a higher slot. The plugs in (from, to] go to slot - 1001, so moving
// from 1 to 3 sends 2 and 3 to -999 and -998. kUnparkPlugs later adds 1000, which leaves them at 1
// and 2, one lower than before.
const char* const kMoveDownRange =
    "UPDATE plug SET slot = slot - 1001 \nWHERE  \nid IN \n(SELECT plug.id FROM rack, plug \nWHERE \nrack.number =  "
    ":number         AND \nrack.id     =  plug.chainer_id AND \nplug.slot   >  :plug_slot      AND \nplug.slot   <= "
    ":new_slot       )";
// Used when a plug moves to a lower slot. The plugs in [to, from) go to slot - 999, so moving from
// 3 to 1 sends 1 and 2 to -998 and -997. The unpark then puts them at 2 and 3, one higher than
// before.
const char* const kMoveUpRange =
    "UPDATE plug SET slot = slot - 999 \nWHERE  \nid IN \n(SELECT plug.id FROM rack, plug \nWHERE \nrack.number =  "
    ":number         AND \nrack.id     =  plug.chainer_id AND \nplug.slot   <  :plug_slot      AND \nplug.slot   >= "
    ":new_slot       )";
// Has no rack filter, so it raises every plug in any rack whose slot is below -1. The rack's own
// plug at -1 is not matched.
const char* const kUnparkPlugs = "UPDATE plug SET slot = slot + 1000 \nWHERE  plug.slot < -1 \n";
const char* const kSetDisabled = "UPDATE plug SET disabled = :disabled WHERE id = :id";
const char* const kSetDocked = "UPDATE plug SET docked = :docked WHERE id = :id";
const char* const kSetPosition =
    "UPDATE plug SET left = :left, top = :top, width = :width, height = :height WHERE id = :id";
const char* const kSetPlugSideChain = "UPDATE plug SET side_chain = :side_chain WHERE id = :id";
const char* const kSetPlugRecallSafe = "UPDATE plug SET recall_safe = :recall_safe WHERE id = :id";
const char* const kSetBypass =
    "UPDATE snapshot_plugin SET bypass = :bypass WHERE plug_id = :plug_id AND snapshot_id = -1";
const char* const kSetMute = "UPDATE snapshot_plugin SET mute = :mute WHERE plug_id = :plug_id AND snapshot_id = -1";
// Clears the hot number from matching plugs in all racks, not just one.
const char* const kRemoveHotPlugin =
    "UPDATE plug SET hot_plugin = -1 WHERE id IN \n(SELECT id FROM plug WHERE hot_plugin = :hot_plugin)";
// slot != -1 leaves out the rack's own plug, so only the chained plugs are counted.
const char* const kCountPlugins =
    "SELECT Count(*) FROM plug WHERE slot != -1 AND chainer_id IN \n(SELECT id FROM rack WHERE number = :number)";
// Passing slot -1 returns the rack's own plug.
const char* const kPlugId =
    "SELECT plug.id FROM rack, plug WHERE rack.number = :number AND rack.id = plug.chainer_id AND plug.slot = :slot";
// The racks at and after the insert number step out to -(10000 + number + 1)
// and back to number + 1. The negative range holds the moved racks and no
// others, so the step back moves exactly them, whatever their numbers.
const char* const kShiftRacksOut =
    "UPDATE rack SET number = -(:tempLocation + number + 1) WHERE number >= :number AND number < "
    ":quorra_rack_number";
// Picks up only numbers at or below -10000, the range filled by kShiftRacksOut. For a rack parked
// at -10003, the result is 10003 - 10000 = 3.
const char* const kShiftRacksBack =
    "UPDATE rack SET number = ((number*-1) - :tempLocation) WHERE number <= -(:tempLocation1)";
// Every parked value is at most -(10000 + 1), so it stays clear of the numbers of racks that were
// not shifted.
const int kShiftLocation = 10000;
const char* const kInsertRackPlug =
    "insert into plug ( id,  chainer_id,  slot,  plugin_name,  plugin_id,  disabled,  side_chain,  recall_safe,  "
    "hot_plugin, vendor_name, docked)\nvalues           (:id, :chainer_id, :slot, :plugin_name, :plugin_id, "
    ":disabled, :side_chain, :recall_safe, :hot_plugin, :vendor_name, :docked)";
// Unlike kInsertRackPlug, this statement sets no docked value.
const char* const kInsertRackSlotPlug =
    "INSERT INTO plug \n       ( id,  chainer_id,  slot,  plugin_name,  plugin_id,  disabled,  side_chain,  "
    "recall_safe,  hot_plugin, vendor_name) \nVALUES (:id, :chainer_id, :slot, :plugin_name, :plugin_id, :disabled, "
    ":side_chain, :recall_safe, :hot_plugin, :plugin_vendor)";
// The join needs the rack's slot -1 plug and that plug's state row for the snapshot. If either is
// missing, no row comes back.
const char* const kAutomixerRackRow =
    "SELECT \n rack.number, rack.name, rack.group_number,  \n rack.active, rack.recall_safe, plugin_preset.preset, "
    "plug.plugin_name \nFROM \n rack, plugin_preset, plug, snapshot_plugin \nWHERE \n rack.id                     = "
    "plug.chainer_id         AND \n rack.number                 = :rack_number            AND \n plug.slot          "
    "         = -1                      AND \n plug.id                     = snapshot_plugin.plug_id AND \n "
    "snapshot_plugin.snapshot_id = :snpshotId              AND \n snapshot_plugin.preset_id   = plugin_preset.id     "
    "   \nORDER BY \n rack.number ASC";
// Racks numbered 501 and above are left out, as is any rack lacking a slot -1 plug, a state row
// for the snapshot, or its preset row. Ordering by number makes a rack's position in the result
// equal its number while numbering has no gaps.
const char* const kRackRows =
    "SELECT \n rack.number, rack.rack_access_id, rack.name, rack.group_number, rack.mode, rack.in_channel, "
    "rack.out_channel, rack.side_chain_channel, \n rack.active, rack.recall_safe, rack.monitor_channel, "
    "plugin_preset.preset, plug.plugin_name, rack.side_chain_type, rack.num_inputs, rack.num_outputs, \n "
    "rack.input_stem_format, rack.output_stem_format \nFROM \n rack, plugin_preset, plug, snapshot_plugin \nWHERE \n "
    "rack.id                     = plug.chainer_id         AND \n rack.number                 < :quorra_rack_number   "
    "   AND \n plug.slot                   = -1                      AND \n plug.id                     = "
    "snapshot_plugin.plug_id AND \n snapshot_plugin.snapshot_id = :snpshotId              AND \n "
    "snapshot_plugin.preset_id   = plugin_preset.id \nORDER BY \n rack.number ASC";
// Only state rows with setup_type_id 0 are read. Plugs of every rack are returned, including the
// automixer's, and the caller drops those it cannot place.
const char* const kPlugRows =
    "SELECT \nrack.number, \nplug.slot, plug.plugin_name, plug.plugin_id, plug.disabled, plug.side_chain, "
    "plug.recall_safe, sa.hot_plugin, plug.vendor_name,\nsa.bypass, sa.mute, \npa.preset, \nplug.docked, plug.left, "
    "plug.top, plug.width, plug.height \nFROM \nrack, plug, snapshot_plugin AS sa, plugin_preset AS pa \nWHERE \n"
    "rack.id          = plug.chainer_id AND \nplug.slot        > -1           AND \nplug.id          = sa.plug_id   "
    "AND \nsa.snapshot_id   = :snpshotId   AND \nsa.setup_type_id = 0            AND \nsa.preset_id     = pa.id      "
    "      \nORDER BY \nrack.number ASC, plug.slot ASC";

// sqlite3_column_int yields 0 for NULL, so a NULL flag reads as false.
bool column_bool(const SqlStmtPtr& stmt, int column) { return sqlite3_column_int(stmt->stmt, column) != 0; }

}  // namespace

// ---- Reads and the rack insert ----------------------------------------------------------------

int SqliteTCSession::get_plug_id(int rack_number, int slot) {
  SqlStmtPtr stmt = SqlStmt::create(connection.db, kPlugId);
  bind_values(stmt, rack_number, slot);
  // Returns -1 when no plug sits at that slot of that rack.
  return stmt->step_raw() ? sqlite3_column_int(stmt->stmt, 0) : -1;
}

void SqliteTCSession::read_racks_with_plugs(std::vector<WSTCChainer>& racks, int snapshot_id) {
  // The output is rebuilt from scratch, so any racks passed in are discarded.
  racks.clear();
  {
    SqlStmtPtr stmt = SqlStmt::create(connection.db, kRackRows);
    bind_values(stmt, kAutomixerRack, snapshot_id);
    while (stmt->step_raw()) {
      WSTCChainer r;
      // The second argument is the value used in place of the column. The number uses -999, and
      // mode uses 2, which is the mode i_set_rack_num_channels gives to any rack whose input count
      // is not 1.
      r.number = column_int_or(stmt, 0, -999);
      r.rack_access_id = column_int_or(stmt, 1, -1);
      r.name = column_string(stmt, 2);
      r.group_number = column_int_or(stmt, 3, -1);
      r.mode = column_int_or(stmt, 4, 2);
      r.in_channel = column_int_or(stmt, 5, -1);
      r.out_channel = column_int_or(stmt, 6, -1);
      r.side_chain_channel = column_int_or(stmt, 7, -1);
      r.active = column_bool(stmt, 8);
      r.recall_safe = column_bool(stmt, 9);
      r.monitor_channel = column_int_or(stmt, 10, -1);
      r.preset = column_string(stmt, 11);
      r.plugin_name = column_string(stmt, 12);
      r.side_chain_type = column_int_or(stmt, 13, -1);
      r.num_inputs = column_int_or(stmt, 14, 0);
      r.num_outputs = column_int_or(stmt, 15, 0);
      r.input_stem_format = column_int_or(stmt, 16, 0);
      r.output_stem_format = column_int_or(stmt, 17, 0);
      racks.push_back(r);
    }
  }
  // Rack bypass and mute are not columns; they are parsed from the preset text of the rack's own
  // plug.
  for (WSTCChainer& r : racks) parse_mute_bypass_text(r.preset.c_str(), r.bypass, r.mute);
  SqlStmtPtr stmt = SqlStmt::create(connection.db, kPlugRows);
  stmt->bind_int(1, snapshot_id);
  while (stmt->step_raw()) {
    const int rack_number = column_int_or(stmt, 0, 0);
    // Positions equal numbers for the racks below the automixer.
    if (rack_number < 0 || rack_number >= static_cast<int>(racks.size())) continue;
    WSPlug p;
    p.slot = column_int_or(stmt, 1, 0);
    p.plugin_name = column_string(stmt, 2);
    p.plugin_id = column_string(stmt, 3);
    p.disabled = column_bool(stmt, 4);
    p.side_chain = column_bool(stmt, 5);
    p.recall_safe = column_bool(stmt, 6);
    p.hot_plugin = column_int_or(stmt, 7, 0);
    p.vendor_name = column_string(stmt, 8);
    p.bypass = column_bool(stmt, 9);
    p.mute = column_bool(stmt, 10);
    p.preset = column_string(stmt, 11);
    p.docked = column_bool(stmt, 12);
    p.left = column_int_or(stmt, 13, 0);
    p.top = column_int_or(stmt, 14, 0);
    p.width = column_int_or(stmt, 15, 0);
    p.height = column_int_or(stmt, 16, 0);
    // Only setup type 0 rows are selected, so the field is set directly.
    p.setup_type_id = 0;
    // Rows come ordered by rack and then slot, so each rack's plugs are appended in slot order.
    racks[static_cast<size_t>(rack_number)].plugs.push_back(p);
  }
}

bool SqliteTCSession::read_automixer_rack(WSTCChainer& rack, int snapshot_id) {
  {
    SqlStmtPtr stmt = SqlStmt::create(connection.db, kAutomixerRackRow);
    bind_values(stmt, kAutomixerRack, snapshot_id);
    // Returns false without touching rack when the automixer has no matching row for the snapshot.
    if (!stmt->step_raw()) return false;
    rack.number = column_int_or(stmt, 0, 0);
    rack.name = column_string(stmt, 1);
    rack.group_number = column_int_or(stmt, 2, 0);
    rack.active = column_bool(stmt, 3);
    rack.recall_safe = column_bool(stmt, 4);
    rack.preset = column_string(stmt, 5);
    rack.plugin_name = column_string(stmt, 6);
  }
  // As with other racks, bypass and mute are taken from the preset text.
  parse_mute_bypass_text(rack.preset.c_str(), rack.bypass, rack.mute);
  return true;
}

void SqliteTCSession::insert_rack_before_automixer(const WSTCChainer& rack, int* access_id) {
  // Opens a hole at rack.number. For example, inserting at 2 with racks 0..4 parks 2, 3, 4 at
  // -10003, -10004, -10005, and the next statement brings them back as 3, 4, 5. The automixer is
  // excluded by the 501 bound.
  exec_bound(connection.db, kShiftRacksOut, kShiftLocation, rack.number, kAutomixerRack);
  exec_bound(connection.db, kShiftRacksBack, kShiftLocation, kShiftLocation);
  const int rack_id = next_name_number("rack");
  // The access id is derived from the new row id. A rack given id 7 gets access id 8.
  const int access = rack_id + 1;
  insert_rack_row(rack_id, rack.number, access, rack.name, rack.group_number, rack.mode, rack.in_channel,
                  rack.out_channel, rack.side_chain_channel, rack.active, rack.recall_safe, rack.monitor_channel,
                  rack.num_inputs, rack.num_outputs, rack.input_stem_format, rack.output_stem_format);
  const int own_plug = next_name_number("plug");
  // Creates the rack's own plug at slot -1, with an empty plugin id, flags off, hot_plugin -1, a
  // fixed vendor name and docked set to 1.
  exec_bound(connection.db, kInsertRackPlug, own_plug, rack_id, -1, rack.plugin_name, std::string(), 0, 0, 0, -1,
             std::string("Korvo"), 1);
  const int preset_id = store_preset_deduplicated(rack.preset);
  // Binds plug, bypass 0, mute 0, preset and setup type 0, so every snapshot starts with the same
  // preset for the new rack.
  exec_bound(connection.db, kInsertRackPresetState, own_plug, 0, 0, preset_id, 0);
  // Records with the same slot share one plug row. Each record still adds its own state rows, for
  // example one row per setup type.
  std::map<int, int> plug_of_slot;
  for (const WSPlug& p : rack.plugs) {
    int plug_id;
    auto found = plug_of_slot.find(p.slot);
    if (found == plug_of_slot.end()) {
      plug_id = next_name_number("plug");
      plug_of_slot[p.slot] = plug_id;
      exec_bound(connection.db, kInsertRackSlotPlug, plug_id, rack_id, p.slot, p.plugin_name, p.plugin_id,
                 p.disabled, p.side_chain, p.recall_safe, p.hot_plugin, p.vendor_name);
    } else {
      plug_id = found->second;
    }
    const int plug_preset = store_preset_deduplicated(p.preset);
    insert_plugin_state_in_all_snapshots(plug_id, plug_preset, p.bypass, p.mute, p.setup_type_id);
  }
  // access_id may be null, in which case the access id is simply not reported.
  if (access_id) *access_id = access;
}

// ---- Operations ---------------------------------------------------------------------------------

#define KO_RACK_UPDATE(Error, sql, ...)                                        \
  KO_TC_OPERATION(Error, OnFailure::kRollback, [&] {                           \
    check_open();                                                              \
    begin_transaction_unless_batch();                                          \
    exec_bound(connection.db, sql, __VA_ARGS__);                               \
    end_transaction_unless_batch();                                            \
    return WSDBError();                                                        \
  })

WSDBError SqliteTCSession::i_add_chainer(const WSChainer& rack, int* access_id) {
  return KO_TC_OPERATION(tc_session_add_chainer_error, OnFailure::kRollback, [&] {
    check_open();
    // The record is a rack given through its base.
    const WSTCChainer* full = dynamic_cast<const WSTCChainer*>(&rack);
    WSTCChainer copy;
    if (!full) {
      static_cast<WSChainer&>(copy) = rack;
      full = &copy;
    }
    begin_transaction_unless_batch();
    insert_rack_before_automixer(*full, access_id);
    end_transaction_unless_batch();
    return WSDBError();
  });
}

WSDBError SqliteTCSession::i_delete_rack(int number) {
  return KO_TC_OPERATION(tc_session_delete_rack_error, OnFailure::kRollback, [&] {
    check_open();
    int id = 0;
    // The existence check runs before any transaction starts. Inside a batch a missing rack rolls
    // the batch back and reports eFailedInBatch; outside a batch it only returns eNotFound.
    if (!select_int_by_int(connection.db, kRackIdOfNumber, number, id)) {
      if (batch_depth > 0) {
        rollback_after_error();
        return WSDBError(WSDBError::eFailedInBatch);
      }
      return WSDBError(WSDBError::eNotFound);
    }
    begin_transaction_unless_batch();
    exec_bound(connection.db, kDeleteRack, number);
    // Must run after the delete, because otherwise the rack above would be renumbered onto the
    // number that is still in use.
    exec_bound(connection.db, kCloseRackGap, number, kAutomixerRack);
    end_transaction_unless_batch();
    return WSDBError();
  });
}

WSDBError SqliteTCSession::i_get_racks(std::vector<WSTCChainer>& racks, int snapshot_id) {
  return KO_TC_OPERATION(tc_session_get_racks_error, OnFailure::kKeep, [&] {
    check_open();
    read_racks_with_plugs(racks, snapshot_id);
    return WSDBError();
  });
}

WSDBError SqliteTCSession::i_get_rack_access_id(int number, int& access_id) {
  return KO_TC_OPERATION(tc_session_get_rack_access_id_error, OnFailure::kKeep, [&] {
    check_open();
    access_id = -1;
    // access_id is set to -1 before the lookup, and eNotFound is returned when no rack has that
    // number.
    if (!select_int_by_int(connection.db, kAccessId, number, access_id)) return WSDBError(WSDBError::eNotFound);
    return WSDBError();
  });
}

// KO_RACK_UPDATE binds its trailing values in the order the placeholders appear in the SQL, so
// here channel comes before number.
WSDBError SqliteTCSession::i_set_rack_in_channel(int number, int channel) {
  return KO_RACK_UPDATE(tc_session_set_rack_in_channel_error, kSetInChannel, channel, number);
}

WSDBError SqliteTCSession::i_set_rack_out_channel(int number, int channel) {
  return KO_RACK_UPDATE(tc_session_set_rack_out_channel_error, kSetOutChannel, channel, number);
}

WSDBError SqliteTCSession::i_set_all_racks_assignments(const std::vector<WSTCChainerAssignments>& assignments) {
  return KO_TC_OPERATION(tc_session_set_all_racks_assignments_error, OnFailure::kRollback, [&] {
    check_open();
    begin_transaction_unless_batch();
    for (const WSTCChainerAssignments& a : assignments) {
      // Each entry updates the rack with its number. Entries naming no rack change nothing and
      // raise no error.
      exec_bound(connection.db, kSetInOut, a.in_channel, a.out_channel, a.number);
    }
    end_transaction_unless_batch();
    return WSDBError();
  });
}

WSDBError SqliteTCSession::i_set_rack_side_chain_channel(int number, int channel, int type) {
  return KO_RACK_UPDATE(tc_session_set_rack_side_chain_channel_error, kSetSideChain, channel, type, number);
}

WSDBError SqliteTCSession::i_set_rack_name(int number, const std::string& name) {
  return KO_RACK_UPDATE(tc_session_set_rack_name_error, kSetName, name, number);
}

WSDBError SqliteTCSession::i_set_rack_group(int number, int group) {
  return KO_RACK_UPDATE(tc_session_set_rack_group_error, kSetGroup, group, number);
}

WSDBError SqliteTCSession::i_set_rack_num_channels(int number, int inputs, int outputs, int input_stem_format,
                                                   int output_stem_format) {
  return KO_TC_OPERATION(tc_session_set_rack_num_channels_error, OnFailure::kRollback, [&] {
    check_open();
    // The mode follows from the channel counts: 1 in and 2 out gives 3, 1 in with any other output
    // count gives 1, and any other input count gives 2.
    const int mode = inputs == 1 ? (outputs == 2 ? 3 : 1) : 2;
    begin_transaction_unless_batch();
    exec_bound(connection.db, kSetMode, mode, number);
    exec_bound(connection.db, kSetChannels, inputs, outputs, input_stem_format, output_stem_format, number);
    end_transaction_unless_batch();
    return WSDBError();
  });
}

WSDBError SqliteTCSession::i_set_plug_fourcc(int rack_number, int slot, std::string code) {
  // The code binds to :plug_id, the slot and the rack number in that order, and the rack is found
  // through the subselect on its number.
  return KO_RACK_UPDATE(tc_session_set_plug_fourcc_error, kSetFourcc, code, slot, rack_number);
}

WSDBError SqliteTCSession::i_set_rack_active(int number, bool active) {
  return KO_RACK_UPDATE(tc_session_set_rack_active_error, kSetActive, active, number);
}

WSDBError SqliteTCSession::i_set_rack_recall_safe(int number, bool recall_safe) {
  return KO_RACK_UPDATE(tc_session_set_rack_recall_safe_error, kSetRecallSafe, recall_safe, number);
}

WSDBError SqliteTCSession::i_set_rack_preset(int number, const std::string& preset) {
  return KO_TC_OPERATION(tc_session_set_rack_preset_error, OnFailure::kRollback, [&] {
    check_open();
    begin_transaction_unless_batch();
    WSChainer chain;
    // The full chain preset is parsed first. Only its preset part is stored and linked to the
    // rack's own slot -1 plug.
    parse_chain_preset(this, preset, chain);
    const int preset_id = store_preset_deduplicated(chain.preset);
    const int plug_id = get_plug_id(number, -1);
    exec_bound(connection.db, kSetLivePreset, preset_id, plug_id);
    end_transaction_unless_batch();
    return WSDBError();
  });
}

// Only the rack with this access id is renumbered; no other rack shifts to make room.
WSDBError SqliteTCSession::i_update_rack_index(int access_id, int number) {
  return KO_RACK_UPDATE(tc_session_update_rack_index_error, kSetRackIndex, number, access_id);
}

WSDBError SqliteTCSession::i_add_plug(int rack_number, const WSPlug& plug) {
  return KO_TC_OPERATION(tc_session_add_plug_error, OnFailure::kRollback, [&] {
    check_open();
    begin_transaction_unless_batch();
    const int preset_id = store_preset_deduplicated(plug.preset);
    int rack_id = -1;
    // The lookup result is not checked, so an unknown rack number leaves rack_id at -1.
    select_int_by_int(connection.db, kRackIdOfIndex, rack_number, rack_id);
    // Existing plugs at and after plug.slot must move up before the insert, so the new plug takes
    // a free slot.
    exec_bound(connection.db, kShiftPlugsOut, rack_id, plug.slot);
    exec_bound(connection.db, kShiftPlugsBack, rack_id, plug.slot);
    const int plug_id = next_name_number("plug");
    insert_plug(plug_id, rack_id, plug.slot, plug.plugin_name, plug.plugin_id, plug.disabled, plug.side_chain,
                plug.recall_safe, plug.hot_plugin, plug.vendor_name);
    // The new plug gets a state row in every snapshot, all with the same preset, bypass and mute.
    insert_plugin_state_in_all_snapshots(plug_id, preset_id, plug.bypass, plug.mute, plug.setup_type_id);
    end_transaction_unless_batch();
    return WSDBError();
  });
}

WSDBError SqliteTCSession::i_delete_plug(int rack_number, int slot) {
  return KO_TC_OPERATION(tc_session_delete_plug_error, OnFailure::kRollback, [&] {
    check_open();
    begin_transaction_unless_batch();
    // The order is park, delete, then close the gap; see kDeletePlugParkAfter.
    exec_bound(connection.db, kDeletePlugParkAfter, rack_number, slot);
    exec_bound(connection.db, kDeletePlug, rack_number, slot);
    exec_bound(connection.db, kDeletePlugCloseGap, rack_number, slot);
    end_transaction_unless_batch();
    return WSDBError();
  });
}

WSDBError SqliteTCSession::i_move_plug(int rack_number, int from_slot, int to_slot) {
  return KO_TC_OPERATION(tc_session_move_plug_error, OnFailure::kRollback, [&] {
    check_open();
    // Returns before any transaction is opened when the plug stays in place.
    if (from_slot == to_slot) return WSDBError();
    begin_transaction_unless_batch();
    // Parks the moving plug at -2, which is below the rack's own plug at -1, so its slot is free
    // while the range shifts.
    move_plug_slot(rack_number, from_slot, -2);
    if (from_slot < to_slot) {
      exec_bound(connection.db, kMoveDownRange, rack_number, from_slot, to_slot);
    } else {
      exec_bound(connection.db, kMoveUpRange, rack_number, from_slot, to_slot);
    }
    // Must happen before kUnparkPlugs, which would otherwise raise the plug left at -2 to 998.
    move_plug_slot(rack_number, -2, to_slot);
    connection.exec(kUnparkPlugs);
    end_transaction_unless_batch();
    return WSDBError();
  });
}

#define KO_PLUG_UPDATE(Error, sql, ...)                                        \
  KO_TC_OPERATION(Error, OnFailure::kRollback, [&] {                           \
    check_open();                                                              \
    begin_transaction_unless_batch();                                          \
    const int plug_id = get_plug_id(rack_number, slot);                        \
    exec_bound(connection.db, sql, __VA_ARGS__, plug_id);                      \
    end_transaction_unless_batch();                                            \
    return WSDBError();                                                        \
  })

// KO_PLUG_UPDATE reads rack_number and slot by name and binds the plug id last. When no plug is at
// the slot, get_plug_id gives -1 and the update targets id -1.
WSDBError SqliteTCSession::i_set_plug_disabled(int rack_number, int slot, bool value) {
  return KO_PLUG_UPDATE(tc_session_set_plug_disabled_error, kSetDisabled, value);
}

WSDBError SqliteTCSession::i_set_plug_docked(int rack_number, int slot, bool value) {
  return KO_PLUG_UPDATE(tc_session_set_plug_disabled_error, kSetDocked, value);
}

WSDBError SqliteTCSession::i_set_plug_repositioned(int rack_number, int slot, int left, int top, int width,
                                                   int height) {
  return KO_PLUG_UPDATE(tc_session_set_plug_disabled_error, kSetPosition, left, top, width, height);
}

WSDBError SqliteTCSession::i_set_plug_side_chain(int rack_number, int slot, bool value) {
  return KO_PLUG_UPDATE(tc_session_set_plug_side_chain_error, kSetPlugSideChain, value);
}

WSDBError SqliteTCSession::i_set_plug_recall_safe(int rack_number, int slot, bool value) {
  return KO_PLUG_UPDATE(tc_session_set_plug_recall_safe_error, kSetPlugRecallSafe, value);
}

WSDBError SqliteTCSession::i_set_plug_hot_plugin(int rack_number, int slot, int hot_number) {
  return KO_TC_OPERATION(tc_session_set_plug_hot_plugin_error, OnFailure::kRollback, [&] {
    check_open();
    begin_transaction_unless_batch();
    // The work is done in set_plug_hot_plugin_by_slot; this method only adds the open check and
    // the transaction.
    set_plug_hot_plugin_by_slot(rack_number, slot, hot_number);
    end_transaction_unless_batch();
    return WSDBError();
  });
}

WSDBError SqliteTCSession::i_set_plug_bypass(int rack_number, int slot, bool value) {
  return KO_PLUG_UPDATE(tc_session_set_plug_bypass_error, kSetBypass, value);
}

WSDBError SqliteTCSession::i_set_plug_mute(int rack_number, int slot, bool value) {
  return KO_PLUG_UPDATE(tc_session_set_plug_mute_error, kSetMute, value);
}

WSDBError SqliteTCSession::i_set_plug_preset(int rack_number, int slot, const std::string& preset) {
  return KO_TC_OPERATION(tc_session_set_plug_preset_error, OnFailure::kRollback, [&] {
    check_open();
    begin_transaction_unless_batch();
    const int preset_id = store_preset_deduplicated(preset);
    // The plug is looked up after the preset is stored. As for the rack preset, only the row with
    // snapshot_id -1 changes.
    const int plug_id = get_plug_id(rack_number, slot);
    exec_bound(connection.db, kSetLivePreset, preset_id, plug_id);
    end_transaction_unless_batch();
    return WSDBError();
  });
}

WSDBError SqliteTCSession::i_remove_hot_plugin(int hot_number) {
  // Takes no rack or slot, because kRemoveHotPlugin matches plugs by hot number alone.
  return KO_RACK_UPDATE(tc_session_remove_hot_plugin_error, kRemoveHotPlugin, hot_number);
}

WSDBError SqliteTCSession::i_get_number_of_plugins_in_rack(int number, int& count) {
  return KO_TC_OPERATION(tc_session_get_number_of_plugins_in_rack_error, OnFailure::kRollback, [&] {
    check_open();
    count = 0;
    // count stays 0 when the rack is missing or has no plugs besides its own.
    select_int_by_int(connection.db, kCountPlugins, number, count);
    return WSDBError();
  });
}

WSDBError SqliteTCSession::i_parse_chainer_preset(WSChainer& chain, const std::string& preset) {
  return KO_TC_OPERATION(tc_session_parse_chainer_preset_error, OnFailure::kKeep, [&] {
    // This method has no check_open call; it only parses the text into chain.
    parse_chainer_preset_text(this, chain, preset.c_str());
    return WSDBError();
  });
}

WSDBError SqliteTCSession::i_parse_chainer_preset_for_mute_and_bypass(const std::string& preset, bool& bypass,
                                                                      bool& mute) {
  return KO_TC_OPERATION(tc_session_parse_chainer_preset_for_mute_and_bypass_error, OnFailure::kKeep, [&] {
    // Parses the same preset text format that read_racks_with_plugs uses for rack bypass and mute.
    parse_mute_bypass_text(preset.c_str(), bypass, mute);
    return WSDBError();
  });
}

#undef KO_PLUG_UPDATE
#undef KO_RACK_UPDATE

}  // namespace tc_session
