// One call failed on purpose: the program ko_failing_stat
// (failing_stat_main.cc) runs a command with its Nth call of the stat
// family, or its Nth open or read of a file whose path matches a pattern,
// in any of its processes and threads, answered with an error.
#pragma once

#include <cstdlib>
#include <string>

#include "support/shell_run.h"

namespace ko_test {

// The shell words that run `command` under ko_failing_stat with
// `options`, its `nth` call of the kind they say failing with `error`.
inline std::string FailingCallCommand(const std::string& options, long nth, int error,
                                      const std::string& command) {
  return ShellQuoted(KO_FAILING_STAT_TOOL) + " " + options + std::to_string(nth) + " " +
         std::to_string(error) + " " + command;
}

// Its `nth` stat call.
inline std::string FailingStatCommand(long nth, int error, const std::string& command) {
  return FailingCallCommand("", nth, error, command);
}

// Its `nth` open of a path that matches `pattern`, as it spells the path.
inline std::string FailingOpenCommand(const std::string& pattern, long nth, int error,
                                      const std::string& command) {
  return FailingCallCommand("--open " + ShellQuoted(pattern) + " ", nth, error, command);
}

// Its `nth` read of a file whose path matches `pattern`.
inline std::string FailingReadCommand(const std::string& pattern, long nth, int error,
                                      const std::string& command) {
  return FailingCallCommand("--read " + ShellQuoted(pattern) + " ", nth, error, command);
}

// From the output of such a run: the number of calls it made where none
// was failed (call `nth` never came), else -1.
inline long CallsWhenNoneFailed(const std::string& output) {
  static const char kCalls[] = "ko_failing_stat: ";
  const size_t at = output.rfind(kCalls);
  if (at == std::string::npos) return -1;
  const std::string said = output.substr(at + sizeof kCalls - 1);
  if (said.rfind("failed call ", 0) == 0) return -1;
  return std::strtol(said.c_str(), nullptr, 10);
}

}  // namespace ko_test
