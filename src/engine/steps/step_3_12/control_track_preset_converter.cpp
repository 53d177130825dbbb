/*
 * Converts between a control-track preset string and the control values that an owner holds. The
 * owner declares its controls once, through DeclareControls calling AddControl with successive
 * indexes. Each declaration keeps a template value record, its key and a key-to-index entry. Load
 * decodes the preset into a blob, walks its records and passes the values of declared keys to the
 * owner. Save rebuilds the blob from the templates with the owner's current values. Both entry
 * points make sure declaration has happened first.
 */
#include "engine/steps/step_3_12/control_track_preset_converter.h"

#include <stdexcept>
#include <utility>

#include "engine/presets/preset_document.h"
#include "engine/steps/step_3_12/control_track_xml.h"

namespace CONV_3_12 {
namespace {

const char kAddControlOrder[] =
    "CONV_3_12::CControlTrackPresetConverter_3_11::AddControl() - Verify you insert controls in "
    "successive manner (id:0, id:1, ...)";
const char kLoadFailed[] =
    "CONV_3_12::CControlTrackPresetConverter_3_11::LoadFromPresetStringToObjectData() - Unknown "
    "error";
const char kSaveFailed[] =
    "CONV_3_12::CControlTrackPresetConverter_3_11::SaveFromObjectDataToPresetString() - Unknown "
    "error";

}  // namespace

CControlTrackPresetConverter_3_11::CControlTrackPresetConverter_3_11(const CONV::SObject& object,
                                                                     IDataOwner& owner)
    : object_(object), owner_(owner) {}

void CControlTrackPresetConverter_3_11::AddControl(int32_t control_index, int32_t section_type,
                                                   int32_t section_index, int32_t channel_index,
                                                   int32_t control_id,
                                                   const std::string& value_text,
                                                   const std::string& unit_text,
                                                   double default_value) {
  // Indexes must come as 0, 1, 2, ... A gap, a repeat or a negative value throws before anything
  // is stored.
  if (control_index < 0 || static_cast<size_t>(control_index) != value_records_.size())
    throw std::runtime_error(kAddControlOrder);
  ControlKey key;
  key.section_type = section_type;
  key.section_index = section_index;
  key.channel_index = channel_index;
  key.control_id = control_id;
  // The template holds the default value; the real value is written into a copy at save time.
  value_records_.push_back(MakeValueRecord(object_.obj_type, object_.obj_index, key,
                                           default_value, value_text, unit_text));
  keys_.push_back(key);
  // Load uses this map to turn a record's key back into a control index.
  index_of_[key] = control_index;
}

void CControlTrackPresetConverter_3_11::DeclareOnce() {
  if (declared_) return;
  // The flag is set before the owner is called, so a nested call made during declaration returns
  // at once.
  declared_ = true;
  owner_.DeclareControls(*this);
}

void CControlTrackPresetConverter_3_11::LoadFromPresetStringToObjectData(const std::string& preset) {
  DeclareOnce();
  // An empty preset only triggers declaration and leaves the owner's values as they are.
  if (preset.empty()) return;

  std::vector<uint8_t> blob;
  if (!ReadMixerControls(preset, owner_.GetPresetName(), blob))
    throw std::runtime_error(kLoadFailed);

  // The whole blob is checked before the owner sees any value.
  std::vector<std::pair<int32_t, double>> values;
  const bool walked = WalkControlRecords(
      blob.data(), blob.size(), [&](const ControlKey& key, double value) {
        auto it = index_of_.find(key);
        // Records whose key was never declared are skipped without error.
        if (it != index_of_.end()) values.emplace_back(it->second, value);
      });
  if (!walked) throw std::runtime_error(kLoadFailed);
  for (const auto& v : values) owner_.SetValueForControl(v.first, v.second);
}

void CControlTrackPresetConverter_3_11::SaveFromObjectDataToPresetString(std::string& preset) {
  DeclareOnce();
  std::vector<uint8_t> blob;
  try {
    // Reserves one header record and one value record per control. An allocation failure is
    // reported as the same runtime error as other save failures.
    blob.reserve(value_records_.size() * (kHeaderRecordSize + kValueRecordSize));
  } catch (const std::bad_alloc&) {
    throw std::runtime_error(kSaveFailed);
  }
  for (size_t i = 0; i < value_records_.size(); ++i) {
    AppendHeaderRecord(blob, object_.obj_type, object_.obj_index, keys_[i]);
    // Works on a copy, so the stored template keeps its default value for later saves.
    std::vector<uint8_t> record = value_records_[i];
    SetRecordValue(record, owner_.GetValueForControl(static_cast<int32_t>(i)));
    blob.insert(blob.end(), record.begin(), record.end());
  }
  // A nonzero result from the writer throws, naming the preset and the object's type and index.
  if (WriteMixerControls(owner_.GetPresetName(), blob, preset) != 0)
    PresetConverter::ThrowWriterRefused("Preset '" + owner_.GetPresetName() + "' of object " +
                                        std::to_string(object_.obj_type) + "/" +
                                        std::to_string(object_.obj_index));
}

}  // namespace CONV_3_12
