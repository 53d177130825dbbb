// The tcxs import's one deferred trigger. Every plug-in state the import
// inserts would run the schema's insert trigger, which counts the state's
// preset up by one; counting the states per preset once at the end gives
// every preset the same count for far less. Only that trigger rests: every
// other trigger of the connection keeps its work.
#pragma once

#include <string>

struct sqlite3;

namespace TCPRD9i {

class DeferredPresetCounts {
 public:
  // Drops the state insert trigger, keeping its text. Must run inside the
  // caller's transaction, whose rollback brings the trigger back on failure.
  explicit DeferredPresetCounts(sqlite3* db);

  // Sets every preset's count to the number of states that refer to it, the
  // count the trigger keeps, and puts the trigger back. Throws when a
  // statement fails.
  void Finish();

 private:
  sqlite3* db_;
  std::string trigger_sql_;
};

}  // namespace TCPRD9i
