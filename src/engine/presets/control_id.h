// ControlId: the four values that name one mixer control in the session
// tables (section type, section index, channel index, control id; -1 = not
// applicable).
#pragma once

#include <cstdint>

namespace PresetConverter {

struct ControlId {
  int32_t section_type = -1;
  int32_t section_index = -1;
  int32_t channel_index = -1;
  int32_t control_id = -1;
};

inline bool operator==(const ControlId& a, const ControlId& b) {
  return a.section_type == b.section_type && a.section_index == b.section_index &&
         a.channel_index == b.channel_index && a.control_id == b.control_id;
}
inline bool operator!=(const ControlId& a, const ControlId& b) { return !(a == b); }

// Part by part, each compared as unsigned, so -1 sorts after every other value.
inline bool operator<(const ControlId& a, const ControlId& b) {
  const uint32_t x[4] = {uint32_t(a.section_type), uint32_t(a.section_index), uint32_t(a.channel_index),
                         uint32_t(a.control_id)};
  const uint32_t y[4] = {uint32_t(b.section_type), uint32_t(b.section_index), uint32_t(b.channel_index),
                         uint32_t(b.control_id)};
  for (int i = 0; i < 4; ++i)
    if (x[i] != y[i]) return x[i] < y[i];
  return false;
}

}  // namespace PresetConverter
