// Every road converts, and every query answers, in a process refused what
// container runtimes' default profiles and desktop sandboxes refuse: unshare
// (EPERM, or ENOSYS where a profile does not know it), setns and mount
// (EPERM), and clone3 (ENOSYS: threads start through clone, as the C
// library falls back to). Nothing a conversion needs may rest on them. The
// roads run as a user runs them, under ko_refusing: ko_convert, or a host of
// the legacy library's one export. The source is the test user's in its own
// folder (0755) and in one anyone may write (1777), another user's there
// (whose leaf that user may change), or a user's own, converted by it.
//
// And a fast copy refused with any error before its first byte
// (copy_file_range answering EPERM, as older container profiles answer calls
// they do not know, ENOSYS, EXDEV or EOPNOTSUPP) only means that the copy
// goes on by read and write: the roads that copy a source convert, and a
// query of a source in a folder anyone may write, which copies it into the
// temporary folder, answers.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/api/road_runs.h"
#include "support/refusal_probe.h"
#include "support/refused_calls.h"
#include "support/scratch.h"
#include "support/shell_run.h"

namespace {

using road_runs::Case;

// Runs `cases` side by side, each under the refusals `names`; skips where
// a filter cannot be installed.
void RunRefused(const std::string& names, const std::vector<Case>& cases) {
  const ko_test::RefusalProbe probe = ko_test::ProbeRefusals(names);
  if (!probe.installed) GTEST_SKIP() << "no seccomp filter here: " << probe.said;
  ASSERT_EQ(probe.said, "") << "the filter " << names << " does not refuse as it should";
  road_runs::RunCases(
      cases,
      [names](const std::string& program) { return ko_test::RefusingCommand(names, program); }, "",
      &road_runs::Check);
}

std::string ProfileName(const ::testing::TestParamInfo<const char*>& info) {
  std::string name;
  bool upper = true;
  for (const char* p = info.param; *p; ++p) {
    if (*p == '-' || *p == ',') {
      upper = true;
      continue;
    }
    name += upper ? char(std::toupper(static_cast<unsigned char>(*p))) : *p;
    upper = false;
  }
  return name;
}

// Every road, and the query, from each kind of place a source is in.
std::vector<Case> SandboxedCases() {
  using namespace road_runs;
  return Cases({
      {&kMixerUp, {&kOwn0755, &kOwn1777, &kOthers1777, &kAsUserIn1777}},
      {&kMixerDown, {&kOwn0755}},
      {&kLegacyDown, {&kOwn0755, &kOwn1777}},
      {&kLegacyUp, {&kOwn0755}},
      {&kLegacyLibraryAlone, {&kOwn0755, &kOwn1777, &kOthers1777}},
      {&kRackImport, {&kOwn0755, &kOwn1777}},
      {&kMixerStatus, {&kOwn0755, &kOwn1777, &kOthers1777, &kAsUserIn1777}},
      {&kLegacyStatus, {&kOwn0755, &kOwn1777}},
      {&kRackStatus, {&kOwn0755, &kOwn1777}},
  });
}

class Sandboxed : public ::testing::TestWithParam<const char*> {};

TEST_P(Sandboxed, EveryRoadConvertsAndEveryQueryAnswers) {
  RunRefused(GetParam(), SandboxedCases());
}

// The last leaves no thread a descriptor table of its own: another user's
// source is then read in the process's own.
INSTANTIATE_TEST_SUITE_P(SandboxedRoads, Sandboxed,
                         ::testing::Values("sandbox-eperm", "sandbox-enosys",
                                           "sandbox-eperm,close-range-eperm"),
                         ProfileName);

// The roads that copy a source, and a query that copies it to the
// temporary folder.
std::vector<Case> CopyingCases() {
  using namespace road_runs;
  return Cases({
      {&kMixerUp, {&kOwn0755, &kOwn1777}},
      {&kLegacyDown, {&kOwn0755}},
      {&kLegacyLibraryAlone, {&kOwn0755, &kOwn1777}},
      {&kRackImport, {&kOwn0755}},
      {&kMixerStatus, {&kOwn1777, &kOthers1777}},
  });
}

class FastCopyRefused : public ::testing::TestWithParam<const char*> {};

TEST_P(FastCopyRefused, TheCopyGoesOnByReadAndWrite) { RunRefused(GetParam(), CopyingCases()); }

// The last, as an older container profile has it, refuses both.
INSTANTIATE_TEST_SUITE_P(SandboxedRoads, FastCopyRefused,
                         ::testing::Values("copy-eperm", "copy-enosys", "copy-exdev",
                                           "copy-eopnotsupp", "sandbox-eperm,copy-eperm"),
                         ProfileName);

// A source in write-ahead-log mode whose log holds no frame is copied alone
// only under read mark 0 of its "-shm", which is opened in a thread with a
// table of its own, so that its close drops no lock of the host's. Where
// no thread can have one, a "-shm" beside the source refuses it, naming
// why; without a "-shm" no checkpoint can run, and it converts.
TEST(SandboxedWalSource, WithNoFrameAndAShmItIsRefusedWhereNoThreadHasATableOfItsOwn) {
  const char* const names = "sandbox-eperm,close-range-eperm";
  const ko_test::RefusalProbe probe = ko_test::ProbeRefusals(names);
  if (!probe.installed) GTEST_SKIP() << "no seccomp filter here: " << probe.said;
  ASSERT_EQ(probe.said, "");
  const struct {
    const char* name;
    bool shm;
  } cases[] = {{"a -shm beside it", true}, {"no -shm", false}};
  const std::string dir = ko_test::ScratchDir();
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = dir + "/wal" + std::to_string(++n) + ".session";
    const std::string target = dir + "/target" + std::to_string(n) + ".session";
    ASSERT_TRUE(road_runs::MakeMixer316(source));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(source.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA user_version = 0;", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    // Its last connection leaves neither log nor -shm; one that leaves a
    // -shm is another's still open, or one that did not end cleanly.
    ASSERT_EQ(sqlite3_close(db), SQLITE_OK);
    ASSERT_FALSE(std::filesystem::exists(source + "-wal"));
    if (c.shm) std::ofstream(source + "-shm").close();
    const std::string bytes = ko_test::ReadFileBytes(source);
    const ko_test::ShellRun run = ko_test::RunShell(ko_test::RefusingCommand(
        names, ko_test::ShellQuoted(KO_CONVERT_TOOL) + " -- " + ko_test::ShellQuoted(source) +
                   " " + ko_test::ShellQuoted(target) + " " + road_runs::kPavane +
                   " 3 20 2>&1"));
    if (c.shm) {
      EXPECT_EQ(run.exit_code, 1) << run.output;
      EXPECT_NE(run.output.find("no thread could be started to read it"), std::string::npos)
          << run.output;
      EXPECT_FALSE(std::filesystem::exists(target));
    } else {
      EXPECT_EQ(run.exit_code, 0) << run.output;
    }
    EXPECT_TRUE(ko_test::ReadFileBytes(source) == bytes);
  }
}

}  // namespace
