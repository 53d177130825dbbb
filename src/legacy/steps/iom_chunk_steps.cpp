// Schema 2.10 -> 2.11: IO-module chunks.
//
// Upgrade:   last_assigned_iom_chunks becomes iom_chunks (reference counted
//            by three triggers) and snapshot_iom (16 default slots of
//            snapshot -1, banks 0 and 1, slots 0 to 7).
// Downgrade: no 2.11 -> 2.10 step exists; restore_last_assigned_iom_chunks
//            is the reverse that 2.12 -> 1.3 runs.
#include "legacy/steps/iom_chunk_steps.h"

#include <cstdint>
#include <string>
#include <vector>

#include "common/sql_utils.h"
#include "legacy/step_table.h"

namespace gimbal {
namespace {

using mixer_session::exec_statement;
using mixer_session::SqlStmt;
using mixer_session::SqlStmtPtr;

// One slot's chunk, read from either form. NULL integers read as -1 and a
// NULL chunk as the empty text.
struct IomChunkRecord {
  // Needed only to copy the source row by rowid; the reverse leaves it 0.
  int64_t source_rowid = 0;  // the last_assigned_iom_chunks row (upgrade only)
  int32_t bank = -1;
  int32_t slot = -1;
  int32_t device_id = -1;
  int32_t vendor_id = -1;
  std::string chunk;
};

// Tests the column type, not the value, so a stored -1 and a NULL read alike.
int32_t IntOrMinusOne(const SqlStmtPtr& stmt, int index) {
  return stmt->column_type(index) == SQLITE_NULL ? -1 : stmt->column_int(index);
}

// Columns first..first+4: bank, slot, device id, vendor id, chunk.
IomChunkRecord ReadRecord(const SqlStmtPtr& stmt, int first) {
  // Columns are read from an offset so one reader serves both the upgrade's query, whose rowid
  // sits at 0 so it passes 1, and the reverse's, which passes 0.
  IomChunkRecord r;
  r.bank = IntOrMinusOne(stmt, first);
  r.slot = IntOrMinusOne(stmt, first + 1);
  r.device_id = IntOrMinusOne(stmt, first + 2);
  r.vendor_id = IntOrMinusOne(stmt, first + 3);
  r.chunk = stmt->column_text(first + 4);
  return r;
}

// Shape of the 2.10 table, recreated only by the reverse; rows are unique per bank and assign.
const char kCreateLastAssignedIomChunks[] =
    "CREATE TABLE last_assigned_iom_chunks ( "
    "io_bank integer NOT NULL, assign integer NOT NULL, device_id integer NOT NULL, "
    "vendor_id integer NOT NULL, iom_chunk text, "
    "CONSTRAINT Idx_last_assigned_iom_chunks UNIQUE ( io_bank, assign ), "
    "FOREIGN KEY ( io_bank ) REFERENCES io_banks( id ) ON DELETE CASCADE ON UPDATE CASCADE )";
const char kIndexLastAssignedIomChunks[] =
    "CREATE INDEX idx_last_assigned_iom_chunks_0 ON last_assigned_iom_chunks ( io_bank )";

}  // namespace

// ---- Upgrade 2.10 -> 2.11 ---------------------------------------------------
namespace {

// id is an INTEGER primary key and so the rowid: inserts that omit it get a fresh id, while the
// seed fixes -1.
const char kCreateIomChunks[] =
    "CREATE TABLE iom_chunks ( "
    "id integer NOT NULL, ref_count integer NOT NULL, device_id integer NOT NULL, "
    "vendor_id integer NOT NULL, iom_chunk text, "
    "CONSTRAINT Pk_last_assigned_iom_chunks PRIMARY KEY ( id ) )";
// Each snapshot holds at most one row per bank and slot.
const char kCreateSnapshotIom[] =
    "CREATE TABLE snapshot_iom ( "
    "id integer NOT NULL, snapshot_id integer NOT NULL, iom_chunk_id integer NOT NULL, "
    "io_bank integer NOT NULL, io_slot integer NOT NULL, "
    "CONSTRAINT Pk_snapshot_iom PRIMARY KEY ( id ), "
    "CONSTRAINT Idx_snapshot_iom_unique_1 UNIQUE ( snapshot_id, io_bank, io_slot ), "
    "FOREIGN KEY ( snapshot_id ) REFERENCES snapshot( id ) ON DELETE CASCADE ON UPDATE CASCADE, "
    "FOREIGN KEY ( iom_chunk_id ) REFERENCES iom_chunks( id ) ON DELETE CASCADE ON UPDATE CASCADE, "
    "FOREIGN KEY ( io_bank ) REFERENCES io_banks( id ) ON DELETE CASCADE ON UPDATE CASCADE )";
const char* const kSnapshotIomIndexes[] = {
    "CREATE INDEX idx_snapshot_iom_snapshot_id ON snapshot_iom ( snapshot_id )",
    "CREATE INDEX idx_snapshot_iom_iom_chunk_id ON snapshot_iom ( iom_chunk_id )",
    "CREATE INDEX idx_snapshot_iom_0 ON snapshot_iom ( io_bank )",
};
// ref_count of a chunk is the number of slots pointing at it; a chunk whose
// count falls to 0 goes.
const char* const kSnapshotIomTriggers[] = {
    "CREATE TRIGGER delete_snapshot_iom_trigger AFTER DELETE ON snapshot_iom BEGIN "
    "UPDATE iom_chunks SET ref_count = ref_count - 1 WHERE id = old.iom_chunk_id; "
    "DELETE FROM iom_chunks WHERE ref_count = 0; END;",
    "CREATE TRIGGER insert_snapshot_iom_trigger AFTER INSERT ON snapshot_iom BEGIN "
    "UPDATE iom_chunks SET ref_count = ref_count + 1 WHERE id = new.iom_chunk_id; END;",
    "CREATE TRIGGER updae_snapshot_iom_trigger AFTER UPDATE ON snapshot_iom BEGIN "
    "UPDATE iom_chunks SET ref_count = ref_count + 1 WHERE id = new.iom_chunk_id; "
    "UPDATE iom_chunks SET ref_count = ref_count - 1 WHERE id = old.iom_chunk_id; "
    "DELETE FROM iom_chunks WHERE ref_count = 0; END;",
};
// Chunk -1 starts at count 0; the sixteen seeded slots then raise it through the insert trigger to
// 16.
const char kSeedEmptyChunk[] = "INSERT INTO iom_chunks VALUES ( -1, 0, -1, -1, '')";
// snapshot_iom id is omitted and assigned by SQLite as the rowid.
const char kSeedDefaultSlot[] =
    "INSERT INTO snapshot_iom (snapshot_id, iom_chunk_id, io_bank, io_slot) "
    "VALUES ( -1, -1, :io_bank, :io_slot)";
// Two banks of eight slots give the 16 default slots.
constexpr int32_t kDefaultBanks = 2;
constexpr int32_t kSlotsPerBank = 8;

const char kReadLastAssigned[] =
    "SELECT rowid, io_bank, assign, device_id, vendor_id, iom_chunk FROM last_assigned_iom_chunks";
// One record's copy at a time: the update trigger removes every chunk at
// count 0, so a copy made ahead of its record would be gone before use.
const char kCopyLastAssigned[] =
    "INSERT INTO iom_chunks ( ref_count, device_id, vendor_id, iom_chunk) "
    "SELECT 0, device_id, vendor_id, iom_chunk FROM last_assigned_iom_chunks WHERE rowid = :rowid";
// With several matching rows the first SQLite returns is taken; the copy just made may then stay
// at count 0 and be removed by the next slot update's cleanup.
const char kFindChunk[] =
    "SELECT id FROM iom_chunks WHERE device_id = :device_id AND vendor_id = :vendor_id "
    "AND iom_chunk = :iom_chunk";
// Default-snapshot slots only; a bank or slot outside the seeded range updates no row, so no
// trigger fires and the copy keeps count 0 for now.
const char kPointDefaultSlot[] =
    "UPDATE snapshot_iom SET iom_chunk_id = :iom_chunk_id WHERE io_bank = :bank_id "
    "AND io_slot = :assign_index AND snapshot_id = -1 ";

void SeedDefaultSlots(sqlite3* db) {
  // One prepared insert is reused for all 16 rows, reset between steps.
  SqlStmtPtr stmt = SqlStmt::create(db, kSeedDefaultSlot);
  for (int32_t bank = 0; bank < kDefaultBanks; ++bank) {
    for (int32_t slot = 0; slot < kSlotsPerBank; ++slot) {
      stmt->bind_int(1, bank);
      stmt->bind_int(2, slot);
      stmt->step_done();
      stmt->reset();
    }
  }
}

// Copy, find, point: a copy enters at count 0, and pointing slot (0, 3) at it lifts it to 1 while
// chunk -1 drops from 16 to 15; once all 16 slots have moved off -1 its count reaches 0 and the
// trigger deletes it.
void ApplyRecord(sqlite3* db, const IomChunkRecord& r) {
  SqlStmtPtr copy = SqlStmt::create(db, kCopyLastAssigned);
  copy->bind_int64(1, r.source_rowid);
  copy->step_done();

  SqlStmtPtr find = SqlStmt::create(db, kFindChunk);
  find->bind_int(1, r.device_id);
  find->bind_int(2, r.vendor_id);
  find->bind_text(3, r.chunk);
  // A NULL chunk matches nothing: its slot stays on the empty chunk -1.
  if (!find->step_raw()) return;
  const int32_t chunk_id = find->column_int(0);
  find.reset();

  SqlStmtPtr point = SqlStmt::create(db, kPointDefaultSlot);
  point->bind_int(1, chunk_id);
  point->bind_int(2, r.bank);
  point->bind_int(3, r.slot);
  point->step_done();
  point->reset();
}

}  // namespace

void Upgrade_2_10_to_2_11(ConversionContext& cx) {
  sqlite3* db = cx.db();
  // Tables, indexes and triggers come before any seed, so the insert trigger counts the seeded
  // slots.
  exec_statement(db, kCreateIomChunks);
  exec_statement(db, kCreateSnapshotIom);
  for (const char* sql : kSnapshotIomIndexes) exec_statement(db, sql);
  for (const char* sql : kSnapshotIomTriggers) exec_statement(db, sql);
  // The empty chunk must exist before the slots are seeded, or the insert trigger's update would
  // find no row to count.
  exec_statement(db, kSeedEmptyChunk);
  SeedDefaultSlots(db);

  // All rows are gathered, and the read statement released at the block's end, before any record
  // is applied.
  std::vector<IomChunkRecord> records;
  {
    SqlStmtPtr read = SqlStmt::create(db, kReadLastAssigned);
    while (read->step_raw()) {
      IomChunkRecord r = ReadRecord(read, 1);
      r.source_rowid = read->column_int64(0);
      records.push_back(std::move(r));
    }
  }
  for (const IomChunkRecord& r : records) ApplyRecord(db, r);

  // Dropped only after every record's copy has read its row by rowid.
  exec_statement(db, "DROP table last_assigned_iom_chunks");
}

// ---- Reverse, as 2.12 -> 1.3 runs it ----------------------------------------
namespace {

// Through the snapshot's number: whichever snapshot is numbered -1.
const char kReadDefaultSlots[] =
    "SELECT s_iom.io_bank, s_iom.io_slot, iom.device_id, iom.vendor_id, iom.iom_chunk "
    "FROM iom_chunks as iom, snapshot_iom AS s_iom, snapshot AS s "
    "WHERE s.number = :number AND s.id = s_iom.snapshot_id AND iom.id = s_iom.iom_chunk_id";
const char kInsertLastAssigned[] =
    "INSERT INTO last_assigned_iom_chunks (io_bank, assign, device_id, vendor_id, iom_chunk) "
    "VALUES (:io_bank, :assign, :device_id, :vendor_id, :iom_chunk)";
constexpr int32_t kDefaultSnapshotNumber = -1;

}  // namespace

// Reads every default slot with its chunk before creating the old table, then writes one row per
// slot; the chunk is bound as text, so one read as NULL returns as the empty text.
void restore_last_assigned_iom_chunks(ConversionContext& cx) {
  sqlite3* db = cx.db();
  std::vector<IomChunkRecord> records;
  {
    SqlStmtPtr read = SqlStmt::create(db, kReadDefaultSlots);
    read->bind_int(1, kDefaultSnapshotNumber);
    while (read->step_raw()) records.push_back(ReadRecord(read, 0));
  }
  exec_statement(db, kCreateLastAssignedIomChunks);
  exec_statement(db, kIndexLastAssignedIomChunks);
  // One insert is reused for every record and reset after each step; two records with the same
  // bank and slot fail on the table's UNIQUE (io_bank, assign) constraint.
  SqlStmtPtr insert = SqlStmt::create(db, kInsertLastAssigned);
  for (const IomChunkRecord& r : records) {
    insert->bind_int(1, r.bank);
    insert->bind_int(2, r.slot);
    insert->bind_int(3, r.device_id);
    insert->bind_int(4, r.vendor_id);
    insert->bind_text(5, r.chunk);
    insert->step_done();
    insert->reset();
  }
  // Releases the prepared insert before the two tables are dropped.
  insert.reset();
  exec_statement(db, "DROP table iom_chunks");
  // Dropping snapshot_iom takes its three triggers and its indexes with it.
  exec_statement(db, "DROP table snapshot_iom");
}

// Only the upgrade is registered; restore_last_assigned_iom_chunks gets no table entry here.
KO_LEGACY_STEP(Upgrade_2_10_to_2_11);

}  // namespace gimbal
