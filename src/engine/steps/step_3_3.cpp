// Migration 3.2.0.0 -> 3.3.0.0 and back.
//
// Upgrade:   doubled snapshot plug-in rows and doubled output routes go;
//            mixer-parameter scope and recall-safe tables are added; the
//            control-track presets of mute groups, special mute groups and
//            latency groups take the 3.3 form.
// Downgrade: the tables and the whole-track chainer-parameter rows of
//            outputs and mute groups go; the presets go back.
#include "engine/steps/step_3_3.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "common/sql_utils.h"
#include "engine/presets/preset_passes.h"
#include "engine/presets/preset_table.h"
#include "engine/steps/step_frame.h"
#include "engine/steps/step_registry.h"

namespace {

const SchemaVersion kLow(3, 2, 0, 0);
const SchemaVersion kHigh(3, 3, 0, 0);

constexpr int kControlTrackClusterTypes[] = {13, 16, 21};
constexpr int kWholeTrackParamTypes[] = {11, 13};

// ---- Upgrade 3.2 -> 3.3 -----------------------------------------------------
// Of a (plug, snapshot) pair that occurs exactly twice the row with the
// smaller id goes. Ids are unique, so the smaller of a pair is its MIN(id);
// one grouping pass finds them all, where pairing each row with the rows of
// its group cost pairs times rows.
constexpr const char* kDeleteDoubledSnapshotPlugins =
    "DELETE FROM snapshot_plugin WHERE id IN (SELECT MIN(id) FROM snapshot_plugin "
    "GROUP BY plug_id, snapshot_id HAVING COUNT(*) = 2)";
// The same grouping done here on integer keys, without SQLite's sort of the
// whole table (which has no index on the pair).
constexpr const char* kCountSnapshotPlugins = "SELECT COUNT(*) FROM snapshot_plugin";
constexpr const char* kSelectSnapshotPluginKeys = "SELECT id, plug_id, snapshot_id FROM snapshot_plugin";
constexpr const char* kDeleteSnapshotPlugin = "DELETE FROM snapshot_plugin WHERE id = ?1";
constexpr const char* kDefaultFwPosX =
    " UPDATE snapshot_plugin SET fw_posx=-9999 WHERE fw_posx IS NULL;";
constexpr const char* kDefaultFwPosY =
    " UPDATE snapshot_plugin SET fw_posy=-9999 WHERE fw_posy IS NULL;";
constexpr const char* kCreateRecallSafeMixerParam =
    "CREATE TABLE recall_safe_mixer_param ( "
    "id integer NOT NULL, "
    "param_type integer NOT NULL, "
    "CONSTRAINT Pk_recall_safe_mixer_param PRIMARY KEY ( id ) )";
constexpr const char* kIndexRecallSafeMixerParam =
    "CREATE INDEX idx_recall_safe_mixer_param ON recall_safe_mixer_param ( param_type )";
constexpr const char* kCreateScopeMixerParam =
    "CREATE TABLE scope_mixer_param ( "
    "id integer, "
    "snapshot_id integer NOT NULL, "
    "param_type integer NOT NULL, "
    "FOREIGN KEY ( snapshot_id ) REFERENCES snapshot( id ) ON DELETE CASCADE ON UPDATE CASCADE )";
constexpr const char* kIndexesScopeMixerParam[] = {
    "CREATE INDEX idx_scope_param_type ON scope_mixer_param ( param_type )",
    "CREATE INDEX idx_scope_param_type_param ON scope_mixer_param ( snapshot_id )",
};
constexpr const char* kDeleteDoubledOutputRoutes =
    "DELETE FROM routes WHERE dst_cluster_type = 11 AND id NOT IN (    SELECT id FROM routes    "
    "WHERE dst_cluster_type = 11    GROUP BY dst_cluster_type_index, dst_channel_index ); ";

// ---- Downgrade 3.3 -> 3.2 ---------------------------------------------------
constexpr const char* kDropRecallSafeMixerParam = "DROP TABLE recall_safe_mixer_param";
constexpr const char* kDropScopeMixerParam = "DROP TABLE scope_mixer_param";
constexpr const char* kDeleteDescriptor =
    "DELETE FROM %s WHERE  track_type        = %d AND  track_type_index  = %d AND  "
    "section_type      = %d AND  section_index     = %d AND  channel_index     = %d AND  "
    "control_id        = %d ";

void ExecAll(sqlite3* db, std::initializer_list<const char*> statements) {
  for (const char* sql : statements) mixer_session::exec_statement(db, sql);
}

// The smaller ids of the doubled pairs, ascending. The keys are held in 32
// bits each, so the table's keys take little room while they are sorted.
// False when a key is not an integer of that size (SQLite groups mixed types
// by its own comparison): such a table is left to the statement.
bool FindDoubledSnapshotPlugins(sqlite3* db, std::vector<int64_t>& smaller_ids) {
  // Ordered by snapshot first: rows are mostly stored so.
  struct Key {
    int32_t snapshot_id, plug_id, id;
    bool operator<(const Key& o) const {
      return std::tie(snapshot_id, plug_id, id) < std::tie(o.snapshot_id, o.plug_id, o.id);
    }
    bool SamePair(const Key& o) const { return plug_id == o.plug_id && snapshot_id == o.snapshot_id; }
  };
  std::vector<Key> keys;
  int rows = 0;
  mixer_session::select_int(db, kCountSnapshotPlugins, &rows);
  keys.reserve(static_cast<size_t>(rows));
  {
    mixer_session::SqlStmtPtr stmt = mixer_session::SqlStmt::create(db, kSelectSnapshotPluginKeys);
    while (stmt->step_raw()) {
      if (stmt->column_type(1) != SQLITE_INTEGER || stmt->column_type(2) != SQLITE_INTEGER) return false;
      const int64_t id = stmt->column_int64(0);
      const int64_t plug_id = stmt->column_int64(1);
      const int64_t snapshot_id = stmt->column_int64(2);
      const Key key{static_cast<int32_t>(snapshot_id), static_cast<int32_t>(plug_id), static_cast<int32_t>(id)};
      if (key.snapshot_id != snapshot_id || key.plug_id != plug_id || key.id != id) return false;
      keys.push_back(key);
    }
  }
  if (!std::is_sorted(keys.begin(), keys.end())) std::sort(keys.begin(), keys.end());
  for (size_t i = 0; i < keys.size();) {
    size_t end = i + 1;
    while (end < keys.size() && keys[end].SamePair(keys[i])) ++end;
    if (end - i == 2) smaller_ids.push_back(keys[i].id);
    i = end;
  }
  std::sort(smaller_ids.begin(), smaller_ids.end());
  return true;
}

void DeleteDoubledSnapshotPlugins(sqlite3* db) {
  std::vector<int64_t> ids;
  if (!FindDoubledSnapshotPlugins(db, ids)) {
    mixer_session::exec_statement(db, kDeleteDoubledSnapshotPlugins);
    return;
  }
  mixer_session::SqlStmtPtr stmt = mixer_session::SqlStmt::create(db, kDeleteSnapshotPlugin);
  for (int64_t id : ids) {
    stmt->bind_int64(1, id);
    stmt->step_done();
    stmt->reset();
  }
}

}  // namespace

CConverter_3_3::CConverter_3_3(mixer_session::SqliteConection* connection,
                               ISessionInfo* session_info)
    : CConverterBase(connection, session_info) {}

StepVersions CConverter_3_3::GetVersions() { return {kLow, kHigh}; }

void CConverter_3_3::Upgrade() {
  RunStepFrame(*this, [&](StepFrame&) {
    DeleteDoubledSnapshotPlugins(db());
    ExecAll(db(), {kDefaultFwPosX, kDefaultFwPosY,
                   kCreateRecallSafeMixerParam, kIndexRecallSafeMixerParam,
                   kCreateScopeMixerParam, kIndexesScopeMixerParam[0],
                   kIndexesScopeMixerParam[1], kDeleteDoubledOutputRoutes});
    // Each cluster type runs even when another's presets cannot be converted.
    for (int cluster_type : kControlTrackClusterTypes)
      RunPresetPass(*connection_, cluster_type, true, PresetConverter::PairPresets_3_3);
    UpdateVersion(kHigh, DB_Orca);
  });
}

void CConverter_3_3::Downgrade() {
  RunStepFrame(*this, [&](StepFrame&) {
    ExecAll(db(), {kDropRecallSafeMixerParam, kDropScopeMixerParam});
    for (int track_type : kWholeTrackParamTypes) {
      for (const char* table : {"scope_chainer_param", "recall_safe_chainer_param"}) {
        char sql[512];
        std::snprintf(sql, sizeof sql, kDeleteDescriptor, table, track_type, -1, -1, -1, -1, -1);
        mixer_session::exec_statement(db(), sql);
      }
    }
    for (int cluster_type : kControlTrackClusterTypes)
      RunPresetPass(*connection_, cluster_type, false, PresetConverter::PairPresets_3_3);
    UpdateVersion(kLow, DB_Orca);
  });
}

KO_REGISTER_STEP(CConverter_3_3, 4);
