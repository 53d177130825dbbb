#include "rack_import/tcxs_task/connvert_tcxs.h"

#include "common/sql_utils.h"
#include "engine/api/conversion_state.h"
#include "platform/port.h"
#include "rack_import/tcxs_task/deferred_preset_counts.h"
#include "rack_import/tcxs_task/exec_or_throw.h"
#include "rack_session/db/session_errors.h"
#include "rack_session/db/sqlite_tc_session.h"
#include "rack_session/schema/schema_1_5.h"
#include "rack_session/tcxs/tcxs_import.h"

#include <boost/exception/get_error_info.hpp>
#include <boost/exception_ptr.hpp>
#include <boost/filesystem/exception.hpp>

#include <sqlite3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace TCPRD9i {

namespace {

const char kTcxsRoot[] = "TiercelSession";
const char kCannotCreate[] = "TCPRD9i::ConnvertTCXS - cannot create the temporary rack database";
const char kCannotWrite[] = "TCPRD9i::ConnvertTCXS - cannot write the temporary rack database";

void Exec(sqlite3* db, const std::string& sql) { ExecOrThrow(db, sql, "TCPRD9i::ConnvertTCXS"); }

// Every snapshot's plug-in states go into one table that has four secondary
// indexes, and the presets they count have one on the count. Nothing the
// import does reads through them, and an index that is not unique never turns
// a row away, so building them once at the end, in one sorted pass each,
// gives the same database for far less than keeping the B-trees up to date
// row by row. They are made again in their schema order, so the rest of the
// conversion sees the same indexes as before.
class DeferredIndexes {
 public:
  DeferredIndexes(sqlite3* db, const std::vector<std::string>& tables) : db_(db) {
    sqlite3_stmt* select = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT s.name, s.sql FROM sqlite_schema AS s JOIN pragma_index_list(s.tbl_name) AS l "
                           "ON l.name = s.name WHERE s.type = 'index' AND s.tbl_name = ?1 AND l.\"unique\" = 0 "
                           "AND s.sql IS NOT NULL ORDER BY s.rowid",
                           -1, &select, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string("TCPRD9i::ConnvertTCXS - ") + sqlite3_errmsg(db));
    for (const std::string& table : tables) {
      sqlite3_bind_text(select, 1, table.c_str(), -1, SQLITE_TRANSIENT);
      int step = SQLITE_DONE;
      while ((step = sqlite3_step(select)) == SQLITE_ROW) {
        names_.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)));
        creates_.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(select, 1)));
      }
      sqlite3_reset(select);
      if (step != SQLITE_DONE) {
        const std::string message = std::string("TCPRD9i::ConnvertTCXS - ") + sqlite3_errmsg(db);
        sqlite3_finalize(select);
        throw std::runtime_error(message);
      }
    }
    sqlite3_finalize(select);
    for (const std::string& name : names_) Exec(db_, "DROP INDEX \"" + name + "\"");
  }
  void Restore() {
    for (const std::string& create : creates_) Exec(db_, create);
  }

 private:
  sqlite3* db_;
  std::vector<std::string> names_;
  std::vector<std::string> creates_;
};

// The system error behind a failure of the database's own file (a full
// disk), looked for through the causes the reader and the session nest; 0
// when the file was not the cause.
int FileErrorIn(const boost::exception& failure) {
  if (const int error = tc_session::sqlite_system_error(failure)) return error;
  const boost::exception_ptr* nested[] = {
      boost::get_error_info<tc_session::tag_errinfo_xml_nested_error>(failure),
      boost::get_error_info<tc_session::tag_errinfo_tc_session_nested_error>(failure)};
  for (const boost::exception_ptr* cause : nested) {
    if (!cause || !*cause) continue;
    try {
      boost::rethrow_exception(*cause);
    } catch (const boost::exception& inner) {
      if (const int error = FileErrorIn(inner)) return error;
    } catch (...) {
    }
  }
  return 0;
}

// A value the reader refused is the whole cause: its plain words and the
// line that held it, instead of the reader's diagnostic around it. So is a
// database file that could not be written: the file and the system's words.
[[noreturn]] void RethrowNamingCause(const std::string& database) {
  try {
    throw;
  } catch (const tc_session::xml_parser_aborted& aborted) {
    if (const int error = FileErrorIn(aborted))
      mixer_session::throw_fs_error(kCannotWrite, database, std::string(), error);
    const boost::exception_ptr* nested = boost::get_error_info<tc_session::tag_errinfo_xml_nested_error>(aborted);
    const int* line = boost::get_error_info<tc_session::tag_errinfo_xml_line>(aborted);
    std::string message;
    if (nested && *nested) {
      try {
        boost::rethrow_exception(*nested);
      } catch (const tc_session::tc_session_refused_value_error& refused) {
        const std::string* text = boost::get_error_info<tc_session::tag_errinfo_tc_session_err_msg_error>(refused);
        message = text ? *text : std::string();
      } catch (...) {
      }
    }
    if (message.empty()) throw;
    throw std::runtime_error("TCPRD9i::ConnvertTCXS - the tcxs session cannot be converted: " + message +
                             (line ? " (line " + std::to_string(*line) + ")" : std::string()));
  } catch (const boost::exception& failure) {
    if (const int error = FileErrorIn(failure))
      mixer_session::throw_fs_error(kCannotWrite, database, std::string(), error);
    throw;
  }
}

// Creates the rack database at `path` with its schema, or throws what
// stopped it (a full disk, most likely) naming the file; the session then
// has no connection, so nothing may begin a transaction on it.
void CreateRackDatabase(tc_session::SqliteTCSession& session, const std::string& path) {
  try {
    session.create_new_db_using_schema(path, tc_session::rack_session_schema_1_5);
  } catch (const boost::filesystem::filesystem_error&) {
    throw;  // names the file and the cause already
  } catch (const boost::exception& failure) {
    if (const int error = tc_session::sqlite_system_error(failure))
      mixer_session::throw_fs_error(kCannotCreate, path, std::string(), error);
    throw std::runtime_error(std::string(kCannotCreate) + ": " + tc_session::sqlite_failure_cause(failure) +
                             ": \"" + working_files::Shown(path) + "\"");
  }
}

}  // namespace

ConnvertTCXS::ConnvertTCXS(const tc_session::TcxsFile& tcxs, const std::string& beside)
    : tcxs_(tcxs), beside_(beside) {}

ConnvertTCXS::~ConnvertTCXS() = default;

int64_t ConnvertTCXS::step_count() {
  return static_cast<int64_t>(tcxs_.line_reads()) + 1;
}

int32_t ConnvertTCXS::next_step() {
  database_ = working_files::HeldFile(beside_);
  if (database_.path().empty())
    mixer_session::throw_fs_error(kCannotCreate, beside_, std::string(), database_.error());
  tc_session::SqliteTCSession session;
  CreateRackDatabase(session, database_.path());
  // Still the file created above: one swapped meanwhile is the cause to tell.
  mixer_session::confirm_working_file(database_.path());
  // The database is private and goes with the stage, whatever happens: it
  // needs no durable writes nor zeroed deletes, and a cache large enough for most sessions
  // keeps the import from spilling pages to the file mid-transaction. The
  // journal stays in memory so that a failed import still rolls back cleanly.
  sqlite3_exec(session.db(),
               "PRAGMA synchronous = OFF; PRAGMA journal_mode = MEMORY; PRAGMA cache_size = -65536; "
               "PRAGMA secure_delete = OFF;",
               nullptr, nullptr, nullptr);
  session.begin_transaction_unless_batch();
  try {
    DeferredIndexes indexes(session.db(), {"snapshot_plugin", "plugin_preset"});
    DeferredPresetCounts counts(session.db());
    std::string root;
    tc_session::import_tcxs(
        session, tcxs_,
        [](int32_t) {
          ConversionProgress& progress = GetConversionProgress();
          if (progress.HasCallback()) progress.Advance(1);
        },
        &root);
    // The reader passes over any other document without a row: well-formed
    // XML of another kind must not pass for an empty rack session.
    if (root != kTcxsRoot)
      throw std::runtime_error("TCPRD9i::ConnvertTCXS - the file is not a rack session: its root element is <" +
                               root + ">, not <" + kTcxsRoot + ">");
    counts.Finish();
    indexes.Restore();
    session.end_transaction_unless_batch();
  } catch (...) {
    session.rollback_after_error();
    RethrowNamingCause(database_.path());
  }
  return kFinished;
}

namespace {
std::unique_ptr<TemporaryRackStage> MakeTcxsImportStage(const tc_session::TcxsFile& tcxs,
                                                        const std::string& beside) {
  return std::make_unique<ConnvertTCXS>(tcxs, beside);
}
const bool kRegistered = RegisterTcxsImportStage(&MakeTcxsImportStage);
}  // namespace

}  // namespace TCPRD9i
