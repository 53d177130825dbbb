// The enabled network connections of a rack session, gathered by op 7 into
// the blackboard as "src_connections" for the routing of each rack (op 10).
#pragma once

#include <cstdint>
#include <map>

namespace TCPRD9i {

struct ConnectionEnd {
  int64_t assign = 0;
  int64_t device_gender = 0;  // rack genders: 0 I/O box, 1 DAW host, 2 TSS server
  int64_t first_channel = 0;  // counted from 0
  int64_t last_channel = 0;
};

struct ConnectionDescription {
  ConnectionEnd source;
  ConnectionEnd destination;
  bool has_source = false;
  bool has_destination = false;

  bool IsComplete() const { return has_source && has_destination; }
};

// Connection id to its two ends.
using ConnectionDescriptions = std::map<int64_t, ConnectionDescription>;

}  // namespace TCPRD9i
