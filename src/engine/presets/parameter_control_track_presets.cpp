/*
 * Binds the four parameter-list presets to the shared parameter load and save, each with its blob
 * form and lookup table. The two mute-group forms get their parameter list from the preset type,
 * while the 3.2 class takes a list from its caller. The latency-group subclass passes a fixed list
 * and adds an id-to-position index. The shared load rebuilds that index after reading values, and
 * Parameter uses it.
 */
#include "engine/presets/parameter_control_track_presets.h"

#include <stdexcept>

#include "engine/presets/control_track_document.h"

namespace PresetConverter {
namespace {

std::vector<int32_t> MuteGroupParameterIds(int32_t preset_type) {
  // Only the mute-group type gets a parameter; other types get an empty list, so their save writes
  // an empty Mixer_Controls.
  if (preset_type == kPresetTypeMuteGroup) return {428};
  return {};
}

const char* MuteGroupName(int32_t preset_type) {
  return preset_type == kPresetTypeMuteGroup ? "MuteGroup" : "[UNKNOWN]";
}

// The one list every latency-group preset copies.
const std::vector<int32_t> kLatencyGroupParameterIds = {25, 597, 598, 599, 601};

}  // namespace

WCControlTrackPreset_3_1::WCControlTrackPreset_3_1(int32_t preset_type)
    : CPresetBase(preset_type, MuteGroupParameterIds(preset_type)) {}

int WCControlTrackPreset_3_1::LoadFromXML(const std::string& text) {
  return LoadParameterControls(*this, text, Name(), MixerControlsForm::k3_1, ControlTable::kConsole);
}

int WCControlTrackPreset_3_1::SaveToXML(std::string& text) {
  return SaveParameterControls(*this, text, Name(), MixerControlsForm::k3_1, ControlTable::kConsole);
}

const char* WCControlTrackPreset_3_1::Name() const { return MuteGroupName(preset_type()); }

WCControlTrackPresetOrca_3_2::WCControlTrackPresetOrca_3_2(int32_t preset_type)
    : CPresetBase(preset_type, MuteGroupParameterIds(preset_type)) {}

int WCControlTrackPresetOrca_3_2::LoadFromXML(const std::string& text) {
  return LoadParameterControls(*this, text, Name(), MixerControlsForm::k3_2, ControlTable::kConsole);
}

int WCControlTrackPresetOrca_3_2::SaveToXML(std::string& text) {
  return SaveParameterControls(*this, text, Name(), MixerControlsForm::k3_2, ControlTable::kConsole);
}

const char* WCControlTrackPresetOrca_3_2::Name() const { return MuteGroupName(preset_type()); }

WCControlTrackPreset_3_2::WCControlTrackPreset_3_2(int32_t preset_type, const std::vector<int32_t>& parameter_ids)
    : CPresetBase(preset_type, parameter_ids) {}

int WCControlTrackPreset_3_2::LoadFromXML(const std::string& text) {
  return LoadParameterControls(*this, text, Name(), MixerControlsForm::k3_2, ControlTable::k3_2);
}

int WCControlTrackPreset_3_2::SaveToXML(std::string& text) {
  return SaveParameterControls(*this, text, Name(), MixerControlsForm::k3_2, ControlTable::k3_2);
}

const char* WCControlTrackPreset_3_2::Name() const { return MuteGroupName(preset_type()); }

// The base constructor pushes a new parameter for each id of the shared list, so instances do not
// share parameter state.
WCControlTrackPresetTC_3_2::WCControlTrackPresetTC_3_2(int32_t preset_type)
    : WCControlTrackPreset_3_2(preset_type, kLatencyGroupParameterIds) {}

WCControlTrackPresetTC_3_2::~WCControlTrackPresetTC_3_2() = default;

void WCControlTrackPresetTC_3_2::IndexParameters() {
  // Rebuilt from scratch so the index matches the list as it stands; with a duplicate id, the
  // later position wins.
  positions_.clear();
  for (size_t i = 0; i < setup.parameters.size(); ++i)
    positions_[setup.parameters[i].id] = static_cast<int32_t>(i);
}

const char* WCControlTrackPresetTC_3_2::Name() const {
  return preset_type() == kPresetTypeLatencyGroup ? "LatencyGroup"
                                                  : "control_track_preset_tc_cur_t::Name - shit returned";
}

PresetParameter& WCControlTrackPresetTC_3_2::Parameter(int32_t parameter_id) {
  const auto found = positions_.find(parameter_id);
  // The map lookup and the bounds check throw with different messages, which tells an unindexed id
  // apart from a position beyond the current list.
  if (found == positions_.end()) throw std::out_of_range("invalid map<K, T> key");
  const size_t position = static_cast<size_t>(found->second);
  if (position >= setup.parameters.size()) throw std::out_of_range("invalid vector subscript");
  return setup.parameters[position];
}

}  // namespace PresetConverter
