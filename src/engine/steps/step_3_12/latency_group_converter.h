// Latency groups across step 3.12: in 3.11 a chainer whose built-in plug
// carries a "LatencyGroup" control-track preset, in 3.12 an object with one
// row of table `latency_group`.
#pragma once

#include <cstdint>
#include <string>

#include "common/sql_utils.h"
#include "engine/steps/step_3_12/control_track_preset_converter.h"
#include "engine/steps/step_3_12/group_objects.h"
#include "engine/steps/step_frame.h"

namespace CONV_3_12 {

// The 3.11 form: the group's settings as the controls of its preset.
class CLatencyGroup_3_11 : public SLatencyGroup,
                           public CONV::SObject,
                           public CControlTrackPresetConverter_3_11::IDataOwner {
 public:
  explicit CLatencyGroup_3_11(const CONV::SObject& object);

  void DeclareControls(CControlTrackPresetConverter_3_11& converter) override;
  std::string GetPresetName() const override;
  double GetValueForControl(int32_t control_index) const override;
  void SetValueForControl(int32_t control_index, double value) override;
};

// The 3.12 form: the group's row of `latency_group`.
class CLatencyGroup_3_12 {
 public:
  explicit CLatencyGroup_3_12(mixer_session::SqliteConection& connection);
  SLatencyGroup LoadDataFromDB(const CONV::SObject& object);

 private:
  mixer_session::SqliteConection& connection_;
};

class CLatencyGroupConverter {
 public:
  explicit CLatencyGroupConverter(mixer_session::SqliteConection& connection);

  // Both passes commit in the middle (the cleanup and the table drops run
  // with foreign keys on). True, or a thrown error.
  bool Upgrade(StepFrame& frame);
  bool Downgrade(StepFrame& frame);

  int32_t GetLatencyGroupsCountFromConfig();
  void UpgradeLatencyGroup(int32_t obj_id);
  // False when no preset row could be had for the group.
  bool DowngradeLatencyGroup(int32_t obj_id);

 private:
  void Cleanup(StepFrame& frame);

  mixer_session::SqliteConection& connection_;
};

}  // namespace CONV_3_12
