// Migration 3.3.0.0 -> 3.4.0.0 and back.
//
// Upgrade:   info gains revision and patch; snapshots gain ext_id, filled for
//            rack sessions (target type 2) from the rack import's snapshot
//            numbers, or from `number` when there was no import;
//            snapshot_floating_window goes; aux chain presets take the 3.4
//            form.
// Downgrade: info and snapshot lose the columns (ext_id is lost); the
//            floating-window table comes back empty; chain presets stay.
#include "engine/steps/step_3_4.h"

#include <cstdint>
#include <map>

#include "common/sql_utils.h"
#include "engine/api/conversion_state.h"
#include "engine/presets/preset_passes.h"
#include "engine/presets/preset_table.h"
#include "engine/steps/step_frame.h"
#include "engine/steps/step_registry.h"
#include "engine/steps/table_rebuild.h"
#include "engine/steps/table_forms.h"
#include "rack_import/tiercel_prd9i_converter.h"

namespace {

// Upgrade stamps kHigh with DB_MIxer34, while Downgrade stamps kLow with DB_Orca.
const SchemaVersion kLow(3, 3, 0, 0);
const SchemaVersion kHigh(3, 4, 0, 0);
// Only Upgrade runs a preset pass for this cluster type. Downgrade runs none, so the converted
// chain presets keep their 3.4 form.
constexpr int kAuxClusterType = 2;
// The shared-pointer slot through which Upgrade looks for the rack import's snapshot-number map,
// and which it clears after use.
constexpr int kSnapshotNumberMapSlot = 0;

// ---- Upgrade 3.3 -> 3.4 -----------------------------------------------------
constexpr const char* kCreateInfo_3_4 =
    "CREATE TABLE v_3_4_info ( "
    "id integer NOT NULL PRIMARY KEY, "
    "application_type text NOT NULL DEFAULT '', "
    "schema_version_major integer NOT NULL, "
    "schema_version_minor integer NOT NULL, "
    "schema_version_revision integer DEFAULT 0, "
    "schema_version_patch integer, "
    "session_notes text DEFAULT '' )";
// Only the row with id 0 is copied, and it is written as id 0. The version is written as 3, 4, 0,
// 0 rather than copied, and any other info rows are dropped.
constexpr const char* kCopyInfoUp =
    "INSERT INTO v_3_4_info (    id,    application_type,    schema_version_major,    "
    "schema_version_minor,    schema_version_revision,    schema_version_patch,    "
    "session_notes ) SELECT   0,    application_type,    3,    4,    0,    0,    session_notes  "
    "FROM info WHERE id==0;";
constexpr const char* kCreateSnapshot_3_4 =
    "CREATE TABLE v_3_4_snapshot ( " KO_SNAPSHOT_3_4_COLUMNS KO_SNAPSHOT_3_4_CONSTRAINTS;
// ext_id is not in the list; Upgrade fills it afterwards only for the target type it checks.
constexpr const char* kCopySnapshotUp =
    "INSERT INTO v_3_4_snapshot ( id, number, name, note, info, tempo ) "
    "SELECT id, number, name, note, info, tempo FROM snapshot";
constexpr const char* kDropSnapshotFloatingWindow = "DROP TABLE snapshot_floating_window";
// Parameters are bound by position: 1 is the ext_id value and 2 is the snapshot id.
constexpr const char* kSetExtIdFromRack = "UPDATE snapshot SET ext_id = :in_ext_id WHERE id = :in_id";
// Snapshots with a negative number are left untouched by this statement.
constexpr const char* kSetExtIdFromNumber = "UPDATE snapshot SET ext_id = number WHERE number >= 0";

// ---- Downgrade 3.4 -> 3.3 ---------------------------------------------------
constexpr const char* kCreateInfo_3_3 =
    "CREATE TABLE v_3_3_info ( "
    "id integer NOT NULL PRIMARY KEY, "
    "application_type text NOT NULL DEFAULT '', "
    "schema_version_major integer NOT NULL, "
    "schema_version_minor integer NOT NULL, "
    "session_notes text DEFAULT '' )";
// The copy writes the version as 3, 3 and keeps only application_type and session_notes from row
// 0.
constexpr const char* kCopyInfoDown =
    "INSERT INTO v_3_3_info (    id,    application_type,    schema_version_major,    "
    "schema_version_minor,    session_notes ) SELECT   0,    application_type,    3,    3,    "
    "session_notes  FROM info WHERE id==0;";
constexpr const char* kRenameInfoDown = "ALTER TABLE v_3_3_info RENAME TO info";
constexpr const char* kCreateSnapshot_3_3 =
    "CREATE TABLE v_3_3_snapshot ( "
    "id integer NOT NULL PRIMARY KEY, "
    "number integer NOT NULL, "
    "name text, "
    "note text, "
    "info text, "
    "tempo double NOT NULL DEFAULT 120, "
    "CONSTRAINT Idx_snapshot_number UNIQUE ( number ) )";
// ext_id is not copied, so its values are lost on the way down.
constexpr const char* kCopySnapshotDown =
    "INSERT INTO v_3_3_snapshot ( id, number, name, note, info, tempo ) "
    "SELECT id, number, name, note, info, tempo FROM snapshot";
constexpr const char* kRenameSnapshotDown = "ALTER TABLE v_3_3_snapshot RENAME TO snapshot";
// As step 3.1 creates it.
using table_forms::kCreateSnapshotFloatingWindow;

// ---- Both directions --------------------------------------------------------
constexpr const char* kDropInfo = "DROP TABLE info";
constexpr const char* kDropSnapshot = "DROP TABLE snapshot";

void ExecAll(sqlite3* db, std::initializer_list<const char*> statements) {
  for (const char* sql : statements) mixer_session::exec_statement(db, sql);
}

}  // namespace

CConverter_3_4::CConverter_3_4(mixer_session::SqliteConection* connection,
                               ISessionInfo* session_info)
    : CConverterBase(connection, session_info) {}

StepVersions CConverter_3_4::GetVersions() { return {kLow, kHigh}; }

void CConverter_3_4::Upgrade() {
  RunStepFrame(*this, [&](StepFrame&) {
    CreateRefCountIndexes();
    {
      // The new table is built under v_3_4_info. Finish runs only after the copy and the drop of
      // info, so the name is free by then.
      TableRebuild info(db(), kCreateInfo_3_4, "v_3_4_info", "info");
      ExecAll(db(), {kCopyInfoUp, kDropInfo});
      info.Finish();
      TableRebuild snapshot(db(), kCreateSnapshot_3_4, "v_3_4_snapshot", "snapshot");
      ExecAll(db(), {kCopySnapshotUp, kDropSnapshot});
      snapshot.Finish();
    }
    ExecAll(db(), {kDropSnapshotFloatingWindow});

    // ext_id is filled only for this target type; any other session keeps whatever ext_id the new
    // form gives it.
    if (session_info_->GetTargetApplicationType() == eTiercelAppType) {
      auto* numbers = static_cast<const SnapshotNumberMapType*>(GetSharedPointer(kSnapshotNumberMapSlot));
      if (numbers != nullptr) {
        mixer_session::SqlStmtPtr stmt = mixer_session::SqlStmt::create(db(), kSetExtIdFromRack);
        // Each map entry sets one snapshot. For example, the entry {12 → 4} writes ext_id 4 into
        // the snapshot with id 12. An id missing from the table updates nothing.
        for (const auto& [snapshot_id, rack_number] : *numbers) {
          stmt->bind_int(1, rack_number);
          stmt->bind_int(2, snapshot_id);
          stmt->step_done();
          stmt->reset();
        }
        // The statement is finalized before the slot is cleared, so nothing from the map is still
        // in use.
        stmt.reset();
        // The map stays with the rack import; only this conversion's hand-over ends.
        SetSharedPointer(kSnapshotNumberMapSlot, nullptr);
      } else {
        // With no map handed over, each snapshot numbered 0 or higher takes its own number as
        // ext_id.
        mixer_session::exec_statement(db(), kSetExtIdFromNumber);
      }
    }

    // The direction flag true converts the aux chain presets to the 3.4 form.
    RunPresetPass(*connection_, kAuxClusterType, true, PresetConverter::PairPresets_3_4);
    UpdateVersion(kHigh, DB_MIxer34);
  });
}

void CConverter_3_4::Downgrade() {
  RunStepFrame(*this, [&](StepFrame&) {
    // Info and snapshot are each rebuilt: create, copy, drop, rename. snapshot_floating_window
    // then comes back in its 3.1 form with no rows.
    ExecAll(db(), {kCreateInfo_3_3, kCopyInfoDown, kDropInfo, kRenameInfoDown, kCreateSnapshot_3_3,
                   kCopySnapshotDown, kDropSnapshot, kRenameSnapshotDown,
                   kCreateSnapshotFloatingWindow});
    UpdateVersion(kLow, DB_Orca);
  });
}

// Registered with 5, the chain position of this step.
KO_REGISTER_STEP(CConverter_3_4, 5);
