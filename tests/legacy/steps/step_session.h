// Sessions for the legacy step tests: an SQL fixture loaded into a scratch
// file, opened the way the driver opens it, and compact readers of rows and
// table forms.
#pragma once

#include <string>
#include <vector>

#include "legacy/conversion_context.h"

namespace legacy_steps_test {

// Creates `path` from tests/fixtures/<fixture>.
void LoadFixture(const std::string& fixture, const std::string& path);

// A session file opened with the library's connection settings.
struct StepSession {
  explicit StepSession(const std::string& path);
  gimbal::ConversionContext cx;
  sqlite3* db() const { return cx.db(); }
};

// Every row of a query: columns joined by "|", rows by ";", NULL as "NULL".
std::string Rows(sqlite3* db, const std::string& sql);
// Column names of a table, joined by ",".
std::string Columns(sqlite3* db, const std::string& table);
bool TableExists(sqlite3* db, const std::string& name);
// "ok" for a sound file.
std::string IntegrityCheck(sqlite3* db);

// Counts the internal_routes rows whose ref_count is not their number of
// snapshot_chainer users.
inline constexpr char kRefCountsOff[] =
    "SELECT count(*) FROM internal_routes AS ir WHERE ref_count != "
    "(SELECT count(*) FROM snapshot_chainer WHERE internal_routes_id = ir.id)";

// The QLR_ConvertSession export of the built library, loaded for the
// object's life.
class BuiltLibrary {
 public:
  BuiltLibrary();
  ~BuiltLibrary();
  int Convert(const std::string& source, const std::string& target, int major, int minor) const;

 private:
  void* library_ = nullptr;
  unsigned char (*convert_)(const char*, const char*, const char*, int, int) = nullptr;
};

}  // namespace legacy_steps_test
