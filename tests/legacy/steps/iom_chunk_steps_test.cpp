// The IO-module chunk conversion and its reverse: which chunk each default
// slot points at, the reference counts the triggers keep, and the rows the
// reverse rebuilds.
#include <gtest/gtest.h>

#include <string>

#include "common/sql_utils.h"
#include "legacy/steps/iom_chunk_steps.h"
#include "step_session.h"
#include "support/scratch.h"

namespace {

using namespace legacy_steps_test;

// A session holding the 2.10 form of the chunk table with the given rows.
std::string Session_2_10(const std::string& rows) {
  // Every call loads the 2.0 fixture into the same file name in the scratch directory.
  const std::string path = ko_test::ScratchDir() + "/session.db";
  LoadFixture("legacy_session_2_0.sql", path);
  StepSession s(path);
  // The fixture's own rows are deleted, so the table holds exactly the given VALUES list. An empty
  // list leaves it empty.
  mixer_session::exec_statement(s.db(), "DELETE FROM last_assigned_iom_chunks");
  if (!rows.empty())
    mixer_session::exec_statement(s.db(), "INSERT INTO last_assigned_iom_chunks VALUES " + rows);
  return path;
}

// Default slots by bank and slot, with the chunk each points at.
std::string Slots(sqlite3* db) {
  // The LEFT JOIN keeps a slot listed even when its chunk id matches no chunk row; the chunk
  // fields then come out empty. Each row reads bank|slot|device|vendor|chunk|ref_count.
  return Rows(db,
              "SELECT s.io_bank, s.io_slot, c.device_id, c.vendor_id, c.iom_chunk, c.ref_count "
              "FROM snapshot_iom AS s LEFT JOIN iom_chunks AS c ON c.id = s.iom_chunk_id "
              "WHERE s.snapshot_id = -1 ORDER BY s.io_bank, s.io_slot");
}

// Every default slot on chunk -1 but those named, as Slots() lists them.
std::string ExpectedSlots(const std::string& named_02, const std::string& named_10,
                          int empty_count) {
  // Unnamed slots all share the empty chunk (device -1, vendor -1, text ''), and its ref_count is
  // the number of such slots. For example, two named slots out of 16 leave 14.
  const std::string empty = "-1|-1||" + std::to_string(empty_count);
  std::string out;
  // Two banks of eight slots give the 16 default slots the step creates.
  for (int bank = 0; bank < 2; ++bank) {
    for (int slot = 0; slot < 8; ++slot) {
      std::string chunk = empty;
      // A record (bank, assign, ...) points slot (bank, assign), so the two records the cases use
      // land on (0, 2) and (1, 0).
      if (bank == 0 && slot == 2 && !named_02.empty()) chunk = named_02;
      if (bank == 1 && slot == 0 && !named_10.empty()) chunk = named_10;
      out += (out.empty() ? "" : ";") + std::to_string(bank) + "|" + std::to_string(slot) + "|" +
             chunk;
    }
  }
  return out;
}

// Counts agree with the slots pointing at each chunk, for every chunk left.
std::string CountMismatches(sqlite3* db) {
  // Returns the ids of chunks whose stored ref_count differs from the number of slots pointing at
  // them, and "" when every count agrees.
  return Rows(db,
              "SELECT c.id FROM iom_chunks AS c WHERE c.ref_count <> "
              "(SELECT count(*) FROM snapshot_iom AS s WHERE s.iom_chunk_id = c.id)");
}

TEST(LegacyIomChunks, RecordsPointTheirDefaultSlots) {
  struct Case {
    const char* name;
    const char* rows;
    std::string slots;
  };
  // A bank 2 record points no default slot. Two equal records share one chunk counted twice. A
  // NULL chunk, or a record equal to the empty chunk, leaves its slot on the empty chunk, giving
  // 15.
  const Case cases[] = {
      {"two records", "(0, 2, 7, 3, 'A'), (1, 0, 8, 3, 'B')",
       ExpectedSlots("7|3|A|1", "8|3|B|1", 14)},
      {"no records", "", ExpectedSlots("", "", 16)},
      {"bank 2 changes nothing", "(2, 0, 9, 9, 'C')", ExpectedSlots("", "", 16)},
      {"equal records share one chunk", "(0, 2, 7, 3, 'A'), (1, 0, 7, 3, 'A')",
       ExpectedSlots("7|3|A|2", "7|3|A|2", 14)},
      {"a NULL chunk leaves its slot empty", "(0, 2, 7, 3, NULL), (1, 0, 8, 3, 'B')",
       ExpectedSlots("", "8|3|B|1", 15)},
      {"a record equal to the empty chunk", "(0, 2, -1, -1, ''), (1, 0, 8, 3, 'B')",
       ExpectedSlots("", "8|3|B|1", 15)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case runs on a freshly loaded session, so no case sees another's rows.
    StepSession s(Session_2_10(c.rows));
    gimbal::Upgrade_2_10_to_2_11(s.cx);
    EXPECT_EQ(Slots(s.db()), c.slots);
    // Whatever the records hold, the step always creates 16 default slots, so a record can only
    // repoint one of them.
    EXPECT_EQ(Rows(s.db(), "SELECT count(*) FROM snapshot_iom"), "16");
    EXPECT_EQ(CountMismatches(s.db()), "");
    EXPECT_FALSE(TableExists(s.db(), "last_assigned_iom_chunks"));
    EXPECT_EQ(IntegrityCheck(s.db()), "ok");
  }
}

TEST(LegacyIomChunks, TablesAndTriggersStayInTheSession) {
  StepSession s(Session_2_10("(0, 2, 7, 3, 'A')"));
  gimbal::Upgrade_2_10_to_2_11(s.cx);
  EXPECT_EQ(Columns(s.db(), "iom_chunks"), "id,ref_count,device_id,vendor_id,iom_chunk");
  EXPECT_EQ(Columns(s.db(), "snapshot_iom"), "id,snapshot_id,iom_chunk_id,io_bank,io_slot");
  // The sql IS NOT NULL filter leaves out SQLite's automatic indexes. The names are expected
  // exactly as listed.
  EXPECT_EQ(Rows(s.db(), "SELECT name FROM sqlite_master WHERE tbl_name = 'snapshot_iom' AND "
                         "type IN ('index', 'trigger') AND sql IS NOT NULL ORDER BY name"),
            "delete_snapshot_iom_trigger;idx_snapshot_iom_0;idx_snapshot_iom_iom_chunk_id;"
            "idx_snapshot_iom_snapshot_id;insert_snapshot_iom_trigger;updae_snapshot_iom_trigger");
  // The triggers keep counting after the step: a snapshot's slots on chunk
  // 'A', then their removal.
  mixer_session::exec_statement(s.db(), "INSERT INTO snapshot_iom (snapshot_id, iom_chunk_id, "
                                        "io_bank, io_slot) SELECT 0, id, 0, 0 FROM iom_chunks "
                                        "WHERE iom_chunk = 'A'");
  // Chunk 'A' now has the default slot (0, 2) and the new snapshot 0 slot (0, 0), giving a count
  // of 2.
  EXPECT_EQ(Rows(s.db(), "SELECT ref_count FROM iom_chunks WHERE iom_chunk = 'A'"), "2");
  mixer_session::exec_statement(s.db(), "DELETE FROM snapshot_iom WHERE io_bank = 0 AND io_slot IN (0, 2)");
  // When the deletes bring the count to zero, the chunk row itself is removed.
  EXPECT_EQ(Rows(s.db(), "SELECT count(*) FROM iom_chunks WHERE iom_chunk = 'A'"), "0");
  EXPECT_EQ(CountMismatches(s.db()), "");
}

TEST(LegacyIomChunks, UpgradeFailsOnTheWrongForm) {
  // The step throws when its source table is missing or a table it creates already exists.
  for (const char* breakage : {"DROP TABLE last_assigned_iom_chunks",
                               "CREATE TABLE iom_chunks ( id integer )",
                               "CREATE TABLE snapshot_iom ( id integer )"}) {
    SCOPED_TRACE(breakage);
    StepSession s(Session_2_10(""));
    mixer_session::exec_statement(s.db(), breakage);
    EXPECT_THROW(gimbal::Upgrade_2_10_to_2_11(s.cx), mixer_session::sqlite_stmt_error);
  }
}

TEST(LegacyIomChunks, ReverseRebuildsTheSlotsOfSnapshotMinusOne) {
  StepSession s(Session_2_10("(0, 2, 7, 3, 'A'), (1, 0, 8, 3, 'B')"));
  gimbal::Upgrade_2_10_to_2_11(s.cx);
  gimbal::restore_last_assigned_iom_chunks(s.cx);
  EXPECT_FALSE(TableExists(s.db(), "iom_chunks"));
  EXPECT_FALSE(TableExists(s.db(), "snapshot_iom"));
  EXPECT_EQ(Rows(s.db(), "SELECT name FROM sqlite_master WHERE type = 'trigger'"), "");
  // The reverse restores the 2.10 table. The trigger check above shows it also drops every trigger
  // the step made.
  EXPECT_EQ(Columns(s.db(), "last_assigned_iom_chunks"), "io_bank,assign,device_id,vendor_id,iom_chunk");
  EXPECT_EQ(Rows(s.db(), "SELECT count(*) FROM last_assigned_iom_chunks"), "16");
  EXPECT_EQ(Rows(s.db(), "SELECT io_bank, assign, device_id, vendor_id, iom_chunk FROM "
                         "last_assigned_iom_chunks WHERE device_id <> -1 ORDER BY io_bank"),
            "0|2|7|3|A;1|0|8|3|B");
  // Each of the 14 slots on the empty chunk becomes a row of -1, -1 and ''.
  EXPECT_EQ(Rows(s.db(), "SELECT count(*) FROM last_assigned_iom_chunks WHERE device_id = -1 "
                         "AND vendor_id = -1 AND iom_chunk = ''"),
            "14");
  EXPECT_EQ(Rows(s.db(), "SELECT name FROM sqlite_master WHERE tbl_name = 'last_assigned_iom_chunks' "
                         "AND type = 'index' AND sql IS NOT NULL"),
            "idx_last_assigned_iom_chunks_0");
  EXPECT_EQ(IntegrityCheck(s.db()), "ok");
}

// The reverse picks the default slots by snapshot number -1, not by snapshot id. Renumbering
// snapshot id -1 to 5 therefore leaves nothing to restore.
TEST(LegacyIomChunks, ReverseGoesByTheSnapshotNumber) {
  {
    // Snapshot -1 renumbered: nothing is numbered -1, the table stays empty.
    StepSession s(Session_2_10("(0, 2, 7, 3, 'A')"));
    gimbal::Upgrade_2_10_to_2_11(s.cx);
    mixer_session::exec_statement(s.db(), "UPDATE snapshot SET number = 5 WHERE id = -1");
    gimbal::restore_last_assigned_iom_chunks(s.cx);
    EXPECT_EQ(Rows(s.db(), "SELECT count(*) FROM last_assigned_iom_chunks"), "0");
  }
  StepSession s(Session_2_10("(0, 2, 7, 3, 'A')"));
  gimbal::Upgrade_2_10_to_2_11(s.cx);
  // An existing table with the restored table's name makes the reverse throw.
  mixer_session::exec_statement(s.db(), "CREATE TABLE last_assigned_iom_chunks ( x integer )");
  EXPECT_THROW(gimbal::restore_last_assigned_iom_chunks(s.cx), mixer_session::sqlite_stmt_error);
}

}  // namespace
