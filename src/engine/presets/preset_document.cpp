/*
 * Parses preset text into an element tree held in the document's root, and writes trees back
 * through the utility library's XML writer. The free helpers find a child by name, compare an
 * attribute and append a child, for the preset classes reading and building trees.
 */
#include "engine/presets/preset_document.h"

#include <cstring>
#include <sstream>

namespace PresetConverter {

// The builder holds a reference to root, which works because root is declared before builder_ and
// so is constructed first.
PresetDocument::PresetDocument() : builder_(root) {}

bool PresetDocument::Parse(const std::string& text) {
  return builder_.BuildFromSingleBuffer(text.data(), text.size()) == 0 && root.IsValid();
}

int WritePresetTree(const KO_UTIL_NS::XML::CXMLElement& root, std::string& text) {
  std::ostringstream stream;
  const int err = KO_UTIL_NS::XML::WriteXMLToStream(stream, root, false, true, 0);
  text = stream.str();
  return err;
}

const KO_UTIL_NS::XML::CXMLElement* FirstChildNamed(const KO_UTIL_NS::XML::CXMLElement& parent,
                                                    const char* name) {
  // Scans in order and returns the first exact match.
  for (const KO_UTIL_NS::XML::CXMLElement* child : parent.m_SubElements)
    if (std::strcmp(child->m_Name.c_str(), name) == 0) return child;
  return nullptr;
}

bool AttribIs(const KO_UTIL_NS::XML::CXMLElement& element, const char* name, const char* value) {
  std::string actual;
  return element.GetAttrib(name, actual) && actual == value;
}

KO_UTIL_NS::XML::CXMLElement* AddChild(KO_UTIL_NS::XML::CXMLElement& parent, const char* name,
                                       const std::string& text) {
  return parent.push_sub_element(new KO_UTIL_NS::XML::CXMLElement(name, text.c_str(), text.size()));
}

}  // namespace PresetConverter
