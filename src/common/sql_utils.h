// The mixer_session statement layer: one SQLite connection, prepared
// statements handed out as shared handles, one-call helpers, and the file
// helpers that put a session file into place. Failures are boost exceptions
// carrying tagged error information (SQLite call, result code, message, SQL,
// database path) so the exports can report them verbatim.
//
// Compiled into both libraries. Ferrule's connections enforce foreign keys and
// cap the journal size; Gimbal's keep foreign keys off and the legacy
// ALTER TABLE behaviour its steps were written against.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include <boost/exception/error_info.hpp>
#include <boost/exception/exception.hpp>
#include <boost/shared_ptr.hpp>

namespace mixer_session {

// ---- Errors -----------------------------------------------------------------

typedef boost::error_info<struct tag_errinfo_sqlite_function_, std::string> tag_errinfo_sqlite_function;
typedef boost::error_info<struct tag_errinfo_sqlite_err_code_, int> tag_errinfo_sqlite_err_code;
typedef boost::error_info<struct tag_errinfo_sqlite_err_msg_, std::string> tag_errinfo_sqlite_err_msg;
typedef boost::error_info<struct tag_errinfo_sqlite_sqlstr_, std::string> tag_errinfo_sqlite_sqlstr;
typedef boost::error_info<struct tag_errinfo_sqlite_db_path_, std::string> tag_errinfo_sqlite_db_path;
// "\"<file>\": <system's text>" where the failure's cause was the system's
// refusal of the connection's main file (a full disk, say): see
// sqlite_file_failure.
typedef boost::error_info<struct tag_errinfo_sqlite_file_failure_, std::string>
    tag_errinfo_sqlite_file_failure;
// A failure whose cause was the system's also carries its error number as
// boost::errinfo_errno (sqlite_system_error's), so that a reader of the
// report finds it as data rather than by its words.

// A statement's text as a failure's tag holds it: at most
// kTaggedStatementLength characters, then "…" where it was cut. A step's
// statement can run to many thousand characters, and boost's diagnostic
// lists it before SQLite's message and code: whole, it would push them out
// of a report cut to a bounded length (the main library's last error).
constexpr size_t kTaggedStatementLength = 200;
std::string tagged_statement(const std::string& sql);

// A message (SQLite's, which names the file it failed on) with each path
// through a descriptor held here ("/proc/self/fd/N/...") shown as
// working_files::Shown shows it: such a path names nothing once the
// conversion has ended.
std::string shown_message(const std::string& text);

// The system's error number of a failure that is a system error (boost's or
// the standard library's) of the system's own or the generic category; 0
// for any other.
int system_error_of(const std::exception& failure);
// The system's error of `failure` as data, for a report: boost's tag line
// of boost::errinfo_errno ("[boost::errinfo_errno_*] = 28, \"No space left
// on device\"\n") when it carries that tag or is such a system error; else
// empty.
std::string system_error_line(const std::exception& failure);
// Adds boost::errinfo_errno to `failure` when it is such a system error and
// carries no error number yet.
void tag_system_error(const boost::exception& failure);

// The system's error behind a failure with `code`, given the connection's
// sqlite3_system_errno: that errno for SQLITE_IOERR and SQLITE_CANTOPEN, the
// only failures SQLite records it for, and ENOSPC for SQLITE_FULL, which
// SQLite's unix files return for a write the disk has no room for without
// recording the errno (the conversion sets no page limit, the other source
// of SQLITE_FULL). 0 for any other failure.
int sqlite_system_error(int code, int system_errno);
// What SQLite's message for a failure with `code` on `db` leaves out when
// its main file was the cause: "\"<file>\": <system's text>"; else empty.
std::string sqlite_file_failure(sqlite3* db, int code);

// Common base of the layer's failures; what() is a fixed text, the detail
// lives in the tags.
struct sqlite_error_base : virtual std::exception, virtual boost::exception {
  const char* what() const noexcept override { return "Unknown exception"; }
};
struct sqlite_stmt_error : virtual sqlite_error_base {};
struct sqlite_open_db_error : virtual sqlite_error_base {};
struct sqlite_exec_error : virtual sqlite_error_base {};

// ---- Connection -------------------------------------------------------------

class SqliteConection {
 public:
  SqliteConection();
  ~SqliteConection();
  SqliteConection(const SqliteConection&) = delete;
  SqliteConection& operator=(const SqliteConection&) = delete;

  // Opens an existing file read-write (never creates one). Closes a previous
  // connection first. Throws sqlite_open_db_error and stays closed on failure.
  // A working file held here is opened as reopen_flags and
  // confirm_working_file say (a replaced one throws their error).
  void open_db(const char* path);
  // The same, read-only. A file in write-ahead-log mode whose log is gone
  // (closed cleanly, so no one has it open) is opened as immutable, so no
  // -wal or -shm appears beside it.
  void open_db_read_only(const char* path);
  // sqlite3_exec of the whole text; throws sqlite_exec_error.
  void exec(const char* sql);
  // Never fails; statements must have been released before.
  void close();

  sqlite3* get_db() const { return db_; }
  const std::string& get_path() const { return path_; }
  bool is_open() const { return open_.load(); }
  // True when opened without following any link (a working file held here):
  // what it attaches, and so what it vacuums into, is opened so too.
  bool follows_no_link() const { return no_follow_; }

 private:
  // `name` is what SQLite opens (a URI, perhaps), `file` the file it names.
  void open_with_flags(const std::string& name, const std::string& file, int flags);

  sqlite3* db_ = nullptr;
  std::string path_;
  std::atomic<bool> open_{false};
  bool no_follow_ = false;
};

// ---- Prepared statement -----------------------------------------------------

class SqlStmt;
typedef boost::shared_ptr<SqlStmt> SqlStmtPtr;

// One prepared statement; finalized when the last shared handle goes. Every
// failure throws sqlite_stmt_error tagged with this statement's SQL.
class SqlStmt {
 public:
  static SqlStmtPtr create(sqlite3* db, const char* sql, size_t length);
  static SqlStmtPtr create(sqlite3* db, const char* sql);
  static SqlStmtPtr create(sqlite3* db, const std::string& sql);
  ~SqlStmt();
  SqlStmt(const SqlStmt&) = delete;
  SqlStmt& operator=(const SqlStmt&) = delete;

  void bind_int(int index, int value);
  void bind_int64(int index, int64_t value);
  void bind_double(int index, double value);
  // The text is copied, so the caller's buffer may go at once. A negative
  // length means up to the NUL.
  void bind_text(int index, const char* text, int length);
  void bind_text(int index, const std::string& text);
  void bind_blob(int index, const void* data, int length);
  void bind_null(int index);

  // One step: true on a row, false when done; anything else throws.
  bool step_raw();
  // One step that must finish without a row.
  void step_done();
  void reset();
  void clear_bindings();

  // Result columns of the current row (index from 0).
  int column_count() const;
  int column_type(int index) const;
  int column_int(int index) const;
  int64_t column_int64(int index) const;
  double column_double(int index) const;
  // NULL reads as the empty text.
  std::string column_text(int index) const;
  std::string column_blob(int index) const;
  std::string column_name(int index) const;

  sqlite3_stmt* get_stmt() const { return stmt_; }
  const std::string& get_sql() const { return sql_; }

 private:
  SqlStmt(sqlite3* db, sqlite3_stmt* stmt, std::string sql);
  [[noreturn]] void fail(const char* function, int code) const;

  sqlite3* db_;
  sqlite3_stmt* stmt_;
  std::string sql_;
};

// ---- One-call helpers -------------------------------------------------------

void begin_transaction(SqliteConection& connection);     // "BEGIN TRANSACTION;"
void end_transaction(SqliteConection& connection);       // "END TRANSACTION;"
void rollback_transaction(SqliteConection& connection);  // "ROLLBACK TRANSACTION;"
void vacuum(SqliteConection& connection);                // "VACUUM"
// "VACUUM INTO" an empty or missing file: the compacted copy written once,
// in rollback-journal mode whatever the source's mode, and not synced. Into
// a working file held here only from a connection that follows no link, and
// only while its name still names it (confirm_working_file).
void vacuum_into(SqliteConection& connection, const std::string& path);
bool journal_mode_is_wal(sqlite3* db);

// Prepares, steps to done and releases one statement that yields no row.
void exec_statement(sqlite3* db, const char* sql);
inline void exec_statement(sqlite3* db, const std::string& sql) { exec_statement(db, sql.c_str()); }

// First column of the first row as int (NULL as 0); false and `out`
// untouched when there is no row.
bool select_int(sqlite3* db, const char* sql, int* out);
// The same as a 64-bit integer, for values that must not be cut to 32 bits
// unnoticed.
bool select_int64(sqlite3* db, const char* sql, int64_t* out);

bool table_exists(SqliteConection& connection, const char* name);

// For a file no one else may see yet: commits skip fsync. The journal stays
// on disk (unsynced) rather than in memory, so a step that rewrites a large
// table does not hold every old page in memory until it commits.
// What the file holds after a crash does not matter; the caller makes the
// finished file durable itself.
void skip_durable_writes(sqlite3* db);
// For a working file whose finished form is written afresh ("VACUUM INTO"):
// what a DROP or DELETE frees never reaches that form, so it is not
// overwritten with zeros (this SQLite build zeroes it by default, journaling
// every freed page on the way).
void skip_erasing_freed_content(sqlite3* db);

// Drops every trigger of the database (names collected first, then each
// dropped as a quoted identifier).
void drop_all_triggers(SqliteConection& connection);

// Column names of a table in order; empty when the table does not exist.
void get_table_columns(sqlite3* db, const char* table, std::vector<std::string>& columns);

// Recomputes the reference counts of plugin_preset, iom_chunks and
// internal_routes, deletes unreferenced rows and creates the reference-count
// triggers; each part runs only where both of its tables exist.
void refresh_ref_counts(SqliteConection& connection);

// ---- Files ------------------------------------------------------------------

// Puts a copy of `source` at `target`, replacing an existing target
// atomically; a failed copy leaves an existing target as it was. A source
// with a write-ahead log beside it is copied through SQLite's online backup
// so committed transactions still in the log come along. The copy is
// writable. Refuses a target that is the source itself. Returns true;
// failures are boost::filesystem::filesystem_error or the layer's errors.
bool copy_session_file(const char* source, const char* target);

// Copies `source` into the existing file `target` in place (its inode,
// mode and locks stay), committed transactions of a write-ahead log
// included. For a conversion's own working file: a failure leaves it partly
// written. A working file held here is written only as the file created
// there, never through a link. Throws like copy_session_file.
// `function` names the caller in file errors.
void copy_session_into(const std::string& source, const std::string& target,
                       const char* function = "copy_session_into");

// The file errors of the session files' handling: boost's filesystem_error
// for `what` on the paths (an empty one is left out of the text), with
// `err` as a system error code, EIO where it is 0.
[[noreturn]] void throw_fs_error(const char* what, const std::string& p1, const std::string& p2,
                                 int err);
// The file error for a conversion's working file that could not be created
// beside `target`: the target and its folder named, `err` the cause.
[[noreturn]] void throw_working_file_error(const std::string& target, int err);

// ---- Working files reopened by name ----------------------------------------
// A working file held in this library (working_files::IsHeldHere) is only
// ever reopened as the file created there. SQLite opens it without
// following a link anywhere in its path (SQLITE_OPEN_NOFOLLOW, which it hands
// on to ATTACH and so to VACUUM INTO; its own opens never follow a link at
// the leaf) and never creates it anew; each open is checked to have reached
// that file before anything is written. Any other path is opened as asked.

// SQLite opens a database's -journal, -wal and -shm by name, even to read,
// and run as root gives them to the database's owner. Where another user may
// put files beside `path` (or put another folder in place of its folder),
// each there must be a regular file of the database's owner with no other
// name; else std::runtime_error names it. A working file held here is the
// conversion's own and passes.
void confirm_own_side_files(const std::string& path);
// The refusal of `side`, a journal or log beside a session that is not a
// file of its own, in a folder where another user may put files.
[[noreturn]] void throw_foreign_side_file(const std::string& side, bool target = false);
// True when someone but the user and root may create or replace entries
// beside `file` (links resolved), or when that cannot be told.
bool others_may_put_files_beside(const std::string& file);
// Where SQLite looks for `path`'s -journal, -wal and -shm: beside the file
// a link at its name leads to (links resolved), or beside `path` itself for
// a working file held here, a path through a held descriptor, or a path
// that cannot be resolved.
std::string side_file_base(const std::string& path);
// The open flags for `path`: for a working file held here,
// SQLITE_OPEN_NOFOLLOW added and SQLITE_OPEN_CREATE taken away. Gives the
// test seam (working_files::BeforeReopen) its moment: the open follows.
int reopen_flags(const std::string& path, int flags);
// For a database to be created afresh at `path`: a working file held here is
// emptied in place (true): removed and created anew by name, it would no
// longer be the file held, and a link could stand there by then. False for
// any other path, which is left as it is. A replaced working file throws
// throw_replaced_working_file's error, another failure a file error.
bool empty_held_working_file(const std::string& path);
// sqlite3_open_v2 of `file`, spelled `name` (a URI, say), after
// confirm_own_side_files, with reopen_flags, then confirm_working_file: an
// open that reached anything but a working file held here, or failed because
// that file was replaced, throws that error with the handle closed. Otherwise SQLite's result; after a
// failure *db may hold a handle to read the message from and close.
int open_database(const std::string& name, const std::string& file, int flags, sqlite3** db);
// For a working file held here: throws throw_replaced_working_file's error
// unless `path` still names the file created there and, with `db`, SQLite's
// main database of `db` is that file too. Nothing for any other path.
void confirm_working_file(const std::string& path, sqlite3* db = nullptr);
// Throws unless the file `db` opened at `path`, a source a query reads in
// place, is the file the query judged and is still there.
void confirm_source_in_place(const std::string& path, sqlite3* db);
// The file error for a working file whose name no longer names the file the
// conversion created (another file or a link put in its place): the path
// named, ELOOP for a link, ENOENT when nothing is left, else ESTALE. The
// name is looked at again to tell which; where it cannot be, that error is
// said as what kept the file from being checked, never as a replacement.
[[noreturn]] void throw_replaced_working_file(const std::string& path);
// The same for a cause already known: `err` as ko_port::NamesFile gives it.
[[noreturn]] void throw_replaced_working_file(const std::string& path, int err);

// Deletes the file when it exists, read-only or not: a link itself, never
// what it names. A failed deletion throws boost::filesystem::filesystem_error.
void remove_db_file(const std::string& path);

// A temporary file named after a base path (base + ".tmp"), deleted when the
// object is reset or destroyed.
class ScopedTempFile {
 public:
  ScopedTempFile() = default;
  ~ScopedTempFile();
  ScopedTempFile(const ScopedTempFile&) = delete;
  ScopedTempFile& operator=(const ScopedTempFile&) = delete;

  void set(const std::string& base);
  bool exists() const;
  void reset();
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

}  // namespace mixer_session
