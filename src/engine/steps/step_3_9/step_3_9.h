// Step 3.9: 3.8.0.0 <-> 3.9.0.0, internal assignments as table rows.
#pragma once

#include <cstdint>

#include "engine/steps/converter_base.h"

class CConverter_3_9 : public CConverterBase {
 public:
  CConverter_3_9(mixer_session::SqliteConection* connection, ISessionInfo* session_info);

  int GetChainIndex() override { return 10; }
  int GetRequiredAppType() override { return 0; }
  StepVersions GetVersions() override;
  void Upgrade() override;
  void Downgrade() override;
};

// The smallest allowed processing buffer size (40, 56, 80, 112, 160, 224) not
// below `size` taken as unsigned, else 224.
int32_t SnapProcessingBufferSize(int32_t size);
