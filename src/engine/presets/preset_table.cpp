#include "engine/presets/preset_table.h"

#include <cstdio>
#include <set>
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
// No built-in plug of the type's chainers means no row of the pass, without
// scanning snapshot_plugin for it.
const char kSelectClusterPlug[] =
    "SELECT id FROM plug WHERE slot=-1 AND chainer_id IN (SELECT id FROM chainer WHERE cluster_type=?1) LIMIT 1";
// The users of every preset of a pass in one scan, in id order, each with its
// chainer (NULL when its plug or chainer is gone): schema 2.18 to 3.3 has no
// index on preset_id, and the presets themselves are the ones these users
// point at, so they need no scan of their own.
const char kSelectClusterPresetUsers[] =
    "SELECT sp.preset_id, sp.id, chainer.id, chainer.cluster_type, chainer.cluster_type_index "
    "FROM snapshot_plugin AS sp LEFT JOIN plug ON plug.id = sp.plug_id "
    "LEFT JOIN chainer ON chainer.id = plug.chainer_id WHERE sp.preset_id IN ("
    "SELECT preset_id FROM snapshot_plugin WHERE (-2 < snapshot_id) AND plug_id IN ("
    "SELECT id FROM plug WHERE slot=-1 AND chainer_id IN (SELECT id FROM chainer WHERE cluster_type=?1))) "
    "ORDER BY sp.id";
const char kSelectPresetById[] = "SELECT id, hash, preset FROM plugin_preset WHERE id = ?1";

// Column 0 the id (NULL: -1), columns 1 and 2 hash and preset.
PresetRow ReadPresetRow(const SqlStmtPtr& stmt) {
  PresetRow row;
  row.id = stmt->column_type(0) == SQLITE_NULL ? -1 : stmt->column_int(0);
  row.hash = stmt->column_text(1);
  row.preset = stmt->column_text(2);
  return row;
}

// The chainer of the snapshot_plugin row `id`, when it has one.
void ReadChainer(const SqlStmtPtr& chainer, int32_t id, PresetWorkRecord& record) {
  chainer->bind_int(1, id);
  if (chainer->step_raw()) {
    record.cluster_type = chainer->column_int(0);
    record.cluster_type_index = chainer->column_int(1);
  }
  chainer->reset();
}

// One record per user, with its chainer's cluster type and index.
void FillWorkList(const SqlStmtPtr& chainer, const std::vector<int32_t>& users, PresetRow& row) {
  row.work_list.clear();
  for (int32_t id : users) {
    PresetWorkRecord record;
    record.snapshot_plugin_id = id;
    ReadChainer(chainer, id, record);
    row.work_list.push_back(std::move(record));
  }
}

// The rows of a pass in id order, each with the records of its users. The
// preset ids of the users are exactly those the nested lookup selects (each
// selected row is a user itself), so the rows are read by id from them.
std::vector<PresetRow> ReadClusterPresets(sqlite3* db, int32_t cluster_type) {
  std::vector<PresetRow> rows;
  {
    SqlStmtPtr plug = SqlStmt::create(db, kSelectClusterPlug);
    plug->bind_int(1, cluster_type);
    if (!plug->step_raw()) return rows;
  }
  std::vector<std::pair<int32_t, PresetWorkRecord>> users;  // (preset id, record)
  std::set<int64_t> preset_ids;  // an id of another type names no plugin_preset row
  {
    SqlStmtPtr stmt = SqlStmt::create(db, kSelectClusterPresetUsers);
    stmt->bind_int(1, cluster_type);
    SqlStmtPtr chainer;
    while (stmt->step_raw()) {
      if (stmt->column_type(0) == SQLITE_INTEGER) preset_ids.insert(stmt->column_int64(0));
      PresetWorkRecord record;
      record.snapshot_plugin_id = stmt->column_int(1);
      if (stmt->column_int64(1) != record.snapshot_plugin_id) {
        // The relink binds the id cut to 32 bits: its chainer is that row's.
        if (!chainer) chainer = SqlStmt::create(db, kSelectChainerOfSnapshotPlugin);
        ReadChainer(chainer, record.snapshot_plugin_id, record);
      } else if (stmt->column_type(2) != SQLITE_NULL) {
        record.cluster_type = stmt->column_int(3);
        record.cluster_type_index = stmt->column_int(4);
      }
      users.emplace_back(stmt->column_int(0), std::move(record));
    }
  }
  SqlStmtPtr preset = SqlStmt::create(db, kSelectPresetById);
  for (int64_t id : preset_ids) {
    preset->bind_int64(1, id);
    if (preset->step_raw()) rows.push_back(ReadPresetRow(preset));
    preset->reset();
  }
  std::unordered_map<int32_t, std::vector<PresetWorkRecord>> lists;
  for (const PresetRow& row : rows) lists[row.id];
  for (auto& user : users) {
    auto found = lists.find(user.first);
    if (found != lists.end()) found->second.push_back(std::move(user.second));
  }
  for (PresetRow& row : rows) row.work_list = lists[row.id];
  return rows;
}

}  // namespace

std::string PresetRowName(int32_t id) { return "Plugin preset " + std::to_string(id); }

std::vector<PresetRow> ReadPresetRows(mixer_session::SqliteConection& connection, const std::string& sql) {
  std::vector<PresetRow> rows;
  SqlStmtPtr stmt = SqlStmt::create(connection.get_db(), sql);
  while (stmt->step_raw()) rows.push_back(ReadPresetRow(stmt));
  return rows;
}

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

const std::string& PresetRowFinder::Digest(const std::string& text) {
  for (const auto& known : digests_)
    if (known.first == text) return known.second;
  if (digests_.size() == kRememberedDigests) digests_.clear();
  digests_.emplace_back(text, GetContentHashString(text));
  return digests_.back().second;
}

int32_t PresetRowFinder::Lookup(const std::string& preset_text) {
  sqlite3* db = connection_.get_db();
  const std::string hash = Digest(preset_text);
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
  std::vector<PresetRow> rows = ReadClusterPresets(connection.get_db(), cluster_type);
  if (!loop(rows, cluster_type, upgrade)) return false;
  return RelinkSnapshotPresets(connection, rows);
}
