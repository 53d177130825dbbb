// The shared state behind IOManager handles: one owned SQLite connection.
// Statements and views hold it by shared pointer, so the connection closes
// only after the last of them is finalized.
#pragma once

#include <sqlite3.h>

#include <string>

namespace TCPRD9i {

struct IOManagerImpl {
  IOManagerImpl(const std::string& path, int mode, bool stamp);
  ~IOManagerImpl();  // stamps when asked, resets the journal mode and closes; never throws
  IOManagerImpl(const IOManagerImpl&) = delete;
  IOManagerImpl& operator=(const IOManagerImpl&) = delete;

  void ExecuteSQL(const std::string& sql);

  std::string path;
  sqlite3* connection = nullptr;
  bool stamp = false;
};

}  // namespace TCPRD9i
