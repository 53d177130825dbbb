// Step 3.2: 3.1.0.0 <-> 3.2.0.0 (console sessions only).
#pragma once

#include "engine/steps/converter_base.h"

class CConverter_3_2 : public CConverterBase {
 public:
  CConverter_3_2(mixer_session::SqliteConection* connection, ISessionInfo* session_info);

  int GetChainIndex() override { return 3; }
  int GetRequiredAppType() override { return 1; }
  StepVersions GetVersions() override;
  void Upgrade() override;
  void Downgrade() override;
};
