// The Mixer_Controls blob of control-track presets: per control a 32-byte
// header record and a value record whose layout depends on the form (3.1:
// 464 bytes, 3.2: 460, 3.3: 460 with the header copy and value 8 bytes later).
// Integers little-endian, values IEEE 754 doubles.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/presets/control_id.h"

namespace PresetConverter {

enum class MixerControlsForm { k3_1, k3_2, k3_3 };

constexpr int32_t kControlHeaderRecordSize = 32;

// Size of one value record of the form.
int32_t ValueRecordSize(MixerControlsForm form);

// Appends one control: header {32, track type, track index, id}, then the
// form's value record holding a copy of the header and the value.
void AppendMixerControl(std::vector<uint8_t>& blob, MixerControlsForm form, int32_t track_type,
                        int32_t track_index, const ControlId& id, double value);

// One value record met by the walk: the ControlId of the header record before
// it (read only when asked for), the ControlId of its own header copy, the value.
struct MixerControlEntry {
  ControlId header_id;
  ControlId value_id;
  double value = 0.0;
};

// Walks the blob from the start, header and value records alternating, each
// advanced by its own size field. Fails (false) when a size field or a field
// read from a record lies outside the blob, a size is not positive or does not
// cover the bytes read from its record, or the walk does not end exactly at
// the blob's end; a blob ending after a header record without its value
// record is accepted. `visit` returning false stops the walk with false.
bool WalkMixerControls(const std::vector<uint8_t>& blob, MixerControlsForm form, bool read_header_ids,
                       const std::function<bool(const MixerControlEntry&)>& visit);

}  // namespace PresetConverter
