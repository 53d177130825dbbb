// Reads and writes the control-track preset of a 3.11 group chainer (root
// "PresetChunkXMLTree", version "3", a Base64 "Mixer_Controls" blob) on
// behalf of a data owner that maps each declared control to one of its
// fields.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/steps/step_3_12/control_track_records.h"
#include "engine/steps/step_3_12/group_objects.h"

namespace CONV_3_12 {

class CControlTrackPresetConverter_3_11 {
 public:
  class IDataOwner {
   public:
    // Declares the owner's controls with AddControl, in index order.
    virtual void DeclareControls(CControlTrackPresetConverter_3_11& converter) = 0;
    virtual std::string GetPresetName() const = 0;
    virtual double GetValueForControl(int32_t control_index) const = 0;
    virtual void SetValueForControl(int32_t control_index, double value) = 0;

   protected:
    ~IDataOwner() = default;
  };

  // The object is copied: its type and index stamp every record written.
  CControlTrackPresetConverter_3_11(const CONV::SObject& object, IDataOwner& owner);

  // Throws unless `control_index` is the number of controls declared so far.
  void AddControl(int32_t control_index, int32_t section_type, int32_t section_index,
                  int32_t channel_index, int32_t control_id, const std::string& value_text,
                  const std::string& unit_text, double default_value);

  // An empty text changes nothing; anything malformed throws.
  void LoadFromPresetStringToObjectData(const std::string& preset);
  void SaveFromObjectDataToPresetString(std::string& preset);

 private:
  void DeclareOnce();

  CONV::SObject object_;
  std::map<ControlKey, int32_t> index_of_;
  std::vector<std::vector<uint8_t>> value_records_;
  std::vector<ControlKey> keys_;
  bool declared_ = false;
  IDataOwner& owner_;
};

}  // namespace CONV_3_12
