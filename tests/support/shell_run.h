// A command run through the shell, as a user runs the host program, with
// what it wrote and how it ended.
#pragma once

#include <string>

namespace ko_test {

struct ShellRun {
  std::string output;  // what the command wrote to the pipe
  int exit_code = -1;  // -1 when it did not exit (a signal, say)
};

// Runs `command` with `sh -c` and reads its standard output to the end.
ShellRun RunShell(const std::string& command);

// `text` as one shell word, whatever it holds.
std::string ShellQuoted(const std::string& text);

}  // namespace ko_test
