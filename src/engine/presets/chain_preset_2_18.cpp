/*
 * Parses a chain preset's XML into the inherited header and setup fields, and writes those fields
 * back as a tree of fixed shape. LoadFromXML checks the root and each Preset child, and hands
 * every PresetData to ReadPresetData. SaveToXML builds SETUP_A from the fields, copies its
 * Parameters into SETUP_B, and caches the written text. The 3.6 form differs only in its parameter
 * ids and in writing nothing.
 */
#include "engine/presets/chain_preset_2_18.h"

#include <cstring>

#include "engine/presets/preset_document.h"
#include "utilities/strings/c_locale.h"
#include "utilities/strings/text_helpers.h"

namespace PresetConverter {
namespace {

using KO_UTIL_NS::XML::CXMLElement;

// These are positions 0 to 529 of the Parameters text; a parameter whose id falls outside them is
// left out of the written text.
constexpr int32_t kParameterPositions = 530;

// Parameter ids handed to CPresetBase: only the mute-group type gets one, 428, and every other
// type gets none.
std::vector<int32_t> ParameterIds_2_18(int32_t preset_type) {
  if (preset_type == kPresetTypeMuteGroup) return {428};
  return {};
}

// The 3.6 form gives 379 to every type but 10 and 11, which get none.
std::vector<int32_t> ParameterIds_3_6(int32_t preset_type) {
  if (preset_type == 10 || preset_type == 11) return {};
  return {379};
}

// "%f " per value, "* " per empty position; a line feed after the 10th token
// and after every 9th token from there on.
std::string ParametersText(const std::vector<PresetParameter>& parameters) {
  // Indexing by id writes the text in id order whatever the vector's order; with a duplicate id,
  // the later parameter wins.
  std::vector<const PresetParameter*> positions(kParameterPositions, nullptr);
  for (const PresetParameter& p : parameters)
    if (p.id >= 0 && p.id < kParameterPositions) positions[static_cast<size_t>(p.id)] = &p;
  std::string text;
  for (int32_t i = 0; i < kParameterPositions; ++i) {
    if (positions[static_cast<size_t>(i)] != nullptr) {
      char number[512];
      KO_UTIL_NS::c_locale::Format(number, sizeof number, "%f ", positions[static_cast<size_t>(i)]->value);
      text += number;
    } else {
      text += "* ";
    }
    // Tokens are counted from 1, so line feeds follow tokens 10, 19, 28 and so on. Token 530 gives
    // (530 - 10) % 9 = 7, so the text ends with a space, not a line feed.
    const int32_t token = i + 1;
    if (token >= 10 && (token - 10) % 9 == 0) text += '\n';
  }
  return text;
}

}  // namespace

CChainerPreset_2_18::CChainerPreset_2_18(int32_t preset_type)
    : CChainerPreset_2_18(preset_type, ParameterIds_2_18(preset_type)) {}

CChainerPreset_2_18::CChainerPreset_2_18(int32_t preset_type, const std::vector<int32_t>& parameter_ids)
    : CPresetBase(preset_type, parameter_ids) {}

CChainerPreset_2_18::~CChainerPreset_2_18() = default;

// Only empty fields are filled, so values read by LoadFromXML are kept.
void CChainerPreset_2_18::SetDefaults() {
  if (header.plugin_name.empty()) header.plugin_name = "Mixer";
  if (header.plugin_version.empty()) header.plugin_version = "9.14.0.31";
  if (header.active_setup.empty()) header.active_setup = "SETUP_A";
  if (header.read_only.empty()) header.read_only = "true";
  if (generic_type.empty()) generic_type = "MCAT";
}

int CChainerPreset_2_18::LoadFromXML(const std::string& text) {
  Reset();
  preset_name.clear();
  generic_type.clear();

  PresetDocument document;
  if (!document.Parse(text) || std::strcmp(document.root.m_Name.c_str(), "PresetChunkXMLTree") != 0 ||
      !AttribIs(document.root, "version", "2"))
    return -1;
  const CXMLElement* preset = FirstChildNamed(document.root, "Preset");
  if (preset == nullptr) return -1;
  preset->GetAttrib("Name", preset_name);
  preset->GetAttrib("GenericType", generic_type);

  // Exactly one PresetHeader is required. PresetData may repeat, and data_seen turns true for any
  // block that is accepted, SETUP_B included. Unknown children are ignored here, unlike in
  // ReadPresetData.
  bool header_seen = false;
  bool data_seen = false;
  for (const CXMLElement* child : preset->m_SubElements) {
    const char* name = child->m_Name.c_str();
    if (std::strcmp(name, "PresetHeader") == 0) {
      if (header_seen) return -1;
      header_seen = true;
      ReadPresetHeader(header.plugin_name, header.plugin_sub_comp, header.plugin_version, header.active_setup,
                       header.read_only, *child);
    } else if (std::strcmp(name, "PresetData") == 0) {
      if (!ReadPresetData(*child)) return -1;
      data_seen = true;
    } else if (std::strcmp(name, "MessageToShell") == 0) {
      // A later MessageToShell overwrites an earlier one.
      message_to_shell = child->m_Text;
    }
  }
  return header_seen && data_seen ? 0 : -1;
}

bool CChainerPreset_2_18::ReadPresetData(const CXMLElement& data) {
  // A SETUP_B block is accepted unread, since SaveToXML rebuilds it from SETUP_A. A Setup other
  // than A or B, or none at all, rejects the block.
  if (AttribIs(data, "Setup", "SETUP_B")) return true;
  if (!AttribIs(data, "Setup", "SETUP_A")) return false;

  bool parameters_seen = false;
  bool plugin_specific_seen = false;
  bool specific_data_seen = false;
  // Each known child may appear at most once, and any other element name rejects the block. A
  // block with no Parameters also fails.
  for (const CXMLElement* child : data.m_SubElements) {
    const char* name = child->m_Name.c_str();
    if (std::strcmp(name, "Parameters") == 0) {
      if (parameters_seen) return false;
      parameters_seen = true;
      if (!ReadPresetParameters(setup, *child, false)) return false;
      // Every parameter in setup.parameters must carry a value, or the block fails.
      for (const PresetParameter& p : setup.parameters)
        if (!p.has_value) return false;
    } else if (std::strcmp(name, "PluginSpecific") == 0) {
      if (plugin_specific_seen) return false;
      plugin_specific_seen = true;
      if (AttribIs(*child, "TagName", "Internal Assignments")) has_internal_assignments = true;
    } else if (std::strcmp(name, "PluginSpecificXMLData") == 0) {
      if (specific_data_seen) return false;
      specific_data_seen = true;
      // Only selected_slot children are allowed; with several, the last index read wins.
      for (const CXMLElement* slot : child->m_SubElements) {
        if (std::strcmp(slot->m_Name.c_str(), "selected_slot") != 0) return false;
        std::string index;
        slot->GetAttrib("index", index);
        setup.selected_slot = KO_UTIL_NS::WUAtol(index.c_str());
      }
    } else {
      return false;
    }
  }
  return parameters_seen;
}

int CChainerPreset_2_18::SaveToXML(std::string& text) {
  // A cached text is returned even if fields changed since it was written; cached is set only
  // after a successful write below.
  if (cached) {
    text = cached_text;
    return 0;
  }
  CXMLElement root("PresetChunkXMLTree", "");
  root.AddAttrib("version", "2");
  CXMLElement* preset = AddChild(root, "Preset");
  preset->AddAttrib("GenericType", generic_type.c_str());

  CXMLElement* preset_header = AddChild(*preset, "PresetHeader");
  AddChild(*preset_header, "PluginName", header.plugin_name);
  AddChild(*preset_header, "PluginSubComp", header.plugin_sub_comp);
  AddChild(*preset_header, "PluginVersion", header.plugin_version);
  AddChild(*preset_header, "ActiveSetup", header.active_setup);
  AddChild(*preset_header, "ReadOnly", header.read_only);
  // The message read is not written back.
  AddChild(*preset, "MessageToShell");

  // SETUP_A is written as Parameters, then PluginSpecificXMLData with the slot, then
  // PluginSpecific only when the flag was read. This is a fixed order, not the order the elements
  // were read in.
  CXMLElement* setup_a = AddChild(*preset, "PresetData");
  setup_a->AddAttrib("Setup", "SETUP_A");
  // The text is rebuilt from the values, so the separators of the text that was read are not kept.
  CXMLElement* parameters = AddChild(*setup_a, "Parameters", ParametersText(setup.parameters));
  parameters->AddAttrib("Type", setup.parameters_type.c_str());
  CXMLElement* specific_data = AddChild(*setup_a, "PluginSpecificXMLData");
  CXMLElement* slot = AddChild(*specific_data, "selected_slot");
  char index[16];
  KO_UTIL_NS::c_locale::Format(index, sizeof index, "%d", setup.selected_slot);
  slot->AddAttrib("index", index);
  if (has_internal_assignments) {
    CXMLElement* specific = AddChild(*setup_a, "PluginSpecific");
    specific->AddAttrib("TagName", "Internal Assignments");
    specific->AddAttrib("MenuItemString", "Internal Assignments");
    specific->AddAttrib("TagID", "0");
    specific->AddAttrib("DataType", "BufferString");
  }
  CXMLElement* setup_b = AddChild(*preset, "PresetData");
  setup_b->AddAttrib("Setup", "SETUP_B");
  // SETUP_B gets a copy of SETUP_A's Parameters element and nothing else.
  setup_b->push_back(new CXMLElement(*parameters));

  // Only a successful write fills the cache, together with the track index at that moment.
  if (const int err = WritePresetTree(root, text)) return err;
  cached = true;
  cached_track_index = track_index;
  cached_text = text;
  return 0;
}

CChainerPreset_3_6::CChainerPreset_3_6(int32_t preset_type)
    : CChainerPreset_2_18(preset_type, ParameterIds_3_6(preset_type)) {}

int CChainerPreset_3_6::SaveToXML(std::string&) { return 0; }

}  // namespace PresetConverter
