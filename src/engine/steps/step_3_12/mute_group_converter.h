// Mute groups across step 3.12: in 3.11 a chainer whose built-in plug carries
// one "MuteGroup" control-track preset per snapshot, in 3.12 an object with
// one row of table `snapshot_mute_group` per snapshot.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/pass_index.h"
#include "common/sql_utils.h"
#include "engine/steps/step_3_12/control_track_preset_converter.h"
#include "engine/steps/step_3_12/group_objects.h"
#include "engine/steps/step_frame.h"

namespace CONV_3_12 {
namespace MuteGroup {

// The lookups of a group's plug and stored presets, each statement prepared
// on first use and then only bound again.
class PresetLookups {
 public:
  explicit PresetLookups(mixer_session::SqliteConection& connection);
  // Throws when the group has no built-in plug.
  int32_t PlugOfGroup(int32_t obj_id);
  // Reads the states of the built-in plugs of the first `count` groups in
  // every snapshot, in one pass, for PresetIn.
  void ReadGroupStates(int32_t count);
  // The text of the plug's preset in that snapshot: of several, the one with
  // the lowest id that has a row. Throws when there is none.
  const std::string& PresetIn(int32_t plug_id, int32_t snapshot_id);

 private:
  mixer_session::SqliteConection& connection_;
  mixer_session::SqlStmtPtr group_plug_;
  mixer_session::SqlStmtPtr preset_text_;
  // (plug id, snapshot id, preset id) of the groups' states, in order.
  std::vector<std::array<int32_t, 3>> states_;
  // Texts read so far by preset id; no text when the preset has no row.
  std::unordered_map<int32_t, std::optional<std::string>> texts_;
};

// Reads the group's built-in plug.
class CPluginPreset_3_11 {
 public:
  explicit CPluginPreset_3_11(PresetLookups& lookups);
  // Throws when the group has no built-in plug.
  int32_t GetPluginIDFromObjectID(int32_t obj_id);

 protected:
  PresetLookups& lookups_;
};

// The 3.11 form: name and state as the one control of the preset.
class CPreset_3_11 : public SPreset,
                     public CPluginPreset_3_11,
                     public CControlTrackPresetConverter_3_11::IDataOwner {
 public:
  CPreset_3_11(const CONV::SObject& object, PresetLookups& lookups);

  void DeclareControls(CControlTrackPresetConverter_3_11& converter) override;
  std::string GetPresetName() const override;
  double GetValueForControl(int32_t control_index) const override;
  void SetValueForControl(int32_t control_index, double value) override;

  const CONV::SObject& Object() const { return object_; }

 private:
  CONV::SObject object_;
};

// The 3.12 form: one row of `snapshot_mute_group`.
class CPreset_3_12 {
 public:
  explicit CPreset_3_12(mixer_session::SqliteConection& connection);
  SPreset LoadFromDB(int32_t obj_id, int32_t snapshot_id);

 private:
  mixer_session::SqliteConection& connection_;
  mixer_session::SqlStmtPtr load_;
};

}  // namespace MuteGroup

class CMuteGroupConverter {
 public:
  explicit CMuteGroupConverter(mixer_session::SqliteConection& connection);

  // Both passes commit in the middle. True, or a thrown error.
  bool Upgrade(StepFrame& frame);
  bool Downgrade(StepFrame& frame);

  int32_t GetMuteGroupsCountFromConfig();
  void UpgradeMuteGroup(int32_t obj_id);
  // False when no preset row could be had for a snapshot.
  bool DowngradeMuteGroup(int32_t obj_id);

 private:
  // The group cleanup as a mid-step commit; `held`, when given, is dropped
  // inside it, after the deletes.
  void Cleanup(StepFrame& frame, mixer_session::PassIndex* held);
  void DropMuteGroupTable(StepFrame& frame);

  mixer_session::SqliteConection& connection_;
  MuteGroup::PresetLookups lookups_;
};

}  // namespace CONV_3_12
