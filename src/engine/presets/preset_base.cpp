/*
 * Holds the state handling shared by both preset families and the XML readers used for chain
 * presets. Reset returns an object to its freshly built state, keeping the list form's parameter
 * ids and emptying the map form. CopyFrom builds on Reset and then takes over the other object's
 * texts and values, so a copy drops the cache. ReadPresetParameters maps tokens separated by
 * space, tab, newline or semicolon to parameters by position.
 */
#include "engine/presets/preset_base.h"

#include <strings.h>

#include <cstring>

#include "utilities/strings/text_helpers.h"
#include "utilities/xml/xml_element.h"

namespace PresetConverter {
namespace {

// RealWorld tokens are cut to this many characters before parsing, so longer ones lose their tail.
constexpr size_t kRealWorldTokenLimit = 127;

bool IsParameterSeparator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == ';'; }

std::vector<std::string> SplitParameterTokens(const std::string& text) {
  std::vector<std::string> tokens;
  std::string token;
  for (char c : text) {
    if (IsParameterSeparator(c)) {
      if (!token.empty()) tokens.push_back(std::move(token));
      token.clear();
    } else {
      token += c;
    }
  }
  if (!token.empty()) tokens.push_back(std::move(token));
  return tokens;
}

// A token is never empty here because the splitter drops empty ones, so reading its first
// character stays in range.
bool CarriesNoValue(const std::string& token) { return token[0] == '*' || token[0] == 'R'; }

double ReadParameterValue(const std::string& token, bool real_world) {
  if (!real_world) return KO_UTIL_NS::WUAtof_Obsolete(token.c_str());
  std::string copy = token.substr(0, kRealWorldTokenLimit);
  // The comma becomes a decimal point only when the token is made wholly of digits, commas and
  // dots: "0,75" is read as 0.75, while "-0,75" keeps its comma and is parsed as given.
  if (!copy.empty() && copy.find_first_not_of("0123456789,.") == std::string::npos) {
    for (char& c : copy)
      if (c == ',') c = '.';
  }
  return KO_UTIL_NS::WUAtof_Obsolete(copy.c_str());
}

// Fills mute-group chain defaults only where the copied texts are empty, so texts taken from the
// source survive.
void ApplyChainPresetDefaults(CPresetBase& preset) {
  if (preset.preset_type() != kPresetTypeMuteGroup) return;
  if (preset.header.plugin_sub_comp.empty()) preset.header.plugin_sub_comp = "MCMG";
  if (preset.setup.parameters_type.empty()) preset.setup.parameters_type = "RealWorld";
}

}  // namespace

CPresetBase::CPresetBase(int32_t preset_type, const std::vector<int32_t>& parameter_ids)
    : preset_type_(preset_type) {
  for (int32_t id : parameter_ids) setup.parameters.push_back(PresetParameter{id, -1.0, false});
  Reset();
}

CPresetBase::~CPresetBase() = default;

void CPresetBase::Reset() {
  header = PresetHeaderTexts();
  message_to_shell.clear();
  setup.name.clear();
  setup.parameters_type.clear();
  for (PresetParameter& p : setup.parameters) {
    p.value = -1.0;
    p.has_value = false;
  }
  setup.selected_slot = -1;
  has_internal_assignments = false;
  reserved_flag = false;
  cached = false;
  cached_track_index = -1;
  cached_text.clear();
}

void CPresetBase::CopyFrom(const CPresetBase& other) {
  if (other.preset_type_ != preset_type_) return;
  Reset();
  has_internal_assignments = other.has_internal_assignments;
  header = other.header;
  message_to_shell = other.message_to_shell;
  reserved_flag = other.reserved_flag;
  setup.name = other.setup.name;
  setup.parameters_type = other.setup.parameters_type;
  setup.parameters = other.setup.parameters;
  // Every copied parameter counts as set, even one the source never filled.
  for (PresetParameter& p : setup.parameters) p.has_value = true;
  setup.selected_slot = other.setup.selected_slot;
  // SetDefaults runs after the copy so a subclass can override copied fields; the chain defaults
  // then fill whatever is still empty.
  SetDefaults();
  ApplyChainPresetDefaults(*this);
}

WCControlTrackPresetBase::WCControlTrackPresetBase(int32_t preset_type) : preset_type_(preset_type) { Reset(); }

WCControlTrackPresetBase::~WCControlTrackPresetBase() = default;

void WCControlTrackPresetBase::Reset() {
  header = PresetHeaderTexts();
  message_to_shell.clear();
  setup.name.clear();
  setup.parameters_type.clear();
  setup.parameters.clear();
  setup.selected_slot = -1;
  has_internal_assignments = false;
  reserved_flag = false;
  cached = false;
  cached_track_index = -1;
  cached_text.clear();
}

void WCControlTrackPresetBase::CopyFrom(const WCControlTrackPresetBase& other) {
  if (other.preset_type_ != preset_type_) return;
  Reset();
  has_internal_assignments = other.has_internal_assignments;
  header = other.header;
  message_to_shell = other.message_to_shell;
  reserved_flag = other.reserved_flag;
  setup.name = other.setup.name;
  setup.parameters_type = other.setup.parameters_type;
  setup.parameters = other.setup.parameters;
  setup.selected_slot = other.setup.selected_slot;
  SetDefaults();
}

void ReadPresetHeader(std::string& plugin_name, std::string& plugin_sub_comp, std::string& plugin_version,
                      std::string& active_setup, std::string& read_only,
                      const KO_UTIL_NS::XML::CXMLElement& preset_header) {
  for (const KO_UTIL_NS::XML::CXMLElement* child : preset_header.m_SubElements) {
    const char* name = child->m_Name.c_str();
    // Name matching is exact and case-sensitive, unlike the Type check in ReadPresetParameters.
    if (std::strcmp(name, "PluginName") == 0) plugin_name = child->m_Text;
    else if (std::strcmp(name, "PluginSubComp") == 0) plugin_sub_comp = child->m_Text;
    else if (std::strcmp(name, "PluginVersion") == 0) plugin_version = child->m_Text;
    else if (std::strcmp(name, "ActiveSetup") == 0) active_setup = child->m_Text;
    else if (std::strcmp(name, "ReadOnly") == 0) read_only = child->m_Text;
  }
}

bool ReadPresetParameters(SetupData& setup, const KO_UTIL_NS::XML::CXMLElement& parameters, bool discover) {
  // A missing Type reads as States; an unknown one fails after being kept.
  bool real_world = false;
  const bool has_type = parameters.GetAttrib("Type", setup.parameters_type);
  if (has_type) {
    if (strcasecmp(setup.parameters_type.c_str(), "RealWorld") == 0) real_world = true;
    else if (strcasecmp(setup.parameters_type.c_str(), "States") != 0) return false;
  }

  const std::vector<std::string> tokens = SplitParameterTokens(parameters.m_Text);
  for (size_t i = 0; i < tokens.size(); ++i) {
    const int32_t position = static_cast<int32_t>(i);
    // Discover mode uses the token position as the id and keeps tokens marked * or R as unset
    // parameters, so positions stay aligned.
    if (discover) {
      setup.parameters.push_back(PresetParameter{position, -1.0, false});
      if (!CarriesNoValue(tokens[i])) {
        setup.parameters.back().value = ReadParameterValue(tokens[i], real_world);
        setup.parameters.back().has_value = true;
      }
      continue;
    }
    // In fill mode a token sets the first parameter whose id equals its position, and a token with
    // no such id is ignored; with ids {0, 2}, for example, the second token is skipped.
    if (CarriesNoValue(tokens[i])) continue;
    for (PresetParameter& p : setup.parameters) {
      if (p.id != position) continue;
      p.value = ReadParameterValue(tokens[i], real_world);
      p.has_value = true;
      break;
    }
  }
  return true;
}

}  // namespace PresetConverter
