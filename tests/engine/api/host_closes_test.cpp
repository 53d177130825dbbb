// What a host closes is closed at once, even while a conversion in another
// of its threads waits on a source another process keeps locked for
// writing: the reader of a pipe whose write end the host closes sees its
// end, and another process's flock on a file the host held succeeds, well
// before the conversion gives up, in the source owner's folder and in one
// anyone may write, in a sandbox and outside one. The conversion is then
// refused in plain words, and leaves nothing beside the target.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/session_from_sql.h"
#include "engine/api/host_roads.h"
#include "support/acting_user.h"
#include "support/refusal_probe.h"
#include "support/refused_calls.h"
#include "support/scratch.h"
#include "support/shell_run.h"
#include "support/timed_shell.h"

namespace {

namespace fs = std::filesystem;
using ko_test::QueryText;
using ko_test::ShellQuoted;

// The close is seen at once. The bound leaves a loaded machine room and
// still lies far below the writer's wait, which a close held back until
// the conversion ends would take.
const long long kAtOnceMs = 1000;

using host_roads::Road;

const Road* const kRoads[] = {&host_roads::kMixerRoadUp, &host_roads::kLegacyLibraryAlone};

struct CloseCase {
  const Road* road;
  // The source is nobody's, in a 1777 folder of root's; else root's own in
  // a 0755 folder.
  bool others;
  const char* refusals;  // ko_refusing's names for the sandbox it runs in; null for none
};

std::vector<CloseCase> CloseCases() {
  std::vector<CloseCase> cases;
  for (const char* refusals : {static_cast<const char*>(nullptr), "sandbox-eperm"})
    for (const Road* road : kRoads)
      for (const bool others : {false, true}) cases.push_back({road, others, refusals});
  return cases;
}

std::string Name(const CloseCase& c) {
  return std::string(c.road->name) + (c.others ? "NobodysSourceIn1777" : "OwnSourceIn0755") +
         (c.refusals ? "Sandboxed" : "");
}
void PrintTo(const CloseCase& c, std::ostream* out) { *out << Name(c); }
std::string CloseCaseName(const ::testing::TestParamInfo<CloseCase>& info) {
  return Name(info.param);
}

// The host's "name value" lines, and all it wrote under "output".
std::map<std::string, std::string> RunHost(const CloseCase& c, const std::string& source,
                                           const std::string& target,
                                           const std::string& flock_file) {
  const std::string host = ShellQuoted(KO_CLOSES_HOST) + " " + ShellQuoted(c.road->library) +
                           " " + ShellQuoted(source) + " " + ShellQuoted(target) + " " +
                           c.road->app + " " + std::to_string(c.road->major) + " " +
                           std::to_string(c.road->minor) + " " + ShellQuoted(flock_file);
  ko_test::TimedShell shell(c.refusals ? ko_test::RefusingCommand(c.refusals, host) : host,
                            ko_test::kRootUser, 120);
  return ko_test::NamedLines(shell.Wait(), 120);
}

class HostCloses : public ::testing::TestWithParam<CloseCase> {};

TEST_P(HostCloses, WhatTheHostClosesWhileAConversionWaitsIsClosedAtOnce) {
  const CloseCase& c = GetParam();
  if (geteuid() != 0) {
    GTEST_SKIP() << "the source's owner and the host's folders need root";
  }
  if (c.refusals) {
    const ko_test::RefusalProbe probe = ko_test::ProbeRefusals(c.refusals);
    if (!probe.installed) GTEST_SKIP() << "no seccomp filter here: " << probe.said;
    ASSERT_EQ(probe.said, "") << "the filter " << c.refusals << " does not refuse as it should";
  }
  const std::string dir = ko_test::ScratchDir();
  // The locker runs as the source's owner.
  if (c.others) KO_SKIP_UNLESS_OTHERS_REACH(dir);
  const std::string folder = dir + "/source";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(chmod(folder.c_str(), c.others ? 01777 : 0755), 0);
  const std::string source = folder + "/x.session";
  ASSERT_TRUE(c.road->make_source(source));
  if (c.others) {
    ASSERT_EQ(chown(source.c_str(), ko_test::kNobodyUser.uid, ko_test::kNobodyUser.gid), 0);
  }
  const std::string source_bytes = ko_test::ReadFileBytes(source);
  const std::string out = dir + "/target";
  ASSERT_EQ(mkdir(out.c_str(), 0755), 0);
  const std::string target = out + "/target.session";

  std::map<std::string, std::string> said = RunHost(c, source, target, dir + "/held.lock");
  SCOPED_TRACE("the host said:\n" + said["output"]);
  ASSERT_EQ(said["locker"], "locked");
  ASSERT_EQ(said["opened"], "1") << "the conversion never opened the source";
  ASSERT_EQ(said["waiting"], "1")
      << "the conversion had returned before the host closed: it did not wait for the writer";

  const long long eof_after = std::atoll(said["eof_after_ms"].c_str());
  EXPECT_GE(eof_after, 0) << "the pipe's reader never saw its end";
  EXPECT_LT(eof_after, kAtOnceMs)
      << "the pipe's write end stayed open after the host closed it, until the conversion ended";
  const long long flock_after = std::atoll(said["flock_after_ms"].c_str());
  EXPECT_GE(flock_after, 0) << "the other process's flock never succeeded";
  EXPECT_LT(flock_after, kAtOnceMs)
      << "the host's flock stayed held after it closed the file, until the conversion ended";

  // Refused after its wait, in plain words, with nothing made.
  EXPECT_EQ(said["converted"], "0");
  EXPECT_NE(said["output"].find("locked for writing"), std::string::npos);
  EXPECT_EQ(said["output"].find("another program"), std::string::npos);
  EXPECT_EQ(ko_test::FilesIn(out), std::vector<std::string>{});
  EXPECT_EQ(said["locker_end"], "ok");
  EXPECT_EQ(ko_test::FilesIn(folder), std::vector<std::string>{"x.session"});
  EXPECT_EQ(ko_test::ReadFileBytes(source), source_bytes);
  EXPECT_EQ(QueryText(source, "PRAGMA integrity_check"), "ok");
  if (!HasFailure()) fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(SourceHost, HostCloses, ::testing::ValuesIn(CloseCases()),
                         CloseCaseName);

}  // namespace
