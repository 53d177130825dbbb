// Schema step 3.12.0.1 <-> 3.13.0.1
//
// Upgrade:   snapshots gain the tempo-synchronisation flag sync_tempo (off).
// Downgrade: the flag is dropped again.
#include "engine/steps/step_3_13.h"

#include "common/sql_utils.h"
#include "engine/steps/step_frame.h"
#include "engine/steps/step_registry.h"
#include "engine/steps/table_rebuild.h"
#include "engine/steps/table_forms.h"

namespace {

// kHigh is recorded after an upgrade and kLow after a downgrade; GetVersions returns the pair.
const SchemaVersion kLow(3, 12, 0, 1);
const SchemaVersion kHigh(3, 13, 0, 1);

// ---- Upgrade 3.12 -> 3.13 ---------------------------------------------------

const char kCreateNewSnapshot[] =
    "CREATE TABLE NEW_snapshot ( " KO_SNAPSHOT_3_4_COLUMNS
    "sync_tempo boolean DEFAULT 0, " KO_SNAPSHOT_3_4_CONSTRAINTS;

// sync_tempo is written as the literal 0 for every copied snapshot rather than left to the column
// default.
const char kCopyIntoNewSnapshot[] =
    "INSERT INTO NEW_snapshot (id, ext_id, number, name, note, info, tempo, sync_tempo)  "
    "SELECT id, ext_id, number, name, note, info, tempo, 0 FROM snapshot";


// ---- Downgrade 3.13 -> 3.12 -------------------------------------------------

// The form step 3.4 writes.
const char kCreateOldSnapshot[] =
    "CREATE TABLE OLD_snapshot ( " KO_SNAPSHOT_3_4_COLUMNS KO_SNAPSHOT_3_4_CONSTRAINTS;

// Only the seven shared columns are copied back, so every sync_tempo value is lost going down.
const char kCopyIntoOldSnapshot[] =
    "INSERT INTO OLD_snapshot (id, ext_id, number, name, note, info, tempo)  "
    "SELECT id, ext_id, number, name, note, info, tempo FROM snapshot";

const char kRenameOldSnapshot[] = "ALTER TABLE OLD_snapshot RENAME TO snapshot";

// ---- Both directions --------------------------------------------------------

const char kDropSnapshot[] = "DROP TABLE snapshot";

}  // namespace

CConverter_3_13::CConverter_3_13(mixer_session::SqliteConection* connection,
                                 ISessionInfo* session_info)
    : CConverterBase(connection, session_info) {}

StepVersions CConverter_3_13::GetVersions() {
  return {kLow, kHigh};
}

void CConverter_3_13::Upgrade() {
  // The frame handed over by RunStepFrame is ignored; this step needs no state from it.
  RunStepFrame(*this, [this](StepFrame&) { Upgrade_3_12_to_3_13(); });
}

void CConverter_3_13::Downgrade() {
  RunStepFrame(*this, [this](StepFrame&) { Downgrade_3_13_to_3_12(); });
}

void CConverter_3_13::Upgrade_3_12_to_3_13() {
  sqlite3* const db = this->db();
  // The old snapshot table is dropped only after its rows are in NEW_snapshot, and Finish comes
  // after that drop.
  TableRebuild snapshot(db, kCreateNewSnapshot, "NEW_snapshot", "snapshot");
  mixer_session::exec_statement(db, kCopyIntoNewSnapshot);
  mixer_session::exec_statement(db, kDropSnapshot);
  snapshot.Finish();
  UpdateVersion(kHigh, DB_MIxer34);
}

void CConverter_3_13::Downgrade_3_13_to_3_12() {
  sqlite3* const db = this->db();
  // Create, copy, drop, rename: the rename needs the name snapshot to be free, so it must follow
  // the drop.
  mixer_session::exec_statement(db, kCreateOldSnapshot);
  mixer_session::exec_statement(db, kCopyIntoOldSnapshot);
  mixer_session::exec_statement(db, kDropSnapshot);
  mixer_session::exec_statement(db, kRenameOldSnapshot);
  // The version goes back to kLow only once snapshot has its 3.12 form again.
  UpdateVersion(kLow, DB_MIxer34);
}

// Registered as 14, the same index GetChainIndex returns.
KO_REGISTER_STEP(CConverter_3_13, 14);
