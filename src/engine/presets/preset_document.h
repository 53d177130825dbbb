// Parsing a preset text into an element tree and writing a tree back with the
// utility library's writer. Written bytes are hashed to key shared rows, so
// every preset class writes through here.
#pragma once

#include <string>

#include "utilities/errors/error_codes.h"
#include "utilities/xml/xml_element.h"
#include "utilities/xml/xml_tree_builder.h"

namespace PresetConverter {

// Results of the preset classes besides 0 (success) and -1 (mismatch).
constexpr int kPresetTreeInvalid = -18001;
constexpr int kSomeThingNotInitailzed = -7;  // saved before a track index was set

// One parsed preset text. Writing it back keeps a parsed XML declaration.
class PresetDocument {
 public:
  PresetDocument();
  PresetDocument(const PresetDocument&) = delete;
  PresetDocument& operator=(const PresetDocument&) = delete;

  // True when the builder accepted the text and the root is complete and valid.
  bool Parse(const std::string& text);
  // 0, or the writer's code (and an empty text) for a tree it refuses.
  int Write(std::string& out) const { return builder_.WriteToString(out); }

  KO_UTIL_NS::XML::CXMLElement root;

 private:
  KO_UTIL_NS::XML::CXMLTreeBuilder builder_;
};

// A tree built in memory, written indented without a declaration: 0, or the
// writer's code and an empty text for a tree that XML cannot carry.
int WritePresetTree(const KO_UTIL_NS::XML::CXMLElement& root, std::string& text);

// The writer's code for a tree it refuses (text or a name that XML 1.0
// cannot carry, such as one that is not valid UTF-8).
constexpr int kWriterRefused = KO_UTIL_NS::eXMLParserFailed;

// Fails the conversion over a preset the writer refuses; `what` names it.
using KO_UTIL_NS::XML::ThrowWriterRefused;

// First direct sub-element of that exact name, or null.
const KO_UTIL_NS::XML::CXMLElement* FirstChildNamed(const KO_UTIL_NS::XML::CXMLElement& parent,
                                                    const char* name);

// The element's attribute equals the text byte for byte.
bool AttribIs(const KO_UTIL_NS::XML::CXMLElement& element, const char* name, const char* value);

// Appends a new sub-element with a text and returns it.
KO_UTIL_NS::XML::CXMLElement* AddChild(KO_UTIL_NS::XML::CXMLElement& parent, const char* name,
                                       const std::string& text = std::string());

}  // namespace PresetConverter
