// The rack import's database layer: open modes, generated SQL, reader and
// writer views, statements and the texts of its errors.
#include "support/scratch.h"
#include "fixtures/full_disk.h"
#include "rack_source.h"

#include "rack_import/dbio/io_errors.h"
#include "rack_import/dbio/io_manager.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <functional>
#include <utility>
#include <vector>

using namespace TCPRD9i;

namespace {

using rack_test::QueryOne;

class DbioTest : public ::testing::Test {
 protected:
  // plug row 12 points at chainer 7, which has no rack row, so a join leaves its partner cells
  // empty. device starts without rows, and nokey has no primary key.
  void SetUp() override {
    dir_ = ko_test::ScratchDir();
    path_ = dir_ + "/db.sqlite";
    IOManager db(path_, IOManager::kRecreate, false);
    db.ExecuteSQL(
        "CREATE TABLE device (id INTEGER PRIMARY KEY, name TEXT, assign INTEGER);"
        "CREATE TABLE rack (id INTEGER PRIMARY KEY, name TEXT);"
        "CREATE TABLE plug (id INTEGER PRIMARY KEY, chainer_id INTEGER, data BLOB, x REAL);"
        "CREATE TABLE nokey (a INTEGER, b TEXT);"
        "INSERT INTO rack VALUES (1, 'one'), (2, 'two');"
        "INSERT INTO plug VALUES (10, 1, x'00ff', 1.5), (11, 2, NULL, NULL), (12, 7, NULL, 2.0);");
  }
  std::string dir_;
  std::string path_;
};

TEST_F(DbioTest, OpenModes) {
  const std::string missing = dir_ + "/missing.sqlite";
  // Read-only opening of a missing file fails with SQLITE_CANTOPEN (14). The message starts with
  // the source path, and it names the file and the system's cause next to SQLite's text. The file
  // is not created.
  try {
    IOManager db(missing, IOManager::kReadOnly, false);
    FAIL() << "opened a missing file read-only";
  } catch (const IOException& error) {
    EXPECT_EQ(error.ErrorCode(), SQLITE_CANTOPEN);
    const std::string what = error.what();
    EXPECT_EQ(what.find("src/rack_import/dbio/"), 0u) << what;
    // SQLite's words alone do not say which file, nor why.
    EXPECT_NE(what.find("::TCPRD9i::IOManager::Impl::Impl - database error, error code: 14 description: "
                        "unable to open database file (\"" + missing + "\": No such file or directory)"),
              std::string::npos)
        << what;
  }
  EXPECT_FALSE(std::ifstream(missing).good());

  { IOManager created(missing, IOManager::kReadWrite, false); }
  EXPECT_TRUE(std::ifstream(missing).good());

  { IOManager recreated(path_, IOManager::kRecreate, false); }
  EXPECT_EQ(QueryOne(path_, "SELECT COUNT(*) FROM sqlite_master"), "0");
}

TEST_F(DbioTest, UnknownOpenModeIsRefusedBeforeTheFileIsTouched) {
  // Each unknown mode throws IOException while the rack table still holds its two rows. The mode
  // is checked before the file is opened or recreated.
  for (int mode : {-1, 3, 7}) {
    EXPECT_THROW(IOManager(path_, mode, false), IOException) << mode;
    EXPECT_EQ(QueryOne(path_, "SELECT COUNT(*) FROM rack"), "2") << mode;
  }
}

TEST_F(DbioTest, StampOnCloseWritesThreePointTwoAndIsSilentWithoutInfo) {
  { IOManager db(path_, IOManager::kReadWrite, true); }  // no `info`: nothing happens
  IOManager db(path_, IOManager::kReadWrite, false);
  db.ExecuteSQL("CREATE TABLE info (id INTEGER PRIMARY KEY, schema_version_major INTEGER, "
                "schema_version_minor INTEGER); INSERT INTO info VALUES (0, 3, 1);");
  db.SetVersionStamp(true);
  // Assigning an empty IOManager closes the connection. The stamp is written then, changing info
  // from 3.1 to 3.2, and the journal mode reads "delete" afterwards.
  db = IOManager();
  EXPECT_EQ(QueryOne(path_, "SELECT schema_version_major || '.' || schema_version_minor FROM info"), "3.2");
  EXPECT_EQ(QueryOne(path_, "PRAGMA journal_mode"), "delete");
}

TEST_F(DbioTest, ExecuteSqlReportsTheSqliteText) {
  IOManager db(path_, IOManager::kReadWrite, false);
  try {
    db.ExecuteSQL("INSERT INTO nothere VALUES (1)");
    FAIL();
  } catch (const IOException& error) {
    const std::string what = error.what();
    // The message carries SQLite's result code 1 and its text, which then appears again after
    // "comments:".
    EXPECT_NE(what.find("::TCPRD9i::IOManager::Impl::ExecuteSQL - database error, error code: 1 "
                        "description: no such table: nothere comments: no such table: nothere"),
              std::string::npos)
        << what;
  }
}

// A write the disk has no room for, by a script or by a statement, names
// the file and the system's cause where SQLite only says "database or disk
// is full", and the database keeps what it had.
TEST_F(DbioTest, AFullDiskNamesTheFileAndTheCause) {
  // This is the text every full-disk failure must contain: SQLite's words, followed by the file
  // path and the system's cause.
  const std::string cause = "description: database or disk is full (\"" + path_ + "\": No space left on device)";
  const std::vector<std::pair<std::string, std::function<void(IOManager&)>>> writes = {
      {"script", [](IOManager& db) { db.ExecuteSQL("INSERT INTO rack VALUES (3, 'three')"); }},
      {"statement", [](IOManager& db) { db.CreateStatement("INSERT INTO rack VALUES (3, 'three')").Run(); }},
  };
  for (const auto& write : writes) {
    SCOPED_TRACE(write.first);
    {
      IOManager db(path_, IOManager::kReadWrite, false);
      ko_test::FullDisk disk(dir_, 0);
      ASSERT_TRUE(disk.ok());
      try {
        write.second(db);
        FAIL() << "wrote to a full disk";
      } catch (const IOException& error) {
        // The low byte of an extended SQLite result code is the primary code. The mask therefore
        // accepts SQLITE_FULL whether or not an extended code is reported.
        EXPECT_EQ(error.ErrorCode() & 0xff, SQLITE_FULL);
        EXPECT_NE(std::string(error.what()).find(cause), std::string::npos) << error.what();
      }
    }
    // Outside the failing connection, the table still holds exactly the two original rows.
    EXPECT_EQ(QueryOne(path_, "SELECT group_concat(name) FROM rack"), "one,two");
  }
}

TEST_F(DbioTest, ReaderJoinsAreasAndWalksRows) {
  IOManager db(path_, IOManager::kReadOnly, false);
  // An area's third and fourth fields join it to the first area. This one joins on plug.chainer_id
  // = rack.id, and the query is ordered by the first table's key.
  const AreaShapes areas{{"plug", {"id", "chainer_id"}, "", ""}, {"rack", {"name"}, "chainer_id", "id"}};
  EXPECT_EQ(AreaViewR::BuildSelect(areas, "id", ""),
            "SELECT 'plug'.id, 'plug'.chainer_id, 'rack'.name FROM 'plug' LEFT JOIN 'rack' ON "
            "'plug'.chainer_id = 'rack'.id ORDER BY 'plug'.id");
  AreaViewR reader = db.CreateAreaViewR(areas, "id", "");
  // The cell count spans all areas: two plug columns plus one rack column.
  EXPECT_EQ(reader.NumCells(), 3u);
  EXPECT_EQ(boost::any_cast<int64_t>(reader["plug"]["id"].value), 10);
  EXPECT_EQ(boost::any_cast<std::string>(reader["rack"]["name"].value), "one");
  reader.Next();
  EXPECT_EQ(boost::any_cast<std::string>(reader["rack"]["name"].value), "two");
  reader.Next();
  EXPECT_TRUE(reader["rack"]["name"].value.empty());  // no partner row
  // Calling Next on the last row leaves the view on that row instead of clearing it.
  reader.Next();  // past the end: the last row stays
  EXPECT_EQ(boost::any_cast<int64_t>(reader["plug"]["id"].value), 12);
  // An unknown column or an unknown area throws out_of_range.
  EXPECT_THROW(reader["plug"]["nothere"], std::out_of_range);
  try {
    reader["plug"]["nothere"];
  } catch (const std::out_of_range& error) {
    EXPECT_STREQ(error.what(), "invalid map<K, T> key");
  }
  EXPECT_THROW(reader["device"], std::out_of_range);

  // A non-empty order string replaces the key order, so "id DESC" starts at 12.
  AreaViewR ordered = db.CreateAreaViewR({{"plug", {"id"}, "", ""}}, "id", "id DESC");
  EXPECT_EQ(boost::any_cast<int64_t>(ordered.CellAt(0).value), 12);
  // A table without rows yields empty cells, and Next keeps them empty.
  AreaViewR empty = db.CreateAreaViewR({{"device", {"id", "name"}, "", ""}}, "id", "");
  EXPECT_TRUE(empty.CellAt(0).value.empty());
  empty.Next();
  EXPECT_TRUE(empty.CellAt(1).value.empty());
}

TEST_F(DbioTest, ReaderKeepsStorageClasses) {
  IOManager db(path_, IOManager::kReadOnly, false);
  AreaViewR reader = db.CreateAreaViewR({{"plug", {"data", "x"}, "", ""}}, "id", "");
  // BLOB values come back as CellBlob bytes and REAL values as double. AnySQLiteType maps a
  // CellBlob to SQLITE_BLOB.
  EXPECT_EQ(boost::any_cast<CellBlob>(reader["plug"]["data"].value), (CellBlob{0x00, 0xff}));
  EXPECT_EQ(boost::any_cast<double>(reader["plug"]["x"].value), 1.5);
  EXPECT_EQ(AnySQLiteType(reader["plug"]["data"].value), SQLITE_BLOB);
}

TEST_F(DbioTest, WriterUpdatesOrInsertsAndResetsCells) {
  IOManager db(path_, IOManager::kReadWrite, false);
  const AreaShapes areas{{"device", {"id", "name", "assign"}, "", ""}};
  EXPECT_EQ(AreaViewW::BuildInsert(areas[0]), "INSERT INTO 'device' (id, name, assign) VALUES (?, ?, ?)");
  // The update sets only flagged non-key columns and moves the key into the WHERE clause. In the
  // second case b's flag is false, so only a is set, with k as the key.
  EXPECT_EQ(AreaViewW::BuildUpdate(areas[0], "id", {true, true, true}, 0),
            "UPDATE 'device' SET name = ?, assign = ? WHERE id = ?");
  EXPECT_EQ(AreaViewW::BuildUpdate({"t", {"a", "k", "b"}, "", ""}, "k", {true, true, false}, 0),
            "UPDATE 't' SET a = ? WHERE k = ?");

  AreaViewW writer = db.CreateAreaViewW(areas);
  EXPECT_EQ(writer.PrimaryKey(), "id");
  writer["device"]["id"].value = int64_t(1);
  writer["device"]["name"].value = std::string("a");
  writer["device"]["assign"].value = int64_t(5);
  // Commit(true) inserts the row and keeps the cell values for the next row.
  writer.Commit(true);  // inserted; values kept
  EXPECT_EQ(boost::any_cast<std::string>(writer["device"]["name"].value), "a");
  writer["device"]["name"].value = std::string("b");
  writer["device"].SetUpdateFlag("assign", false);
  writer["device"]["assign"].value = int64_t(9);
  // With assign's flag cleared, only name is updated. assign keeps its stored 5, so the row reads
  // "b5". Commit(false) then empties the cells.
  writer.Commit(false);  // updated without assign; cells emptied
  EXPECT_TRUE(writer["device"]["name"].value.empty());
  EXPECT_EQ(QueryOne(path_, "SELECT name || assign FROM device WHERE id = 1"), "b5");

  // Every flag is set again after a commit: this update includes assign.
  writer["device"]["id"].value = int64_t(1);
  writer["device"]["name"].value = std::string("c");
  writer["device"]["assign"].value = int64_t(7);
  writer.Commit(false);
  EXPECT_EQ(QueryOne(path_, "SELECT name || assign FROM device WHERE id = 1"), "c7");

  // With every non-key flag cleared the row goes straight to INSERT.
  writer["device"]["id"].value = int64_t(1);
  writer["device"].SetUpdateFlag("name", false);
  writer["device"].SetUpdateFlag("assign", false);
  // Clearing both non-key flags leaves nothing to update, so the writer inserts. Id 1 already
  // exists, so the insert fails with IOException.
  EXPECT_THROW(writer.Commit(false), IOException);

  // After Discard no key is set, and Commit throws LogicError instead of writing.
  writer.Discard();
  writer["device"]["name"].value = std::string("no key");
  try {
    writer.Commit(false);
    FAIL();
  } catch (const LogicError& error) {
    EXPECT_NE(std::string(error.what()).find("::TCPRD9i::AreaViewW::Impl::commit_try_update - primary key "
                                             "has to be specified for the operation"),
              std::string::npos);
  }
}

// A writer goes straight to INSERT for a key above the table's largest, but
// a row that a statement or a trigger added meanwhile is still updated.
TEST_F(DbioTest, WriterUpdatesRowsAddedBesideItsOwnInserts) {
  // In both cases, row 2 appears without the writer's own insert. The second commit must update
  // that row rather than fail on a duplicate key, and the table ends as "1first,2written".
  const struct {
    const char* name;
    const char* trigger;  // run before the writer starts
    const char* between;  // run between the writer's two commits
  } cases[] = {
      {"a statement on the same connection", "", "INSERT INTO device VALUES (2, 'by statement', 0)"},
      {"a trigger of the writer's own insert",
       "CREATE TRIGGER adds AFTER INSERT ON device WHEN new.id = 1 BEGIN "
       "INSERT INTO device VALUES (2, 'by trigger', 0); END",
       ""},
  };
  for (const auto& c : cases) {
    {
      IOManager db(path_, IOManager::kReadWrite, false);
      // Each case starts from an empty device table with no trigger, so the cases do not affect
      // each other.
      db.ExecuteSQL("DELETE FROM device; DROP TRIGGER IF EXISTS adds;");
      db.ExecuteSQL(c.trigger);
      AreaViewW writer = db.CreateAreaViewW({{"device", {"id", "name", "assign"}, "", ""}});
      writer["device"]["id"].value = int64_t(1);
      writer["device"]["name"].value = std::string("first");
      writer["device"]["assign"].value = int64_t(1);
      writer.Commit(false);
      db.ExecuteSQL(c.between);
      writer["device"]["id"].value = int64_t(2);
      writer["device"]["name"].value = std::string("written");
      writer["device"]["assign"].value = int64_t(2);
      EXPECT_NO_THROW(writer.Commit(false)) << c.name;
    }
    EXPECT_EQ(QueryOne(path_, "SELECT group_concat(id || name, ',') FROM device"), "1first,2written") << c.name;
  }
}

TEST_F(DbioTest, ValuesWithoutATypeCodeFailWithTheirReadableName) {
  IOManager db(path_, IOManager::kReadWrite, false);
  AreaViewW writer = db.CreateAreaViewW({{"device", {"id", "name"}, "", ""}});
  // int32_t has no SQLite type code here. Commit throws CastException, and its message starts with
  // the source path and names the held type.
  writer["device"]["id"].value = int32_t(3);
  try {
    writer.Commit(false);
    FAIL();
  } catch (const CastException& error) {
    const std::string what = error.what();
    EXPECT_EQ(what.find("src/rack_import/dbio/"), 0u) << what;
    EXPECT_NE(what.find("::TCPRD9i::AnySQLiteType - cannot determine type of value inside any, typeid.name = int"),
              std::string::npos)
        << what;
  }
  // A const char* is refused in the same way. An empty CellValue maps to SQLITE_NULL.
  EXPECT_THROW(AnySQLiteType(CellValue(std::string("x").c_str())), CastException);
  EXPECT_EQ(AnySQLiteType(CellValue()), SQLITE_NULL);
}

TEST_F(DbioTest, PrimaryKeyProbeFailures) {
  IOManager db(path_, IOManager::kReadWrite, false);
  AreaViewW writer = db.CreateAreaViewW({{"nokey", {"a", "b"}, "", ""}});
  try {
    // PrimaryKey throws LogicError for a table without a primary key.
    writer.PrimaryKey();
    FAIL();
  } catch (const LogicError& error) {
    EXPECT_NE(std::string(error.what()).find(" - no primary key for table  nokey"), std::string::npos);
  }
}

TEST_F(DbioTest, TextWithNulIsBoundWholeButReadUpToTheNul) {
  IOManager db(path_, IOManager::kReadWrite, false);
  Statement insert = db.CreateStatement("INSERT INTO device (id, name) VALUES (?, ?)");
  insert.Bind(0, int64_t(4));
  // The bound text keeps all five bytes, including the embedded NUL, as the stored byte length
  // shows. Reading it back stops at the NUL and gives "ab".
  insert.Bind(1, std::string("ab\0cd", 5));
  insert.Run();
  EXPECT_EQ(QueryOne(path_, "SELECT length(CAST(name AS BLOB)) FROM device WHERE id = 4"), "5");
  Statement select = db.CreateStatement("SELECT name FROM device WHERE id = 4");
  select.Run();
  EXPECT_EQ(boost::any_cast<std::string>(select.Get(0, 0)), "ab");
  // The result has one row and one column. Asking for an index past either one throws
  // out_of_range.
  EXPECT_THROW(select.Get(1, 0), std::out_of_range);
  EXPECT_THROW(select.Get(0, 1), std::out_of_range);
}

TEST_F(DbioTest, StatementRunsAndCountsRows) {
  IOManager db(path_, IOManager::kReadWrite, false);
  Statement select = db.CreateStatement("SELECT id FROM plug ORDER BY id");
  try {
    // NumRows before Run throws runtime_error. After Reset and a second Run, the count is 3 again.
    select.NumRows();
    FAIL();
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("::Statement::NumRows - Statement::Run was not called"),
              std::string::npos);
  }
  select.Run();
  EXPECT_EQ(select.NumRows(), 3u);
  select.Reset();
  select.Run();
  EXPECT_EQ(select.NumRows(), 3u);
  try {
    // A statement that cannot be prepared fails when it is created, and the error quotes the SQL
    // text.
    db.CreateStatement("SELEKT 1");
    FAIL();
  } catch (const IOException& error) {
    EXPECT_NE(std::string(error.what()).find("TCPRD9i::StatementImpl::StatementImpl - database error, error "
                                             "code: 1 description: near \"SELEKT\": syntax error comments: SELEKT 1"),
              std::string::npos);
  }
  Statement failing = db.CreateStatement("INSERT INTO rack (id, name) VALUES (1, 'dup')");
  try {
    // A constraint failure surfaces from Run as SQLITE_CONSTRAINT, with the SQL text in the
    // comments.
    failing.Run();
    FAIL();
  } catch (const IOException& error) {
    EXPECT_EQ(error.ErrorCode(), SQLITE_CONSTRAINT);
    EXPECT_NE(std::string(error.what()).find("TCPRD9i::StatementImpl::Run - database error"), std::string::npos);
    EXPECT_NE(std::string(error.what()).find("comments: SQL text: INSERT INTO rack"), std::string::npos);
  }
}

TEST_F(DbioTest, CountRowsAndSelectKeys) {
  IOManager db(path_, IOManager::kReadOnly, false);
  // CountRows counts the non-NULL values of the given column. Only row 10 has data, so that count
  // is 1. An empty table name or a missing table counts 0.
  EXPECT_EQ(db.CountRows("plug", "id"), 3);
  EXPECT_EQ(db.CountRows("", "id"), 0);
  EXPECT_EQ(db.CountRows("nothere", ""), 0);
  EXPECT_EQ(db.CountRows("plug", "data"), 1);  // NULL keys are not counted
  // SelectKeys returns the key column in the given order. chainer_id DESC visits 7, 2, 1, which
  // gives keys 12, 11, 10.
  EXPECT_EQ(db.SelectKeys("plug", "id", "chainer_id DESC"), (std::vector<int64_t>{12, 11, 10}));
  EXPECT_TRUE(db.SelectKeys("plug", "", "").empty());
  // Keys are read as int64_t, so a column holding a NULL and REAL values throws bad_any_cast.
  EXPECT_THROW(db.SelectKeys("plug", "x", ""), boost::bad_any_cast);  // a NULL and doubles
}

}  // namespace
