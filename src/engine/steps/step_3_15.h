// Step 3.15: 3.14.0.1 <-> 3.15.0.3, one ownership level per device.
#pragma once

#include "engine/steps/converter_base.h"

class CConverter_3_15 : public CConverterBase {
 public:
  CConverter_3_15(mixer_session::SqliteConection* connection, ISessionInfo* session_info);

  int GetChainIndex() override { return 16; }
  int GetRequiredAppType() override { return 0; }
  StepVersions GetVersions() override;
  void Upgrade() override;
  void Downgrade() override;

 private:
  // Called only from inside the step frame that Upgrade sets up.
  void Upgrade_3_14_to_3_15();
  void Downgrade_3_15_to_3_14();
};
