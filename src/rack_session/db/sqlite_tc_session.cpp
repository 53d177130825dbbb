// Lifecycle, id counters, batches, info operations and the statement
// wrappers of the rack-session database.
#include "rack_session/db/sqlite_tc_session.h"

#include "rack_session/db/operation_guard.h"
#include "rack_session/db/statement_functions.h"
#include "rack_session/tcxs/tcxs_import.h"

namespace tc_session {

namespace {

// Message attached when check_open finds no open connection; the guard then returns eNoConnection,
// because it tests the connection before anything else.
const char* const kNotOpen = "No database connection open";

// The two-int set_value overload passes major and then minor, so major fills :value and minor
// fills :value1; only the single info row with id 0 is changed.
const char* const kSetFormatVersion =
    "UPDATE info SET format_version_major = :value, format_version_minor = :value1 \nWHERE id = 0";
const char* const kGetFormatVersion =
    "SELECT format_version_major, format_version_minor from info WHERE id = 0";
const char* const kSetSpeedOfSound = "UPDATE info SET speed_of_sound = :value \nWHERE id = 0";
const char* const kSetBufferSize = "UPDATE info SET buffer_size = :value \nWHERE id = 0";
const char* const kSetNetworkBufferSize = "UPDATE info SET network_buffer_size = :value \nWHERE id = 0";
const char* const kSetDriverBufferSize = "UPDATE info SET driver_buffer_size = :value \nWHERE id = 0";
// Column order here fixes the indexes read in get_info: the two version fields are columns 0 and
// 1, and soe_master_mac is column 9.
const char* const kGetInfo =
    "select format_version_major, format_version_minor,\tapplication, speed_of_sound, monitor_level, "
    "sampling_rate, buffer_size, network_buffer_size, driver_buffer_size, soe_master_mac \nfrom info \n"
    "WHERE id = 0";
// :table_name is not a bound parameter, because table names cannot be bound; next_free_ids swaps
// it in as text. ifnull makes an empty table yield 0, and a table whose largest id is 7 yields 8.
const char* const kNextFreeId = "select ifnull(max(id)+1,0) from `:table_name`";

}  // namespace

// Clearing the scripts and counters drops them before the connection member is destroyed.
SqliteTCSession::~SqliteTCSession() {
  upgrade_scripts.clear();
  id_counters.clear();
  // The connection's destructor closes the file.
}

// Throws rather than returning, so the operation guard catches it and reports it with the
// operation's own error type.
void SqliteTCSession::check_open() const {
  if (!connection.is_open()) {
    BOOST_THROW_EXCEPTION(tc_session_database_not_open_error() << tag_errinfo_tc_session_err_msg_error(kNotOpen));
  }
}

// ---- Transactions and counters -----------------------------------------------------

void SqliteTCSession::begin_transaction_unless_batch() {
  // Inside a batch, the transaction opened by i_begin_batch covers this work, and only the
  // outermost i_commit_batch ends it.
  if (batch_depth == 0) connection.begin_transaction();
}

void SqliteTCSession::end_transaction_unless_batch() {
  if (batch_depth == 0) connection.end_transaction();
}

// Resets batch_depth to 0, so a failed change abandons the whole batch and later i_commit_batch
// calls do nothing. With no open connection it returns at once and leaves batch_depth as it is.
void SqliteTCSession::rollback_after_error() noexcept {
  if (!connection.is_open()) return;
  batch_depth = 0;
  try {
    connection.rollback_transaction();
  } catch (...) {
    // No transaction active: nothing to undo.
  }
}

// Counters start at 0 and then increase by one. A new name returns 0 and stores 1, so calls give
// 0, 1, 2. After next_free_ids stores 8 for "rack", get_next_id('rack') gives 8 and then 9.
int32_t SqliteTCSession::next_name_number(const std::string& name) {
  auto found = id_counters.find(name);
  if (found == id_counters.end()) {
    id_counters[name] = 1;
    return 0;
  }
  return found->second++;
}

// Seeds each table's counter with its next unused id, so ids handed out by get_next_id do not
// collide with existing rows. If no row comes back, the counter is left unchanged.
void SqliteTCSession::next_free_ids(const std::vector<std::string>& tables) {
  for (const std::string& table : tables) {
    std::string sql = kNextFreeId;
    sql.replace(sql.find(":table_name"), std::string(":table_name").size(), table);
    SqlStmtPtr stmt = SqlStmt::create(connection.db, sql);
    if (stmt->step_raw()) id_counters[table] = sqlite3_column_int(stmt->stmt, 0);
  }
}

// SQLite calls this for the get_next_id SQL function. Wrong argument counts or types are reported
// through sqlite3_result_error; the -1 length means the message is read up to its terminating NUL.
void SqliteTCSession::get_next_id_callback(sqlite3_context* context, int argc, sqlite3_value** argv) {
  if (argc < 1) {
    sqlite3_result_error(context, "ERROR: get_next_id function expected one parameter zero given", -1);
    return;
  }
  if (argc > 1) {
    sqlite3_result_error(context, "ERROR: get_next_id function expected one parameter more given", -1);
    return;
  }
  if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) {
    sqlite3_result_error(context, "ERROR: get_next_id function expected TEXT parameter, different type given", -1);
    return;
  }
  // The user data is the this pointer passed in register_get_next_id, so the session must outlive
  // the connection's use of the function.
  SqliteTCSession* self = static_cast<SqliteTCSession*>(sqlite3_user_data(context));
  const unsigned char* text = sqlite3_value_text(argv[0]);
  // The length comes from sqlite3_value_bytes, so the name is not cut short at an embedded NUL.
  const std::string name(reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_value_bytes(argv[0])));
  sqlite3_result_int(context, self->next_name_number(name));
}

// Registered only after the counters are seeded (i_open) or the schema is built (create_db), so
// every get_next_id call reads the counters of the file now open.
void SqliteTCSession::register_get_next_id() {
  connection.create_function("get_next_id", 1, this, &SqliteTCSession::get_next_id_callback);
}

// Run after every open and every create. They turn on foreign key checks, keep the file locked
// exclusively, and keep temporary tables in memory (temp_store 2).
void SqliteTCSession::apply_session_pragmas() {
  connection.exec("PRAGMA foreign_keys = ON;");
  connection.exec("PRAGMA locking_mode = EXCLUSIVE;");
  connection.exec("PRAGMA temp_store = 2;");
}

// Import statements are dropped before the connection closes, and the counters are cleared so they
// never carry over to the next file. Any failure is rethrown as a close error with the original as
// its nested cause.
void SqliteTCSession::close() {
  try {
    import_statements.clear();
    if (connection.is_open()) connection.close();
    id_counters.clear();
  } catch (...) {
    BOOST_THROW_EXCEPTION(tc_session_close_error() << tag_errinfo_tc_session_nested_error(boost::current_exception()));
  }
}

// ---- set_value -----------------------------------------------------------------------

#define KO_SET_VALUE_BODY(...)                                                                       \
  try {                                                                                              \
    exec_bound(connection.db, sql, __VA_ARGS__);                                                     \
  } catch (...) {                                                                                    \
    BOOST_THROW_EXCEPTION(tc_session_set_value_error()                                               \
                          << tag_errinfo_tc_session_nested_error(boost::current_exception()));       \
  }

// Each overload binds its values in argument order and wraps any failure in a set_value error with
// the original as its nested cause.
void SqliteTCSession::set_value(const std::string& sql, int value) { KO_SET_VALUE_BODY(value) }
void SqliteTCSession::set_value(const std::string& sql, int value, int value1) { KO_SET_VALUE_BODY(value, value1) }
void SqliteTCSession::set_value(const std::string& sql, double value) { KO_SET_VALUE_BODY(value) }
void SqliteTCSession::set_value(const std::string& sql, const std::string& text, int value) {
  KO_SET_VALUE_BODY(text, value)
}

#undef KO_SET_VALUE_BODY

// ---- Lifecycle -------------------------------------------------------------------------

void SqliteTCSession::create_db(const std::string& db_path, const std::function<void()>& schema_action) {
  // Any open file is closed first. The schema runs inside one transaction, which is ended here
  // only when no batch is counted.
  try {
    close();
    connection.create_new_db(db_path.c_str());
    apply_session_pragmas();
    connection.begin_transaction();
    schema_action();
    if (batch_depth == 0) connection.end_transaction();
    register_get_next_id();
  } catch (...) {
    // i_close reports its errors as a return value instead of throwing, so the partly built file
    // can still be removed and the first error rethrown.
    i_close();
    remove_db_file_quietly(db_path);
    throw;
  }
}

// from_script only picks the error type. kKeep is used because create_db already closes and
// deletes the file on failure.
WSDBError SqliteTCSession::create_db_with_schema(const std::string& db_path,
                                                 const std::function<void()>& schema_action, bool from_script) {
  auto body = [&] {
    create_db(db_path, schema_action);
    return WSDBError();
  };
  if (from_script) {
    return KO_TC_OPERATION(tc_session_create_new_db_using_schema_path_error, OnFailure::kKeep, body);
  }
  return KO_TC_OPERATION(tc_session_create_new_db_using_schema_cmd_error, OnFailure::kKeep, body);
}

WSDBError SqliteTCSession::i_create_new_db_using_schema_path(const std::string& db_path,
                                                             const std::string& script_path) {
  return create_db_with_schema(db_path, [&] { connection.run_script(script_path.c_str()); }, true);
}

WSDBError SqliteTCSession::i_create_new_db_using_schema_cmd(const std::string& db_path, const std::string& schema) {
  return create_db_with_schema(db_path, [&] { connection.run_schema(schema); }, false);
}

// Unlike the i_ variants, this runs without a guard, so errors reach the caller as exceptions.
void SqliteTCSession::create_new_db_using_schema(const std::string& db_path, const std::string& schema) {
  create_db(db_path, [&] { connection.run_schema(schema); });
}

WSDBError SqliteTCSession::i_open(const std::string& path, const UpgradeScripts& scripts) {
  // A failed open closes the connection before rethrowing, so the guard finds no open connection
  // and returns eNoConnection. The upgrade scripts are stored only after every step has succeeded.
  return KO_TC_OPERATION(tc_session_open_error, OnFailure::kKeep, [&] {
    try {
      if (connection.is_open()) close();
      connection.open_db(path.c_str());
      apply_session_pragmas();
      next_free_ids({"vantor", "rack", "plug", "plugin_preset", "snapshot_plugin", "snapshot", "device", "connection"});
      register_get_next_id();
      upgrade_scripts = scripts;
    } catch (...) {
      try {
        close();
      } catch (...) {
      }
      throw;
    }
    return WSDBError();
  });
}

bool SqliteTCSession::is_open() { return connection.is_open(); }

WSDBError SqliteTCSession::i_close() {
  return KO_TC_OPERATION(tc_session_close_error, OnFailure::kKeep, [&] {
    close();
    return WSDBError();
  });
}

WSDBError SqliteTCSession::i_tcxs_import(const std::string& tcxs_path) {
  // The body rolls back and rethrows, and then the guard rolls back again because of kRollback.
  // rollback_after_error swallows the second rollback's exception, so the repeat is harmless.
  return KO_TC_OPERATION(tc_session_tcxs_import_error, OnFailure::kRollback, [&] {
    check_open();
    try {
      begin_transaction_unless_batch();
      // An empty callback is passed, so the import gets no progress handler.
      import_tcxs_file(*this, tcxs_path.c_str(), std::function<void(int32_t)>());
      end_transaction_unless_batch();
    } catch (...) {
      rollback_after_error();
      throw;
    }
    return WSDBError();
  });
}

WSDBError SqliteTCSession::i_noop() { return WSDBError(); }

// ANALYZE refreshes SQLite's statistics for the query planner; nothing in the data changes.
WSDBError SqliteTCSession::i_tune_db() {
  return KO_TC_OPERATION(tc_session_tune_db_error, OnFailure::kKeep, [&] {
    check_open();
    connection.exec("ANALYZE;");
    return WSDBError();
  });
}

// major is ignored and minor picks the step: minor 3 runs update_schema_to_1_3. Any minor outside
// 1 to 5, or a step returning false, throws, and the guard rolls the transaction back.
WSDBError SqliteTCSession::i_update_schema_to(int /*major*/, int minor) {
  return KO_TC_OPERATION(tc_session_i_update_schema_to_error, OnFailure::kRollback, [&] {
    begin_transaction_unless_batch();
    bool ok = false;
    switch (minor) {
      case 1: ok = update_schema_to_1_1(); break;
      case 2: ok = update_schema_to_1_2(); break;
      case 3: ok = update_schema_to_1_3(); break;
      case 4: ok = update_schema_to_1_4(); break;
      case 5: ok = update_schema_to_1_5(); break;
      default: break;
    }
    if (!ok) {
      BOOST_THROW_EXCEPTION(tc_session_set_value_error()
                            << tag_errinfo_tc_session_err_msg_error("format upgrade step failed or has no script"));
    }
    end_transaction_unless_batch();
    return WSDBError();
  });
}

// close_slot_gaps runs in its own transaction unless a batch is open; on failure kRollback undoes
// any partial changes.
WSDBError SqliteTCSession::i_recover_data_if_corrupted() {
  return KO_TC_OPERATION(tc_session_i_recover_data_if_corrupted_error, OnFailure::kRollback, [&] {
    begin_transaction_unless_batch();
    close_slot_gaps();
    end_transaction_unless_batch();
    return WSDBError();
  });
}

// ---- Info -------------------------------------------------------------------------------

WSDBError SqliteTCSession::i_set_file_format_version(int major, int minor) {
  return KO_TC_OPERATION(tc_session_set_file_format_version_error, OnFailure::kRollback, [&] {
    check_open();
    begin_transaction_unless_batch();
    set_value(kSetFormatVersion, major, minor);
    end_transaction_unless_batch();
    return WSDBError();
  });
}

WSDBError SqliteTCSession::i_get_file_format_version(int& major, int& minor) {
  // A failed read uses kKeep, so the batch is left open; while a batch is counted, the guard
  // reports eFailedInBatch instead of eFailed.
  return KO_TC_OPERATION(tc_session_get_file_format_version_error, OnFailure::kKeep, [&] {
    check_open();
    select_int_pair(connection.db, kGetFormatVersion, major, minor);
    return WSDBError();
  });
}

WSDBError SqliteTCSession::i_set_speed_of_sound(double value) {
  return KO_TC_OPERATION(tc_session_set_speed_of_sound_error, OnFailure::kRollback, [&] {
    check_open();
    begin_transaction_unless_batch();
    set_value(kSetSpeedOfSound, value);
    end_transaction_unless_batch();
    return WSDBError();
  });
}

WSDBError SqliteTCSession::i_set_buffer_size(int value) {
  return KO_TC_OPERATION(tc_session_set_buffer_size_error, OnFailure::kRollback, [&] {
    check_open();
    begin_transaction_unless_batch();
    set_value(kSetBufferSize, value);
    end_transaction_unless_batch();
    return WSDBError();
  });
}

WSDBError SqliteTCSession::i_set_network_buffer_size(int value) {
  return KO_TC_OPERATION(tc_session_set_network_buffer_size_error, OnFailure::kRollback, [&] {
    check_open();
    begin_transaction_unless_batch();
    set_value(kSetNetworkBufferSize, value);
    end_transaction_unless_batch();
    return WSDBError();
  });
}

WSDBError SqliteTCSession::i_set_driver_buffer_size(int value) {
  return KO_TC_OPERATION(tc_session_set_driver_buffer_size_error, OnFailure::kRollback, [&] {
    check_open();
    begin_transaction_unless_batch();
    set_value(kSetDriverBufferSize, value);
    end_transaction_unless_batch();
    return WSDBError();
  });
}

// The info table is expected to hold one row with id 0; if none is found, info_not_found_error is
// thrown. The MAC is stored as a signed 64-bit integer and is reinterpreted as unsigned before it
// is formatted.
void SqliteTCSession::get_info(InfoData& info) {
  SqlStmtPtr stmt = SqlStmt::create(connection.db, kGetInfo);
  if (!stmt->step_raw()) BOOST_THROW_EXCEPTION(tc_session_info_not_found_error());
  sqlite3_stmt* s = stmt->stmt;
  info.format_version_major = sqlite3_column_int(s, 0);
  info.format_version_minor = sqlite3_column_int(s, 1);
  info.application = column_string(stmt, 2);
  info.speed_of_sound = sqlite3_column_double(s, 3);
  info.monitor_level = sqlite3_column_double(s, 4);
  info.sampling_rate = sqlite3_column_int(s, 5);
  info.buffer_size = sqlite3_column_int(s, 6);
  info.network_buffer_size = sqlite3_column_int(s, 7);
  info.driver_buffer_size = sqlite3_column_int(s, 8);
  info.soe_master_mac = format_mac_address(static_cast<uint64_t>(sqlite3_column_int64(s, 9)));
}

WSDBError SqliteTCSession::i_get_info(InfoData& info) {
  return KO_TC_OPERATION(tc_session_get_info_error, OnFailure::kKeep, [&] {
    check_open();
    get_info(info);
    return WSDBError();
  });
}

// write_info runs inside the same transaction rules as the single-field setters, so a failure
// rolls back every field it has written.
WSDBError SqliteTCSession::i_set_info(const InfoData& info) {
  return KO_TC_OPERATION(tc_session_set_info_error, OnFailure::kRollback, [&] {
    check_open();
    begin_transaction_unless_batch();
    write_info(info);
    end_transaction_unless_batch();
    return WSDBError();
  });
}

// ---- Batches and locks -----------------------------------------------------------------

WSDBError SqliteTCSession::i_begin_batch() {
  // Only the outermost begin opens a transaction. For example, begin, begin and commit leave depth
  // 1 with nothing committed; a second commit brings depth to 0 and ends the transaction.
  return KO_TC_OPERATION(tc_session_begin_batch_error, OnFailure::kKeep, [&] {
    check_open();
    if (batch_depth == 0) connection.begin_transaction();
    ++batch_depth;
    return WSDBError();
  });
}

// A commit with no batch open does nothing and still returns success.
WSDBError SqliteTCSession::i_commit_batch() {
  return KO_TC_OPERATION(tc_session_commit_batch_error, OnFailure::kKeep, [&] {
    check_open();
    if (batch_depth > 0) {
      --batch_depth;
      if (batch_depth == 0) connection.end_transaction();
    }
    return WSDBError();
  });
}

// Locking is not supported: both lock calls return eNotImplemented, and are_updates_locked always
// returns false.
WSDBError SqliteTCSession::i_lock_updates() { return WSDBError(WSDBError::eNotImplemented, "lock update not implemented"); }

WSDBError SqliteTCSession::i_unlock_updates() {
  return WSDBError(WSDBError::eNotImplemented, "unlock updates not implemented");
}

bool SqliteTCSession::are_updates_locked() { return false; }

}  // namespace tc_session
