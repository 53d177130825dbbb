#include "engine/manager/session_check.h"

#include "common/sql_utils.h"

SessionCheck::~SessionCheck() {
  if (done_.valid()) done_.wait();
}

void SessionCheck::Start(const std::string& path, std::function<void(sqlite3*)> check) {
  failure_ = nullptr;
  done_ = std::async(std::launch::async, [path, check] {
    mixer_session::SqliteConection connection;
    connection.open_db_read_only(path.c_str());
    check(connection.get_db());
  });
}

void SessionCheck::Confirm() {
  // A future gives its result once; the failure is kept for later calls.
  if (done_.valid()) {
    try {
      done_.get();
    } catch (...) {
      failure_ = std::current_exception();
    }
  }
  if (failure_) std::rethrow_exception(failure_);
}
