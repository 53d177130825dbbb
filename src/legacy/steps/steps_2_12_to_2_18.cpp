// Schema 2.12 .. 2.18, one minor version at a time in both directions
// (except 2.16 <-> 2.17). Every step runs inside the driver's transaction.
#include "legacy/steps/steps_2_12_to_2_18.h"

#include <string>
#include <utility>
#include <vector>

#include "common/sql_utils.h"
#include "legacy/statement_functions.h"
#include "legacy/step_table.h"
#include "legacy/steps/chainers_of_cluster_type.h"

namespace gimbal {

using mixer_session::exec_statement;

// ---- 2.12 <-> 2.13: the PostPan cue mode -----------------------------------

namespace {
// exec_with_int binds :id to kPostPanId, so the mode is inserted with id 4 and the name fixed in
// the text.
const char kInsertPostPan[] = "INSERT INTO cue_alternate_modes ( id, name) VALUES ( :id, 'PostPan' )";
const char kDeletePostPan[] = "DELETE FROM cue_alternate_modes WHERE id = :id";
// The insert and the delete share this constant, so the downgrade removes exactly the row the
// upgrade added.
constexpr int32_t kPostPanId = 4;
}  // namespace

void Upgrade_2_12_to_2_13(ConversionContext& context) {
  exec_with_int(context.db(), kInsertPostPan, kPostPanId);
}

// Matches on id alone: the row holding id 4 is removed whatever its name.
void Downgrade_2_13_to_2_12(ConversionContext& context) {
  exec_with_int(context.db(), kDeletePostPan, kPostPanId);
}

// ---- 2.13 <-> 2.14: snapshot preset names and the main DAW -----------------

namespace {
// Adding a NOT NULL column needs a non-null default; every existing row gets the empty name.
const char kAddPresetName[] =
    "ALTER TABLE snapshot_chainer ADD COLUMN preset_name TEXT NOT NULL DEFAULT ''";
// The CHECK on id and its default of 0 allow at most one row. daw_id must name a device_daw row,
// and deleting or renumbering that DAW cascades to this row when foreign keys are enforced.
const char kCreateMainDaw[] =
    "CREATE TABLE main_daw ( id integer NOT NULL DEFAULT 0, daw_id integer NOT NULL, "
    "CONSTRAINT Pk_main_daw PRIMARY KEY ( id ), CONSTRAINT Ck_single_record CHECK (id=0), "
    "FOREIGN KEY ( daw_id ) REFERENCES device_daw( id ) ON DELETE CASCADE ON UPDATE CASCADE )";
const char kDropMainDaw[] = "DROP table main_daw";
// Returns every sqlite_master entry for snapshot_chainer: the table itself plus its indexes and
// triggers, each with the SQL that created it.
const char kSnapshotChainerSchema[] =
    "SELECT type, sql FROM sqlite_master WHERE tbl_name='snapshot_chainer'";
// The 2.6 form, without preset_name.
const char kCreateNewSnapshotChainer[] =
    "CREATE TABLE new_snapshot_chainer ( id integer NOT NULL, chainer_id integer NOT NULL, "
    "snapshot_id integer NOT NULL, name text NOT NULL, internal_routes_id integer NOT NULL, "
    "CONSTRAINT Pk_snapshot_chainer PRIMARY KEY ( id ), "
    "FOREIGN KEY ( chainer_id ) REFERENCES chainer( id ) ON DELETE CASCADE ON UPDATE CASCADE, "
    "FOREIGN KEY ( snapshot_id ) REFERENCES snapshot( id ) ON DELETE CASCADE ON UPDATE CASCADE, "
    "FOREIGN KEY ( internal_routes_id ) REFERENCES internal_routes( id ) "
    "ON DELETE CASCADE ON UPDATE CASCADE )";
// Columns are named on both sides, so preset_name and its values are left behind.
const char kCopySnapshotChainer[] =
    "INSERT INTO new_snapshot_chainer (id, snapshot_id, chainer_id, internal_routes_id, name) "
    "SELECT id, snapshot_id, chainer_id , internal_routes_id, name FROM snapshot_chainer";
const char kDropSnapshotChainer[] = "DROP table snapshot_chainer";
const char kRenameNewSnapshotChainer[] =
    "ALTER TABLE new_snapshot_chainer RENAME TO snapshot_chainer";

// (type, sql) of every schema entry of snapshot_chainer, NULL as empty.
std::vector<std::pair<std::string, std::string>> ReadSnapshotChainerSchema(sqlite3* db) {
  std::vector<std::pair<std::string, std::string>> entries;
  mixer_session::SqlStmtPtr stmt = mixer_session::SqlStmt::create(db, kSnapshotChainerSchema);
  while (stmt->step_raw()) entries.emplace_back(stmt->column_text(0), stmt->column_text(1));
  return entries;
}
}  // namespace

void Upgrade_2_13_to_2_14(ConversionContext& context) {
  // Existing snapshot_chainer rows get preset_name '', and main_daw starts empty.
  exec_statement(context.db(), kAddPresetName);
  exec_statement(context.db(), kCreateMainDaw);
}

void Downgrade_2_14_to_2_13(ConversionContext& context) {
  sqlite3* db = context.db();
  exec_statement(db, kDropMainDaw);
  // Indexes and triggers go with the dropped table; their texts are run
  // again on the rebuilt one so it keeps them under the same names.
  const auto entries = ReadSnapshotChainerSchema(db);
  // The table is rebuilt, not altered: the new table takes every column except preset_name, the
  // old table is dropped, and the copy takes its name.
  exec_statement(db, kCreateNewSnapshotChainer);
  exec_statement(db, kCopySnapshotChainer);
  exec_statement(db, kDropSnapshotChainer);
  exec_statement(db, kRenameNewSnapshotChainer);
  // This runs only after the rename, because each stored text names snapshot_chainer and must
  // attach to the rebuilt table. The table's own create text is skipped by its type.
  for (const auto& entry : entries)
    if (entry.first == "trigger" || entry.first == "index") exec_statement(db, entry.second);
}

// ---- 2.14 <-> 2.15: control-surface data -----------------------------------

namespace {
// The UNIQUE constraint allows one data text per pair of driver_id and mapper_id.
const char kCreateSurfaceData[] =
    "CREATE TABLE surface_data ( id integer NOT NULL, driver_id varchar(128) NOT NULL, "
    "driver_version varchar(32) NOT NULL, mapper_id varchar(128) NOT NULL, data text NOT NULL, "
    "CONSTRAINT Pk_surface_data PRIMARY KEY ( id ), "
    "CONSTRAINT Idx_surface_data UNIQUE ( driver_id, mapper_id ) )";
const char kDropSurfaceData[] = "DROP table surface_data";
}  // namespace

void Upgrade_2_14_to_2_15(ConversionContext& context) {
  exec_statement(context.db(), kCreateSurfaceData);
}

void Downgrade_2_15_to_2_14(ConversionContext& context) {
  exec_statement(context.db(), kDropSurfaceData);
}

// ---- 2.15 <-> 2.16: automixer cluster types --------------------------------

namespace {
// The ids are written into the text. kAutoMixType and kAutomixAllType below must stay equal to
// them, or the downgrade deletes other rows.
const char kInsertAutomixTypes[] =
    "INSERT INTO cluster_type ( id, name) VALUES (19, 'AutoMix'), (20, 'AutomixAll') ";
const char kDeleteAutomixTypes[] =
    " DELETE FROM cluster_type WHERE id = :trackType_AutoMix OR id = :tracktype_AutomixAll";
constexpr int32_t kAutoMixType = 19;
constexpr int32_t kAutomixAllType = 20;
// Triggers fire with foreign keys off: each deleted row gives back its
// reference to a stored assignment text.
const char kDeleteSnapshotChainersOfType[] =
    "DELETE FROM snapshot_chainer WHERE chainer_id IN (SELECT id FROM chainer WHERE cluster_type = ?1)";
}  // namespace

void Upgrade_2_15_to_2_16(ConversionContext& context) {
  exec_statement(context.db(), kInsertAutomixTypes);
}

void Downgrade_2_16_to_2_15(ConversionContext& context) {
  sqlite3* db = context.db();
  exec_with_two_ints(db, kDeleteAutomixTypes, kAutoMixType, kAutomixAllType);
  // A 2.15 session has no chainer of either type.
  for (int32_t type : {kAutoMixType, kAutomixAllType}) {
    // This runs while the type's chainers still exist, so the subquery finds them. Run after
    // delete_chainers_of_cluster_type, it would match nothing and leave those snapshot_chainer
    // rows.
    exec_with_int(db, kDeleteSnapshotChainersOfType, type);
    delete_chainers_of_cluster_type(db, type);
  }
}

// ---- 2.17 <-> 2.18: side chains leave routes for plug_sidechain ------------

namespace {
// A route of this destination assignment type feeds a plug-in's side chain.
constexpr int32_t kSidechainAsgnType = 1;
// Section type of a plug-in slot as a route destination.
constexpr int32_t kPlugSectionType = 4;

// One row per side-chain source of a plug, holding the source control's full address and
// assignment type. id is the integer primary key, so an insert that omits it gets one assigned.
const char kCreatePlugSidechain[] =
    "CREATE TABLE plug_sidechain ( id integer NOT NULL, plug_id integer NOT NULL, "
    "AsgnType integer NOT NULL, ControlType integer NOT NULL, TrackType integer NOT NULL, "
    "TrackHandle integer NOT NULL, SectionType integer NOT NULL, SectionIndex integer NOT NULL, "
    "ChannelIndex integer NOT NULL, controlID integer NOT NULL, "
    "CONSTRAINT Pk_plugin_sidechain PRIMARY KEY ( id ), "
    "FOREIGN KEY ( plug_id ) REFERENCES plug( id ) ON DELETE CASCADE ON UPDATE CASCADE )";
// Each side-chain route is joined to the plug it feeds. The chainer is found by the route's
// destination cluster type and index, and the plug by a slot equal to the destination section
// index. A route to type 3, index 2, section index 5 becomes a row for the plug in slot 5 of
// chainer (3,2), with ControlType 1. A route with no such plug yields no row.
const char kRoutesToSidechains[] =
    "INSERT INTO plug_sidechain (plug_id, AsgnType, ControlType, TrackType, TrackHandle, "
    "SectionType, SectionIndex, ChannelIndex, ControlID) "
    "SELECT plug.id, routes.src_asgn_type, 1, routes.src_cluster_type, "
    "routes.src_cluster_type_index, routes.src_section_type, routes.src_section_index, "
    "routes.src_channel_index, routes.src_control_id FROM chainer, plug, routes "
    "WHERE routes.dst_asgn_type = :dst_asgn_type AND chainer.cluster_type = routes.dst_cluster_type "
    "and chainer.cluster_type_index=routes.dst_cluster_type_index and chainer.id = plug.chainer_id "
    "and routes.dst_section_index=plug.slot";
const char kDeleteSidechainRoutes[] = "DELETE FROM routes WHERE dst_asgn_type = :dst_asgn_type";
// Sets the flag on every plug with at least one plug_sidechain row; other plugs keep their value.
const char kMarkSidechainPlugs[] =
    "UPDATE plug SET side_chain = 1 WHERE id IN (SELECT plug_id from plug_sidechain)";

// Each plug_sidechain row becomes a route with status 0. The source is the stored address. The
// destination is the plug's chainer, the bound section type and the plug's slot, with channel and
// control -1. Both assignment types take the stored AsgnType.
const char kSidechainsToRoutes[] =
    "INSERT INTO routes (status, src_cluster_type, src_cluster_type_index, src_section_type,"
    "src_section_index, src_channel_index, src_control_id, src_asgn_type, dst_cluster_type, "
    "dst_cluster_type_index, dst_section_type, dst_section_index, dst_channel_index, "
    "dst_control_id, dst_asgn_type) "
    "SELECT 0, ps.TrackType, ps.TrackHandle, ps.SectionType, ps.SectionIndex, ps.ChannelIndex, "
    "ps.controlID, ps.AsgnType, c.cluster_type, c.cluster_type_index, :sectionType, p.slot, -1, "
    "-1, ps.AsgnType from plug_sidechain as ps, plug as p, chainer as c "
    "where ps.plug_id = p.id and p.chainer_id = c.id";
const char kClearSideChainFlags[] = "UPDATE plug SET side_chain = :side_chain";
const char kDropPlugSidechain[] = "DROP TABLE plug_sidechain";
}  // namespace

void Upgrade_2_17_to_2_18(ConversionContext& context) {
  sqlite3* db = context.db();
  exec_statement(db, kCreatePlugSidechain);
  // The copy must run before the delete below, because it reads the routes the delete removes.
  exec_with_int(db, kRoutesToSidechains, kSidechainAsgnType);
  // Also the routes that named no existing plug: 2.18 has no place for them.
  exec_with_int(db, kDeleteSidechainRoutes, kSidechainAsgnType);
  exec_statement(db, kMarkSidechainPlugs);
}

void Downgrade_2_18_to_2_17(ConversionContext& context) {
  sqlite3* db = context.db();
  // kPlugSectionType is bound to :sectionType. plug_sidechain is still read after this, so it is
  // dropped last.
  exec_with_int(db, kSidechainsToRoutes, kPlugSectionType);
  // The flag marks exactly the plugs with a side-chain source, as in 2.18:
  // those whose rows have just become routes keep it.
  exec_with_int(db, kClearSideChainFlags, 0);
  // This must come before the drop, because its subquery reads plug_sidechain.
  exec_statement(db, kMarkSidechainPlugs);
  exec_statement(db, kDropPlugSidechain);
}

// No step for 2.16 <-> 2.17 is listed here.
KO_LEGACY_STEP(Upgrade_2_12_to_2_13);
KO_LEGACY_STEP(Downgrade_2_13_to_2_12);
KO_LEGACY_STEP(Upgrade_2_13_to_2_14);
KO_LEGACY_STEP(Downgrade_2_14_to_2_13);
KO_LEGACY_STEP(Upgrade_2_14_to_2_15);
KO_LEGACY_STEP(Downgrade_2_15_to_2_14);
KO_LEGACY_STEP(Upgrade_2_15_to_2_16);
KO_LEGACY_STEP(Downgrade_2_16_to_2_15);
KO_LEGACY_STEP(Upgrade_2_17_to_2_18);
KO_LEGACY_STEP(Downgrade_2_18_to_2_17);

}  // namespace gimbal
