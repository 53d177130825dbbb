/*
 * Converts stored internal assignments between the 3.8 blob form and the 3.9 snapshot_assignment
 * table. Upgrade reads every internal_routes row and has CIA_3_8::Load turn its Base64 blob into
 * one record per using chainer and snapshot. It drops duplicates and mirrored pairs, maps tracks
 * to chainer ids and inserts rows, then rebuilds snapshot_chainer without internal_routes_id.
 * Downgrade does the reverse: it groups snapshot_assignment rows by (snapshot, chainer) into
 * own-source and own-destination sets and builds one blob text per group with CIA_3_8::Save. Equal
 * texts share one internal_routes row, found by content hash, and the snapshot_chainer rows are
 * pointed at them.
 */
#include "engine/steps/step_3_9/internal_assignments_converter.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <set>
#include <stdexcept>
#include <utility>

#include "engine/presets/content_hash.h"
#include "utilities/strings/base64.h"

namespace AssignmentsConverter_3_9 {
namespace {

using mixer_session::SqlStmt;
using mixer_session::SqlStmtPtr;
using koKorvoV13_3_0_349::WCBase64;

// Track type of aux chainers: Upgrade keeps no assignment whose destination has it.
constexpr int kAuxClusterType = 2;

// ---- Upgrade texts ----------------------------------------------------------
constexpr const char* kCreateSnapshotAssignment =
    "CREATE TABLE snapshot_assignment ( "
    "id integer NOT NULL PRIMARY KEY, "
    "snapshot_id integer NOT NULL, "
    "src_id integer NOT NULL, "
    "src_section_type integer NOT NULL, "
    "src_section_index integer NOT NULL, "
    "src_channel_index integer NOT NULL, "
    "src_control_id integer NOT NULL, "
    "src_asgn_type integer NOT NULL, "
    "dst_id integer NOT NULL, "
    "dst_section_type integer NOT NULL, "
    "dst_section_index integer NOT NULL, "
    "dst_channel_index integer NOT NULL, "
    "dst_control_id integer NOT NULL, "
    "dst_asgn_type integer NOT NULL, "
    "status integer NOT NULL, "
    "CONSTRAINT Idx_snapshot_assignment_index UNIQUE ( snapshot_id, src_id, dst_id, "
    "src_section_type, src_section_index, src_channel_index, src_control_id, src_asgn_type, "
    "dst_section_type, dst_section_index, dst_channel_index, dst_control_id, dst_asgn_type ), "
    "FOREIGN KEY ( snapshot_id ) REFERENCES snapshot( id ) ON DELETE CASCADE ON UPDATE CASCADE, "
    "FOREIGN KEY ( src_id ) REFERENCES chainer( id ) ON DELETE CASCADE ON UPDATE CASCADE, "
    "FOREIGN KEY ( dst_id ) REFERENCES chainer( id ) ON DELETE CASCADE ON UPDATE CASCADE )";
// Read by position in Upgrade as id, hash, ref_count, routes, the column order
// kCreateInternalRoutes gives.
constexpr const char* kSelectRoutes = "SELECT * FROM internal_routes";
// ChainerOfTrack binds :t and :h by index, 1 and 2.
constexpr const char* kSelectChainerByTrack =
    "SELECT id FROM chainer WHERE cluster_type==:t AND cluster_type_index==:h";
// The fourteen values are bound in this column order, the same order as the values array in
// Upgrade.
constexpr const char* kInsertSnapshotAssignment =
    "INSERT INTO snapshot_assignment (  snapshot_id,  src_id,  src_section_type,  "
    "src_section_index,  src_channel_index,  src_control_id,  src_asgn_type,  dst_id,  "
    "dst_section_type,  dst_section_index,  dst_channel_index,  dst_control_id,  dst_asgn_type,  "
    "status )  VALUES ( ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14) ";
constexpr const char* kDropInternalRoutes = "DROP TABLE internal_routes";
// snapshot_chainer is rebuilt rather than altered: a new table without internal_routes_id, a copy,
// a drop and a rename, in that order.
constexpr const char* kCreateSnapshotChainer_3_9 =
    "CREATE TABLE NV_snapshot_chainer ( "
    "id integer NOT NULL PRIMARY KEY, "
    "chainer_id integer NOT NULL, "
    "snapshot_id integer NOT NULL, "
    "name text NOT NULL, "
    "preset_name text NOT NULL DEFAULT '', "
    "FOREIGN KEY ( chainer_id ) REFERENCES chainer( id ) ON DELETE CASCADE ON UPDATE CASCADE, "
    "FOREIGN KEY ( snapshot_id ) REFERENCES snapshot( id ) ON DELETE CASCADE ON UPDATE CASCADE )";
// Carries only chainer_id, snapshot_id, name and preset_name across; internal_routes_id is left
// behind.
constexpr const char* kCopySnapshotChainerUp =
    "INSERT INTO NV_snapshot_chainer (  \tchainer_id, \tsnapshot_id, \tname, \tpreset_name  ) "
    "SELECT\tchainer_id, \tsnapshot_id, \tname, \tpreset_name FROM snapshot_chainer;";
constexpr const char* kDropSnapshotChainer = "DROP TABLE snapshot_chainer;";
constexpr const char* kRenameSnapshotChainerUp =
    "ALTER TABLE NV_snapshot_chainer RENAME TO snapshot_chainer;";

// CIA_3_8::Load
constexpr const char* kSelectRoutesUsers =
    "SELECT chainer.cluster_type, chainer.cluster_type_index, snapshot_chainer.snapshot_id FROM "
    "chainer, snapshot_chainer WHERE snapshot_chainer.internal_routes_id==%d AND   "
    "snapshot_chainer.chainer_id==chainer.id ";

// ---- Downgrade texts --------------------------------------------------------
constexpr const char* kCreateInternalRoutes =
    "CREATE TABLE internal_routes ( "
    "id integer NOT NULL PRIMARY KEY, "
    "hash varchar(64) NOT NULL, "
    "ref_count integer NOT NULL, "
    "routes text NOT NULL )";
// Created by Downgrade right after the table it indexes.
constexpr const char* kIndexInternalRoutes =
    "CREATE INDEX Idx_internal_routes__ref_count ON internal_routes ( ref_count );";
// The 3.8 layout; its internal_routes_id references internal_routes, so Downgrade creates that
// table first.
constexpr const char* kCreateSnapshotChainer_3_8 =
    "CREATE TABLE OV_snapshot_chainer ( "
    "id integer NOT NULL PRIMARY KEY, "
    "chainer_id integer NOT NULL, "
    "snapshot_id integer NOT NULL, "
    "name text NOT NULL, "
    "internal_routes_id integer NOT NULL, "
    "preset_name text NOT NULL DEFAULT '', "
    "FOREIGN KEY ( chainer_id ) REFERENCES chainer( id ) ON DELETE CASCADE ON UPDATE CASCADE, "
    "FOREIGN KEY ( snapshot_id ) REFERENCES snapshot( id ) ON DELETE CASCADE ON UPDATE CASCADE, "
    "FOREIGN KEY ( internal_routes_id ) REFERENCES internal_routes( id ) "
    "ON DELETE CASCADE ON UPDATE CASCADE )";
// Every copied row gets internal_routes_id 0, the default blob row that Downgrade inserts later
// with that explicit id.
constexpr const char* kCopySnapshotChainerDown =
    "INSERT INTO OV_snapshot_chainer (  \tchainer_id, \tsnapshot_id, \tname,    "
    "internal_routes_id, \tpreset_name  ) SELECT\tchainer_id, \tsnapshot_id, \tname,    0, "
    "\tpreset_name FROM snapshot_chainer;";
constexpr const char* kRenameSnapshotChainerDown =
    "ALTER TABLE OV_snapshot_chainer RENAME TO snapshot_chainer;";
constexpr const char* kIndexSnapshotChainerRoute =
    "CREATE INDEX idx_snapshot_chainer_route ON snapshot_chainer ( internal_routes_id );";
// Read by position as 15 columns: id, snapshot_id, src_id, five src_ fields, dst_id, five dst_
// fields, status.
constexpr const char* kSelectAssignments = "SELECT * FROM snapshot_assignment";
// TrackOfChainer binds :_id by index 1.
constexpr const char* kSelectChainerTrack =
    "SELECT cluster_type, cluster_type_index FROM chainer WHERE id==:_id";
// The explicit id 0 matches the 0 written by kCopySnapshotChainerDown.
constexpr const char* kInsertDefaultRoutes =
    "INSERT INTO internal_routes (id, hash, ref_count, routes) VALUES (0, ?1, 0, ?2)";
// The id is left to SQLite and read back with sqlite3_last_insert_rowid.
constexpr const char* kInsertRoutes =
    "INSERT INTO internal_routes (hash, ref_count, routes) VALUES ( ?1, 0, ?2)";
// Each row by chainer and snapshot: a chainer's assignments may differ
// between snapshots.
constexpr const char* kSelectChainerRows = "SELECT id, chainer_id, snapshot_id FROM snapshot_chainer";
// Run only after the scan of snapshot_chainer has finished.
constexpr const char* kPointRowAtRoutes = "UPDATE snapshot_chainer SET internal_routes_id=?1 WHERE id==?2";
// Dropped last, after every assignment row has been read and written back as blobs.
constexpr const char* kDropSnapshotAssignment = "DROP TABLE snapshot_assignment";

// Size field of each blob end as the 3.9 downgrade has always written it:
// the 32-bit values 36 and 2 in its eight bytes.
constexpr int64_t kDowngradeEndSize = (int64_t{2} << 32) | 36;

// A NULL column reads as -1, the same value as the unset fields of AssignmentEnd.
int ColumnIntOr(const SqlStmtPtr& stmt, int index) {
  return stmt->column_type(index) == SQLITE_NULL ? -1 : stmt->column_int(index);
}

// The seven end fields in declaration order, so the key builders can compare ends as arrays.
std::array<int32_t, 7> Fields(const AssignmentEnd& e) {
  return {e.track_type, e.track_index, e.section_type, e.section_index,
          e.channel_index, e.control_id, e.assignment_type};
}

// Upgrade pass key: both ends and the snapshot, signed; not the status.
struct UpgradeKeyLess {
  // Indices 0 to 6 hold the source, 7 to 13 the destination and 14 the snapshot. Two records that
  // differ only in status get equal keys, so a set keeps the first one inserted.
  static std::array<int32_t, 15> Key(const SnapshotAssignmentRecord& r) {
    std::array<int32_t, 15> k{};
    auto s = Fields(r.source), d = Fields(r.destination);
    std::copy(s.begin(), s.end(), k.begin());
    std::copy(d.begin(), d.end(), k.begin() + 7);
    k[14] = r.snapshot_id;
    return k;
  }
  // Lexicographic comparison of the two 15-element arrays.
  bool operator()(const SnapshotAssignmentRecord& a, const SnapshotAssignmentRecord& b) const {
    return Key(a) < Key(b);
  }
};

// The same seven fields as above, taken from a blob end.
std::array<int32_t, 7> Fields(const AssignmentsConverter_3_1::BlobControlEnd& e) {
  return {e.track_type, e.track_index, e.section_type, e.section_index,
          e.channel_index, e.control_id, e.assignment_type};
}

// Downgrade grouping sets: source and destination fields alternately,
// unsigned; not the status.
struct BlobRecordLess {
  // k[0] is the source track_type, k[1] the destination track_type, and so on. The unsigned cast
  // turns the -1 marker into 4294967295, so a marked end sorts after any non-negative value in the
  // same field.
  static std::array<uint32_t, 14> Key(const BlobRecord& r) {
    std::array<uint32_t, 14> k{};
    auto s = Fields(r.source), d = Fields(r.destination);
    for (int i = 0; i < 7; ++i) {
      k[2 * i] = static_cast<uint32_t>(s[i]);
      k[2 * i + 1] = static_cast<uint32_t>(d[i]);
    }
    return k;
  }
  bool operator()(const BlobRecord& a, const BlobRecord& b) const { return Key(a) < Key(b); }
};

// Save order: six source fields, then six destination fields, unsigned.
std::array<uint32_t, 12> SaveKey(const BlobRecord& r) {
  // Only the first six fields of each end are used, not assignment_type. Records that differ only
  // in that field compare equal here, and stable_sort keeps their incoming order.
  std::array<uint32_t, 12> k{};
  auto s = Fields(r.source), d = Fields(r.destination);
  for (int i = 0; i < 6; ++i) {
    k[i] = static_cast<uint32_t>(s[i]);
    k[6 + i] = static_cast<uint32_t>(d[i]);
  }
  return k;
}

// A field-for-field copy from the blob end to the table end.
AssignmentEnd FromBlob(const AssignmentsConverter_3_1::BlobControlEnd& e) {
  return {e.track_type, e.track_index, e.section_type, e.section_index,
          e.channel_index, e.control_id, e.assignment_type};
}

// The chainer id of a track, or -1, through kSelectChainerByTrack. The pass
// adds no chainer, so each track is looked up once.
class ChainerOfTrack {
 public:
  // The statement is prepared once and rebound on each lookup that misses the cache.
  explicit ChainerOfTrack(sqlite3* db) : stmt_(SqlStmt::create(db, kSelectChainerByTrack)) {}
  // Misses are cached too. If no chainer has track (2, 5), -1 is stored and later calls for (2, 5)
  // return it without a query.
  int operator()(int track_type, int track_index) {
    const auto known = ids_.find({track_type, track_index});
    if (known != ids_.end()) return known->second;
    stmt_->bind_int(1, track_type);
    stmt_->bind_int(2, track_index);
    // No row gives -1, and so does a NULL id.
    const int id = stmt_->step_raw() ? ColumnIntOr(stmt_, 0) : -1;
    // Reset so that the next lookup can bind and step again.
    stmt_->reset();
    ids_.emplace(std::make_pair(track_type, track_index), id);
    return id;
  }

 private:
  SqlStmtPtr stmt_;
  std::map<std::pair<int, int>, int> ids_;
};

// The track of a chainer id, through kSelectChainerTrack: an assignment row
// names two chainers, and a session has few, so each is read once. Throws
// when the chainer is gone.
class TrackOfChainer {
 public:
  // Prepared once; it is used only for chainer ids that are not yet cached.
  explicit TrackOfChainer(sqlite3* db) : stmt_(SqlStmt::create(db, kSelectChainerTrack)) {}
  // Sets only track_type and track_index of the end; the caller fills the other fields.
  void operator()(int chainer_id, AssignmentsConverter_3_1::BlobControlEnd& end) {
    auto known = tracks_.find(chainer_id);
    if (known == tracks_.end()) {
      stmt_->bind_int(1, chainer_id);
      // A chainer id with no chainer row throws, and the exception leaves Downgrade.
      if (!stmt_->step_raw())
        throw std::runtime_error(
            "v_3_9::CInternalAssignmentsConverter - Cannot find chainer track-id in database");
      // The columns are read before the reset below, and NULLs are cached as -1.
      known = tracks_.emplace(chainer_id, std::make_pair(ColumnIntOr(stmt_, 0), ColumnIntOr(stmt_, 1))).first;
      stmt_->reset();
    }
    end.track_type = known->second.first;
    end.track_index = known->second.second;
  }

 private:
  SqlStmtPtr stmt_;
  std::map<int, std::pair<int, int>> tracks_;
};

// The blob record of one snapshot_assignment row: chainer ids become their
// tracks. Columns: id, snapshot_id, src_id, five src_ fields, dst_id, five
// dst_ fields, status.
BlobRecord RowToBlobRecord(TrackOfChainer& track_of, const std::array<int32_t, 15>& row) {
  // track_of fills the track fields of each end; the other fields are copied from the row by
  // index.
  BlobRecord record;
  // row[2] is src_id.
  track_of(row[2], record.source);
  record.source.section_type = row[3];
  record.source.section_index = row[4];
  record.source.channel_index = row[5];
  record.source.control_id = row[6];
  record.source.assignment_type = row[7];
  // row[8] is dst_id.
  track_of(row[8], record.destination);
  record.destination.section_type = row[9];
  record.destination.section_index = row[10];
  record.destination.channel_index = row[11];
  record.destination.control_id = row[12];
  record.destination.assignment_type = row[13];
  // The size fields of both ends are not set here; Save sets them.
  record.status = row[14];
  return record;
}

// Formats up to three ints into a 512-byte buffer, and longer output is truncated. When the format
// uses only one %d, as kSelectRoutesUsers does, the extra arguments are ignored.
std::string Format(const char* fmt, int a, int b = 0, int c = 0) {
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, fmt, a, b, c);
  return buffer;
}

// A blob names the chainer that owns it (-1, -1), as step 3.1 writes it:
// the 2.18 archive it turns into on the way down keeps only records with
// that marker at one end, so a record naming both chainers would be lost.
enum class OwnEnd { kSource, kDestination };
// Takes the record by value and returns the marked copy. Example: an assignment from chainer 5 to
// chainer 7 in snapshot 3 is stored in entry (3, 5) with source (-1, -1) and in entry (3, 7) with
// destination (-1, -1).
BlobRecord WithOwnEndMarked(BlobRecord record, OwnEnd own) {
  auto& end = own == OwnEnd::kSource ? record.source : record.destination;
  end.track_type = -1;
  end.track_index = -1;
  return record;
}

// The blob contents of one (snapshot, chainer). The sets drop records that are equal in all 14
// BlobRecordLess fields, and they hand them to Save in that order.
struct ChainerEntry {
  std::set<BlobRecord, BlobRecordLess> own_source;
  std::set<BlobRecord, BlobRecordLess> own_destination;
  // Filled by Save, and empty when both sets are empty.
  std::string routes;
};

}  // namespace

bool CIA_3_8::Load(const InternalRoutesRecord& row) {
  // Cleared first, so every return, including false, leaves only this row's records or none.
  Clear();
  // An empty text holds no assignments and is not an error.
  if (row.routes.empty()) return true;
  std::vector<unsigned char> bytes;
  WCBase64::Decode(row.routes, bytes);
  // Only a non-empty text that decodes to no bytes is reported as failure.
  if (bytes.empty()) return false;

  // ParseAssignmentsBlob fills the two lists from the decoded bytes.
  std::vector<BlobRecord> own_source, own_destination;
  if (!ParseAssignmentsBlob(bytes.data(), static_cast<int32_t>(bytes.size()), own_source,
                            own_destination))
    return true;  // a blob with any bad record contributes nothing

  // Only own-destination records become table records; with none, the users query is skipped.
  if (own_destination.empty()) return true;
  // The blob's users, the same for each of its records: read once.
  struct User {
    int track_type, track_index, snapshot_id;
  };
  std::vector<User> users;
  {
    // Every snapshot_chainer row pointing at this internal_routes row is a user, and it
    // contributes its chainer's track and its snapshot.
    SqlStmtPtr stmt = SqlStmt::create(db_, Format(kSelectRoutesUsers, row.id));
    while (stmt->step_raw()) users.push_back({ColumnIntOr(stmt, 0), ColumnIntOr(stmt, 1), ColumnIntOr(stmt, 2)});
  }
  // Each record is crossed with each user. With 3 records and 2 users this gives 6 records: the
  // destination track is replaced by the user's track, and the source track stays as the blob has
  // it.
  for (const BlobRecord& blob : own_destination) {
    SnapshotAssignmentRecord record;
    record.source = FromBlob(blob.source);
    record.destination = FromBlob(blob.destination);
    record.status = blob.status;
    for (const User& user : users) {
      SnapshotAssignmentRecord copy = record;
      copy.destination.track_type = user.track_type;
      copy.destination.track_index = user.track_index;
      copy.snapshot_id = user.snapshot_id;
      records_.push_back(copy);
    }
  }
  return true;
}

bool CIA_3_8::Save(const std::vector<BlobRecord>& own_source,
                   const std::vector<BlobRecord>& own_destination, std::string& text) {
  // Cleared first, so empty input leaves an empty text.
  text.clear();
  // An empty text hashes like the default row in Downgrade, so such an entry maps to
  // internal_routes id 0.
  if (own_source.empty() && own_destination.empty()) return true;
  auto prepare = [](std::vector<BlobRecord> list) {
    // Both ends of each record get kDowngradeEndSize in their size field before building.
    for (BlobRecord& r : list) r.source.size = r.destination.size = kDowngradeEndSize;
    // The lists come in BlobRecordLess order from the sets, and stable_sort keeps that order among
    // records with equal SaveKey.
    std::stable_sort(list.begin(), list.end(), [](const BlobRecord& a, const BlobRecord& b) {
      return SaveKey(a) < SaveKey(b);
    });
    return list;
  };
  const std::vector<BlobRecord> a = prepare(own_source), b = prepare(own_destination);
  int32_t size = 0;
  // The first call, with no buffer, only computes the size. The second call writes into a buffer
  // of that size.
  if (!BuildAssignmentsBlob(a, b, nullptr, size)) return false;
  std::vector<uint8_t> buffer(static_cast<size_t>(size));
  if (!BuildAssignmentsBlob(a, b, buffer.data(), size)) return false;
  // The blob is stored as Base64 text, which Load decodes again.
  WCBase64::Encode(buffer.data(), static_cast<size_t>(size), text);
  return true;
}

namespace v_3_9 {

bool CInternalAssignmentsConverter::Upgrade(mixer_session::SqliteConection& connection) {
  sqlite3* db = connection.get_db();
  // Created before any read, so the inserts below have a table to go to.
  mixer_session::exec_statement(db, kCreateSnapshotAssignment);

  // All rows are read and the statement is closed before any insert.
  std::vector<InternalRoutesRecord> rows;
  {
    SqlStmtPtr stmt = SqlStmt::create(db, kSelectRoutes);
    while (stmt->step_raw()) {
      InternalRoutesRecord row;
      row.id = ColumnIntOr(stmt, 0);
      row.hash = stmt->column_text(1);
      row.ref_count = ColumnIntOr(stmt, 2);
      row.routes = stmt->column_text(3);
      rows.push_back(std::move(row));
    }
  }

  // Prepared once for the pass: a session holds an assignment row per
  // snapshot and pair.
  ChainerOfTrack chainer_of_track(db);
  SqlStmtPtr insert = SqlStmt::create(db, kInsertSnapshotAssignment);
  // Holds keys across all internal_routes rows, so a duplicate that comes from another blob is
  // skipped as well.
  std::set<SnapshotAssignmentRecord, UpgradeKeyLess> seen;
  for (const InternalRoutesRecord& row : rows) {
    // A fresh CIA_3_8 for each row. Load's result is not checked: because it clears first, a row
    // that fails yields no records.
    CIA_3_8 routes(db);
    routes.Load(row);
    for (const SnapshotAssignmentRecord& record : routes.Records()) {
      // The mirror swaps the ends. If A to B in snapshot 3 comes first, a later B to A in snapshot
      // 3 is skipped, and so is A to B again.
      SnapshotAssignmentRecord mirror = record;
      std::swap(mirror.source, mirror.destination);
      if (seen.count(record) != 0 || seen.count(mirror) != 0) continue;
      // Inserted before the aux and lookup checks, so a record dropped below still blocks its
      // later duplicates and mirrors.
      seen.insert(record);
      // Assignments into aux chainers are not kept, but still block their mirror.
      if (record.destination.track_type == kAuxClusterType) continue;
      const int src_id = chainer_of_track(record.source.track_type, record.source.track_index);
      // A track with no chainer drops the record; the destination is looked up only when the
      // source is found.
      if (src_id == -1) continue;
      const int dst_id = chainer_of_track(record.destination.track_type, record.destination.track_index);
      if (dst_id == -1) continue;
      const int values[] = {record.snapshot_id,
                            src_id,
                            record.source.section_type,
                            record.source.section_index,
                            record.source.channel_index,
                            record.source.control_id,
                            record.source.assignment_type,
                            dst_id,
                            record.destination.section_type,
                            record.destination.section_index,
                            record.destination.channel_index,
                            record.destination.control_id,
                            record.destination.assignment_type,
                            record.status};
      // Binds positions 1 to 14 in kInsertSnapshotAssignment's column order.
      for (int i = 0; i < 14; ++i) insert->bind_int(i + 1, values[i]);
      insert->step_done();
      // Reset so that the statement can be reused for the next record.
      insert->reset();
    }
  }

  // internal_routes is dropped only after all of its blobs have been read.
  mixer_session::exec_statement(db, kDropInternalRoutes);
  // Rebuilds snapshot_chainer without internal_routes_id, in the order the four texts require.
  mixer_session::exec_statement(db, kCreateSnapshotChainer_3_9);
  mixer_session::exec_statement(db, kCopySnapshotChainerUp);
  mixer_session::exec_statement(db, kDropSnapshotChainer);
  mixer_session::exec_statement(db, kRenameSnapshotChainerUp);
  return true;
}

bool CInternalAssignmentsConverter::Downgrade(mixer_session::SqliteConection& connection) {
  sqlite3* db = connection.get_db();
  // internal_routes comes first, because the 3.8 snapshot_chainer references it.
  mixer_session::exec_statement(db, kCreateInternalRoutes);
  mixer_session::exec_statement(db, kIndexInternalRoutes);
  mixer_session::exec_statement(db, kCreateSnapshotChainer_3_8);
  mixer_session::exec_statement(db, kCopySnapshotChainerDown);
  mixer_session::exec_statement(db, kDropSnapshotChainer);
  mixer_session::exec_statement(db, kRenameSnapshotChainerDown);
  // The index is created after the rename, so it is on the final table name.
  mixer_session::exec_statement(db, kIndexSnapshotChainerRoute);

  // All assignment rows are read and the statement is closed before any grouping or lookup.
  std::vector<std::array<int32_t, 15>> rows;
  {
    SqlStmtPtr stmt = SqlStmt::create(db, kSelectAssignments);
    while (stmt->step_raw()) {
      std::array<int32_t, 15> row{};
      for (int i = 0; i < 15; ++i) row[i] = ColumnIntOr(stmt, i);
      rows.push_back(row);
    }
  }

  // The map keeps entries in (snapshot, chainer) order, which sets the order of new
  // internal_routes ids.
  std::map<std::pair<int32_t, int32_t>, ChainerEntry> entries;  // (snapshot, chainer)
  TrackOfChainer track_of(db);
  for (const auto& row : rows) {
    const BlobRecord record = RowToBlobRecord(track_of, row);
    // Each row goes to two entries: its source chainer's own-source set, keyed by row[1] and
    // row[2], and its destination chainer's own-destination set, keyed by row[1] and row[8]. When
    // both chainers are the same, one entry gets the row in both sets.
    entries[{row[1], row[2]}].own_source.insert(WithOwnEndMarked(record, OwnEnd::kSource));
    entries[{row[1], row[8]}].own_destination.insert(
        WithOwnEndMarked(record, OwnEnd::kDestination));
  }
  // Save builds one blob text per entry and stores it in entry.routes.
  for (auto& [key, entry] : entries) {
    CIA_3_8 routes(db);
    routes.Save({entry.own_source.begin(), entry.own_source.end()},
                {entry.own_destination.begin(), entry.own_destination.end()}, entry.routes);
  }

  // The copy above points every row at the default blob, row 0. The others
  // get ids in entry order; equal texts share one row.
  std::map<std::string, int> routes_by_hash;
  {
    // The default row holds an empty text and its hash, under id 0.
    const std::string hash = GetContentHashString(std::string());
    SqlStmtPtr stmt = SqlStmt::create(db, kInsertDefaultRoutes);
    stmt->bind_text(1, hash);
    stmt->bind_text(2, std::string());
    stmt->step_done();
    // Registered first, so any entry whose text hashes the same maps to row 0 with no insert.
    routes_by_hash.emplace(hash, 0);
  }
  std::map<std::pair<int32_t, int32_t>, int> routes_of;  // (snapshot, chainer)
  {
    SqlStmtPtr insert = SqlStmt::create(db, kInsertRoutes);
    // New texts are inserted in entry order, so their ids follow (snapshot, chainer) order.
    for (const auto& [key, entry] : entries) {
      const std::string hash = GetContentHashString(entry.routes);
      auto known = routes_by_hash.find(hash);
      if (known == routes_by_hash.end()) {
        insert->bind_text(1, hash);
        insert->bind_text(2, entry.routes);
        insert->step_done();
        insert->reset();
        // Remembers the new row id under its hash, so a later equal text reuses the row.
        known = routes_by_hash.emplace(hash, static_cast<int>(sqlite3_last_insert_rowid(db))).first;
      }
      // Every entry gets an id, including 0 for the default row.
      routes_of.emplace(key, known->second);
    }
  }

  // One scan of snapshot_chainer finds the rows of every entry: a lookup by
  // chainer and snapshot per entry would scan the whole table each time, as
  // no index leads by them here. Only integer values equal an entry's ids.
  std::vector<std::pair<int64_t, int>> pointed;  // row id, routes id
  {
    // Snapshot_chainer is read once, and the updates wait until the scan is finished.
    SqlStmtPtr chainer_rows = SqlStmt::create(db, kSelectChainerRows);
    // Only an INTEGER column whose 64-bit value fits in int32 matches. A value of 4294967301 casts
    // to 5 but fails the comparison, so it matches no entry.
    auto as_id = [&chainer_rows](int index, int32_t& id) {
      if (chainer_rows->column_type(index) != SQLITE_INTEGER) return false;
      const int64_t value = chainer_rows->column_int64(index);
      id = static_cast<int32_t>(value);
      return value == id;
    };
    while (chainer_rows->step_raw()) {
      int32_t chainer = 0, snapshot = 0;
      if (!as_id(1, chainer) || !as_id(2, snapshot)) continue;
      const auto found = routes_of.find({snapshot, chainer});
      // Rows for id 0 are skipped, because the copy already set 0.
      if (found != routes_of.end() && found->second != 0)
        pointed.emplace_back(chainer_rows->column_int64(0), found->second);
    }
  }
  // Updates run after the read statement is gone, so the table is not changed during the scan.
  SqlStmtPtr point = SqlStmt::create(db, kPointRowAtRoutes);
  for (const auto& [row_id, routes_id] : pointed) {
    point->bind_int(1, routes_id);
    point->bind_int64(2, row_id);
    point->step_done();
    point->reset();
  }
  // Dropped last, once every blob is written and every row is pointed at its blob.
  mixer_session::exec_statement(db, kDropSnapshotAssignment);
  return true;
}

}  // namespace v_3_9
}  // namespace AssignmentsConverter_3_9
