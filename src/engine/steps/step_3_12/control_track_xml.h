// The XML envelope of a 3.11 group preset: root "PresetChunkXMLTree" named
// after its owner, one "Preset" child, whose first child "Mixer_Controls"
// holds the control blob in Base64.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace CONV_3_12 {

// False when the text is not such a preset for `preset_name`.
bool ReadMixerControls(const std::string& preset, const std::string& preset_name,
                       std::vector<uint8_t>& blob);

// 0, or the writer's code and an empty text for a name XML cannot carry.
int WriteMixerControls(const std::string& preset_name, const std::vector<uint8_t>& blob,
                       std::string& text);

}  // namespace CONV_3_12
