#include "engine/presets/preset_table.h"

#include <cstdio>
#include <unordered_map>

#include "common/sql_utils.h"
#include "engine/presets/content_hash.h"

using mixer_session::SqlStmt;
using mixer_session::SqlStmtPtr;

namespace {

const char kSelectUsers[] = "SELECT id FROM snapshot_plugin WHERE preset_id=?1";
// Each id is a primary key, so the join yields the one row the nested IN
// lookups would, without building a temporary table per execution.
const char kSelectChainerOfSnapshotPlugin[] =
    "SELECT chainer.cluster_type, chainer.cluster_type_index FROM snapshot_plugin "
    "JOIN plug ON plug.id = snapshot_plugin.plug_id JOIN chainer ON chainer.id = plug.chainer_id "
    "WHERE snapshot_plugin.id = :id";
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
// The users of every preset of a pass in one scan, where one lookup per
// preset scanned the table each time (schema 2.18 to 3.3 has no index on
// preset_id). In id order, as each per-preset lookup returned them.
const char kSelectClusterPresetUsers[] =
    "SELECT preset_id, id FROM snapshot_plugin WHERE preset_id IN (    SELECT preset_id FROM snapshot_plugin     "
    "WHERE  (-2 < snapshot_id) AND plug_id IN     (        SELECT id FROM plug         WHERE slot=-1 AND "
    "chainer_id IN         (            SELECT id FROM chainer WHERE cluster_type=%d         )    )) ORDER BY id";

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

namespace {

// One record per user, with its chainer's cluster type and index.
void FillWorkList(const SqlStmtPtr& chainer, const std::vector<int32_t>& users, PresetRow& row) {
  row.work_list.clear();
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

}  // namespace

void BuildPresetWorkList(mixer_session::SqliteConection& connection, PresetRow& row) {
  std::vector<int32_t> users;
  {
    SqlStmtPtr stmt = SqlStmt::create(connection.get_db(), kSelectUsers);
    stmt->bind_int(1, row.id);
    while (stmt->step_raw()) users.push_back(stmt->column_int(0));
  }
  FillWorkList(SqlStmt::create(connection.get_db(), kSelectChainerOfSnapshotPlugin), users, row);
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

PresetRowFinder::PresetRowFinder(mixer_session::SqliteConection& connection) : connection_(connection) {}

int32_t PresetRowFinder::FindOrInsert(const std::string& preset_text) {
  if (last_id_ != -1 && preset_text == last_text_) return last_id_;
  last_id_ = Lookup(preset_text);
  last_text_ = preset_text;
  return last_id_;
}

int32_t PresetRowFinder::Lookup(const std::string& preset_text) {
  sqlite3* db = connection_.get_db();
  const std::string hash = GetContentHashString(preset_text);
  if (!by_hash_) by_hash_ = SqlStmt::create(db, kSelectPresetByHash);
  by_hash_->bind_text(1, hash);
  const bool found = by_hash_->step_raw();
  const int32_t existing = found ? by_hash_->column_int(0) : -1;
  by_hash_->reset();
  if (found) return existing;

  if (!next_id_) {
    char sql[128];
    std::snprintf(sql, sizeof sql, kSelectNextId, "plugin_preset");
    next_id_ = SqlStmt::create(db, sql);
  }
  const bool has_id = next_id_->step_raw();
  const int32_t id = has_id ? next_id_->column_int(0) : -1;
  next_id_->reset();
  if (!has_id) return -1;

  if (!insert_) insert_ = SqlStmt::create(db, kInsertPreset);
  insert_->bind_int(1, id);
  insert_->bind_text(2, hash);
  insert_->bind_text(3, preset_text);
  insert_->step_done();
  insert_->reset();
  return id;
}

int32_t FindOrInsertPreset(mixer_session::SqliteConection& connection, const std::string& preset_text) {
  return PresetRowFinder(connection).FindOrInsert(preset_text);
}

bool RelinkSnapshotPresets(mixer_session::SqliteConection& connection, std::vector<PresetRow>& rows) {
  PresetRowFinder presets(connection);
  SqlStmtPtr relink = SqlStmt::create(connection.get_db(), kRelinkSnapshotPlugin);
  for (PresetRow& row : rows) {
    for (PresetWorkRecord& record : row.work_list) {
      const int32_t id = presets.FindOrInsert(record.new_text);
      if (id == -1) break;
      relink->bind_int(1, id);
      relink->bind_int(2, record.snapshot_plugin_id);
      relink->step_done();
      relink->reset();
    }
  }
  return true;
}

bool RunPresetPass(mixer_session::SqliteConection& connection, int32_t cluster_type, bool upgrade,
                   const PresetPairingLoop& loop) {
  std::vector<PresetRow> rows = ReadPresetRows(connection, FormatInt(kSelectClusterPresets, cluster_type));
  if (!rows.empty()) {
    std::unordered_map<int32_t, std::vector<int32_t>> users;
    for (const PresetRow& row : rows) users[row.id];
    {
      SqlStmtPtr stmt = SqlStmt::create(connection.get_db(), FormatInt(kSelectClusterPresetUsers, cluster_type));
      while (stmt->step_raw()) {
        auto found = users.find(stmt->column_int(0));
        if (found != users.end()) found->second.push_back(stmt->column_int(1));
      }
    }
    SqlStmtPtr chainer = SqlStmt::create(connection.get_db(), kSelectChainerOfSnapshotPlugin);
    for (PresetRow& row : rows) FillWorkList(chainer, users[row.id], row);
  }
  if (!loop(rows, cluster_type, upgrade)) return false;
  return RelinkSnapshotPresets(connection, rows);
}
