// Screen sizes. The library has no display service here: it sees no screen,
// so the primary screen measures 0 by 0 and the list of screens stays empty.
#pragma once

#include <vector>

#include "utilities/ko_namespace.h"
#include "utilities/system/geometry.h"

namespace KO_UTIL_NS {
namespace Utils {

// {0, 0, height, width} of the primary screen.
KO_UTIL_API void GetScreenRectInPixels(WURect<short>& out);
// Appends one rectangle per screen; the vector is not cleared first.
KO_UTIL_API void GetAllScreensRectsInPixels(std::vector<WURect<short>>& out);
// The on-screen keyboard's base size, (700, 300).
KO_UTIL_API WCPoint2D<short> GetKeyboardViewerBaseSize();

}  // namespace Utils
}  // namespace KO_UTIL_NS
