// A command run by the shell as a user runs the host program, with a time
// limit: one that does not end in time is killed with all it started, and
// is said not to have ended. Several may run side by side; each holds only
// the descriptors its command opens.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>

#include "support/acting_user.h"

namespace ko_test {

struct ShellOutcome {
  bool ended = false;  // it ended within its time
  int exit_code = -1;  // -1 when it did not exit (a signal, say)
  std::string output;  // standard output and error, as written
};

class TimedShell {
 public:
  // Starts `command` with `sh -c`, as `user` (from root), with nothing to
  // read and `seconds` to end; holding `held`, where given, as its
  // descriptor 3.
  explicit TimedShell(const std::string& command, const User& user = kRootUser, int seconds = 60,
                      int held = -1);
  ~TimedShell() { Wait(); }
  TimedShell(const TimedShell&) = delete;
  TimedShell& operator=(const TimedShell&) = delete;

  // Waits until it ends or its time is up. Once; later calls return the
  // same.
  ShellOutcome Wait();

 private:
  std::chrono::steady_clock::time_point deadline_;
  pid_t child_ = -1;  // also its process group
  int out_ = -1;
  ShellOutcome outcome_;
};

// The "name value" lines `run` wrote, by name, and under "output" all it
// wrote and how it ended (`seconds`: the time it was given).
std::map<std::string, std::string> NamedLines(const ShellOutcome& run, int seconds);

}  // namespace ko_test
