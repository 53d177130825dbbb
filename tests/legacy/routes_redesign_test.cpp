// The routes redesign on the small 2.5 fixture: which routes end up in which
// chainer's stored text (read back with the shared archive codec), row ids
// and reference counts, digests against the plain-Python Keccak oracle, and
// the reverse that puts routes back for the 1.3 form.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "common/archive/assignment_archive.h"
#include "legacy/steps/routes_redesign.h"
#include "legacy_session.h"
#include "legacy_step_runner.h"
#include "support/scratch.h"

namespace {

using namespace gimbal;
using legacy_test::Exec;
using legacy_test::IntegrityCheck;
using legacy_test::Rows;
using legacy_test::RunSteps;

// Joins the seven fields of an archive end with commas, in the order the kR constants below use:
// track type and index, section type and index, channel index, control id, assignment type.
std::string End(const assignment_archive::ArchiveEnd& e) {
  std::ostringstream out;
  out << e.track_type << "," << e.track_index << "," << e.section_type << "," << e.section_index
      << "," << e.channel_index << "," << e.control_id << "," << e.assignment_type;
  return out.str();
}

// The stored text of row `id`, decoded by the shared codec: one
// "source>destination" per element, joined by ";".
std::string Stored(const std::string& path, int id) {
  // Rows ends each row with "\n", so one stored value comes back as its text plus "\n", and no
  // matching row comes back empty.
  std::string text = Rows(path, "SELECT routes FROM internal_routes WHERE id = " + std::to_string(id));
  if (text.empty()) return "<no row>";
  // Drops that trailing "\n" so the codec reads only the stored text.
  text.pop_back();
  std::string out;
  for (const auto& r : assignment_archive::ReadAssignmentArchive(
           text, assignment_archive::kLegacyMaxLibraryVersion))
    out += (out.empty() ? "" : ";") + End(r.source) + ">" + End(r.destination);
  return out;
}

// The routes of the fixture, as the stored form writes their ends.
const char kR1Src[] = "0,0,2,0,0,5,3", kR1Dst[] = "2,0,1,0,0,6,4";
// Each end reads track type, track index, section type, section index, channel index, control id,
// assignment type; r5 runs from track (0,1) to itself, and r7 starts at track (7,0), which has no
// chainer.
const char kR2Src[] = "2,0,1,1,0,7,2", kR2Dst[] = "3,0,1,2,0,8,2";
const char kR5Src[] = "0,1,3,0,0,9,1", kR5Dst[] = "0,1,3,1,0,9,1";
// r6's source carries -1 as section type, control id and assignment type; the reverse gives it
// back assignment type 1.
const char kR6Src[] = "0,0,-1,0,0,-1,-1", kR6Dst[] = "2,0,1,3,0,6,4";
const char kR7Src[] = "7,0,0,0,0,1,1", kR7Dst[] = "3,0,1,4,0,6,4";

// Replaces the first two fields with -1,-1: "2,0,1,0,0,6,4" becomes "-1,-1,1,0,0,6,4". The search
// starts at index 2, which finds the comma after the second field when the first field is one
// character, as in every constant here.
std::string Marked(const std::string& end) { return "-1,-1" + end.substr(end.find(',', 2)); }
std::string E(const std::string& src, const std::string& dst) { return src + ">" + dst; }

// Each test gets its own scratch folder holding a fresh session built from the 2.5 fixture.
class RoutesRedesign : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ko_test::ScratchDir();
    path_ = dir_ + "/s.db";
    legacy_test::MakeFromFixture(path_, "legacy_session_2_5.sql");
  }
  std::string dir_;
  std::string path_;
};

// A route goes into the text of each chainer it touches, with that chainer's own end marked. Row 2
// (track 2,0) therefore holds r1 and r6 with their destinations marked and r2 with its source
// marked.
TEST_F(RoutesRedesign, UpgradeStoresEachRouteWithBothChainers) {
  RunSteps(path_, {Upgrade_2_5_to_2_6});
  // Map order of tracks: (0,0), (0,1), (2,0), (3,0), (7,0).
  EXPECT_EQ(Stored(path_, 0), E(Marked(kR1Src), kR1Dst) + ";" + E(Marked(kR6Src), kR6Dst));
  // r5 starts and ends at track (0,1), so row 1 holds it twice, both times with the source marked.
  EXPECT_EQ(Stored(path_, 1), E(Marked(kR5Src), kR5Dst) + ";" + E(Marked(kR5Src), kR5Dst));
  EXPECT_EQ(Stored(path_, 2), E(kR1Src, Marked(kR1Dst)) + ";" + E(Marked(kR2Src), kR2Dst) + ";" +
                                  E(kR6Src, Marked(kR6Dst)));
  EXPECT_EQ(Stored(path_, 3), E(kR2Src, Marked(kR2Dst)) + ";" + E(kR7Src, Marked(kR7Dst)));
  // A track that is no chainer: its row is used by nobody.
  EXPECT_EQ(Stored(path_, 4), E(Marked(kR7Src), kR7Dst));
  // The reference counts add up to the chainer rows: 2+2+2+2+2+0 = 10, matching the count of 10
  // checked below. Row 4 is r7's, whose source is no chainer, so nothing uses it; every hash is 32
  // bytes.
  EXPECT_EQ(Rows(path_, "SELECT id, ref_count, length(CAST(hash AS BLOB)) FROM internal_routes ORDER BY id"),
            "-1|2|32\n0|2|32\n1|2|32\n2|2|32\n3|2|32\n4|0|32\n");
  // The empty row -1 holds empty text, and it still gets a digest: the oracle counts 6 rows, -1
  // included.
  EXPECT_EQ(Rows(path_, "SELECT routes FROM internal_routes WHERE id = -1"), "\n");
  EXPECT_EQ(legacy_test::CheckDigestsWithOracle(path_, "internal_routes", "routes"), "ok 6");

  // Ids and names kept; each chainer's rows point at its text.
  EXPECT_EQ(Rows(path_, "SELECT id, chainer_id, snapshot_id, name, internal_routes_id "
                        "FROM snapshot_chainer WHERE snapshot_id = -1 ORDER BY id"),
            "11|1|-1|live Vox|0\n12|2|-1|live Aux 1|2\n13|3|-1|live Main|3\n"
            "14|4|-1|live Gtr|1\n15|5|-1|live Talkback|-1\n");
  EXPECT_EQ(Rows(path_, "SELECT count(*) FROM snapshot_chainer"), "10\n");
  // Routes 1, 2, 5, 6 and 7 move into internal_routes; rows 3 and 4 stay in routes.
  EXPECT_EQ(Rows(path_, "SELECT id FROM routes ORDER BY id"), "3\n4\n");
  EXPECT_EQ(Rows(path_, "SELECT type, name FROM sqlite_master WHERE tbl_name = 'snapshot_chainer' "
                        "ORDER BY type, name"),
            "index|idx_snapshot_chainer_route\n"
            "table|snapshot_chainer\n"
            "trigger|delete_snapshot_chainer_trigger\n"
            "trigger|insert_snapshot_chainer_trigge\n"
            "trigger|update_snapshot_chainer_trigger\n");
  // No table, index or trigger named old_... is left after the step.
  EXPECT_EQ(Rows(path_, "SELECT count(*) FROM sqlite_master WHERE name LIKE 'old_%'"), "0\n");
  EXPECT_EQ(IntegrityCheck(path_), "ok");
}

TEST_F(RoutesRedesign, UpgradeWithoutInternalRoutesLeavesOnlyTheEmptyRow) {
  // Once every route that would move is gone, all 10 chainer rows share row -1, so its ref_count
  // is 10 and the oracle checks just one row.
  Exec(path_, "DELETE FROM routes WHERE id IN (1, 2, 5, 6, 7)");
  RunSteps(path_, {Upgrade_2_5_to_2_6});
  EXPECT_EQ(Rows(path_, "SELECT id, ref_count FROM internal_routes"), "-1|10\n");
  EXPECT_EQ(Rows(path_, "SELECT DISTINCT internal_routes_id FROM snapshot_chainer"), "-1\n");
  EXPECT_EQ(Rows(path_, "SELECT id FROM routes ORDER BY id"), "3\n4\n");
  EXPECT_EQ(legacy_test::CheckDigestsWithOracle(path_, "internal_routes", "routes"), "ok 1");
}

TEST_F(RoutesRedesign, ReverseRestoresEachRouteOnceFromItsSource) {
  RunSteps(path_, {Upgrade_2_5_to_2_6});
  // The reverse runs in a transaction of its own on the already upgraded session.
  RunSteps(path_, {restore_routes_from_internal_routes});
  const char kColumns[] =
      "SELECT status, src_cluster_type, src_cluster_type_index, src_section_type, "
      "src_section_index, src_channel_index, src_control_id, src_asgn_type, dst_cluster_type, "
      "dst_cluster_type_index, dst_section_type, dst_section_index, dst_channel_index, "
      "dst_control_id, dst_asgn_type FROM routes ";
  // Live rows in order: Vox (r1, r6), Aux 1 (r2), Main (incoming only), Gtr (r5 twice).
  // Status comes back 0; an own-input source gets assignment type 1; r7,
  // whose source is no chainer, is not restored.
  EXPECT_EQ(Rows(path_, std::string(kColumns) + "WHERE id > 4 ORDER BY id"),
            "0|0|0|2|0|0|5|3|2|0|1|0|0|6|4\n"
            "0|0|0|-1|0|0|-1|1|2|0|1|3|0|6|4\n"
            "0|2|0|1|1|0|7|2|3|0|1|2|0|8|2\n"
            "0|0|1|3|0|0|9|1|0|1|3|1|0|9|1\n"
            "0|0|1|3|0|0|9|1|0|1|3|1|0|9|1\n");
  // The two rows that were never moved, ids 3 and 4, come through as they were; restored rows take
  // ids above 4.
  EXPECT_EQ(Rows(path_, std::string(kColumns) + "WHERE id <= 4 ORDER BY id"),
            "0|10|4|0|0|1|0|0|0|0|-1|-1|-1|-1|0\n0|3|0|0|0|0|0|0|11|2|0|0|0|0|0\n");
  EXPECT_EQ(Rows(path_, "SELECT name FROM chainer ORDER BY id"),
            "live Vox\nlive Aux 1\nlive Main\nlive Gtr\nlive Talkback\n");
  // The reverse drops snapshot_chainer but leaves the 6 internal_routes rows in place.
  EXPECT_EQ(Rows(path_, "SELECT count(*) FROM sqlite_master WHERE name = 'snapshot_chainer'"), "0\n");
  EXPECT_EQ(Rows(path_, "SELECT count(*) FROM internal_routes"), "6\n");
  EXPECT_EQ(IntegrityCheck(path_), "ok");
}

TEST_F(RoutesRedesign, ReverseSkipsRoutesOfMissingChainersAndMissingRows) {
  RunSteps(path_, {Upgrade_2_5_to_2_6});
  // Vox's live row names a routes row that is gone; Gtr's names no chainer.
  Exec(path_, "DROP TRIGGER update_snapshot_chainer_trigger;"
              "UPDATE snapshot_chainer SET internal_routes_id = 99 WHERE id = 11;"
              "UPDATE snapshot_chainer SET chainer_id = 77 WHERE id = 14;");
  RunSteps(path_, {restore_routes_from_internal_routes});
  // Only r2, from Aux 1 at track (2,0), comes back. Vox's r1 and r6 point at missing row 99, Gtr's
  // r5 has no chainer 77, and Main has only incoming routes.
  EXPECT_EQ(Rows(path_, "SELECT src_cluster_type, src_cluster_type_index FROM routes "
                        "WHERE id > 4 ORDER BY id"),
            "2|0\n");
  // Vox's chainer name still comes back even though its routes do not.
  EXPECT_EQ(Rows(path_, "SELECT name FROM chainer WHERE id = 1"), "live Vox\n");
}

TEST_F(RoutesRedesign, MoveFromOldestFormStoresRoutesWithTheirSourceOnly) {
  // Dropping snapshot_chainer gives the oldest form, from which move_routes_to_internal_routes
  // builds the table itself.
  Exec(path_, "DROP TABLE snapshot_chainer");
  RunSteps(path_, {move_routes_to_internal_routes});
  // Each route is stored once, under its source's track, with row ids in source-track order:
  // (0,0)=0, (0,1)=1, (2,0)=2, (7,0)=3. Track (3,0) starts no route, so it gets no row.
  EXPECT_EQ(Stored(path_, 0), E(Marked(kR1Src), kR1Dst) + ";" + E(Marked(kR6Src), kR6Dst));
  EXPECT_EQ(Stored(path_, 1), E(Marked(kR5Src), kR5Dst));  // a self route once
  EXPECT_EQ(Stored(path_, 2), E(Marked(kR2Src), kR2Dst));
  EXPECT_EQ(Stored(path_, 3), E(Marked(kR7Src), kR7Dst));
  // Again the counts match the 10 rows: 4+2+2+2+0. Row 3, r7's, has no chainer using it.
  EXPECT_EQ(Rows(path_, "SELECT id, ref_count FROM internal_routes ORDER BY id"),
            "-1|4\n0|2\n1|2\n2|2\n3|0\n");
  EXPECT_EQ(Rows(path_, "SELECT chainer_id, name, internal_routes_id FROM snapshot_chainer "
                        "WHERE snapshot_id = 1 ORDER BY chainer_id"),
            "1|Vox|0\n2|Aux 1|2\n3|Main|-1\n4|Gtr|1\n5|Talkback|-1\n");
  EXPECT_EQ(Rows(path_, "SELECT count(*) FROM snapshot_chainer"), "10\n");
  EXPECT_EQ(Rows(path_, "SELECT type, name FROM sqlite_master WHERE tbl_name = 'snapshot_chainer' "
                        "AND type != 'table' ORDER BY type, name"),
            "index|idx_snapshot_chainer_id\nindex|idx_snapshot_chainer_route\n"
            "index|idx_snapshot_chainer_snapshot_id\n"
            "trigger|delete_snapshot_chainer_trigger\ntrigger|insert_snapshot_chainer_trigger\n"
            "trigger|update_snapshot_chainer_trigger\n");
  EXPECT_EQ(Rows(path_, "SELECT id FROM routes ORDER BY id"), "3\n4\n");
  EXPECT_EQ(legacy_test::CheckDigestsWithOracle(path_, "internal_routes", "routes"), "ok 5");
  EXPECT_EQ(IntegrityCheck(path_), "ok");
}

// 2.5 -> 2.6 through the built library's walk, source untouched.
TEST_F(RoutesRedesign, StepThroughBuiltLibrary) {
  // Loads the built library for the test's life; Convert returns 1 when the conversion succeeds.
  legacy_test::BuiltGimbal gimbal;
  ASSERT_TRUE(gimbal.loaded());
  // The source's bytes are read before the call so they can be compared afterwards, showing the
  // conversion never wrote to the source.
  const std::string before = ko_test::ReadFileBytes(path_);
  const std::string target = dir_ + "/t.db";
  ASSERT_EQ(gimbal.Convert(path_, target, 2, 6), 1);
  EXPECT_EQ(ko_test::ReadFileBytes(path_), before);
  EXPECT_EQ(Rows(target, "SELECT schema_version_minor FROM info"), "6\n");
  // The built library's walk stores the same text for Main's row as the in-process step does.
  EXPECT_EQ(Stored(target, 3), E(kR2Src, Marked(kR2Dst)) + ";" + E(kR7Src, Marked(kR7Dst)));
  EXPECT_EQ(IntegrityCheck(target), "ok");
}

}  // namespace
