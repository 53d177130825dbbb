/*
 * Formats the device name key from the low six bytes of a MAC and a gender.
 */
#include "engine/steps/step_3_12/device_name_key.h"

#include <cstdio>

namespace CONV_3_12 {

std::string DeviceNameKey(int64_t mac, int32_t gender) {
  const uint64_t bits = static_cast<uint64_t>(mac);
  unsigned bytes[6];
  // Only the low 48 bits are used: 0x0A0B0C0D0E0F with gender 1 gives "0a:0b:0c:0d:0e:0f#1".
  for (int i = 0; i < 6; ++i) bytes[i] = static_cast<unsigned>((bits >> (8 * (5 - i))) & 0xFF);
  char key[64];
  std::snprintf(key, sizeof key, "%2.2x:%2.2x:%2.2x:%2.2x:%2.2x:%2.2x#%d", bytes[0], bytes[1],
                bytes[2], bytes[3], bytes[4], bytes[5], gender);
  return key;
}

}  // namespace CONV_3_12
