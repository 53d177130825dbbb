#include "engine/presets/preset_table.h"

#include <cstdio>

#include "common/sql_utils.h"
#include "engine/presets/content_hash.h"

using mixer_session::SqlStmt;
using mixer_session::SqlStmtPtr;

namespace {

const char kSelectUsers[] = "SELECT id FROM snapshot_plugin WHERE preset_id=%d";
const char kSelectChainerOfSnapshotPlugin[] =
    "SELECT cluster_type, cluster_type_index FROM chainer WHERE id IN(   SELECT chainer_id FROM plug WHERE "
    "id IN(       SELECT plug_id FROM snapshot_plugin WHERE id = :id))";
const char kSelectPresetByHash[] = "SELECT id FROM plugin_preset WHERE hash = :hash";
const char kSelectNextId[] = "SELECT IFNULL(MAX(id)+1,0) FROM '%s'";
const char kInsertPreset[] =
    "insert into plugin_preset ( id,  hash, ref_count,  preset)\n"
    "values                    (:id, :hash, 0        , :preset)";
const char kRelinkSnapshotPlugin[] = "UPDATE snapshot_plugin SET preset_id = :preset_id WHERE id = :iSnapshotPluginID";
const char kSelectClusterPresets[] =
    "SELECT  id, hash, preset FROM plugin_preset WHERE   id IN (    SELECT preset_id FROM snapshot_plugin     "
    "WHERE  (-2 < snapshot_id) AND plug_id IN     (        SELECT id FROM plug         WHERE slot=-1 AND "
    "chainer_id IN         (            SELECT id FROM chainer WHERE cluster_type=%d         )    ))";

std::string FormatInt(const char* format, int32_t value) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

}  // namespace

std::vector<PresetRow> ReadPresetRows(mixer_session::SqliteConection& connection, const std::string& sql) {
  std::vector<PresetRow> rows;
  SqlStmtPtr stmt = SqlStmt::create(connection.get_db(), sql);
  while (stmt->step_raw()) {
    PresetRow row;
    row.id = stmt->column_type(0) == SQLITE_NULL ? -1 : stmt->column_int(0);
    row.hash = stmt->column_text(1);
    row.preset = stmt->column_text(2);
    rows.push_back(std::move(row));
  }
  return rows;
}

void BuildPresetWorkList(mixer_session::SqliteConection& connection, PresetRow& row) {
  std::vector<int32_t> users;
  {
    SqlStmtPtr stmt = SqlStmt::create(connection.get_db(), FormatInt(kSelectUsers, row.id));
    while (stmt->step_raw()) users.push_back(stmt->column_int(0));
  }
  row.work_list.clear();
  SqlStmtPtr chainer = SqlStmt::create(connection.get_db(), kSelectChainerOfSnapshotPlugin);
  for (int32_t id : users) {
    PresetWorkRecord record;
    record.snapshot_plugin_id = id;
    chainer->bind_int(1, id);
    if (chainer->step_raw()) {
      record.cluster_type = chainer->column_int(0);
      record.cluster_type_index = chainer->column_int(1);
    }
    chainer->reset();
    row.work_list.push_back(std::move(record));
  }
}

void InsertPresetRow(mixer_session::SqliteConection& connection, const std::string& sql, int32_t id,
                     const std::string& hash, const std::string& preset_text) {
  SqlStmtPtr stmt = SqlStmt::create(connection.get_db(), sql);
  stmt->bind_int(1, id);
  stmt->bind_text(2, hash);
  stmt->bind_text(3, preset_text);
  stmt->step_done();
  stmt->reset();
}

int32_t FindOrInsertPreset(mixer_session::SqliteConection& connection, const std::string& preset_text) {
  const std::string hash = GetContentHashString(preset_text);
  {
    SqlStmtPtr stmt = SqlStmt::create(connection.get_db(), kSelectPresetByHash);
    stmt->bind_text(1, hash);
    if (stmt->step_raw()) return stmt->column_int(0);
  }
  char sql[128];
  std::snprintf(sql, sizeof sql, kSelectNextId, "plugin_preset");
  int id = -1;
  if (!mixer_session::select_int(connection.get_db(), sql, &id)) return -1;
  InsertPresetRow(connection, kInsertPreset, id, hash, preset_text);
  return id;
}

bool RelinkSnapshotPresets(mixer_session::SqliteConection& connection, std::vector<PresetRow>& rows) {
  for (PresetRow& row : rows) {
    for (PresetWorkRecord& record : row.work_list) {
      const int32_t id = FindOrInsertPreset(connection, record.new_text);
      if (id == -1) break;
      SqlStmtPtr stmt = SqlStmt::create(connection.get_db(), kRelinkSnapshotPlugin);
      stmt->bind_int(1, id);
      stmt->bind_int(2, record.snapshot_plugin_id);
      stmt->step_done();
      stmt->reset();
    }
  }
  return true;
}

bool RunPresetPass(mixer_session::SqliteConection& connection, int32_t cluster_type, bool upgrade,
                   const PresetPairingLoop& loop) {
  std::vector<PresetRow> rows = ReadPresetRows(connection, FormatInt(kSelectClusterPresets, cluster_type));
  for (PresetRow& row : rows) BuildPresetWorkList(connection, row);
  if (!loop(rows, cluster_type, upgrade)) return false;
  return RelinkSnapshotPresets(connection, rows);
}
