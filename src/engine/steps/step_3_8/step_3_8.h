// Step 3.8: 3.7.0.0 <-> 3.8.0.0, 24 aux buses for consoles above 16 inputs.
#pragma once

#include "engine/steps/converter_base.h"

class CConverter_3_8 : public CConverterBase {
 public:
  CConverter_3_8(mixer_session::SqliteConection* connection, ISessionInfo* session_info);

  // Position 9 in the step chain, the same number step_3_8.cpp passes to KO_REGISTER_STEP.
  int GetChainIndex() override { return 9; }
  int GetRequiredAppType() override { return 0; }
  StepVersions GetVersions() override;
  void Upgrade() override;
  void Downgrade() override;
};
