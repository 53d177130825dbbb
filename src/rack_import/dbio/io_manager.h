// A database of the rack import: the rack session it reads, or the mixer
// session it writes. A copyable handle; the connection closes when the last
// handle, statement and view over it are gone.
#pragma once

#include "rack_import/area_shape.h"
#include "rack_import/dbio/area_view.h"
#include "rack_import/dbio/statement.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace TCPRD9i {

struct IOManagerImpl;

class IOManager {
 public:
  enum OpenMode : int {
    kReadOnly = 0,   // the file must exist
    kReadWrite = 1,  // created when missing
    kRecreate = 2,   // any file at the path is deleted first, then created
  };

  IOManager() = default;
  // Opens the database; with `stamp`, closing writes schema version 3.2 into
  // table `info`. Any other mode is refused with IOException before anything
  // is touched.
  IOManager(const std::string& path, int mode, bool stamp);

  bool IsOpen() const { return static_cast<bool>(impl_); }
  const std::string& Path() const;

  // Asks for (or withdraws) the version stamp written when the database closes.
  void SetVersionStamp(bool stamp);

  void ExecuteSQL(const std::string& sql);
  void BeginTransaction();
  void CommitTransaction();
  Statement CreateStatement(const std::string& sql);
  AreaViewR CreateAreaViewR(const AreaShapes& areas, const std::string& key,
                            const std::string& order);
  AreaViewW CreateAreaViewW(const AreaShapes& areas);
  // 0 without any SQL when the table or the key is empty.
  int64_t CountRows(const std::string& table, const std::string& key);
  // Empty without any SQL when the table or the key is empty.
  std::vector<int64_t> SelectKeys(const std::string& table, const std::string& key,
                                  const std::string& order);
  int64_t LastInsertRowId();
  int32_t Changes();

 private:
  std::shared_ptr<IOManagerImpl> impl_;
};

}  // namespace TCPRD9i
