// One call of the stat family failed on purpose: the program
// ko_failing_stat (failing_stat_main.cc) runs a command with its Nth such
// call, in any of its processes and threads, answered with an error.
#pragma once

#include <cstdlib>
#include <string>

namespace ko_test {

// The shell words that run `command` with its `nth` stat call failing with
// `error`.
inline std::string FailingStatCommand(long nth, int error, const std::string& command) {
  return std::string("'") + KO_FAILING_STAT_TOOL + "' " + std::to_string(nth) + " " +
         std::to_string(error) + " " + command;
}

// From the output of such a run: the number of calls it made where none
// was failed (call `nth` never came), else -1.
inline long StatCallsWhenNoneFailed(const std::string& output) {
  static const char kCalls[] = "ko_failing_stat: ";
  const size_t at = output.rfind(kCalls);
  if (at == std::string::npos) return -1;
  const std::string said = output.substr(at + sizeof kCalls - 1);
  if (said.rfind("failed call ", 0) == 0) return -1;
  return std::strtol(said.c_str(), nullptr, 10);
}

}  // namespace ko_test
