// Schema step 3.19.0.4 <-> 3.20.0.6
//
// Upgrade:   snapshot_plugin becomes unique per (plug, snapshot, setup);
//            duplicates are dropped (the finishing recount fixes the preset
//            reference counts). Table file_history appears.
// Downgrade: the uniqueness goes, so does file_history, and snapshot
//            assignments from cue to matrix objects are deleted.
#include "engine/steps/step_3_20.h"

#include "common/sql_utils.h"
#include "engine/steps/step_frame.h"
#include "engine/steps/step_registry.h"
#include "engine/steps/table_forms.h"

namespace {

// Upgrade stamps kHigh and Downgrade stamps kLow, both with DB_MIxer34.
const SchemaVersion kLow(3, 19, 0, 4);
const SchemaVersion kHigh(3, 20, 0, 6);

// Both directions run this only after the replacement table holds every row.
const char kDropSnapshotPlugin[] = "DROP  TABLE snapshot_plugin";

// Indexes of snapshot_plugin, in creation order; the (plug, setup, snapshot)
// index exists only below 3.20, where no unique constraint covers it.
const char kIndexScenePlugin[] =
    "CREATE INDEX IF NOT EXISTS idx_scene_plugin ON snapshot_plugin ( plug_id );";
const char kIndexScenePlugin2[] =
    "CREATE INDEX IF NOT EXISTS idx_scene_plugin_2 ON snapshot_plugin ( preset_id );";
const char kIndexSnapshotPlugin[] =
    "CREATE INDEX IF NOT EXISTS idx_snapshot_plugin ON snapshot_plugin ( snapshot_id );";
const char kIndexSnapshotPlugin0[] =
    "CREATE INDEX IF NOT EXISTS idx_snapshot_plugin_0 ON snapshot_plugin ( setup_type_id );";
// Only kDowngradeIndexes creates this index. Above 3.20 the UNIQUE constraint on (plug, snapshot,
// setup) carries its own index.
const char kIndexPlugSetupSnapshot[] =
    "CREATE INDEX IF NOT EXISTS idx_snapshot_plugin__plug_id__setup_type_id__snapshot_id "
    "ON snapshot_plugin ( plug_id, setup_type_id, snapshot_id );";
// As step 3.16 adds it.
using table_forms::kIndexSnapshotPluginSnapshotAndPlug;

// ---- Upgrade 3.19 -> 3.20 ---------------------------------------------------

const char kCreateNewSnapshotPlugin[] =
    "CREATE TABLE NEW_snapshot_plugin ( "
    "id integer NOT NULL PRIMARY KEY, "
    "plug_id integer NOT NULL, "
    "preset_id integer NOT NULL, "
    "snapshot_id integer NOT NULL, "
    "setup_type_id integer NOT NULL, "
    "bypass boolean NOT NULL, "
    "mute boolean NOT NULL, "
    "docked boolean NOT NULL DEFAULT true, "
    "fw_posx integer DEFAULT -9999, "
    "fw_posy integer DEFAULT -9999, "
    "fw_always_on_top boolean DEFAULT false, "
    "CONSTRAINT idx_snapshot_plugin__plug_id__snapshot_id__setup_type_id UNIQUE ( plug_id, snapshot_id, setup_type_id ), "
    "FOREIGN KEY ( plug_id ) REFERENCES plug( id ) ON DELETE CASCADE ON UPDATE CASCADE, "
    "FOREIGN KEY ( preset_id ) REFERENCES plugin_preset( id ) ON DELETE CASCADE ON UPDATE CASCADE, "
    "FOREIGN KEY ( snapshot_id ) REFERENCES snapshot( id ) ON DELETE CASCADE ON UPDATE CASCADE, "
    "FOREIGN KEY ( setup_type_id ) REFERENCES setup_type( id ) ON DELETE CASCADE ON UPDATE CASCADE )";

// One row per group, as SQLite's grouping without aggregates picks it.
const char kCopyIntoNewSnapshotPlugin[] =
    "INSERT INTO NEW_snapshot_plugin SELECT * FROM snapshot_plugin GROUP BY plug_id, snapshot_id, setup_type_id";
// Sessions rarely hold duplicates: every row is copied in row order, which
// yields the same rows as the grouping copy without its sort. Only when the
// unique constraint refuses a row (the statement's rows are then undone) is
// the grouping copy made instead.
const char kCopyEveryRowIntoNewSnapshotPlugin[] =
    "INSERT INTO NEW_snapshot_plugin SELECT * FROM snapshot_plugin ORDER BY id";

// False when a duplicate state stopped the row-order copy.
bool CopyEveryRowUnlessDuplicated(sqlite3* db) {
  // The caller runs this against the freshly created, still empty NEW_snapshot_plugin.
  mixer_session::SqlStmtPtr copy = mixer_session::SqlStmt::create(db, kCopyEveryRowIntoNewSnapshotPlugin);
  try {
    copy->step_done();
    return true;
  } catch (const mixer_session::sqlite_stmt_error&) {
    // Only a UNIQUE refusal falls back. The extended code separates it from NOT NULL, foreign-key
    // or other failures, which propagate.
    if (sqlite3_extended_errcode(db) != SQLITE_CONSTRAINT_UNIQUE) throw;
  }
  // When the caller sees false, it runs the grouping copy into the table the failed statement left
  // empty.
  return false;
}

// This runs after the old table is dropped, so the name snapshot_plugin is free.
const char kRenameNewSnapshotPlugin[] = "ALTER TABLE NEW_snapshot_plugin RENAME TO snapshot_plugin";

// The dropped table took its indexes with it, so they are recreated here. The (plug, setup,
// snapshot) index is left out because the UNIQUE constraint covers those columns.
const char* const kUpgradeIndexes[] = {
    kIndexScenePlugin, kIndexScenePlugin2, kIndexSnapshotPlugin, kIndexSnapshotPlugin0,
    kIndexSnapshotPluginSnapshotAndPlug,
};

// When an insert omits time, it is set to the local time of that insert.
const char kCreateFileHistory[] =
    "CREATE TABLE file_history (    id                   integer NOT NULL  PRIMARY KEY  ,   "
    "time                 datetime NOT NULL DEFAULT (datetime('now','localtime')) ,   "
    "event                varchar(100) NOT NULL    ,   description          varchar(120)      );";

// ---- Downgrade 3.20 -> 3.19 -------------------------------------------------

constexpr int kCueObjectType = 7;
// Bound with kCueObjectType into the delete below. Only assignments from an object of the first
// type to one of the second are removed.
constexpr int kMatrixObjectType = 6;

// The named parameters :_Cue and :_Matrix are bound by position, 1 and 2, in the order they
// appear.
const char kDeleteCueToMatrixAssignments[] =
    "DELETE FROM snapshot_assignment WHERE src_id IN (SELECT id FROM object WHERE obj_type=:_Cue) "
    "AND dst_id IN (SELECT id FROM object WHERE obj_type=:_Matrix); ";

// This has the same columns in the same order as the 3.20 form, so SELECT * copies straight
// across. Only the UNIQUE constraint is left out.
const char kCreateOldSnapshotPlugin[] =
    "CREATE TABLE OLD_snapshot_plugin ( "
    "id integer NOT NULL PRIMARY KEY, "
    "plug_id integer NOT NULL, "
    "preset_id integer NOT NULL, "
    "snapshot_id integer NOT NULL, "
    "setup_type_id integer NOT NULL, "
    "bypass boolean NOT NULL, "
    "mute boolean NOT NULL, "
    "docked boolean NOT NULL DEFAULT true, "
    "fw_posx integer DEFAULT -9999, "
    "fw_posy integer DEFAULT -9999, "
    "fw_always_on_top boolean DEFAULT false, "
    "FOREIGN KEY ( plug_id ) REFERENCES plug( id ) ON DELETE CASCADE ON UPDATE CASCADE, "
    "FOREIGN KEY ( preset_id ) REFERENCES plugin_preset( id ) ON DELETE CASCADE ON UPDATE CASCADE, "
    "FOREIGN KEY ( snapshot_id ) REFERENCES snapshot( id ) ON DELETE CASCADE ON UPDATE CASCADE, "
    "FOREIGN KEY ( setup_type_id ) REFERENCES setup_type( id ) ON DELETE CASCADE ON UPDATE CASCADE )";

// With no unique constraint on the target, no row can be refused here.
const char kCopyIntoOldSnapshotPlugin[] = "INSERT INTO OLD_snapshot_plugin SELECT * FROM snapshot_plugin";

const char kRenameOldSnapshotPlugin[] = "ALTER TABLE OLD_snapshot_plugin RENAME TO snapshot_plugin";

// These are the upgrade indexes plus the (plug, setup, snapshot) index, which nothing else covers
// below 3.20.
const char* const kDowngradeIndexes[] = {
    kIndexScenePlugin, kIndexScenePlugin2, kIndexSnapshotPlugin, kIndexSnapshotPlugin0,
    kIndexPlugSetupSnapshot, kIndexSnapshotPluginSnapshotAndPlug,
};

// file_history and its rows are discarded on the way down.
const char kDropFileHistory[] = "DROP  TABLE file_history";

}  // namespace

CConverter_3_20::CConverter_3_20(mixer_session::SqliteConection* connection,
                                 ISessionInfo* session_info)
    : CConverterBase(connection, session_info) {}

StepVersions CConverter_3_20::GetVersions() { return {kLow, kHigh}; }

void CConverter_3_20::Upgrade() {
  // The whole upgrade runs inside the step frame.
  RunStepFrame(*this, [this](StepFrame&) { Upgrade_3_19_to_3_20(); });
}

void CConverter_3_20::Downgrade() {
  RunStepFrame(*this, [this](StepFrame&) { Downgrade_3_20_to_3_19(); });
}

void CConverter_3_20::Upgrade_3_19_to_3_20() {
  sqlite3* const db = this->db();
  mixer_session::exec_statement(db, kCreateNewSnapshotPlugin);
  // Example: ids 1 and 2 both have plug 5, snapshot 3 and setup 1. The row-order copy inserts id
  // 1, then the constraint refuses id 2 and the statement's rows are undone. The grouping copy
  // then keeps one row for that triple.
  if (!CopyEveryRowUnlessDuplicated(db)) mixer_session::exec_statement(db, kCopyIntoNewSnapshotPlugin);
  mixer_session::exec_statement(db, kDropSnapshotPlugin);
  mixer_session::exec_statement(db, kRenameNewSnapshotPlugin);
  // Indexes are created only after the rename, so they attach to snapshot_plugin and not to the
  // temporary name.
  for (const char* sql : kUpgradeIndexes) mixer_session::exec_statement(db, sql);
  mixer_session::exec_statement(db, kCreateFileHistory);
  // The version is stamped last, after the file_history table exists.
  UpdateVersion(kHigh, DB_MIxer34);
}

void CConverter_3_20::Downgrade_3_20_to_3_19() {
  sqlite3* const db = this->db();
  {
    // The block ends the delete statement's life before the table rebuild starts.
    mixer_session::SqlStmtPtr remove = mixer_session::SqlStmt::create(db, kDeleteCueToMatrixAssignments);
    remove->bind_int(1, kCueObjectType);
    remove->bind_int(2, kMatrixObjectType);
    // A single step removes every matching assignment, however many there are.
    remove->step_done();
    remove->reset();
  }
  // The assignments are removed before the snapshot_plugin rebuild; the two changes touch
  // different tables.
  mixer_session::exec_statement(db, kCreateOldSnapshotPlugin);
  mixer_session::exec_statement(db, kCopyIntoOldSnapshotPlugin);
  mixer_session::exec_statement(db, kDropSnapshotPlugin);
  mixer_session::exec_statement(db, kRenameOldSnapshotPlugin);
  for (const char* sql : kDowngradeIndexes) mixer_session::exec_statement(db, sql);
  mixer_session::exec_statement(db, kDropFileHistory);
  // This stamps kLow only after the indexes and the file_history drop have run.
  UpdateVersion(kLow, DB_MIxer34);
}

// The number given here matches the 21 that GetChainIndex returns.
KO_REGISTER_STEP(CConverter_3_20, 21);
