// Step 3.11: 3.10.0.0 <-> 3.11.0.0, the "Remote Console" load option.
#pragma once

#include "engine/steps/converter_base.h"

class CConverter_3_11 : public CConverterBase {
 public:
  CConverter_3_11(mixer_session::SqliteConection* connection, ISessionInfo* session_info);

  // Chain index 12, as registered in step_3_11.cpp.
  int GetChainIndex() override { return 12; }
  int GetRequiredAppType() override { return 0; }
  StepVersions GetVersions() override;
  void Upgrade() override;
  // Moves sessions off option 5 and deletes it before writing 3.10.0.0.
  void Downgrade() override;
};
