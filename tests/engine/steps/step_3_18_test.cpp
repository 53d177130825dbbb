// Step 3.18: chainers join processing group 0 (Main) of a new table; going
// down, the column and the table go.
#include <gtest/gtest.h>

#include "engine/steps/steps_3_13_to_3_20_support.h"
#include "support/scratch.h"

namespace steps_late_test {
namespace {

// Lists every chainer column the step must leave alone, ordered by obj_id so row lists compare
// element by element; tss_processing_group is left out because only the upgrade adds it.
const char kChainerRows[] =
    "SELECT obj_id, num_inputs, num_outputs, input_stem_format, output_stem_format FROM chainer ORDER BY obj_id";

TEST(Step_3_18, UpgradePutsEveryChainerIntoTheMainGroup) {
  const std::string path = SessionAtStepStart(19, ko_test::ScratchDir());
  std::vector<std::string> chainers;
  {
    Db db(path);
    chainers = Rows(db.get(), kChainerRows);
  }
  RunStep(path, 19, true);
  Db db(path);
  // Four groups, ids 0 to 3, are expected after the upgrade, with 0 named Main.
  EXPECT_EQ(Rows(db.get(), "SELECT id, name FROM tss_processing_group ORDER BY id"),
            (std::vector<std::string>{"0|Main", "1|Group-1", "2|Group-2", "3|Group-3"}));
  EXPECT_EQ(Rows(db.get(), kChainerRows), chainers);
  EXPECT_EQ(Rows(db.get(), "SELECT DISTINCT tss_processing_group FROM chainer"),
            std::vector<std::string>{"0"});
  // Both foreign keys of chainer must cascade on delete and on update; ordering by the from column
  // fixes the order of the two rows.
  EXPECT_EQ(Rows(db.get(), "SELECT \"table\", \"from\", on_delete, on_update FROM pragma_foreign_key_list('chainer') "
                           "ORDER BY \"from\""),
            (std::vector<std::string>{"object|obj_id|CASCADE|CASCADE",
                                      "tss_processing_group|tss_processing_group|CASCADE|CASCADE"}));
  // The plugs still find their chainers through the renamed table.
  EXPECT_EQ(One(db.get(), "SELECT \"table\" || '.' || \"to\" FROM pragma_foreign_key_list('plug')"),
            "chainer.obj_id");
  // The work table used while rebuilding chainer must be gone once the step ends.
  EXPECT_FALSE(HasTable(db.get(), "NEW_chainer"));
}

TEST(Step_3_18, DowngradeDropsTheColumnAndTheTable) {
  const std::string path = SessionAtStepEnd(19, ko_test::ScratchDir());
  std::vector<std::string> chainers;
  {
    Db db(path);
    // Moving chainer 12 off group 0 shows the downgrade drops the column whatever value it holds,
    // while the other chainer columns come back unchanged.
    Exec(db.get(), "UPDATE chainer SET tss_processing_group=3 WHERE obj_id=12");
    chainers = Rows(db.get(), kChainerRows);
  }
  RunStep(path, 19, false);
  Db db(path);
  EXPECT_EQ(Version(db.get()), "3.17.0.0");
  // The group table goes together with the column that referred to it.
  EXPECT_FALSE(HasTable(db.get(), "tss_processing_group"));
  EXPECT_EQ(Columns(db.get(), "chainer"),
            (std::vector<std::string>{"obj_id", "num_inputs", "num_outputs", "input_stem_format",
                                      "output_stem_format"}));
  EXPECT_EQ(Rows(db.get(), kChainerRows), chainers);
}

}  // namespace
}  // namespace steps_late_test
