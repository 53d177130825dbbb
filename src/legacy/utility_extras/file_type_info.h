// Setting a file's type information: kept for the interface; files on this
// system carry no such information, so both overloads succeed untouched.
#pragma once

#include <cstdint>

#include "utilities/fm/path.h"
#include "utilities/ko_namespace.h"

namespace KO_UTIL_NS {

// A file's type and creator codes.
struct KO_UTIL_API WCFileType {
  uint32_t type = 0;
  uint32_t creator = 0;
};

namespace FM {

KO_UTIL_API int32_t SetFileTypeInfo(const WCStPath& path, const WCFileType& type);
KO_UTIL_API int32_t SetFileTypeInfo(WTPathType* path, const WCFileType& type);

}  // namespace FM
}  // namespace KO_UTIL_NS
