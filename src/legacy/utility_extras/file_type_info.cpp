/*
 * Both overloads end in the one taking a path pointer, which returns eNoErr without touching the
 * file.
 */
#include "legacy/utility_extras/file_type_info.h"

#include "utilities/errors/error_codes.h"

namespace KO_UTIL_NS {
namespace FM {

int32_t SetFileTypeInfo(const WCStPath& path, const WCFileType& type) {
  return SetFileTypeInfo(path.GetPathRef(), type);
}

int32_t SetFileTypeInfo(WTPathType* path, const WCFileType& type) { return eNoErr; }

}  // namespace FM
}  // namespace KO_UTIL_NS
