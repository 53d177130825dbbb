// Step 3.12: 3.11.0.0 <-> 3.12.0.1. Chainers split into `object` and a
// processing-only `chainer`; latency and mute groups stop being chainers;
// device names get a text key; the control-room group appears.
#pragma once

#include "engine/steps/converter_base.h"
#include "engine/steps/step_frame.h"

class CConverter_3_12 : public CConverterBase {
 public:
  CConverter_3_12(mixer_session::SqliteConection* connection, ISessionInfo* session_info);

  int GetChainIndex() override { return 13; }
  int GetRequiredAppType() override { return 0; }
  StepVersions GetVersions() override;
  // Both directions refuse a Pavane target before anything is changed; both
  // commit in the middle, so a later failure keeps the group conversion.
  void Upgrade() override;
  void Downgrade() override;

 private:
  void Upgrade_3_11_to_3_12(StepFrame& frame);
  void Downgrade_3_12_to_3_11(StepFrame& frame);
};
