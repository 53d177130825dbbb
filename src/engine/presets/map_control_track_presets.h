// Control-track presets that keep their values as a map from ControlId:
// WCPresetControlTrack_3_2 (the 3.2 form) and WCControlTrackPreset_3_3 (the
// 3.3 form, header copy and value 8 bytes later), paired by step 3.3 for mute
// groups, special mute groups and latency groups. Controls are written in
// ascending ControlId order. Results as for the parameter-list forms.
#pragma once

#include <string>

#include "engine/presets/preset_base.h"

namespace PresetConverter {

// "MuteGroup" (13), "SpecialMuteGroup" (16), "LatencyGroup" (21), else "[UNKNOWN]".
const char* ControlTrackPresetName(int32_t preset_type);

class WCPresetControlTrack_3_2 : public WCControlTrackPresetBase {
 public:
  explicit WCPresetControlTrack_3_2(int32_t preset_type) : WCControlTrackPresetBase(preset_type) {}
  int LoadFromXML(const std::string& text) override;
  int SaveToXML(std::string& text) override;
  const char* Name() const override { return ControlTrackPresetName(preset_type()); }
};

class WCControlTrackPreset_3_3 : public WCControlTrackPresetBase {
 public:
  explicit WCControlTrackPreset_3_3(int32_t preset_type) : WCControlTrackPresetBase(preset_type) {}
  int LoadFromXML(const std::string& text) override;
  int SaveToXML(std::string& text) override;
  const char* Name() const override { return ControlTrackPresetName(preset_type()); }
};

}  // namespace PresetConverter
