// Base of the schema steps whose two directions change nothing but the
// version in table `info` (steps 3.7, 3.10 and 3.17). Each direction runs in
// the step frame and writes the step's own high (up) or low (down) version;
// a derived step gives only its chain index and versions:
//
//   class CConverter_3_17 : public CVersionOnlyStep {
//    public:
//     using CVersionOnlyStep::CVersionOnlyStep;
//     int GetChainIndex() override { return 18; }
//     StepVersions GetVersions() override { return {{3, 16, 0, 2}, {3, 17, 0, 0}}; }
//   };
#pragma once

#include "engine/steps/converter_base.h"

class CVersionOnlyStep : public CConverterBase {
 public:
  CVersionOnlyStep(mixer_session::SqliteConection* connection, ISessionInfo* session_info);

  int GetRequiredAppType() override { return 0; }
  void Upgrade() override;
  void Downgrade() override;
};
