// The text key of a device name in schema 3.12: the 48-bit MAC address as six
// lower-case hex pairs, most significant byte first, then "#" and the gender.
#pragma once

#include <cstdint>
#include <string>

namespace CONV_3_12 {

std::string DeviceNameKey(int64_t mac, int32_t gender);

}  // namespace CONV_3_12
