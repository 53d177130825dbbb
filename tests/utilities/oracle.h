// Independent oracles for the utility tests: run a command (python3,
// xmllint) and take its output.
#pragma once

#include <string>

namespace ko_test {

// Runs the command through the shell; returns its standard output and
// stores its exit status.
std::string RunCommand(const std::string& command, int* status = nullptr);

// Writes bytes to a file (created or truncated).
void WriteBytes(const std::string& path, const std::string& bytes);

}  // namespace ko_test

namespace ko_test {

// The name of a locale with a decimal comma, built into a private folder
// with localedef when the system has none installed; empty when that fails.
std::string DecimalCommaLocale();

}  // namespace ko_test
