// Step 3.16: 3.15.0.3 <-> 3.16.0.2. The chainer-type parameter of channel
// presets, latency-group colours as palette indexes, the section-18 recall
// and scope entries, and (down) the switch to the DELETE journal mode.
#pragma once

#include "engine/steps/converter_base.h"
#include "engine/steps/step_frame.h"

class CConverter_3_16 : public CConverterBase {
 public:
  CConverter_3_16(mixer_session::SqliteConection* connection, ISessionInfo* session_info);

  int GetChainIndex() override { return 17; }
  int GetRequiredAppType() override { return 0; }
  StepVersions GetVersions() override;
  void Upgrade() override;
  // Commits its data changes before it switches the journal mode.
  void Downgrade() override;

 private:
  void Upgrade_3_15_to_3_16();
  void Downgrade_3_16_to_3_15(StepFrame& frame);
};
