// The rack statement layer: opening and creating files, running scripts one
// complete statement at a time, and the tags its failures carry.
#include <gtest/gtest.h>

#include <boost/exception/get_error_info.hpp>

#include "rack_session/tc_sql_utils.h"
#include "rack_test_util.h"
#include "platform/port.h"
#include "support/scratch.h"

using namespace tc_session;

namespace {

// Looks up the Boost error_info of tag Tag on e and returns a copy, or a default-constructed value
// when the tag is absent, so a missing tag fails the comparison instead of dereferencing null.
template <class Tag, class E>
typename Tag::value_type TagOf(const E& e) {
  const typename Tag::value_type* v = boost::get_error_info<Tag>(e);
  return v ? *v : typename Tag::value_type();
}

}  // namespace

// Opening must not create the file: after the failure the connection stays closed with no path,
// and only create_new_db brings the file into being.
TEST(RackSqlLayer, OpenOfMissingFileFailsAndCreateMakesIt) {
  const std::string path = ko_test::ScratchDir() + "/missing.db";
  SqliteConection c;
  try {
    c.open_db(path.c_str());
    FAIL() << "open of a missing file succeeded";
  } catch (const sqlite_open_db_error& e) {
    EXPECT_EQ(TagOf<tag_errinfo_sqlite_db_path>(e), path);
    EXPECT_EQ(TagOf<tag_errinfo_sqlite_function>(e), "sqlite3_open_v2");
    // What the closed handle said is kept: SQLite's words and the system's.
    EXPECT_EQ(TagOf<tag_errinfo_sqlite_err_msg>(e), "unable to open database file");
    // sqlite_failure_cause gives the system's text for the failed open, here the message for a
    // missing file, separate from SQLite's own message above.
    EXPECT_EQ(sqlite_failure_cause(e), "No such file or directory");
  }
  EXPECT_FALSE(c.is_open());
  EXPECT_EQ(c.get_path(), "");
  c.create_new_db(path.c_str());
  EXPECT_TRUE(c.is_open());
  EXPECT_TRUE(ko_port::FileExists(path));
}

// create_new_db removes whatever sits at the path, even a read-only file that is not a database.
// One row in sqlite_master afterwards shows that nothing of the old content survived.
TEST(RackSqlLayer, CreateReplacesReadOnlyFile) {
  const std::string path = ko_test::ScratchDir() + "/old.db";
  rack_test::WriteFile(path, "not a database");
  ASSERT_TRUE(ko_port::SetReadOnly(path, true));
  SqliteConection c;
  c.create_new_db(path.c_str());
  c.exec("CREATE TABLE t(a);");
  EXPECT_EQ(rack_test::Query(c.db, "select count(*) from sqlite_master"), "1");
}

// run_schema collects lines until they form a complete statement. The trigger body, with its inner
// semicolons, runs only once END; arrives. SQLite accepts a trigger on a table that does not exist
// yet, so log can follow it. The insert of 1 fires the trigger, which writes 1 and 1 + 1 = 2. The
// final line lacks a semicolon, so t holds only 1.
TEST(RackSqlLayer, RunSchemaRunsCompleteStatementsAndDropsTail) {
  SqliteConection c;
  c.create_new_db((ko_test::ScratchDir() + "/s.db").c_str());
  const std::string script =
      "-- comment\n"
      "CREATE TABLE t(a);\n"
      "\n"
      "CREATE TRIGGER tr AFTER INSERT ON t BEGIN\n"
      "  INSERT INTO log VALUES (new.a);\n"
      "  INSERT INTO log VALUES (new.a + 1);\n"
      "END;\n"
      "CREATE TABLE log(v); INSERT INTO t VALUES (1);\n"
      "INSERT INTO t VALUES (9)";  // no semicolon: never run
  c.run_schema(script);
  EXPECT_EQ(rack_test::Query(c.db, "select a from t"), "1");
  EXPECT_EQ(rack_test::Query(c.db, "select v from log order by v"), "1|2");
}

// The reported SQL is the text gathered since the last complete statement. It includes the comment
// and blank line before the failing INSERT but not the CREATE TABLE that already ran.
TEST(RackSqlLayer, FailingStatementCarriesAccumulatedText) {
  SqliteConection c;
  c.create_new_db((ko_test::ScratchDir() + "/s.db").c_str());
  try {
    c.run_schema("CREATE TABLE t(a);\n-- note\n\nINSERT INTO nowhere\nVALUES (1);\n");
    FAIL();
  } catch (const sqlite_exec_error& e) {
    EXPECT_EQ(TagOf<tag_errinfo_sqlite_sqlstr>(e), "-- note\n\nINSERT INTO nowhere\nVALUES (1);\n");
    EXPECT_NE(TagOf<tag_errinfo_sqlite_err_msg>(e).find("no such table"), std::string::npos);
  }
}

TEST(RackSqlLayer, ScriptsNeedAConnectionAndAFile) {
  SqliteConection closed;
  // The connection check comes before anything else. run_script reports the closed connection even
  // though its path also does not exist.
  EXPECT_THROW(closed.run_schema("CREATE TABLE t(a);"), sqlite_no_connection_error);
  EXPECT_THROW(closed.run_script("/nonexistent"), sqlite_no_connection_error);
  // Never handed to SQLite, whose answer (misuse) would hide the cause.
  EXPECT_THROW(closed.begin_transaction(), sqlite_no_connection_error);
  SqliteConection c;
  c.create_new_db((ko_test::ScratchDir() + "/s.db").c_str());
  try {
    c.run_script("/nonexistent/script.sql");
    FAIL();
  } catch (const sqlite_failed_to_open_script_file& e) {
    EXPECT_EQ(TagOf<tag_errinfo_sql_script_path>(e), "/nonexistent/script.sql");
  }
}

// step_raw returns true for each row and false at the end. step_done treats a row as a failure,
// tagged with SQLITE_ROW. Prepare failures carry the function name and the SQL.
TEST(RackSqlLayer, StepResultsAndTheirTags) {
  SqliteConection c;
  c.create_new_db((ko_test::ScratchDir() + "/s.db").c_str());
  c.exec("CREATE TABLE t(a UNIQUE); INSERT INTO t VALUES (1), (2);");
  {
    SqlStmtPtr s = SqlStmt::create(c.db, "select a from t order by a");
    EXPECT_TRUE(s->step_raw());
    EXPECT_TRUE(s->step_raw());
    EXPECT_FALSE(s->step_raw());
  }
  {
    SqlStmtPtr s = SqlStmt::create(c.db, "select a from t");
    try {
      s->step_done();
      FAIL();
    } catch (const sqlite_stmt_error& e) {
      EXPECT_EQ(TagOf<tag_errinfo_sqlite_function>(e), "step done");
      EXPECT_EQ(TagOf<tag_errinfo_sqlite_err_code>(e), SQLITE_ROW);
    }
  }
  {
    SqlStmtPtr s = SqlStmt::create(c.db, "insert into t values (1)");
    try {
      s->step_raw();
      FAIL();
    } catch (const sqlite_stmt_error& e) {
      EXPECT_EQ(TagOf<tag_errinfo_sqlite_function>(e), "step raw");
      // The tag holds SQLite's extended code, and its low byte is the primary code. A UNIQUE
      // violation is 2067 = 19 + 8 × 256, and 2067 & 0xff = 19 = SQLITE_CONSTRAINT.
      EXPECT_EQ(TagOf<tag_errinfo_sqlite_err_code>(e) & 0xff, SQLITE_CONSTRAINT);
    }
  }
  try {
    SqlStmt::create(c.db, "select nonsense from");
    FAIL();
  } catch (const sqlite_stmt_error& e) {
    EXPECT_EQ(TagOf<tag_errinfo_sqlite_function>(e), "sqlite3_prepare_v2");
    EXPECT_EQ(TagOf<tag_errinfo_sqlite_sqlstr>(e), "select nonsense from");
  }
}

// Removing a missing file is not an error, and a read-only file is still removed.
TEST(RackSqlLayer, RemoveDbFile) {
  const std::string dir = ko_test::ScratchDir();
  EXPECT_NO_THROW(remove_db_file(dir + "/missing.db"));
  const std::string path = dir + "/ro.db";
  rack_test::WriteFile(path, "x");
  ASSERT_TRUE(ko_port::SetReadOnly(path, true));
  remove_db_file(path);
  EXPECT_FALSE(ko_port::FileExists(path));
}
