/*
 * Reads a rack's channel preset text and writes it out again as a mixer "Reset" channel preset.
 * LoadFromXML first pulls the rack's bypass and mute flags out of the raw text with regular
 * expressions, then parses the preset chunk. If that parse fails, it retries on a copy whose
 * preset and setup names have their angle brackets escaped. ReadPresetChunk fills Name,
 * GenericType, header and MessageToShell from the first complete Preset element, and
 * ReadPresetData fills setup_a or setup_b. BuildResetPreset then places each setup's rack
 * parameters, bypass and mute at fixed positions of a 150-value parameter list.
 */
#include "rack_import/rack_preset/prd9i_rack_preset.h"

#include "engine/presets/preset_document.h"
#include "utilities/strings/c_locale.h"

#include <cstring>
#include <vector>

namespace PresetConverter {

namespace {

using KO_UTIL_NS::XML::CXMLElement;

const char* const kLoadFunction = "PresetConverter::PRD9iRackPreset::LoadFromXML";

const std::regex& BypassPattern() {
  // Built once, on the first call; whitespace may surround the word inside the tags, and group 1
  // holds true or false.
  static const std::regex pattern(
      "\\<rack_bypass\\>\\s*((true)|(false))\\s*\\<\\/rack_bypass\\>", std::regex::ECMAScript);
  return pattern;
}

const std::regex& MutePattern() {
  static const std::regex pattern("\\<rack_mute\\>\\s*((true)|(false))\\s*\\<\\/rack_mute\\>",
                                  std::regex::ECMAScript);
  return pattern;
}

bool Named(const CXMLElement& element, const char* name) {
  return std::strcmp(element.m_Name.c_str(), name) == 0;
}

// Escapes "<" and ">" in text[begin, end); `end` moves with the text. The
// scan never passes the end of the text, even when the end marker is missing.
void EscapeRange(std::string& text, size_t begin, size_t end) {
  // An end of npos, as when the closing marker is not found, is clamped to the text's size here.
  if (end > text.size()) end = text.size();
  for (size_t i = begin; i < end; ++i) {
    const char c = text[i];
    if (c != '<' && c != '>') continue;
    text.replace(i, 1, c == '<' ? "&lt;" : "&gt;");
    // Example: "a<b" with range [0,3) becomes "a&lt;b"; i skips the three added characters and end
    // grows from 3 to 6, so the 'b' is still scanned.
    i += 3;
    end += 3;
  }
}

// A parameter of the rack preset: its value, 0 when absent.
double RackParameter(const SetupData& setup, size_t index) {
  if (index >= setup.parameters.size() || !setup.parameters[index].has_value) return 0.0;
  return setup.parameters[index].value;
}

std::string FormatNumber(const char* format, double value) {
  char buffer[64];
  // %g writes 0.5 as "0.5" and 3.0 as "3", and 64 bytes is more than any double needs in that
  // format.
  KO_UTIL_NS::c_locale::Format(buffer, sizeof buffer, format, value);
  return buffer;
}

// The parameters of one setup of the "Reset" preset.
std::string ResetParameters(const SetupData& setup, bool bypass, bool mute) {
  // These positions of the 150-value list get "0"; any position not set here or below stays "*".
  static const int32_t kZeros[] = {0,  3,  6,  7,  8,  9,  10, 11, 12, 13, 14, 16, 17, 18, 36,
                                   37, 38, 39, 43, 61, 64, 65, 75, 76, 98, 106, 129};
  std::vector<std::string> values(kChannelParameterCount, "*");
  for (int32_t position : kZeros) values[position] = "0";
  values[50] = FormatNumber("%g", RackParameter(setup, 1));
  values[59] = mute ? "1" : "0";
  // Inverted: a bypassed rack writes "0" at this position, an active one "1".
  values[105] = bypass ? "0" : "1";
  values[109] = FormatNumber("%g", RackParameter(setup, 0));
  return ChannelParameterText(values);
}

}  // namespace

std::string ChannelParameterText(const std::vector<std::string>& values) {
  // 10 + 15 × 9 + 5 = 150 values, matching kChannelParameterCount. Values past 150 are dropped;
  // with fewer, the remaining lines are empty but their newlines are still written.
  std::vector<size_t> line_lengths{10};
  for (int i = 0; i < 15; ++i) line_lengths.push_back(9);
  line_lengths.push_back(5);
  std::string text;
  size_t next = 0;
  for (size_t line = 0; line < line_lengths.size(); ++line) {
    if (line) text += '\n';
    for (size_t i = 0; i < line_lengths[line] && next < values.size(); ++i) {
      if (i) text += ' ';
      text += values[next++];
    }
  }
  return text;
}

int MatchTrueFalse(const std::regex& pattern, const std::string& text) {
  std::smatch match;
  if (!std::regex_search(text, match, pattern)) return -1;
  // match[1] is the true|false group, so any match that is not "true" reads as 0.
  return match[1] == "true" ? 1 : 0;
}

std::string EscapeNameAttributes(const std::string& text) {
  std::string escaped = text;
  const size_t name = escaped.find("Preset Name");
  if (name != std::string::npos)
    EscapeRange(escaped, name + std::strlen("Preset Name="), escaped.find("GenericType"));
  const size_t setup_name = escaped.find("SetupName");
  if (setup_name != std::string::npos) {
    const size_t parameters = escaped.find("Parameters Type");
    // Up to the ">" that closes the PresetData start tag and the "<" of Parameters.
    const size_t end = parameters == std::string::npos ? std::string::npos
                       : parameters >= 2              ? parameters - 2
                                                      : 0;
    // When "Parameters Type" is absent, end is npos and the escaping runs to the end of the text.
    EscapeRange(escaped, setup_name + std::strlen("SetupName"), end);
  }
  return escaped;
}

bool PRD9iRackPreset::LoadFromXML(const std::string& text, TCPRD9i::ConversionNotes& notes) {
  bool complete = true;
  const int bypass_value = MatchTrueFalse(BypassPattern(), text);
  // A missing flag is noted and read as false, but reading goes on, so each missing value gets its
  // own note.
  if (bypass_value < 0) {
    notes.emplace_back(__FILE__, __LINE__, kLoadFunction, 1,
                       "Source tiercel format is wrong; there is no input value for a rack");
    complete = false;
  }
  bypass = bypass_value == 1;
  const int mute_value = MatchTrueFalse(MutePattern(), text);
  if (mute_value < 0) {
    notes.emplace_back(__FILE__, __LINE__, kLoadFunction, 1,
                       "Source tiercel format is wrong; there is no mute value for a rack");
    complete = false;
  }
  mute = mute_value == 1;

  // The text as given is tried first, and only if it fails is the escaped copy read, so a preset
  // that reads as given is never altered.
  if (ReadPresetChunk(text) == 0) return complete;
  if (ReadPresetChunk(EscapeNameAttributes(text)) == 0) return complete;

  const TCPRD9i::ConversionNote failed(
      __FILE__, __LINE__, kLoadFunction, 1,
      "One or more of the rack presets failed to load. Default values will be loaded.");
  bool already_noted = false;
  // Notes compare by value, so a list that already holds this failure from an earlier rack does
  // not get it a second time.
  for (const TCPRD9i::ConversionNote& note : notes) already_noted = already_noted || note == failed;
  if (!already_noted) notes.push_back(failed);
  // Returns false whatever bypass and mute gave.
  return false;
}

int PRD9iRackPreset::ReadPresetChunk(const std::string& text) {
  PresetDocument document;
  if (!document.Parse(text)) return -1;
  if (!Named(document.root, "PresetChunkXMLTree") || !AttribIs(document.root, "version", "2"))
    return -1;

  // Presets are tried in order. The first with exactly one PresetHeader, at least one PresetData
  // and no failed PresetData is taken, and later ones are not read.
  for (const CXMLElement* preset : document.root.m_SubElements) {
    if (!Named(*preset, "Preset")) continue;
    Name.clear();
    GenericType.clear();
    preset->GetAttrib("Name", Name);
    preset->GetAttrib("GenericType", GenericType);

    bool header_seen = false;
    bool data_seen = false;
    bool failed = false;
    for (const CXMLElement* child : preset->m_SubElements) {
      if (Named(*child, "PresetHeader")) {
        if (header_seen) {
          failed = true;
          break;
        }
        header_seen = true;
        ReadPresetHeader(header.plugin_name, header.plugin_sub_comp, header.plugin_version,
                         header.active_setup, header.read_only, *child);
      } else if (Named(*child, "PresetData")) {
        if (!ReadPresetData(*child)) {
          failed = true;
          break;
        }
        data_seen = true;
      } else if (Named(*child, "MessageToShell")) {
        MessageToShell = child->m_Text;
      }
    }
    if (!failed && header_seen && data_seen) return 0;
  }
  return -1;
}

bool PRD9iRackPreset::ReadPresetData(const CXMLElement& element) {
  SetupData* setup = nullptr;
  if (AttribIs(element, "Setup", "SETUP_A"))
    setup = &setup_a;
  else if (AttribIs(element, "Setup", "SETUP_B"))
    setup = &setup_b;
  else
    return false;

  int32_t parameters_read = 0;
  // Only Parameters and PluginSpecificXMLData children are allowed, with Parameters exactly once.
  // A second Parameters, or any other child, fails the whole PresetData.
  for (const CXMLElement* child : element.m_SubElements) {
    if (Named(*child, "Parameters")) {
      if (parameters_read > 0 || !ReadPresetParameters(*setup, *child, true)) return false;
      ++parameters_read;
    } else if (!Named(*child, "PluginSpecificXMLData")) {
      return false;
    }
  }
  return parameters_read == 1;
}

std::string PRD9iRackPreset::BuildResetPreset() const {
  // Starts with a newline and a fixed mixer header. Only setup A carries a SetupName and the
  // selected_slot data, and both setups get the same bypass and mute.
  return "\n<PresetChunkXMLTree version=\"2\"><Preset Name=\"Reset\" GenericType=\"MCAT\">"
         "<PresetHeader><PluginName>Mixer</PluginName><PluginSubComp>MCTC</PluginSubComp>"
         "<PluginVersion>10.0.63</PluginVersion><ActiveSetup>SETUP_A</ActiveSetup>"
         "<ReadOnly>true</ReadOnly></PresetHeader>"
         "<PresetData Setup=\"SETUP_A\" SetupName=\"Reset\"><Parameters Type=\"RealWorld\">" +
         ResetParameters(setup_a, bypass, mute) +
         "</Parameters><PluginSpecificXMLData><selected_slot index=\"-1\"></selected_slot>"
         "</PluginSpecificXMLData></PresetData>"
         "<PresetData Setup=\"SETUP_B\"><Parameters Type=\"RealWorld\">" +
         ResetParameters(setup_b, bypass, mute) +
         "</Parameters></PresetData></Preset></PresetChunkXMLTree>";
}

}  // namespace PresetConverter
