// Schema 2.5 -> 2.6 (routes redesign), and the same move and its reverse
// for the steps between 1.3 and 2.12.
#include "legacy/steps/routes_redesign.h"

#include <map>
#include <string>
#include <vector>

#include "common/sql_utils.h"
#include "legacy/routes_digest.h"
#include "legacy/statement_functions.h"
#include "legacy/step_table.h"
#include "legacy/steps/stored_assignments.h"

namespace gimbal {
namespace {

using mixer_session::exec_statement;
using mixer_session::SqlStmt;
using mixer_session::SqlStmtPtr;
using mixer_session::WSAssignment;
using mixer_session::WSAssignmentChainPos;
using mixer_session::WSAssignmentList;
using mixer_session::WSSesTrackID;

// Cluster types of the physical inputs and outputs: their routes stay in routes.
constexpr int32_t kInputsClusterType = 10;
constexpr int32_t kOutputsClusterType = 11;
// The internal_routes row every chainer starts with: no internal routes.
constexpr int32_t kEmptyRoutesId = -1;

// One row per distinct stored text. hash holds the routes_digest of routes, so equal texts can
// share a row. Rows are inserted with ref_count 0; only the snapshot_chainer triggers raise or
// lower the count.
const char kCreateInternalRoutes[] =
    "CREATE TABLE internal_routes ( id integer NOT NULL, hash varchar(32) NOT NULL, "
    "ref_count integer NOT NULL, routes text NOT NULL, "
    "CONSTRAINT Pk_internal_routes PRIMARY KEY ( id ) )";
// One row per snapshot and chainer, pointing at the internal_routes row that holds that chainer's
// text. The cascades remove the row when its chainer, snapshot or text row is deleted.
const char kCreateSnapshotChainer[] =
    "CREATE TABLE snapshot_chainer ( id integer NOT NULL, chainer_id integer NOT NULL, "
    "snapshot_id integer NOT NULL, name text NOT NULL, internal_routes_id integer NOT NULL, "
    "CONSTRAINT Pk_snapshot_chainer PRIMARY KEY ( id ), "
    "FOREIGN KEY ( chainer_id ) REFERENCES chainer( id ) ON DELETE CASCADE ON UPDATE CASCADE, "
    "FOREIGN KEY ( snapshot_id ) REFERENCES snapshot( id ) ON DELETE CASCADE ON UPDATE CASCADE, "
    "FOREIGN KEY ( internal_routes_id ) REFERENCES internal_routes( id ) "
    "ON DELETE CASCADE ON UPDATE CASCADE )";
// Both steps create this index; the chainer and snapshot indexes are created only by the 1.3 ->
// 2.12 move.
const char kCreateRouteIndex[] =
    "CREATE INDEX idx_snapshot_chainer_route ON snapshot_chainer ( internal_routes_id )";
const char kCreateChainerIndex[] =
    "CREATE INDEX idx_snapshot_chainer_id ON snapshot_chainer ( chainer_id )";
const char kCreateSnapshotIndex[] =
    "CREATE INDEX idx_snapshot_chainer_snapshot_id ON snapshot_chainer ( snapshot_id )";
// The 2.5 -> 2.6 step names its insert trigger so; 1.3 -> 2.12 in full.
const char kCreateInsertTrigger_2_6[] =
    "CREATE TRIGGER insert_snapshot_chainer_trigge AFTER INSERT ON snapshot_chainer "
    "BEGIN UPDATE internal_routes SET ref_count = ref_count + 1 "
    "WHERE id = new.internal_routes_id; END";
const char kCreateInsertTrigger_2_12[] =
    "CREATE TRIGGER insert_snapshot_chainer_trigger AFTER INSERT ON snapshot_chainer "
    "BEGIN UPDATE internal_routes SET ref_count = ref_count + 1 "
    "WHERE id = new.internal_routes_id; END";
// Each removed reference lowers its text's count. The trigger then deletes every internal_routes
// row at zero, not only the one just lowered.
const char kCreateDeleteTrigger[] =
    "CREATE TRIGGER delete_snapshot_chainer_trigger AFTER DELETE ON snapshot_chainer "
    "BEGIN UPDATE internal_routes SET ref_count = ref_count - 1 "
    "WHERE id = old.internal_routes_id; "
    "DELETE FROM internal_routes WHERE ref_count = 0; END";
// Repointing a row moves one count from the old text to the new one. When old and new are the same
// id, the +1 and -1 cancel.
const char kCreateUpdateTrigger[] =
    "CREATE TRIGGER update_snapshot_chainer_trigger AFTER UPDATE ON snapshot_chainer "
    "BEGIN UPDATE internal_routes SET ref_count = ref_count + 1 "
    "WHERE id = new.internal_routes_id; "
    "UPDATE internal_routes SET ref_count = ref_count - 1 WHERE id = old.internal_routes_id; "
    "DELETE FROM internal_routes WHERE ref_count = 0; END";

// Only the 2.5 -> 2.6 step renames, because only there does snapshot_chainer already exist. The
// new table takes the freed name and the old rows are copied across.
const char kRenameOldSnapshotChainer[] =
    "ALTER TABLE snapshot_chainer RENAME TO old_snapshot_chainer";
// :internal_route_id is bound once for the whole copy, so every copied row starts at the same text
// row.
const char kCopyOldSnapshotChainer[] =
    "INSERT INTO snapshot_chainer (id, snapshot_id, chainer_id, name, internal_routes_id) "
    "SELECT id, snapshot_id, chainer_id, name, :internal_route_id FROM old_snapshot_chainer";
const char kDropOldSnapshotChainer[] = "DROP TABLE old_snapshot_chainer";
// A cross join gives one row per snapshot and chainer, e.g. 3 snapshots and 4 chainers give 12
// rows. All of them point at row -1, which is inserted first so the insert trigger's +1 lands on
// it.
const char kFillSnapshotChainer[] =
    "INSERT INTO snapshot_chainer (snapshot_id, chainer_id, internal_routes_id, name) "
    "SELECT snapshot.id, chainer.id, -1, chainer.name FROM snapshot, chainer";
// A chainer's own input (no section, no control) carries no assignment type
// in the stored form.
const char kClearOwnInputAsgnType[] =
    "UPDATE routes SET src_asgn_type = -1 WHERE src_section_type = -1 AND src_control_id = -1";

// Column 0 is status, 1..7 the source end and 8..14 the destination end, matching the ReadEnd
// offsets. The != filters leave out routes from the physical inputs and routes to the physical
// outputs.
const char kSelectInternalRoutes[] =
    "SELECT status, src_cluster_type, src_cluster_type_index, src_section_type, "
    "src_section_index, src_channel_index, src_control_id, src_asgn_type, dst_cluster_type, "
    "dst_cluster_type_index, dst_section_type, dst_section_index, dst_channel_index, "
    "dst_control_id, dst_asgn_type FROM routes "
    "WHERE src_cluster_type != :inputs AND dst_cluster_type != :outputs";
// Uses the same filter as kSelectInternalRoutes, so it deletes exactly the rows that were read.
const char kDeleteInternalRoutes[] =
    "DELETE FROM routes WHERE src_cluster_type != :inputs AND dst_cluster_type != :outputs";

const char kSelectChainerByTrack[] =
    "SELECT id FROM chainer WHERE cluster_type = :cluster_type "
    "AND cluster_type_index = :cluster_type_index";
const char kSelectRoutesByHash[] = "select id from internal_routes where hash = :hash";
// With only row -1 present this returns -1, and the first new text gets id 0.
const char kSelectMaxRoutesId[] = "SELECT max(id) from internal_routes";
const char kInsertRoutesRow[] =
    "INSERT INTO internal_routes (id, hash, ref_count, routes) "
    "VALUES (:id, :hash, 0, :serializedAssignmentsBlob)";
// Updates every snapshot row of the chainer at once. Each changed row fires the update trigger, so
// the count moves from the old text to this one per snapshot.
const char kPointChainerAtRoutes[] =
    "UPDATE snapshot_chainer SET internal_routes_id = :internal_assignment_id "
    "WHERE chainer_id = :chainer_id";

const char kSelectRoutesText[] = "SELECT routes FROM internal_routes WHERE id = :internal_routes_id";
const char kInsertRoute[] =
    "INSERT INTO routes (status, src_cluster_type, src_cluster_type_index, src_section_type, "
    "src_section_index, src_channel_index, src_control_id, src_asgn_type, dst_cluster_type, "
    "dst_cluster_type_index, dst_section_type, dst_section_index, dst_channel_index, "
    "dst_control_id, dst_asgn_type) VALUES (:status, :src_cluster_type, "
    ":src_cluster_type_index, :src_section_type, :src_section_index, :src_channel_index, "
    ":src_control_id, :src_asgn_type, :dst_cluster_type, :dst_cluster_type_index, "
    ":dst_section_type, :dst_section_index, :dst_channel_index, :dst_control_id, "
    ":dst_asgn_type)";
const char kDropSnapshotChainer[] = "DROP TABLE snapshot_chainer";

using TrackAssignments = std::map<WSSesTrackID, WSAssignmentList>;

// Reads seven consecutive columns starting at first: track type and index, the four
// section-control values, then the assignment type. For first = 1 that is columns 1..7, and for
// first = 8 columns 8..14.
WSAssignmentChainPos ReadEnd(const SqlStmtPtr& stmt, int first) {
  WSAssignmentChainPos end;
  end.control.track = {stmt->column_int(first), stmt->column_int(first + 1)};
  end.control.section_control = {stmt->column_int(first + 2), stmt->column_int(first + 3),
                                 stmt->column_int(first + 4), stmt->column_int(first + 5)};
  end.assignment_type = stmt->column_int(first + 6);
  return end;
}

// Every route between chainers, in the order SQLite returns them.
WSAssignmentList ReadInternalRoutes(sqlite3* db) {
  WSAssignmentList routes;
  // Parameter 1 is :inputs and parameter 2 is :outputs, in the order they appear in the statement.
  SqlStmtPtr stmt = SqlStmt::create(db, kSelectInternalRoutes);
  stmt->bind_int(1, kInputsClusterType);
  stmt->bind_int(2, kOutputsClusterType);
  while (stmt->step_raw()) {
    WSAssignment a;
    a.status = stmt->column_int(0);
    a.source = ReadEnd(stmt, 1);
    a.destination = ReadEnd(stmt, 8);
    routes.push_back(a);
  }
  return routes;
}

// Unlike StoreTrackAssignments, this does not look for an existing row with the same digest; the
// caller picks the id.
void InsertRoutesRow(sqlite3* db, int32_t id, const std::string& text) {
  exec_with_int_and_two_texts(db, kInsertRoutesRow, id, routes_digest(text), text);
}

// Stores one track's list as its chainer's text (sharing an existing row of
// equal content) and points the chainer's snapshot rows at it.
void StoreTrackAssignments(sqlite3* db, const WSSesTrackID& track, const WSAssignmentList& list) {
  int32_t chainer_id = -1;
  // Looks up the chainer by the track's cluster type and index, the two values that make up a
  // WSSesTrackID here.
  select_int_by_two_ints(db, kSelectChainerByTrack, track.track_type, track.track_index,
                         chainer_id);
  std::string text;
  // Every record of the list touches the track, so no failure code can arise.
  mixer_session::serialize_assignments(track, list, WSAssignmentList(), text);
  const std::string digest = routes_digest(text);
  int32_t id = -1;
  // If a chainer already stored an identical text, the digests match and this chainer shares that
  // row. Otherwise a new row gets one past the current maximum id.
  if (!select_int_by_text(db, kSelectRoutesByHash, digest, id)) {
    int max_id = 0;
    mixer_session::select_int(db, kSelectMaxRoutesId, &max_id);
    id = max_id + 1;
    // The new row sits at ref_count 0 until the next statement points this chainer's snapshot rows
    // at it.
    exec_with_int_and_two_texts(db, kInsertRoutesRow, id, digest, text);
  }
  exec_with_two_ints(db, kPointChainerAtRoutes, id, chainer_id);
}

// Stores every track's text before deleting, since the deletion removes the routes rows the lists
// came from.
void StoreAllAndDeleteInternalRoutes(sqlite3* db, const TrackAssignments& by_track) {
  for (const auto& entry : by_track) StoreTrackAssignments(db, entry.first, entry.second);
  exec_with_two_ints(db, kDeleteInternalRoutes, kInputsClusterType, kOutputsClusterType);
}

// The two steps differ only in the name of the insert trigger.
void CreateTriggers(sqlite3* db, const char* insert_trigger) {
  exec_statement(db, insert_trigger);
  exec_statement(db, kCreateDeleteTrigger);
  exec_statement(db, kCreateUpdateTrigger);
}

// Mirror of ReadEnd: binds the seven values of one end at consecutive parameters from first.
void BindEnd(const SqlStmtPtr& stmt, int first, const WSAssignmentChainPos& end) {
  stmt->bind_int(first, end.control.track.track_type);
  stmt->bind_int(first + 1, end.control.track.track_index);
  stmt->bind_int(first + 2, end.control.section_control.section_type);
  stmt->bind_int(first + 3, end.control.section_control.section_index);
  stmt->bind_int(first + 4, end.control.section_control.channel_index);
  stmt->bind_int(first + 5, end.control.section_control.control_id);
  stmt->bind_int(first + 6, end.assignment_type);
}

// Prepares one statement per route and steps it once.
void InsertRoute(sqlite3* db, const WSAssignment& a) {
  SqlStmtPtr stmt = SqlStmt::create(db, kInsertRoute);
  stmt->bind_int(1, a.status);
  BindEnd(stmt, 2, a.source);
  BindEnd(stmt, 9, a.destination);
  stmt->step_done();
  stmt->reset();
}

}  // namespace

// Order matters: the rename frees the name, and the triggers exist before the copy so that the
// copy counts references on row -1. Clearing the own-input assignment type happens before the
// read, so stored texts carry -1 there.
void Upgrade_2_5_to_2_6(ConversionContext& context) {
  sqlite3* db = context.db();
  exec_statement(db, kRenameOldSnapshotChainer);
  exec_statement(db, kCreateInternalRoutes);
  exec_statement(db, kCreateSnapshotChainer);
  exec_statement(db, kCreateRouteIndex);
  CreateTriggers(db, kCreateInsertTrigger_2_6);
  exec_statement(db, kClearOwnInputAsgnType);

  // Each route goes to both of its chainers' lists.
  TrackAssignments by_track;
  // A route from track A to track B goes into both A's and B's lists. A route whose two ends are
  // on the same track goes into that list twice.
  for (const WSAssignment& a : ReadInternalRoutes(db)) {
    by_track[a.source.control.track].push_back(a);
    by_track[a.destination.control.track].push_back(a);
  }
  // Row -1 must exist before the copy, so that each copied row's insert trigger raises its count.
  InsertRoutesRow(db, kEmptyRoutesId, std::string());
  exec_with_int(db, kCopyOldSnapshotChainer, kEmptyRoutesId);
  exec_statement(db, kDropOldSnapshotChainer);
  // Runs after the old table is dropped, so kPointChainerAtRoutes reaches only the rebuilt rows.
  StoreAllAndDeleteInternalRoutes(db, by_track);
}

// Here snapshot_chainer does not exist yet, so nothing is renamed. The rows come from
// kFillSnapshotChainer, after the triggers and row -1 are in place.
void move_routes_to_internal_routes(ConversionContext& context) {
  sqlite3* db = context.db();
  exec_statement(db, kCreateInternalRoutes);
  exec_statement(db, kCreateSnapshotChainer);
  exec_statement(db, kCreateChainerIndex);
  exec_statement(db, kCreateSnapshotIndex);
  exec_statement(db, kCreateRouteIndex);
  CreateTriggers(db, kCreateInsertTrigger_2_12);
  InsertRoutesRow(db, kEmptyRoutesId, std::string());
  exec_statement(db, kFillSnapshotChainer);
  exec_statement(db, kClearOwnInputAsgnType);

  // Each route goes to its source chainer's list only.
  TrackAssignments by_track;
  // Only the source track gets the route; the downgrade relies on this, reinserting only the
  // outgoing records.
  for (const WSAssignment& a : ReadInternalRoutes(db)) by_track[a.source.control.track].push_back(a);
  StoreAllAndDeleteInternalRoutes(db, by_track);
}

void restore_routes_from_internal_routes(ConversionContext& context) {
  sqlite3* db = context.db();
  // Each row gives a chainer id, the name to restore and the text row to read.
  std::vector<SnapshotChainerRow> live;
  read_default_snapshot_chainers(db, live);
  for (const SnapshotChainerRow& row : live) {
    WSSesTrackID track;
    const bool has_track =
        select_chainer_track(db, row.chainer_id, track.track_type, track.track_index);
    // The name is restored even when the chainer's track lookup fails.
    update_chainer_name(db, row.name, row.chainer_id);
    // A row whose chainer is gone has no track to put back at the source end.
    if (!has_track) continue;
    std::string text;
    select_text_by_int(db, kSelectRoutesText, row.internal_routes_id, text);
    WSAssignmentList outgoing, incoming;
    // The text is split by the chainer's track into records where it is the source and records
    // where it is the destination.
    mixer_session::deserialize_assignments(track, text, outgoing, incoming);
    // Incoming records come back from their source chainers' own rows.
    for (const WSAssignment& a : outgoing) InsertRoute(db, a);
  }
  // Only snapshot_chainer is dropped; internal_routes stays in the database.
  exec_statement(db, kDropSnapshotChainer);
  // Runs after every route is back in routes.
  restore_src_asgn_type(db);
}

KO_LEGACY_STEP(Upgrade_2_5_to_2_6);

}  // namespace gimbal
