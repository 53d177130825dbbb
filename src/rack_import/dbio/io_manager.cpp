#include "rack_import/dbio/io_manager.h"

#include "common/sql_utils.h"
#include "rack_import/dbio/io_errors.h"
#include "rack_import/dbio/io_manager_impl.h"

#include <boost/any.hpp>

#include <cstdio>

namespace TCPRD9i {

namespace {
const char* const kImplImpl = "TCPRD9i::IOManager::Impl::Impl";
const char* const kExecuteSQL = "TCPRD9i::IOManager::Impl::ExecuteSQL";

void ExecIgnoringResult(sqlite3* connection, const char* sql) {
  sqlite3_exec(connection, sql, nullptr, nullptr, nullptr);
}

// What recreating leaves at `path` before the open: nothing, or a working
// file held here emptied in place.
void RemoveOrEmpty(const std::string& path) {
  if (!mixer_session::empty_held_working_file(path)) std::remove(path.c_str());
}
}  // namespace

// ---- IOManagerImpl ----------------------------------------------------------

IOManagerImpl::IOManagerImpl(const std::string& path_in, int mode, bool stamp_in)
    : path(path_in), stamp(stamp_in) {
  int flags = 0;
  switch (mode) {
    case IOManager::kReadOnly:
      flags = SQLITE_OPEN_READONLY;
      break;
    case IOManager::kReadWrite:
      flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
      break;
    case IOManager::kRecreate:
      flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
      break;
    default:
      // SQLite defines no meaning for open flags 0; refuse before touching the file.
      throw IOException(SQLITE_MISUSE,
                        LayerMessage(__FILE__, kImplImpl,
                                     " - unknown open mode " + std::to_string(mode) +
                                         " (0 read-only, 1 read-write, 2 recreate)"));
  }
  if (mode == IOManager::kRecreate) RemoveOrEmpty(path);

  // A working file held here is opened as the file created there, never
  // through a link.
  const int result = mixer_session::open_database(path, path, flags, &connection);
  if (result != SQLITE_OK) {
    const int system_errno = connection ? sqlite3_system_errno(connection) : 0;
    sqlite3_close_v2(connection);
    connection = nullptr;
    raise_open_error(result, path, system_errno, __FILE__, kImplImpl);
  }
  sqlite3_db_config(connection, SQLITE_DBCONFIG_ENABLE_FKEY, 1, nullptr);
  ExecIgnoringResult(connection, "PRAGMA journal_size_limit=10485760");
  ExecIgnoringResult(connection, "PRAGMA journal_mode=OFF;");
  ExecIgnoringResult(connection, "PRAGMA cache_size=-20000;");
  // A recreated file is a conversion's private working file: the conversion
  // makes it durable once, when it is finished, and writes its finished form
  // afresh, so what the import deletes need not be zeroed.
  if (mode == IOManager::kRecreate)
    ExecIgnoringResult(connection, "PRAGMA synchronous=OFF; PRAGMA secure_delete=OFF;");
}

IOManagerImpl::~IOManagerImpl() {
  if (!connection) return;
  // A database without `info` or its version columns simply keeps what it has.
  if (stamp)
    ExecIgnoringResult(connection,
                       "UPDATE info SET schema_version_major=3, schema_version_minor=2 WHERE id = 0");
  ExecIgnoringResult(connection, "PRAGMA journal_mode=DELETE;");
  sqlite3_close_v2(connection);
}

void IOManagerImpl::ExecuteSQL(const std::string& sql) {
  char* error = nullptr;
  const int result = sqlite3_exec(connection, sql.c_str(), nullptr, nullptr, &error);
  if (result == SQLITE_OK && !error) return;
  std::string comments = error ? error : sqlite3_errmsg(connection);
  sqlite3_free(error);
  raise_database_error(connection, __FILE__, kExecuteSQL, comments);
}

// ---- IOManager --------------------------------------------------------------

IOManager::IOManager(const std::string& path, int mode, bool stamp)
    : impl_(std::make_shared<IOManagerImpl>(path, mode, stamp)) {}

const std::string& IOManager::Path() const { return impl_->path; }

void IOManager::SetVersionStamp(bool stamp) { impl_->stamp = stamp; }

void IOManager::ExecuteSQL(const std::string& sql) { impl_->ExecuteSQL(sql); }

void IOManager::BeginTransaction() { impl_->ExecuteSQL("BEGIN TRANSACTION"); }

void IOManager::CommitTransaction() { impl_->ExecuteSQL("COMMIT TRANSACTION"); }

Statement IOManager::CreateStatement(const std::string& sql) {
  return Statement(std::make_shared<StatementImpl>(impl_, sql));
}

AreaViewR IOManager::CreateAreaViewR(const AreaShapes& areas, const std::string& key,
                                     const std::string& order) {
  return AreaViewR(impl_, areas, key, order);
}

AreaViewW IOManager::CreateAreaViewW(const AreaShapes& areas) { return AreaViewW(impl_, areas); }

int64_t IOManager::CountRows(const std::string& table, const std::string& key) {
  if (table.empty() || key.empty()) return 0;
  StatementImpl count(impl_, "SELECT COUNT(" + key + ") FROM '" + table + "'");
  count.Run();
  return boost::any_cast<int64_t>(count.Get(0, 0));
}

std::vector<int64_t> IOManager::SelectKeys(const std::string& table, const std::string& key,
                                           const std::string& order) {
  std::vector<int64_t> keys;
  if (table.empty() || key.empty()) return keys;
  StatementImpl select(impl_, "SELECT " + key + " FROM '" + table + "' ORDER BY " +
                                  (order.empty() ? key : order));
  return select.RunIntegers();
}

int64_t IOManager::LastInsertRowId() { return sqlite3_last_insert_rowid(impl_->connection); }

int32_t IOManager::Changes() { return sqlite3_changes(impl_->connection); }

}  // namespace TCPRD9i
