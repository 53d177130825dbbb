/*
 * Runs the integrity and foreign-key checks of a session on a read-only connection and thread of
 * its own. Failed waits for them once and keeps any exception for Confirm to rethrow.
 */
#include "engine/manager/source_check.h"

#include "common/sql_utils.h"
#include "engine/session/finishing.h"

SourceCheck::~SourceCheck() {
  if (done_.valid()) done_.wait();
}

void SourceCheck::Start(const std::string& path) {
  failure_ = nullptr;
  finished_ = false;
  done_ = std::async(std::launch::async, [path] {
    mixer_session::SqliteConection connection;
    connection.open_db_read_only(path.c_str());
    CheckSessionIntegrity(connection.get_db(), true);
    CheckSessionForeignKeys(connection.get_db());
  });
}

// finished_ stays true until Start, so nothing is awaited when no check was started; later calls
// reuse failure_.
bool SourceCheck::Failed() {
  if (!finished_) {
    finished_ = true;
    try {
      done_.get();
    } catch (...) {
      failure_ = std::current_exception();
    }
  }
  return failure_ != nullptr;
}

void SourceCheck::Confirm() {
  if (Failed()) std::rethrow_exception(failure_);
}
