// A stat that fails is a failed stat, not a move. Each road is run once for
// every call of the stat family it makes, that one call answered with EIO
// (ko_failing_stat), in any of its processes and threads: the conversion
// and the query, on each of the roads the source is read by (through
// SQLite's VFS, raw in a thread of its own, in place, from a copy in the
// temporary folder, and from a log). Every run either does what it was
// asked, or its first line names the error; none says the source was moved
// or replaced, is missing or is being written, nor that a working file was
// replaced, and the source stays as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/api/failed_call_runs.h"
#include "engine/api/road_runs.h"
#include "support/failing_stat.h"

namespace {

using road_runs::Case;

bool MakeLoggedMixer316(const std::string& path) {
  return ko_test::CreateSession316(path) && ko_test::ExecSql(path, "PRAGMA journal_mode=WAL");
}

const road_runs::Road kLoggedMixerUp{"LoggedMixerUp", road_runs::Runs::kTool, "mixer.session",
                                     MakeLoggedMixer316, road_runs::kPavane, 3, 20};
const road_runs::Road kLoggedMixerStatus{"LoggedMixerStatus", road_runs::Runs::kStatus,
                                         "mixer.session", MakeLoggedMixer316,
                                         road_runs::kPavane, 3, 20};

class StatFailure : public ::testing::TestWithParam<Case> {};

TEST_P(StatFailure, EachRunSucceedsOrNamesTheError) {
  const Case& c = GetParam();
  if (c.place->needs_root() && geteuid() != 0) GTEST_SKIP() << "another user is staged: root only";
  const std::string why_not = failed_call_runs::WhyNoFailingCalls();
  if (!why_not.empty()) GTEST_SKIP() << why_not;
  const long failed = failed_call_runs::RunEachFailure(c, ko_test::FailingStatCommand, {}, 8)
                          .calls_failed;
  // Something was failed: a road makes dozens of such calls.
  EXPECT_GT(failed, 10) << c.Name();
  RecordProperty("calls_failed", std::to_string(failed));
}

std::vector<Case> Roads() {
  using namespace road_runs;
  return Cases({
      {&kMixerUp, {&kOwn0755, &kOthers1777}},
      {&kLoggedMixerUp, {&kOwn0755}},
      {&kMixerStatus, {&kOwn0755, &kOthers1777}},
      {&kLoggedMixerStatus, {&kOwn0755}},
  });
}

INSTANTIATE_TEST_SUITE_P(Roads, StatFailure, ::testing::ValuesIn(Roads()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return info.param.Name();
                         });

}  // namespace
