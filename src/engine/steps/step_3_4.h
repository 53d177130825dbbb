// Step 3.4: 3.3.0.0 <-> 3.4.0.0, the four-part version and snapshot ext_id.
#pragma once

#include "engine/steps/converter_base.h"

// Position 5 in the chain. The 3.5 step that follows returns 6 and is registered under 6.
class CConverter_3_4 : public CConverterBase {
 public:
  CConverter_3_4(mixer_session::SqliteConection* connection, ISessionInfo* session_info);

  int GetChainIndex() override { return 5; }
  int GetRequiredAppType() override { return 0; }
  StepVersions GetVersions() override;
  void Upgrade() override;
  void Downgrade() override;
};
