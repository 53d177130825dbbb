// Step 3.5: 3.4.0.0 <-> 3.5.0.0.
#pragma once

#include "engine/steps/converter_base.h"

class CConverter_3_5 : public CConverterBase {
 public:
  CConverter_3_5(mixer_session::SqliteConection* connection, ISessionInfo* session_info);

  int GetChainIndex() override { return 6; }
  int GetRequiredAppType() override { return 0; }
  StepVersions GetVersions() override;
  void Upgrade() override;
  void Downgrade() override;

  // num_tracks of track type 2; throws when config_info has no such row.
  int GetCurrentNumberOfAuxChainers();
};
