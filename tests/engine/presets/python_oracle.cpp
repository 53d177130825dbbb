/*
 * Runs outside tools on bytes produced by the tests. RunPython writes a script and its input into
 * a new temporary folder, runs python3 with both paths, and returns standard output.
 * XmllintAccepts writes the XML there and reports whether xmllint exits with 0. Both remove the
 * folder once the tool has run.
 */
#include "engine/presets/python_oracle.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>


namespace ko_test {

namespace {

// A folder of its own per call: the test's scratch folder may hold its session.
std::string OracleDir() {
  // mkdtemp fills in the trailing XXXXXX of the buffer in place; on failure the test is marked
  // failed and the unfilled template is returned.
  std::string pattern = (std::filesystem::temp_directory_path() / "ko_oracle_XXXXXX").string();
  if (mkdtemp(&pattern[0]) == nullptr) ADD_FAILURE() << "mkdtemp failed";
  return pattern;
}

}  // namespace

std::string RunPython(const std::string& script, const std::string& input_bytes) {
  const std::string dir = OracleDir();
  const std::string script_path = dir + "/oracle.py";
  const std::string input_path = dir + "/input.bin";
  std::ofstream(script_path, std::ios::binary) << script;
  std::ofstream(input_path, std::ios::binary) << input_bytes;
  const std::string command = "python3 '" + script_path + "' '" + input_path + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "cannot run python3";
    return std::string();
  }
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  // A non-zero exit status from python3 fails the test, but the output read so far is still
  // returned.
  EXPECT_EQ(pclose(pipe), 0) << "python3 failed:\n" << script;
  std::filesystem::remove_all(dir);
  return out;
}

bool XmllintAccepts(const std::string& xml) {
  const std::string dir = OracleDir();
  const std::string path = dir + "/written.xml";
  std::ofstream(path, std::ios::binary) << xml;
  const std::string command = "xmllint --noout '" + path + "' 2>&1";
  const bool accepted = std::system(command.c_str()) == 0;
  std::filesystem::remove_all(dir);
  return accepted;
}

}  // namespace ko_test
