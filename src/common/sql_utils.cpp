#include "common/sql_utils.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <system_error>

#include <boost/exception/errinfo_errno.hpp>
#include <boost/exception/get_error_info.hpp>
#include <boost/exception/info.hpp>
#include <boost/system/system_error.hpp>
#include <boost/filesystem/exception.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/throw_exception.hpp>

#include "common/pass_index.h"
#include "common/held_folder_vfs.h"
#include "common/source_main_file.h"
#include "common/source_snapshot.h"
#include "common/working_files.h"
#include "platform/port.h"

namespace mixer_session {

namespace {

// Settings the original builds compiled into their own SQLite; here one
// system library serves both, so each connection sets them after open.
void configure_connection(sqlite3* db, bool writable) {
  int ignored = 0;
  sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 1, &ignored);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 1, &ignored);
#if KO_GIMBAL_BUILD
  // The legacy steps rename tables expecting other tables' references to
  // stay as written, and rely on foreign keys being off.
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FKEY, 0, &ignored);
  sqlite3_db_config(db, SQLITE_DBCONFIG_LEGACY_ALTER_TABLE, 1, &ignored);
  (void)writable;
#else
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FKEY, 1, &ignored);
  if (writable)
    sqlite3_exec(db, "PRAGMA journal_size_limit=10485760", nullptr, nullptr, nullptr);
#endif
}

std::string last_message(sqlite3* db) {
  const char* msg = db ? sqlite3_errmsg(db) : nullptr;
  return msg ? shown_message(msg) : "";
}

// A log that holds commits is recovered by the first connection to read it,
// and the conversion reads its source through several at once (the copy, the
// checks): the others wait for that instead of failing with "database is
// locked".
void wait_for_recovery(sqlite3* db) { sqlite3_busy_timeout(db, 5000); }

// Bytes 18 and 19 of the header are 2 in a database in write-ahead-log mode.
bool is_write_ahead_log_file(const std::string& path) {
  char header[20] = {};
  // A working file is read as the file made there, never through a link.
  // Anything else (a source read in place) is read through SQLite's VFS:
  // closing a descriptor of our own would drop the locks the host, and the
  // reading itself, hold on the file.
  bool read = false;
  if (working_files::IsHeldHere(path)) {
    read = ko_port::ReadFileStart(path, false, header, sizeof header);
  } else {
    const std::unique_ptr<source_main_file::MainFile> file =
        source_main_file::OpenThroughSqlite(path);
    read = file && file->Read(header, sizeof header, 0);
  }
  if (!read)
    return false;
  return header[18] == 2 && header[19] == 2;
}

// "file:" URI of the path with immutable=1; the characters a URI gives a
// meaning of its own are escaped.
std::string immutable_uri(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  for (const char c : path) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '%' || c == '?' || c == '#' || u < 0x21 || u == 0x7F) {
      uri += '%';
      uri += kHex[u >> 4];
      uri += kHex[u & 15];
    } else {
      uri += c;
    }
  }
  return uri + "?immutable=1";
}

}  // namespace

std::string tagged_statement(const std::string& sql) {
  if (sql.size() <= kTaggedStatementLength) return sql;
  size_t cut = kTaggedStatementLength;
  // Never inside a character of several bytes.
  while (cut > 0 && (static_cast<unsigned char>(sql[cut]) & 0xC0) == 0x80) --cut;
  return sql.substr(0, cut) + "\u2026";
}

std::string shown_message(const std::string& text) {
  static const char kThrough[] = "/proc/self/fd/";
  std::string shown;
  size_t from = 0;
  for (size_t at = text.find(kThrough); at != std::string::npos; at = text.find(kThrough, from)) {
    const size_t end = text.find_first_not_of("0123456789", at + sizeof kThrough - 1);
    const std::string through = text.substr(at, end == std::string::npos ? end : end - at);
    shown.append(text, from, at - from);
    shown += working_files::Shown(through);
    from = at + through.size();
  }
  return shown.append(text, from, std::string::npos);
}

int system_error_of(const std::exception& failure) {
  if (const auto* error = dynamic_cast<const boost::system::system_error*>(&failure)) {
    const boost::system::error_code& code = error->code();
    if (code.category() == boost::system::system_category() ||
        code.category() == boost::system::generic_category())
      return code.value();
  }
  if (const auto* error = dynamic_cast<const std::system_error*>(&failure)) {
    const std::error_code& code = error->code();
    if (code.category() == std::system_category() || code.category() == std::generic_category())
      return code.value();
  }
  return 0;
}

void tag_system_error(const boost::exception& failure) {
  if (boost::get_error_info<boost::errinfo_errno>(failure)) return;
  const auto* as_std = dynamic_cast<const std::exception*>(&failure);
  if (const int error = as_std ? system_error_of(*as_std) : 0)
    failure << boost::errinfo_errno(error);
}

std::string system_error_line(const std::exception& failure) {
  int error = system_error_of(failure);
  if (const auto* tagged = dynamic_cast<const boost::exception*>(&failure))
    if (const int* carried = boost::get_error_info<boost::errinfo_errno>(*tagged)) error = *carried;
  return error ? boost::to_string(boost::errinfo_errno(error)) : std::string();
}

int sqlite_system_error(int code, int system_errno) {
  switch (code & 0xff) {
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
      return system_errno;
    case SQLITE_FULL:
      return ENOSPC;
    default:
      // The connection keeps its last errno across later failures of
      // other kinds: it is not theirs.
      return 0;
  }
}

std::string sqlite_file_failure(sqlite3* db, int code) {
  const int error = db ? sqlite_system_error(code, sqlite3_system_errno(db)) : 0;
  const char* file = db && error ? sqlite3_db_filename(db, "main") : nullptr;
  if (!file || !*file) return std::string();
  return "\"" + working_files::Shown(file) + "\": " + std::system_category().message(error);
}

namespace {

// SQLite's word that the file `db` opened as its main database is still the
// one its name names (source_main_file::StillAtName).
bool still_at_its_name(sqlite3* db) {
  const char* name = sqlite3_db_filename(db, "main");
  return source_main_file::StillAtName(
      [db](int* moved) {
        return sqlite3_file_control(db, "main", SQLITE_FCNTL_HAS_MOVED, moved) == SQLITE_OK;
      },
      name ? name : "");
}

// SQLite refuses to write a main file it takes for moved (its extended
// code SQLITE_READONLY_DBMOVED), which it also takes it for when its stat of
// the file's name fails, and keeps that error. The error that kept the name
// from being looked at: this process's own stat's, or, where the file is
// still there as SQLite now agrees, the one SQLite's stat left in `left`
// (errno as the failed call returned). 0 for a move, or where none is known.
int moved_main_file_error(sqlite3* db, int left) {
  if (!db || sqlite3_extended_errcode(db) != SQLITE_READONLY_DBMOVED) return 0;
  if (!still_at_its_name(db)) return errno == ESTALE ? 0 : errno;
  return left != 0 && !ko_port::NamesOther(left) ? left : 0;
}

// A failure whose cause was the system's refusal of the connection's main
// file names that file and the refusal.
template <class E>
const E& with_file_failure(const E& failure, sqlite3* db, int code) {
  const int left = errno;  // before any call of this process's own
  std::string file = sqlite_file_failure(db, code);
  int error = db ? sqlite_system_error(code, sqlite3_system_errno(db)) : 0;
  if (const int unseen = error ? 0 : moved_main_file_error(db, left)) {
    error = unseen;
    file = "\"" + working_files::Shown(sqlite3_db_filename(db, "main")) +
           "\": " + std::system_category().message(error);
  }
  if (!file.empty()) failure << tag_errinfo_sqlite_file_failure(file);
  if (error) failure << boost::errinfo_errno(error);
  return failure;
}

}  // namespace

// ---- SqliteConection ----------------------------------------------------------

SqliteConection::SqliteConection() = default;

SqliteConection::~SqliteConection() { close(); }

void SqliteConection::open_with_flags(const std::string& name, const std::string& file,
                                      int flags) {
  if (open_.load() || db_) close();
  path_.clear();
  sqlite3* db = nullptr;
  const int rc = open_database(name, file, flags, &db);
  if (rc != SQLITE_OK) {
    // Read before the handle goes: its message and errno are the cause.
    const sqlite_open_db_error failure;
    if (db) with_file_failure(failure << tag_errinfo_sqlite_err_msg(last_message(db)), db, rc);
    if (db) sqlite3_close_v2(db);
    BOOST_THROW_EXCEPTION(failure << tag_errinfo_sqlite_db_path(working_files::Shown(name))
                                  << tag_errinfo_sqlite_err_code(rc)
                                  << tag_errinfo_sqlite_function("sqlite3_open_v2"));
  }
  db_ = db;
  path_ = file;
  // open_database opened a working file held here without following links.
  no_follow_ = working_files::IsHeldHere(file);
  configure_connection(db_, (flags & SQLITE_OPEN_READWRITE) != 0);
  open_.store(true);
}

void SqliteConection::open_db(const char* path) {
  const std::string file = path ? path : "";
  open_with_flags(file, file, SQLITE_OPEN_READWRITE);
}

void SqliteConection::open_db_read_only(const char* path) {
  const std::string file = path ? path : "";
  if (!is_write_ahead_log_file(file) || ko_port::FileExists(side_file_base(file) + "-wal")) {
    open_with_flags(file, file, SQLITE_OPEN_READONLY);
    wait_for_recovery(db_);
    return;
  }
  open_with_flags(immutable_uri(file), file, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
}

void SqliteConection::exec(const char* sql) {
  char* message = nullptr;
  const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    std::string text = message ? shown_message(message) : last_message(db_);
    sqlite3_free(message);
    BOOST_THROW_EXCEPTION(with_file_failure(sqlite_exec_error()
                          << tag_errinfo_sqlite_err_code(rc)
                          << tag_errinfo_sqlite_function("sqlite3_exec")
                          << tag_errinfo_sqlite_sqlstr(tagged_statement(sql ? sql : ""))
                          << tag_errinfo_sqlite_err_msg(text), db_, rc));
  }
  sqlite3_free(message);
}

void SqliteConection::close() {
  open_.store(false);
  if (db_) {
    // close_v2 defers the close should a statement still be alive.
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
  path_.clear();
  no_follow_ = false;
}

// ---- SqlStmt --------------------------------------------------------------------

SqlStmt::SqlStmt(sqlite3* db, sqlite3_stmt* stmt, std::string sql)
    : db_(db), stmt_(stmt), sql_(std::move(sql)) {}

SqlStmt::~SqlStmt() {
  if (stmt_) sqlite3_finalize(stmt_);
}

SqlStmtPtr SqlStmt::create(sqlite3* db, const char* sql, size_t length) {
  sqlite3_stmt* stmt = nullptr;
  const int rc = sqlite3_prepare_v2(db, sql, static_cast<int>(length), &stmt, nullptr);
  std::string text(sql ? sql : "", sql ? length : 0);
  if (rc != SQLITE_OK) {
    if (stmt) sqlite3_finalize(stmt);
    BOOST_THROW_EXCEPTION(with_file_failure(sqlite_stmt_error()
                          << tag_errinfo_sqlite_sqlstr(tagged_statement(text))
                          << tag_errinfo_sqlite_function("sqlite3_prepare_v2")
                          << tag_errinfo_sqlite_err_code(rc)
                          << tag_errinfo_sqlite_err_msg(last_message(db)), db, rc));
  }
  return SqlStmtPtr(new SqlStmt(db, stmt, std::move(text)));
}

SqlStmtPtr SqlStmt::create(sqlite3* db, const char* sql) {
  return create(db, sql, sql ? std::char_traits<char>::length(sql) : 0);
}

SqlStmtPtr SqlStmt::create(sqlite3* db, const std::string& sql) {
  return create(db, sql.data(), sql.size());
}

void SqlStmt::fail(const char* function, int code) const {
  BOOST_THROW_EXCEPTION(with_file_failure(sqlite_stmt_error()
                        << tag_errinfo_sqlite_sqlstr(tagged_statement(sql_))
                        << tag_errinfo_sqlite_function(function)
                        << tag_errinfo_sqlite_err_code(code)
                        << tag_errinfo_sqlite_err_msg(last_message(db_)), db_, code));
}

void SqlStmt::bind_int(int index, int value) {
  const int rc = sqlite3_bind_int(stmt_, index, value);
  if (rc != SQLITE_OK) fail("sqlite3_bind_int", rc);
}

void SqlStmt::bind_int64(int index, int64_t value) {
  const int rc = sqlite3_bind_int64(stmt_, index, value);
  if (rc != SQLITE_OK) fail("sqlite3_bind_int64", rc);
}

void SqlStmt::bind_double(int index, double value) {
  const int rc = sqlite3_bind_double(stmt_, index, value);
  if (rc != SQLITE_OK) fail("sqlite3_bind_double", rc);
}

void SqlStmt::bind_text(int index, const char* text, int length) {
  const int rc = sqlite3_bind_text(stmt_, index, text, length, SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) fail("bind_text", rc);
}

void SqlStmt::bind_text(int index, const std::string& text) {
  bind_text(index, text.data(), static_cast<int>(text.size()));
}

void SqlStmt::bind_blob(int index, const void* data, int length) {
  const int rc = sqlite3_bind_blob(stmt_, index, data, length, SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) fail("sqlite3_bind_blob", rc);
}

void SqlStmt::bind_null(int index) {
  const int rc = sqlite3_bind_null(stmt_, index);
  if (rc != SQLITE_OK) fail("sqlite3_bind_null", rc);
}

bool SqlStmt::step_raw() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  fail("step raw", rc);
}

void SqlStmt::step_done() {
  const int rc = sqlite3_step(stmt_);
  if (rc != SQLITE_DONE) fail("step done", rc);
}

void SqlStmt::reset() {
  const int rc = sqlite3_reset(stmt_);
  if (rc != SQLITE_OK) fail("sqlite3_reset", rc);
}

void SqlStmt::clear_bindings() { sqlite3_clear_bindings(stmt_); }

int SqlStmt::column_count() const { return sqlite3_column_count(stmt_); }
int SqlStmt::column_type(int index) const { return sqlite3_column_type(stmt_, index); }
int SqlStmt::column_int(int index) const { return sqlite3_column_int(stmt_, index); }
int64_t SqlStmt::column_int64(int index) const { return sqlite3_column_int64(stmt_, index); }
double SqlStmt::column_double(int index) const { return sqlite3_column_double(stmt_, index); }

std::string SqlStmt::column_text(int index) const {
  const unsigned char* text = sqlite3_column_text(stmt_, index);
  if (!text) return std::string();
  return std::string(reinterpret_cast<const char*>(text),
                     static_cast<size_t>(sqlite3_column_bytes(stmt_, index)));
}

std::string SqlStmt::column_blob(int index) const {
  const void* data = sqlite3_column_blob(stmt_, index);
  if (!data) return std::string();
  return std::string(static_cast<const char*>(data),
                     static_cast<size_t>(sqlite3_column_bytes(stmt_, index)));
}

std::string SqlStmt::column_name(int index) const {
  const char* name = sqlite3_column_name(stmt_, index);
  return name ? name : "";
}

// ---- Helpers ----------------------------------------------------------------------

void begin_transaction(SqliteConection& connection) { connection.exec("BEGIN TRANSACTION;"); }
void end_transaction(SqliteConection& connection) { connection.exec("END TRANSACTION;"); }
void rollback_transaction(SqliteConection& connection) { connection.exec("ROLLBACK TRANSACTION;"); }
void vacuum(SqliteConection& connection) { connection.exec("VACUUM"); }

void vacuum_into(SqliteConection& connection, const std::string& path) {
  const bool working = working_files::IsHeldHere(path);
  // ATTACH opens the file with the connection's own flags.
  if (working && !connection.follows_no_link())
    throw std::logic_error(
        "vacuum_into: a working file only from a connection that follows no link");
  // Bound, so no file name can change the statement.
  for (int attempt = 0;; ++attempt) {
    SqlStmtPtr stmt = SqlStmt::create(connection.get_db(), "VACUUM INTO ?");
    stmt->bind_text(1, path);
    working_files::BeforeReopen(path);
    try {
      stmt->step_done();
      break;
    } catch (const sqlite_error_base& e) {
      // A file swapped for a link was refused: that is the cause to report.
      confirm_working_file(path);
      // SQLite refuses an output file it cannot take the size of as one
      // that "already exists", and keeps the error. A working file still
      // empty was refused so: once more, where a lasting error is its own.
      const int* code = boost::get_error_info<tag_errinfo_sqlite_err_code>(e);
      struct stat st {};
      if (!working || attempt > 0 || !code || *code != SQLITE_ERROR ||
          ::lstat(path.c_str(), &st) != 0 || st.st_size != 0)
        throw;
    }
  }
  confirm_working_file(path);
}

bool journal_mode_is_wal(sqlite3* db) {
  SqlStmtPtr stmt = SqlStmt::create(db, "PRAGMA journal_mode");
  return stmt->step_raw() && stmt->column_text(0) == "wal";
}

void skip_durable_writes(sqlite3* db) {
  sqlite3_exec(db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
}

void skip_erasing_freed_content(sqlite3* db) {
  sqlite3_exec(db, "PRAGMA secure_delete=OFF", nullptr, nullptr, nullptr);
}

void exec_statement(sqlite3* db, const char* sql) {
  SqlStmtPtr stmt = SqlStmt::create(db, sql);
  stmt->step_done();
  stmt->reset();
}

bool select_int(sqlite3* db, const char* sql, int* out) {
  SqlStmtPtr stmt = SqlStmt::create(db, sql);
  if (!stmt->step_raw()) return false;
  *out = stmt->column_int(0);
  return true;
}

bool select_int64(sqlite3* db, const char* sql, int64_t* out) {
  SqlStmtPtr stmt = SqlStmt::create(db, sql);
  if (!stmt->step_raw()) return false;
  *out = stmt->column_int64(0);
  return true;
}

bool table_exists(SqliteConection& connection, const char* name) {
  SqlStmtPtr stmt = SqlStmt::create(connection.get_db(),
                                    "SELECT name FROM sqlite_master WHERE type=='table' AND name==?1");
  stmt->bind_text(1, name, -1);
  return stmt->step_raw();
}

namespace {

std::string quote_identifier(const std::string& name) {
  std::string quoted = "\"";
  for (char c : name) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

}  // namespace

void drop_all_triggers(SqliteConection& connection) {
  // Dropping while the listing of sqlite_master is still being stepped
  // changes the table under the cursor; collect first.
  std::vector<std::string> names;
  {
    SqlStmtPtr list = SqlStmt::create(connection.get_db(),
                                      "SELECT name FROM sqlite_master WHERE type = 'trigger'");
    while (list->step_raw()) names.push_back(list->column_text(0));
  }
  for (const std::string& name : names) {
    SqlStmtPtr drop = SqlStmt::create(connection.get_db(), "DROP TRIGGER " + quote_identifier(name));
    drop->step_done();
    drop->reset();
  }
}

void get_table_columns(sqlite3* db, const char* table, std::vector<std::string>& columns) {
  SqlStmtPtr stmt =
      SqlStmt::create(db, "PRAGMA table_info(" + quote_identifier(table ? table : "") + ")");
  if (stmt->column_count() != 6 || stmt->column_name(1) != "name")
    throw std::runtime_error("Unexpected results-structure returned by the 'PRAGMA table_info()'");
  while (stmt->step_raw()) columns.push_back(stmt->column_text(1));
}

// ---- Reference counts -------------------------------------------------------------

namespace {

// One shared-content table, the table that references it, and the SQL that
// keeps the count. Each part runs only when both tables exist: older or
// downgraded schemas lack some of them.
struct RefCountedTable {
  const char* counted;
  const char* referencing;
  const char* reference;  // the referencing table's column
  const char* recount;
  const char* purge;
  const char* delete_trigger;
  const char* insert_trigger;
  const char* update_trigger;
};

const RefCountedTable kRefCountedTables[] = {
    {"plugin_preset", "snapshot_plugin", "preset_id",
     "UPDATE plugin_preset SET ref_count=IFNULL((SELECT COUNT(*) FROM snapshot_plugin WHERE "
     "plugin_preset.id=preset_id),0);",
     "DELETE FROM plugin_preset WHERE ref_count=0;",
     "CREATE TRIGGER delete_snapshot_plugin_trigger AFTER DELETE ON snapshot_plugin\r\n"
     "BEGIN\r\n"
     "   UPDATE plugin_preset SET ref_count =  ref_count - 1 WHERE id = old.preset_id;\r\n"
     "   DELETE FROM plugin_preset WHERE ref_count = 0 AND id = old.preset_id;\r\n"
     "END;",
     "CREATE TRIGGER insert_snapshot_plugin_trigger AFTER INSERT ON snapshot_plugin\r\n"
     "BEGIN\r\n"
     "   UPDATE plugin_preset SET ref_count =  ref_count + 1 WHERE id = new.preset_id;\r\n"
     "END;",
     "CREATE TRIGGER update_snapshot_plugin_trigger AFTER UPDATE OF preset_id ON snapshot_plugin\r\n"
     "BEGIN\r\n"
     "    UPDATE plugin_preset SET ref_count =  ref_count + 1 WHERE id = new.preset_id;\r\n"
     "    UPDATE plugin_preset SET ref_count =  ref_count - 1 WHERE id = old.preset_id;\r\n"
     "    DELETE FROM plugin_preset WHERE ref_count = 0 AND id = old.preset_id;\r\n"
     "END;"},
    {"iom_chunks", "snapshot_iom", "iom_chunk_id",
     "UPDATE iom_chunks SET ref_count=IFNULL((SELECT COUNT(*) FROM snapshot_iom WHERE "
     "iom_chunks.id=iom_chunk_id),0);",
     "DELETE FROM iom_chunks WHERE ref_count=0;",
     "CREATE TRIGGER delete_snapshot_iom_trigger AFTER DELETE ON snapshot_iom\r\n"
     "BEGIN\r\n"
     "   UPDATE iom_chunks SET ref_count =  ref_count - 1 WHERE id = old.iom_chunk_id;\r\n"
     "   DELETE FROM iom_chunks WHERE ref_count = 0 AND id = old.iom_chunk_id;\r\n"
     "END;",
     "CREATE TRIGGER insert_snapshot_iom_trigger AFTER INSERT ON snapshot_iom\r\n"
     "BEGIN\r\n"
     "   UPDATE iom_chunks SET ref_count =  ref_count + 1 WHERE id = new.iom_chunk_id;\r\n"
     "END;",
     "CREATE TRIGGER update_snapshot_iom_trigger AFTER UPDATE OF iom_chunk_id ON snapshot_iom\r\n"
     "BEGIN\r\n"
     "\tUPDATE iom_chunks SET ref_count =  ref_count + 1 WHERE id = new.iom_chunk_id;\r\n"
     "\tUPDATE iom_chunks SET ref_count =  ref_count - 1 WHERE id = old.iom_chunk_id;\r\n"
     "\tDELETE FROM iom_chunks WHERE ref_count = 0 AND id = old.iom_chunk_id;\r\n"
     "END;"},
    {"internal_routes", "snapshot_chainer", "internal_routes_id",
     "UPDATE internal_routes SET ref_count=IFNULL((SELECT COUNT(*) FROM snapshot_chainer WHERE "
     "internal_routes.id=internal_routes_id),0);",
     "DELETE FROM internal_routes WHERE ref_count=0;",
     "CREATE TRIGGER delete_snapshot_chainer_trigger AFTER DELETE ON snapshot_chainer\r\n"
     "BEGIN\r\n"
     "   UPDATE internal_routes SET ref_count =  ref_count - 1 WHERE id = old.internal_routes_id;\r\n"
     "   DELETE FROM internal_routes WHERE ref_count = 0;\r\n"
     "END;",
     "CREATE TRIGGER insert_snapshot_chainer_trigger AFTER INSERT ON snapshot_chainer\r\n"
     "BEGIN\r\n"
     "   UPDATE internal_routes SET ref_count =  ref_count + 1 WHERE id = new.internal_routes_id;\r\n"
     "END;",
     "CREATE TRIGGER update_snapshot_chainer_trigger AFTER UPDATE OF internal_routes_id ON "
     "snapshot_chainer\r\n"
     "BEGIN\r\n"
     "\tUPDATE internal_routes SET ref_count =  ref_count + 1 WHERE id = new.internal_routes_id;\r\n"
     "\tUPDATE internal_routes SET ref_count =  ref_count - 1 WHERE id = old.internal_routes_id;\r\n"
     "\tDELETE FROM internal_routes WHERE ref_count = 0 AND id = old.internal_routes_id;\r\n"
     "END;"},
};

bool both_exist(SqliteConection& connection, const RefCountedTable& t) {
  return table_exists(connection, t.counted) && table_exists(connection, t.referencing);
}

void exec_when_present(SqliteConection& connection, const RefCountedTable& t, const char* sql) {
  if (both_exist(connection, t)) connection.exec(sql);
}

}  // namespace

void refresh_ref_counts(SqliteConection& connection) {
  // Schemas without an index on a reference column would have the recount,
  // and the purge's foreign-key lookups, scan the referencing table once per
  // counted row; such an index is held for the two passes only.
  std::vector<std::unique_ptr<PassIndex>> indexes;
  for (const RefCountedTable& t : kRefCountedTables) {
    if (both_exist(connection, t) &&
        !PassIndex::TableHasIndexLedBy(connection.get_db(), t.referencing, t.reference))
      indexes.push_back(std::make_unique<PassIndex>(
          connection.get_db(), std::string("ko_recount_") + t.referencing, t.referencing,
          std::string("( ") + t.reference + " )"));
  }
  for (const RefCountedTable& t : kRefCountedTables) exec_when_present(connection, t, t.recount);
  for (const RefCountedTable& t : kRefCountedTables) exec_when_present(connection, t, t.purge);
  for (const auto& index : indexes) index->Drop();
  for (const RefCountedTable& t : kRefCountedTables) exec_when_present(connection, t, t.delete_trigger);
  for (const RefCountedTable& t : kRefCountedTables) exec_when_present(connection, t, t.insert_trigger);
  for (const RefCountedTable& t : kRefCountedTables) exec_when_present(connection, t, t.update_trigger);
}

// ---- Files ------------------------------------------------------------------------

namespace {

bool has_write_ahead_log(const std::string& source) {
  return ko_port::IsRegularFile(side_file_base(source) + "-wal");
}

// Copies through SQLite's online backup from a read-only connection, so the
// source and its log stay as they are, into the existing file `target`.
void backup_copy(const std::string& source, const std::string& target) {
  sqlite3* from = nullptr;
  sqlite3* to = nullptr;
  confirm_own_side_files(source);
  int rc = sqlite3_open_v2(source.c_str(), &from, SQLITE_OPEN_READONLY, held_folder_vfs::Name());
  if (rc == SQLITE_OK) wait_for_recovery(from);
  std::string failed_path = source;
  const char* function = "sqlite3_open_v2";
  if (rc == SQLITE_OK) {
    failed_path = target;
    try {
      rc = open_database(target, target, SQLITE_OPEN_READWRITE, &to);
    } catch (...) {
      sqlite3_close_v2(from);
      throw;
    }
  }
  std::string message;
  if (rc == SQLITE_OK) {
    function = "sqlite3_backup_step";
    sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup) {
      rc = sqlite3_errcode(to);
      message = last_message(to);
    } else {
      rc = sqlite3_backup_step(backup, -1);
      sqlite3_backup_finish(backup);
      if (rc == SQLITE_DONE) {
        rc = SQLITE_OK;
      } else {
        message = last_message(to);
        if (rc == SQLITE_OK) rc = SQLITE_ERROR;
      }
    }
  }
  if (from) sqlite3_close_v2(from);
  if (to) sqlite3_close_v2(to);
  if (rc != SQLITE_OK) {
    std::remove((target + "-journal").c_str());
    BOOST_THROW_EXCEPTION(sqlite_open_db_error()
                          << tag_errinfo_sqlite_db_path(failed_path)
                          << tag_errinfo_sqlite_err_code(rc)
                          << tag_errinfo_sqlite_function(function)
                          << tag_errinfo_sqlite_err_msg(message));
  }
  // The backup may have left a rollback journal of its own write.
  std::remove((target + "-journal").c_str());
}

}  // namespace

void copy_session_into(const std::string& source, const std::string& target,
                       const char* function) {
  if (ko_port::SameFile(source, target)) throw_fs_error(function, source, target, EINVAL);
  if (has_write_ahead_log(source)) {
    backup_copy(source, target);
    return;
  }
  ko_port::FileId id;
  const bool working = working_files::IsHeldHere(target, &id);
  if (working) working_files::BeforeReopen(target);
  if (!ko_port::CopyFileInto(source, target, working ? &id : nullptr)) {
    const int err = errno;
    confirm_working_file(target);
    throw_fs_error(function, source, target, err);
  }
}

bool copy_session_file(const char* source_path, const char* target_path) {
  const std::string source = source_path ? source_path : "";
  const std::string target = target_path ? target_path : "";
  if (ko_port::SameFile(source, target))
    throw_fs_error("copy_session_file: the target is the source itself", source, target, EINVAL);

  std::string temp;
  for (int counter = 1;; ++counter) {
    temp = target + "_" + std::to_string(counter);
    if (!ko_port::FileExists(temp)) break;
  }

  if (has_write_ahead_log(source)) {
    // Claimed exclusively before SQLite opens it.
    std::FILE* claim = std::fopen(temp.c_str(), "wx");
    if (!claim) throw_fs_error("copy_session_file", source, temp, errno);
    std::fclose(claim);
    try {
      backup_copy(source, temp);
    } catch (...) {
      std::remove(temp.c_str());
      throw;
    }
  } else if (!ko_port::CopyFile(source, temp, true)) {
    throw_fs_error("copy_session_file", source, temp, errno);
  }
  ko_port::SetReadOnly(temp, false);

  // One atomic rename: a failure leaves an existing target as it was.
  if (!ko_port::RenameReplace(temp, target)) {
    const int err = errno;
    std::remove(temp.c_str());
    throw_fs_error("copy_session_file", temp, target, err);
  }
  // Side files of a replaced target would otherwise be replayed into the copy.
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    const std::string side = target + suffix;
    if (ko_port::FileExists(side)) std::remove(side.c_str());
  }
  return true;
}

void remove_db_file(const std::string& path) {
  boost::system::error_code ec;
  // The name itself: a link is removed, what it names is never touched. Nor
  // is any bit changed first, which removing a file here does not need.
  const boost::filesystem::file_status status = boost::filesystem::symlink_status(path, ec);
  if (status.type() == boost::filesystem::status_error) {
    throw boost::filesystem::filesystem_error("remove_db_file", boost::filesystem::path(path), ec);
  }
  if (status.type() == boost::filesystem::file_not_found) return;
  boost::filesystem::remove(path);
}

// ---- ScopedTempFile -----------------------------------------------------------------

ScopedTempFile::~ScopedTempFile() { reset(); }

void ScopedTempFile::set(const std::string& base) {
  reset();
  name_ = base + ".tmp";
}

bool ScopedTempFile::exists() const {
  if (name_.empty()) return false;
  std::FILE* f = std::fopen(name_.c_str(), "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

void ScopedTempFile::reset() {
  if (exists()) std::remove(name_.c_str());
  name_.clear();
}

void throw_fs_error(const char* what, const std::string& p1, const std::string& p2, int err) {
  throw boost::filesystem::filesystem_error(
      what, boost::filesystem::path(working_files::Shown(p1)),
      boost::filesystem::path(working_files::Shown(p2)),
      boost::system::error_code(err ? err : EIO, boost::system::system_category()));
}

int reopen_flags(const std::string& path, int flags) {
  if (!working_files::IsHeldHere(path)) return flags;
  working_files::BeforeReopen(path);
  return (flags | SQLITE_OPEN_NOFOLLOW) & ~SQLITE_OPEN_CREATE;
}

bool empty_held_working_file(const std::string& path) {
  ko_port::FileId id;
  if (!working_files::IsHeldHere(path, &id)) return false;
  working_files::BeforeReopen(path);
  if (ko_port::EmptyFile(path, id)) return true;
  const int err = errno;
  confirm_working_file(path);
  throw_fs_error("Cannot empty the conversion's working file", path, std::string(), err);
}

void confirm_own_side_files(const std::string& path) {
  if (working_files::IsHeldHere(path)) return;
  const std::string real = side_file_base(path);
  if (!others_may_put_files_beside(real)) return;
  ko_port::FileAccess access;
  if (!ko_port::AccessOf(real, &access)) {
    // What the name itself makes fail, the open fails on too, and says; any
    // other failure is no leave to open it unchecked.
    if (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG || errno == ELOOP ||
        errno == EACCES)
      return;
    throw_fs_error("Cannot open the session", path, std::string(), errno);
  }
  for (const char* side : working_files::kSideFiles) {
    if (ko_port::SideFileOf(real + side, access.owner) == ko_port::SideFile::kOther)
      throw_foreign_side_file(real + side);
  }
}

bool others_may_put_files_beside(const std::string& file) {
  return !ko_port::OnlyOwnersMayCreateIn(working_files::FolderOf(side_file_base(file)));
}

void throw_foreign_side_file(const std::string& side, bool target) {
  throw std::runtime_error(
      std::string(target ? "Cannot replace the target - the target's journal or log"
                         : "Cannot open the session - its journal or log") +
      " is not a file of its own (a link, a file with another name too, or another user's), "
      "in a folder where another user may put files: " +
      side);
}

std::string side_file_base(const std::string& path) {
  // Only a folder reached through a descriptor ("/proc/self/fd/N/LEAF") is
  // kept as it is: "/proc/self/fd/N" naming a file is a link like any other.
  const size_t through = working_files::DescriptorPrefixLength(path);
  if (working_files::IsHeldHere(path) || (through != 0 && through < path.size())) return path;
  // SQLite pairs the file a link leads to with the side files beside it.
  std::error_code error;
  const std::string real = std::filesystem::canonical(path, error).string();
  return error || real.empty() ? path : real;
}

int open_database(const std::string& name, const std::string& file, int flags, sqlite3** db) {
  *db = nullptr;
  confirm_own_side_files(file);
  const int rc =
      sqlite3_open_v2(name.c_str(), db, reopen_flags(file, flags), held_folder_vfs::Name());
  try {
    // A working file swapped for a link fails the open: that is the cause.
    confirm_working_file(file, rc == SQLITE_OK ? *db : nullptr);
    if (rc == SQLITE_OK) confirm_source_in_place(file, *db);
  } catch (...) {
    sqlite3_close_v2(*db);
    *db = nullptr;
    throw;
  }
  return rc;
}

void confirm_working_file(const std::string& path, sqlite3* db) {
  ko_port::FileId id;
  if (!working_files::IsHeldHere(path, &id)) return;
  if (!ko_port::NamesFile(path, id)) throw_replaced_working_file(path, errno);
  // SQLite's own word that the file it opened is the one the name names.
  if (db && !still_at_its_name(db)) {
    if (errno != ESTALE) throw_replaced_working_file(path, errno);
    throw_replaced_working_file(path);  // looked at again: what stands there
  }
}

// The file SQLite opened is still at the leaf, and that is the file the
// query judged.
void confirm_source_in_place(const std::string& path, sqlite3* db) {
  ko_port::FileId id;
  if (!source_snapshot::ReadInPlace(path, &id)) return;
  if (!still_at_its_name(db) || !ko_port::NamesFile(path, id)) {
    const int err = errno;
    if (!ko_port::NamesOther(err))
      throw_fs_error("Cannot read the session", path, std::string(), err);
    source_snapshot::ThrowMoved(working_files::Shown(path));
  }
}

void throw_replaced_working_file(const std::string& path) {
  // Looked at again, to say what stands there now.
  ko_port::FileId id;
  working_files::IsHeldHere(path, &id);
  throw_replaced_working_file(path, ko_port::NamesFile(path, id) ? ESTALE : errno);
}

void throw_replaced_working_file(const std::string& path, int err) {
  // What kept the name from being looked at says nothing of a replacement.
  if (!ko_port::NamesOther(err))
    throw_fs_error("Cannot check the conversion's working file", path, std::string(), err);
  throw_fs_error("The conversion's working file was replaced by another file or a link", path,
                 std::string(), err);
}

namespace {

// The target's folder as a full path, as a person looks for it: "." for a
// bare leaf would say nothing of where.
std::string shown_folder_of(const std::string& target) {
  const std::string folder = working_files::FolderOf(target);
  std::error_code error;
  std::string full = std::filesystem::absolute(folder, error).lexically_normal().string();
  if (error || full.empty()) return folder;
  if (full.size() > 1 && full.back() == '/') full.pop_back();
  return full;
}

}  // namespace

void throw_working_file_error(const std::string& target, int err) {
  if (err == working_files::kNoSafePath)
    throw std::runtime_error(
        "Cannot convert session - /proc is not mounted, and another user may rename what lies "
        "in the target's folder or in one above it, where the conversion's files would be: " +
        shown_folder_of(target));
  throw_fs_error("Cannot create the conversion's working file", target, shown_folder_of(target),
                 err);
}

}  // namespace mixer_session
