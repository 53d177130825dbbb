// The full check of a source session (every index against its table, then
// the foreign keys) on a connection of its own, beside the conversion. It
// reads the whole source and costs about as much as the conversion's own
// work; run beside it, it still decides before anything reaches the target,
// since the conversion waits for it before the finished file is put in place.
#pragma once

#include <future>
#include <string>

class SourceCheck {
 public:
  SourceCheck() = default;
  // Waits for a check still running; its result is then dropped.
  ~SourceCheck();
  SourceCheck(const SourceCheck&) = delete;
  SourceCheck& operator=(const SourceCheck&) = delete;

  // Starts checking the session at `path` on a thread of its own.
  void Start(const std::string& path);
  // Waits for the check and throws its failure (a corrupted source, broken
  // foreign keys, a file SQLite cannot read). Nothing when none was started.
  void Confirm();
  // Waits for the check; true when it failed, without throwing.
  bool Failed();

 private:
  std::future<void> done_;
  std::exception_ptr failure_;
  bool finished_ = true;
};
