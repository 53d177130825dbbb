// TableRebuild against the rename it stands for: both ways of rebuilding a
// table leave the same schema rows, in the same order, and the same rows.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <stdexcept>
#include <string>

#include "common/sql_utils.h"
#include "engine/steps/table_rebuild.h"

namespace {

// The table before the rebuild. kNewForm has the same columns plus level, which is NOT NULL with
// default 0 and references level_type, and it is created under the staging name NEW_device.
const char kOldForm[] =
    "CREATE TABLE device ( id integer NOT NULL PRIMARY KEY, mac integer NOT NULL, name text, "
    "CONSTRAINT Idx_device_mac UNIQUE ( mac ) )";
const char kNewForm[] =
    "CREATE TABLE NEW_device ( id integer NOT NULL PRIMARY KEY, mac integer NOT NULL, name text, "
    "level integer NOT NULL DEFAULT 0, CONSTRAINT Idx_device_mac UNIQUE ( mac ), "
    "FOREIGN KEY ( level ) REFERENCES level_type( id ) ON DELETE CASCADE ON UPDATE CASCADE )";
// kFill copies only the three old columns, so every row gets level 0. kAdjust then sets level=1 on
// the row named 'b', so the row comparison also covers a changed value.
const char kFill[] = "INSERT INTO NEW_device ( id, mac, name ) SELECT id, mac, name FROM device";
const char kAdjust[] = "UPDATE NEW_device SET level=1 WHERE name='b'";

struct Db {
  Db() {
    sqlite3_open(":memory:", &db);
    // Foreign keys are off, so level 0 is not checked against the empty level_type. nameless adds
    // a sqlite_master entry after device, and the ordered schema dump then covers where the
    // rebuilt device ends up. The rows go in out of id order: 3, 1, 7.
    for (const char* sql : {"PRAGMA foreign_keys=OFF", "CREATE TABLE level_type ( id integer PRIMARY KEY )", kOldForm,
                            "CREATE TABLE nameless ( x )",
                            "INSERT INTO device VALUES (3, 30, 'a'), (1, 10, 'b'), (7, 70, NULL)"})
      mixer_session::exec_statement(db, sql);
  }
  ~Db() { sqlite3_close(db); }
  std::string Dump(const char* sql) {
    std::string out;
    auto stmt = mixer_session::SqlStmt::create(db, sql);
    while (stmt->step_raw()) {
      // Every column is followed by "|", so a three-column row reads "a|b|c|" before its newline.
      for (int i = 0; i < stmt->column_count(); ++i) out += stmt->column_text(i) + "|";
      out += "\n";
    }
    return out;
  }
  sqlite3* db = nullptr;
};

const char kSchema[] = "SELECT type, name, tbl_name, quote(sql) FROM sqlite_master ORDER BY rowid";
const char kRows[] = "SELECT rowid, * FROM device ORDER BY rowid";

TEST(TableRebuild, LeavesWhatTheRenameLeaves) {
  // renamed takes the plain path of create, copy, drop and rename. rebuilt does the same copy and
  // drop, but inside a TableRebuild, whose Finish stands in for the rename. The index is created
  // afterwards in both.
  Db renamed, rebuilt;
  for (const char* sql : {kNewForm, kFill, kAdjust, "DROP TABLE device",
                          "ALTER TABLE NEW_device RENAME TO device", "CREATE INDEX Idx_device_level ON device ( level )"})
    mixer_session::exec_statement(renamed.db, sql);

  TableRebuild device(rebuilt.db, kNewForm, "NEW_device", "device");
  for (const char* sql : {kFill, kAdjust, "DROP TABLE device"}) mixer_session::exec_statement(rebuilt.db, sql);
  device.Finish();
  mixer_session::exec_statement(rebuilt.db, "CREATE INDEX Idx_device_level ON device ( level )");

  EXPECT_EQ(rebuilt.Dump(kSchema), renamed.Dump(kSchema));
  EXPECT_EQ(rebuilt.Dump(kRows), renamed.Dump(kRows));
  // An empty temp schema after Finish shows that TableRebuild leaves no objects of its own behind
  // in temp.
  EXPECT_EQ(rebuilt.Dump("SELECT name FROM temp.sqlite_master"), "");
}

TEST(TableRebuild, RefusesFormsItCannotStandFor) {
  Db db;
  for (const char* form : {
           "CREATE TABLE NEW_device ( id integer PRIMARY KEY AUTOINCREMENT )",
           "CREATE TABLE NEW_device ( id integer PRIMARY KEY, up integer REFERENCES NEW_device( id ) )",
           "CREATE TABLE other ( id integer PRIMARY KEY )",
       }) {
    SCOPED_TRACE(form);
    // Each form must throw from the constructor: an AUTOINCREMENT key, a column that references
    // the staging name itself, and a table not named NEW_device. The empty temp schema afterwards
    // shows that a refused rebuild left nothing behind.
    EXPECT_THROW(TableRebuild(db.db, form, "NEW_device", "device"), std::logic_error);
  }
  EXPECT_EQ(db.Dump("SELECT name FROM temp.sqlite_master"), "");
}

}  // namespace
