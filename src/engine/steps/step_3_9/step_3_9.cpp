// Migration 3.8.0.0 -> 3.9.0.0 and back.
//
// Upgrade:   internal assignments move from blobs to snapshot_assignment;
//            cluster type 22 "ControlRoom"; a hot-plug-in row for the live
//            snapshot; recall_safe_routing.factory_route; the processing
//            buffer snaps to an allowed size.
// Downgrade: assignments back to blobs; the cluster type and the column go
//            (recall_safe_routing keeps its rows).
#include "engine/steps/step_3_9/step_3_9.h"

#include "common/sql_utils.h"
#include "engine/steps/step_3_9/internal_assignments_converter.h"
#include "engine/steps/step_frame.h"
#include "engine/steps/step_registry.h"

namespace {

const SchemaVersion kLow(3, 8, 0, 0);
const SchemaVersion kHigh(3, 9, 0, 0);

// Ascending: SnapProcessingBufferSize returns the first entry that is at least the stored size, so
// the order matters.
constexpr uint32_t kProcessingBufferSizes[] = {40, 56, 80, 112, 160, 224};

// ---- Upgrade 3.8 -> 3.9 -----------------------------------------------------
constexpr const char* kSelectBufferSize = "Select processing_buffer_size From mixer_settings Limit 1";
// Bound by index 1 in Upgrade; with no WHERE it updates every mixer_settings row.
constexpr const char* kSetBufferSize =
    "UPDATE mixer_settings SET processing_buffer_size = :processing_buffer_size";
// Downgrade removes this row again by id 22.
constexpr const char* kInsertControlRoom =
    "INSERT INTO cluster_type ( id, name) VALUES (22,'ControlRoom')";
// The live snapshot has id -1; this query finds whether it already has a hot-plug-in row.
constexpr const char* kSelectLiveHotPlugins =
    "SELECT snapshot_id FROM snapshot_hot_plugins WHERE snapshot_id = -1";
// All twelve hot-plug-in slots are set to -1.
constexpr const char* kInsertLiveHotPlugins =
    "INSERT INTO snapshot_hot_plugins ( id, snapshot_id, hp_1_plug_id, hp_2_plug_id, "
    "hp_3_plug_id, hp_4_plug_id, hp_5_plug_id, hp_6_plug_id, hp_7_plug_id, hp_8_plug_id, "
    "hp_9_plug_id, hp_10_plug_id, hp_11_plug_id, hp_12_plug_id) VALUES ( -1, -1, -1, -1, -1, "
    "-1, -1, -1, -1, -1, -1, -1, -1, -1)";
// Rows that already exist get FALSE.
constexpr const char* kAddFactoryRoute =
    "ALTER TABLE recall_safe_routing ADD factory_route boolean DEFAULT FALSE";
constexpr const char* kIndexFactoryRoute =
    "CREATE INDEX Idx_recall_safe_routing_2 ON recall_safe_routing ( factory_route )";

// ---- Downgrade 3.9 -> 3.8 ---------------------------------------------------
constexpr const char* kDeleteControlRoom = "DELETE FROM cluster_type WHERE id=22";
// The 3.9 table is moved aside, the 3.8 layout is created under the old name, the rows are copied
// and the moved table is dropped.
constexpr const char* kMoveRecallSafeRouting =
    "ALTER TABLE recall_safe_routing RENAME TO v_3_9_recall_safe_routing";
// SQLite keeps index names with a renamed table, so they are dropped before the new table reuses
// names 0 and 1. IF EXISTS lets a missing index pass; name matching is case-insensitive, so _2
// also covers Idx_recall_safe_routing_2.
constexpr const char* kDropRecallSafeRoutingIndexes[] = {
    "DROP INDEX IF EXISTS idx_recall_safe_routing_0",
    "DROP INDEX IF EXISTS idx_recall_safe_routing_1",
    "DROP INDEX IF EXISTS idx_recall_safe_routing_2",
};
// The 3.8 layout, without factory_route.
constexpr const char* kCreateRecallSafeRouting_3_8 =
    "CREATE TABLE recall_safe_routing ( "
    "id integer NOT NULL PRIMARY KEY, "
    "src_track_type integer NOT NULL, "
    "src_track_type_index integer NOT NULL, "
    "dst_track_type integer NOT NULL, "
    "dst_track_type_index integer NOT NULL, "
    "FOREIGN KEY ( src_track_type ) REFERENCES cluster_type( id ) ON DELETE CASCADE ON UPDATE CASCADE, "
    "FOREIGN KEY ( dst_track_type ) REFERENCES cluster_type( id ) ON DELETE CASCADE ON UPDATE CASCADE )";
// The index on factory_route is not recreated.
constexpr const char* kIndexesRecallSafeRouting_3_8[] = {
    "CREATE INDEX idx_recall_safe_routing_0 ON recall_safe_routing(src_track_type)",
    "CREATE INDEX idx_recall_safe_routing_1 ON recall_safe_routing(dst_track_type)",
};
// The rows are kept; only factory_route is lost.
constexpr const char* kCopyRecallSafeRouting =
    "INSERT INTO recall_safe_routing (id, src_track_type, src_track_type_index, dst_track_type, "
    "dst_track_type_index) SELECT id, src_track_type, src_track_type_index, dst_track_type, "
    "dst_track_type_index FROM v_3_9_recall_safe_routing";
// Dropped only after the copy.
constexpr const char* kDropMovedRecallSafeRouting = "DROP TABLE v_3_9_recall_safe_routing";

}  // namespace

// Returns the smallest allowed size at or above the stored one, comparing as unsigned. For
// example, 50 gives 56, 0 gives 40, and 300 gives 224. A negative value such as -1 becomes
// 4294967295 and also gives 224.
int32_t SnapProcessingBufferSize(int32_t size) {
  const uint32_t wanted = static_cast<uint32_t>(size);
  for (uint32_t allowed : kProcessingBufferSizes)
    if (allowed >= wanted) return static_cast<int32_t>(allowed);
  return 224;
}

CConverter_3_9::CConverter_3_9(mixer_session::SqliteConection* connection,
                               ISessionInfo* session_info)
    : CConverterBase(connection, session_info) {}

StepVersions CConverter_3_9::GetVersions() { return {kLow, kHigh}; }

void CConverter_3_9::Upgrade() {
  RunStepFrame(*this, [&](StepFrame&) {
    // Assignments are converted first, while internal_routes and the 3.8 snapshot_chainer still
    // exist.
    AssignmentsConverter_3_9::v_3_9::CInternalAssignmentsConverter::Upgrade(*connection_);

    int size = 0;
    // The buffer size is rewritten only when select_int reads a value.
    if (mixer_session::select_int(db(), kSelectBufferSize, &size)) {
      mixer_session::SqlStmtPtr stmt = mixer_session::SqlStmt::create(db(), kSetBufferSize);
      stmt->bind_int(1, SnapProcessingBufferSize(size));
      stmt->step_done();
      stmt->reset();
    }
    mixer_session::exec_statement(db(), kInsertControlRoom);
    int live = 0;
    // The live row is inserted only when the query finds none, so no second row is added.
    if (!mixer_session::select_int(db(), kSelectLiveHotPlugins, &live))
      mixer_session::exec_statement(db(), kInsertLiveHotPlugins);
    mixer_session::exec_statement(db(), kAddFactoryRoute);
    mixer_session::exec_statement(db(), kIndexFactoryRoute);
    // The version is written last, after every change to the schema.
    UpdateVersion(kHigh, DB_MIxer34);
  });
}

void CConverter_3_9::Downgrade() {
  RunStepFrame(*this, [&](StepFrame&) {
    // Assignments go back to blobs before the other reversals.
    AssignmentsConverter_3_9::v_3_9::CInternalAssignmentsConverter::Downgrade(*connection_);
    // Removes the cluster type that Upgrade added.
    mixer_session::exec_statement(db(), kDeleteControlRoom);
    mixer_session::exec_statement(db(), kMoveRecallSafeRouting);
    for (const char* sql : kDropRecallSafeRoutingIndexes) mixer_session::exec_statement(db(), sql);
    mixer_session::exec_statement(db(), kCreateRecallSafeRouting_3_8);
    for (const char* sql : kIndexesRecallSafeRouting_3_8) mixer_session::exec_statement(db(), sql);
    mixer_session::exec_statement(db(), kCopyRecallSafeRouting);
    mixer_session::exec_statement(db(), kDropMovedRecallSafeRouting);
    // The version is written last.
    UpdateVersion(kLow, DB_MIxer34);
  });
}

// Registered at 10, one after CConverter_3_8's 9.
KO_REGISTER_STEP(CConverter_3_9, 10);
