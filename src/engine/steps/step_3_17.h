// Step 3.17: 3.16.0.2 <-> 3.17.0.0, a version change only.
#pragma once

#include "engine/steps/version_only_step.h"

// Declares only GetVersions and its chain index; the version change itself comes from
// CVersionOnlyStep.
class CConverter_3_17 : public CVersionOnlyStep {
 public:
  CConverter_3_17(mixer_session::SqliteConection* connection, ISessionInfo* session_info);

  // Matches the 18 passed to KO_REGISTER_STEP.
  int GetChainIndex() override { return 18; }
  StepVersions GetVersions() override;
};
