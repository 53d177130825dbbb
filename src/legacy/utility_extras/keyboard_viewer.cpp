#include "legacy/utility_extras/keyboard_viewer.h"

#include "utilities/errors/error_codes.h"

namespace KO_UTIL_NS {
namespace Utils {

// This platform registers no on-screen keyboard program the way the
// original's registry did, so there is nothing to start: report it as not
// found, as a missing registration is reported there.
int32_t RunKeyboardViewer() { return eFMFileNotFound; }

}  // namespace Utils
}  // namespace KO_UTIL_NS
