// An index a pass needs for its own lookups but the stored schema must not
// keep. It is created when the pass starts and dropped when it ends, both
// inside the step's open transaction, so a pass that fails leaves it to the
// rollback with the rest of its work, and a converted file has exactly the
// indexes its schema version has.
#pragma once

#include <sqlite3.h>

#include <string>

namespace mixer_session {

class PassIndex {
 public:
  // `columns` is the parenthesised column list. An index of that name that is
  // already there is used and left in place.
  PassIndex(sqlite3* db, const std::string& name, const std::string& table, const std::string& columns);
  // Drops the index the constructor made; failures are ignored, since a
  // failing pass is rolled back anyway.
  ~PassIndex();
  PassIndex(const PassIndex&) = delete;
  PassIndex& operator=(const PassIndex&) = delete;

  // Drops it now (before statements whose plans must not see it).
  void Drop();

  // True when some index of `table` has `column` as its first column: a
  // lookup by that column alone needs no index of its own then.
  static bool TableHasIndexLedBy(sqlite3* db, const std::string& table, const std::string& column);

 private:
  sqlite3* db_;
  std::string name_;
  bool created_ = false;
};

}  // namespace mixer_session
