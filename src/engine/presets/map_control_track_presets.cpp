/*
 * Binds the two ControlId-map presets to the shared map load and save, each choosing its blob
 * form; both take their document name from the preset type.
 */
#include "engine/presets/map_control_track_presets.h"

#include "engine/presets/control_track_document.h"

namespace PresetConverter {

// Types other than the three group constants get "[UNKNOWN]", which a load then requires as the
// document's Name.
const char* ControlTrackPresetName(int32_t preset_type) {
  switch (preset_type) {
    case kPresetTypeMuteGroup: return "MuteGroup";
    case kPresetTypeSpecialMuteGroup: return "SpecialMuteGroup";
    case kPresetTypeLatencyGroup: return "LatencyGroup";
    default: return "[UNKNOWN]";
  }
}

int WCPresetControlTrack_3_2::LoadFromXML(const std::string& text) {
  return LoadMapControls(*this, text, MixerControlsForm::k3_2);
}

int WCPresetControlTrack_3_2::SaveToXML(std::string& text) {
  return SaveMapControls(*this, text, MixerControlsForm::k3_2);
}

int WCControlTrackPreset_3_3::LoadFromXML(const std::string& text) {
  return LoadMapControls(*this, text, MixerControlsForm::k3_3);
}

int WCControlTrackPreset_3_3::SaveToXML(std::string& text) {
  return SaveMapControls(*this, text, MixerControlsForm::k3_3);
}

}  // namespace PresetConverter
