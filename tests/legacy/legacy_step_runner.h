// Running legacy step bodies and the built library on small session files:
// fixtures from tests/fixtures, steps inside one transaction on a connection
// of the library's own build, row dumps and SQLite's integrity check.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

#include "legacy/conversion_context.h"

namespace legacy_test {

// Creates `path` from the SQL fixture tests/fixtures/<name>.
void MakeFromFixture(const std::string& path, const std::string& name);

// Opens `path` as the driver does, runs the bodies in order inside one
// transaction and commits; an exception rolls back and passes on.
void RunSteps(const std::string& path,
              std::initializer_list<std::function<void(gimbal::ConversionContext&)>> bodies);

// Every row of the query, columns joined by "|", rows ended by "\n"; NULL as
// "NULL", blobs and texts as their bytes.
std::string Rows(const std::string& path, const std::string& sql);

// "ok" when SQLite's integrity check finds nothing.
std::string IntegrityCheck(const std::string& path);

// Checks with the plain-Python Keccak oracle (keccak_oracle.py) that every
// row of `table` has as `hash_column` the Keccak-256 of its `text_column`
// bytes: "ok <rows>", or the first row that differs.
std::string CheckDigestsWithOracle(const std::string& path, const std::string& table,
                                   const std::string& text_column,
                                   const std::string& hash_column = "hash");

// QLR_ConvertSession of the built Gimbal_2_18.so, loaded for the object's life.
class BuiltGimbal {
 public:
  BuiltGimbal();
  ~BuiltGimbal();
  bool loaded() const { return convert_ != nullptr; }
  uint8_t Convert(const std::string& source, const std::string& target, int32_t major,
                  int32_t minor, const char* application = "com.korvo.mixer.orca") const;

 private:
  void* library_ = nullptr;
  uint8_t (*convert_)(const char*, const char*, const char*, int32_t, int32_t) = nullptr;
};

}  // namespace legacy_test
