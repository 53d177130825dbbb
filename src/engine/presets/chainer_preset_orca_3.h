// Console chain presets of schemas 3.3 and 3.4, held as the whole element
// tree. Step 3.4 loads the 3.3 form, copies it into the 3.4 form (which sets
// Parameters tokens 345 to 352 of SETUP_A to "3") and saves it per row.
#pragma once

#include <cstdint>
#include <string>

#include "utilities/xml/xml_element.h"

namespace PresetConverter {

class WCChainerPresetOrca_3 {
 public:
  explicit WCChainerPresetOrca_3(int32_t preset_type);
  virtual ~WCChainerPresetOrca_3();

  // Empty text: 0 and an empty tree. A valid "PresetChunkXMLTree" of version
  // exactly "2": 0. Anything else: -1 with an empty tree.
  virtual int LoadFromXML(const std::string& text);
  // Always 0; an empty tree gives an empty text.
  virtual int SaveToXML(std::string& text);
  // Deep copy of the other's tree, then ConvertParameters. Always 0.
  virtual int CopyFrom(const WCChainerPresetOrca_3& other);
  // Nothing here and in the 3.3 form. Always 0.
  virtual int ConvertParameters();

  int32_t preset_type() const { return preset_type_; }
  const KO_UTIL_NS::XML::CXMLElement& tree() const { return tree_; }

 protected:
  int32_t preset_type_;
  KO_UTIL_NS::XML::CXMLElement tree_;
};

class WCChainerPresetOrca_3_3 : public WCChainerPresetOrca_3 {
 public:
  explicit WCChainerPresetOrca_3_3(int32_t preset_type) : WCChainerPresetOrca_3(preset_type) {}
};

class WCChainerPresetOrca_3_4 : public WCChainerPresetOrca_3 {
 public:
  explicit WCChainerPresetOrca_3_4(int32_t preset_type) : WCChainerPresetOrca_3(preset_type) {}
  // Re-spaces the SETUP_A Parameters texts and sets tokens 345 to 352 to "3".
  int ConvertParameters() override;
};

}  // namespace PresetConverter
