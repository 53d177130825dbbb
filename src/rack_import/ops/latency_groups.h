// The latency groups of a rack session as the ops gather them: members
// (rack numbers, which are their chainers' ids), the group's preset row and
// its name, kept in the blackboard as "latency_groups".
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>

namespace TCPRD9i {

struct LatencyGroupInfo {
  std::set<int64_t> racks;
  int64_t preset_id = -1;
  std::string name;
};

constexpr int32_t kLatencyGroupCount = 16;
using LatencyGroups = std::array<LatencyGroupInfo, kLatencyGroupCount>;

}  // namespace TCPRD9i
