// Starts the system's on-screen keyboard: 0 when it was started, a utility
// library error code otherwise.
#pragma once

#include <cstdint>

#include "utilities/ko_namespace.h"

namespace KO_UTIL_NS {
namespace Utils {

KO_UTIL_API int32_t RunKeyboardViewer();

}  // namespace Utils
}  // namespace KO_UTIL_NS
