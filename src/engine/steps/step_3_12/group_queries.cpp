/*
 * Runs the SQL that both group converters share, each statement through a freshly created SqlStmt.
 * ReadObject, SelectIds and SelectCount read rows. InsertGroupChainer and InsertGroupPlug add a
 * group's chainer and its slot -1 plug, both keyed by the object id. DeleteGroupStatesFirst
 * removes the snapshot rows of a group type's chainers and plugs with two set-based deletes, so
 * the later cascading delete of those chainers finds none left to visit.
 */
#include "engine/steps/step_3_12/group_queries.h"

#include <string>

namespace CONV_3_12 {

namespace {

// All counts and stem formats are zero, giving a chainer with no inputs or outputs.
const char kInsertChainer[] =
    "INSERT INTO chainer ( obj_id, num_inputs, num_outputs, input_stem_format, "
    "output_stem_format) VALUES ( :_obj_id, 0, 0, 0, 0)";
// Every column except chainer_id is fixed: slot -1, empty names and ids, and hot_plugin -1.
const char kInsertPlug[] =
    "INSERT INTO plug ( chainer_id, slot, plugin_name, plugin_id, disabled, recall_safe, "
    "side_chain, hot_plugin, vendor_name, plug_role, ignore_latency)  VALUES ( :_chainer_id, -1,   "
    "'',          '',        0,        0, 0,          -1,         '',          0,         0)";

// The rows the cascade from "DELETE FROM chainer WHERE obj_id IN (objects of
// the type)" reaches.
#define KO_GROUP_CHAINERS                                                                   \
  "SELECT obj_id FROM chainer WHERE obj_id IN ( SELECT id FROM object WHERE obj_type IN ( " \
  "SELECT id FROM cluster_type WHERE name=?1 ) )"
// Nests KO_GROUP_CHAINERS, so every statement built from either macro takes the cluster type name
// as its one parameter, ?1.
#define KO_GROUP_PLUGS "SELECT id FROM plug WHERE chainer_id IN ( " KO_GROUP_CHAINERS " )"
const char kAnyGroupChainer[] = KO_GROUP_CHAINERS " LIMIT 1";
const char kDeleteGroupPlugStates[] = "DELETE FROM snapshot_plugin WHERE plug_id IN ( " KO_GROUP_PLUGS " )";
const char kDeleteGroupSnapshotChainers[] =
    "DELETE FROM snapshot_chainer WHERE chainer_id IN ( " KO_GROUP_CHAINERS " )";
bool AnyGroupChainer(sqlite3* db, const char* cluster_type_name) {
  auto any = mixer_session::SqlStmt::create(db, kAnyGroupChainer);
  any->bind_text(1, cluster_type_name, -1);
  // True as soon as one row is stepped; LIMIT 1 stops the query from looking any further.
  return any->step_raw();
}

void ExecForGroupType(sqlite3* db, const std::string& sql, const char* cluster_type_name) {
  auto stmt = mixer_session::SqlStmt::create(db, sql);
  stmt->bind_text(1, cluster_type_name, -1);
  stmt->step_done();
}

}  // namespace

void DeleteGroupStatesFirst(sqlite3* db, const char* cluster_type_name) {
  // Without such a chainer there is nothing to delete, nor worth a pass.
  if (!AnyGroupChainer(db, cluster_type_name)) return;
  // Both deletes select through the chainer and plug rows, which stay in place until the caller's
  // own chainer delete.
  ExecForGroupType(db, kDeleteGroupPlugStates, cluster_type_name);
  ExecForGroupType(db, kDeleteGroupSnapshotChainers, cluster_type_name);
}

bool ReadObject(sqlite3* db, int32_t obj_id, CONV::SObject& object) {
  auto stmt = mixer_session::SqlStmt::create(
      db, "SELECT obj_type, obj_index, name FROM object WHERE id=:_id");
  stmt->bind_int(1, obj_id);
  if (!stmt->step_raw()) return false;
  object.obj_type = stmt->column_int(0);
  object.obj_index = stmt->column_int(1);
  object.name = stmt->column_text(2);
  return true;
}

std::vector<int32_t> SelectIds(sqlite3* db, const std::string& sql) {
  std::vector<int32_t> ids;
  auto stmt = mixer_session::SqlStmt::create(db, sql);
  while (stmt->step_raw()) ids.push_back(stmt->column_int(0));
  return ids;
}

bool SelectCount(sqlite3* db, const char* sql, int32_t& count) {
  auto stmt = mixer_session::SqlStmt::create(db, sql);
  if (!stmt->step_raw()) return false;
  count = stmt->column_int(0);
  return true;
}

void InsertGroupChainer(sqlite3* db, int32_t obj_id) {
  auto chainer = mixer_session::SqlStmt::create(db, kInsertChainer);
  chainer->bind_int(1, obj_id);
  chainer->step_done();
}

int64_t InsertGroupPlug(sqlite3* db, int32_t obj_id) {
  auto plug = mixer_session::SqlStmt::create(db, kInsertPlug);
  // The object id fills :_chainer_id, because chainers here are referred to by their obj_id, the
  // same key KO_GROUP_PLUGS matches plugs on.
  plug->bind_int(1, obj_id);
  plug->step_done();
  // The rowid is the connection's last insert, so nothing else may insert on this connection
  // between step_done and this call.
  return sqlite3_last_insert_rowid(db);
}

}  // namespace CONV_3_12
