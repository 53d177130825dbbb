#include "rack_import/tcxs_task/exec_or_throw.h"

#include "common/sql_utils.h"
#include "rack_import/dbio/io_errors.h"
#include "rack_session/tc_sql_utils.h"

#include <stdexcept>

namespace TCPRD9i {

void ExecOrThrow(sqlite3* db, const std::string& sql, const char* who) {
  char* error = nullptr;
  const int result = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  if (result == SQLITE_OK) return;
  const std::string file = mixer_session::sqlite_file_failure(db, result);
  const std::string message = std::string(who) + " - " + sql + ": " + (error ? error : sqlite3_errmsg(db)) +
                              (file.empty() ? "" : " (" + file + ")");
  sqlite3_free(error);
  // SQLite's code travels with the text, for a report to read as data.
  throw IOException(result, message);
}

}  // namespace TCPRD9i
