#include "engine/steps/step_frame.h"

using mixer_session::exec_statement;

namespace {

const char kPragmaForeignKeysOff[] = "PRAGMA foreign_keys=OFF";
const char kPragmaForeignKeysOn[] = "PRAGMA foreign_keys=ON";

}  // namespace

StepFrame::StepFrame(CConverterBase& step, ForeignKeys foreign_keys)
    : step_(step), foreign_keys_(foreign_keys) {}

void StepFrame::Run(const std::function<void(StepFrame&)>& body) {
  mixer_session::SqliteConection& connection = *step_.GetConnection();
  sqlite3* db = connection.get_db();
  const bool toggle = foreign_keys_ == kForeignKeysOff;
  if (toggle) exec_statement(db, kPragmaForeignKeysOff);
  try {
    mixer_session::begin_transaction(connection);
    try {
      step_.DropViews();
      body(*this);
      step_.CreateViews();
      mixer_session::end_transaction(connection);
    } catch (const mixer_session::sqlite_error_base&) {
      // A failing rollback replaces the failure that caused it. A failure
      // between a mid-step commit and the next BEGIN leaves nothing to roll
      // back; the original failure is the one to report then.
      if (!sqlite3_get_autocommit(db)) mixer_session::rollback_transaction(connection);
      throw;
    }
  } catch (...) {
    if (toggle) {
      try {
        exec_statement(db, kPragmaForeignKeysOn);
      } catch (...) {
        // The original failure is the one to report.
      }
    }
    throw;
  }
  if (toggle) exec_statement(db, kPragmaForeignKeysOn);
}

void StepFrame::RunOutsideTransaction(const std::function<void()>& outside) {
  mixer_session::SqliteConection& connection = *step_.GetConnection();
  mixer_session::end_transaction(connection);
  outside();
  mixer_session::begin_transaction(connection);
}

void StepFrame::CommitWithCascadingDeletes(const std::function<void()>& deletes) {
  mixer_session::SqliteConection& connection = *step_.GetConnection();
  sqlite3* db = connection.get_db();
  RunOutsideTransaction([&] {
    exec_statement(db, kPragmaForeignKeysOn);
    mixer_session::begin_transaction(connection);
    deletes();
    mixer_session::end_transaction(connection);
    exec_statement(db, kPragmaForeignKeysOff);
  });
}

void RunStepFrame(CConverterBase& step, const std::function<void(StepFrame&)>& body,
                  StepFrame::ForeignKeys foreign_keys) {
  StepFrame(step, foreign_keys).Run(body);
}
