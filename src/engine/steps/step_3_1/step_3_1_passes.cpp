/*
 * Implements the step-3.1 table passes that need more than fixed statements. Each pass builds its
 * SQL with the printf-style Format helper and runs it on the raw sqlite3 handle. A statement used
 * once per row is prepared once and reset after each step. The chainer-parameter passes follow one
 * sequence: collect the row ids of each descriptor looked for, give up unless they have the
 * expected shape, delete them, then insert the other version's descriptor set with ids from
 * NextId. The passes share no state besides the database.
 */
#include "engine/steps/step_3_1/step_3_1_passes.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/sql_utils.h"
#include "engine/steps/step_3_1/step_3_1_forms.h"

namespace step_3_1 {
namespace {

using mixer_session::SqlStmt;
using mixer_session::SqlStmtPtr;

// vsnprintf truncates any result longer than 1023 characters. The call always writes a terminator,
// so returning buffer as a string is well formed.
std::string Format(const char* fmt, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(buffer, sizeof buffer, fmt, args);
  va_end(args);
  return buffer;
}

// Reads only the first column of each row. NULL is mapped to -1, so a NULL cannot be told apart
// from a stored -1.
std::vector<int> SelectInts(sqlite3* db, const std::string& sql) {
  std::vector<int> out;
  SqlStmtPtr stmt = SqlStmt::create(db, sql);
  while (stmt->step_raw()) {
    out.push_back(stmt->column_type(0) == SQLITE_NULL ? -1 : stmt->column_int(0));
  }
  return out;
}

// {track type, track index, section type, section index, channel index, control id}
using Descriptor = std::array<int, 6>;

// The 2.18 set has two rows: section type 0 with no section index, channels 0 and 1, and control
// 0.
const std::vector<Descriptor> kDescriptors_2_18 = {
    {-1, -1, 0, -1, 0, 0},
    {-1, -1, 0, -1, 1, 0},
};
// The 3.1 set takes section indexes 0 and 1, channels 0 and 1, and control ids 0 and 18, which
// makes eight descriptors. On upgrade each snapshot's two rows become eight.
const std::vector<Descriptor> kDescriptors_3_1 = {
    {-1, -1, 0, 0, 0, 0},  {-1, -1, 0, 0, 1, 0},  {-1, -1, 0, 1, 0, 0},  {-1, -1, 0, 1, 1, 0},
    {-1, -1, 0, 0, 0, 18}, {-1, -1, 0, 0, 1, 18}, {-1, -1, 0, 1, 0, 18}, {-1, -1, 0, 1, 1, 18},
};
// Section type 19 with every other field set to -1. DeleteChainerParams_3_1_Only removes rows that
// match it.
const Descriptor kDescriptor_3_1_Only = {-1, -1, 19, -1, -1, -1};

// The six %d take the Descriptor fields in order. A -1 is compared with =, so it matches a stored
// -1 but never a NULL.
constexpr const char* kSelectDescriptorIds =
    "SELECT id FROM %s WHERE  track_type        =%d AND  track_type_index  =%d AND  "
    "section_type      =%d AND  section_index     =%d AND  channel_index     =%d AND  "
    "control_id        =%d ";
constexpr const char* kDeleteDescriptor =
    "DELETE FROM %s WHERE  track_type        = %d AND  track_type_index  = %d AND  "
    "section_type      = %d AND  section_index     = %d AND  channel_index     = %d AND  "
    "control_id        = %d ";
// The table name is formatted in, and the id is bound as ?1 for each row.
constexpr const char* kDeleteById = "DELETE FROM %s WHERE id=?1";
// Returns one past the largest id, or 0 on an empty table, where MAX gives NULL. For example, ids
// 3 and 7 give 8.
constexpr const char* kNextId = "SELECT IFNULL(MAX(id)+1,0) FROM '%s'";
// The named parameter :id is bound by position as index 1.
constexpr const char* kSelectScopeSnapshot =
    "SELECT snapshot_id FROM scope_chainer_param WHERE id = :id";
// Bind positions are id 1 and snapshot_id 2, followed by the six Descriptor fields at 3 to 8 in
// Descriptor order.
constexpr const char* kInsertScopeParam =
    "INSERT INTO scope_chainer_param ( id,   snapshot_id,  track_type,  track_type_index,  "
    "section_type,  section_index,  channel_index,  control_id) VALUES ( :id,   :snapshot_id,  "
    ":track_type,  :track_type_index,  :section_type,  :section_index,  :channel_index,  "
    ":control_id) ";
// Bind positions are id 1 and then the six Descriptor fields at 2 to 7.
constexpr const char* kInsertRecallSafeParam =
    "INSERT INTO recall_safe_chainer_param (  id,   track_type,  track_type_index,  "
    "section_type,  section_index,  channel_index,  control_id) VALUES ( :id,   :track_type,  "
    ":track_type_index,  :section_type,  :section_index,  :channel_index,  :control_id) ";

// "The next free id" of a table, asked before every insert of a pass: prepared
// once, like the pass's other per-row statements.
class NextId {
 public:
  // The query runs again on every call, so an insert made between calls raises the next id
  // returned.
  NextId(sqlite3* db, const char* table) : stmt_(SqlStmt::create(db, Format(kNextId, table))) {}
  // Gives -1 if no row comes back. The reset lets the next call run the query again.
  int operator()() {
    int id = -1;
    if (stmt_->step_raw()) id = stmt_->column_int(0);
    stmt_->reset();
    return id;
  }

 private:
  SqlStmtPtr stmt_;
};

// The non-empty id lists of the descriptors looked for, in descriptor order.
std::vector<std::vector<int>> CollectIds(sqlite3* db, const char* table,
                                         const std::vector<Descriptor>& wanted) {
  // Descriptors with no rows are skipped, so the result can be shorter than wanted and its
  // positions do not line up with wanted.
  std::vector<std::vector<int>> kept;
  for (const Descriptor& d : wanted) {
    std::vector<int> ids = SelectInts(
        db, Format(kSelectDescriptorIds, table, d[0], d[1], d[2], d[3], d[4], d[5]));
    if (!ids.empty()) kept.push_back(std::move(ids));
  }
  return kept;
}

// One prepared delete is rebound and reset for every id of every list.
void DeleteIds(sqlite3* db, const char* table, const std::vector<std::vector<int>>& lists) {
  SqlStmtPtr stmt = SqlStmt::create(db, Format(kDeleteById, table));
  for (const auto& ids : lists) {
    for (int id : ids) {
      stmt->bind_int(1, id);
      stmt->step_done();
      stmt->reset();
    }
  }
}

// Example on upgrade: three snapshots that each hold both 2.18 rows give two lists of three ids.
// Six rows are deleted and 3 × 8 = 24 rows are inserted.
void ConvertScopeParams(sqlite3* db, const std::vector<Descriptor>& wanted,
                        const std::vector<Descriptor>& written) {
  const char* table = "scope_chainer_param";
  std::vector<std::vector<int>> kept = CollectIds(db, table, wanted);
  // When no descriptor is found the table is left untouched.
  if (kept.empty()) return;
  for (const auto& ids : kept)
    if (ids.size() != kept.front().size()) return;  // not one row per snapshot each

  std::vector<int> snapshots;
  {
    // Snapshot ids are read before the delete, while the rows still exist. A missing row gives -1.
    SqlStmtPtr stmt = SqlStmt::create(db, kSelectScopeSnapshot);
    for (int id : kept.front()) {
      stmt->bind_int(1, id);
      snapshots.push_back(stmt->step_raw() ? stmt->column_int(0) : -1);
      stmt->reset();
    }
  }
  // Deleting must come after the snapshot read and before NextId, so that new ids start above what
  // is left.
  DeleteIds(db, table, kept);
  NextId next_id(db, table);
  SqlStmtPtr stmt = SqlStmt::create(db, kInsertScopeParam);
  // Snapshots form the outer loop, so each snapshot gets the whole written set in descriptor
  // order.
  for (int snapshot : snapshots) {
    for (const Descriptor& d : written) {
      stmt->bind_int(1, next_id());
      stmt->bind_int(2, snapshot);
      for (int i = 0; i < 6; ++i) stmt->bind_int(3 + i, d[i]);
      stmt->step_done();
      stmt->reset();
    }
  }
}

// This table has no snapshot column, so each found descriptor must have exactly one row. Otherwise
// nothing changes.
void ConvertRecallSafeParams(sqlite3* db, const std::vector<Descriptor>& wanted,
                             const std::vector<Descriptor>& written) {
  const char* table = "recall_safe_chainer_param";
  std::vector<std::vector<int>> kept = CollectIds(db, table, wanted);
  if (kept.empty()) return;
  for (const auto& ids : kept)
    if (ids.size() != 1) return;

  DeleteIds(db, table, kept);
  NextId next_id(db, table);
  SqlStmtPtr stmt = SqlStmt::create(db, kInsertRecallSafeParam);
  // The written set is inserted once, with fresh ids.
  for (const Descriptor& d : written) {
    stmt->bind_int(1, next_id());
    for (int i = 0; i < 6; ++i) stmt->bind_int(2 + i, d[i]);
    stmt->step_done();
    stmt->reset();
  }
}

// Track counts of track types 0 to 21 for a console of 16, 32 or 64 channels.
struct ConfigLayout {
  int channels;
  // Indexed by track type. counts[0] always equals channels.
  std::array<int, 22> counts;
};
// RebuildConfigInfo matches a layout by the num_tracks of track type 0, which is counts[0] in each
// entry: 16, 32 or 64.
const ConfigLayout kConfigLayouts[] = {
    {16, {16, 0, 8, 1, 0, 0, 0, 1, 1, 0, 0, 16, 16, 8, 0, 0, 0, 16, 32, 3, 1, 0}},
    {32, {32, 8, 16, 1, 1, 1, 0, 1, 1, 0, 0, 16, 16, 8, 0, 0, 0, 16, 32, 3, 1, 0}},
    {64, {64, 8, 16, 1, 1, 1, 8, 1, 1, 0, 0, 16, 16, 8, 0, 0, 0, 16, 32, 3, 1, 0}},
};

constexpr const char* kSelectTrackCount = "SELECT num_tracks FROM config_info WHERE track_type=%d";
constexpr const char* kDeleteConfigInfo = "DELETE FROM config_info";
constexpr const char* kInsertConfigInfo =
    "INSERT INTO config_info (track_type, num_tracks) VALUES (%d, %d)";

constexpr const char* kSelectSnapshots = "SELECT id, number FROM snapshot";
constexpr const char* kSelectRecalled = "SELECT number FROM recalled_snapshot";
constexpr const char* kRenumberSnapshot = "UPDATE snapshot SET number=?1 WHERE number=?2";
// Has no WHERE clause, so every row of recalled_snapshot takes the new number.
constexpr const char* kUpdateRecalled = "UPDATE recalled_snapshot SET number=:_NewID";

// The old strip_id values are copied into mapper_id, and every other column keeps its name.
constexpr const char* kCopySurfaceData =
    "INSERT INTO v_3_1_surface_data (id, driver_id, driver_version, mapper_id, data)  "
    "SELECT id, driver_id, driver_version, strip_id, data FROM surface_data";
constexpr const char* kDropSurfaceData = "DROP TABLE surface_data";
constexpr const char* kRenameSurfaceData = "ALTER TABLE v_3_1_surface_data RENAME TO surface_data";

}  // namespace

// One function handles both directions: upgrade searches for the 2.18 set and writes the 3.1 set,
// and downgrade does the reverse.
void ConvertChainerParams(sqlite3* db, bool upgrade) {
  const auto& wanted = upgrade ? kDescriptors_2_18 : kDescriptors_3_1;
  const auto& written = upgrade ? kDescriptors_3_1 : kDescriptors_2_18;
  ConvertScopeParams(db, wanted, written);
  ConvertRecallSafeParams(db, wanted, written);
}

// Deletes every row that matches the descriptor in both tables, in any snapshot, with no check on
// its shape.
void DeleteChainerParams_3_1_Only(sqlite3* db) {
  const Descriptor& d = kDescriptor_3_1_Only;
  for (const char* table : {"scope_chainer_param", "recall_safe_chainer_param"})
    mixer_session::exec_statement(
        db, Format(kDeleteDescriptor, table, d[0], d[1], d[2], d[3], d[4], d[5]));
}

void RenumberSnapshots(sqlite3* db) {
  // Pairs are sorted only by number; the id is kept alongside but never used to match.
  std::vector<std::pair<int, int>> numbered;  // (number, id)
  {
    SqlStmtPtr stmt = SqlStmt::create(db, kSelectSnapshots);
    while (stmt->step_raw()) {
      int id = stmt->column_type(0) == SQLITE_NULL ? -1 : stmt->column_int(0);
      int number = stmt->column_type(1) == SQLITE_NULL ? -1 : stmt->column_int(1);
      numbered.emplace_back(number, id);
    }
  }
  // With no snapshots, recalled_snapshot is never read.
  if (numbered.empty()) return;
  // Stays -1 if recalled_snapshot has no row. The loop only visits numbers of 0 or more, so -1
  // then matches nothing.
  int recalled = -1;
  mixer_session::select_int(db, kSelectRecalled, &recalled);

  // A stable sort keeps equal numbers in the order they were read.
  std::stable_sort(numbered.begin(), numbered.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // Negative numbers, including NULLs read as -1, sort first and are skipped, so they keep their
  // numbers.
  auto first = std::find_if(numbered.begin(), numbered.end(),
                            [](const auto& p) { return p.first >= 0; });
  SqlStmtPtr renumber = SqlStmt::create(db, kRenumberSnapshot);
  // Example: numbers 4, -1, 9, 2 with 9 recalled sort to -1, 2, 4, 9. Then 2 becomes 0, 4 becomes
  // 1 and 9 becomes 2, and the recalled number is set to 2.
  int position = 0;
  // Going up the list, each new position is at most the old number. For distinct numbers, the
  // target number is therefore never held by a row not yet visited.
  for (auto it = first; it != numbered.end(); ++it, ++position) {
    const int old_number = it->first;
    if (position != old_number) {
      renumber->bind_int(1, position);
      renumber->bind_int(2, old_number);
      renumber->step_done();
      renumber->reset();
    }
    // Compared with the old number, because the recalled row still holds its old value.
    if (old_number == recalled) {
      SqlStmtPtr stmt = SqlStmt::create(db, kUpdateRecalled);
      stmt->bind_int(1, position);
      stmt->step_done();
      stmt->reset();
    }
  }
}

// channels stays 0 when there is no row for track type 0. No layout then matches and config_info
// is not changed.
void RebuildConfigInfo(sqlite3* db) {
  int channels = 0;
  mixer_session::select_int(db, Format(kSelectTrackCount, 0).c_str(), &channels);
  for (const ConfigLayout& layout : kConfigLayouts) {
    if (layout.channels != channels) continue;
    // Every existing row is removed first, so the table ends with exactly the 22 rows of the
    // layout.
    mixer_session::exec_statement(db, kDeleteConfigInfo);
    for (int track_type = 0; track_type < 22; ++track_type)
      mixer_session::exec_statement(
          db, Format(kInsertConfigInfo, track_type, layout.counts[track_type]));
    return;
  }
}

void ConvertSurfaceData(sqlite3* db) {
  std::vector<std::string> columns;
  mixer_session::get_table_columns(db, "surface_data", columns);
  // The table must have exactly five columns, and the fourth must be either mapper_id or strip_id.
  // Anything else throws before any change.
  if (columns.size() != 5)
    throw std::runtime_error("Unexpected number of fields in table 'surface_data'");
  // The table is already in 3.1 form, which lets the pass run twice without harm.
  if (columns[3] == "mapper_id") return;
  if (columns[3] != "strip_id")
    throw std::runtime_error("Unexpected field-name in table 'surface_data'");
  // Old and new tables exist side by side while rows are copied, hence the temporary name. The
  // drop must come before the rename.
  mixer_session::exec_statement(db, kCreateSurfaceData_3_1);
  mixer_session::exec_statement(db, kCopySurfaceData);
  mixer_session::exec_statement(db, kDropSurfaceData);
  mixer_session::exec_statement(db, kRenameSurfaceData);
}

}  // namespace step_3_1
