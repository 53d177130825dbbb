// The presets of the template session. Channel presets are one-line XML
// chunks; control-track presets carry their controls as a Base64 blob of the
// 3.2 form, so the later schema steps read them like any session's.
#include "rack_import/template_3_2/template_parts.h"

#include "engine/presets/control_id.h"
#include "engine/presets/mixer_controls_blob.h"
#include "rack_import/rack_preset/prd9i_rack_preset.h"
#include "utilities/strings/base64.h"

#include <set>

namespace TCPRD9i {
namespace mixer_template {

namespace {

using PresetConverter::ControlId;

constexpr int32_t kMuteGroupsType = 13;
constexpr int32_t kSoloMuteGroupType = 16;
constexpr int32_t kLatencyGroupsType = 21;

// The parameters of a channel preset: "*" (not stored) except a few fixed
// values.
std::string ChannelParameters(bool reset) {
  static const std::set<int32_t> kZeros = {0,  3,  6,  7,  8,  9,  10, 11, 12, 13, 14, 16,
                                           17, 18, 36, 37, 38, 39, 43, 50, 59, 61, 65, 75,
                                           76, 98, 106, 109, 129};
  std::vector<std::string> values(PresetConverter::kChannelParameterCount, "*");
  for (int32_t position : kZeros) values[position] = "0";
  values[105] = "1";
  values[64] = reset ? "0" : "1";
  return PresetConverter::ChannelParameterText(values);
}

std::string Base64(const std::vector<uint8_t>& bytes) {
  std::string text;
  KO_UTIL_NS::WCBase64::Encode(bytes.data(), bytes.size(), text);
  return text;
}

// The controls of the template's groups, in ascending ControlId order as the
// 3.2 writer keeps them: all off, no delay, samples, the default colour.
std::vector<std::pair<ControlId, double>> GroupControls(int32_t cluster_type) {
  if (cluster_type != kLatencyGroupsType) return {{ControlId{7, -1, -1, 11}, 0.0}};  // mute state
  return {
      {ControlId{0, -1, -1, 9}, 0.0},           // delay on/off
      {ControlId{0, -1, -1, 10}, 0.0},          // delay time
      {ControlId{10, -1, -1, 6}, 0.0},          // group on/off
      {ControlId{10, -1, -1, 7}, 0.0},          // delay setting type
      {ControlId{10, -1, -1, 8}, 0.0},          // latency units
      {ControlId{18, -1, -1, -1}, 15790320.0},  // colour
  };
}

}  // namespace

std::string ChannelPresetText(const std::string& sub_comp, bool reset, bool with_selected_slot) {
  const std::string parameters =
      "<Parameters Type=\"RealWorld\">" + ChannelParameters(reset) + "</Parameters>";
  std::string text = "<PresetChunkXMLTree version=\"2\"><Preset Name=\"";
  text += reset ? "Reset" : "";
  text += "\" GenericType=\"MCAT\"><PresetHeader><PluginName>Mixer</PluginName><PluginSubComp>";
  text += sub_comp;
  text += "</PluginSubComp><PluginVersion>10.0.58</PluginVersion><ActiveSetup>SETUP_A</ActiveSetup>"
          "<ReadOnly>true</ReadOnly></PresetHeader><PresetData Setup=\"SETUP_A\"";
  if (reset) text += " SetupName=\"Reset\"";
  text += ">" + parameters;
  if (with_selected_slot)
    text += "<PluginSpecificXMLData><selected_slot index=\"-1\"></selected_slot></PluginSpecificXMLData>";
  text += "</PresetData><PresetData Setup=\"SETUP_B\">" + parameters +
          "</PresetData></Preset></PresetChunkXMLTree>";
  return text;
}

std::string ControlPresetText(const std::string& name, int32_t cluster_type, int32_t group_index) {
  std::vector<uint8_t> blob;
  for (const auto& [id, value] : GroupControls(cluster_type))
    PresetConverter::AppendMixerControl(blob, PresetConverter::MixerControlsForm::k3_2,
                                        cluster_type, group_index, id, value);
  return "<PresetChunkXMLTree version=\"3\" Name=\"" + name + "\"><Preset><Mixer_Controls>" +
         Base64(blob) + "</Mixer_Controls></Preset></PresetChunkXMLTree>";
}

std::vector<TemplatePreset> TemplatePresets() {
  std::vector<TemplatePreset> presets;
  presets.push_back({0, "", 216});
  presets.push_back({1, ChannelPresetText("MCTC", true, true), 4});
  presets.push_back({2, ChannelPresetText("NPOT", false, false), 16});
  presets.push_back({3, ChannelPresetText("MCDC", false, false), 16});
  presets.push_back({4, ChannelPresetText("MCEI", false, true), 32});
  for (int32_t group = 0; group < 8; ++group)
    presets.push_back({5 + group, ControlPresetText("MuteGroup", kMuteGroupsType, group), 1});
  presets.push_back({13, ChannelPresetText("MCAM", false, true), 3});
  presets.push_back({14, ChannelPresetText("MCMA", false, true), 1});
  for (int32_t group = 0; group < 16; ++group)
    presets.push_back({15 + group, ControlPresetText("LatencyGroup", kLatencyGroupsType, group), 1});
  presets.push_back({31, ControlPresetText("SpecialMuteGroup", kSoloMuteGroupType, 2), 0});
  return presets;
}

}  // namespace mixer_template
}  // namespace TCPRD9i
