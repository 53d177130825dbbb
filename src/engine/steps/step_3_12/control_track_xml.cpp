/*
 * Wraps the control blob in its XML envelope and unwraps it again. ReadMixerControls parses the
 * text with CXMLTreeBuilder, checks the root's name, its Name attribute, its single Preset child
 * and that child's first child, then decodes that element's text from Base64. WriteMixerControls
 * builds the same tree and serializes it; it also adds a version attribute, which reading does not
 * check.
 */
#include "engine/steps/step_3_12/control_track_xml.h"

#include <cstring>

#include "utilities/strings/base64.h"
#include "utilities/xml/xml_element.h"
#include "utilities/xml/xml_tree_builder.h"

namespace CONV_3_12 {
namespace {

namespace XML = KO_UTIL_NS::XML;

bool NameIs(const XML::CXMLElement& element, const char* name) {
  return std::strcmp(element.m_Name.c_str(), name) == 0;
}

}  // namespace

bool ReadMixerControls(const std::string& preset, const std::string& preset_name,
                       std::vector<uint8_t>& blob) {
  XML::CXMLElement root;
  XML::CXMLTreeBuilder builder(root);
  // A nonzero result from the builder means the text did not parse.
  if (builder.BuildFromSingleBuffer(preset.data(), preset.size()) != 0) return false;
  if (!root.IsValid() || !NameIs(root, "PresetChunkXMLTree")) return false;
  std::string name;
  if (!root.GetAttrib("Name", name) || name != preset_name) return false;
  // The root must have exactly one child; children of Preset after Mixer_Controls are allowed and
  // ignored.
  if (root.m_SubElements.size() != 1 || !NameIs(*root.m_SubElements[0], "Preset")) return false;
  const XML::CXMLElement& preset_element = *root.m_SubElements[0];
  if (preset_element.m_SubElements.empty() ||
      !NameIs(*preset_element.m_SubElements[0], "Mixer_Controls"))
    return false;
  blob.clear();
  KO_UTIL_NS::WCBase64::Decode(preset_element.m_SubElements[0]->m_Text, blob);
  return true;
}

int WriteMixerControls(const std::string& preset_name, const std::vector<uint8_t>& blob,
                       std::string& text) {
  std::string base64;
  KO_UTIL_NS::WCBase64::Encode(blob, base64);

  XML::CXMLElement root("PresetChunkXMLTree", "");
  root.AddAttrib("version", "3");
  root.AddAttrib("Name", preset_name.c_str());
  XML::CXMLElement* preset = root.push_sub_element(new XML::CXMLElement("Preset", ""));
  preset->push_back(new XML::CXMLElement("Mixer_Controls", base64.c_str(), base64.size()));

  return XML::CXMLTreeBuilder(root).WriteToString(text);
}

}  // namespace CONV_3_12
