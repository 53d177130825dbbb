// Schema step 3.11.0.0 <-> 3.12.0.1
//
// Upgrade:   device names keyed by MAC and gender; chainers split into
//            `object` (identity) and `chainer` (processing, keyed by obj_id)
//            with the four referring tables rebuilt; latency and mute groups
//            moved into their own tables (commits in the middle); the
//            control-room group; default input channel names.
// Downgrade: the same in reverse order; objects without a chainer row are
//            dropped with `object`.
#include "engine/steps/step_3_12/step_3_12.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "common/sql_utils.h"
#include "engine/steps/step_3_12/control_room_converter.h"
#include "engine/steps/step_3_12/device_name_key.h"
#include "engine/steps/step_3_12/latency_group_converter.h"
#include "engine/steps/step_3_12/mute_group_converter.h"
#include "engine/steps/step_3_12/sql_format.h"
#include "engine/steps/step_registry.h"
#include "engine/steps/table_rebuild.h"
#include "engine/steps/table_forms.h"

using CONV_3_12::FormatSql;
using mixer_session::exec_statement;

namespace {

// The two schema versions this step converts between; GetVersions reports them, and each pass
// stamps its end version with UpdateVersion.
const SchemaVersion kLow(3, 11, 0, 0);
const SchemaVersion kHigh(3, 12, 0, 1);

// Thrown when a group or control-room pass returns false instead of throwing.
const char kUpgradeFailed[] = "CConverter_3_12::Upgrade_3_11_to_3_12() - Unexpected failure";
const char kDowngradeFailed[] = "CConverter_3_12::Downgrade_3_12_to_3_11() - Unexpected failure";

// ---- Tables whose 3.11 and 3.12 forms differ only in what they refer to ----
// Filled with the table's name and the referenced table and column:
// chainer( id ) in 3.11; object( id ) or chainer( obj_id ) in 3.12.

const char kCreateSnapshotAssignment[] =
    "CREATE TABLE %s ( "
    "id integer NOT NULL PRIMARY KEY, "
    "snapshot_id integer NOT NULL, "
    "src_id integer NOT NULL, "
    "src_section_type integer NOT NULL, "
    "src_section_index integer NOT NULL, "
    "src_channel_index integer NOT NULL, "
    "src_control_id integer NOT NULL, "
    "src_asgn_type integer NOT NULL, "
    "dst_id integer NOT NULL, "
    "dst_section_type integer NOT NULL, "
    "dst_section_index integer NOT NULL, "
    "dst_channel_index integer NOT NULL, "
    "dst_control_id integer NOT NULL, "
    "dst_asgn_type integer NOT NULL, "
    "status integer NOT NULL, "
    "CONSTRAINT Idx_snapshot_assignment_index UNIQUE ( snapshot_id, src_id, src_section_type, "
    "src_section_index, src_channel_index, src_control_id, src_asgn_type, dst_id, "
    "dst_section_type, dst_section_index, dst_channel_index, dst_control_id, dst_asgn_type ), "
    "FOREIGN KEY ( snapshot_id ) REFERENCES snapshot( id ) ON DELETE CASCADE ON UPDATE CASCADE, "
    "FOREIGN KEY ( src_id ) REFERENCES %s ON DELETE CASCADE ON UPDATE CASCADE, "
    "FOREIGN KEY ( dst_id ) REFERENCES %s ON DELETE CASCADE ON UPDATE CASCADE )";

// The unique (slot, chainer_id) pair allows each chainer at most one plug per slot, including the
// slot -1 plug of a group.
const char kCreatePlug[] =
    "CREATE TABLE %s ( "
    "id integer NOT NULL PRIMARY KEY, "
    "chainer_id integer NOT NULL, "
    "slot integer NOT NULL, "
    "plugin_name text NOT NULL, "
    "plugin_id integer NOT NULL, "
    "disabled boolean NOT NULL, "
    "recall_safe boolean NOT NULL DEFAULT 0, "
    "side_chain boolean NOT NULL, "
    "hot_plugin integer NOT NULL DEFAULT -1, "
    "vendor_name text DEFAULT '', "
    "plug_role integer NOT NULL DEFAULT 0, "
    "ignore_latency boolean NOT NULL DEFAULT 'FALSE', "
    "CONSTRAINT Idx_plug_slot UNIQUE ( slot, chainer_id ), "
    "FOREIGN KEY ( chainer_id ) REFERENCES %s ON DELETE CASCADE ON UPDATE CASCADE )";

// Holds one preset text per chainer, as the unique constraint on chainer_id enforces.
const char kCreateTalkBackSpecificData[] =
    "CREATE TABLE %s ( "
    "chainer_id integer NOT NULL, "
    "preset text NOT NULL, "
    "CONSTRAINT Idx_talk_back_specific_data UNIQUE ( chainer_id ), "
    "FOREIGN KEY ( chainer_id ) REFERENCES %s ON DELETE CASCADE ON UPDATE CASCADE )";

// Has no unique key on (chainer_id, snapshot_id); the two indexes created after each rebuild serve
// lookups by either column.
const char kCreateSnapshotChainer[] =
    "CREATE TABLE %s ( "
    "id integer NOT NULL PRIMARY KEY, "
    "chainer_id integer NOT NULL, "
    "snapshot_id integer NOT NULL, "
    "name text NOT NULL, "
    "preset_name text NOT NULL DEFAULT '', "
    "FOREIGN KEY ( snapshot_id ) REFERENCES snapshot( id ) ON DELETE CASCADE ON UPDATE CASCADE, "
    "FOREIGN KEY ( chainer_id ) REFERENCES %s ON DELETE CASCADE ON UPDATE CASCADE )";

// Upgrade points snapshot_assignment at object( id ) and the other three tables at chainer( obj_id
// ); Downgrade points all four back at chainer( id ).
const char kRefChainerId[] = "chainer( id )";
const char kRefObjectId[] = "object( id )";
const char kRefChainerObjId[] = "chainer( obj_id )";

// IF NOT EXISTS makes each of these a no-op when an index of that name is already present.
const char kIndexSnapshotAssignmentSnapshot[] =
    "CREATE INDEX IF NOT EXISTS Idx_snapshot_assignment_snapshot ON snapshot_assignment ( snapshot_id );";
const char kIndexPlug[] = "CREATE INDEX IF NOT EXISTS idx_plug ON plug ( chainer_id );";
const char kIndexSnapshotChainerId[] =
    "CREATE INDEX IF NOT EXISTS idx_snapshot_chainer_id ON snapshot_chainer ( chainer_id );";
const char kIndexSnapshotChainerSnapshotId[] =
    "CREATE INDEX IF NOT EXISTS idx_snapshot_chainer_snapshot_id ON snapshot_chainer ( snapshot_id );";

// ---- Upgrade 3.11 -> 3.12 ---------------------------------------------------

// 1. Device names.
const char kCreateNewDeviceName[] =
    "CREATE TABLE NEW_device_name ( "
    "mac integer NOT NULL, "
    "gender integer NOT NULL, "
    "key varchar(128) NOT NULL, "
    "name text NOT NULL, "
    "CONSTRAINT Idx_device_name_key UNIQUE ( key ), "
    "FOREIGN KEY ( gender ) REFERENCES device_gender( id ) ON DELETE CASCADE ON UPDATE CASCADE )";
// Row ids are collected first and each row is copied one by one, because a row's key is computed
// in C++ by DeviceNameKey from its mac and gender.
const char kDeviceNameRowIds[] = "SELECT ROWID FROM device_name";
const char kDeviceNameRow[] = "SELECT mac, gender FROM device_name WHERE ROWID=:_rowId";
// ?1 is the computed key and ?2 the row id; mac, gender and name are copied straight from the old
// row.
const char kCopyDeviceName[] =
    "INSERT INTO NEW_device_name SELECT mac, gender, ?1, name FROM device_name WHERE ROWID=?2";
const char kDropDeviceName[] = "DROP TABLE device_name";

// 2a. Objects.
const char kCreateObject[] =
    "CREATE TABLE object ( "
    "id integer NOT NULL PRIMARY KEY, "
    "obj_type integer NOT NULL, "
    "obj_index integer NOT NULL, "
    "name varchar(100), "
    "CONSTRAINT Idx_object_type_and_index UNIQUE ( obj_type, obj_index ), "
    "FOREIGN KEY ( obj_type ) REFERENCES cluster_type( id ) ON DELETE CASCADE ON UPDATE CASCADE )";
const char kIndexObjectType[] = "CREATE INDEX IF NOT EXISTS Idx_object_type ON object ( obj_type );";
// Object ids reuse the chainer ids, so references copied unchanged into the rebuilt referring
// tables still match.
const char kFillObject[] = "INSERT INTO object SELECT id, cluster_type, cluster_type_index, name FROM chainer";

// 2b. Chainers keep the processing columns only.
const char kCreateNewChainer[] =
    "CREATE TABLE NEW_chainer ( " KO_CHAINER_3_12_COLUMNS KO_CHAINER_3_12_OBJECT_KEYS " )";
// The old chainer id is copied as the first column, which keeps each chainer joined to the object
// with the same id.
const char kFillNewChainer[] =
    "INSERT INTO NEW_chainer SELECT id, num_inputs, num_outputs, input_stem_format, "
    "output_stem_format FROM chainer";
const char kDropChainer[] = "DROP TABLE chainer";
// The 3.11 index on cluster_type goes with the old table; object has Idx_object_type instead.
const char kDropIndexChainer0[] = "DROP INDEX IF EXISTS idx_chainer_0";

// 2c. Referring tables, through NEW_ tables.
const char kFillNewSnapshotAssignment[] = "INSERT INTO NEW_snapshot_assignment SELECT * FROM snapshot_assignment";
const char kDropSnapshotAssignment[] = "DROP TABLE snapshot_assignment";
const char kRenameNewSnapshotAssignment[] = "ALTER TABLE NEW_snapshot_assignment RENAME TO snapshot_assignment";
const char kFillNewPlug[] = "INSERT INTO NEW_plug SELECT * FROM plug";
const char kDropPlug[] = "DROP TABLE plug";
const char kFillNewTalkBack[] =
    "INSERT INTO NEW_talk_back_specific_data SELECT * FROM talk_back_specific_data";
const char kDropTalkBack[] = "DROP TABLE talk_back_specific_data";
const char kFillNewSnapshotChainer[] = "INSERT INTO NEW_snapshot_chainer SELECT * FROM snapshot_chainer";
const char kDropSnapshotChainer[] = "DROP TABLE snapshot_chainer";
const char kRenameNewSnapshotChainer[] = "ALTER TABLE NEW_snapshot_chainer RENAME TO snapshot_chainer";

// 2d. Names of the group objects.
const char kNameGroupsFromCurrentSnapshot[] =
    "WITH TempTable( name, obj_id) AS (     SELECT name, chainer_id FROM snapshot_chainer         "
    "WHERE snapshot_chainer.snapshot_id=-1 ) UPDATE object SET name = (                           "
    "   SELECT name FROM TempTable WHERE TempTable.obj_id=object.id                           ) "
    "WHERE obj_type IN (    SELECT id FROM cluster_type WHERE name='LatencyGroups' OR "
    "name='MuteGroups')";
// Mute groups still unnamed after the copy from snapshot -1 get a name built from their index.
const char kUnnamedMuteGroups[] =
    "SELECT obj_index FROM object WHERE name IS NULL AND obj_type IN(  SELECT id FROM cluster_type "
    "WHERE name='MuteGroups')";
// Both %d take the same index, e.g. index 3 gives 'MuteGp:3' to the group with obj_index 3.
const char kNameMuteGroup[] =
    "UPDATE object SET name='MuteGp:%d' WHERE obj_index=%d AND obj_type IN(  SELECT id FROM "
    "cluster_type WHERE name='MuteGroups')";
// Remaining NULL names of any type become empty, since 3.11's chainer.name is NOT NULL and a
// downgrade copies object names into it.
const char kNameOthersEmpty[] = "UPDATE object SET name='' WHERE name IS NULL";

// 6. Input channel names.
const char kUnnamedInputChannels[] =
    "SELECT sc.id, o.obj_index FROM snapshot_chainer AS sc, object AS o    WHERE o.id=sc.chainer_id "
    "AND sc.name='' AND sc.snapshot_id>-2 AND o.obj_type IN (        SELECT id FROM cluster_type "
    "WHERE name='Input'    )    AND obj_index < (        SELECT num_tracks FROM config_info WHERE "
    "track_type IN (            SELECT id FROM cluster_type WHERE name = 'Input'        )   )";
// ?1 is the built name and ?2 the snapshot_chainer row id.
const char kNameInputChannel[] = "UPDATE snapshot_chainer SET name=?1 WHERE id=?2";

// ---- Downgrade 3.12 -> 3.11 -------------------------------------------------

// 1. Device names: one row per MAC and gender survives.
const char kCreateOldDeviceName[] =
    "CREATE TABLE OLD_device_name ( "
    "mac integer NOT NULL, "
    "gender integer NOT NULL, "
    "name text NOT NULL, "
    "CONSTRAINT Idx_device_name_0 PRIMARY KEY ( mac, gender ), "
    "FOREIGN KEY ( gender ) REFERENCES device_gender( id ) ON DELETE CASCADE ON UPDATE CASCADE )";
// GROUP BY keeps one row per (mac, gender) pair, as the restored primary key requires; when
// several keyed rows share a pair, SQLite picks which name survives.
const char kFillOldDeviceName[] =
    "INSERT INTO OLD_device_name SELECT mac, gender, name FROM device_name GROUP BY mac, gender";
const char kRenameOldDeviceName[] = "ALTER TABLE OLD_device_name RENAME TO device_name";

// 5a. Chainers take their identity back; objects without a chainer go.
const char kCreateOldChainer[] =
    "CREATE TABLE OLD_chainer ( "
    "id integer NOT NULL PRIMARY KEY, "
    "name text NOT NULL, "
    "cluster_type integer NOT NULL, "
    "cluster_type_index integer NOT NULL, "
    "num_inputs integer NOT NULL DEFAULT -1, "
    "num_outputs integer NOT NULL DEFAULT -1, "
    "input_stem_format integer NOT NULL DEFAULT 0, "
    "output_stem_format integer NOT NULL DEFAULT 0, "
    "CONSTRAINT Idx_chainer_1 UNIQUE ( cluster_type, cluster_type_index ), "
    "FOREIGN KEY ( cluster_type ) REFERENCES cluster_type( id ) ON DELETE CASCADE ON UPDATE CASCADE )";
// The inner join drops any object that has no chainer row.
const char kFillOldChainer[] =
    "INSERT INTO OLD_chainer SELECT  object.id, object.name, object.obj_type, object.obj_index, "
    "chainer.num_inputs, chainer.num_outputs, chainer.input_stem_format, "
    "chainer.output_stem_format FROM object, chainer WHERE object.id=chainer.obj_id";
const char kDropObject[] = "DROP TABLE object";
const char kDropIndexObjectType[] = "DROP INDEX IF EXISTS Idx_object_type";
const char kRenameOldChainer[] = "ALTER TABLE OLD_chainer RENAME TO chainer";
// Recreates the 3.11 index that SplitObjects dropped.
const char kIndexChainer0[] = "CREATE INDEX IF NOT EXISTS idx_chainer_0 ON chainer ( cluster_type );";

// 5b. Referring tables, through OLD_ tables.
const char kFillOldSnapshotAssignment[] = "INSERT INTO OLD_snapshot_assignment SELECT * FROM snapshot_assignment";
const char kDropIndexSnapshotAssignmentSnapshot[] = "DROP INDEX IF EXISTS Idx_snapshot_assignment_snapshot";
const char kRenameOldSnapshotAssignment[] = "ALTER TABLE OLD_snapshot_assignment RENAME TO snapshot_assignment";
const char kFillOldPlug[] = "INSERT INTO OLD_plug SELECT * FROM plug";
const char kRenameOldPlug[] = "ALTER TABLE OLD_plug RENAME TO plug";
const char kFillOldTalkBack[] = "INSERT INTO OLD_talk_back_specific_data SELECT * FROM talk_back_specific_data";
const char kRenameOldTalkBack[] = "ALTER TABLE OLD_talk_back_specific_data RENAME TO talk_back_specific_data";
const char kFillOldSnapshotChainer[] = "INSERT INTO OLD_snapshot_chainer SELECT * FROM snapshot_chainer";
const char kRenameOldSnapshotChainer[] = "ALTER TABLE OLD_snapshot_chainer RENAME TO snapshot_chainer";

// ---- Helpers ----------------------------------------------------------------

std::string CreateReferringTable(const char* format, const char* table, const char* reference) {
  // The reference is printed twice because the assignment table has two foreign keys; formats with
  // only two %s ignore the extra argument.
  return FormatSql(format, table, reference, reference);
}

// Collects the first two integer columns of every row before returning, so the statement is
// finished before the caller writes.
std::vector<std::pair<int32_t, int32_t>> SelectPairs(sqlite3* db, const char* sql) {
  std::vector<std::pair<int32_t, int32_t>> rows;
  auto stmt = mixer_session::SqlStmt::create(db, sql);
  while (stmt->step_raw()) rows.emplace_back(stmt->column_int(0), stmt->column_int(1));
  return rows;
}

// Builds NEW_device_name with a text key per row and swaps it in; a row id that no longer yields a
// row is skipped. Both statements are released before device_name is dropped, so no prepared
// statement on it remains.
void KeyDeviceNames(sqlite3* db) {
  TableRebuild device_name(db, kCreateNewDeviceName, "NEW_device_name", "device_name");
  std::vector<int64_t> row_ids;
  {
    auto stmt = mixer_session::SqlStmt::create(db, kDeviceNameRowIds);
    while (stmt->step_raw()) row_ids.push_back(stmt->column_int64(0));
  }
  auto row = mixer_session::SqlStmt::create(db, kDeviceNameRow);
  auto copy = mixer_session::SqlStmt::create(db, kCopyDeviceName);
  for (int64_t row_id : row_ids) {
    // Resetting before each bind lets the statement be reused whether or not the previous step
    // found a row.
    row->reset();
    row->bind_int64(1, row_id);
    if (!row->step_raw()) continue;
    copy->bind_text(1, CONV_3_12::DeviceNameKey(row->column_int64(0), row->column_int(1)));
    copy->bind_int64(2, row_id);
    copy->step_done();
    copy->reset();
  }
  row.reset();
  copy.reset();
  exec_statement(db, kDropDeviceName);
  device_name.Finish();
}

// Order matters here. object is filled from chainer before chainer is rebuilt, and each referring
// table is rebuilt only after the table it now refers to exists.
void SplitObjects(sqlite3* db) {
  exec_statement(db, kCreateObject);
  exec_statement(db, kIndexObjectType);
  exec_statement(db, kFillObject);

  TableRebuild chainer(db, kCreateNewChainer, "NEW_chainer", "chainer");
  exec_statement(db, kFillNewChainer);
  exec_statement(db, kDropChainer);
  exec_statement(db, kDropIndexChainer0);
  chainer.Finish();

  // snapshot_assignment now refers to object( id ); plug, talk_back_specific_data and
  // snapshot_chainer refer to chainer( obj_id ).
  exec_statement(db, CreateReferringTable(kCreateSnapshotAssignment, "NEW_snapshot_assignment", kRefObjectId));
  exec_statement(db, kFillNewSnapshotAssignment);
  exec_statement(db, kDropSnapshotAssignment);
  exec_statement(db, kRenameNewSnapshotAssignment);
  // Created after the rename, because until then no table named snapshot_assignment exists.
  exec_statement(db, kIndexSnapshotAssignmentSnapshot);

  TableRebuild plug(db, CreateReferringTable(kCreatePlug, "NEW_plug", kRefChainerObjId), "NEW_plug", "plug");
  exec_statement(db, kFillNewPlug);
  exec_statement(db, kDropPlug);
  plug.Finish();
  exec_statement(db, kIndexPlug);

  TableRebuild talk_back(
      db, CreateReferringTable(kCreateTalkBackSpecificData, "NEW_talk_back_specific_data", kRefChainerObjId),
      "NEW_talk_back_specific_data", "talk_back_specific_data");
  exec_statement(db, kFillNewTalkBack);
  exec_statement(db, kDropTalkBack);
  talk_back.Finish();

  exec_statement(db, CreateReferringTable(kCreateSnapshotChainer, "NEW_snapshot_chainer", kRefChainerObjId));
  exec_statement(db, kFillNewSnapshotChainer);
  exec_statement(db, kDropSnapshotChainer);
  exec_statement(db, kRenameNewSnapshotChainer);
  exec_statement(db, kIndexSnapshotChainerId);
  exec_statement(db, kIndexSnapshotChainerSnapshotId);
}

// Group objects take their name from their chainer's row in snapshot -1; chainer_id still equals
// object.id because snapshot_chainer was copied unchanged. A group without such a row gets NULL.
void NameGroupObjects(sqlite3* db) {
  exec_statement(db, kNameGroupsFromCurrentSnapshot);
  std::vector<int32_t> unnamed;
  {
    auto stmt = mixer_session::SqlStmt::create(db, kUnnamedMuteGroups);
    while (stmt->step_raw()) unnamed.push_back(stmt->column_int(0));
  }
  // The indexes are all read before any update, so the select is finished before object is
  // changed.
  for (int32_t index : unnamed) exec_statement(db, FormatSql(kNameMuteGroup, index, index));
  exec_statement(db, kNameOthersEmpty);
}

// Gives each empty-named input channel row, in snapshots above -2 and with an index below the
// configured input count, the name 'Channel ' plus its index; e.g. index 0 becomes 'Channel 0'.
void NameInputChannels(sqlite3* db) {
  const auto rows = SelectPairs(db, kUnnamedInputChannels);
  if (rows.empty()) return;
  auto name = mixer_session::SqlStmt::create(db, kNameInputChannel);
  for (const auto& row : rows) {
    name->bind_text(1, "Channel " + std::to_string(row.second));
    name->bind_int(2, row.first);
    name->step_done();
    name->reset();
  }
}

// A plain create, fill, drop and rename; the text key column is not carried back.
void UnkeyDeviceNames(sqlite3* db) {
  exec_statement(db, kCreateOldDeviceName);
  exec_statement(db, kFillOldDeviceName);
  exec_statement(db, kDropDeviceName);
  exec_statement(db, kRenameOldDeviceName);
}

// Runs after the group downgrades, so any chainer rows they insert take part in the join.
void JoinObjects(sqlite3* db) {
  exec_statement(db, kCreateOldChainer);
  exec_statement(db, kFillOldChainer);
  exec_statement(db, kDropObject);
  // Both 3.12 tables are dropped before the rename, so the name chainer is free for OLD_chainer.
  exec_statement(db, kDropChainer);
  exec_statement(db, kDropIndexObjectType);
  exec_statement(db, kRenameOldChainer);
  exec_statement(db, kIndexChainer0);

  exec_statement(db, CreateReferringTable(kCreateSnapshotAssignment, "OLD_snapshot_assignment", kRefChainerId));
  exec_statement(db, kFillOldSnapshotAssignment);
  // The 3.11 form gets no snapshot_id index on snapshot_assignment; this one is dropped and not
  // recreated.
  exec_statement(db, kDropIndexSnapshotAssignmentSnapshot);
  exec_statement(db, kDropSnapshotAssignment);
  exec_statement(db, kRenameOldSnapshotAssignment);

  exec_statement(db, CreateReferringTable(kCreatePlug, "OLD_plug", kRefChainerId));
  exec_statement(db, kFillOldPlug);
  exec_statement(db, kDropPlug);
  exec_statement(db, kRenameOldPlug);
  // idx_plug is recreated on the renamed table, as are the two snapshot_chainer indexes below.
  exec_statement(db, kIndexPlug);

  exec_statement(db, CreateReferringTable(kCreateTalkBackSpecificData, "OLD_talk_back_specific_data",
                                          kRefChainerId));
  exec_statement(db, kFillOldTalkBack);
  exec_statement(db, kDropTalkBack);
  exec_statement(db, kRenameOldTalkBack);

  exec_statement(db, CreateReferringTable(kCreateSnapshotChainer, "OLD_snapshot_chainer", kRefChainerId));
  exec_statement(db, kFillOldSnapshotChainer);
  exec_statement(db, kDropSnapshotChainer);
  exec_statement(db, kRenameOldSnapshotChainer);
  exec_statement(db, kIndexSnapshotChainerId);
  exec_statement(db, kIndexSnapshotChainerSnapshotId);
}

}  // namespace

CConverter_3_12::CConverter_3_12(mixer_session::SqliteConection* connection, ISessionInfo* session_info)
    : CConverterBase(connection, session_info) {}

StepVersions CConverter_3_12::GetVersions() { return {kLow, kHigh}; }

// The control-room pass refuses a Pavane target; asked here first, because
// the group passes before it commit and would leave a half-converted file.
void CConverter_3_12::Upgrade() {
  CONV_3_12::CControlRoomConverter_3_12::RefuseUnsupportedTarget(*session_info_, true);
  // The whole conversion runs inside RunStepFrame, which supplies the frame that the group passes
  // commit through.
  RunStepFrame(*this, [&](StepFrame& frame) { Upgrade_3_11_to_3_12(frame); });
}

void CConverter_3_12::Downgrade() {
  // Checked before any change, for the same reason as in Upgrade.
  CONV_3_12::CControlRoomConverter_3_12::RefuseUnsupportedTarget(*session_info_, false);
  RunStepFrame(*this, [&](StepFrame& frame) { Downgrade_3_12_to_3_11(frame); });
}

// Device names, the object split and group names come before the group passes, which read object
// and the 3.12 chainer; input names and the version stamp come last.
void CConverter_3_12::Upgrade_3_11_to_3_12(StepFrame& frame) {
  sqlite3* db = this->db();
  KeyDeviceNames(db);
  SplitObjects(db);
  NameGroupObjects(db);
  // Short-circuiting stops at the first pass that returns false; an exception from a pass
  // propagates unchanged.
  if (!CONV_3_12::CLatencyGroupConverter(*connection_).Upgrade(frame) ||
      !CONV_3_12::CMuteGroupConverter(*connection_).Upgrade(frame) ||
      !CONV_3_12::CControlRoomConverter_3_12(*connection_, *session_info_).Upgrade())
    throw std::runtime_error(kUpgradeFailed);
  NameInputChannels(db);
  UpdateVersion(kHigh, DB_MIxer34);
}

// Runs in the reverse order of Upgrade: device names, control room, mute groups, latency groups,
// then the join back into chainer.
void CConverter_3_12::Downgrade_3_12_to_3_11(StepFrame& frame) {
  sqlite3* db = this->db();
  UnkeyDeviceNames(db);
  if (!CONV_3_12::CControlRoomConverter_3_12(*connection_, *session_info_).Downgrade() ||
      !CONV_3_12::CMuteGroupConverter(*connection_).Downgrade(frame) ||
      !CONV_3_12::CLatencyGroupConverter(*connection_).Downgrade(frame))
    throw std::runtime_error(kDowngradeFailed);
  JoinObjects(db);
  UpdateVersion(kLow, DB_MIxer34);
}

KO_REGISTER_STEP(CConverter_3_12, 13);
