#include "rack_import/tcxs_task/connvert_tcxs.h"

#include "engine/api/conversion_state.h"
#include "platform/port.h"
#include "rack_session/db/sqlite_tc_session.h"
#include "rack_session/schema/schema_1_5.h"
#include "rack_session/tcxs/tcxs_import.h"

#include <boost/filesystem.hpp>

#include <cstdio>
#include <memory>

namespace TCPRD9i {

ConnvertTCXS::ConnvertTCXS(const std::string& tcxs_path) : tcxs_path_(tcxs_path) {}

ConnvertTCXS::~ConnvertTCXS() {
  if (!database_path_.empty()) std::remove(database_path_.c_str());
}

int64_t ConnvertTCXS::step_count() {
  return static_cast<int64_t>(tc_session::count_file_lines(tcxs_path_.c_str())) + 1;
}

int32_t ConnvertTCXS::next_step() {
  database_path_ = (boost::filesystem::path(ko_port::TempFolder()) /
                    boost::filesystem::unique_path("%%%%-%%%%-%%%%-%%%%"))
                       .string();
  tc_session::SqliteTCSession session;
  // A database that could not be created is closed and deleted again by the
  // session; the transaction start below then fails with its SQL error.
  session.i_create_new_db_using_schema_cmd(database_path_, tc_session::rack_session_schema_1_5);
  session.begin_transaction_unless_batch();
  try {
    tc_session::import_tcxs_file(session, tcxs_path_.c_str(), [](int32_t) {
      ConversionProgress& progress = GetConversionProgress();
      if (progress.HasCallback()) progress.Advance(1);
    });
    session.end_transaction_unless_batch();
  } catch (...) {
    session.rollback_after_error();
    throw;
  }
  return kFinished;
}

namespace {
std::unique_ptr<TemporaryRackStage> MakeTcxsImportStage(const std::string& tcxs_path) {
  return std::make_unique<ConnvertTCXS>(tcxs_path);
}
const bool kRegistered = RegisterTcxsImportStage(&MakeTcxsImportStage);
}  // namespace

}  // namespace TCPRD9i
