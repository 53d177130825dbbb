// Small rack databases of format 1.x for the rack import's tests: the tables
// and columns the op program reads, nothing more.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "rack_import/op_program.h"

#include <gtest/gtest.h>

namespace rack_test {

// Takes op `index`'s body out of the program until the result is destroyed,
// as a build lacking that body would be.
std::unique_ptr<TCPRD9i::ScopedOpBody> WithoutOpBody(int32_t index);

// Creates `path` (replacing any file) with the rack tables, `info` row 0 at
// format 1.<minor>, then runs `rows_sql`. Fails the test when SQLite refuses.
void CreateRackSource(const std::string& path, int minor = 5, const std::string& rows_sql = "");

// The rack database 1.5 schema script as the rack application writes it,
// without its exclusive lock, so tests can read the file while it is open.
std::string RackSchema15();

// Conversions through Ferrule.so's export: SetUp fails when the library did
// not load, skips when the program lacks an op body, and makes dir_.
class ConversionTest : public ::testing::Test {
 protected:
  void SetUp() override;
  std::string dir_;
};

// First column of the first row as text ("<none>" without a row, "NULL").
std::string QueryOne(const std::string& path, const std::string& sql);

}  // namespace rack_test
