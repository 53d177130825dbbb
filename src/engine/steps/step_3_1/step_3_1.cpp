// Migration 2.18.0.0 -> 3.1.0.0 and back.
#include "engine/steps/step_3_1/step_3_1.h"

#include "engine/steps/step_3_1/step_3_1_body.h"
#include "engine/steps/step_frame.h"
#include "engine/steps/step_registry.h"

namespace {
const SchemaVersion kLow(2, 18, 0, 0);
const SchemaVersion kHigh(3, 1, 0, 0);
}  // namespace

CConverter_3_1::CConverter_3_1(mixer_session::SqliteConection* connection,
                               ISessionInfo* session_info)
    : CConverterBase(connection, session_info) {}

StepVersions CConverter_3_1::GetVersions() { return {kLow, kHigh}; }

// Runs the body and then writes 3.1 into info inside one RunStepFrame call. The Orca layout takes
// only major and minor, so 3 and 1 are written.
void CConverter_3_1::Upgrade() {
  RunStepFrame(*this, [&](StepFrame&) {
    step_3_1::UpgradeBody(*connection_);
    UpdateVersion(kHigh, DB_Orca);
  });
}

void CConverter_3_1::Downgrade() {
  RunStepFrame(*this, [&](StepFrame&) {
    // Whether recall_safe_hot_plugins exists is checked before the body runs, and the body drops
    // it only when present.
    step_3_1::DowngradeBody(*connection_, TableExists("recall_safe_hot_plugins"));
    UpdateVersion(kLow, DB_Orca);
  });
}

KO_REGISTER_STEP(CConverter_3_1, 2);
