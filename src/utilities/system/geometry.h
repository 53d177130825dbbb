// Points and rectangles of screen geometry.
#pragma once

#include "utilities/ko_namespace.h"

namespace KO_UTIL_NS {

template <typename T>
class KO_UTIL_API WCPoint2D {
 public:
  WCPoint2D() : x(0), y(0) {}

  T x;
  T y;
};

template <typename T>
class KO_UTIL_API WURect {
 public:
  WURect() : top(0), left(0), bottom(0), right(0) {}
  // The arguments follow field order: top, left, bottom, right. Nothing checks that top ≤ bottom
  // or left ≤ right.
  void Set(T t, T l, T b, T r) {
    top = t;
    left = l;
    bottom = b;
    right = r;
  }

  T top;
  T left;
  T bottom;
  T right;
};

// These three are instantiated once, in screens.cpp. Any other T is instantiated wherever it is
// used.
extern template class WCPoint2D<short>;
extern template class WCPoint2D<float>;
extern template class WURect<short>;

}  // namespace KO_UTIL_NS
