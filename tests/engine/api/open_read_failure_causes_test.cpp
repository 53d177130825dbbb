// An open or a read that fails is said as the error it met. Each road is
// run once for every open of a given file, or read of one, that it makes,
// that one call answered with EIO (ko_failing_stat --open, --read): the
// legacy library's look at the folder its caller lends it a working file
// in ("/proc/self/fd/N"), which is no replaced working file; a journal,
// whose open SQLite tries again read-only, which is no missing file; the
// source, whose failed reads SQLite takes for a corrupt file and says so in
// its own words. Every run either does what it was asked, or its first
// line names the error, on one line, and no false cause.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/api/failed_call_runs.h"
#include "engine/api/road_runs.h"
#include "support/failing_stat.h"

namespace {

struct Calls {
  const char* name;
  bool read;            // reads of the file, else opens of the path
  const char* pattern;  // the file's path
  // Words but the system's that name the error.
  std::vector<std::string> also_naming;
};

const Calls kLentFolderLooks{"LentFolderLooks", false, "/proc/self/fd/+([0-9])", {}};
const Calls kJournalOpens{"JournalOpens", false, "*-journal", {}};
// SQLite's words for the corruption it takes a failed read for.
const Calls kSourceReads{"SourceReads",
                         true,
                         "*/mixer.session",
                         {"database disk image is malformed", "Database is corrupted:"}};

struct Row {
  const Calls* calls;
  road_runs::Case road;
  std::string Name() const { return std::string(calls->name) + road.Name(); }
};

class OpenOrReadFailure : public ::testing::TestWithParam<Row> {};

TEST_P(OpenOrReadFailure, EachRunSucceedsOrNamesTheError) {
  const Row& row = GetParam();
  const std::string why_not = failed_call_runs::WhyNoFailingCalls();
  if (!why_not.empty()) GTEST_SKIP() << why_not;
  const Calls& calls = *row.calls;
  const failed_call_runs::Outcome outcome = failed_call_runs::RunEachFailure(
      row.road,
      [&calls](long nth, int error, const std::string& program) {
        return calls.read ? ko_test::FailingReadCommand(calls.pattern, nth, error, program)
                          : ko_test::FailingOpenCommand(calls.pattern, nth, error, program);
      },
      calls.also_naming, 8);
  // Some run failed, and was checked for what it said.
  EXPECT_GT(outcome.runs_failed, 0) << row.Name();
  RecordProperty("calls_failed", std::to_string(outcome.calls_failed));
}

std::vector<Row> Rows() {
  using namespace road_runs;
  return {
      {&kLentFolderLooks, {&kLegacyUp, &kOwn0755}},
      {&kJournalOpens, {&kMixerUp, &kOwn0755}},
      {&kJournalOpens, {&kLegacyUp, &kOwn0755}},
      {&kSourceReads, {&kMixerUp, &kOwn0755}},
  };
}

INSTANTIATE_TEST_SUITE_P(Roads, OpenOrReadFailure, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<Row>& info) {
                           return info.param.Name();
                         });

}  // namespace
