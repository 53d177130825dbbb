/*
 * Moves each mute group's per-snapshot state between two forms: the 3.11 form is a control-track
 * preset text on the group chainer's slot -1 plug, and the 3.12 form is rows of
 * snapshot_mute_group. Upgrade creates the table and may add a temporary index on
 * snapshot_plugin(plug_id). It then loads every group plug's (plug, snapshot, preset) triples once
 * through PresetLookups, parses one preset text per snapshot into a CPreset_3_11 and inserts a
 * row. Finally it commits a cleanup of the group chainers and surplus group objects. Downgrade
 * loads each row with CPreset_3_12, writes it back as a preset text with a preset id from
 * PresetRowFinder, and then drops the table in its own commit. One PresetLookups, owned by the
 * converter, is shared by every CPreset_3_11, so its prepared statements and cached texts last for
 * the whole pass.
 */
#include "engine/steps/step_3_12/mute_group_converter.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <stdexcept>
#include <unordered_map>

#include "engine/presets/preset_table.h"
#include "engine/steps/step_3_12/group_queries.h"
#include "engine/steps/step_3_12/sql_format.h"
#include "engine/steps/step_3_12/stored_fields.h"

namespace CONV_3_12 {
namespace {

// ---- Table of schema 3.12 ---------------------------------------------------

const char kCreateSnapshotMuteGroup[] =
    "CREATE TABLE snapshot_mute_group ( "
    "obj_id integer NOT NULL, "
    "snapshot_id integer NOT NULL, "
    "name varchar(100), "
    "state boolean NOT NULL DEFAULT 0, "
    "CONSTRAINT Idx_snapshot_mute_group_obj_snapshot UNIQUE ( obj_id, snapshot_id ), "
    "FOREIGN KEY ( obj_id ) REFERENCES object( id ) ON DELETE CASCADE ON UPDATE CASCADE, "
    "FOREIGN KEY ( snapshot_id ) REFERENCES snapshot( id ) ON DELETE CASCADE ON UPDATE CASCADE )";
// Run by DropMuteGroupTable, in its own commit, only after every group has been written back or
// none was configured.
const char kDropSnapshotMuteGroup[] = "DROP TABLE snapshot_mute_group";

// ---- Group lists and cleanup ------------------------------------------------

const char kCountFromConfig[] =
    "SELECT num_tracks FROM config_info WHERE track_type IN (SELECT id FROM cluster_type WHERE "
    "name='MuteGroups')";
// Thrown when SelectCount reports no value for kCountFromConfig, so a missing config row is an
// error rather than zero groups.
const char kCountMissing[] = "CONV_3_12::CMuteGroupConverter::GetMuteGroupsCountFromConfig()";
// Filled by FormatSql with the configured count, so only groups with obj_index below it are
// converted; e.g. a count of 8 keeps indexes 0 to 7.
const char kGroupList[] =
    "SELECT id FROM object WHERE obj_index<%d AND obj_type IN (     SELECT id FROM cluster_type "
    "WHERE name='MuteGroups' ) ";
// Every snapshot with id above -2, which includes -1 along with all non-negative ids.
const char kSnapshotList[] = "SELECT id FROM snapshot WHERE -2<id";

const char kGroupTypeName[] = "MuteGroups";
// Deletes the chainer row of every mute-group object whatever its index; the objects themselves
// stay unless kDeleteSurplusObjects removes them.
const char kDeleteGroupChainers[] =
    "DELETE FROM chainer WHERE obj_id IN (     SELECT id FROM object WHERE obj_type IN     (      "
    "   SELECT id FROM cluster_type WHERE name='MuteGroups'     ) ) ";
// Removes group objects at or above the configured count, e.g. with num_tracks 8 any obj_index of
// 8 or more; these are never in the group list.
const char kDeleteSurplusObjects[] =
    "DELETE FROM object WHERE obj_type IN (         SELECT id FROM cluster_type WHERE "
    "name='MuteGroups'     )     AND obj_index >= (         SELECT num_tracks FROM config_info "
    "WHERE track_type IN (             SELECT id FROM cluster_type WHERE name='MuteGroups'      "
    "   )     )";

// ---- 3.11 presets -----------------------------------------------------------

const char kGroupPlug[] = "SELECT id FROM plug WHERE slot=-1 AND chainer_id=:_obj_id";
const char kNoPlug[] = "CPreset_3_11::GetPluginIDFromObjectID() - Failed to load data";
// The states of every group's plug in one pass: sessions from 3.2 to 3.11
// may lack an index on plug_id.
const char kGroupStates[] =
    "SELECT plug_id, snapshot_id, preset_id FROM snapshot_plugin WHERE plug_id IN ( SELECT id FROM "
    "plug WHERE slot=-1 AND chainer_id IN ( SELECT id FROM object WHERE obj_index<?1 AND obj_type IN "
    "( SELECT id FROM cluster_type WHERE name='MuteGroups' ) ) )";
const char kPresetText[] = "SELECT preset FROM plugin_preset WHERE id=?1";
const char kNoPreset[] = "CPluginPreset_3_11::LoadPreset() - Failed to load data";
// Name of the temporary index that Upgrade creates only when snapshot_plugin has no index led by
// plug_id.
const char kPassIndexName[] = "pass_snapshot_plugin_plug";

// The preset's only control; DeclareControls declares just this index, and the getter and setter
// throw for any other.
enum MuteControl : int32_t { kState = 0 };

// ---- Upgrade of one group ---------------------------------------------------

const char kUpgradeNoObject[] = "CONV_3_12::CMuteGroupConverter::UpgradeMuteGroup()";
const char kObjectName[] = "SELECT name FROM object WHERE id=:_id";
const char kInsertSnapshotMuteGroup[] =
    "INSERT INTO snapshot_mute_group ( obj_id, snapshot_id, name, state) VALUES ( :_obj_id, "
    ":_snapshot_id, :_name, :_state)";

// ---- Downgrade of one group -------------------------------------------------

const char kLoadSnapshotMuteGroup[] =
    "SELECT name, state FROM snapshot_mute_group WHERE obj_id=?1 AND snapshot_id=?2";
const char kLoadFailed[] = "MuteGroup::CPreset_3_12::LoadFromDB() - Failed to load data";
// One preset per snapshot, each docked with the window position -999.
const char kInsertSnapshotPlugin[] =
    "INSERT INTO snapshot_plugin ( plug_id, preset_id, snapshot_id, setup_type_id, bypass, mute, "
    "docked, fw_posx, fw_posy, fw_always_on_top) VALUES( ?1,      ?2,        ?3,          -1,     "
    "       ?4,     ?5,   ?6,     ?7,      ?8,      ?9)";
const char kInsertSnapshotChainer[] =
    "INSERT INTO snapshot_chainer ( chainer_id, snapshot_id, name, preset_name) VALUES ( "
    ":_chainer_id, :_snapshot_id, :_name, '')";

}  // namespace

namespace MuteGroup {

// ---- PresetLookups ----------------------------------------------------------

PresetLookups::PresetLookups(mixer_session::SqliteConection& connection) : connection_(connection) {}

namespace {

// The statement, prepared on first use. Each use resets it after reading,
// so no statement stays active into the pass's later schema changes.
mixer_session::SqlStmt& Ready(mixer_session::SqlStmtPtr& stmt, sqlite3* db, const char* sql) {
  // The statement is created only while the pointer is empty, so each owner keeps one prepared
  // statement and later calls only bind it again.
  if (!stmt) stmt = mixer_session::SqlStmt::create(db, sql);
  return *stmt;
}

}  // namespace

// Reads the value and resets the statement before throwing, so a group without a slot -1 plug
// leaves no statement mid-step.
int32_t PresetLookups::PlugOfGroup(int32_t obj_id) {
  mixer_session::SqlStmt& stmt = Ready(group_plug_, connection_.get_db(), kGroupPlug);
  stmt.bind_int(1, obj_id);
  const bool found = stmt.step_raw();
  const int32_t plug_id = found ? stmt.column_int(0) : 0;
  stmt.reset();
  if (!found) throw std::runtime_error(kNoPlug);
  return plug_id;
}

// Replaces states_ with the rows of all groups below count. Sorting the triples puts each (plug,
// snapshot) pair's rows together in ascending preset id, which the binary search in PresetIn
// relies on.
void PresetLookups::ReadGroupStates(int32_t count) {
  auto stmt = mixer_session::SqlStmt::create(connection_.get_db(), kGroupStates);
  stmt->bind_int(1, count);
  states_.clear();
  while (stmt->step_raw()) states_.push_back({stmt->column_int(0), stmt->column_int(1), stmt->column_int(2)});
  std::sort(states_.begin(), states_.end());
}

// Starts at the first triple of this plug and snapshot, using INT32_MIN as a preset id below any
// other, and walks that run in ascending preset id. Each text is fetched once and cached in
// texts_, and so is its absence. E.g. with triples (5,3,10) and (5,3,12) and no row for preset 10,
// the text of preset 12 is returned.
const std::string& PresetLookups::PresetIn(int32_t plug_id, int32_t snapshot_id) {
  auto state = std::lower_bound(states_.begin(), states_.end(),
                                std::array<int32_t, 3>{plug_id, snapshot_id, INT32_MIN});
  for (; state != states_.end() && (*state)[0] == plug_id && (*state)[1] == snapshot_id; ++state) {
    const int32_t preset_id = (*state)[2];
    auto known = texts_.find(preset_id);
    if (known == texts_.end()) {
      mixer_session::SqlStmt& stmt = Ready(preset_text_, connection_.get_db(), kPresetText);
      stmt.bind_int(1, preset_id);
      std::optional<std::string> text;
      if (stmt.step_raw()) text = stmt.column_text(0);
      stmt.reset();
      known = texts_.emplace(preset_id, std::move(text)).first;
    }
    // A preset id without a plugin_preset row is skipped and the next id of the run is tried.
    if (known->second) return *known->second;
  }
  // Reached when the run is empty or when none of its presets has a row.
  throw std::runtime_error(kNoPreset);
}

// ---- CPluginPreset_3_11 -----------------------------------------------------

CPluginPreset_3_11::CPluginPreset_3_11(PresetLookups& lookups) : lookups_(lookups) {}

int32_t CPluginPreset_3_11::GetPluginIDFromObjectID(int32_t obj_id) { return lookups_.PlugOfGroup(obj_id); }

// ---- CPreset_3_11 -----------------------------------------------------------

CPreset_3_11::CPreset_3_11(const CONV::SObject& object, PresetLookups& lookups)
    : SPreset(), CPluginPreset_3_11(lookups), object_(object) {}

// Only kState is declared, matching the index checks in GetValueForControl and SetValueForControl.
void CPreset_3_11::DeclareControls(CControlTrackPresetConverter_3_11& converter) {
  converter.AddControl(kState, 7, -1, -1, 11, "", "", 0.0);
}

std::string CPreset_3_11::GetPresetName() const { return "MuteGroup"; }

double CPreset_3_11::GetValueForControl(int32_t control_index) const {
  if (control_index != kState)
    throw std::runtime_error("CPreset_3_11::GetValueForControl() - Unknown control type");
  // The bool state goes into the preset text as 1.0 or 0.0.
  return state ? 1.0 : 0.0;
}

void CPreset_3_11::SetValueForControl(int32_t control_index, double value) {
  if (control_index != kState)
    throw std::runtime_error("CPreset_3_11::SetValueForControl() - Unknown control type");
  // StoredBool turns the control value parsed from the text back into the bool state.
  state = StoredBool(value);
}

// ---- CPreset_3_12 -----------------------------------------------------------

CPreset_3_12::CPreset_3_12(mixer_session::SqliteConection& connection) : connection_(connection) {}

// Copies name and state before the reset and throws only after it, so the reused load_ statement
// never stays active on a missing row.
SPreset CPreset_3_12::LoadFromDB(int32_t obj_id, int32_t snapshot_id) {
  if (!load_) load_ = mixer_session::SqlStmt::create(connection_.get_db(), kLoadSnapshotMuteGroup);
  load_->bind_int(1, obj_id);
  load_->bind_int(2, snapshot_id);
  const bool found = load_->step_raw();
  SPreset preset;
  if (found) {
    preset.name = load_->column_text(0);
    preset.state = load_->column_int(1) != 0;
  }
  load_->reset();
  if (!found) throw std::runtime_error(kLoadFailed);
  return preset;
}

}  // namespace MuteGroup

// ---- CMuteGroupConverter ----------------------------------------------------

CMuteGroupConverter::CMuteGroupConverter(mixer_session::SqliteConection& connection)
    : connection_(connection), lookups_(connection) {}

// Returns num_tracks of the MuteGroups entry in config_info.
int32_t CMuteGroupConverter::GetMuteGroupsCountFromConfig() {
  int32_t count = 0;
  if (!SelectCount(connection_.get_db(), kCountFromConfig, count))
    throw std::runtime_error(kCountMissing);
  return count;
}

// Deletes group states, then group chainers, then surplus objects, all in one cascading-delete
// commit. On success the held index is dropped after the deletes. On failure it is dropped too,
// any error from that drop is swallowed, and the original error is rethrown.
void CMuteGroupConverter::Cleanup(StepFrame& frame, mixer_session::PassIndex* held) {
  sqlite3* db = connection_.get_db();
  frame.CommitWithCascadingDeletes([db, held] {
    // The pass's index, if any, serves the cascade from each deleted plug,
    // and goes before this commit.
    try {
      DeleteGroupStatesFirst(db, kGroupTypeName);
      mixer_session::exec_statement(db, kDeleteGroupChainers);
      mixer_session::exec_statement(db, kDeleteSurplusObjects);
    } catch (...) {
      try {
        if (held) held->Drop();
      } catch (...) {
      }
      throw;
    }
    if (held) held->Drop();
  });
}

// A separate commit through CommitWithCascadingDeletes, run after all groups have been read back
// from the table.
void CMuteGroupConverter::DropMuteGroupTable(StepFrame& frame) {
  sqlite3* db = connection_.get_db();
  frame.CommitWithCascadingDeletes(
      [db] { mixer_session::exec_statement(db, kDropSnapshotMuteGroup); });
}

// The table is created first, so it exists even with no groups; for a count of 0 or less only the
// cleanup runs.
bool CMuteGroupConverter::Upgrade(StepFrame& frame) {
  sqlite3* db = connection_.get_db();
  mixer_session::exec_statement(db, kCreateSnapshotMuteGroup);
  const int32_t count = GetMuteGroupsCountFromConfig();
  if (count <= 0) {
    Cleanup(frame, nullptr);
    return true;
  }
  // The cascade from each group plug looks its states up by plug_id.
  std::optional<mixer_session::PassIndex> by_plug;
  // The temporary index is created only when no existing index starts with plug_id, and it is
  // passed to Cleanup, which drops it inside the commit.
  if (!mixer_session::PassIndex::TableHasIndexLedBy(db, "snapshot_plugin", "plug_id"))
    by_plug.emplace(db, kPassIndexName, "snapshot_plugin", "( plug_id )");
  // States must be read before the loop, because PresetIn searches only states_.
  lookups_.ReadGroupStates(count);
  // Every group is converted before Cleanup deletes the chainers whose plugs and presets are read
  // here.
  for (int32_t obj_id : SelectIds(db, FormatSql(kGroupList, count))) UpgradeMuteGroup(obj_id);
  Cleanup(frame, by_plug ? &*by_plug : nullptr);
  return true;
}

// Writes one snapshot_mute_group row per snapshot for the group. With no snapshots it returns
// before the plug lookup, so a group without a plug then throws nothing.
void CMuteGroupConverter::UpgradeMuteGroup(int32_t obj_id) {
  sqlite3* db = connection_.get_db();
  CONV::SObject object;
  if (!ReadObject(db, obj_id, object)) throw std::runtime_error(kUpgradeNoObject);

  const std::vector<int32_t> snapshots = SelectIds(db, kSnapshotList);
  if (snapshots.empty()) return;
  const int32_t plug_id = lookups_.PlugOfGroup(obj_id);

  // The loop below changes no object.
  std::string name;
  {
    auto name_of_object = mixer_session::SqlStmt::create(db, kObjectName);
    name_of_object->bind_int(1, obj_id);
    // When the object query returns no row, name stays empty.
    if (name_of_object->step_raw()) name = name_of_object->column_text(0);
  }

  auto insert = mixer_session::SqlStmt::create(db, kInsertSnapshotMuteGroup);
  // Snapshots mostly share a few preset texts; the state read from a text
  // depends on nothing else within one group, so each text is parsed once.
  std::unordered_map<std::string, bool> state_of_text;
  for (int32_t snapshot_id : snapshots) {
    // A fresh preset per snapshot means a parse starts from a value-initialised SPreset, not from
    // the previous snapshot's state.
    MuteGroup::CPreset_3_11 preset(object, lookups_);
    const std::string& text = lookups_.PresetIn(plug_id, snapshot_id);
    const auto known = state_of_text.find(text);
    // E.g. 40 snapshots that share two preset texts cause two parses; the other 38 take the state
    // cached for their text.
    if (known != state_of_text.end()) {
      preset.state = known->second;
    } else {
      CControlTrackPresetConverter_3_11(object, preset).LoadFromPresetStringToObjectData(text);
      state_of_text.emplace(text, preset.state);
    }

    // The name comes from the object, so every snapshot row of a group gets the same name.
    insert->bind_int(1, obj_id);
    insert->bind_int(2, snapshot_id);
    insert->bind_text(3, name);
    insert->bind_int(4, preset.state ? 1 : 0);
    insert->step_done();
    insert->reset();
  }
}

// With no configured groups, the group chainers and objects are cleaned up and the table is
// dropped. Otherwise the first group that returns false ends the pass with false before the drop.
bool CMuteGroupConverter::Downgrade(StepFrame& frame) {
  const int32_t count = GetMuteGroupsCountFromConfig();
  if (count <= 0) {
    Cleanup(frame, nullptr);
    DropMuteGroupTable(frame);
    return true;
  }
  for (int32_t obj_id : SelectIds(connection_.get_db(), FormatSql(kGroupList, count))) {
    if (!DowngradeMuteGroup(obj_id)) return false;
  }
  DropMuteGroupTable(frame);
  return true;
}

// Recreates the group's chainer and plug first, then one snapshot_plugin row and one
// snapshot_chainer row for each snapshot.
bool CMuteGroupConverter::DowngradeMuteGroup(int32_t obj_id) {
  sqlite3* db = connection_.get_db();
  CONV::SObject object;
  ReadObject(db, obj_id, object);  // the id comes from the group list itself

  InsertGroupChainer(db, obj_id);
  InsertGroupPlug(db, obj_id);

  MuteGroup::CPreset_3_12 stored_form(connection_);
  PresetRowFinder presets(connection_);
  auto snapshot_plugin = mixer_session::SqlStmt::create(db, kInsertSnapshotPlugin);
  auto snapshot_chainer = mixer_session::SqlStmt::create(db, kInsertSnapshotChainer);
  for (int32_t snapshot_id : SelectIds(db, kSnapshotList)) {
    // A snapshot without a snapshot_mute_group row for this group makes LoadFromDB throw.
    const MuteGroup::SPreset stored = stored_form.LoadFromDB(obj_id, snapshot_id);
    MuteGroup::CPreset_3_11 preset(object, lookups_);
    preset.name = stored.name;
    preset.state = stored.state;
    std::string text;
    CControlTrackPresetConverter_3_11(object, preset).SaveFromObjectDataToPresetString(text);
    const int32_t preset_id = presets.FindOrInsert(text);
    // A preset id of -1 from FindOrInsert ends this group, and with it Downgrade, with false.
    if (preset_id == -1) return false;
    const int32_t plug_id = preset.GetPluginIDFromObjectID(obj_id);

    int parameter = 1;
    // Bound in order to ?1 through ?9: plug, preset and snapshot ids, bypass 0, mute 0, docked 1,
    // both window positions -999, and always-on-top 0.
    for (int value : {plug_id, preset_id, snapshot_id, 0, 0, 1, -999, -999, 0})
      snapshot_plugin->bind_int(parameter++, value);
    snapshot_plugin->step_done();
    snapshot_plugin->reset();

    snapshot_chainer->bind_int(1, obj_id);
    snapshot_chainer->bind_int(2, snapshot_id);
    // The snapshot chainer takes the name stored for that snapshot; its preset_name is always
    // written empty.
    snapshot_chainer->bind_text(3, stored.name);
    snapshot_chainer->step_done();
    snapshot_chainer->reset();
  }
  return true;
}

}  // namespace CONV_3_12
