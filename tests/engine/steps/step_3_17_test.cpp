// Step 3.17 writes its version and nothing else, in both directions.
#include <gtest/gtest.h>

#include "engine/steps/steps_3_13_to_3_20_support.h"
#include "support/scratch.h"

namespace steps_late_test {
namespace {

TEST(Step_3_17, ChangesOnlyTheVersion) {
  // The session and both RunStep calls use chain index 18, so all three must change together if
  // the step chain is renumbered.
  const std::string path = SessionAtStepStart(18, ko_test::ScratchDir());
  std::map<std::string, std::string> before;
  {
    Db db(path);
    before = Dump(db.get());
  }
  RunStep(path, 18, true);
  {
    Db db(path);
    EXPECT_EQ(Version(db.get()), "3.17.0.0");
    EXPECT_EQ(One(db.get(), "SELECT application_type || '|' || session_notes FROM info"),
              "com.korvo.mixer.pavane|example session");
    std::map<std::string, std::string> after = Dump(db.get());
    // The info row is the one place the step may change, so it is removed from both dumps and
    // every other table must then match row for row.
    after.erase("info");
    before.erase("info");
    EXPECT_EQ(after, before);
  }
  RunStep(path, 18, false);
  Db db(path);
  EXPECT_EQ(Version(db.get()), "3.16.0.2");
  EXPECT_EQ(One(db.get(), "SELECT count(*) FROM info"), "1");
}

}  // namespace
}  // namespace steps_late_test
