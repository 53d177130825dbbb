// The pairing loops of the preset passes: each loads every row's text with
// the old form, copies it into the new form and saves that into the new text
// of every work record; the first failure ends the loop with false (then
// nothing is relinked and the presets of that pass stay as they were).
// Run one with RunPresetPass (preset_table.h), e.g.
//   RunPresetPass(connection, 13, true, PresetConverter::PairPresets_3_2);
#pragma once

#include <cstdint>
#include <vector>

#include "engine/presets/preset_table.h"

namespace PresetConverter {

// 2.18 chain preset <-> 3.1 control-track preset (step 3.1).
bool PairPresets_3_1(std::vector<PresetRow>& rows, int32_t cluster_type, bool upgrade);
// 3.1 control-track preset <-> console 3.2 form (step 3.2; both built for type 13).
bool PairPresets_3_2(std::vector<PresetRow>& rows, int32_t cluster_type, bool upgrade);
// 3.2 <-> 3.3 control-track forms (step 3.3, cluster types 13, 16, 21).
bool PairPresets_3_3(std::vector<PresetRow>& rows, int32_t cluster_type, bool upgrade);
// 3.3 -> 3.4 console chain presets (step 3.4, cluster type 2, upwards only;
// the direction is not looked at).
bool PairPresets_3_4(std::vector<PresetRow>& rows, int32_t cluster_type, bool upgrade);

}  // namespace PresetConverter

// Step 3.1's preset pass for one cluster type (13): upwards 2.18 chain
// presets become 3.1 control-track presets, downwards back.
bool ConvertClusterPresets(mixer_session::SqliteConection& connection, int32_t cluster_type, bool upgrade);
