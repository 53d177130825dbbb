// Step 3.13: 3.12.0.1 <-> 3.13.0.1, the snapshots' tempo-synchronisation flag.
#pragma once

#include "engine/steps/converter_base.h"

class CConverter_3_13 : public CConverterBase {
 public:
  CConverter_3_13(mixer_session::SqliteConection* connection, ISessionInfo* session_info);

  // Matches the 14 passed to KO_REGISTER_STEP; step 3.14 uses 15.
  int GetChainIndex() override { return 14; }
  int GetRequiredAppType() override { return 0; }
  StepVersions GetVersions() override;
  void Upgrade() override;
  void Downgrade() override;

 private:
  // Neither takes the StepFrame; Upgrade and Downgrade run them inside RunStepFrame.
  void Upgrade_3_12_to_3_13();
  void Downgrade_3_13_to_3_12();
};
