// Inventory operations: plug-in shell installations, latency groups,
// connections, devices and the last assigned IOM chunk per assignment.
#include "rack_session/db/operation_guard.h"
#include "rack_session/db/statement_functions.h"

namespace tc_session {

namespace {

// Each row becomes one VantorInfo; the selected column is read as a boolean.
const char* const kReadVantors =
    "select path, description, version, plugins_folder_path, selected, vendor_name From vantor";
// Groups numbered below 0 are left out, and the rest come back in ascending number order.
const char* const kReadGroups =
    "SELECT \n  number, name, latency_type, latency_value_unit, latency_value_x10 \nFROM \n  `Group` Where number >= 0 "
    "Order by number";
const char* const kUpdateGroup =
    "UPDATE `group` \nSET name = :name, latency_type = :latency_type, latency_value_unit = :latency_value_unit, "
    "latency_value_x10 = :latency_value_x10 \nWHERE number = :number ";
const char* const kReadConnections =
    "SELECT                      \n  id,                       \n  on_off,                   \n  src_device_gender,    "
    "    \n  src_assign_index,         \n  src_from_channel,         \n  src_to_channel,           \n  "
    "dst_device_gender,        \n  dst_assign_index,         \n  dst_from_channel,         \n  dst_to_channel        "
    "    \nFROM view_connection";
const char* const kReadTss = "SELECT assign, mac, version, description FROM view_tss";
const char* const kReadDaw =
    "SELECT  assign, mac, version, description, name, in_channel_count, out_channel_count, hostname FROM view_daw";
const char* const kReadIOBox =
    "SELECT \n  assign, mac, version, description, name, \n  in_channel_count, out_channel_count, boot_version, "
    "vendor_id, device_id \nFROM view_iobox";
// Assigns by MAC; no device row changes when the MAC is not stored.
const char* const kAssign = "UPDATE device SET assign = :assign \nWHERE mac = :mac";
// Only updates an existing row for :assign; no row is inserted when none exists.
const char* const kSetIomChunk =
    "UPDATE last_assigned_iom_chunks SET vendor_id = :vendor_id, device_id = :device_id, iom_chunk = :iom_chunk WHERE "
    "assign = :assign";
const char* const kGetIomChunk =
    "Select vendor_id, device_id, iom_chunk From last_assigned_iom_chunks Where assign = :assign";

// Reads the MAC column as a signed 64-bit value and reinterprets its bits as unsigned, so values
// above the signed range come back unchanged.
uint64_t column_mac(sqlite3_stmt* s, int column) { return static_cast<uint64_t>(sqlite3_column_int64(s, column)); }

}  // namespace

// ---- Reads ----------------------------------------------------------------------------------

void SqliteTCSession::read_vantors(std::vector<VantorInfo>& vantors) {
  // The output vector is cleared first, so it holds exactly the stored rows.
  vantors.clear();
  SqlStmtPtr stmt = SqlStmt::create(connection.db, kReadVantors);
  while (stmt->step_raw()) {
    VantorInfo v;
    v.path = column_string(stmt, 0);
    v.description = column_string(stmt, 1);
    v.version = column_string(stmt, 2);
    v.plugins_folder_path = column_string(stmt, 3);
    v.selected = sqlite3_column_int(stmt->stmt, 4) != 0;
    v.vendor_name = column_string(stmt, 5);
    vantors.push_back(v);
  }
}

void SqliteTCSession::read_groups(std::vector<GroupInfo>& groups) {
  groups.clear();
  SqlStmtPtr stmt = SqlStmt::create(connection.db, kReadGroups);
  while (stmt->step_raw()) {
    // Braced initialization fills GroupInfo in declaration order, which must match the SELECT
    // order: number, name, latency type, unit, value times ten. A NULL number falls back to -1.
    groups.push_back(GroupInfo{column_int_or(stmt, 0, -1), column_string(stmt, 1), column_int_or(stmt, 2, 0),
                               column_int_or(stmt, 3, 0), column_int_or(stmt, 4, 0)});
  }
}

void SqliteTCSession::read_connections(std::vector<Connection>& connections) {
  connections.clear();
  SqlStmtPtr stmt = SqlStmt::create(connection.db, kReadConnections);
  while (stmt->step_raw()) {
    sqlite3_stmt* s = stmt->stmt;
    Connection c;
    c.id = sqlite3_column_int(s, 0);
    c.on_off = sqlite3_column_int(s, 1) != 0;
    c.src_device_gender = sqlite3_column_int(s, 2);
    c.src_assign_index = sqlite3_column_int(s, 3);
    c.src_from_channel = sqlite3_column_int(s, 4);
    c.src_to_channel = sqlite3_column_int(s, 5);
    c.dst_device_gender = sqlite3_column_int(s, 6);
    c.dst_assign_index = sqlite3_column_int(s, 7);
    c.dst_from_channel = sqlite3_column_int(s, 8);
    c.dst_to_channel = sqlite3_column_int(s, 9);
    connections.push_back(c);
  }
}

// Appends to devices without clearing it, so i_get_devices can collect every kind of device into
// one vector.
void SqliteTCSession::read_tss_devices(std::vector<DevicePtr>& devices) {
  SqlStmtPtr stmt = SqlStmt::create(connection.db, kReadTss);
  while (stmt->step_raw()) {
    // A TSS gets an empty name and fixed channel counts of 128 in and out; the view supplies no
    // name or counts.
    devices.push_back(DevicePtr(new TSS(sqlite3_column_int(stmt->stmt, 0), column_mac(stmt->stmt, 1),
                                        column_string(stmt, 2), column_string(stmt, 3), std::string(), 128, 128)));
  }
}

void SqliteTCSession::read_daw_devices(std::vector<DevicePtr>& devices) {
  SqlStmtPtr stmt = SqlStmt::create(connection.db, kReadDaw);
  while (stmt->step_raw()) {
    sqlite3_stmt* s = stmt->stmt;
    devices.push_back(DevicePtr(new Daw(sqlite3_column_int(s, 0), column_mac(s, 1), column_string(stmt, 2),
                                        column_string(stmt, 3), column_string(stmt, 4), sqlite3_column_int(s, 5),
                                        sqlite3_column_int(s, 6), column_string(stmt, 7))));
  }
}

void SqliteTCSession::read_iobox_devices(std::vector<DevicePtr>& devices) {
  SqlStmtPtr stmt = SqlStmt::create(connection.db, kReadIOBox);
  while (stmt->step_raw()) {
    sqlite3_stmt* s = stmt->stmt;
    devices.push_back(DevicePtr(new IOBox(sqlite3_column_int(s, 0), column_mac(s, 1), column_string(stmt, 2),
                                          column_string(stmt, 3), column_string(stmt, 4), sqlite3_column_int(s, 5),
                                          sqlite3_column_int(s, 6), column_string(stmt, 7), sqlite3_column_int(s, 8),
                                          sqlite3_column_int(s, 9))));
  }
}

// ---- Operations -------------------------------------------------------------------------------

#define KO_CHANGE(Error, ...)                                                   \
  KO_TC_OPERATION(Error, OnFailure::kRollback, [&] {                           \
    check_open();                                                              \
    begin_transaction_unless_batch();                                          \
    __VA_ARGS__                                                                \
    end_transaction_unless_batch();                                            \
    return WSDBError();                                                        \
  })

// KO_CHANGE wraps the body in check_open and a transaction unless a batch is open, with rollback
// on failure. Each vantor is inserted in the order given; an empty vector commits an empty
// transaction.
WSDBError SqliteTCSession::i_insert_vantors(const std::vector<VantorInfo>& vantors) {
  return KO_CHANGE(tc_session_insert_vantor_error, {
    for (const VantorInfo& v : vantors) {
      insert_vantor(v.description, v.version, v.path, v.plugins_folder_path, v.selected, v.vendor_name);
    }
  });
}

WSDBError SqliteTCSession::i_delete_all_vantors() {
  // Removes every vantor row.
  return KO_CHANGE(tc_session_delete_all_vantors_error, { connection.exec("Delete From vantor"); });
}

WSDBError SqliteTCSession::i_get_vantor_info(std::vector<VantorInfo>& vantors) {
  return KO_TC_OPERATION(tc_session_get_vantor_info_error, OnFailure::kKeep, [&] {
    check_open();
    read_vantors(vantors);
    return WSDBError();
  });
}

// Imports each group in order through import_group inside one transaction.
WSDBError SqliteTCSession::i_insert_groups(const std::vector<GroupInfo>& groups) {
  return KO_CHANGE(tc_session_insert_groups_error, {
    for (const GroupInfo& g : groups) import_group(g);
  });
}

WSDBError SqliteTCSession::i_get_groups(std::vector<GroupInfo>& groups) {
  return KO_TC_OPERATION(tc_session_get_groups_error, OnFailure::kRollback, [&] {
    check_open();
    read_groups(groups);
    return WSDBError();
  });
}

// Matches the group by number; argument order follows kUpdateGroup's placeholders, with number
// bound last.
WSDBError SqliteTCSession::i_update_group(const GroupInfo& g) {
  return KO_CHANGE(tc_session_update_group_error, {
    exec_bound(connection.db, kUpdateGroup, g.name, g.latency_type, g.latency_value_unit, g.latency_value_x10,
               g.number);
  });
}

WSDBError SqliteTCSession::i_get_connection(std::vector<Connection>& connections) {
  return KO_TC_OPERATION(tc_session_get_connection_error, OnFailure::kRollback, [&] {
    check_open();
    read_connections(connections);
    return WSDBError();
  });
}

WSDBError SqliteTCSession::i_delete_all_connections() {
  // Removes every connection row; device rows are not touched.
  return KO_CHANGE(tc_session_delete_all_connections_error, { connection.exec("Delete From Connection"); });
}

WSDBError SqliteTCSession::i_insert_connection(bool on_off, WEDeviceGender src_gender, int src_assign, int src_from,
                                               int src_to, WEDeviceGender dst_gender, int dst_assign, int dst_from,
                                               int dst_to) {
  return KO_CHANGE(tc_session_insert_connection_error, {
    import_connection(on_off, src_gender, src_assign, src_from, src_to, dst_gender, dst_assign, dst_from, dst_to);
  });
}

// The NOT_FOUND variant of the operation guard is used, so a missing device can be reported apart
// from other failures.
WSDBError SqliteTCSession::i_get_device_by_mac_and_gender(const std::string& mac, int gender, DevicePtr& device) {
  return KO_TC_OPERATION_NOT_FOUND(tc_session_get_device_by_mac_and_gender_error, OnFailure::kKeep, [&] {
    check_open();
    get_device_by_mac_and_gender(mac, gender, device);
    return WSDBError();
  });
}

// Clears devices once, then appends TSS, DAW and IOBox devices in that order.
WSDBError SqliteTCSession::i_get_devices(std::vector<DevicePtr>& devices) {
  return KO_TC_OPERATION(tc_session_get_devices_error, OnFailure::kKeep, [&] {
    check_open();
    devices.clear();
    read_tss_devices(devices);
    read_daw_devices(devices);
    read_iobox_devices(devices);
    return WSDBError();
  });
}

WSDBError SqliteTCSession::i_unassign_device(uint64_t mac) {
  return KO_CHANGE(tc_session_unassign_device_error, { unassign_device_by_mac(mac); });
}

// Runs update_device without opening a transaction.
WSDBError SqliteTCSession::i_save_device(const Device& device) {
  return KO_TC_OPERATION(tc_session_save_device_error, OnFailure::kKeep, [&] {
    check_open();
    update_device(device);
    return WSDBError();
  });
}

// A negative assign unassigns the device by MAC instead of storing the negative value.
WSDBError SqliteTCSession::i_assign_device(uint64_t mac, int assign) {
  return KO_CHANGE(tc_session_assign_device_error, {
    if (assign < 0) {
      unassign_device_by_mac(mac);
    } else {
      exec_bound(connection.db, kAssign, assign, mac);
    }
  });
}

WSDBError SqliteTCSession::i_delete_all_devices() {
  return KO_CHANGE(tc_session_delete_all_devices_error, {
    SqlStmtPtr stmt = SqlStmt::create(connection.db, "Delete From device");
    stmt->step_done();
  });
}

// Stores the last IOM chunk for one assignment; a negative assign returns success before any
// transaction starts and writes nothing.
WSDBError SqliteTCSession::i_set_iom_chunk(int assign, int vendor_id, int device_id, const std::string& chunk) {
  return KO_TC_OPERATION(tc_session_set_iom_chunk_error, OnFailure::kRollback, [&] {
    check_open();
    if (assign < 0) return WSDBError();
    begin_transaction_unless_batch();
    exec_bound(connection.db, kSetIomChunk, vendor_id, device_id, chunk, assign);
    end_transaction_unless_batch();
    return WSDBError();
  });
}

// Reads the last IOM chunk for one assignment. A negative assign returns success with the outputs
// left untouched.
WSDBError SqliteTCSession::i_get_iom_chunk(int assign, int& vendor_id, int& device_id, std::string& chunk) {
  return KO_TC_OPERATION(tc_session_get_iom_chunk_error, OnFailure::kKeep, [&] {
    check_open();
    if (assign < 0) return WSDBError();
    SqlStmtPtr stmt = SqlStmt::create(connection.db, kGetIomChunk);
    stmt->bind_int(1, assign);
    // No row for this assignment returns eNotFound and leaves all three outputs as they were.
    if (!stmt->step_raw()) return WSDBError(WSDBError::eNotFound);
    vendor_id = sqlite3_column_int(stmt->stmt, 0);
    device_id = sqlite3_column_int(stmt->stmt, 1);
    chunk = column_string(stmt, 2);
    return WSDBError();
  });
}

#undef KO_CHANGE

}  // namespace tc_session
