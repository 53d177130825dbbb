// Internal assignments in their two stored forms, and the internal-routes pass
// on a small session: texts converted and re-keyed, rows shared, talk-back
// rows removed without leaving dangling references.
#include "engine/assignments/internal_routes_pass.h"

#include <boost/archive/archive_exception.hpp>
#include <gtest/gtest.h>

#include "common/sql_utils.h"
#include "engine/assignments/internal_assignments.h"
#include "engine/presets/content_hash.h"
#include "engine/presets/python_oracle.h"
#include "fixtures/session_from_sql.h"
#include "support/scratch.h"

namespace {

using AssignmentsConverter_3_1::CIA_2_18;
using AssignmentsConverter_3_1::CIA_3_1;

// One assignment from the owner (-1, -1) to track (13, 2).
const char kOneAssignment[] =
    "22 serialization::archive 10 0 0 1 0 0 0 0 0 0 0 0 0 -1 -1 0 0 1 2 3 4 5 13 2 9 10 11 12 6";
// The same plus one between two other tracks, which is dropped.
const char kOneAssignmentAndForeign[] =
    "22 serialization::archive 10 0 0 2 0 0 0 0 0 0 0 0 0 -1 -1 0 0 1 2 3 4 5 13 2 9 10 11 12 6 "
    "4 4 0 0 0 0 0 5 5 0 0 0 0 0";
const char kEmptyArchive[] = "22 serialization::archive 10 0 0 0 0";

// Round trip through both forms: the old archive is read and assigned into the new form, which is
// saved as text; that text is read back and assigned into the old form again. The foreign
// assignment is lost on the way in, so the final archive equals kOneAssignment rather than the
// input.
TEST(InternalAssignments, ArchiveToBlobAndBack) {
  CIA_2_18 old_form;
  // Of the two stored assignments only the one from the owner is kept, and it lands in own_source;
  // own_destination stays empty.
  ASSERT_TRUE(old_form.Load(kOneAssignmentAndForeign));
  EXPECT_EQ(old_form.own_source.size(), 1u);
  EXPECT_TRUE(old_form.own_destination.empty());
  CIA_3_1 new_form;
  // Conversion between the two forms is done by assignment, in both directions, as again further
  // down.
  new_form = old_form;
  std::string text;
  ASSERT_TRUE(new_form.Save(text));
  // The saved text is checked outside the C++ code: the Python snippet base64-decodes it with
  // whitespace ignored and prints its byte length and fixed-layout little-endian fields, so the
  // expected line pins the blob layout field by field.
  EXPECT_EQ(ko_test::RunPython("import base64,struct,sys\n"
                               "b=base64.b64decode(b''.join(open(sys.argv[1],'rb').read().split()))\n"
                               "print(len(b), struct.unpack_from('<4s4sHHHH', b)[2:], "
                               "struct.unpack_from('<q7iq7ii', b, 16))",
                               text),
            "92 (100, 76, 1, 0) (32, -1, -1, 1, 2, 3, 4, 5, 32, 13, 2, 9, 10, 11, 12, 6, 0)\n");
  CIA_3_1 reread;
  ASSERT_TRUE(reread.Load(text));
  CIA_2_18 back;
  back = reread;
  std::string archive;
  ASSERT_TRUE(back.Save(archive));
  EXPECT_EQ(archive, kOneAssignment);
}

// Edge cases: empty input in both forms, an assignment with the owner at both ends, undecodable
// and too-short blobs, and the archive header's library version.
TEST(InternalAssignments, EdgeForms) {
  CIA_2_18 empty_2_18;
  CIA_3_1 empty_3_1;
  // text starts non-empty, so the check below shows that Save replaces its contents: an empty
  // CIA_3_1 saves as an empty string.
  std::string text = "x";
  ASSERT_TRUE(empty_2_18.Load(""));
  ASSERT_TRUE(empty_3_1.Save(text));
  EXPECT_EQ(text, "");
  // The same string is reused, and an empty old form saves as the full empty archive header, not
  // as an empty string.
  ASSERT_TRUE(empty_2_18.Save(text));
  EXPECT_EQ(text, kEmptyArchive);

  // Both ends the owner: kept in the own-source list, but nothing can be written.
  CIA_2_18 self;
  ASSERT_TRUE(self.Load("22 serialization::archive 10 0 0 1 0 0 0 0 0 0 0 0 0 -1 -1 0 0 1 2 3 4 5 -1 -1 1 2 3 4 5"));
  ASSERT_EQ(self.own_source.size(), 1u);
  CIA_3_1 blob;
  blob = self;
  EXPECT_FALSE(blob.Save(text));

  // Undecodable text fails; a damaged blob loads as empty.
  EXPECT_FALSE(blob.Load("!!!!"));
  // The same object held the self-assignment before, and own_source is empty afterwards, so no
  // earlier assignment survives a successful Load.
  ASSERT_TRUE(blob.Load("RFNTTVRTU0E="));  // "DSSMTSSA" only
  EXPECT_TRUE(blob.own_source.empty());

  CIA_2_18 bad;
  // The library version in the archive header decides this: with 18 boost throws
  // archive_exception, and Load lets it through instead of returning false, while 17 loads.
  EXPECT_THROW(bad.Load("22 serialization::archive 18 0 0 0 0"), boost::archive::archive_exception);
  EXPECT_NO_THROW(bad.Load("22 serialization::archive 17 0 0 0 0"));
}

// Only the tables the pass touches. snapshot_chainer points at both chainer and internal_routes
// with cascading keys, and chainer 2 is the only chainer whose cluster_type is TalkBack.
const char kSchema[] = R"(
CREATE TABLE cluster_type ( id integer NOT NULL PRIMARY KEY, name text NOT NULL );
CREATE TABLE chainer ( id integer NOT NULL PRIMARY KEY, cluster_type integer NOT NULL,
  cluster_type_index integer NOT NULL );
CREATE TABLE internal_routes ( id integer NOT NULL, hash varchar(64) NOT NULL, ref_count integer NOT NULL,
  routes text NOT NULL, CONSTRAINT Pk_internal_routes PRIMARY KEY ( id ) );
CREATE TABLE snapshot_chainer ( id integer NOT NULL PRIMARY KEY, chainer_id integer NOT NULL,
  snapshot_id integer NOT NULL, internal_routes_id integer NOT NULL,
  FOREIGN KEY ( chainer_id ) REFERENCES chainer( id ) ON DELETE CASCADE ON UPDATE CASCADE,
  FOREIGN KEY ( internal_routes_id ) REFERENCES internal_routes( id ) ON DELETE CASCADE ON UPDATE CASCADE );
INSERT INTO cluster_type VALUES (0, 'Input'), (5, 'TalkBack'), (13, 'MuteGroup');
INSERT INTO chainer VALUES (1, 0, 0), (2, 5, 0), (3, 0, 1);
)";

// Each test builds a fresh session file from kSchema. Rows are added and results read through
// helpers working on the path, so connection_ is used only by the pass.
class InternalRoutesPass : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = ko_test::ScratchDir() + "/session.db";
    ASSERT_TRUE(ko_test::CreateSessionFromSql(path_, kSchema));
  }
  void Open() {
    connection_.open_db(path_.c_str());
    // With keys off, the cascades in kSchema do not fire while the pass deletes rows, so any
    // reference left dangling shows up in the foreign_key_check queries afterwards.
    connection_.exec("PRAGMA foreign_keys=OFF");  // as inside a step's frame
  }
  std::string Query(const std::string& sql) { return ko_test::QueryColumn(path_, sql); }

  std::string path_;
  mixer_session::SqliteConection connection_;
};

// Setup: row 0 is used by chainer 1; row 1, which also holds the foreign assignment, by chainer 3;
// row 2 only by talk-back chainer 2, in two snapshots; row 3 by nobody; row 4 holds empty text and
// is used by chainer 3.
TEST_F(InternalRoutesPass, UpgradeAndDowngrade) {
  ASSERT_TRUE(ko_test::ExecSql(
      path_, std::string("INSERT INTO internal_routes VALUES (0, 'k0', 2, '") + kOneAssignment + "'), (1, 'k1', 1, '" +
                 kOneAssignmentAndForeign + "'), (2, 'k2', 1, '" + kOneAssignment +
                 "'), (3, 'k3', 0, 'unused'), (4, 'k4', 1, '');"
                 "INSERT INTO snapshot_chainer VALUES (10, 1, -1, 0), (11, 3, -1, 1), (12, 2, -1, 2), "
                 "(13, 2, 0, 2), (14, 3, 0, 4);"));
  Open();
  ASSERT_TRUE(ConvertInternalRoutes(connection_, true));
  // Row 3 was unused; row 2 served only the talk-back chainer, whose snapshots
  // now use the empty routes (row 5, inserted); row 1 converts to row 0's text.
  EXPECT_EQ(Query("SELECT id FROM internal_routes ORDER BY id"), "0|1|4|5");
  // Snapshot 11 moves from row 1 to row 0 because their converted texts are equal. Snapshots 12
  // and 13 of the talk-back chainer and 14, whose row 4 was empty, all end on row 5. Rows 1 and 4
  // stay in the table with nothing pointing at them.
  EXPECT_EQ(Query("SELECT internal_routes_id FROM snapshot_chainer ORDER BY id"), "0|0|5|5|5");
  EXPECT_EQ(Query("SELECT routes FROM internal_routes WHERE id = 5"), "");
  EXPECT_EQ(Query("SELECT hash FROM internal_routes WHERE id = 5"), GetContentHashString(""));
  EXPECT_EQ(Query("PRAGMA foreign_key_check"), "");
  const std::string blob_text = Query("SELECT routes FROM internal_routes WHERE id = 0");
  // The hash column must equal Python's SHA3-256 hex digest of the stored routes text, so hashes
  // are taken over the converted text, not over the old one.
  EXPECT_EQ(Query("SELECT hash FROM internal_routes WHERE id = 0"),
            ko_test::RunPython("import hashlib,sys\nprint(hashlib.sha3_256(open(sys.argv[1],'rb').read())"
                               ".hexdigest(), end='')",
                               blob_text));

  // Downgrade on the same connection, starting from the state the upgrade left.
  ASSERT_TRUE(ConvertInternalRoutes(connection_, false));
  // Rows 1 and 4 lost their users on the way up and are removed now.
  EXPECT_EQ(Query("SELECT id FROM internal_routes ORDER BY id"), "0|5");
  // Row 0's blob turns back into the one-assignment archive. Row 5's empty text becomes
  // kEmptyArchive, with its hash recomputed from that new text.
  EXPECT_EQ(Query("SELECT routes FROM internal_routes WHERE id = 0"), kOneAssignment);
  EXPECT_EQ(Query("SELECT routes FROM internal_routes WHERE id = 5"), kEmptyArchive);
  EXPECT_EQ(Query("SELECT hash FROM internal_routes WHERE id = 5"), GetContentHashString(kEmptyArchive));
  EXPECT_EQ(Query("PRAGMA foreign_key_check"), "");
}

// Row 0 serves both talk-back chainer 2 and chainer 1, so it is kept and neither snapshot is moved
// to an empty row.
TEST_F(InternalRoutesPass, TalkBackRowSharedWithOtherChainerStays) {
  ASSERT_TRUE(ko_test::ExecSql(path_, std::string("INSERT INTO internal_routes VALUES (0, 'k0', 2, '") +
                                          kOneAssignment +
                                          "');INSERT INTO snapshot_chainer VALUES (10, 1, -1, 0), (12, 2, -1, 0);"));
  Open();
  ASSERT_TRUE(ConvertInternalRoutes(connection_, true));
  EXPECT_EQ(Query("SELECT id FROM internal_routes"), "0");
  EXPECT_EQ(Query("SELECT DISTINCT internal_routes_id FROM snapshot_chainer"), "0");
}

// The stored assignment has the owner at both ends, which the new form cannot save. The pass
// returns false, and the hash still reads 'k0', so the row was not rewritten.
TEST_F(InternalRoutesPass, UnwritableRowStopsThePass) {
  ASSERT_TRUE(ko_test::ExecSql(path_,
                               "INSERT INTO internal_routes VALUES (0, 'k0', 1, '22 serialization::archive 10 0 0 1 "
                               "0 0 0 0 0 0 0 0 0 -1 -1 0 0 1 2 3 4 5 -1 -1 1 2 3 4 5');"
                               "INSERT INTO snapshot_chainer VALUES (10, 1, -1, 0);"));
  Open();
  EXPECT_FALSE(ConvertInternalRoutes(connection_, true));
  EXPECT_EQ(Query("SELECT hash FROM internal_routes"), "k0");
}

// Text that is not a boost text archive makes the pass throw rather than return false.
TEST_F(InternalRoutesPass, MalformedArchiveThrows) {
  ASSERT_TRUE(ko_test::ExecSql(path_, "INSERT INTO internal_routes VALUES (0, 'k0', 1, 'garbage');"
                                      "INSERT INTO snapshot_chainer VALUES (10, 1, -1, 0);"));
  Open();
  EXPECT_THROW(ConvertInternalRoutes(connection_, true), boost::archive::archive_exception);
}

}  // namespace
