/*
 * Thin wrappers that each prepare one statement through SqlStmt, bind their arguments, step and
 * read. Statements expected to finish are stepped to completion and then reset. Selects look at
 * the first row only and report whether one came, while the chainer reader loops over every row.
 * Each prepared statement is held in a local and lives only as long as its call.
 */
#include "legacy/statement_functions.h"

#include <cstring>

#include "common/sql_utils.h"

namespace mixer_session {

// Rows after the first are never stepped to.
bool select_text(sqlite3* db, const char* sql, std::string& out) {
  SqlStmtPtr stmt = SqlStmt::create(db, sql);
  if (!stmt->step_raw()) return false;
  out = stmt->column_text(0);
  return true;
}

}  // namespace mixer_session

namespace gimbal {
namespace {

using mixer_session::SqlStmt;
using mixer_session::SqlStmtPtr;

// snapshot_id -1 is written into the SQL, so this reader takes no arguments.
const char kReadDefaultSnapshotChainers[] =
    "SELECT chainer_id, name, internal_routes_id FROM snapshot_chainer WHERE snapshot_id = -1";
const char kSelectChainerTrack[] =
    "SELECT cluster_type, cluster_type_index FROM chainer WHERE id = :chainer_id";
const char kUpdateChainerName[] = "UPDATE chainer SET name = :name WHERE id = :chainer_id";
// Its single parameter is bound to 1 by restore_src_asgn_type; every route whose source section
// and control are both -1 is updated.
const char kRestoreSrcAsgnType[] =
    "UPDATE routes SET src_asgn_type = :src_asgn_type "
    "WHERE src_section_type = -1 AND src_control_id = -1";

// The byte length is passed, so the bound value keeps any NULs inside the string instead of ending
// at the first.
void BindText(const SqlStmtPtr& stmt, int index, const std::string& text) {
  stmt->bind_text(index, text.data(), static_cast<int>(text.size()));
}

void StepDoneAndReset(const SqlStmtPtr& stmt) {
  stmt->step_done();
  stmt->reset();
}

// Column 0 as an integer; SQLite reads NULL as 0.
bool FirstIntOfFirstRow(const SqlStmtPtr& stmt, int32_t& out) {
  // Steps once: a query with several rows yields whichever row SQLite returns first.
  if (!stmt->step_raw()) return false;
  out = stmt->column_int(0);
  return true;
}

}  // namespace

// The value goes to parameter 1, so SQL that names ?1 several times, as the chainer deletes do,
// gets it in each place.
void exec_with_int(sqlite3* db, const char* sql, int32_t value) {
  SqlStmtPtr stmt = SqlStmt::create(db, sql);
  stmt->bind_int(1, value);
  StepDoneAndReset(stmt);
}

void exec_with_two_ints(sqlite3* db, const char* sql, int32_t first, int32_t second) {
  SqlStmtPtr stmt = SqlStmt::create(db, sql);
  stmt->bind_int(1, first);
  stmt->bind_int(2, second);
  StepDoneAndReset(stmt);
}

void exec_with_int_and_two_texts(sqlite3* db, const char* sql, int32_t value,
                                 const std::string& first, const std::string& second) {
  SqlStmtPtr stmt = SqlStmt::create(db, sql);
  stmt->bind_int(1, value);
  BindText(stmt, 2, first);
  BindText(stmt, 3, second);
  StepDoneAndReset(stmt);
}

bool select_int_by_two_ints(sqlite3* db, const char* sql, int32_t first, int32_t second,
                            int32_t& out) {
  SqlStmtPtr stmt = SqlStmt::create(db, sql);
  stmt->bind_int(1, first);
  stmt->bind_int(2, second);
  return FirstIntOfFirstRow(stmt, out);
}

bool select_int_by_text(sqlite3* db, const char* sql, const std::string& text, int32_t& out) {
  SqlStmtPtr stmt = SqlStmt::create(db, sql);
  BindText(stmt, 1, text);
  return FirstIntOfFirstRow(stmt, out);
}

bool select_text_by_int(sqlite3* db, const char* sql, int32_t value, std::string& out) {
  SqlStmtPtr stmt = SqlStmt::create(db, sql);
  stmt->bind_int(1, value);
  if (!stmt->step_raw()) return false;
  // A NULL column gives a null pointer from SQLite, which is stored as the empty string.
  const unsigned char* text = sqlite3_column_text(stmt->get_stmt(), 0);
  out.assign(text ? reinterpret_cast<const char*>(text) : "");
  return true;
}

void read_default_snapshot_chainers(sqlite3* db, std::vector<SnapshotChainerRow>& rows) {
  SqlStmtPtr stmt = SqlStmt::create(db, kReadDefaultSnapshotChainers);
  // rows is appended to, never cleared; a NULL internal_routes_id reads as 0.
  while (stmt->step_raw())
    rows.push_back(SnapshotChainerRow{stmt->column_int(0), stmt->column_text(1),
                                      stmt->column_int(2)});
}

bool select_chainer_track(sqlite3* db, int32_t chainer_id, int32_t& track_type,
                          int32_t& track_index) {
  SqlStmtPtr stmt = SqlStmt::create(db, kSelectChainerTrack);
  stmt->bind_int(1, chainer_id);
  if (!stmt->step_raw()) return false;
  track_type = stmt->column_int(0);
  track_index = stmt->column_int(1);
  return true;
}

void update_chainer_name(sqlite3* db, const std::string& name, int32_t chainer_id) {
  SqlStmtPtr stmt = SqlStmt::create(db, kUpdateChainerName);
  // Positions follow the SQL: :name is 1 and :chainer_id is 2.
  BindText(stmt, 1, name);
  stmt->bind_int(2, chainer_id);
  StepDoneAndReset(stmt);
}

void restore_src_asgn_type(sqlite3* db) {
  SqlStmtPtr stmt = SqlStmt::create(db, kRestoreSrcAsgnType);
  stmt->bind_int(1, 1);
  StepDoneAndReset(stmt);
}

}  // namespace gimbal
