// The format minor version of a rack database, which decides whether the
// 1.x-to-1.5 upgrade runs before the import.
#pragma once

#include <cstdint>
#include <string>

namespace TCPRD9i {

// "SELECT format_version_minor FROM info" on the file opened read-only.
// IOException when it cannot be opened; std::out_of_range("invalid vector
// subscript") for an `info` without rows; std::runtime_error naming the
// column when the value is not an integer.
int32_t GetRackFormatMinorVersion(const std::string& rack_database_path);

}  // namespace TCPRD9i
