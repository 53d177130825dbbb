// Step 3.10: 3.9.0.0 <-> 3.10.0.0, a version change only.
#pragma once

#include "engine/steps/version_only_step.h"

class CConverter_3_10 : public CVersionOnlyStep {
 public:
  CConverter_3_10(mixer_session::SqliteConection* connection, ISessionInfo* session_info);

  // The same chain index that step_3_10.cpp passes to KO_REGISTER_STEP.
  int GetChainIndex() override { return 11; }
  StepVersions GetVersions() override;
};
