/*
 * Reads the minor format version of a rack database: it opens the file read-only, takes
 * format_version_minor from the first row of the info table and narrows it to 32 bits, throwing
 * when that value is not a 64-bit integer.
 */
#include "rack_import/rack_format_version.h"

#include "rack_import/dbio/io_manager.h"

#include <stdexcept>
#include <typeinfo>

namespace TCPRD9i {

int32_t GetRackFormatMinorVersion(const std::string& rack_database_path) {
  IOManager database(rack_database_path, IOManager::kReadOnly, false);
  Statement select = database.CreateStatement("SELECT format_version_minor FROM info");
  select.Run();
  const CellValue& minor = select.Get(0, 0);
  if (minor.type() != typeid(int64_t))
    throw std::runtime_error("TCPRD9i::GetRackFormatMinorVersion() - the info row of the rack session holds no "
                             "integer format_version_minor, so its format is unknown");
  return static_cast<int32_t>(boost::any_cast<int64_t>(minor));
}

}  // namespace TCPRD9i
