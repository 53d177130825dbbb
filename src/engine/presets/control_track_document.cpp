/*
 * Reads and writes the control-track preset document, and drives the load and save of both preset
 * families through it. A load resets the preset, checks the XML shape and decodes the Base64 blob,
 * then walks the blob's records into parameters or into the control map. A save builds the blob
 * from the preset's values, wraps it in the document and keeps the text. The kept text is reused
 * only while track_index equals the index it was built for.
 */
#include "engine/presets/control_track_document.h"

#include <strings.h>

#include <cstring>

#include "engine/presets/preset_document.h"
#include "utilities/strings/base64.h"

namespace PresetConverter {
namespace {

using KO_UTIL_NS::XML::CXMLElement;

// A cache hit needs both the flag and the same track index; for example, text cached for index 2
// is not returned when track_index is 3.
template <typename Preset>
bool UseCache(Preset& preset, std::string& text) {
  if (!preset.cached || preset.cached_track_index != preset.track_index) return false;
  text = preset.cached_text;
  return true;
}

template <typename Preset>
void DropCache(Preset& preset, std::string& text) {
  preset.cached = false;
  preset.cached_track_index = -1;
  preset.cached_text.clear();
  text.clear();
}

template <typename Preset>
void Cache(Preset& preset, const std::string& text) {
  preset.cached = true;
  preset.cached_track_index = preset.track_index;
  preset.cached_text = text;
}

}  // namespace

int ReadControlTrackDocument(const std::string& text, const char* expected_name,
                             bool& has_internal_assignments, std::vector<uint8_t>& blob) {
  blob.clear();
  PresetDocument document;
  if (!document.Parse(text)) return kPresetTreeInvalid;
  const CXMLElement& root = document.root;
  if (std::strcmp(root.m_Name.c_str(), "PresetChunkXMLTree") != 0 || !AttribIs(root, "Name", expected_name))
    return -1;
  if (root.m_SubElements.size() != 1 || std::strcmp(root.m_SubElements[0]->m_Name.c_str(), "Preset") != 0)
    return -1;
  const CXMLElement& preset = *root.m_SubElements[0];
  std::string flag;
  // The flag is only ever set here and never cleared, so a true value left from before is cleared
  // only by the Reset that the load functions run first; the value is matched without regard to
  // case.
  if (preset.GetAttrib("HaveInternalAssignments", flag) && strcasecmp(flag.c_str(), "TRUE") == 0)
    has_internal_assignments = true;
  if (preset.m_SubElements.empty() ||
      std::strcmp(preset.m_SubElements[0]->m_Name.c_str(), "Mixer_Controls") != 0)
    return -1;
  std::vector<unsigned char> bytes;
  KO_UTIL_NS::WCBase64::Decode(preset.m_SubElements[0]->m_Text, bytes);
  // An empty decode result is reported as -1, so a document whose Mixer_Controls text is empty is
  // never loaded.
  if (bytes.empty()) return -1;
  blob.assign(bytes.begin(), bytes.end());
  return 0;
}

int WriteControlTrackDocument(const char* name, bool has_internal_assignments,
                              const std::vector<uint8_t>& blob, std::string& text) {
  std::string encoded;
  KO_UTIL_NS::WCBase64::Encode(blob.data(), blob.size(), encoded);
  CXMLElement root("PresetChunkXMLTree", "");
  root.AddAttrib("version", "3");
  root.AddAttrib("Name", name);
  CXMLElement* preset = AddChild(root, "Preset");
  if (has_internal_assignments) preset->AddAttrib("HaveInternalAssignments", "TRUE");
  AddChild(*preset, "Mixer_Controls", encoded);
  return WritePresetTree(root, text);
}

int LoadParameterControls(CPresetBase& preset, const std::string& text, const char* name,
                          MixerControlsForm form, ControlTable table) {
  preset.Reset();
  std::vector<uint8_t> blob;
  const int read = ReadControlTrackDocument(text, name, preset.has_internal_assignments, blob);
  if (read != 0) return read;

  // read_header_ids is false because only the header copy inside each value record is used. A
  // control with no table row, or one whose parameter id the preset does not list, stops the walk.
  const bool walked = WalkMixerControls(blob, form, false, [&](const MixerControlEntry& entry) {
    const int32_t parameter_id = ParameterIdOfControl(table, entry.value_id);
    if (parameter_id == -1) return false;
    for (PresetParameter& p : preset.setup.parameters) {
      if (p.id != parameter_id) continue;
      p.value = entry.value;
      p.has_value = true;
      return true;
    }
    return false;
  });
  // Checked after the walk, so a blob that misses any listed parameter fails even when every
  // record matched; IndexParameters still runs on that failure.
  bool all_set = true;
  for (const PresetParameter& p : preset.setup.parameters) all_set = all_set && p.has_value;
  preset.IndexParameters();
  return walked && all_set ? 0 : -1;
}

int SaveParameterControls(CPresetBase& preset, std::string& text, const char* name, MixerControlsForm form,
                          ControlTable table) {
  if (preset.track_index == -1) return kSomeThingNotInitailzed;
  if (UseCache(preset, text)) return 0;
  DropCache(preset, text);
  std::vector<uint8_t> blob;
  for (const PresetParameter& p : preset.setup.parameters) {
    ControlId id;
    // A parameter without a table row returns after DropCache, so text is left empty and nothing
    // is cached.
    if (!ControlOfParameterId(table, p.id, id)) return -1;
    AppendMixerControl(blob, form, preset.preset_type(), preset.track_index, id, p.value);
  }
  if (const int err = WriteControlTrackDocument(name, preset.has_internal_assignments, blob, text))
    return err;
  Cache(preset, text);
  return 0;
}

int LoadMapControls(WCControlTrackPresetBase& preset, const std::string& text, MixerControlsForm form) {
  preset.Reset();
  std::vector<uint8_t> blob;
  const int read = ReadControlTrackDocument(text, preset.Name(), preset.has_internal_assignments, blob);
  if (read != 0) return read;
  // Here the header record's id is read and must equal the copy inside the value record, which
  // pairs each value with its header; that id becomes the map key.
  const bool walked = WalkMixerControls(blob, form, true, [&](const MixerControlEntry& entry) {
    if (entry.header_id != entry.value_id) return false;
    preset.setup.parameters[entry.value_id] = entry.value;
    return true;
  });
  preset.IndexParameters();
  return walked ? 0 : -1;
}

int SaveMapControls(WCControlTrackPresetBase& preset, std::string& text, MixerControlsForm form) {
  if (preset.track_index == -1) return kSomeThingNotInitailzed;
  if (UseCache(preset, text)) return 0;
  DropCache(preset, text);
  std::vector<uint8_t> blob;
  for (const auto& control : preset.setup.parameters)
    AppendMixerControl(blob, form, preset.preset_type(), preset.track_index, control.first, control.second);
  if (const int err = WriteControlTrackDocument(preset.Name(), preset.has_internal_assignments, blob, text))
    return err;
  Cache(preset, text);
  return 0;
}

}  // namespace PresetConverter
