// The rack-session statement layer (namespace tc_session): one SQLite
// connection and prepared statements behind shared handles, failures thrown
// as boost exceptions with tagged SQLite details. Same shape as the
// mixer_session layer, plus what the rack database needs: creating a file,
// running schema scripts statement by statement and registering SQL
// functions.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include <boost/exception/error_info.hpp>
#include <boost/exception/exception.hpp>
#include <boost/shared_ptr.hpp>

namespace tc_session {

// ---- Errors -----------------------------------------------------------------

typedef boost::error_info<struct tag_errinfo_sqlite_function_, std::string> tag_errinfo_sqlite_function;
typedef boost::error_info<struct tag_errinfo_sqlite_err_code_, int> tag_errinfo_sqlite_err_code;
typedef boost::error_info<struct tag_errinfo_sqlite_sqlstr_, std::string> tag_errinfo_sqlite_sqlstr;
typedef boost::error_info<struct tag_errinfo_sqlite_err_msg_, std::string> tag_errinfo_sqlite_err_msg;
typedef boost::error_info<struct tag_errinfo_sqlite_db_path_, std::string> tag_errinfo_sqlite_db_path;
typedef boost::error_info<struct tag_errinfo_sql_script_path_, std::string> tag_errinfo_sql_script_path;
typedef boost::error_info<struct tag_errinfo_func_name_, std::string> tag_errinfo_func_name;
// sqlite3_system_errno of the failed call's connection; read it through
// sqlite_system_error, which knows when it belongs to the failure.
typedef boost::error_info<struct tag_errinfo_sqlite_system_errno_, int> tag_errinfo_sqlite_system_errno;

struct sqlite_error_base : virtual std::exception, virtual boost::exception {
  const char* what() const noexcept override { return "Unknown exception"; }
};
struct sqlite_open_db_error : virtual sqlite_error_base {};
struct sqlite_create_new_db_error : virtual sqlite_error_base {};
struct sqlite_exec_error : virtual sqlite_error_base {};
struct sqlite_create_function_error : virtual sqlite_error_base {};
struct sqlite_no_connection_error : virtual sqlite_error_base {};
struct sqlite_failed_to_open_script_file : virtual sqlite_error_base {};
struct sqlite_stmt_error : virtual sqlite_error_base {};

// ---- Connection -------------------------------------------------------------

class SqliteConection {
 public:
  SqliteConection() = default;
  ~SqliteConection();
  SqliteConection(const SqliteConection&) = delete;
  SqliteConection& operator=(const SqliteConection&) = delete;

  // Existing file only, read-write; switches the journal to WAL. A failed
  // open throws, tagged with the path, SQLite's message and errno, and
  // leaves the connection closed.
  void open_db(const char* path);
  // Deletes any file at the path first, then creates an empty database.
  void create_new_db(const char* path);
  // Switches the journal back to DELETE and closes; never throws.
  void close();
  // Runs every statement of the text; throws sqlite_exec_error, or
  // sqlite_no_connection_error when no connection is open.
  void exec(const char* sql);
  void begin_transaction();     // "BEGIN TRANSACTION;"
  void end_transaction();       // "END TRANSACTION;"
  void rollback_transaction();  // "ROLLBACK TRANSACTION;"
  // Runs a script one complete statement at a time (a trigger body counts as
  // one); a trailing fragment without ";" is dropped.
  void run_schema(const std::string& text);
  void run_script(const char* path);
  void create_function(const char* name, int arg_count, void* user_data,
                       void (*function)(sqlite3_context*, int, sqlite3_value**));

  bool is_open() const { return open; }
  const std::string& get_path() const { return path; }

  sqlite3* db = nullptr;  // statements are prepared on it directly

 private:
  void open_with_flags(const char* path, int flags, bool create);
  void feed_line(std::string& pending, const std::string& line);

  std::string path;
  bool open = false;
};

// ---- Prepared statement -----------------------------------------------------

class SqlStmt;
typedef boost::shared_ptr<SqlStmt> SqlStmtPtr;

// Finalized when the last shared handle goes. Every failure throws
// sqlite_stmt_error tagged with the statement's SQL and the connection's
// message.
class SqlStmt {
 public:
  static SqlStmtPtr create(sqlite3* db, const char* sql, uint64_t length);
  static SqlStmtPtr create(sqlite3* db, const char* sql);
  static SqlStmtPtr create(sqlite3* db, const std::string& sql) {
    return create(db, sql.data(), sql.size());
  }
  ~SqlStmt();
  SqlStmt(const SqlStmt&) = delete;
  SqlStmt& operator=(const SqlStmt&) = delete;

  void bind_double(int index, double value);
  void bind_int64(int index, int64_t value);
  void bind_int(int index, int value);
  void bind_null(int index);
  // SQLite keeps its own copy of the text.
  void bind_text(int index, const char* text, int length);
  void bind_text(int index, const std::string& text) {
    bind_text(index, text.data(), static_cast<int>(text.size()));
  }
  void clear_bindings();
  void reset();
  // The step must finish the statement (SQLITE_DONE).
  void step_done();
  // True on a row, false when done; anything else throws.
  bool step_raw();

  sqlite3_stmt* stmt = nullptr;

 private:
  SqlStmt(sqlite3_stmt* s) : stmt(s) {}
  [[noreturn]] void fail(const char* function, int code) const;
};

// The column's text (NULL as the empty text).
std::string column_string(const SqlStmtPtr& stmt, int column);

// ---- Causes -----------------------------------------------------------------

// The system's error behind a failure this layer threw, read from its tags
// (mixer_session::sqlite_system_error).
int sqlite_system_error(const boost::exception& failure);
// What stopped the call, in words: the system's text of that error, else
// SQLite's message for the failure.
std::string sqlite_failure_cause(const boost::exception& failure);

// ---- Files ------------------------------------------------------------------

// Deletes the file when it exists, read-only or not: a link itself, never
// what it names. A path that does not exist is no error; a failed deletion
// throws boost::filesystem::filesystem_error.
void remove_db_file(const std::string& path);
// The same with every failure swallowed; a working file held here
// (working_files::IsHeldHere) is left to its holder.
void remove_db_file_quietly(const std::string& path) noexcept;

}  // namespace tc_session
