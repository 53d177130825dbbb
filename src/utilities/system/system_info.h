// What the library is running on and in: system tests, the process, its
// program file and the other running programs.
#pragma once

#include <cstdint>

#include "utilities/ko_namespace.h"
#include "utilities/strings/fixed_string.h"

namespace KO_UTIL_NS {
namespace FM {
class WCStPath;
}

namespace Utils {

// The version tests gate services that Windows gained with Vista (system
// version 6). This system offers them all: IsVistaOrAbove holds, IsVista
// (that one version) does not.
KO_UTIL_API bool IsVista();
KO_UTIL_API bool IsVistaOrAbove();
// The platform the library was built for: none of these three.
KO_UTIL_API bool IsWindows();
KO_UTIL_API bool IsMac();
KO_UTIL_API bool IsIOS();

KO_UTIL_API int GetCurrentProcessID();
// The full file name of the running program; left alone when unreadable.
KO_UTIL_API void GetCurrentProcessPath(WCFixedString<2047>& out);
// The running program's file as a path; always 0.
KO_UTIL_API int32_t GetPathToCurrentApplication(FM::WCStPath& out);

// The process's main window: there is no window system here, so null.
KO_UTIL_API void* FindMainWindow(unsigned long process_id);
// Whether a running process's executable file name equals the name (exact)
// or contains it; case-sensitive.
KO_UTIL_API bool IsApplicationRunning(const char* name, bool exact);

}  // namespace Utils
}  // namespace KO_UTIL_NS
