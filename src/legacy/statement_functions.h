// The parameterised single-statement helpers the legacy steps run their SQL
// through. Each prepares its own statement on the given connection, binds by
// position from 1 in argument order, steps, reads what it needs and releases
// the statement before returning. Texts are bound whole (embedded NULs
// included). Statement-layer failures pass on as sqlite_stmt_error.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

namespace mixer_session {

// First column of the first row as text (NULL as empty); false and `out`
// untouched when there is no row.
bool select_text(sqlite3* db, const char* sql, std::string& out);

}  // namespace mixer_session

namespace gimbal {

struct SnapshotChainerRow {
  int32_t chainer_id;
  std::string name;
  int32_t internal_routes_id;
};

// Statements that must complete without a row.
void exec_with_int(sqlite3* db, const char* sql, int32_t value);
void exec_with_two_ints(sqlite3* db, const char* sql, int32_t first, int32_t second);
void exec_with_int_and_two_texts(sqlite3* db, const char* sql, int32_t value,
                                 const std::string& first, const std::string& second);

// Single-value selects: on a row, column 0 (NULL as 0) goes to `out` and the
// result is true; with no row `out` keeps the caller's value.
bool select_int_by_two_ints(sqlite3* db, const char* sql, int32_t first, int32_t second,
                            int32_t& out);
bool select_int_by_text(sqlite3* db, const char* sql, const std::string& text, int32_t& out);
// Column 0 read up to its first NUL byte: for plain-text columns only.
bool select_text_by_int(sqlite3* db, const char* sql, int32_t value, std::string& out);

// Appends the chainers of the live snapshot (-1), in the order SQLite returns them.
void read_default_snapshot_chainers(sqlite3* db, std::vector<SnapshotChainerRow>& rows);

// cluster_type and cluster_type_index of a chainer; false, outputs untouched,
// when there is no such chainer.
bool select_chainer_track(sqlite3* db, int32_t chainer_id, int32_t& track_type,
                          int32_t& track_index);

void update_chainer_name(sqlite3* db, const std::string& name, int32_t chainer_id);

// Gives the routes of a chainer's own input their assignment type 1 again.
void restore_src_asgn_type(sqlite3* db);

}  // namespace gimbal
