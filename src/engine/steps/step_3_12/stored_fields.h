// How a double read from a 3.11 control record lands in a typed field.
#pragma once

#include <cstdint>

namespace CONV_3_12 {

// True unless exactly 0.0; NaN counts as true.
inline bool StoredBool(double value) { return value != 0.0; }

// Truncated toward zero. A value that is not finite or does not fit an int32
// (converting it would be undefined) yields `absent`, the field's value when
// the preset does not carry the control at all.
inline int32_t StoredInt32(double value, int32_t absent) {
  if (!(value > -2147483649.0 && value < 2147483648.0)) return absent;
  return static_cast<int32_t>(value);
}

}  // namespace CONV_3_12
