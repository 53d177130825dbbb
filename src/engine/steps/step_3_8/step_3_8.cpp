// Migration 3.7.0.0 -> 3.8.0.0 and back.
//
// Upgrade:   the monitor pass (CAddedMonitors).
// Downgrade: version only; monitors added on the way up stay.
#include "engine/steps/step_3_8/step_3_8.h"

#include "engine/steps/step_3_8/added_monitors.h"
#include "engine/steps/step_frame.h"
#include "engine/steps/step_registry.h"

namespace {
const SchemaVersion kLow(3, 7, 0, 0);
const SchemaVersion kHigh(3, 8, 0, 0);
}  // namespace

CConverter_3_8::CConverter_3_8(mixer_session::SqliteConection* connection,
                               ISessionInfo* session_info)
    : CConverterBase(connection, session_info) {}

StepVersions CConverter_3_8::GetVersions() { return {kLow, kHigh}; }

void CConverter_3_8::Upgrade() {
  RunStepFrame(*this, [&](StepFrame&) {
    Converter_3_8::CAddedMonitors(*connection_).Run();
    UpdateVersion(kHigh, DB_MIxer34);
  });
}

void CConverter_3_8::Downgrade() {
  RunStepFrame(*this, [&](StepFrame&) { UpdateVersion(kLow, DB_MIxer34); });
}

KO_REGISTER_STEP(CConverter_3_8, 9);
