// Step 3.3: 3.2.0.0 <-> 3.3.0.0.
#pragma once

#include "engine/steps/converter_base.h"

class CConverter_3_3 : public CConverterBase {
 public:
  CConverter_3_3(mixer_session::SqliteConection* connection, ISessionInfo* session_info);

  int GetChainIndex() override { return 4; }
  int GetRequiredAppType() override { return 0; }
  StepVersions GetVersions() override;
  void Upgrade() override;
  void Downgrade() override;
};
