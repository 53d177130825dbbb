// Step 3.20: 3.19.0.4 <-> 3.20.0.6, one plug-in snapshot state per plug,
// snapshot and setup, and the file history table.
#pragma once

#include "engine/steps/converter_base.h"

class CConverter_3_20 : public CConverterBase {
 public:
  CConverter_3_20(mixer_session::SqliteConection* connection, ISessionInfo* session_info);

  int GetChainIndex() override { return 21; }
  int GetRequiredAppType() override { return 0; }
  StepVersions GetVersions() override;
  void Upgrade() override;
  void Downgrade() override;

 private:
  void Upgrade_3_19_to_3_20();
  void Downgrade_3_20_to_3_19();
};
