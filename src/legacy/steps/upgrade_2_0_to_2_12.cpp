// Schema 2.0 -> 2.12, one minor version at a time (2.5 -> 2.6 and
// 2.10 -> 2.11 live in their own files).
//
// Upgrade only: the library converts downwards from 2.12 to 1.3 in one step
// and from no version between 2.0 and 2.11. The driver writes the version.
#include "legacy/steps/upgrade_2_0_to_2_12.h"

#include "common/sql_utils.h"
#include "legacy/statement_functions.h"
#include "legacy/step_table.h"

namespace gimbal {

using mixer_session::exec_statement;

// ---- 2.0 -> 2.1 -------------------------------------------------------------
constexpr char kAddPlugRole[] = "ALTER TABLE plug ADD COLUMN plug_role INTEGER NOT NULL DEFAULT 0";

// The NOT NULL column needs its default; every existing plug gets plug_role 0.
void Upgrade_2_0_to_2_1(ConversionContext& cx) { exec_statement(cx.db(), kAddPlugRole); }

// ---- 2.1 -> 2.2 -------------------------------------------------------------
// The three tables change form and start empty: no row of the old form is
// carried over.
void Upgrade_2_1_to_2_2(ConversionContext& cx) {
  // Each dropped table is recreated at once from the header's shared definition, which the 1.3 ->
  // 2.12 step also uses. routing_type is dropped with no replacement.
  sqlite3* db = cx.db();
  exec_statement(db, "DROP TABLE recall_safe_chainer_param");
  exec_statement(db, kCreateRecallSafeChainerParam);
  exec_statement(db, "DROP TABLE recall_safe_routing");
  exec_statement(db, kCreateRecallSafeRouting);
  exec_statement(db, "DROP TABLE scope_routing");
  exec_statement(db, kCreateScopeRouting);
  exec_statement(db, "DROP TABLE routing_type");
}

// ---- 2.2 -> 2.3 -------------------------------------------------------------
void Upgrade_2_2_to_2_3(ConversionContext& cx) {
  // The table is recreated from the same definition as in 2.1 -> 2.2, so its form stays the same
  // but any rows written under 2.2 are lost.
  exec_statement(cx.db(), "DROP TABLE recall_safe_routing");
  exec_statement(cx.db(), kCreateRecallSafeRouting);
}

// ---- 2.3 -> 2.4 -------------------------------------------------------------
constexpr char kCreateSnapshotChainer[] =
    "CREATE TABLE snapshot_chainer ( "
    "id INTEGER NOT NULL, chainer_id INTEGER NOT NULL, snapshot_id INTEGER NOT NULL, "
    "name TEXT NOT NULL, "
    "CONSTRAINT Pk_snapshot_chainer PRIMARY KEY ( id ), "
    "FOREIGN KEY ( chainer_id ) REFERENCES chainer ( id ) ON DELETE CASCADE ON UPDATE CASCADE, "
    "FOREIGN KEY ( snapshot_id ) REFERENCES snapshot ( id ) ON DELETE CASCADE ON UPDATE CASCADE )";
// This and the next index cover the two foreign-key columns of the new table.
constexpr char kIndexSnapshotChainerId[] =
    "CREATE INDEX idx_snapshot_chainer_id ON snapshot_chainer ( chainer_id )";
constexpr char kIndexSnapshotChainerSnapshotId[] =
    "CREATE INDEX idx_snapshot_chainer_snapshot_id ON snapshot_chainer ( snapshot_id )";
// Every snapshot gets a row per chainer, named after the chainer.
constexpr char kFillSnapshotChainer[] =
    "INSERT INTO snapshot_chainer (snapshot_id, chainer_id, name) "
    "SELECT snapshot.id, chainer.id, chainer.name FROM snapshot, chainer";

void Upgrade_2_3_to_2_4(ConversionContext& cx) {
  sqlite3* db = cx.db();
  exec_statement(db, kCreateSnapshotChainer);
  exec_statement(db, kIndexSnapshotChainerId);
  exec_statement(db, kIndexSnapshotChainerSnapshotId);
  // The fill runs after the indexes exist, and ids come from the integer primary key. Three
  // snapshots and four chainers give 12 rows from the cross join; no snapshot or no chainer gives
  // none.
  exec_statement(db, kFillSnapshotChainer);
}

// ---- 2.4 -> 2.5 -------------------------------------------------------------
constexpr char kAddExtInsertId[] = "ALTER TABLE plug ADD COLUMN ext_insert_id INTEGER DEFAULT -1";

// The column is nullable, and existing plugs get -1. 2.9 -> 2.10 removes it again.
void Upgrade_2_4_to_2_5(ConversionContext& cx) { exec_statement(cx.db(), kAddExtInsertId); }

// ---- 2.6 -> 2.7 -------------------------------------------------------------
constexpr char kAddRecallSafe[] =
    "ALTER TABLE plug ADD COLUMN recall_safe boolean NOT NULL DEFAULT 0";

// Existing plugs get recall_safe 0.
void Upgrade_2_6_to_2_7(ConversionContext& cx) { exec_statement(cx.db(), kAddRecallSafe); }

// ---- 2.7 -> 2.8 -------------------------------------------------------------
constexpr char kCreateRecalledSnapshot[] =
    "CREATE TABLE recalled_snapshot ( number integer NOT NULL, "
    "CONSTRAINT Pk_recalled_scene PRIMARY KEY ( number ), "
    "FOREIGN KEY ( number ) REFERENCES snapshot( number ) ON DELETE CASCADE ON UPDATE CASCADE )";
// Foreign keys are off, so no snapshot numbered -1 is needed.
constexpr char kSeedRecalledSnapshot[] = "INSERT INTO recalled_snapshot(number) VALUES (-1);";

// Shared with the 1.3 -> 2.12 step through the header.
void create_recalled_snapshot(sqlite3* db) {
  exec_statement(db, kCreateRecalledSnapshot);
  exec_statement(db, kSeedRecalledSnapshot);
}

void Upgrade_2_7_to_2_8(ConversionContext& cx) { create_recalled_snapshot(cx.db()); }

// ---- 2.8 -> 2.9 -------------------------------------------------------------
constexpr char kCreateConfigInfo[] =
    "CREATE TABLE config_info ( track_type integer NOT NULL, "
    "num_tracks integer NOT NULL DEFAULT 0, "
    "CONSTRAINT Pk_config_info PRIMARY KEY ( track_type ) )";
// count(cluster_type) counts only non-NULL values, so the group of chainers with a NULL type
// always reports 0.
constexpr char kCountChainers[] =
    "SELECT cluster_type, count(cluster_type) FROM chainer GROUP BY cluster_type "
    "ORDER BY (cluster_type) ASC";
constexpr char kReplaceConfigInfo[] =
    "replace into config_info (track_type , num_tracks) VALUES(:track_type, :num_tracks) ";
// This value stands for the NULL group, because config_info.track_type is NOT NULL.
constexpr int32_t kNullClusterType = -999;

// Appends one pair per cluster type, in ascending type order, after any pairs already in counts.
void read_chainer_counts(sqlite3* db, std::vector<ChainerCount>& counts) {
  mixer_session::SqlStmtPtr stmt = mixer_session::SqlStmt::create(db, kCountChainers);
  while (stmt->step_raw()) {
    const int32_t type =
        stmt->column_type(0) == SQLITE_NULL ? kNullClusterType : stmt->column_int(0);
    counts.emplace_back(type, stmt->column_int(1));
  }
}

// Chainers of types 1, 1 and 2 give the rows (1,2) and (2,1). Because the fill uses replace, a
// type repeated in counts leaves only its last row.
void create_config_info(sqlite3* db) {
  exec_statement(db, kCreateConfigInfo);
  std::vector<ChainerCount> counts;
  read_chainer_counts(db, counts);
  for (const ChainerCount& c : counts) exec_with_two_ints(db, kReplaceConfigInfo, c.first, c.second);
}

void Upgrade_2_8_to_2_9(ConversionContext& cx) { create_config_info(cx.db()); }

// ---- 2.9 -> 2.10 ------------------------------------------------------------
// plug is rebuilt: plug_role starts over at 0 and ext_insert_id goes.
constexpr char kCreatePlug_2_10[] =
    "CREATE TABLE plug ( "
    "id integer NOT NULL, chainer_id integer NOT NULL, slot integer NOT NULL, "
    "plugin_name text NOT NULL, plugin_id integer NOT NULL, disabled boolean NOT NULL, "
    "recall_safe boolean NOT NULL, side_chain boolean NOT NULL, "
    "hot_plugin integer NOT NULL DEFAULT -1, vendor_name text DEFAULT '', "
    "plug_role integer NOT NULL DEFAULT 0, "
    "CONSTRAINT Pk_plug PRIMARY KEY ( id ), "
    "CONSTRAINT Idx_plug_slot UNIQUE ( slot, chainer_id ), "
    "FOREIGN KEY ( chainer_id ) REFERENCES chainer( id ) ON DELETE CASCADE ON UPDATE CASCADE )";
// ext_insert_id and plug_role are not copied; the first has no column in 2.10.
constexpr char kCopyPlug_2_10[] =
    "INSERT INTO plug (id, chainer_id, slot, plugin_name, plugin_id, disabled, recall_safe, "
    "side_chain, hot_plugin, vendor_name) "
    "SELECT id, chainer_id, slot, plugin_name, plugin_id, disabled, recall_safe, side_chain, "
    "hot_plugin, vendor_name FROM plug_old";

void Upgrade_2_9_to_2_10(ConversionContext& cx) {
  sqlite3* db = cx.db();
  // Renaming first frees the name plug for the new table while the old rows stay readable for the
  // copy.
  exec_statement(db, "ALTER TABLE plug RENAME TO plug_old");
  exec_statement(db, kCreatePlug_2_10);
  exec_statement(db, kCopyPlug_2_10);
  exec_statement(db, "DROP TABLE plug_old");
  // The index is created only after plug_old is dropped, so any index of this name still attached
  // to the renamed table is already gone.
  exec_statement(db, "CREATE INDEX idx_plug ON plug ( chainer_id )");
}

// ---- 2.11 -> 2.12 -----------------------------------------------------------
// The default is the text 'FALSE', as existing plugs will read it.
constexpr char kAddIgnoreLatency[] =
    "ALTER TABLE plug ADD COLUMN ignore_latency boolean NOT NULL DEFAULT 'FALSE'";

// Adding a NOT NULL column needs the non-null default given here.
void Upgrade_2_11_to_2_12(ConversionContext& cx) { exec_statement(cx.db(), kAddIgnoreLatency); }

// 2.5 -> 2.6 and 2.10 -> 2.11 are not listed here.
KO_LEGACY_STEP(Upgrade_2_0_to_2_1);
KO_LEGACY_STEP(Upgrade_2_1_to_2_2);
KO_LEGACY_STEP(Upgrade_2_2_to_2_3);
KO_LEGACY_STEP(Upgrade_2_3_to_2_4);
KO_LEGACY_STEP(Upgrade_2_4_to_2_5);
KO_LEGACY_STEP(Upgrade_2_6_to_2_7);
KO_LEGACY_STEP(Upgrade_2_7_to_2_8);
KO_LEGACY_STEP(Upgrade_2_8_to_2_9);
KO_LEGACY_STEP(Upgrade_2_9_to_2_10);
KO_LEGACY_STEP(Upgrade_2_11_to_2_12);

}  // namespace gimbal
