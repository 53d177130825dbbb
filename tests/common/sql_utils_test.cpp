// The statement layer against SQLite itself: error tags, trigger removal,
// reference-count repair, and the copy that puts a session into place.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/exception/get_error_info.hpp>
#include <boost/filesystem/exception.hpp>
#include <filesystem>

#include "common/sql_utils.h"
#include "fixtures/session_from_sql.h"
#include "support/scratch.h"

namespace {

using namespace mixer_session;
using ko_test::QueryColumn;
using ko_test::QueryText;

// Builds a session from the given SQL under dir, named "s.db" unless told otherwise. A failed
// build marks the test failed but still returns the path. The copy tests count on these default
// names when they list the folder.
std::string MakeDb(const std::string& dir, const std::string& sql, const char* name = "s.db") {
  const std::string path = dir + "/" + name;
  EXPECT_TRUE(ko_test::CreateSessionFromSql(path, sql));
  return path;
}

// Opening a path that does not exist must throw sqlite_open_db_error carrying SQLITE_CANTOPEN, the
// failing function and the path. It must leave the connection as if never opened: not open, empty
// path, null handle.
TEST(SqlUtils, OpeningAMissingFileFailsWithItsTagsAndLeavesTheConnectionClosed) {
  const std::string missing = ko_test::ScratchDir() + "/missing.db";
  SqliteConection c;
  try {
    c.open_db(missing.c_str());
    // Reached only if open_db returned normally instead of throwing.
    FAIL() << "expected sqlite_open_db_error";
  } catch (const sqlite_open_db_error& e) {
    ASSERT_NE(boost::get_error_info<tag_errinfo_sqlite_err_code>(e), nullptr);
    EXPECT_EQ(*boost::get_error_info<tag_errinfo_sqlite_err_code>(e), SQLITE_CANTOPEN);
    EXPECT_EQ(*boost::get_error_info<tag_errinfo_sqlite_function>(e), "sqlite3_open_v2");
    EXPECT_EQ(*boost::get_error_info<tag_errinfo_sqlite_db_path>(e), missing);
    // what() gives only the generic text; every detail a caller can use travels in the boost error
    // tags.
    EXPECT_STREQ(e.what(), "Unknown exception");
  }
  EXPECT_FALSE(c.is_open());
  EXPECT_EQ(c.get_path(), "");
  EXPECT_EQ(c.get_db(), nullptr);
  // The read-write open does not create a missing file, so a failed open leaves nothing behind.
  EXPECT_FALSE(std::filesystem::exists(missing));  // never created
}

TEST(SqlUtils, StatementFailuresCarryTheSqlAndTheMessage) {
  const std::string path = MakeDb(ko_test::ScratchDir(), "CREATE TABLE t(a);");
  SqliteConection c;
  c.open_db(path.c_str());
  try {
    // An unknown column fails at prepare, before any step. The error carries the SQL text, the
    // function "sqlite3_prepare_v2" and SQLite's own message.
    exec_statement(c.get_db(), "SELECT nope FROM t");
    FAIL();
  } catch (const sqlite_stmt_error& e) {
    EXPECT_EQ(*boost::get_error_info<tag_errinfo_sqlite_sqlstr>(e), "SELECT nope FROM t");
    EXPECT_EQ(*boost::get_error_info<tag_errinfo_sqlite_function>(e), "sqlite3_prepare_v2");
    EXPECT_EQ(*boost::get_error_info<tag_errinfo_sqlite_err_msg>(e), "no such column: nope");
  }
  // A statement that yields a row fails step_done; step_raw takes it.
  EXPECT_THROW(exec_statement(c.get_db(), "PRAGMA journal_mode=DELETE;"), sqlite_stmt_error);
  SqlStmtPtr s = SqlStmt::create(c.get_db(), "PRAGMA journal_mode=DELETE;");
  EXPECT_TRUE(s->step_raw());
  s.reset();
  try {
    // c.exec reports through a distinct type, sqlite_exec_error, tagged with "sqlite3_exec"
    // instead of the prepare function.
    c.exec("INSERT INTO nowhere VALUES (1)");
    FAIL();
  } catch (const sqlite_exec_error& e) {
    EXPECT_EQ(*boost::get_error_info<tag_errinfo_sqlite_function>(e), "sqlite3_exec");
    EXPECT_EQ(*boost::get_error_info<tag_errinfo_sqlite_err_msg>(e), "no such table: nowhere");
  }
  int value = 42;
  // The table is still empty, so there is no row: select_int returns false and leaves the output
  // at its earlier 42.
  EXPECT_FALSE(select_int(c.get_db(), "SELECT a FROM t", &value));
  EXPECT_EQ(value, 42);
  c.exec("INSERT INTO t VALUES (NULL)");
  // With one NULL row, select_int returns true and the NULL reads as 0, as sqlite3_column_int
  // gives for NULL.
  EXPECT_TRUE(select_int(c.get_db(), "SELECT a FROM t", &value));
  EXPECT_EQ(value, 0);
}

// Every opened connection enforces foreign keys, so inserting a child row that points at missing
// parent 7 fails. A double-quoted "1" is still taken as a string literal rather than rejected as
// an unknown column.
TEST(SqlUtils, ConnectionsEnforceForeignKeysAndAcceptDoubleQuotedStrings) {
  const std::string path = MakeDb(ko_test::ScratchDir(),
                                  "CREATE TABLE p(id integer primary key);"
                                  "CREATE TABLE c(p integer REFERENCES p(id));");
  SqliteConection c;
  c.open_db(path.c_str());
  EXPECT_THROW(c.exec("INSERT INTO c VALUES (7)"), sqlite_exec_error);
  exec_statement(c.get_db(), "INSERT INTO p VALUES (\"1\")");
  int n = 0;
  // The return value is ignored; if no row came back, n would stay 0 and the check below would
  // fail. 10485760 is 10 × 1024 × 1024, a 10 MiB journal limit set on open.
  select_int(c.get_db(), "PRAGMA journal_size_limit", &n);
  EXPECT_EQ(n, 10485760);
}

// The table name holds a space and an embedded double quote. Callers pass the raw name, not a
// quoted one, and a read-only open is enough for both lookups.
TEST(SqlUtils, TableColumnsAndExistence) {
  const std::string path = MakeDb(ko_test::ScratchDir(), "CREATE TABLE \"odd \"\"name\"(x, y, z);");
  SqliteConection c;
  c.open_db_read_only(path.c_str());
  std::vector<std::string> cols;
  // A missing table yields no columns rather than an error.
  get_table_columns(c.get_db(), "missing", cols);
  EXPECT_TRUE(cols.empty());
  get_table_columns(c.get_db(), "odd \"name", cols);
  EXPECT_EQ(cols, (std::vector<std::string>{"x", "y", "z"}));
  EXPECT_TRUE(table_exists(c, "odd \"name"));
  EXPECT_FALSE(table_exists(c, "missing"));
}

// Trigger names with a space, a doubled quote, and a semicolon followed by "DROP TABLE log" must
// each be quoted when dropped. If the last name were pasted in bare, the table log would vanish,
// which the final check catches.
TEST(SqlUtils, DropAllTriggersDropsEveryTriggerWhateverItsName) {
  const std::string path = MakeDb(ko_test::ScratchDir(),
                                  "CREATE TABLE t(a); CREATE TABLE log(a);"
                                  "CREATE TRIGGER plain AFTER INSERT ON t BEGIN INSERT INTO log VALUES (1); END;"
                                  "CREATE TRIGGER \"with space\" AFTER INSERT ON t BEGIN SELECT 1; END;"
                                  "CREATE TRIGGER \"quo\"\"te\" AFTER DELETE ON t BEGIN SELECT 1; END;"
                                  "CREATE TRIGGER \"t; DROP TABLE log\" AFTER UPDATE ON t BEGIN SELECT 1; END;");
  SqliteConection c;
  c.open_db(path.c_str());
  // The connection is closed before the file is read through a separate query helper.
  drop_all_triggers(c);
  c.close();
  EXPECT_EQ(QueryText(path, "SELECT count(*) FROM sqlite_master WHERE type='trigger'"), "0");
  EXPECT_EQ(QueryText(path, "SELECT count(*) FROM sqlite_master WHERE name='log'"), "1");
}

// Tables of the shared content; the referencing tables are what finishing
// must find before it touches a pair.
const char kRefTables[] =
    "CREATE TABLE plugin_preset(id integer primary key, ref_count integer);"
    "CREATE TABLE snapshot_plugin(id integer primary key, preset_id integer);"
    "CREATE TABLE iom_chunks(id integer primary key, ref_count integer);"
    "CREATE TABLE snapshot_iom(id integer primary key, iom_chunk_id integer);"
    "INSERT INTO plugin_preset VALUES (1, 0), (2, 9);"
    "INSERT INTO snapshot_plugin VALUES (1, 1), (2, 1);"
    "INSERT INTO iom_chunks VALUES (5, 0), (6, 0);"
    "INSERT INTO snapshot_iom VALUES (1, 6);";

// Starting counts are deliberately wrong. Preset 1 says 0 but is referenced twice; preset 2 says 9
// but is referenced by nothing; chunks 5 and 6 say 0 while only 6 is referenced once.
TEST(SqlUtils, RefreshRefCountsRecountsPurgesAndCreatesTheTriggers) {
  const std::string path = MakeDb(ko_test::ScratchDir(), kRefTables);
  SqliteConection c;
  c.open_db(path.c_str());
  refresh_ref_counts(c);
  c.close();
  // The recount gives preset 1 a count of 2. Preset 2 falls to 0 and is purged, despite its stored
  // 9.
  EXPECT_EQ(QueryColumn(path, "SELECT id || ':' || ref_count FROM plugin_preset"), "1:2");
  // Chunk 5 has no reference and is purged; chunk 6 is counted once.
  EXPECT_EQ(QueryColumn(path, "SELECT id || ':' || ref_count FROM iom_chunks"), "6:1");
  // The trigger text is compared exactly, including CRLF line ends and the double space after "=".
  // Any change to the SQL that creates it must match this string.
  EXPECT_EQ(QueryText(path, "SELECT sql FROM sqlite_master WHERE name='update_snapshot_plugin_trigger'"),
            "CREATE TRIGGER update_snapshot_plugin_trigger AFTER UPDATE OF preset_id ON snapshot_plugin\r\n"
            "BEGIN\r\n"
            "    UPDATE plugin_preset SET ref_count =  ref_count + 1 WHERE id = new.preset_id;\r\n"
            "    UPDATE plugin_preset SET ref_count =  ref_count - 1 WHERE id = old.preset_id;\r\n"
            "    DELETE FROM plugin_preset WHERE ref_count = 0 AND id = old.preset_id;\r\n"
            "END");  // sqlite_master keeps the text without its final ";"
  EXPECT_EQ(QueryText(path, "SELECT sql FROM sqlite_master WHERE name='delete_snapshot_iom_trigger'"),
            "CREATE TRIGGER delete_snapshot_iom_trigger AFTER DELETE ON snapshot_iom\r\n"
            "BEGIN\r\n"
            "   UPDATE iom_chunks SET ref_count =  ref_count - 1 WHERE id = old.iom_chunk_id;\r\n"
            "   DELETE FROM iom_chunks WHERE ref_count = 0 AND id = old.iom_chunk_id;\r\n"
            "END");
  // Three triggers (insert, update, delete) for each of the two pairs gives 6.
  EXPECT_EQ(QueryText(path, "SELECT count(*) FROM sqlite_master WHERE type='trigger'"), "6");
  // The indexes held for the recount are gone with it.
  EXPECT_EQ(QueryText(path, "SELECT count(*) FROM sqlite_master WHERE type='index'"), "0");
  // The triggers keep the counts from then on.
  ASSERT_TRUE(ko_test::ExecSql(path, "DELETE FROM snapshot_plugin WHERE id=1"));
  // Deleting one of preset 1's two references makes the delete trigger lower its count from 2 to
  // 1.
  EXPECT_EQ(QueryColumn(path, "SELECT id || ':' || ref_count FROM plugin_preset"), "1:1");
  ASSERT_TRUE(ko_test::ExecSql(path, "DELETE FROM snapshot_plugin WHERE id=2"));
  // The last reference goes, the count reaches 0, and the trigger deletes the preset row itself,
  // so the query returns no ids.
  EXPECT_EQ(QueryColumn(path, "SELECT id FROM plugin_preset"), "");
}

// Only the plugin pair has both its tables. The iom pair lacks snapshot_iom and the chainer pair
// lacks internal_routes, so each must be skipped without an error.
TEST(SqlUtils, RefreshRefCountsSkipsEveryPairThatLacksATable) {
  const std::string dir = ko_test::ScratchDir();
  // A downgraded session without snapshot_iom, nor internal_routes.
  const std::string path = MakeDb(dir,
                                  "CREATE TABLE plugin_preset(id integer primary key, ref_count integer);"
                                  "CREATE TABLE snapshot_plugin(id integer primary key, preset_id integer);"
                                  "CREATE INDEX own ON snapshot_plugin(preset_id);"
                                  "CREATE TABLE iom_chunks(id integer primary key, ref_count integer);"
                                  "CREATE TABLE snapshot_chainer(id integer primary key, internal_routes_id integer);"
                                  "INSERT INTO iom_chunks VALUES (5, 3);");
  SqliteConection c;
  c.open_db(path.c_str());
  EXPECT_NO_THROW(refresh_ref_counts(c));
  c.close();
  EXPECT_EQ(QueryColumn(path, "SELECT name FROM sqlite_master WHERE type='trigger' ORDER BY name"),
            "delete_snapshot_plugin_trigger|insert_snapshot_plugin_trigger|"
            "update_snapshot_plugin_trigger");
  // Chunk 5 keeps its stored 3 although nothing references it: a skipped pair is neither recounted
  // nor purged.
  EXPECT_EQ(QueryColumn(path, "SELECT id || ':' || ref_count FROM iom_chunks"), "5:3");
  // An index of the session's own is used and kept.
  EXPECT_EQ(QueryColumn(path, "SELECT name FROM sqlite_master WHERE type='index'"), "own");
}

// ---- copy_session_file ----------------------------------------------------------

TEST(SqlUtils, CopyReplacesAReadOnlyTargetAndLeavesNoTemporaryFile) {
  // Both files are made read-only, and a junk "-journal" is planted beside the target. The copy
  // must still replace the target, and must not let that journal be applied to the new file.
  const std::string dir = ko_test::ScratchDir();
  const std::string source = MakeDb(dir, "CREATE TABLE t(a); INSERT INTO t VALUES ('new');");
  const std::string target = MakeDb(dir, "CREATE TABLE t(a); INSERT INTO t VALUES ('old');", "t.db");
  ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
  ASSERT_EQ(::chmod(source.c_str(), 0444), 0);
  // A stale journal of the old target must not be replayed into the copy.
  { std::FILE* f = std::fopen((target + "-journal").c_str(), "wb"); std::fputs("junk", f); std::fclose(f); }
  // copy_session_file reports success with true.
  EXPECT_TRUE(copy_session_file(source.c_str(), target.c_str()));
  EXPECT_EQ(QueryText(target, "SELECT a FROM t"), "new");
  EXPECT_EQ(ko_test::ReadFileBytes(target), ko_test::ReadFileBytes(source));
  struct stat st;
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // The placed copy is writable by its owner even though the source and the old target were both
  // 0444.
  EXPECT_TRUE(st.st_mode & S_IWUSR);
  std::vector<std::string> names;
  for (auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  // Only the two databases remain. The junk journal is gone, and no temporary name is left over.
  EXPECT_EQ(names, (std::vector<std::string>{"s.db", "t.db"}));
}

// The temporary name is the target plus "_N". Here "_1" is taken by an unrelated file, so the copy
// must move on to the next free name.
TEST(SqlUtils, CopyPicksTheNextFreeTemporaryName) {
  const std::string dir = ko_test::ScratchDir();
  const std::string source = MakeDb(dir, "CREATE TABLE t(a);");
  const std::string target = dir + "/t.db";
  { std::FILE* f = std::fopen((target + "_1").c_str(), "wb"); std::fputs("keep", f); std::fclose(f); }
  EXPECT_TRUE(copy_session_file(source.c_str(), target.c_str()));
  // The existing "_1" is left untouched, and the "_2" temporary has been renamed onto the target.
  EXPECT_EQ(ko_test::ReadFileBytes(target + "_1"), "keep");
  EXPECT_FALSE(std::filesystem::exists(target + "_2"));
  EXPECT_EQ(ko_test::ReadFileBytes(target), ko_test::ReadFileBytes(source));
}

TEST(SqlUtils, CopyRefusesTheSourceItselfAndFailsCleanlyIntoAMissingFolder) {
  const std::string dir = ko_test::ScratchDir();
  const std::string source = MakeDb(dir, "CREATE TABLE t(a); INSERT INTO t VALUES (1);");
  const std::string before = ko_test::ReadFileBytes(source);
  // "dir/./s.db" names the source itself through a different spelling; the copy must recognise it
  // and throw rather than overwrite it.
  EXPECT_THROW(copy_session_file(source.c_str(), (dir + "/./s.db").c_str()),
               boost::filesystem::filesystem_error);
  EXPECT_THROW(copy_session_file(source.c_str(), (dir + "/none/t.db").c_str()),
               boost::filesystem::filesystem_error);
  EXPECT_THROW(copy_session_file((dir + "/absent.db").c_str(), (dir + "/t.db").c_str()),
               boost::filesystem::filesystem_error);
  // None of the three failures changed the source, and the folder still holds only s.db, with no
  // temporary file.
  EXPECT_EQ(ko_test::ReadFileBytes(source), before);
  size_t entries = 0;
  for (auto& e : std::filesystem::directory_iterator(dir)) { (void)e; ++entries; }
  EXPECT_EQ(entries, 1u);

  // A failed copy leaves an existing target as it was.
  const std::string target = MakeDb(dir, "CREATE TABLE kept(a);", "t.db");
  const std::string target_before = ko_test::ReadFileBytes(target);
  // With a missing source, the existing target keeps its bytes and no "_1" temporary is left.
  EXPECT_THROW(copy_session_file((dir + "/absent.db").c_str(), target.c_str()),
               boost::filesystem::filesystem_error);
  EXPECT_EQ(ko_test::ReadFileBytes(target), target_before);
  EXPECT_FALSE(std::filesystem::exists(target + "_1"));

  // So does a failed rename: here the target is a folder with a file in it.
  const std::string folder = dir + "/folder.db";
  std::filesystem::create_directory(folder);
  { std::FILE* f = std::fopen((folder + "/inside").c_str(), "wb"); std::fputs("kept", f); std::fclose(f); }
  // The final rename onto a non-empty folder fails. The folder's contents, the source and the
  // temporary name all stay as they were.
  EXPECT_THROW(copy_session_file(source.c_str(), folder.c_str()), boost::filesystem::filesystem_error);
  EXPECT_EQ(ko_test::ReadFileBytes(folder + "/inside"), "kept");
  EXPECT_FALSE(std::filesystem::exists(folder + "_1"));
  EXPECT_EQ(ko_test::ReadFileBytes(source), before);
}

// Transactions still in the write-ahead log reach the copy; the source and
// its log stay byte for byte.
TEST(SqlUtils, CopyOfASourceWithAWriteAheadLogKeepsItsCommittedTransactions) {
  const std::string dir = ko_test::ScratchDir();
  const std::string source = dir + "/wal.db";
  const std::string target = dir + "/copy.db";
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open(source.c_str(), &writer), SQLITE_OK);
  // Disabling autocheckpoint keeps the inserted row only in "-wal". The copy can therefore get the
  // row only by taking in the log's committed transactions.
  ASSERT_EQ(sqlite3_exec(writer,
                         "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                         "CREATE TABLE t(a); INSERT INTO t VALUES ('in the log');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  ASSERT_GT(std::filesystem::file_size(source + "-wal"), 0u);
  const std::string db_before = ko_test::ReadFileBytes(source);
  const std::string wal_before = ko_test::ReadFileBytes(source + "-wal");
  EXPECT_TRUE(copy_session_file(source.c_str(), target.c_str()));
  EXPECT_EQ(ko_test::ReadFileBytes(source), db_before);
  EXPECT_EQ(ko_test::ReadFileBytes(source + "-wal"), wal_before);
  // The writer is closed only after the byte comparisons, since closing the last connection
  // checkpoints the log into the main file.
  sqlite3_close(writer);
  EXPECT_EQ(QueryText(target, "SELECT a FROM t"), "in the log");
  EXPECT_EQ(QueryText(target, "PRAGMA integrity_check"), "ok");
  EXPECT_FALSE(std::filesystem::exists(target + "_1"));
}

// remove_db_file deletes even a read-only file, and a second call on the now missing path does not
// throw.
TEST(SqlUtils, RemoveDbFileAndScopedTempFile) {
  const std::string dir = ko_test::ScratchDir();
  const std::string path = MakeDb(dir, "CREATE TABLE t(a);");
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  remove_db_file(path);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_NO_THROW(remove_db_file(path));

  {
    ScopedTempFile temp;
    temp.set(dir + "/show.db");
    // set names the temporary as the given path plus ".tmp", and exists tracks whether that file
    // is present.
    EXPECT_EQ(temp.name(), dir + "/show.db.tmp");
    EXPECT_FALSE(temp.exists());
    { std::FILE* f = std::fopen(temp.name().c_str(), "wb"); std::fclose(f); }
    EXPECT_TRUE(temp.exists());
  }
  // Leaving the scope removed the temporary that had been created under that name.
  EXPECT_FALSE(std::filesystem::exists(dir + "/show.db.tmp"));
}

}  // namespace
