// Step 3.7: 3.6.0.0 <-> 3.7.0.0, a version change only.
#pragma once

#include "engine/steps/version_only_step.h"

// Upgrade and Downgrade come from CVersionOnlyStep. This class supplies only its chain position,
// 8, and its version pair.
class CConverter_3_7 : public CVersionOnlyStep {
 public:
  CConverter_3_7(mixer_session::SqliteConection* connection, ISessionInfo* session_info);

  int GetChainIndex() override { return 8; }
  StepVersions GetVersions() override;
};
