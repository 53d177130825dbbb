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

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/api/road_runs.h"
#include "support/failing_stat.h"

namespace {

using road_runs::Case;
using road_runs::Run;

bool MakeLoggedMixer316(const std::string& path) {
  return ko_test::CreateSession316(path) && ko_test::ExecSql(path, "PRAGMA journal_mode=WAL");
}

const road_runs::Road kLoggedMixerUp{"LoggedMixerUp", road_runs::Runs::kTool, "mixer.session",
                                     MakeLoggedMixer316, road_runs::kPavane, 3, 20};
const road_runs::Road kLoggedMixerStatus{"LoggedMixerStatus", road_runs::Runs::kStatus,
                                         "mixer.session", MakeLoggedMixer316,
                                         road_runs::kPavane, 3, 20};

// The host's first line, past its progress lines.
std::string FirstLine(const std::string& text) {
  size_t start = 0;
  while (text.compare(start, 9, "progress ") == 0 && text.find('\n', start) != std::string::npos)
    start = text.find('\n', start) + 1;
  return text.substr(start, text.find('\n', start) - start);
}

// What a run said and how it ended, checked: done as asked, or the error
// named first and no false cause anywhere in what the host said first.
void CheckRun(Run& run, long nth) {
  const ko_test::ShellOutcome o = run.shell->Wait();
  SCOPED_TRACE(run.name + ", stat call " + std::to_string(nth) + " failed, said:\n" + o.output);
  ASSERT_TRUE(o.ended) << "no end within its time";
  const std::string first = FirstLine(o.output);
  if (o.exit_code == 0) {
    if (run.road->runs == road_runs::Runs::kStatus)
      EXPECT_EQ(o.output.rfind(road_runs::kAnswer, 0), 0u);
    else
      ko_test::ExpectWholeSessionAt(run.target, run.road->app, run.road->major, run.road->minor);
  } else {
    // The program's loader and the library's are among the calls: a
    // failed load exits 127 or 2, and names the error too.
    EXPECT_NE(first.find(std::strerror(EIO)), std::string::npos) << "the error is not named";
  }
  for (const char* false_cause :
       {"moved", "replaced", "No such file", "being written", "another program is writing"})
    EXPECT_EQ(first.find(false_cause), std::string::npos) << "says " << false_cause;
  EXPECT_TRUE(ko_test::ReadFileBytes(run.source) == run.source_bytes) << "the source changed";
}

// Runs `c` with its 1st, 2nd, ... stat call failed, `side_by_side` at a
// time, until a run makes fewer calls than the one it was to fail; returns
// how many runs failed a call.
long RunEachFailure(const Case& c, size_t side_by_side) {
  const std::string root = ko_test::ScratchDir();
  long failed = 0;
  for (long first = 1;; first += static_cast<long>(side_by_side)) {
    std::vector<std::pair<long, std::unique_ptr<Run>>> runs;
    for (long nth = first; nth < first + static_cast<long>(side_by_side); ++nth) {
      const std::string dir = root + "/call-" + std::to_string(nth);
      std::filesystem::create_directory(dir);
      runs.emplace_back(nth, road_runs::Start(
                                 c, dir,
                                 [nth](const std::string& program) {
                                   return ko_test::FailingStatCommand(nth, EIO, program);
                                 },
                                 ""));
      if (!runs.back().second) {
        ADD_FAILURE() << c.Name() << ": call " << nth << " could not be set up";
        return failed;
      }
    }
    bool past_the_last = false;
    for (auto& [nth, run] : runs) {
      CheckRun(*run, nth);
      const std::string output = run->shell->Wait().output;
      if (ko_test::StatCallsWhenNoneFailed(output) >= 0)
        past_the_last = true;
      else
        ++failed;
    }
    if (past_the_last || ::testing::Test::HasFatalFailure()) return failed;
  }
}

class StatFailure : public ::testing::TestWithParam<Case> {};

TEST_P(StatFailure, EachRunSucceedsOrNamesTheError) {
  const Case& c = GetParam();
  if (c.place->needs_root() && geteuid() != 0) GTEST_SKIP() << "another user is staged: root only";
  // The filter's listener needs a kernel that hands calls to another
  // process (5.5); where none can be installed, the program says so.
  const ko_test::ShellOutcome probe =
      ko_test::TimedShell(ko_test::FailingStatCommand(1000000, EIO, "true")).Wait();
  if (probe.exit_code == 125) GTEST_SKIP() << probe.output;
  const long failed = RunEachFailure(c, 8);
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
