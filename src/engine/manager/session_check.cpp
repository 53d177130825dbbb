#include "engine/manager/session_check.h"

#include "common/sql_utils.h"

SessionCheck::~SessionCheck() {
  if (done_.valid()) done_.wait();
}

void SessionCheck::Start(const std::string& path, std::function<void(sqlite3*)> check) {
  failure_ = nullptr;
  finished_ = false;
  done_ = std::async(std::launch::async, [path, check] {
    mixer_session::SqliteConection connection;
    connection.open_db_read_only(path.c_str());
    check(connection.get_db());
  });
}

bool SessionCheck::Failed() {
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

void SessionCheck::Confirm() {
  if (Failed()) std::rethrow_exception(failure_);
}
