// Migration 3.6.0.0 -> 3.7.0.0 and back: only the version in `info` changes.
#include "engine/steps/step_3_7.h"

#include "engine/steps/step_registry.h"

namespace {
const SchemaVersion kLow(3, 6, 0, 0);
const SchemaVersion kHigh(3, 7, 0, 0);
}  // namespace

CConverter_3_7::CConverter_3_7(mixer_session::SqliteConection* connection,
                               ISessionInfo* session_info)
    : CVersionOnlyStep(connection, session_info) {}

StepVersions CConverter_3_7::GetVersions() { return {kLow, kHigh}; }

KO_REGISTER_STEP(CConverter_3_7, 8);
