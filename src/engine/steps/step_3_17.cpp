// Schema step 3.16.0.2 <-> 3.17.0.0
//
// Upgrade and downgrade: only the version in `info` changes.
#include "engine/steps/step_3_17.h"

#include "engine/steps/step_registry.h"

namespace {

const SchemaVersion kLow(3, 16, 0, 2);
const SchemaVersion kHigh(3, 17, 0, 0);

}  // namespace

CConverter_3_17::CConverter_3_17(mixer_session::SqliteConection* connection,
                                 ISessionInfo* session_info)
    : CVersionOnlyStep(connection, session_info) {}

StepVersions CConverter_3_17::GetVersions() { return {kLow, kHigh}; }

KO_REGISTER_STEP(CConverter_3_17, 18);
