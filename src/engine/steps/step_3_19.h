// Step 3.19: 3.18.0.1 <-> 3.19.0.4, the remote-lock setting leaves the mixer
// settings; going down, server devices assigned above 1 are removed.
#pragma once

#include "engine/steps/converter_base.h"

class StepFrame;

class CConverter_3_19 : public CConverterBase {
 public:
  CConverter_3_19(mixer_session::SqliteConection* connection, ISessionInfo* session_info);

  int GetChainIndex() override { return 20; }
  int GetRequiredAppType() override { return 0; }
  StepVersions GetVersions() override;
  void Upgrade() override;
  void Downgrade() override;

 private:
  void Upgrade_3_18_to_3_19();
  void Downgrade_3_19_to_3_18(StepFrame& frame);
};
