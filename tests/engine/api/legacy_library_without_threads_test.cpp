// Where no thread can start, the legacy library called alone converts:
// reading its source starts no thread or process it can do without. A host
// of the library's export, run by a user other than root (whom the limit
// does not hold), lowers its limit on processes (RLIMIT_NPROC) to one, the
// one it is, and first makes sure that neither a thread nor a process can
// start (both answer EAGAIN), so a run that converts proves the point. The
// source is the user's own, in its own folder (0755) and in one anyone may
// write (1777), with nothing refused and in a sandbox that refuses unshare
// too.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/api/road_runs.h"
#include "support/refusal_probe.h"
#include "support/refused_calls.h"

namespace {

using road_runs::Case;

// The run's host could start no thread nor process, then converted.
void CheckWithoutThreads(road_runs::Run& run) {
  const ko_test::ShellOutcome o = run.shell->Wait();
  EXPECT_EQ(o.output.find("no limit:"), std::string::npos)
      << run.name << ": a thread or process could still start, which proves nothing:\n"
      << o.output;
  road_runs::Check(run);
}

// Root is not held by the limit: run as root, the test has another user
// convert its own source.
std::vector<Case> ThreadlessCases() {
  using namespace road_runs;
  if (geteuid() != 0) return Cases({{&kLegacyLibraryAlone, {&kOwn0755, &kOwn1777}}});
  return Cases({{&kLegacyLibraryAlone, {&kAsUserIn0755, &kAsUserIn1777}}});
}

TEST(LegacyLibraryWithoutThreads, ConvertsWhereNoThreadCanStart) {
  road_runs::RunCases(ThreadlessCases(), road_runs::Unwrapped, "--no-thread", &CheckWithoutThreads);
}

TEST(LegacyLibraryWithoutThreads, ConvertsWhereNoThreadCanStartInASandbox) {
  const ko_test::RefusalProbe probe = ko_test::ProbeRefusals("sandbox-eperm");
  if (!probe.installed) GTEST_SKIP() << "no seccomp filter here: " << probe.said;
  ASSERT_EQ(probe.said, "") << "the filter does not refuse as it should";
  road_runs::RunCases(
      ThreadlessCases(),
      [](const std::string& program) { return ko_test::RefusingCommand("sandbox-eperm", program); },
      "--no-thread", &CheckWithoutThreads);
}

}  // namespace
