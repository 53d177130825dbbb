/*
 * Instantiates the geometry templates once and gives screen queries with no display behind them.
 */
#include "utilities/system/screens.h"

namespace KO_UTIL_NS {

template class WCPoint2D<short>;
template class WCPoint2D<float>;
template class WURect<short>;

namespace Utils {

// All four sides are written, so whatever the caller passed in is replaced by zeros.
void GetScreenRectInPixels(WURect<short>& out) { out.Set(0, 0, 0, 0); }

// The vector is left exactly as passed.
void GetAllScreensRectsInPixels(std::vector<WURect<short>>&) {}

WCPoint2D<short> GetKeyboardViewerBaseSize() {
  WCPoint2D<short> size;
  size.x = 700;
  size.y = 300;
  return size;
}

}  // namespace Utils
}  // namespace KO_UTIL_NS
