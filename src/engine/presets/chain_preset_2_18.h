// Chain presets of the "2" form (root version "2", Parameters text of 530
// positions): CChainerPreset_2_18 reads and writes the mute-group presets of
// schema 2.18; CChainerPreset_3_6 shares the reader and never writes (step
// 3.6's downgrade reads one parameter with it).
#pragma once

#include <string>

#include "engine/presets/preset_base.h"

namespace KO_UTIL_NS {
namespace XML {
class CXMLElement;
}
}  // namespace KO_UTIL_NS

namespace PresetConverter {

class CChainerPreset_2_18 : public CPresetBase {
 public:
  explicit CChainerPreset_2_18(int32_t preset_type);
  ~CChainerPreset_2_18() override;

  // 0, or -1 for any mismatch (the object is then partly filled).
  int LoadFromXML(const std::string& text) override;
  // Always 0; once saved, the same text until the next load or copy.
  int SaveToXML(std::string& text) override;
  // Empty header fields and the generic type take their defaults.
  void SetDefaults() override;

  std::string preset_name;   // attribute "Name" of "Preset", read only
  std::string generic_type;  // attribute "GenericType" of "Preset"

 protected:
  CChainerPreset_2_18(int32_t preset_type, const std::vector<int32_t>& parameter_ids);

 private:
  bool ReadPresetData(const KO_UTIL_NS::XML::CXMLElement& data);
};

class CChainerPreset_3_6 : public CChainerPreset_2_18 {
 public:
  explicit CChainerPreset_3_6(int32_t preset_type);
  // Writes nothing: returns 0 and leaves the text as it was.
  int SaveToXML(std::string& text) override;
};

}  // namespace PresetConverter
