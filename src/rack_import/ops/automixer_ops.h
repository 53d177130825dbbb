// The automixer conversion of op 29, in parts that its tests reach one by one.
#pragma once

#include "rack_import/rack_preset/prd9i_rack_preset.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace TCPRD9i {

struct CpuCx;

constexpr int32_t kQuorraChannels = 64;

// What one source automixer preset became: the digests of its 68 texts.
struct QuorraPresetSet {
  std::string master_digest;
  std::array<std::string, 3> group_digests;
  std::array<std::string, kQuorraChannels> agent_digests;
  std::array<bool, kQuorraChannels> agent_active{};
};

struct QuorraBusPlugs {
  int64_t master = 0;
  std::array<int64_t, 3> groups{};
  bool added = false;
};

using QuorraIndexList = std::array<int32_t, 20>;

// Source preset id -> its set; presets that could not be read get a code-1
// note and no entry. Advances "free_plugin_preset_id" by 68 per preset read.
std::map<int64_t, QuorraPresetSet> ConvertQuorraPresets(CpuCx& cx);
// The master and the three group plug-ins; added false (and nothing written)
// unless the destination has exactly one AutoMixAll and three AutoMix chainers.
QuorraBusPlugs AddQuorraBusPlugs(CpuCx& cx);
// Rack number -> the "Quorra Speech" plug added in slot 8 of the chainer of
// every rack that outputs a channel active in any preset.
std::map<int64_t, int64_t> AddQuorraSpeechPlugs(CpuCx& cx,
                                                const std::map<int64_t, QuorraPresetSet>& presets);
// (channel, plug) in ascending channel: each channel plug-in carries the
// state of the lowest channel its rack outputs that is active in any preset.
std::vector<std::pair<int32_t, int64_t>> QuorraChannelPlugs(CpuCx& cx,
                                                            const std::map<int64_t, QuorraPresetSet>& presets,
                                                            const std::map<int64_t, int64_t>& speech);

std::string MakeQuorraMasterPreset(const PresetConverter::PRD9iRackPreset& preset);
std::string MakeQuorraGroupPreset(const PresetConverter::PRD9iRackPreset& preset, int32_t group);
// *active: parameter 16 + channel of the active setup is present and 0.
std::string MakeQuorraAgentPreset(const PresetConverter::PRD9iRackPreset& preset, int32_t channel,
                                  bool* active);
std::string FillQuorraPresetTemplate(const PresetConverter::PRD9iRackPreset& preset,
                                     const std::string& preset_template,
                                     const QuorraIndexList& indexes);
// 20 tokens ("*" for index -1 or a parameter not present), a line feed after
// token 10 and at the end, a space after every other token.
std::string FormatQuorraParameters(const PresetConverter::SetupData& setup,
                                   const QuorraIndexList& indexes);

}  // namespace TCPRD9i
