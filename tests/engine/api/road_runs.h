// Each road a session may take, run as a user runs it: ko_convert (the
// mixer road, the legacy road through Ferrule, the rack import, the
// compatibility query) or a host of one export (the legacy library alone),
// started by the shell as a given user, under a wrapper such as ko_refusing,
// with its source in a folder of a given mode and owner. What it must come
// to: a whole session at the version asked for, or the query's answer, with
// the source and its folder as they were and nothing left in the temporary
// folder.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/session_from_sql.h"
#include "fixtures/whole_session.h"
#include "support/acting_user.h"
#include "support/scratch.h"
#include "support/shell_run.h"
#include "support/source_names.h"
#include "support/timed_shell.h"

namespace road_runs {

inline constexpr char kPavane[] = "com.korvo.mixer.pavane";
inline constexpr char kOrca[] = "com.korvo.mixer.orca";
inline constexpr char kRack[] = "com.korvo.mixer.TCTS";
inline constexpr char kAnswer[] = "supported: yes\nneeds conversion: yes\n";

// How a road is run.
enum class Runs {
  kTool,                // ko_convert SOURCE TARGET ...
  kStatus,              // ko_convert --status SOURCE ...
  kLegacyLibraryAlone,  // the legacy library's export, called by a host of its own
};

struct Road {
  const char* name;
  Runs runs;
  const char* leaf;  // the source's name
  bool (*make_source)(const std::string& path);
  const char* app;
  int major, minor;
};

inline bool MakeMixer316(const std::string& path) { return ko_test::CreateSession316(path); }
inline bool MakeOrca316(const std::string& path) { return ko_test::CreateSession316(path, kOrca); }
inline bool MakeOrca212(const std::string& path) { return ko_test::CreateLegacySession212(path); }
inline bool CopyRackSession(const std::string& path) {
  std::error_code error;
  return std::filesystem::copy_file(ko_test::FixturePath("rack_session_small.tcxs"), path, error);
}

inline const Road kMixerUp{"MixerUp", Runs::kTool, "mixer.session", MakeMixer316, kPavane, 3, 20};
inline const Road kMixerDown{"MixerDown", Runs::kTool, "mixer.session", MakeMixer316,
                             kPavane, 3, 12};
// Sessions below 2.18 go through the legacy library on Ferrule's road.
inline const Road kLegacyDown{"LegacyDown", Runs::kTool, "orca.session", MakeOrca316, kOrca, 2, 12};
inline const Road kLegacyUp{"LegacyUp", Runs::kTool, "orca.session", MakeOrca212, kOrca, 3, 20};
inline const Road kLegacyLibraryAlone{"LegacyLibraryAlone", Runs::kLegacyLibraryAlone,
                                      "orca.session", MakeOrca212, kOrca, 2, 18};
inline const Road kRackImport{"RackImport", Runs::kTool, "show.tcxs", CopyRackSession,
                              kRack, 3, 20};
inline const Road kMixerStatus{"MixerStatus", Runs::kStatus, "mixer.session", MakeMixer316,
                               kPavane, 3, 20};
inline const Road kLegacyStatus{"LegacyStatus", Runs::kStatus, "orca.session", MakeOrca212,
                                kOrca, 3, 20};
inline const Road kRackStatus{"RackStatus", Runs::kStatus, "show.tcxs", CopyRackSession,
                              kRack, 3, 20};

// The user the tests run as.
inline ko_test::User TestUser() { return {geteuid(), getegid()}; }

// Where the source is and who runs the road: the source is `owner`'s, in
// a folder of exactly `mode`: a sticky one anyone may write (1777) is the
// test user's (root's, as /tmp is), any other the source owner's own. The
// target's folder and the temporary folder are the runner's.
struct Place {
  const char* name;
  mode_t mode;
  bool owner_is_other;   // the source is another user's (nobody's), else the test user's
  bool runner_is_other;  // that other user runs the road, else the test user
  // True where another user is staged: only root can.
  bool needs_root() const { return owner_is_other || runner_is_other; }
  ko_test::User owner() const { return owner_is_other ? ko_test::kNobodyUser : TestUser(); }
  ko_test::User runner() const { return runner_is_other ? ko_test::kNobodyUser : TestUser(); }
};

inline const Place kOwn0755{"In0755", 0755, false, false};
inline const Place kOwn1777{"In1777", 01777, false, false};
inline const Place kOthers1777{"OtherUsersIn1777", 01777, true, false};
inline const Place kAsUserIn0755{"AsItsUserIn0755", 0755, true, true};
inline const Place kAsUserIn1777{"AsItsUserIn1777", 01777, true, true};

struct Case {
  const Road* road;
  const Place* place;
  std::string Name() const { return std::string(road->name) + place->name; }
};

// A table of cases: each road from each of its places.
inline std::vector<Case> Cases(
    const std::vector<std::pair<const Road*, std::vector<const Place*>>>& rows) {
  std::vector<Case> cases;
  for (const auto& [road, places] : rows)
    for (const Place* place : places) cases.push_back({road, place});
  return cases;
}

// One road's run: started at once, checked by Check().
struct Run {
  std::string name;
  const Road* road = nullptr;
  std::string folder, source, target, temp;
  std::string source_bytes;
  std::vector<std::string> beside;  // what the source's folder held
  std::unique_ptr<ko_test::TimedShell> shell;
};

// The legacy road finds the built legacy library in the data folder it is
// built into.
inline std::string DataFolder() {
  return std::filesystem::path(KO_GIMBAL_SO).parent_path().parent_path().parent_path().string();
}

// Puts a program's shell words under a wrapper (ko_refusing, say): the
// words of the command that runs it.
using Wrap = std::function<std::string(const std::string& program)>;

inline std::string Unwrapped(const std::string& program) { return program; }

// The command that runs `road` on `source` into `target`, its program
// under `wrap`, with `temp` the temporary folder. `host_options` go to the
// host of the legacy library alone.
inline std::string RoadCommand(const Road& road, const std::string& source,
                               const std::string& target, const std::string& temp, const Wrap& wrap,
                               const std::string& host_options) {
  using ko_test::ShellQuoted;
  const std::string request =
      std::string(road.app) + " " + std::to_string(road.major) + " " + std::to_string(road.minor);
  std::string program;
  switch (road.runs) {
    case Runs::kTool:
      program = ShellQuoted(KO_CONVERT_TOOL) + " -- " + ShellQuoted(source) + " " +
                ShellQuoted(target) + " " + request;
      break;
    case Runs::kStatus:
      program =
          ShellQuoted(KO_CONVERT_TOOL) + " --status -- " + ShellQuoted(source) + " " + request;
      break;
    case Runs::kLegacyLibraryAlone:
      program = ShellQuoted(KO_EXPORT_HOST) + " " + host_options + " " + ShellQuoted(KO_GIMBAL_SO) +
                " " + ShellQuoted(source) + " " + ShellQuoted(target) + " " + request;
      break;
  }
  return "unset SQLITE_TMPDIR; TMPDIR=" + ShellQuoted(temp) +
         " ProgramData=" + ShellQuoted(DataFolder()) + " exec " + wrap(program);
}

// Stages `c` in `dir` and starts its run: the source made, given to its
// owner, its folder given its mode, then the road run as the runner, its
// program under `wrap`.
inline std::unique_ptr<Run> Start(const Case& c, const std::string& dir, const Wrap& wrap,
                                  const std::string& host_options, int seconds = 120) {
  auto run = std::make_unique<Run>();
  run->name = c.Name();
  run->road = c.road;
  run->folder = dir + "/source";
  run->source = run->folder + "/" + c.road->leaf;
  const std::string out = dir + "/out";
  run->target = out + "/target.session";
  run->temp = dir + "/tmp";
  const ko_test::User owner = c.place->owner(), runner = c.place->runner();
  const ko_test::User folder_owner = c.place->mode & S_ISVTX ? TestUser() : owner;
  bool ok = mkdir(run->folder.c_str(), 0700) == 0 && mkdir(out.c_str(), 0700) == 0 &&
            mkdir(run->temp.c_str(), 0700) == 0 && chmod(dir.c_str(), 0755) == 0 &&
            c.road->make_source(run->source);
  for (const std::string& name : ko_test::FilesIn(run->folder))
    ok = ok && chown((run->folder + "/" + name).c_str(), owner.uid, owner.gid) == 0;
  ok = ok && chown(run->folder.c_str(), folder_owner.uid, folder_owner.gid) == 0 &&
       chmod(run->folder.c_str(), c.place->mode) == 0 &&
       chown(out.c_str(), runner.uid, runner.gid) == 0 &&
       chown(run->temp.c_str(), runner.uid, runner.gid) == 0;
  if (!ok) return nullptr;
  run->source_bytes = ko_test::ReadFileBytes(run->source);
  run->beside = ko_test::FilesIn(run->folder);
  run->shell = std::make_unique<ko_test::TimedShell>(
      RoadCommand(*c.road, run->source, run->target, run->temp, wrap, host_options), runner,
      seconds);
  return run;
}

// The run converted (a whole session at the version asked for) or
// answered, and left the source, its folder and the temporary folder as
// they were.
inline void Check(Run& run) {
  const ko_test::ShellOutcome o = run.shell->Wait();
  SCOPED_TRACE(run.name + " said:\n" + o.output);
  ASSERT_TRUE(o.ended) << run.name << ": no end within its time";
  EXPECT_EQ(o.exit_code, 0) << run.name;
  // Where it fails, it names a cause a user can act on, not the means.
  if (o.exit_code != 0) {
    for (const char* means : {"thread", "descriptor table", "descriptors of its own"})
      EXPECT_EQ(o.output.find(means), std::string::npos) << run.name << " speaks of " << means;
  }
  switch (run.road->runs) {
    case Runs::kStatus:
      EXPECT_EQ(o.output, kAnswer) << run.name;
      break;
    case Runs::kLegacyLibraryAlone:
      EXPECT_NE(o.output.find("converted 1\n"), std::string::npos) << run.name;
      [[fallthrough]];
    case Runs::kTool:
      if (o.exit_code == 0)
        ko_test::ExpectWholeSessionAt(run.target, run.road->app, run.road->major, run.road->minor);
      break;
  }
  EXPECT_TRUE(ko_test::ReadFileBytes(run.source) == run.source_bytes)
      << run.name << ": the source changed";
  EXPECT_EQ(ko_test::FilesIn(run.folder), run.beside) << run.name << ": beside the source";
  EXPECT_EQ(ko_test::FilesIn(run.temp), std::vector<std::string>())
      << run.name << ": left in the temporary folder";
}

// Runs `cases` side by side, each checked by `check`; where the test is not
// root, leaves out the cases that need another user, and says which. Where
// the other user could not reach the build's programs or the scratch
// folder, the cases it runs are left out, and the test skipped once the
// others ran.
inline void RunCases(const std::vector<Case>& cases, const Wrap& wrap,
                     const std::string& host_options, void (*check)(Run&)) {
  std::vector<std::function<std::unique_ptr<Run>(const std::string&)>> starts;
  std::string left_out;
  ko_test::OtherUserCases others(ko_test::ScratchDir());
  for (const Case& c : cases) {
    if (c.place->needs_root() && geteuid() != 0) {
      left_out += " " + c.Name();
      continue;
    }
    if (c.place->runner_is_other && !others.MayRun(c.Name())) continue;
    starts.push_back([c, wrap, host_options](const std::string& dir) {
      return Start(c, dir, wrap, host_options);
    });
  }
  if (!left_out.empty()) ::testing::Test::RecordProperty("left_out_as_not_root", left_out);
  ko_test::RunSideBySide<Run>(starts, check, 8);
  others.SkipIfAnyLeftOut();
}

}  // namespace road_runs
