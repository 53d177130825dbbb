// The legacy statement functions on a small database: positional binding,
// whole-byte text binds (a digest with NUL bytes finds its row), reads that
// leave outputs alone without a row, and the statement layer's failure.
#include <gtest/gtest.h>

#include <boost/exception/get_error_info.hpp>

#include <string>
#include <vector>

#include "common/sql_utils.h"
#include "legacy/routes_digest.h"
#include "legacy/statement_functions.h"
#include "legacy_session.h"
#include "support/scratch.h"

namespace {

using namespace gimbal;

// Each test gets a fresh database file in the scratch directory. legacy_test::Exec writes the
// tables and rows to it, and connection_ then opens it. The statement functions run on db(), and
// results are read back with legacy_test::Query on path_.
class LegacyStatements : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = ko_test::ScratchDir() + "/s.db";
    // Chainer row 5 holds NULLs for the NULL-read cases. Snapshot_chainer has two snapshot -1
    // rows, chainer 5 before chainer 4, and one snapshot 2 row that the default read must skip.
    // Only the first routes row has both source fields at -1.
    legacy_test::Exec(path_,
                      "CREATE TABLE chainer (id integer PRIMARY KEY, name text, cluster_type integer,"
                      " cluster_type_index integer);"
                      "INSERT INTO chainer VALUES (4, 'Vox', 0, 12), (5, NULL, NULL, 3);"
                      "CREATE TABLE snapshot_chainer (snapshot_id integer, chainer_id integer,"
                      " name text, internal_routes_id integer);"
                      "INSERT INTO snapshot_chainer VALUES (-1, 5, 'B', 7), (-1, 4, 'A', -1),"
                      " (2, 4, 'later', 9);"
                      "CREATE TABLE internal_routes (id integer PRIMARY KEY, ref_count integer,"
                      " hash varchar(32) NOT NULL, routes text);"
                      "CREATE TABLE routes (src_section_type integer, src_control_id integer,"
                      " src_asgn_type integer);"
                      "INSERT INTO routes VALUES (-1, -1, 0), (-1, 2, 0), (3, -1, 0);");
    connection_.open_db(path_.c_str());
  }
  sqlite3* db() { return connection_.get_db(); }

  std::string path_;
  mixer_session::SqliteConection connection_;
};

// A text whose digest holds a NUL byte, so a bind that stopped at NUL would miss.
std::string TextWithNulInDigest() {
  // The loop has no upper bound: it ends at the first suffix i whose digest contains a '\0', and
  // the test depends on such an i existing.
  for (int i = 0;; ++i) {
    std::string text = "22 serialization::archive 10 route " + std::to_string(i);
    if (routes_digest(text).find('\0') != std::string::npos) return text;
  }
}

TEST_F(LegacyStatements, DigestBoundWholeFindsItsRow) {
  const std::string text = TextWithNulInDigest();
  const std::string digest = routes_digest(text);
  const char insert[] = "INSERT INTO internal_routes (id, ref_count, hash, routes) VALUES (?, 0, ?, ?)";
  // Parameters bind by position: 1 is the id, 2 the hash, 3 the routes text. The row with id -1
  // holds the digest of the empty text, so a lookup that matched too loosely could find it instead
  // of row 3.
  exec_with_int_and_two_texts(db(), insert, 3, digest, text);
  exec_with_int_and_two_texts(db(), insert, -1, routes_digest(""), "");
  int32_t id = -7;
  // The named parameter :hash is bound by position as the one text parameter, with every byte of
  // the digest, NULs included.
  EXPECT_TRUE(select_int_by_text(db(), "select id from internal_routes where hash = :hash", digest, id));
  EXPECT_EQ(id, 3);
  // "text32" means the hash was stored as text and kept all 32 bytes, not just the bytes before
  // the first NUL.
  EXPECT_EQ(legacy_test::Query(path_, "SELECT typeof(hash) || length(CAST(hash AS BLOB)) FROM internal_routes WHERE id = 3"),
            "text32");
  // The digest cut at its first NUL is another key.
  id = -7;
  // With no row found, the call returns false and leaves id at its sentinel -7.
  EXPECT_FALSE(select_int_by_text(db(), "select id from internal_routes where hash = :hash",
                                  digest.substr(0, digest.find('\0')), id));
  EXPECT_EQ(id, -7);
  // A plain-text read stops at the first NUL.
  std::string out = "unchanged";
  // The row is found by its integer id, but the text copied into out ends at the first NUL, so out
  // equals the cut digest.
  EXPECT_TRUE(select_text_by_int(db(), "SELECT hash FROM internal_routes WHERE id = ?", 3, out));
  EXPECT_EQ(out, digest.substr(0, digest.find('\0')));
}

TEST_F(LegacyStatements, SelectsLeaveOutputsWithoutRow) {
  int32_t value = -1;
  // Row 4 has cluster_type 0, so the pair (4, 1) matches nothing and value keeps its -1.
  EXPECT_FALSE(select_int_by_two_ints(db(), "SELECT id FROM chainer WHERE id = ? AND cluster_type = ?", 4, 1, value));
  EXPECT_EQ(value, -1);
  EXPECT_TRUE(select_int_by_two_ints(db(), "SELECT id FROM chainer WHERE id = ? AND cluster_type = ?", 4, 0, value));
  EXPECT_EQ(value, 4);
  // NULL reads as 0.
  EXPECT_TRUE(select_int_by_two_ints(db(), "SELECT cluster_type FROM chainer WHERE id = ? OR id = ?", 5, 5, value));
  EXPECT_EQ(value, 0);

  std::string text = "keep";
  EXPECT_FALSE(select_text_by_int(db(), "SELECT name FROM chainer WHERE id = ?", 99, text));
  EXPECT_EQ(text, "keep");
  // Row 5's name is NULL, which reads as an empty string and still counts as a row.
  EXPECT_TRUE(select_text_by_int(db(), "SELECT name FROM chainer WHERE id = ?", 5, text));
  EXPECT_EQ(text, "");
  text = "keep";
  EXPECT_FALSE(mixer_session::select_text(db(), "SELECT name FROM chainer WHERE id = 99", text));
  EXPECT_EQ(text, "keep");
  EXPECT_TRUE(mixer_session::select_text(db(), "SELECT name FROM chainer WHERE id = 4", text));
  EXPECT_EQ(text, "Vox");

  int32_t type = -1, index = -1;
  // This reads cluster_type and cluster_type_index of the chainer with the given id. For id 4
  // these are 0 and 12; the missing id 99 leaves both outputs at -1.
  EXPECT_FALSE(select_chainer_track(db(), 99, type, index));
  EXPECT_EQ(type, -1);
  EXPECT_EQ(index, -1);
  EXPECT_TRUE(select_chainer_track(db(), 4, type, index));
  EXPECT_EQ(type, 0);
  EXPECT_EQ(index, 12);
}

TEST_F(LegacyStatements, DefaultSnapshotChainersAppendInRowOrder) {
  // The element already in rows stays at index 0, because the read appends and does not replace.
  std::vector<SnapshotChainerRow> rows{{1, "kept", 1}};
  read_default_snapshot_chainers(db(), rows);
  ASSERT_EQ(rows.size(), 3u);
  // Only snapshot_id -1 rows are read, in table order, so chainer 5 comes before chainer 4 and the
  // snapshot 2 row is skipped.
  EXPECT_EQ(rows[1].chainer_id, 5);
  EXPECT_EQ(rows[1].name, "B");
  EXPECT_EQ(rows[1].internal_routes_id, 7);
  EXPECT_EQ(rows[2].chainer_id, 4);
  EXPECT_EQ(rows[2].internal_routes_id, -1);
  mixer_session::exec_statement(db(), "DELETE FROM snapshot_chainer WHERE snapshot_id = -1");
  rows.clear();
  read_default_snapshot_chainers(db(), rows);
  EXPECT_TRUE(rows.empty());
}

TEST_F(LegacyStatements, UpdatesBindByPosition) {
  // The parameter names say otherwise; position decides.
  exec_with_two_ints(db(), "UPDATE chainer SET cluster_type = :b WHERE id = :a", 8, 4);
  // The name is five bytes with a NUL inside. The length of 5 checked below shows it was bound
  // whole.
  update_chainer_name(db(), std::string("N\0ame", 5), 4);
  // The expected "1,0,0" shows that only the routes row with both src_section_type and
  // src_control_id at -1 gets src_asgn_type 1.
  restore_src_asgn_type(db());
  exec_with_int(db(), "DELETE FROM chainer WHERE id = ?", 5);
  // A cluster_type of 8 shows the first value, 8, went to the first parameter :b, and the second
  // value, 4, matched the id.
  EXPECT_EQ(legacy_test::Query(path_, "SELECT cluster_type || ':' || length(CAST(name AS BLOB)) FROM chainer WHERE id = 4"),
            "8:5");
  EXPECT_EQ(legacy_test::Query(path_, "SELECT group_concat(src_asgn_type, ',') FROM routes"), "1,0,0");
  EXPECT_EQ(legacy_test::Query(path_, "SELECT COUNT(*) FROM chainer"), "1");
}

TEST_F(LegacyStatements, RowFromNoRowStatementFails) {
  try {
    // exec_with_int expects the statement to finish without a row. A SELECT that yields a row
    // throws, tagged with the function name "step done".
    exec_with_int(db(), "SELECT id FROM chainer WHERE id = ?", 4);
    FAIL() << "no exception";
  } catch (const mixer_session::sqlite_stmt_error& e) {
    const std::string* function = boost::get_error_info<mixer_session::tag_errinfo_sqlite_function>(e);
    ASSERT_NE(function, nullptr);
    EXPECT_EQ(*function, "step done");
  }
  // A statement on a table that does not exist throws the same error type.
  EXPECT_THROW(exec_with_two_ints(db(), "UPDATE nowhere SET a = ?", 1, 2), mixer_session::sqlite_stmt_error);
}

}  // namespace
