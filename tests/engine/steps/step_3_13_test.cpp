// Step 3.13: snapshots gain sync_tempo (off) and lose it again; ids,
// numbers, ext_id values and tempos stay.
#include <gtest/gtest.h>

#include "engine/steps/steps_3_13_to_3_20_support.h"
#include "support/scratch.h"

namespace steps_late_test {
namespace {

const char kSnapshotRows[] = "SELECT id, ext_id, number, name, note, info, tempo FROM snapshot ORDER BY id";

TEST(Step_3_13, UpgradeAddsSyncTempoOffAndKeepsEverySnapshot) {
  // SessionAtStepStart(14, …) builds the session as it stands just before step 14 runs. The
  // fixture has four snapshot rows, and the later row comparisons depend on that count.
  const std::string path = SessionAtStepStart(14, ko_test::ScratchDir());
  std::vector<std::string> before;
  {
    Db db(path);
    before = Rows(db.get(), kSnapshotRows);
    ASSERT_EQ(before.size(), 4u);
  }
  RunStep(path, 14, true);
  Db db(path);
  EXPECT_EQ(Columns(db.get(), "snapshot"),
            (std::vector<std::string>{"id", "ext_id", "number", "name", "note", "info", "tempo",
                                      "sync_tempo"}));
  // The query leaves out sync_tempo, so the same text works on both layouts. Comparing the whole
  // ordered vector catches any changed, lost or reordered row.
  EXPECT_EQ(Rows(db.get(), kSnapshotRows), before);
  // DISTINCT folds all four rows into one line, so the single "0" shows that each snapshot got the
  // off value.
  EXPECT_EQ(Rows(db.get(), "SELECT DISTINCT sync_tempo FROM snapshot"), std::vector<std::string>{"0"});
  // The constraints came along: ext_id stays unique and within 0..2047.
  EXPECT_NE(sqlite3_exec(db.get(), "INSERT INTO snapshot (id, ext_id, number) VALUES (50, 5, 50)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  // 2048 is one past the top of the range and 51 is a new id, so only the range check can reject
  // this insert.
  EXPECT_NE(sqlite3_exec(db.get(), "INSERT INTO snapshot (id, ext_id, number) VALUES (51, 2048, 51)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  EXPECT_FALSE(HasTable(db.get(), "NEW_snapshot"));
}

TEST(Step_3_13, DowngradeDropsSyncTempo) {
  const std::string path = SessionAtStepEnd(14, ko_test::ScratchDir());
  {
    Db db(path);
    // One row is switched on so the downgrade is shown to drop the column even when it holds a
    // non-default value.
    Exec(db.get(), "UPDATE snapshot SET sync_tempo=1 WHERE id=1");
  }
  RunStep(path, 14, false);
  Db db(path);
  EXPECT_EQ(Version(db.get()), "3.12.0.1");
  EXPECT_EQ(Columns(db.get(), "snapshot"),
            (std::vector<std::string>{"id", "ext_id", "number", "name", "note", "info", "tempo"}));
  EXPECT_EQ(One(db.get(), "SELECT count(*) FROM snapshot"), "4");
  // The downgrade must leave no table named OLD_snapshot behind.
  EXPECT_FALSE(HasTable(db.get(), "OLD_snapshot"));
}

}  // namespace
}  // namespace steps_late_test
