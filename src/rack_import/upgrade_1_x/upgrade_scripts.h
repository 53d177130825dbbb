// The fixed upgrade scripts of rack databases 1.0 to 1.5.
#pragma once

#include <cstdint>

namespace TCPRD9i {

constexpr int32_t kRackUpgradeSteps = 5;

// The script from format 1.<from_minor> to 1.<from_minor + 1>; null outside 0 to 4.
const char* RackUpgradeScript(int32_t from_minor);

}  // namespace TCPRD9i
