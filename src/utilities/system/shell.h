// Desktop actions: opening a folder or a URL with the desktop's handler
// (xdg-open), the alert sound and the clipboard. The library has no sound
// or clipboard service here: those two do nothing.
#pragma once

#include <cstdint>

#include "utilities/ko_namespace.h"

namespace KO_UTIL_NS {
namespace FM {
class WCStPath;
}

namespace Utils {

KO_UTIL_API void DefaultSystemBeep();
// Opens the folder holding the path's file (the file itself cannot be
// selected through the desktop's opener); -1 when that fails, else 0.
KO_UTIL_API int32_t OpenFolderAndSelectFile(const FM::WCStPath& path);
// The URL goes to the opener as one argument, never through a shell; a
// failure gives the converted system error.
KO_UTIL_API int32_t OpenURL(const char* url);
// Always 0; nothing is placed anywhere.
KO_UTIL_API int32_t CopyStringToClipboard(const char* text);

}  // namespace Utils
}  // namespace KO_UTIL_NS
