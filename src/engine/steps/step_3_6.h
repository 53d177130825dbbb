// Step 3.6: 3.5.0.0 <-> 3.6.0.0, the sources of routes into the outputs.
#pragma once

#include "engine/steps/converter_base.h"

class CConverter_3_6 : public CConverterBase {
 public:
  CConverter_3_6(mixer_session::SqliteConection* connection, ISessionInfo* session_info);

  int GetChainIndex() override { return 7; }
  int GetRequiredAppType() override { return 0; }
  StepVersions GetVersions() override;
  void Upgrade() override;
  void Downgrade() override;
};

// The source fields a route into the outputs gets back on the way down.
struct OutputRouteSource {
  int section_type;
  int control_id;
  int asgn_type;
};

// The row of the source-assignment table for a stored value of chain-preset
// parameter 379. The value counts as truncated toward zero; a value that is
// not finite or has no int form falls to the "any other" row.
OutputRouteSource SourceFromParameter379(double value);
