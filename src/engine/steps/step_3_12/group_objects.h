// The identity of a group object of schema 3.12 (a row of table `object`),
// and the settings of the two kinds of group that step 3.12 moves between
// their 3.11 presets and their 3.12 tables.
#pragma once

#include <cstdint>
#include <string>

namespace CONV {

struct SObject {
  int32_t obj_type = 0;  // the cluster type
  int32_t obj_index = 0;
  std::string name;
};

}  // namespace CONV

namespace CONV_3_12 {

struct SLatencyGroup {
  bool is_active = false;
  double delay = 0.0;
  int32_t delay_units_type = 0;
  int32_t delay_setting_type = 0;
  int32_t color = 1579032;
};

namespace MuteGroup {

struct SPreset {
  std::string name;
  bool state = false;
};

}  // namespace MuteGroup
}  // namespace CONV_3_12
