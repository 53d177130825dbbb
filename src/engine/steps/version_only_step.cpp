/*
 * Each direction runs RunStepFrame with a body that only calls UpdateVersion. Upgrade writes the
 * step's high version and Downgrade its low one, each read from GetVersions before the frame
 * opens.
 */
#include "engine/steps/version_only_step.h"

#include "engine/steps/step_frame.h"

CVersionOnlyStep::CVersionOnlyStep(mixer_session::SqliteConection* connection,
                                   ISessionInfo* session_info)
    : CConverterBase(connection, session_info) {}

void CVersionOnlyStep::Upgrade() {
  const SchemaVersion high = GetVersions().high;
  RunStepFrame(*this, [&](StepFrame&) { UpdateVersion(high, DB_MIxer34); });
}

void CVersionOnlyStep::Downgrade() {
  const SchemaVersion low = GetVersions().low;
  RunStepFrame(*this, [&](StepFrame&) { UpdateVersion(low, DB_MIxer34); });
}
