// A check of a session file on a connection and a thread of its own, beside
// the conversion's own work. The full check of a source reads all of it and
// costs about as much as the steps; the finished session's checks read the
// working file while its compacted copy is written. Nothing reaches the
// target before every check has been confirmed.
#pragma once

#include <sqlite3.h>

#include <functional>
#include <future>
#include <string>

class SessionCheck {
 public:
  SessionCheck() = default;
  // Waits for a check still running; its result is then dropped.
  ~SessionCheck();
  SessionCheck(const SessionCheck&) = delete;
  SessionCheck& operator=(const SessionCheck&) = delete;

  // Opens `path` read-only and runs `check` on it, which fails by exception.
  void Start(const std::string& path, std::function<void(sqlite3*)> check);
  // Waits for the check and throws its failure (what the check found, or a
  // file SQLite cannot read), again on every later call. Nothing when none
  // was started.
  void Confirm();

 private:
  std::future<void> done_;
  std::exception_ptr failure_;
};
