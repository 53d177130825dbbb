// The version text of a program or library file.
#pragma once

#include <cstdint>

#include "utilities/ko_namespace.h"
#include "utilities/strings/fixed_string.h"

namespace KO_UTIL_NS {
namespace FM {
class WCStPath;
}

namespace Utils {

// Files here carry no version resource, so this reports what a file
// without one gives: -4003, with out unchanged.
KO_UTIL_API int32_t GetVersionString(const FM::WCStPath& path, WCFixedStringBase& out,
                                     bool file_version_only);

}  // namespace Utils
}  // namespace KO_UTIL_NS
