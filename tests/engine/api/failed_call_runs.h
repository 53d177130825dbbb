// A road run once for each call of one kind it makes, that one call
// answered with EIO (ko_failing_stat), in any of its processes and threads.
// Every run either does what it was asked, or its first line names the
// error, on one line; none says the source was moved or replaced, is
// missing or is being written, nor that a working file was replaced, and
// the source stays as it was.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/api/road_runs.h"
#include "support/failing_stat.h"

namespace failed_call_runs {

// The shell words that run `program` with its `nth` call of the kind
// failed with `error`.
using Failing = std::function<std::string(long nth, int error, const std::string& program)>;

// What failing each call came to.
struct Outcome {
  long calls_failed = 0;  // runs that had a call failed
  long runs_failed = 0;   // runs that ended in failure
};

// The host's first line, past its progress lines.
inline std::string FirstLine(const std::string& text) {
  size_t start = 0;
  while (text.compare(start, 9, "progress ") == 0 && text.find('\n', start) != std::string::npos)
    start = text.find('\n', start) + 1;
  return text.substr(start, text.find('\n', start) - start);
}

// What a run said and how it ended, checked: done as asked, or the error
// named first (by the system's words, or one of `also_naming`) and no false
// cause anywhere in what the host said first. *failed: whether it failed.
inline void CheckRun(road_runs::Run& run, long nth, const std::vector<std::string>& also_naming,
                     bool* failed) {
  const ko_test::ShellOutcome o = run.shell->Wait();
  SCOPED_TRACE(run.name + ", call " + std::to_string(nth) + " failed, said:\n" + o.output);
  *failed = o.exit_code != 0;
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
    bool named = first.find(std::strerror(EIO)) != std::string::npos;
    for (const std::string& words : also_naming)
      named = named || first.find(words) != std::string::npos;
    EXPECT_TRUE(named) << "the error is not named";
  }
  for (const char* false_cause :
       {"moved", "replaced", "No such file", "being written", "another program is writing"})
    EXPECT_EQ(first.find(false_cause), std::string::npos) << "says " << false_cause;
  // A terminal would write what follows a carriage return over the line.
  EXPECT_EQ(first.find('\r'), std::string::npos) << "a carriage return in the first line";
  EXPECT_TRUE(ko_test::ReadFileBytes(run.source) == run.source_bytes) << "the source changed";
}

// Runs `c` with its 1st, 2nd, ... call of the kind failed, `side_by_side`
// at a time, until a run makes fewer calls than the one it was to fail.
inline Outcome RunEachFailure(const road_runs::Case& c, const Failing& failing,
                              const std::vector<std::string>& also_naming, size_t side_by_side) {
  const std::string root = ko_test::ScratchDir();
  Outcome outcome;
  for (long first = 1;; first += static_cast<long>(side_by_side)) {
    std::vector<std::pair<long, std::unique_ptr<road_runs::Run>>> runs;
    for (long nth = first; nth < first + static_cast<long>(side_by_side); ++nth) {
      const std::string dir = root + "/call-" + std::to_string(nth);
      std::filesystem::create_directory(dir);
      runs.emplace_back(nth, road_runs::Start(
                                 c, dir,
                                 [nth, &failing](const std::string& program) {
                                   return failing(nth, EIO, program);
                                 },
                                 ""));
      if (!runs.back().second) {
        ADD_FAILURE() << c.Name() << ": call " << nth << " could not be set up";
        return outcome;
      }
    }
    bool past_the_last = false;
    for (auto& [nth, run] : runs) {
      bool failed = false;
      CheckRun(*run, nth, also_naming, &failed);
      if (failed) ++outcome.runs_failed;
      const std::string output = run->shell->Wait().output;
      if (ko_test::CallsWhenNoneFailed(output) >= 0)
        past_the_last = true;
      else
        ++outcome.calls_failed;
    }
    if (past_the_last || ::testing::Test::HasFatalFailure()) return outcome;
  }
}

// Whether ko_failing_stat can run here: its filter's listener needs a
// kernel that hands calls to another process (5.5). Empty when it can,
// else what it said.
inline std::string WhyNoFailingCalls() {
  const ko_test::ShellOutcome probe =
      ko_test::TimedShell(ko_test::FailingStatCommand(1000000, EIO, "true")).Wait();
  return probe.exit_code == 125 ? probe.output : std::string();
}

}  // namespace failed_call_runs
