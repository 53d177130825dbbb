// Migration 3.10.0.0 -> 3.11.0.0 and back.
//
// Upgrade:   load option 5 "Remote Console" is added (after the version is
//            written: the one body that does not end with it).
// Downgrade: sessions set to it fall back to option 0, and the option goes.
#include "engine/steps/step_3_11.h"

#include "common/sql_utils.h"
#include "engine/steps/step_frame.h"
#include "engine/steps/step_registry.h"

namespace {

const SchemaVersion kLow(3, 10, 0, 0);
const SchemaVersion kHigh(3, 11, 0, 0);

// ---- Upgrade 3.10 -> 3.11 ---------------------------------------------------
constexpr const char* kInsertRemoteConsole =
    "INSERT INTO mixer_settings_load_session_opt ( id, name) VALUES (5, 'Remote Console')";

// ---- Downgrade 3.11 -> 3.10 -------------------------------------------------
constexpr const char* kResetRemoteConsoleSetting =
    "UPDATE mixer_settings SET load_session_opt = 0 WHERE load_session_opt = 5";
constexpr const char* kDeleteRemoteConsole =
    "delete from mixer_settings_load_session_opt where id = 5";

}  // namespace

CConverter_3_11::CConverter_3_11(mixer_session::SqliteConection* connection,
                                 ISessionInfo* session_info)
    : CConverterBase(connection, session_info) {}

StepVersions CConverter_3_11::GetVersions() { return {kLow, kHigh}; }

void CConverter_3_11::Upgrade() {
  RunStepFrame(*this, [&](StepFrame&) {
    UpdateVersion(kHigh, DB_MIxer34);
    mixer_session::exec_statement(db(), kInsertRemoteConsole);
  });
}

void CConverter_3_11::Downgrade() {
  RunStepFrame(*this, [&](StepFrame&) {
    mixer_session::exec_statement(db(), kResetRemoteConsoleSetting);
    mixer_session::exec_statement(db(), kDeleteRemoteConsole);
    UpdateVersion(kLow, DB_MIxer34);
  });
}

KO_REGISTER_STEP(CConverter_3_11, 12);
