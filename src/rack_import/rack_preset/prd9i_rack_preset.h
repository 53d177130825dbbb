// A rack's channel preset (a version-2 preset chunk that also carries the
// rack's bypass and mute), read so that it can be rewritten as the mixer
// channel preset "Reset". The automixer conversion reads its chunks with
// the same reader.
#pragma once

#include "engine/presets/preset_base.h"
#include "rack_import/conversion_task.h"

#include <regex>
#include <string>
#include <vector>

namespace PresetConverter {

class PRD9iRackPreset {
 public:
  // True when bypass, mute and the chunk were all read. Failures become
  // code-1 notes in `notes`; the "failed to load" note is added once per list.
  bool LoadFromXML(const std::string& text, TCPRD9i::ConversionNotes& notes);
  // The mixer "Reset" channel preset of this rack; absent values become 0.
  std::string BuildResetPreset() const;
  // 0 when a "Preset" of a version-2 chunk read completely, else -1.
  int ReadPresetChunk(const std::string& text);
  // One "PresetData" element into the parameter list of its setup.
  bool ReadPresetData(const KO_UTIL_NS::XML::CXMLElement& element);

  std::string Name;
  std::string GenericType;
  std::string MessageToShell;
  PresetHeaderTexts header;
  SetupData setup_a;
  SetupData setup_b;
  bool bypass = false;
  bool mute = false;
};

// The parameters of a mixer channel preset: this many values, written in
// lines of 10, then fifteen lines of 9, then 5.
constexpr size_t kChannelParameterCount = 150;
std::string ChannelParameterText(const std::vector<std::string>& values);

// 1 or 0 for the first match of a true-or-false pattern (group 1), -1 for none.
int MatchTrueFalse(const std::regex& pattern, const std::string& text);

// A copy of a preset text with "<" and ">" escaped inside the values of its
// preset name and setup name, which writers of old let through unescaped.
std::string EscapeNameAttributes(const std::string& text);

}  // namespace PresetConverter
