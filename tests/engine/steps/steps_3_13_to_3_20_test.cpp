// Steps 3.13, 3.14 and 3.17 to 3.20 as the manager sees them (registered
// chain index, versions, weight) and each one's round trip: up, down and up
// again, with SQLite's checks after every direction.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/steps/steps_3_13_to_3_20_support.h"
#include "engine/steps/step_registry.h"
#include "support/scratch.h"

namespace steps_late_test {
namespace {

struct StepCase {
  int chain_index;
  const char* class_name;
  const char* low;
  const char* high;
  // Tables whose rows the step changes for good on a round trip (compared
  // without rows after up and down; their content has tests of its own).
  std::set<std::string> changed_by_round_trip;
  // Tables whose rows differ between the first and the second upgrade.
  std::set<std::string> changed_by_downgrade;
  // An index the downgrade writes that sessions taken up the chain never
  // had (dropped before the round trip's comparison).
  const char* index_added_by_downgrade = nullptr;
};

const StepCase kSteps[] = {
    {14, "CConverter_3_13", "3.12.0.1", "3.13.0.1", {}, {}},
    {15, "CConverter_3_14", "3.13.0.1", "3.14.0.1", {"mixer_settings", "routes"}, {}},
    {18, "CConverter_3_17", "3.16.0.2", "3.17.0.0", {}, {}},
    {19, "CConverter_3_18", "3.17.0.0", "3.18.0.1", {}, {}},
    {20, "CConverter_3_19", "3.18.0.1", "3.19.0.4", {"mixer_settings", "device", "device_channel_info"},
     {"device", "device_channel_info"}},
    {21, "CConverter_3_20", "3.19.0.4", "3.20.0.6", {"snapshot_plugin", "snapshot_assignment"},
     {"snapshot_assignment"}, "idx_snapshot_plugin__plug_id__setup_type_id__snapshot_id"},
};

class LateStep : public ::testing::TestWithParam<StepCase> {};

TEST_P(LateStep, IsRegisteredWithItsVersionsAndWeight) {
  const StepCase& c = GetParam();
  int found = 0;
  for (const StepRegistration& registration : StepRegistry::Global().Steps()) {
    if (registration.chain_index != c.chain_index) continue;
    ++found;
    EXPECT_STREQ(registration.class_name, c.class_name);
    NullSessionInfo info;
    mixer_session::SqliteConection connection;
    std::unique_ptr<CConverterBase> step(registration.factory(&connection, &info));
    EXPECT_EQ(step->GetChainIndex(), c.chain_index);
    EXPECT_EQ(step->GetRequiredAppType(), 0);
    EXPECT_EQ(step->GetProgressWeight(), 1);
    StepVersions versions = step->GetVersions();
    EXPECT_STREQ(versions.low.FormatText(), c.low);
    EXPECT_STREQ(versions.high.FormatText(), c.high);
  }
  EXPECT_EQ(found, 1);
}

TEST_P(LateStep, RoundTripRestoresTheSessionAndEveryDirectionIsIntact) {
  const StepCase& c = GetParam();
  const std::string path = SessionAtStepStart(c.chain_index, ko_test::ScratchDir());
  std::map<std::string, std::string> before;
  {
    Db db(path);
    ASSERT_EQ(Version(db.get()), c.low);
    ExpectIntact(db.get());
    before = Dump(db.get(), c.changed_by_round_trip);
  }

  RunStep(path, c.chain_index, true);
  std::map<std::string, std::string> up;
  {
    Db db(path);
    EXPECT_EQ(Version(db.get()), c.high);
    ExpectIntact(db.get());
    up = Dump(db.get(), c.changed_by_downgrade);
  }

  RunStep(path, c.chain_index, false);
  {
    Db db(path);
    EXPECT_EQ(Version(db.get()), c.low);
    ExpectIntact(db.get());
    if (c.index_added_by_downgrade) Exec(db.get(), std::string("DROP INDEX ") + c.index_added_by_downgrade);
    std::map<std::string, std::string> down = Dump(db.get(), c.changed_by_round_trip);
    down.erase("info");
    before.erase("info");
    EXPECT_EQ(down, before);
  }

  RunStep(path, c.chain_index, true);
  {
    Db db(path);
    EXPECT_EQ(Version(db.get()), c.high);
    ExpectIntact(db.get());
    EXPECT_EQ(Dump(db.get(), c.changed_by_downgrade), up);
  }
}

// The version write is the body's last statement; when it fails, the whole
// step must roll back. (The downgrade of 3.19 commits in the middle and has
// its own test.)
TEST_P(LateStep, FailureAtTheVersionWriteRollsBackTheWholeStep) {
  const StepCase& c = GetParam();
  for (const bool upgrade : {true, false}) {
    if (!upgrade && c.chain_index == 20) continue;
    SCOPED_TRACE(upgrade ? "upgrade" : "downgrade");
    const std::string folder = ko_test::ScratchDir() + (upgrade ? "/up" : "/down");
    std::filesystem::create_directories(folder);
    const std::string path =
        upgrade ? SessionAtStepStart(c.chain_index, folder) : SessionAtStepEnd(c.chain_index, folder);
    std::map<std::string, std::string> before;
    std::string version;
    {
      Db db(path);
      Exec(db.get(),
           "CREATE TRIGGER refuse_version BEFORE UPDATE ON info "
           "BEGIN SELECT RAISE(ABORT, 'version refused'); END");
      before = Dump(db.get());
      version = Version(db.get());
    }
    EXPECT_THROW(RunStep(path, c.chain_index, upgrade), mixer_session::sqlite_stmt_error);
    Db db(path);
    EXPECT_EQ(Version(db.get()), version);
    EXPECT_EQ(Dump(db.get()), before);
    Exec(db.get(), "DROP TRIGGER refuse_version");
    ExpectIntact(db.get());
  }
}

INSTANTIATE_TEST_SUITE_P(Steps, LateStep, ::testing::ValuesIn(kSteps),
                         [](const ::testing::TestParamInfo<StepCase>& info) {
                           return std::string(info.param.class_name);
                         });

}  // namespace
}  // namespace steps_late_test
