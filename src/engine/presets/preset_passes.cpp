#include "engine/presets/preset_passes.h"

#include <map>
#include <string>

#include "engine/presets/chain_preset_2_18.h"
#include "engine/presets/chainer_preset_orca_3.h"
#include "engine/presets/map_control_track_presets.h"
#include "engine/presets/parameter_control_track_presets.h"
#include "engine/presets/preset_document.h"

namespace PresetConverter {
namespace {

// Saves the form once per track index of the row's records: a save depends
// only on the form's values and the index, so records of one index share the
// text saved for the first of them.
template <typename Form>
bool SaveForRecords(Form& form, PresetRow& row) {
  std::map<int32_t, const std::string*> saved;
  for (PresetWorkRecord& record : row.work_list) {
    const auto found = saved.find(record.cluster_type_index);
    if (found != saved.end()) {
      record.new_text = *found->second;
      continue;
    }
    form.track_index = record.cluster_type_index;
    const int result = form.SaveToXML(record.new_text);
    if (result == kWriterRefused) ThrowWriterRefused(PresetRowName(row.id));
    if (result != 0) return false;
    saved.emplace(record.cluster_type_index, &record.new_text);
  }
  return true;
}

// Loads the row with the old form, copies into the new form, saves per record.
template <typename Old, typename New>
bool PairRow(PresetRow& row, Old& old_form, New& new_form, bool upgrade) {
  if (upgrade) {
    if (old_form.LoadFromXML(row.preset) != 0) return false;
    new_form.CopyFrom(old_form);
    return SaveForRecords(new_form, row);
  }
  if (new_form.LoadFromXML(row.preset) != 0) return false;
  old_form.CopyFrom(new_form);
  return SaveForRecords(old_form, row);
}

template <typename Old, typename New>
bool PairAll(std::vector<PresetRow>& rows, int32_t cluster_type, bool upgrade) {
  for (PresetRow& row : rows) {
    Old old_form(cluster_type);
    New new_form(cluster_type);
    if (!PairRow(row, old_form, new_form, upgrade)) return false;
  }
  return true;
}

}  // namespace

bool PairPresets_3_1(std::vector<PresetRow>& rows, int32_t cluster_type, bool upgrade) {
  return PairAll<CChainerPreset_2_18, WCControlTrackPreset_3_1>(rows, cluster_type, upgrade);
}

bool PairPresets_3_2(std::vector<PresetRow>& rows, int32_t, bool upgrade) {
  // Both forms are built as mute-group presets, whatever the pass's type.
  return PairAll<WCControlTrackPreset_3_1, WCControlTrackPresetOrca_3_2>(rows, kPresetTypeMuteGroup, upgrade);
}

bool PairPresets_3_3(std::vector<PresetRow>& rows, int32_t cluster_type, bool upgrade) {
  return PairAll<WCPresetControlTrack_3_2, WCControlTrackPreset_3_3>(rows, cluster_type, upgrade);
}

bool PairPresets_3_4(std::vector<PresetRow>& rows, int32_t cluster_type, bool) {
  for (PresetRow& row : rows) {
    WCChainerPresetOrca_3_3 old_form(cluster_type);
    WCChainerPresetOrca_3_4 new_form(cluster_type);
    if (old_form.LoadFromXML(row.preset) != 0) return false;
    new_form.CopyFrom(old_form);
    for (PresetWorkRecord& record : row.work_list)
      if (new_form.SaveToXML(record.new_text) == kWriterRefused) ThrowWriterRefused(PresetRowName(row.id));
  }
  return true;
}

}  // namespace PresetConverter

bool ConvertClusterPresets(mixer_session::SqliteConection& connection, int32_t cluster_type, bool upgrade) {
  return RunPresetPass(connection, cluster_type, upgrade, PresetConverter::PairPresets_3_1);
}
