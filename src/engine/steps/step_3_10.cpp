// Migration 3.9.0.0 -> 3.10.0.0 and back: only the version in `info` changes.
#include "engine/steps/step_3_10.h"

#include "engine/steps/step_registry.h"

namespace {
const SchemaVersion kLow(3, 9, 0, 0);
const SchemaVersion kHigh(3, 10, 0, 0);
}  // namespace

CConverter_3_10::CConverter_3_10(mixer_session::SqliteConection* connection,
                                 ISessionInfo* session_info)
    : CVersionOnlyStep(connection, session_info) {}

StepVersions CConverter_3_10::GetVersions() { return {kLow, kHigh}; }

KO_REGISTER_STEP(CConverter_3_10, 11);
