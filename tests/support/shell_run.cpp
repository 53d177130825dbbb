/*
 * Runs a command with popen, gathering its whole standard output and exit code; ShellQuoted makes
 * any text one shell word.
 */
#include "support/shell_run.h"

#include <stdio.h>
#include <sys/wait.h>

namespace ko_test {

ShellRun RunShell(const std::string& command) {
  ShellRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, n);
  const int status = pclose(pipe);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  // A quote ends the quoted run, is escaped, then reopens it: it's becomes 'it'\''s'.
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace ko_test
