#include "utilities/system/version_string.h"

#include "utilities/errors/error_codes.h"

namespace KO_UTIL_NS {
namespace Utils {

int32_t GetVersionString(const FM::WCStPath&, WCFixedStringBase&, bool) {
  return eMemNullPointer;  // a version resource of size 0
}

}  // namespace Utils
}  // namespace KO_UTIL_NS
