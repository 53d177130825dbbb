#include "engine/steps/steps_3_12_to_3_16_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>

#include "support/scratch.h"

namespace steps_mid_test {

void ExpectIntact(sqlite3* db) {
  EXPECT_EQ(Rows(db, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
  // foreign_key_check yields one row per violating row, so an empty result means none.
  EXPECT_TRUE(Rows(db, "PRAGMA foreign_key_check").empty());
}

bool ForeignKeysOn(sqlite3* db) { return One(db, "PRAGMA foreign_keys") == "1"; }

std::string RunPython(const std::string& script, const std::string& arg) {
  const std::string script_path = arg + ".py";
  {
    // The stream closes at the inner brace, so the script is flushed before python3 reads it.
    std::ofstream out(script_path, std::ios::binary);
    out << script;
  }
  const std::string command = "python3 '" + script_path + "' '" + arg + "'";
  std::string output;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  // A failed popen gives empty output, just as a script that prints nothing would.
  if (!pipe) return output;
  std::array<char, 4096> buffer;
  size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0) output.append(buffer.data(), n);
  return output;
}

}  // namespace steps_mid_test
