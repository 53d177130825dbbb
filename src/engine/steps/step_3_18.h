// Step 3.18: 3.17.0.0 <-> 3.18.0.1, chainers join a processing group of the
// audio-network server device.
#pragma once

#include "engine/steps/converter_base.h"

class CConverter_3_18 : public CConverterBase {
 public:
  CConverter_3_18(mixer_session::SqliteConection* connection, ISessionInfo* session_info);

  int GetChainIndex() override { return 19; }
  int GetRequiredAppType() override { return 0; }
  StepVersions GetVersions() override;
  void Upgrade() override;
  void Downgrade() override;

 private:
  void Upgrade_3_17_to_3_18();
  void Downgrade_3_18_to_3_17();
};
