// The new assign of every converted device, kept in the blackboard as
// "device_assign_cx" for the routing op, which addresses I/O boxes by it.
#pragma once

#include <cstdint>
#include <map>
#include <utility>

namespace TCPRD9i {

struct DeviceAssignCx {
  // (rack device_gender, rack assign) to the mixer assign. Looking up a pair
  // never recorded records it with assign 0, as a map's subscript does.
  std::map<std::pair<int64_t, int64_t>, int64_t> assign_of;
  // The assign the next I/O box or DAW host receives; one count serves both.
  int64_t next_assign = 0;
};

}  // namespace TCPRD9i
