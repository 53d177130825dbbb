// The legacy library called alone by root, converting a 2.12 session to
// 2.18 in a private folder of its own, while a second party acts as another
// user would in the target's folder (writable by anyone, sticky or not) at
// every moment a name could matter: hard links to another user's file or
// links to a FIFO at the working file's names and its side files, or at the
// target's own side files; or the private folder's name given to a link to
// a folder of its own, or to folders already there. Nothing of anyone
// else's is written, created, truncated, given away or emptied, and no FIFO
// opened; nothing blocks; a success is a whole session at 2.18, a failure
// leaves the target as it was; and the next conversion onto the target,
// meeting the folders the second party left at private folders' names,
// converts. And the same beside the source, in a folder another user may
// write: whatever that user puts at the source's side names at any moment
// of the conversion, nothing of anyone else's is reached.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "legacy_session.h"
#include "legacy_step_runner.h"
#include "logged_commits.h"
#include "support/scratch.h"
#include "support/second_party.h"
#include "support/source_party.h"

extern "C" uint8_t QLR_ConvertSession(const char*, const char*, const char*, int32_t, int32_t);

namespace {

using ko_test::Attack;
using ko_test::When;
using legacy_test::InfoRow;

const char kApp[] = "com.korvo.mixer.orca";
const int kLoggedRows = 50;

void ExpectWholeSession(const std::string& target) {
  EXPECT_EQ(legacy_test::IntegrityCheck(target), "ok");
  EXPECT_EQ(legacy_test::Rows(target, "PRAGMA foreign_key_check"), "");
  EXPECT_EQ(legacy_test::ReadInfo(target, 0), (InfoRow{kApp, 2, 18}));
}

std::string CaseName(const ko_test::Trial& trial) {
  return std::string(ko_test::AttackName(trial.attack)) +
         (trial.stage.sticky ? ", in a sticky folder" : ", in a folder anyone may write");
}

TEST(LegacySecondParty, NothingOfAnyoneElsesIsReached) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as another user takes root";
  const std::string root = ko_test::ScratchDir();
  KO_SKIP_UNLESS_OTHERS_REACH(root);
  int n = 0;
  // The cases run side by side.
  std::vector<std::unique_ptr<ko_test::Trial>> trials;
  std::vector<ko_test::Convert> conversions;
  for (const bool sticky : {false, true}) {
    for (const Attack attack : ko_test::kAttacksAndNone) {
      // Unattacked, a conversion converts: once is enough.
      if (sticky && attack == Attack::kNone) continue;
      const std::string dir = root + "/case-" + std::to_string(++n);
      std::filesystem::create_directory(dir);
      trials.push_back(std::make_unique<ko_test::Trial>(dir, sticky, attack));
      ko_test::Trial& trial = *trials.back();
      ASSERT_TRUE(trial.stage.ready);
      const std::string source = dir + "/source.db";
      legacy_test::MakeFromFixture(source, "legacy_session_2_12.sql");
      legacy_test::MakeSession(trial.stage.target, 2, 10);
      conversions.push_back([source, target = trial.stage.target] {
        legacy_test::CapturedDebugOutput out;
        const int result = QLR_ConvertSession(source.c_str(), target.c_str(), kApp, 2, 18);
        std::string said;
        for (const std::string& line : out.lines()) said += line;
        return std::make_pair(result, said);
      });
      trial.Start(conversions.back());
    }
  }
  for (size_t i = 0; i < trials.size(); ++i) {
    SCOPED_TRACE(CaseName(*trials[i]));
    if (trials[i]->Finish()) ExpectWholeSession(trials[i]->stage.target);
    trials[i]->StartNext(conversions[i]);
  }
  for (const auto& trial : trials) {
    SCOPED_TRACE(CaseName(*trial) + ", the next conversion");
    if (trial->FinishNext()) ExpectWholeSession(trial->stage.target);
  }
}

// Another user acting beside the source at each moment of the legacy
// library's conversion (see support/source_party.h), from a rollback source
// and from one whose last commits are only in its log, each a test of its
// own that ctest runs beside the other: nothing of anyone else's is
// reached, nothing blocks, and a conversion that converts carries the whole
// source, its logged commits too. Each case's source and target are copies
// of ones made once.
class LegacySecondPartyBesideTheSource : public ::testing::TestWithParam<bool> {};

TEST_P(LegacySecondPartyBesideTheSource, NothingBesideTheSourceIsReached) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as another user takes root";
  const std::string root = ko_test::ScratchDir();
  KO_SKIP_UNLESS_OTHERS_REACH(root);
  const bool logged = GetParam();
  const std::string made = root + "/source-made";
  std::filesystem::create_directory(made);
  legacy_test::MakeFromFixture(made + "/source.db", "legacy_session_2_12.sql");
  if (logged) {
    ASSERT_TRUE(legacy_test::LeaveCommitsInLog(made + "/source.db", kLoggedRows));
  }
  const std::string made_target = root + "/target-made.db";
  legacy_test::MakeSession(made_target, 2, 10);
  const std::vector<ko_test::SourceAttack> attacks =
      ko_test::SourceAttacks({When::kFolderMade, When::kPrivateOpen});
  const size_t side_by_side = 16;
  int n = 0;
  const std::vector<ko_test::SourceCase> cases = ko_test::SourceCases(attacks);
  for (size_t first = 0; first < cases.size(); first += side_by_side) {
    std::vector<std::unique_ptr<ko_test::SourceTrial>> trials;
    for (size_t i = first; i < std::min(cases.size(), first + side_by_side); ++i) {
      const std::string dir = root + "/case-" + std::to_string(++n);
      std::filesystem::create_directory(dir);
      trials.push_back(
          std::make_unique<ko_test::SourceTrial>(dir, cases[i].sticky, cases[i].attack));
      ko_test::SourceTrial& trial = *trials.back();
      ASSERT_TRUE(trial.stage.ready);
      // The source with all that its maker left beside it.
      for (const std::string& name : ko_test::FilesIn(made))
        std::filesystem::copy_file(made + "/" + name, trial.stage.work + "/" + name);
      const std::string source = trial.stage.work + "/source.db";
      std::filesystem::copy_file(made_target, trial.target);
      trial.Start(source, [source, target = trial.target] {
        legacy_test::CapturedDebugOutput out;
        const int result = QLR_ConvertSession(source.c_str(), target.c_str(), kApp, 2, 18);
        std::string said;
        for (const std::string& line : out.lines()) said += line;
        return std::make_pair(result, said);
      });
    }
    for (const auto& trial : trials) {
      SCOPED_TRACE(std::string(logged ? "commits only in the log, " : "a rollback source, ") +
                   trial->Name());
      if (!trial->Finish()) continue;
      ExpectWholeSession(trial->target);
      if (logged) {
        EXPECT_EQ(legacy_test::LoggedRows(trial->target), std::to_string(kLoggedRows));
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(LegacySecondParty, LegacySecondPartyBesideTheSource,
                         ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "FromASourceWithCommitsOnlyInItsLog"
                                                         : "FromARollbackSource");
                         });

}  // namespace
