// Step 3.14: 3.13.0.1 <-> 3.14.0.1, mixer settings move from a fixed sample
// rate and buffer size to the server device's buffer modes.
#pragma once

#include "engine/steps/converter_base.h"

class CConverter_3_14 : public CConverterBase {
 public:
  CConverter_3_14(mixer_session::SqliteConection* connection, ISessionInfo* session_info);

  int GetChainIndex() override { return 15; }
  int GetRequiredAppType() override { return 0; }
  StepVersions GetVersions() override;
  void Upgrade() override;
  void Downgrade() override;

 private:
  void Upgrade_3_13_to_3_14();
  void RemoveRoutesToMissingChainerInputs();
  void Downgrade_3_14_to_3_13();
};
