// Snapshot operations: listing, creating, renumbering, pasting, recalling,
// saving and deleting snapshots and their plug-in states.
#include <algorithm>

#include "rack_session/db/operation_guard.h"
#include "rack_session/db/statement_functions.h"

namespace tc_session {

namespace {

// The listing, counting and existence queries all add id != -1, which keeps out the live row: the
// row whose plug-in states recall writes into and paste reads from.
const char* const kCountSnapshots = "SELECT count(*) as count from snapshot WHERE id != -1";
const char* const kSnapshotsInfo = "SELECT name, number, note, tempo from snapshot WHERE id != -1";
const char* const kSnapshotInfo = "SELECT name, number, note, tempo from snapshot WHERE id != -1 AND number = :number";
const char* const kSnapshotData = "SELECT name, id, note, tempo from snapshot WHERE id != -1 AND number = :number";
// Pairs each hot slot number with the number of the snapshot it points to; a slot whose
// snapshot_id matches no snapshot row drops out of the join.
const char* const kHotSnapshots =
    "SELECT hs.number, s.number \nFROM hot_snapshots AS hs, snapshot as s WHERE  hs.snapshot_id = s.id";
// Unlike the reads above, there is no id != -1 filter, so a row with id -1 also takes part in the
// maximum.
const char* const kMaxNumber = "SELECT Max(number) as MaxNumber from snapshot";
const char* const kSetHotSnapshot = "UPDATE hot_snapshots SET snapshot_id = :snapshot_id \nWHERE number = :number";
const char* const kRenumber = "UPDATE snapshot SET number = :newValue \nWHERE number = :currentValue";
// With tempLocation 10000, count 2 and start 5, number 5 becomes -(10000 + 5 + 2) = -10007 and
// number 9 becomes -10011; rows below start keep their numbers.
const char* const kMoveOut =
    "UPDATE snapshot SET number = -(:tempLocation + number + :noOfPosToMove) \nWHERE number >= :startPos";
// Undoes the sign and the offset for every row parked at or below -10000: -10007 gives 10007 -
// 10000 = 7, so each moved row ends count places above where it began.
const char* const kMoveBack =
    "UPDATE snapshot SET number = ((number*-1) - :tempLocation) \nWHERE number <= -(:tempLocation1)";
const char* const kExistsByName = "SELECT id from snapshot WHERE id != -1 AND name = :name";
const char* const kExistsByNumber = "SELECT * from snapshot WHERE id != -1 AND number = :number";
// Copies every state row of the snapshot numbered :number onto the snapshot with id :snapshot_id,
// each copy taking its own id from get_next_id('snapshot_plugin'); the source is matched by
// number, not id.
const char* const kDuplicateStates =
    "INSERT INTO snapshot_plugin \n      (id                            ,  plug_id                ,  snapshot_id, "
    "bypass                , preset_id                , setup_type_id                , mute                , "
    "hot_plugin )\nSELECT get_next_id('snapshot_plugin'),  snapshot_plugin.plug_id, :snapshot_id, "
    "snapshot_plugin.bypass, snapshot_plugin.preset_id, snapshot_plugin.setup_type_id, snapshot_plugin.mute, "
    "snapshot_plugin.hot_plugin \nFROM  snapshot_plugin, snapshot\nWHERE \n  snapshot_plugin.snapshot_id = "
    "snapshot.id AND \n  snapshot.number = :number";
const char* const kUpdateNote = "UPDATE Snapshot \nSET note = :note \nWHERE number = :number ";
const char* const kRename = "UPDATE snapshot SET name = :name WHERE number = :number";
const char* const kDeleteSnapshot = "DELETE FROM snapshot WHERE number = :number and id != -1";
const char* const kNumbersByName = "SELECT number FROM snapshot WHERE id != -1 AND name = :name";
const char* const kFindId = "SELECT id FROM snapshot WHERE number = :number";
// Stored states joined to their plug's slot and rack number, leaving out plugs and racks marked
// recall-safe and every setup type but :setup_type_id; the ORDER BY is the order state_key_less
// expects.
const char* const kPlugStates =
    "SELECT \n sp.plug_id, sp.bypass, sp.mute, sp.preset_id, sp.setup_type_id, p.slot, ch.number, sp.hot_plugin\n"
    "FROM \n snapshot_plugin AS sp, rack AS ch, plug AS p \nWHERE \n sp.snapshot_id = :id   AND \n"
    " sp.plug_id     = p.id    AND \n sp.setup_type_id = :setup_type_id   AND \n p.chainer_id   = ch.id    AND \n"
    " ch.recall_safe = 0        AND \n p.recall_safe  = 0 \n ORDER BY SP.plug_id, SP.setup_type_id ASC \n";
// Live states (snapshot_id -1) of every plug on the rack with the given number, for all setup
// types and with no recall-safe filter; the column order is the one read_state reads.
const char* const kLiveRackStates =
    "SELECT \n  sp.plug_id, sp.bypass, sp.mute, sp.preset_id, sp.setup_type_id, sp.hot_plugin\nFROM \n"
    "  snapshot_plugin AS sp, \n  plug            AS p , \n  rack            AS r   \nWHERE \n"
    "  sp.snapshot_id = -1           AND \n  sp.plug_id     = p.id         AND \n  p.chainer_id   = r.id         AND \n"
    "  r.number       = :rack_number";
// As kLiveRackStates narrowed to one slot; the placeholders come slot first, then rack number,
// which is the order bind_values must supply.
const char* const kLivePlugState =
    "SELECT \n  sp.plug_id, sp.bypass, sp.mute, sp.preset_id, sp.setup_type_id, sp.hot_plugin \nFROM \n"
    "  snapshot_plugin AS sp, \n  plug            AS p , \n  rack            AS r   \nWHERE \n"
    "  sp.snapshot_id = -1           AND \n  sp.plug_id     = p.id         AND \n  p.slot         = :plug_slot   AND \n"
    "  p.chainer_id   = r.id         AND \n  r.number       = :rack_number";
// Writes only the live row's state; setup_type_id is a match key here and is never changed.
const char* const kRecallUpdate =
    "UPDATE snapshot_plugin SET bypass = :bypass, mute = :mute, preset_id = :preset_id, hot_plugin = :hot_plugin \n"
    "WHERE plug_id = :plug_id AND setup_type_id = :setup_type_id AND snapshot_id = -1";
// Hot slot -1 is set to the id of the snapshot with this number, recording which snapshot was last
// recalled.
const char* const kRecordRecalled =
    "UPDATE hot_snapshots SET snapshot_id = (SELECT id from snapshot WHERE number = :number) WHERE number = -1";
// Gives the row numbered -1 the tempo of the snapshot numbered :number.
const char* const kCopyTempoByNumber =
    "UPDATE snapshot SET tempo = (SELECT tempo from snapshot WHERE number = :number) WHERE number = -1";
// Every state of one snapshot, with no setup-type or recall-safe filter, in the order the merge in
// copy_snapshot_from_to needs.
const char* const kStatesOfSnapshot =
    "SELECT \n plug_id, bypass, mute, preset_id, setup_type_id, hot_plugin \nFROM \n snapshot_plugin \nWHERE \n"
    " snapshot_id = :id   \n ORDER BY plug_id, setup_type_id ASC \n";
const char* const kCopyState =
    "UPDATE snapshot_plugin SET bypass = :bypass, mute = :mute, preset_id = :preset_id, hot_plugin = :hot_plugin \n"
    "WHERE plug_id = :plug_id AND setup_type_id = :setup_type_id AND snapshot_id = :snapshot_id";
const char* const kCopyTempoById =
    "UPDATE snapshot SET tempo = (SELECT tempo from snapshot WHERE id = :from) WHERE id = :to";
// A slot counts as empty when its snapshot_id is NULL or the empty text; a slot number with no row
// at all counts 0.
const char* const kEmptyHotSlot =
    "SELECT count(*) as count from hot_snapshots WHERE (snapshot_id IS NULL OR snapshot_id = '') AND number = :number";
const char* const kHotSlotSnapshot = "SELECT snapshot_id FROM hot_snapshots WHERE number = :number";
const char* const kNumberOfId = "SELECT number FROM snapshot WHERE id = :id";

// A NULL integer of a state or snapshot row reads as -999.
const int kNullInt = -999;

// Reads the six columns shared by kLiveRackStates, kLivePlugState and kStatesOfSnapshot; slot and
// rack_number keep their defaults. Bypass and mute use the raw column, so NULL there reads as
// false rather than -999.
SnapshotPluginState read_state(const SqlStmtPtr& stmt) {
  SnapshotPluginState s;
  s.plug_id = column_int_or(stmt, 0, kNullInt);
  s.bypass = sqlite3_column_int(stmt->stmt, 1) != 0;
  s.mute = sqlite3_column_int(stmt->stmt, 2) != 0;
  s.preset_id = column_int_or(stmt, 3, kNullInt);
  s.setup_type_id = column_int_or(stmt, 4, kNullInt);
  s.hot_plugin = column_int_or(stmt, 5, kNullInt);
  return s;
}

// The order of the state queries: plug id, then setup type.
bool state_key_less(const SnapshotPluginState& a, const SnapshotPluginState& b) {
  // A strict ordering matching the queries' ORDER BY; both merge loops below rely on it to step
  // past rows missing from the other list.
  return a.plug_id != b.plug_id ? a.plug_id < b.plug_id : a.setup_type_id < b.setup_type_id;
}

// operator[] creates the rack's entry even when the slot is already listed; a slot is appended
// once, so marking slot 3 of rack 2 twice leaves {2: [3]}.
void add_slot(std::map<int, std::vector<int>>& changed, int rack, int slot) {
  std::vector<int>& slots = changed[rack];
  if (std::find(slots.begin(), slots.end(), slot) == slots.end()) slots.push_back(slot);
}

}  // namespace

// ---- Internal reads ---------------------------------------------------------------------

bool SqliteTCSession::find_snapshot_id(int number, int& id) {
  // Unlike the listing queries, kFindId does not exclude id -1; the result is whatever
  // select_int_by_int reports for the first match.
  return select_int_by_int(connection.db, kFindId, number, id);
}

// True when the first step yields a row; only existence is checked, and no column is read.
bool SqliteTCSession::snapshot_number_exists(int number) {
  SqlStmtPtr stmt = SqlStmt::create(connection.db, kExistsByNumber);
  stmt->bind_int(1, number);
  return stmt->step_raw();
}

// Appends to states without clearing them. The second bound value is the setup type, so only setup
// 0 rows are read; columns 5 and 6 add the slot and rack number that read_state leaves out.
void SqliteTCSession::read_snapshot_plug_states(int snapshot_id, std::vector<SnapshotPluginState>& states) {
  SqlStmtPtr stmt = SqlStmt::create(connection.db, kPlugStates);
  bind_values(stmt, snapshot_id, 0);
  while (stmt->step_raw()) {
    SnapshotPluginState s;
    s.plug_id = column_int_or(stmt, 0, kNullInt);
    s.bypass = sqlite3_column_int(stmt->stmt, 1) != 0;
    s.mute = sqlite3_column_int(stmt->stmt, 2) != 0;
    s.preset_id = column_int_or(stmt, 3, kNullInt);
    s.setup_type_id = column_int_or(stmt, 4, kNullInt);
    s.slot = column_int_or(stmt, 5, kNullInt);
    s.rack_number = column_int_or(stmt, 6, kNullInt);
    s.hot_plugin = column_int_or(stmt, 7, kNullInt);
    states.push_back(s);
  }
}

// Clears states first; false when the rack has no live state rows, which the paste operations
// report as eNotFound.
bool SqliteTCSession::read_live_rack_states(int rack_number, std::vector<SnapshotPluginState>& states) {
  states.clear();
  SqlStmtPtr stmt = SqlStmt::create(connection.db, kLiveRackStates);
  stmt->bind_int(1, rack_number);
  while (stmt->step_raw()) states.push_back(read_state(stmt));
  return !states.empty();
}

// Only the first matching row is read; on false, state is left as the caller passed it.
bool SqliteTCSession::read_live_plug_state(int rack_number, int slot, SnapshotPluginState& state) {
  SqlStmtPtr stmt = SqlStmt::create(connection.db, kLivePlugState);
  bind_values(stmt, slot, rack_number);
  if (!stmt->step_raw()) return false;
  state = read_state(stmt);
  return true;
}

// Makes the target snapshot's states and tempo equal to the source's, issuing kCopyState only for
// rows that differ. Source rows without a target row are skipped, never inserted.
void SqliteTCSession::copy_snapshot_from_to(int from_id, int to_id) {
  check_open();
  auto read_rows = [&](int id) {
    std::vector<SnapshotPluginState> rows;
    SqlStmtPtr stmt = SqlStmt::create(connection.db, kStatesOfSnapshot);
    stmt->bind_int(1, id);
    while (stmt->step_raw()) rows.push_back(read_state(stmt));
    return rows;
  };
  // Both lists come from kStatesOfSnapshot and so share state_key_less's order. Example: source
  // keys (1,0),(2,0),(3,0) against target (1,0),(3,0); for (2,0), j stops at (3,0), which is
  // greater, so it is skipped, and (3,0) then pairs with it.
  const std::vector<SnapshotPluginState> to_rows = read_rows(to_id);
  const std::vector<SnapshotPluginState> from_rows = read_rows(from_id);
  // Each state is compared with the target's row of the same plug and setup
  // type, not with the row at the same position: a target that lacks a row
  // would otherwise shift every later comparison and skip changed states.
  size_t j = 0;
  for (const SnapshotPluginState& f : from_rows) {
    while (j < to_rows.size() && state_key_less(to_rows[j], f)) ++j;
    if (j == to_rows.size() || state_key_less(f, to_rows[j])) continue;  // no row there: nothing to update
    const SnapshotPluginState& t = to_rows[j];
    // plug_id and setup_type_id are equal by the merge, so only the four copied fields are
    // compared.
    if (f.bypass != t.bypass || f.mute != t.mute || f.preset_id != t.preset_id || f.hot_plugin != t.hot_plugin) {
      exec_bound(connection.db, kCopyState, f.bypass, f.mute, f.preset_id, f.hot_plugin, f.plug_id, f.setup_type_id,
                 to_id);
    }
  }
  // The tempo is copied even when no state differed.
  exec_bound(connection.db, kCopyTempoById, from_id, to_id);
}

// ---- Operations -----------------------------------------------------------------------------

WSDBError SqliteTCSession::i_get_snapshots_Nos(int& count) {
  // Every operation in this file that opens a transaction passes OnFailure::kRollback; the others
  // pass kKeep.
  return KO_TC_OPERATION(tc_session_get_snapshots_Nos_error, OnFailure::kKeep, [&] {
    check_open();
    // The count leaves out the id -1 row.
    select_int(connection.db, kCountSnapshots, count);
    return WSDBError();
  });
}

// Appends without clearing; the query has no ORDER BY, so ordering by number is not guaranteed.
// NULL integers read as -999.
WSDBError SqliteTCSession::i_get_snapshots_info(std::vector<WSTCSnapshot>& snapshots) {
  return KO_TC_OPERATION(tc_session_get_snapshots_info_error, OnFailure::kKeep, [&] {
    check_open();
    SqlStmtPtr stmt = SqlStmt::create(connection.db, kSnapshotsInfo);
    while (stmt->step_raw()) {
      WSTCSnapshot s;
      s.name = column_string(stmt, 0);
      s.number = column_int_or(stmt, 1, kNullInt);
      s.note = column_string(stmt, 2);
      s.tempo = column_int_or(stmt, 3, kNullInt);
      snapshots.push_back(s);
    }
    return WSDBError();
  });
}

// snapshot.number is the lookup key; on no match the result is eNotFound and the fields stay as
// passed.
WSDBError SqliteTCSession::i_get_snapshot_info(WSTCSnapshot& snapshot) {
  return KO_TC_OPERATION(tc_session_get_snapshot_info_error, OnFailure::kKeep, [&] {
    check_open();
    SqlStmtPtr stmt = SqlStmt::create(connection.db, kSnapshotInfo);
    stmt->bind_int(1, snapshot.number);
    if (!stmt->step_raw()) return WSDBError(WSDBError::eNotFound);
    snapshot.name = column_string(stmt, 0);
    snapshot.number = column_int_or(stmt, 1, kNullInt);
    snapshot.note = column_string(stmt, 2);
    snapshot.tempo = column_int_or(stmt, 3, kNullInt);
    return WSDBError();
  });
}

// data.number selects the snapshot; its id, read with the header fields, keys the rack reads that
// follow.
WSDBError SqliteTCSession::i_get_snapshot_data(SnapShotData& data) {
  return KO_TC_OPERATION(tc_session_get_snapshot_data_error, OnFailure::kKeep, [&] {
    check_open();
    int id = -1;
    {
      SqlStmtPtr stmt = SqlStmt::create(connection.db, kSnapshotData);
      stmt->bind_int(1, data.number);
      if (!stmt->step_raw()) return WSDBError(WSDBError::eNotFound);
      data.name = column_string(stmt, 0);
      id = column_int_or(stmt, 1, kNullInt);
      data.note = column_string(stmt, 2);
      data.tempo = column_int_or(stmt, 3, kNullInt);
    }
    read_racks_with_plugs(data.racks, id);
    WSTCChainer automixer;
    // The automixer rack, when read_automixer_rack finds one, is appended after the other racks.
    if (read_automixer_rack(automixer, id)) data.racks.push_back(automixer);
    return WSDBError();
  });
}

WSDBError SqliteTCSession::i_new_snapshot(int number, const std::string& name, const std::string& note, int tempo) {
  return KO_TC_OPERATION(tc_session_new_snapshot_error, OnFailure::kRollback, [&] {
    check_open();
    begin_transaction_unless_batch();
    insert_new_snapshot(number, name, note, tempo);
    end_transaction_unless_batch();
    return WSDBError();
  });
}

WSDBError SqliteTCSession::i_get_hot_snapshots_info(std::vector<HotSnapshotInfo>& hot) {
  return KO_TC_OPERATION(tc_session_get_hot_snapshots_info_error, OnFailure::kKeep, [&] {
    check_open();
    // hot is cleared first; NULL columns read as -1 here, not -999.
    hot.clear();
    SqlStmtPtr stmt = SqlStmt::create(connection.db, kHotSnapshots);
    while (stmt->step_raw()) hot.push_back(HotSnapshotInfo{column_int_or(stmt, 0, -1), column_int_or(stmt, 1, -1)});
    return WSDBError();
  });
}

// Three outcomes: a slot holding no snapshot gives number -1 and success; a slot with no row gives
// eNotFound; otherwise number is the number of the snapshot whose id the slot holds.
WSDBError SqliteTCSession::i_get_snapshot_number_from_hot_number(int& number, int hot_number) {
  return KO_TC_OPERATION(tc_session_get_snapshot_number_from_hot_number_error, OnFailure::kKeep, [&] {
    check_open();
    int empty = 0;
    select_int_by_int(connection.db, kEmptyHotSlot, hot_number, empty);
    // Example: hot slot 4 whose snapshot_id is NULL counts 1 here, so number becomes -1 without
    // reading the slot again.
    if (empty > 0) {
      number = -1;
      return WSDBError();
    }
    int snapshot_id = 0;
    if (!select_int_by_int(connection.db, kHotSlotSnapshot, hot_number, snapshot_id)) {
      return WSDBError(WSDBError::eNotFound);
    }
    select_int_by_int(connection.db, kNumberOfId, snapshot_id, number);
    return WSDBError();
  });
}

WSDBError SqliteTCSession::i_get_max_snapshot_position(int& position) {
  return KO_TC_OPERATION(tc_session_get_max_snapshot_position_error, OnFailure::kKeep, [&] {
    check_open();
    // The maximum covers every row, with no id filter.
    select_int(connection.db, kMaxNumber, position);
    return WSDBError();
  });
}

WSDBError SqliteTCSession::i_set_hot_snapshots_snapshot_number(int snapshot_number, int hot_number) {
  return KO_TC_OPERATION(tc_session_set_hot_snapshots_snapshot_number_error, OnFailure::kKeep, [&] {
    check_open();
    int id = 0;
    // An unknown snapshot number writes nothing and still reports success; the values bind as
    // :snapshot_id, then :number.
    if (find_snapshot_id(snapshot_number, id)) set_value(kSetHotSnapshot, id, hot_number);
    return WSDBError();
  });
}

WSDBError SqliteTCSession::i_update_snapshot_number(int current, int new_number) {
  return KO_TC_OPERATION(tc_session_update_snapshot_number_error, OnFailure::kRollback, [&] {
    check_open();
    begin_transaction_unless_batch();
    // Arguments follow the placeholder order: :newValue, then :currentValue.
    exec_bound(connection.db, kRenumber, new_number, current);
    end_transaction_unless_batch();
    return WSDBError();
  });
}

WSDBError SqliteTCSession::i_update_snapshots_number(std::map<int, int>& numbers) {
  return KO_TC_OPERATION(tc_session_update_snapshot_number_error, OnFailure::kRollback, [&] {
    check_open();
    begin_transaction_unless_batch();
    // Entries run in ascending order of current number, each UPDATE seeing the earlier ones: with
    // {1 to 2, 2 to 3}, row 1 becomes 2 first, and the second statement then matches both rows
    // numbered 2. New numbers must not collide with current numbers still to be processed.
    for (const auto& entry : numbers) exec_bound(connection.db, kRenumber, entry.second, entry.first);
    end_transaction_unless_batch();
    return WSDBError();
  });
}

// Shifts every snapshot numbered start or above up by count in two statements, e.g. start 5, count
// 2: 5 becomes 7 and 6 becomes 8.
WSDBError SqliteTCSession::i_move_allsnapshot_bynumber(int start, int count) {
  return KO_TC_OPERATION(tc_session_move_allsnapshot_bynumber_error, OnFailure::kRollback, [&] {
    check_open();
    begin_transaction_unless_batch();
    // Through numbers below -10000 so the unique index holds while the block moves.
    exec_bound(connection.db, kMoveOut, 10000, count, start);
    // Both bound values are the same offset: one is subtracted, the other negated as the upper
    // bound of the parked rows.
    exec_bound(connection.db, kMoveBack, 10000, 10000);
    end_transaction_unless_batch();
    return WSDBError();
  });
}

// Returns false both when no snapshot has the name and when any exception is thrown, including
// from check_open.
bool SqliteTCSession::i_is_snapshot_exist_by_name(const std::string& name) {
  try {
    check_open();
    SqlStmtPtr stmt = SqlStmt::create(connection.db, kExistsByName);
    stmt->bind_text(1, name);
    return stmt->step_raw();
  } catch (...) {
    return false;
  }
}

// As above: false on no match and on any exception.
bool SqliteTCSession::i_is_snapshot_exist_by_number(int number) {
  try {
    check_open();
    return snapshot_number_exists(number);
  } catch (...) {
    return false;
  }
}

// Each key is the new snapshot's number; the value gives its name, note and tempo, and its number
// field names the source whose states are copied. Entries run in ascending key order, each with
// its own next id.
WSDBError SqliteTCSession::i_add_duplicate_snapshot(std::map<int, WSTCSnapshot>& duplicates) {
  return KO_TC_OPERATION(tc_session_add_duplicate_snapshot_error, OnFailure::kRollback, [&] {
    check_open();
    begin_transaction_unless_batch();
    for (const auto& entry : duplicates) {
      const int id = next_name_number("snapshot");
      insert_snapshot_row(id, entry.first, entry.second.name, entry.second.note, entry.second.tempo);
      exec_bound(connection.db, kDuplicateStates, id, entry.second.number);
    }
    end_transaction_unless_batch();
    return WSDBError();
  });
}

// An empty list succeeds at once, without reading or opening a transaction. When the rack has no
// live states, end_transaction_unless_batch runs before eNotFound is returned.
WSDBError SqliteTCSession::i_global_paste_rack_to_snapshots(int rack_number, const std::vector<int>& numbers) {
  return KO_TC_OPERATION(tc_session_global_paste_rack_to_snapshots_error, OnFailure::kRollback, [&] {
    check_open();
    if (numbers.empty()) return WSDBError();
    begin_transaction_unless_batch();
    std::vector<SnapshotPluginState> states;
    if (!read_live_rack_states(rack_number, states)) {
      end_transaction_unless_batch();
      return WSDBError(WSDBError::eNotFound);
    }
    paste_plugin_states_to_snapshots(numbers, states);
    end_transaction_unless_batch();
    return WSDBError();
  });
}

// As the rack paste, for the live state of one slot.
WSDBError SqliteTCSession::i_global_paste_plugin_to_snapshots(int rack_number, int slot,
                                                              const std::vector<int>& numbers) {
  return KO_TC_OPERATION(tc_session_global_paste_plugin_to_snapshots_error, OnFailure::kRollback, [&] {
    check_open();
    if (numbers.empty()) return WSDBError();
    begin_transaction_unless_batch();
    SnapshotPluginState state;
    if (!read_live_plug_state(rack_number, slot, state)) {
      end_transaction_unless_batch();
      return WSDBError(WSDBError::eNotFound);
    }
    paste_plugin_state_to_snapshots(numbers, state);
    end_transaction_unless_batch();
    return WSDBError();
  });
}

// Like kRename, kUpdateNote matches by number alone, with no id filter.
WSDBError SqliteTCSession::i_update_snapshot_note(int number, const std::string& note) {
  return KO_TC_OPERATION(tc_session_update_snapshot_note_error, OnFailure::kRollback, [&] {
    check_open();
    begin_transaction_unless_batch();
    exec_bound(connection.db, kUpdateNote, note, number);
    end_transaction_unless_batch();
    return WSDBError();
  });
}

// Writes through set_value without opening a transaction.
WSDBError SqliteTCSession::i_rename_snapshot(int number, const std::string& name) {
  return KO_TC_OPERATION(tc_session_rename_snapshot_error, OnFailure::kKeep, [&] {
    check_open();
    set_value(kRename, name, number);
    return WSDBError();
  });
}

// Recalls a snapshot into the live row: setup-0 states of plugs and racks not marked recall-safe
// are compared with the live ones and copied where they differ, then the recall is recorded in hot
// slot -1 and the tempo copied. changed maps each touched rack number to its changed slots.
WSDBError SqliteTCSession::i_select_snapshot(int number, std::map<int, std::vector<int>>& changed) {
  // Cleared before the operation, so an unknown number reports no changes.
  changed.clear();
  WSDBError result = KO_TC_OPERATION(tc_session_select_snapshot_error, OnFailure::kRollback, [&] {
    check_open();
    int id = 0;
    // An unknown snapshot number succeeds with changed empty and nothing written.
    if (!find_snapshot_id(number, id)) return WSDBError();
    begin_transaction_unless_batch();
    std::vector<SnapshotPluginState> target, live;
    read_snapshot_plug_states(id, target);
    // Id -1 gives the live row's states, read with the same filters as the target.
    read_snapshot_plug_states(-1, live);
    SqlStmtPtr update = SqlStmt::create(connection.db, kRecallUpdate);
    // Each stored state meets the live state of the same plug and setup type
    // (both lists are in that order); a snapshot lacking a plug's row must
    // not shift the pairing and leave the later states unrecalled.
    size_t j = 0;
    for (const SnapshotPluginState& t : target) {
      while (j < live.size() && state_key_less(live[j], t)) ++j;
      if (j == live.size() || state_key_less(t, live[j])) continue;
      const SnapshotPluginState& l = live[j];
      // A state whose slot is -1 is compared on its preset only; any other slot is also compared
      // on mute and bypass. hot_plugin alone never triggers this write, though the write carries
      // it.
      const bool differs = t.slot == -1 ? t.preset_id != l.preset_id
                                        : (t.mute != l.mute || t.bypass != l.bypass || t.preset_id != l.preset_id);
      if (differs) {
        bind_values(update, t.bypass, t.mute, t.preset_id, t.hot_plugin, t.plug_id, t.setup_type_id);
        // The one prepared statement is stepped, then reset and its bindings cleared, so it can be
        // rebound for the next differing state.
        update->step_done();
        update->reset();
        update->clear_bindings();
        // A slot below 0 records its rack with no slot added, so changed may hold a rack with an
        // empty slot list.
        if (t.slot < 0) {
          changed[t.rack_number];
        } else {
          add_slot(changed, t.rack_number, t.slot);
        }
      }
      // A hot plug-in change on a slot other than -1 is applied through
      // set_plug_hot_plugin_by_slot and marks the slot changed, whether or not the state write
      // above ran.
      if (t.slot != -1 && t.hot_plugin != l.hot_plugin) {
        set_plug_hot_plugin_by_slot(t.rack_number, t.slot, t.hot_plugin);
        add_slot(changed, t.rack_number, t.slot);
      }
    }
    // Drops this function's handle on the update statement before the two final statements run.
    update.reset();
    // Runs after the state writes, inside the same transaction.
    exec_bound(connection.db, kRecordRecalled, number);
    exec_bound(connection.db, kCopyTempoByNumber, number);
    end_transaction_unless_batch();
    return WSDBError();
  });
  // A failed recall reports no changed racks, even if some were added before the failure.
  if (result.code != 0) changed.clear();
  return result;
}

WSDBError SqliteTCSession::i_save_snapshot(int number) {
  return KO_TC_OPERATION(tc_session_save_snapshot_error, OnFailure::kRollback, [&] {
    check_open();
    begin_transaction_unless_batch();
    save_snapshot(number);
    end_transaction_unless_batch();
    return WSDBError();
  });
}

WSDBError SqliteTCSession::i_delete_snapshot(int number) {
  return KO_TC_OPERATION(tc_session_delete_snapshot_error, OnFailure::kRollback, [&] {
    check_open();
    begin_transaction_unless_batch();
    // A number with no snapshot deletes nothing and still succeeds.
    exec_bound(connection.db, kDeleteSnapshot, number);
    end_transaction_unless_batch();
    return WSDBError();
  });
}

// Numbers are deleted in the given order within one transaction; missing numbers match nothing.
WSDBError SqliteTCSession::i_delete_multiple_snapshots(const std::vector<int>& numbers) {
  return KO_TC_OPERATION(tc_session_delete_multiple_snapshots_error, OnFailure::kRollback, [&] {
    check_open();
    begin_transaction_unless_batch();
    // As for a single delete, the live snapshot (id -1) is never deleted.
    for (int number : numbers) exec_bound(connection.db, kDeleteSnapshot, number);
    end_transaction_unless_batch();
    return WSDBError();
  });
}

// Appends; several snapshots can share a name, so more than one number may come back. A NULL
// number reads as 0 here, not -999.
WSDBError SqliteTCSession::i_get_snapshot_numbers_from_name(const std::string& name, std::vector<int>& numbers) {
  return KO_TC_OPERATION(tc_session_get_snapshot_numbers_from_name_error, OnFailure::kKeep, [&] {
    check_open();
    SqlStmtPtr stmt = SqlStmt::create(connection.db, kNumbersByName);
    stmt->bind_text(1, name);
    while (stmt->step_raw()) numbers.push_back(sqlite3_column_int(stmt->stmt, 0));
    return WSDBError();
  });
}

WSDBError SqliteTCSession::i_insert_snapshot(const SnapShotData& data) {
  return KO_TC_OPERATION(tc_session_insert_snapshot_error, OnFailure::kRollback, [&] {
    check_open();
    begin_transaction_unless_batch();
    int id = -1;
    insert_snapshot_with_plugins(data, id);
    end_transaction_unless_batch();
    return WSDBError();
  });
}

}  // namespace tc_session
