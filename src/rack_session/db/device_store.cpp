// Device lookup by MAC address, updates of an existing device (falling back
// to an insert when its MAC is unknown), and marking a device unassigned.
#include <boost/exception/info.hpp>
#include <boost/throw_exception.hpp>

#include "rack_session/db/session_errors.h"
#include "rack_session/db/sqlite_tc_session.h"
#include "rack_session/db/statement_functions.h"

namespace tc_session {

namespace {

// Used only when the caller passes gender -1, to learn which view holds the device.
const char* const kGenderOfMac = "SELECT device_gender FROM device WHERE mac = :mac";
// The column order here is the constructor's argument order in get_device_by_mac_and_gender;
// moving a column here means moving the matching argument there.
const char* const kIOBoxByMac =
    "SELECT \n  assign, mac, version, description, name, \n  in_channel_count, out_channel_count, boot_version, "
    "vendor_id, device_id \nFROM view_iobox \nWHERE mac = :Mac";
const char* const kDawByMac =
    "select assign, mac, version, description, name, in_channel_count, out_channel_count, hostname \n"
    "From view_daw \nWHERE mac = :Mac";
// This view gives five columns only; the TSS constructor's last two arguments are fixed at 128 in
// the code below.
const char* const kTssByMac = "select assign, mac, version, description, name \nFrom view_tss \nWHERE mac = :Mac";
const char* const kDeviceIdOfMac = "SELECT id FROM device WHERE mac = :mac";
// Used when the device's assign is negative: the stored assign becomes -id - 1, so device id 4 is
// stored with -5, and no two unassigned devices share a value.
const char* const kUpdateUnassigned =
    "UPDATE device \nSET  assign = -id - 1, version = :version, description = :description, \nname = :name, "
    "in_channel_count = :in_channel_count, out_channel_count = :out_channel_count \nWHERE mac = :mac";
const char* const kUpdateAssigned =
    "UPDATE device SET assign = :assign, version = :version, description = :description, \nname = :name, "
    "in_channel_count = :in_channel_count, out_channel_count = :out_channel_count \nWHERE mac = :mac";
// Keyed by the device id that update_only_devices_table_return_id returns, not by MAC.
const char* const kUpdateDaw = "UPDATE device_daw SET hostname = :hostname WHERE id = :id";
const char* const kUpdateIOBox =
    "UPDATE device_iobox SET boot_version = :boot_version, vendor_id = :vendor_id, device_id = :device_id WHERE id = :id";
const char* const kUnassign = "UPDATE device SET assign = -id - 1 \nWHERE mac = :mac";

// Sends each device kind to its update method; the TSS method touches only the device table.
class DeviceUpdateVisitor : public Device::ConstConstVisitor {
 public:
  explicit DeviceUpdateVisitor(SqliteTCSession* session) : session(session) {}
  void visit(const IOBox& d) const override { session->update_iobox_devices(d); }
  void visit(const Daw& d) const override { session->update_daw_devices(d); }
  void visit(const TSS& d) const override { session->update_tss_devices(d); }

 private:
  SqliteTCSession* session;
};

// The MAC is held in a signed 64-bit column and read back bit for bit as unsigned.
uint64_t column_mac(sqlite3_stmt* s, int column) { return static_cast<uint64_t>(sqlite3_column_int64(s, column)); }

}  // namespace

void SqliteTCSession::get_device_by_mac_and_gender(const std::string& mac_text, int gender, DevicePtr& device) {
  const uint64_t mac = parse_mac_address(mac_text);
  if (gender == -1) {
    SqlStmtPtr stmt = SqlStmt::create(connection.db, kGenderOfMac);
    stmt->bind_int64(1, static_cast<int64_t>(mac));
    // With gender -1, an unknown MAC throws here; with a given gender, an unknown MAC just returns
    // below.
    if (!stmt->step_raw()) BOOST_THROW_EXCEPTION(tc_session_device_not_found_error());
    gender = sqlite3_column_int(stmt->stmt, 0);
  }
  const char* sql = gender == eIOBox ? kIOBoxByMac : gender == eDAW ? kDawByMac : gender == eTSS ? kTssByMac : nullptr;
  // Any gender other than the three leaves device unchanged.
  if (!sql) return;
  SqlStmtPtr stmt = SqlStmt::create(connection.db, sql);
  stmt->bind_int64(1, static_cast<int64_t>(mac));
  // No matching row also leaves device unchanged, so callers must check it afterwards.
  if (!stmt->step_raw()) return;
  sqlite3_stmt* s = stmt->stmt;
  if (gender == eIOBox) {
    device.reset(new IOBox(sqlite3_column_int(s, 0), column_mac(s, 1), column_string(stmt, 2), column_string(stmt, 3),
                           column_string(stmt, 4), sqlite3_column_int(s, 5), sqlite3_column_int(s, 6),
                           column_string(stmt, 7), sqlite3_column_int(s, 8), sqlite3_column_int(s, 9)));
  } else if (gender == eDAW) {
    device.reset(new Daw(sqlite3_column_int(s, 0), column_mac(s, 1), column_string(stmt, 2), column_string(stmt, 3),
                         column_string(stmt, 4), sqlite3_column_int(s, 5), sqlite3_column_int(s, 6),
                         column_string(stmt, 7)));
  } else {
    device.reset(new TSS(sqlite3_column_int(s, 0), column_mac(s, 1), column_string(stmt, 2), column_string(stmt, 3),
                         column_string(stmt, 4), 128, 128));
  }
}

int32_t SqliteTCSession::update_only_devices_table_return_id(const Device& device) {
  int id = -1;
  {
    SqlStmtPtr stmt = SqlStmt::create(connection.db, kDeviceIdOfMac);
    stmt->bind_int64(1, static_cast<int64_t>(device.mac));
    // Thrown before the try, so it leaves as a plain not-found error, which update_device turns
    // into an insert.
    if (!stmt->step_raw()) BOOST_THROW_EXCEPTION(tc_session_device_not_found_error());
    id = sqlite3_column_int(stmt->stmt, 0);
  }
  try {
    if (device.assign < 0) {
      exec_bound(connection.db, kUpdateUnassigned, device.version, device.description, device.name,
                 device.in_channel_count, device.out_channel_count, device.mac);
    } else {
      exec_bound(connection.db, kUpdateAssigned, device.assign, device.version, device.description, device.name,
                 device.in_channel_count, device.out_channel_count, device.mac);
    }
  } catch (...) {
    // Any failure of the update itself becomes a set-value error that carries the original as
    // nested info.
    BOOST_THROW_EXCEPTION(tc_session_set_value_error() << tag_errinfo_tc_session_nested_error(boost::current_exception()));
  }
  return id;
}

// Passes not-found errors through unchanged, so that update_device can still catch them; every
// other failure is wrapped like the update above.
#define KO_WRAP_UPDATE(statements)                                                                  \
  try {                                                                                             \
    statements                                                                                      \
  } catch (const tc_session_device_not_found_error&) {                                              \
    throw;                                                                                          \
  } catch (...) {                                                                                   \
    BOOST_THROW_EXCEPTION(tc_session_set_value_error()                                              \
                          << tag_errinfo_tc_session_nested_error(boost::current_exception()));      \
  }

void SqliteTCSession::update_daw_devices(const Daw& device) {
  // The device row is updated first, and its id then keys the DAW row.
  KO_WRAP_UPDATE({
    const int id = update_only_devices_table_return_id(device);
    exec_bound(connection.db, kUpdateDaw, device.hostname, id);
  })
}

void SqliteTCSession::update_iobox_devices(const IOBox& device) {
  KO_WRAP_UPDATE({
    const int id = update_only_devices_table_return_id(device);
    exec_bound(connection.db, kUpdateIOBox, device.boot_version, device.vendor_id, device.device_id, id);
  })
}

void SqliteTCSession::update_tss_devices(const TSS& device) {
  KO_WRAP_UPDATE({ update_only_devices_table_return_id(device); })
}

#undef KO_WRAP_UPDATE

void SqliteTCSession::update_device(const Device& device) {
  try {
    DeviceUpdateVisitor visitor(this);
    // A device whose MAC is absent falls back to an insert; any other error propagates.
    device.accept(visitor);
  } catch (const tc_session_device_not_found_error&) {
    // Failures here come out as insert-value errors from the insert writers.
    insert_device(*this, device);
  }
}

// Uses the same -id - 1 rule as kUpdateUnassigned and leaves the other columns as they are.
void SqliteTCSession::unassign_device_by_mac(uint64_t mac) { exec_bound(connection.db, kUnassign, mac); }

}  // namespace tc_session
