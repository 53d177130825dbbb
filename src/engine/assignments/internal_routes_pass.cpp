/*
 * Rewrites every internal_routes row between the text archive and the blob form, in the direction
 * `upgrade` picks, keeping rows distinct by content hash. It first drops rows no snapshot_chainer
 * refers to. It then drops rows only talk-back chainers use, after pointing those chainers at the
 * row of the empty text. Each remaining row's text is converted and hashed. When another row
 * already holds that hash, the snapshots are relinked to it; otherwise the row is updated in
 * place. A conversion failure returns false at once, with earlier rows already written.
 */
#include "engine/assignments/internal_routes_pass.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/sql_utils.h"
#include "engine/assignments/internal_assignments.h"
#include "engine/presets/content_hash.h"

using mixer_session::SqlStmt;
using mixer_session::SqlStmtPtr;

namespace {

const char kSelectRoutes[] = "SELECT  id, hash, routes FROM internal_routes";
const char kCountUsers[] = "SELECT COUNT(*) FROM snapshot_chainer WHERE internal_routes_id=%d";
const char kDeleteRoutes[] = "DELETE FROM internal_routes WHERE id=:_id";
const char kSelectTalkBackRoutes[] =
    "SELECT id FROM internal_routes WHERE id IN (    SELECT internal_routes_id FROM snapshot_chainer WHERE "
    "chainer_id IN (        SELECT id FROM chainer WHERE cluster_type IN (            SELECT id FROM "
    "cluster_type WHERE name='TalkBack'        )    ) ) ";
const char kCountOtherUsers[] =
    "SELECT COUNT(*) FROM snapshot_chainer WHERE internal_routes_id=%d AND chainer_id IN (    SELECT id FROM "
    "chainer WHERE cluster_type IN (      SELECT id FROM cluster_type WHERE name!='TalkBack'    ) )";
const char kSelectByHash[] = "SELECT id FROM internal_routes WHERE hash = :hash";
const char kRelink[] = "UPDATE snapshot_chainer SET internal_routes_id = :new_id WHERE internal_routes_id = :old_id";
const char kUpdateRoutes[] = "UPDATE internal_routes SET hash = :hash, routes=:routes WHERE id = :id";
// The next id is one past the largest, or 0 for an empty table: ids 3 and 7 give 8.
const char kSelectNextId[] = "SELECT IFNULL(MAX(id)+1,0) FROM 'internal_routes'";
const char kInsertRoutes[] =
    "INSERT INTO internal_routes (id, hash, ref_count, routes) VALUES (:id, :hash, 0, :routes)";

struct RoutesRow {
  int32_t id;
  std::string hash;
  std::string routes;
};

std::string FormatInt(const char* format, int32_t value) {
  char buffer[512];
  // snprintf caps the text at the buffer; each format used here takes a single %d.
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

int CountOf(sqlite3* db, const std::string& sql) {
  int count = 0;
  mixer_session::select_int(db, sql.c_str(), &count);
  return count;
}

void DeleteRoutes(sqlite3* db, int32_t id) {
  SqlStmtPtr stmt = SqlStmt::create(db, kDeleteRoutes);
  stmt->bind_int(1, id);
  stmt->step_done();
}

void Relink(sqlite3* db, int32_t old_id, int32_t new_id) {
  SqlStmtPtr stmt = SqlStmt::create(db, kRelink);
  stmt->bind_int(1, new_id);
  stmt->bind_int(2, old_id);
  stmt->step_done();
}

// -1 when no row holds the text.
int32_t FindRoutesByHash(sqlite3* db, const std::string& hash) {
  SqlStmtPtr stmt = SqlStmt::create(db, kSelectByHash);
  stmt->bind_text(1, hash);
  return stmt->step_raw() ? stmt->column_int(0) : -1;
}

// The row of the empty routes text (no assignments), inserted when missing.
int32_t FindOrInsertEmptyRoutes(sqlite3* db) {
  // The empty routes row is found by hash, and a new one is inserted with ref_count 0 only when
  // none matches.
  const std::string hash = GetContentHashString(std::string());
  const int32_t found = FindRoutesByHash(db, hash);
  if (found != -1) return found;
  int id = 0;
  mixer_session::select_int(db, kSelectNextId, &id);
  SqlStmtPtr stmt = SqlStmt::create(db, kInsertRoutes);
  stmt->bind_int(1, id);
  stmt->bind_text(2, hash);
  stmt->bind_text(3, std::string());
  stmt->step_done();
  return id;
}

// Loads one form, assigns it into the other to copy both lists, and saves. A false Load or Save
// stops the whole pass. An empty text converts to an empty text either way, so the empty routes
// row keeps its hash.
bool ConvertText(const std::string& old_text, bool upgrade, std::string& new_text) {
  AssignmentsConverter_3_1::CIA_2_18 form_2_18;
  AssignmentsConverter_3_1::CIA_3_1 form_3_1;
  if (upgrade) {
    if (!form_2_18.Load(old_text)) return false;
    form_3_1 = form_2_18;
    return form_3_1.Save(new_text);
  }
  if (!form_3_1.Load(old_text)) return false;
  form_2_18 = form_3_1;
  return form_2_18.Save(new_text);
}

}  // namespace

bool ConvertInternalRoutes(mixer_session::SqliteConection& connection, bool upgrade) {
  sqlite3* db = connection.get_db();
  std::vector<RoutesRow> rows;
  {
    SqlStmtPtr stmt = SqlStmt::create(db, kSelectRoutes);
    while (stmt->step_raw())
      rows.push_back({stmt->column_type(0) == SQLITE_NULL ? -1 : stmt->column_int(0), stmt->column_text(1),
                      stmt->column_text(2)});
  }
  if (rows.empty()) return true;

  // Rows nobody refers to.
  rows.erase(std::remove_if(rows.begin(), rows.end(),
                            [&](const RoutesRow& row) {
                              // The predicate deletes the table row as it drops the row from the
                              // list, so the list keeps matching the table.
                              if (CountOf(db, FormatInt(kCountUsers, row.id)) != 0) return false;
                              DeleteRoutes(db, row.id);
                              return true;
                            }),
             rows.end());

  // Rows only talk-back chainers refer to. Their snapshots are pointed at the
  // empty routes first: foreign keys are off here, and finishing checks them.
  std::vector<int32_t> talk_back;
  {
    SqlStmtPtr stmt = SqlStmt::create(db, kSelectTalkBackRoutes);
    while (stmt->step_raw()) talk_back.push_back(stmt->column_int(0));
  }
  rows.erase(std::remove_if(rows.begin(), rows.end(),
                            [&](const RoutesRow& row) {
                              if (std::find(talk_back.begin(), talk_back.end(), row.id) == talk_back.end())
                                return false;
                              if (CountOf(db, FormatInt(kCountOtherUsers, row.id)) != 0) return false;
                              // This is looked up for each row, but once inserted the row is found
                              // by its hash, so at most one empty routes row is added.
                              const int32_t empty = FindOrInsertEmptyRoutes(db);
                              if (empty == row.id) return false;  // already the empty routes: keep it
                              Relink(db, row.id, empty);
                              DeleteRoutes(db, row.id);
                              return true;
                            }),
             rows.end());

  for (const RoutesRow& row : rows) {
    std::string new_text;
    if (!ConvertText(row.routes, upgrade, new_text)) return false;
    const std::string hash = GetContentHashString(new_text);
    const int32_t found = FindRoutesByHash(db, hash);
    // The converted text hashes to this row's own stored hash, as for an empty text, so nothing
    // needs writing.
    if (found == row.id) continue;
    // Another row already holds this text, possibly one updated earlier in this loop. If rows 4
    // and 9 convert alike, 4 is updated and then 9's snapshots move to 4, while row 9 itself is
    // left as it was.
    if (found != -1) {
      Relink(db, row.id, found);
      continue;
    }
    // Otherwise the row takes the new text and hash in place, so its id and the references to it
    // stay.
    SqlStmtPtr stmt = SqlStmt::create(db, kUpdateRoutes);
    stmt->bind_text(1, hash);
    stmt->bind_text(2, new_text);
    stmt->bind_int(3, row.id);
    stmt->step_done();
  }
  return true;
}
