/*
 * Moves latency groups between two forms: the 3.11 form, a group chainer whose slot -1 plug holds
 * a control-track preset, and the 3.12 latency_group table with its two type tables. Upgrade
 * creates the tables, reads each group's preset into a CLatencyGroup_3_11 through
 * CControlTrackPresetConverter_3_11, inserts one row per group, then deletes the chainers and
 * surplus objects. Downgrade loads each row with CLatencyGroup_3_12 and writes it back as a preset
 * shared by a new chainer, its plug and one snapshot row per snapshot, then drops the tables.
 * CLatencyGroup_3_11 is the data owner that maps six preset controls onto the five SLatencyGroup
 * fields.
 */
#include "engine/steps/step_3_12/latency_group_converter.h"

#include <stdexcept>

#include "engine/presets/preset_table.h"
#include "engine/steps/step_3_12/group_queries.h"
#include "engine/steps/step_3_12/sql_format.h"
#include "engine/steps/step_3_12/stored_fields.h"

namespace CONV_3_12 {
namespace {

// ---- Tables of schema 3.12 --------------------------------------------------

const char kCreateDelaySettingType[] =
    "CREATE TABLE delay_setting_type ( "
    "id integer NOT NULL PRIMARY KEY, "
    "name varchar(100) NOT NULL )";
const char kCreateDelayUnitsType[] =
    "CREATE TABLE delay_units_type ( "
    "id integer NOT NULL PRIMARY KEY, "
    "name varchar(100) NOT NULL )";
// The UNIQUE obj_id gives each group object at most one row, and the row cascades with its object.
const char kCreateLatencyGroup[] =
    "CREATE TABLE latency_group ( "
    "obj_id integer NOT NULL, "
    "is_active boolean NOT NULL, "
    "delay double NOT NULL DEFAULT 0, "
    "delay_units_type integer NOT NULL, "
    "delay_setting_type integer NOT NULL, "
    "color integer NOT NULL, "
    "CONSTRAINT Idx_snapshot_latency_group_object UNIQUE ( obj_id ), "
    "FOREIGN KEY ( delay_units_type ) REFERENCES delay_units_type( id ) ON DELETE CASCADE ON UPDATE CASCADE, "
    "FOREIGN KEY ( delay_setting_type ) REFERENCES delay_setting_type( id ) ON DELETE CASCADE ON UPDATE CASCADE, "
    "FOREIGN KEY ( obj_id ) REFERENCES object( id ) ON DELETE CASCADE ON UPDATE CASCADE )";
// These ids are inserted before any latency_group row, which refers to them through
// delay_units_type and delay_setting_type.
const char* const kTypeRows[] = {
    "INSERT INTO delay_setting_type ( id, name) VALUES ( 0, 'Auto' )",
    "INSERT INTO delay_setting_type ( id, name) VALUES ( 1, 'Manual' )",
    "INSERT INTO delay_units_type ( id, name) VALUES ( 0, 'Samples' )",
    "INSERT INTO delay_units_type ( id, name) VALUES ( 1, 'ms' )",
    "INSERT INTO delay_units_type ( id, name) VALUES ( 2, 'Feet' )",
    "INSERT INTO delay_units_type ( id, name) VALUES ( 3, 'Meters' )",
    "INSERT INTO delay_units_type ( id, name) VALUES ( 4, 'MicroSec' )",
};

// ---- Group lists and cleanup ------------------------------------------------

const char kCountFromConfig[] =
    "SELECT num_tracks FROM config_info WHERE track_type IN (SELECT id FROM cluster_type WHERE "
    "name='LatencyGroups')";
// The message of the exception thrown when config_info has no row for the type.
const char kCountMissing[] = "CONV_3_12::CLatencyGroupConverter::GetLatencyGroupsCountFromConfig()";
// %d is filled with the configured count, so only objects with obj_index below it are converted,
// in either direction.
const char kGroupList[] =
    "SELECT id FROM object WHERE obj_index<%d AND obj_type IN (    SELECT id FROM cluster_type "
    "WHERE name='LatencyGroups' )";

const char kGroupTypeName[] = "LatencyGroups";
// Its cascade reaches the plugs and snapshot rows; DeleteGroupStatesFirst clears the snapshot rows
// before it runs.
const char kDeleteGroupChainers[] =
    "DELETE FROM chainer WHERE obj_id IN (     SELECT id FROM object WHERE obj_type IN     (      "
    "   SELECT id FROM cluster_type WHERE name='LatencyGroups'     ) ) ";
// Objects at or past num_tracks are removed: with num_tracks 4, indexes 4 and up go, which are the
// same groups kGroupList leaves out.
const char kDeleteSurplusObjects[] =
    "DELETE FROM object WHERE obj_type IN (         SELECT id FROM cluster_type WHERE "
    "name='LatencyGroups'     )     AND obj_index >= (         SELECT num_tracks FROM config_info "
    "WHERE track_type IN (             SELECT id FROM cluster_type WHERE name='LatencyGroups'      "
    "   )     )";

// ---- Upgrade of one group ---------------------------------------------------

const char kUpgradeNoObject[] = "CONV_3_12::CLatencyGroupConverter::UpgradeLatencyGroup()";
// The preset of the group's slot -1 plug in snapshot -1. With no such row the preset stays empty,
// and since an empty preset changes nothing, the group keeps its defaults.
const char kGroupPreset[] =
    "SELECT preset FROM plugin_preset WHERE id IN ( SELECT preset_id FROM snapshot_plugin WHERE "
    "snapshot_id=-1 AND plug_id IN ( SELECT id FROM plug WHERE slot=-1 AND chainer_id=%d))";
const char kInsertLatencyGroup[] =
    "INSERT INTO latency_group (obj_id, is_active, delay, delay_units_type, delay_setting_type, "
    "color) VALUES (:_obj_id, :_is_active, :_delay, :_delay_units_type, :_delay_setting_type, "
    ":_color)";

// ---- Downgrade of one group -------------------------------------------------

const char kLoadLatencyGroup[] =
    "SELECT is_active, delay, delay_units_type, delay_setting_type, color FROM latency_group WHERE "
    "obj_id IN (SELECT id FROM object WHERE obj_type=%d AND obj_index=%d)";
const char kLoadFailed[] = "CLatencyGroup_3_12::LoadDataFromDB() - Failed to load data";
// One chainer row and one plug-in row per snapshot, all sharing the group's
// preset: step 3.9's downgrade stores a chainer's assignments only in the
// snapshots it has a row in.
const char kInsertSnapshotChainers[] =
    "INSERT INTO snapshot_chainer ( chainer_id, snapshot_id, name, preset_name) SELECT "
    ":_chainer_id, id, :_name, '' FROM snapshot";
// Each snapshot gets a plug-in row pointing to the same preset id.
const char kInsertSnapshotPlugins[] =
    "INSERT INTO snapshot_plugin ( plug_id, preset_id, snapshot_id, setup_type_id, bypass, mute, "
    "docked, fw_posx, fw_posy, fw_always_on_top) SELECT :_plug_id, :_preset_id, id, -1, 0, 0, 1, "
    "-9999, -9999, 0 FROM snapshot";

// latency_group is dropped before the two type tables it references.
const char kDropLatencyGroup[] = "DROP TABLE latency_group";
const char kDropDelaySettingType[] = "DROP TABLE delay_setting_type";
const char kDropDelayUnitsType[] = "DROP TABLE delay_units_type";

// ---- Controls of the 3.11 preset --------------------------------------------

enum LatencyControl : int32_t {
  // The values are declaration indexes, so DeclareControls must add them in this order, 0 to 5, or
  // AddControl throws.
  kIsActive = 0,
  kDelay = 1,
  kDelayUnitsType = 2,
  kDelaySettingType = 3,
  kColor = 4,
  // A second control on is_active: reading sets is_active from either one, and writing stores the
  // same value in both.
  kIsActiveToo = 5,
};

}  // namespace

// ---- CLatencyGroup_3_11 -----------------------------------------------------

CLatencyGroup_3_11::CLatencyGroup_3_11(const CONV::SObject& object)
    : SLatencyGroup(), CONV::SObject(object) {}

// is_active is declared twice, as Delay-section control 6 and Input-section control 9; delay is
// Input control 10; the units and setting types are Delay controls 8 and 7; color is section 18
// with no control id.
void CLatencyGroup_3_11::DeclareControls(CControlTrackPresetConverter_3_11& converter) {
  converter.AddControl(kIsActive, 10, -1, -1, 6, "1", "", 1.0);
  converter.AddControl(kDelay, 0, -1, -1, 10, "0", "micro", 0.0);
  converter.AddControl(kDelayUnitsType, 10, -1, -1, 8, "0", "sam", 0.0);
  converter.AddControl(kDelaySettingType, 10, -1, -1, 7, "", "", 0.0);
  converter.AddControl(kColor, 18, -1, -1, -1, "", "", 15790320.0);
  converter.AddControl(kIsActiveToo, 0, -1, -1, 9, "1", "", 1.0);
}

std::string CLatencyGroup_3_11::GetPresetName() const { return "LatencyGroup"; }

double CLatencyGroup_3_11::GetValueForControl(int32_t control_index) const {
  switch (control_index) {
    case kIsActive:
    // Booleans travel as 1.0 and 0.0.
    case kIsActiveToo: return is_active ? 1.0 : 0.0;
    case kDelay: return delay;
    case kDelayUnitsType: return delay_units_type;
    case kDelaySettingType: return delay_setting_type;
    case kColor: return color;
    // Any index outside the six declared controls throws.
    default: throw std::runtime_error("CLatencyGroup_3_11::GetValueForControl() - Unknown control type");
  }
}

void CLatencyGroup_3_11::SetValueForControl(int32_t control_index, double value) {
  // A stored value that cannot be an int32 leaves the field as a preset
  // without that control would.
  const SLatencyGroup absent;
  switch (control_index) {
    case kIsActive:
    case kIsActiveToo: is_active = StoredBool(value); break;
    // delay is stored exactly as given, with no range check.
    case kDelay: delay = value; break;
    case kDelayUnitsType: delay_units_type = StoredInt32(value, absent.delay_units_type); break;
    case kDelaySettingType: delay_setting_type = StoredInt32(value, absent.delay_setting_type); break;
    // On fallback, each field takes its SLatencyGroup default, not the default declared in
    // DeclareControls.
    case kColor: color = StoredInt32(value, absent.color); break;
    default: throw std::runtime_error("CLatencyGroup_3_11::SetValueForControl() - Unknown control type");
  }
}

// ---- CLatencyGroup_3_12 -----------------------------------------------------

CLatencyGroup_3_12::CLatencyGroup_3_12(mixer_session::SqliteConection& connection)
    : connection_(connection) {}

// The row is found by the object's type and index, not by its id; when no row matches, kLoadFailed
// is thrown.
SLatencyGroup CLatencyGroup_3_12::LoadDataFromDB(const CONV::SObject& object) {
  auto stmt = mixer_session::SqlStmt::create(
      connection_.get_db(), FormatSql(kLoadLatencyGroup, object.obj_type, object.obj_index));
  if (!stmt->step_raw()) throw std::runtime_error(kLoadFailed);
  SLatencyGroup group;
  // Any nonzero is_active reads as true.
  group.is_active = stmt->column_int(0) != 0;
  group.delay = stmt->column_double(1);
  group.delay_units_type = stmt->column_int(2);
  group.delay_setting_type = stmt->column_int(3);
  group.color = stmt->column_int(4);
  return group;
}

// ---- CLatencyGroupConverter -------------------------------------------------

CLatencyGroupConverter::CLatencyGroupConverter(mixer_session::SqliteConection& connection)
    : connection_(connection) {}

int32_t CLatencyGroupConverter::GetLatencyGroupsCountFromConfig() {
  int32_t count = 0;
  if (!SelectCount(connection_.get_db(), kCountFromConfig, count))
    throw std::runtime_error(kCountMissing);
  return count;
}

void CLatencyGroupConverter::Cleanup(StepFrame& frame) {
  sqlite3* db = connection_.get_db();
  // The three deletes run inside the frame's commit with cascading deletes, the snapshot states
  // first so the chainer delete finds them gone.
  frame.CommitWithCascadingDeletes([db] {
    DeleteGroupStatesFirst(db, kGroupTypeName);
    mixer_session::exec_statement(db, kDeleteGroupChainers);
    mixer_session::exec_statement(db, kDeleteSurplusObjects);
  });
}

bool CLatencyGroupConverter::Upgrade(StepFrame& frame) {
  sqlite3* db = connection_.get_db();
  // The type rows come before any group row, and every group is read before Cleanup deletes the
  // chainers its preset is read from.
  mixer_session::exec_statement(db, kCreateDelaySettingType);
  mixer_session::exec_statement(db, kCreateDelayUnitsType);
  mixer_session::exec_statement(db, kCreateLatencyGroup);
  for (const char* row : kTypeRows) mixer_session::exec_statement(db, row);

  const int32_t count = GetLatencyGroupsCountFromConfig();
  // A count of zero or less converts no group, yet Cleanup still runs, and its surplus delete then
  // takes every group object with a nonnegative index.
  if (count > 0) {
    for (int32_t obj_id : SelectIds(db, FormatSql(kGroupList, count))) UpgradeLatencyGroup(obj_id);
  }
  Cleanup(frame);
  return true;
}

void CLatencyGroupConverter::UpgradeLatencyGroup(int32_t obj_id) {
  sqlite3* db = connection_.get_db();
  CONV::SObject object;
  // A listed id whose object row is gone throws.
  if (!ReadObject(db, obj_id, object)) throw std::runtime_error(kUpgradeNoObject);

  std::string preset;
  {
    auto stmt = mixer_session::SqlStmt::create(db, FormatSql(kGroupPreset, obj_id));
    // Only the first matching row is read.
    if (stmt->step_raw()) preset = stmt->column_text(0);
  }

  CLatencyGroup_3_11 group(object);
  CControlTrackPresetConverter_3_11 converter(object, group);
  // A malformed preset throws here, which stops the whole upgrade.
  converter.LoadFromPresetStringToObjectData(preset);

  auto insert = mixer_session::SqlStmt::create(db, kInsertLatencyGroup);
  insert->bind_int(1, obj_id);
  // Each field comes from the owner after loading, or from its SLatencyGroup default when the
  // preset was empty.
  insert->bind_int(2, group.is_active ? 1 : 0);
  insert->bind_double(3, group.delay);
  insert->bind_int(4, group.delay_units_type);
  insert->bind_int(5, group.delay_setting_type);
  insert->bind_int(6, group.color);
  insert->step_done();
  insert->reset();
}

bool CLatencyGroupConverter::Downgrade(StepFrame& frame) {
  const int32_t count = GetLatencyGroupsCountFromConfig();
  if (count > 0) {
    for (int32_t obj_id : SelectIds(connection_.get_db(), FormatSql(kGroupList, count))) {
      // A failed group returns false before the tables are dropped, so latency_group stays in
      // place.
      if (!DowngradeLatencyGroup(obj_id)) return false;
    }
  }
  sqlite3* db = connection_.get_db();
  // The tables are dropped only after every group has been read back from them.
  frame.CommitWithCascadingDeletes([db] {
    mixer_session::exec_statement(db, kDropLatencyGroup);
    mixer_session::exec_statement(db, kDropDelaySettingType);
    mixer_session::exec_statement(db, kDropDelayUnitsType);
  });
  return true;
}

bool CLatencyGroupConverter::DowngradeLatencyGroup(int32_t obj_id) {
  sqlite3* db = connection_.get_db();
  CONV::SObject object;
  ReadObject(db, obj_id, object);  // the id comes from the group list itself

  CLatencyGroup_3_11 group(object);
  // Only the SLatencyGroup part is replaced; the copied object identity stays as it was.
  static_cast<SLatencyGroup&>(group) = CLatencyGroup_3_12(connection_).LoadDataFromDB(object);
  std::string preset;
  // The preset is built from the five loaded fields, with is_active written into both of its
  // controls.
  CControlTrackPresetConverter_3_11(object, group).SaveFromObjectDataToPresetString(preset);
  const int32_t preset_id = FindOrInsertPreset(connection_, preset);
  // -1 from FindOrInsertPreset means there is no preset id, and nothing for this group has been
  // inserted yet.
  if (preset_id == -1) return false;

  // The chainer goes in before the plug, because the plug and both snapshot inserts refer to it by
  // the object id.
  InsertGroupChainer(db, obj_id);

  auto snapshot_chainers = mixer_session::SqlStmt::create(db, kInsertSnapshotChainers);
  snapshot_chainers->bind_int(1, obj_id);
  // Every snapshot's chainer row carries the object's name and an empty preset_name.
  snapshot_chainers->bind_text(2, object.name);
  snapshot_chainers->step_done();

  // The plug's rowid links each snapshot_plugin row to it.
  const int64_t plug_id = InsertGroupPlug(db, obj_id);

  auto snapshot_plugins = mixer_session::SqlStmt::create(db, kInsertSnapshotPlugins);
  snapshot_plugins->bind_int64(1, plug_id);
  snapshot_plugins->bind_int(2, preset_id);
  snapshot_plugins->step_done();
  return true;
}

}  // namespace CONV_3_12
