#include "rack_import/rack_format_version.h"

#include "rack_import/dbio/io_manager.h"

namespace TCPRD9i {

int32_t GetRackFormatMinorVersion(const std::string& rack_database_path) {
  IOManager database(rack_database_path, IOManager::kReadOnly, false);
  Statement select = database.CreateStatement("SELECT format_version_minor FROM info");
  select.Run();
  return static_cast<int32_t>(boost::any_cast<int64_t>(select.Get(0, 0)));
}

}  // namespace TCPRD9i
