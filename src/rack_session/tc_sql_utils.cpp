/*
 * Wraps a SQLite connection and its prepared statements so that every failing call becomes a boost
 * exception tagged with the SQLite code, the function, the statement text, the connection's
 * message and its system errno. SqliteConection opens or creates a database file, sets options per
 * connection, and runs SQL text or script files by collecting lines until SQLite sees a whole
 * statement. SqlStmt owns one prepared statement; its bind, reset and step calls all throw through
 * fail(). The free functions read those tags back to name a cause, and remove database files by
 * path. run_schema and run_script need an open connection.
 */
#include "rack_session/tc_sql_utils.h"

#include <cerrno>
#include <fstream>
#include <system_error>
#include <vector>

#include <boost/algorithm/string/split.hpp>
#include <boost/exception/errinfo_errno.hpp>
#include <boost/exception/get_error_info.hpp>
#include <boost/exception/info.hpp>
#include <boost/throw_exception.hpp>

#include "common/sql_utils.h"
#include "common/working_files.h"

namespace tc_session {

namespace {

// Gives an empty string when there is no handle or no message; otherwise the text goes through
// mixer_session::shown_message.
std::string connection_message(sqlite3* db) {
  const char* msg = db ? sqlite3_errmsg(db) : nullptr;
  return msg ? mixer_session::shown_message(msg) : "";
}

// A failure of `code` carries the connection's errno as read, and, where
// that errno was the cause, the system's error as data for a report.
template <class E>
const E& with_system_errno(const E& failure, int code, int system_errno) {
  // The raw errno is always attached; boost::errinfo_errno is added only when
  // mixer_session::sqlite_system_error gives a nonzero error for this code and errno.
  failure << tag_errinfo_sqlite_system_errno(system_errno);
  if (const int error = mixer_session::sqlite_system_error(code, system_errno))
    failure << boost::errinfo_errno(error);
  return failure;
}

}  // namespace

// ---- SqliteConection ----------------------------------------------------------

SqliteConection::~SqliteConection() { close(); }

void SqliteConection::open_with_flags(const char* file, int flags, bool create) {
  // Reopening closes the earlier handle first, so it is not leaked and path and open start fresh.
  if (open || db) close();
  path = file ? file : "";
  // A working file held here is created anew in place.
  if (create && !mixer_session::empty_held_working_file(path)) remove_db_file(path);
  sqlite3* handle = nullptr;
  // Never through a link, as the file created there (mixer_session::open_database).
  int rc;
  // If opening throws, the path is dropped so the object names no file it never opened.
  try {
    rc = mixer_session::open_database(path, path, flags, &handle);
  } catch (...) {
    path.clear();
    throw;
  }
  if (rc != SQLITE_OK) {
    // Read before the handle goes: its message and errno are the cause.
    const std::string message = connection_message(handle);
    const int system_errno = handle ? sqlite3_system_errno(handle) : 0;
    // sqlite3_open_v2 can hand back a handle even when it fails, and close() below would not reach
    // it because db is still null.
    if (handle) sqlite3_close_v2(handle);
    // Copied first because close() clears path.
    const std::string failed = path;
    close();
    // Creating and opening fail with different exception types, and both carry the same tags.
    if (create) {
      BOOST_THROW_EXCEPTION(with_system_errno(sqlite_create_new_db_error()
                            << tag_errinfo_sqlite_db_path(failed) << tag_errinfo_sqlite_err_code(rc)
                            << tag_errinfo_sqlite_function("sqlite3_open_v2")
                            << tag_errinfo_sqlite_err_msg(message), rc, system_errno));
    }
    BOOST_THROW_EXCEPTION(with_system_errno(sqlite_open_db_error()
                          << tag_errinfo_sqlite_db_path(failed) << tag_errinfo_sqlite_err_code(rc)
                          << tag_errinfo_sqlite_function("sqlite3_open_v2")
                          << tag_errinfo_sqlite_err_msg(message), rc, system_errno));
  }
  db = handle;
  // The library's own SQLite build had these compiled in; the system one
  // needs them per connection.
  int ignored = 0;
  // Foreign keys are switched on here so the schema's CASCADE and SET NULL rules take effect on
  // this connection; these results are ignored.
  sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 1, &ignored);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 1, &ignored);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FKEY, 1, &ignored);
  // Caps the journal file left behind at 10485760 bytes, which is 10 MiB.
  sqlite3_exec(db, "PRAGMA journal_size_limit=10485760", nullptr, nullptr, nullptr);
  // Only an existing file is put in WAL mode; a newly created one keeps the default journal while
  // its schema is run.
  if (!create) sqlite3_exec(db, "PRAGMA journal_mode=WAL;", nullptr, nullptr, nullptr);
  open = true;
}

void SqliteConection::open_db(const char* file) {
  open_with_flags(file, SQLITE_OPEN_READWRITE, false);
}

void SqliteConection::create_new_db(const char* file) {
  open_with_flags(file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, true);
}

// Can be called again and again and is run by the destructor; with no handle it only resets path
// and open.
void SqliteConection::close() {
  if (db) {
    // Back to a rollback journal so the closed file stands alone, without
    // -wal and -shm companions.
    sqlite3_exec(db, "PRAGMA journal_mode=DELETE;", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db);
    db = nullptr;
  }
  path.clear();
  open = false;
}

void SqliteConection::exec(const char* sql) {
  // SQLite would answer a missing connection with its misuse code, which
  // hides why the connection is missing.
  if (!db)
    BOOST_THROW_EXCEPTION(sqlite_no_connection_error()
                          << tag_errinfo_sqlite_sqlstr(mixer_session::tagged_statement(sql ? sql : "")));
  char* message = nullptr;
  // On failure SQLite allocates the message; it is copied and freed before the throw, and freed at
  // 726 on success, where it is usually null.
  const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    const std::string text = message ? mixer_session::shown_message(message) : "";
    sqlite3_free(message);
    BOOST_THROW_EXCEPTION(with_system_errno(sqlite_exec_error()
                          << tag_errinfo_sqlite_err_code(rc)
                          << tag_errinfo_sqlite_function("sqlite3_exec")
                          << tag_errinfo_sqlite_sqlstr(mixer_session::tagged_statement(sql ? sql : ""))
                          << tag_errinfo_sqlite_err_msg(text), rc, sqlite3_system_errno(db)));
  }
  sqlite3_free(message);
}

// All three go through exec, so a failed transaction statement throws sqlite_exec_error like any
// other.
void SqliteConection::begin_transaction() { exec("BEGIN TRANSACTION;"); }
void SqliteConection::end_transaction() { exec("END TRANSACTION;"); }
void SqliteConection::rollback_transaction() { exec("ROLLBACK TRANSACTION;"); }

// Collects lines and runs them only when sqlite3_complete sees a finished statement. For example,
// "CREATE TABLE t (" waits, and adding "id integer);" runs both lines as one statement. Trigger
// bodies with inner semicolons wait until "END;". Text after the last semicolon is never run. On
// failure pending is left uncleared.
void SqliteConection::feed_line(std::string& pending, const std::string& line) {
  pending += line;
  pending += "\n";
  if (!sqlite3_complete(pending.c_str())) return;
  try {
    exec(pending.c_str());
  } catch (boost::exception& e) {
    // Tags the whole collected statement, which can be longer than the text exec tagged.
    e << tag_errinfo_sqlite_sqlstr(mixer_session::tagged_statement(pending));
    throw;
  }
  pending.clear();
}

void SqliteConection::run_schema(const std::string& text) {
  // Checks the open flag rather than db, which open_with_flags sets only after a full success.
  if (!open) BOOST_THROW_EXCEPTION(sqlite_no_connection_error());
  std::vector<std::string> lines;
  // A trailing newline yields a final empty element, which only adds a newline to pending.
  boost::algorithm::split(lines, text, [](char c) { return c == '\n'; });
  std::string pending;
  for (const std::string& line : lines) feed_line(pending, line);
}

void SqliteConection::run_script(const char* script_path) {
  if (!open) BOOST_THROW_EXCEPTION(sqlite_no_connection_error());
  const std::string script = script_path ? script_path : "";
  std::ifstream in(script);
  if (!in.is_open()) {
    BOOST_THROW_EXCEPTION(sqlite_failed_to_open_script_file() << tag_errinfo_sql_script_path(script));
  }
  std::string pending;
  std::string line;
  // A failure inside any statement gets the script path added, so a report names both the file and
  // the statement.
  try {
    while (std::getline(in, line)) feed_line(pending, line);
  } catch (boost::exception& e) {
    e << tag_errinfo_sql_script_path(script);
    throw;
  }
}

// Registers a scalar UTF-8 function with no destructor for user_data, so the caller must keep
// user_data alive as long as the connection.
void SqliteConection::create_function(const char* name, int arg_count, void* user_data,
                                      void (*function)(sqlite3_context*, int, sqlite3_value**)) {
  const int rc = sqlite3_create_function_v2(db, name, arg_count, SQLITE_UTF8, user_data, function,
                                            nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    BOOST_THROW_EXCEPTION(sqlite_create_function_error()
                          << tag_errinfo_sqlite_err_code(rc) << tag_errinfo_func_name(name ? name : ""));
  }
}

// ---- SqlStmt ------------------------------------------------------------------

SqlStmtPtr SqlStmt::create(sqlite3* db, const char* sql, uint64_t length) {
  sqlite3_stmt* s = nullptr;
  // Only the first statement in sql is prepared, because the tail pointer is discarded; the
  // explicit length means sql need not end at a NUL.
  const int rc = sqlite3_prepare_v2(db, sql, static_cast<int>(length), &s, nullptr);
  if (rc != SQLITE_OK) {
    // A statement may exist even though prepare failed, so it is finalized before the throw.
    if (s) sqlite3_finalize(s);
    BOOST_THROW_EXCEPTION(with_system_errno(sqlite_stmt_error()
                          << tag_errinfo_sqlite_function("sqlite3_prepare_v2")
                          << tag_errinfo_sqlite_err_code(rc)
                          << tag_errinfo_sqlite_sqlstr(mixer_session::tagged_statement(
                                 std::string(sql, static_cast<size_t>(length))))
                          << tag_errinfo_sqlite_err_msg(connection_message(db)),
                          rc, db ? sqlite3_system_errno(db) : 0));
  }
  return SqlStmtPtr(new SqlStmt(s));
}

SqlStmtPtr SqlStmt::create(sqlite3* db, const char* sql) {
  return create(db, sql, std::char_traits<char>::length(sql));
}

SqlStmt::~SqlStmt() {
  if (stmt) sqlite3_finalize(stmt);
}

// Reads the SQL and the connection from the statement itself, so a failed bind or step reports the
// text that was prepared; it always throws.
void SqlStmt::fail(const char* function, int code) const {
  const char* sql = stmt ? sqlite3_sql(stmt) : nullptr;
  sqlite3* db = stmt ? sqlite3_db_handle(stmt) : nullptr;
  BOOST_THROW_EXCEPTION(with_system_errno(sqlite_stmt_error()
                        << tag_errinfo_sqlite_function(function) << tag_errinfo_sqlite_err_code(code)
                        << tag_errinfo_sqlite_sqlstr(mixer_session::tagged_statement(sql ? sql : ""))
                        << tag_errinfo_sqlite_err_msg(connection_message(db)),
                        code, db ? sqlite3_system_errno(db) : 0));
}

void SqlStmt::bind_double(int index, double value) {
  const int rc = sqlite3_bind_double(stmt, index, value);
  if (rc != SQLITE_OK) fail("sqlite3_bind_double", rc);
}

void SqlStmt::bind_int64(int index, int64_t value) {
  const int rc = sqlite3_bind_int64(stmt, index, static_cast<sqlite3_int64>(value));
  if (rc != SQLITE_OK) fail("sqlite3_bind_int64", rc);
}

void SqlStmt::bind_int(int index, int value) {
  const int rc = sqlite3_bind_int(stmt, index, value);
  if (rc != SQLITE_OK) fail("sqlite3_bind_int", rc);
}

void SqlStmt::bind_null(int index) {
  const int rc = sqlite3_bind_null(stmt, index);
  if (rc != SQLITE_OK) fail("bind_null", rc);
}

void SqlStmt::bind_text(int index, const char* text, int length) {
  // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's buffer may go right away; a null
  // pointer is bound as an empty string, not as SQL NULL.
  const int rc = sqlite3_bind_text(stmt, index, text ? text : "", length, SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) fail("bind_text", rc);
}

void SqlStmt::clear_bindings() {
  const int rc = sqlite3_clear_bindings(stmt);
  if (rc != SQLITE_OK) fail("sqlite3_clear_bindings", rc);
}

void SqlStmt::reset() {
  const int rc = sqlite3_reset(stmt);
  if (rc != SQLITE_OK) fail("sqlite3_reset", rc);
}

// Meant for statements that return no rows; a returned row counts as a failure.
void SqlStmt::step_done() {
  const int rc = sqlite3_step(stmt);
  if (rc != SQLITE_DONE) fail("step done", rc);
}

// Returns true for each row and false at the end; any other code throws in fail, so control never
// leaves the end of the function.
bool SqlStmt::step_raw() {
  const int rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  fail("step raw", rc);
}

// SQL NULL gives an empty string; the byte count is read after the text so it matches the
// converted value, and embedded NULs are kept.
std::string column_string(const SqlStmtPtr& stmt, int column) {
  const unsigned char* text = sqlite3_column_text(stmt->stmt, column);
  if (!text) return std::string();
  return std::string(reinterpret_cast<const char*>(text),
                     static_cast<size_t>(sqlite3_column_bytes(stmt->stmt, column)));
}

// ---- Causes -------------------------------------------------------------------

int sqlite_system_error(const boost::exception& failure) {
  const int* code = boost::get_error_info<tag_errinfo_sqlite_err_code>(failure);
  const int* system_errno = boost::get_error_info<tag_errinfo_sqlite_system_errno>(failure);
  return code ? mixer_session::sqlite_system_error(*code, system_errno ? *system_errno : 0) : 0;
}

std::string sqlite_failure_cause(const boost::exception& failure) {
  // Picks the first it has: the system error's text, then the stored message, then SQLite's text
  // for the code, then the missing connection, then a fixed fallback.
  if (const int error = sqlite_system_error(failure)) return std::system_category().message(error);
  const std::string* message = boost::get_error_info<tag_errinfo_sqlite_err_msg>(failure);
  if (message && !message->empty()) return *message;
  if (const int* code = boost::get_error_info<tag_errinfo_sqlite_err_code>(failure)) return sqlite3_errstr(*code);
  if (dynamic_cast<const sqlite_no_connection_error*>(&failure)) return "no database connection open";
  return "unknown SQLite failure";
}


// ---- Files --------------------------------------------------------------------

void remove_db_file(const std::string& path) { mixer_session::remove_db_file(path); }

// Never throws; any failure in the check or the removal is swallowed.
void remove_db_file_quietly(const std::string& path) noexcept {
  try {
    // A working file held here is its holder's to remove: gone by name
    // before that, whatever was put at the name meanwhile would pass for it.
    if (working_files::IsHeldHere(path)) return;
    remove_db_file(path);
  } catch (...) {
  }
}

}  // namespace tc_session
