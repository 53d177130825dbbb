// The source's name is followed once. The host program is handed a source
// named in each way a user may name it: by its path, from its folder, as
// "/proc/self/fd/N" or "/dev/fd/N" on a descriptor it is handed, through
// a link at its leaf, through a link to its folder. Whatever another user
// does meanwhile to what the name leads to (a FIFO put at the source's
// "-journal" before the run, once the run has looked at the source's
// folder, or once it first opened the source; a FIFO put there and taken
// away again and again; the link to the source's folder pointed at a folder
// of its own just as the run looks at the folder), the run ends; a
// conversion that converts holds the session it judged, with the commits
// that are only in its log, never one put in its place; one that fails says
// why and leaves the target as it was; a status query answers about the
// session judged, or says why not; and the source keeps its bytes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fixtures/session_from_sql.h"
#include "fixtures/whole_session.h"
#include "support/acting_user.h"
#include "support/interrupted_writes.h"
#include "support/scratch.h"
#include "support/shell_run.h"
#include "support/source_names.h"
#include "support/timed_shell.h"

namespace {

namespace fs = std::filesystem;
using ko_test::Moment;
using ko_test::Naming;
using ko_test::QueryText;
using ko_test::ShellQuoted;
using ko_test::SourceStage;

const int kLoggedRows = 50;

// Where a conversion goes.
struct Road {
  const char* name;
  const char* app;
  int major, minor;
};
const Road kMixer{"the mixer road", "com.korvo.mixer.pavane", 3, 20};
const Road kLegacyDown{"the legacy road down", "com.korvo.mixer.orca", 2, 12};
const Road kRack{"the rack import", "com.korvo.mixer.TCTS", 3, 20};

// What the host is asked: to convert on a road, or whether it would.
struct Request {
  const Road* road;
  bool status = false;
  std::string Name() const {
    return status ? std::string("a status query") : std::string("converted on ") + road->name;
  }
};
const Request kStatus{&kMixer, true};

// The host run by the shell on `given` (a descriptor's name on descriptor
// 3), with the stage's temporary folder and the legacy library the build
// placed beside the main one.
std::string HostCommand(const ko_test::GivenName& given, const SourceStage& stage,
                        const Request& request) {
  std::string command;
  if (!given.cwd.empty()) command += "cd " + ShellQuoted(given.cwd) + " && ";
  command += "exec env -u ProgramData TMPDIR=" + ShellQuoted(stage.tmp) +
             " SQLITE_TMPDIR=" + ShellQuoted(stage.tmp) + " " + KO_CONVERT_TOOL + " --quiet" +
             (request.status ? " --status" : "") + " -- " + ShellQuoted(given.NameWith(3));
  if (!request.status) command += " " + ShellQuoted(stage.target);
  const Road& road = *request.road;
  command += std::string(" ") + road.app + " " + std::to_string(road.major) + " " +
             std::to_string(road.minor);
  return command;
}

// The host started by the shell on `given`, as `user`, handed `held`.
std::unique_ptr<ko_test::TimedShell> StartHost(const SourceStage& stage,
                                               const ko_test::GivenName& given,
                                               const Request& request,
                                               const ko_test::HeldSource& held,
                                               const ko_test::User& user = ko_test::kRootUser) {
  return std::make_unique<ko_test::TimedShell>(HostCommand(given, stage, request), user, 60,
                                               held.fd());
}

// The same, handed a descriptor opened now where `given` names one.
std::unique_ptr<ko_test::TimedShell> StartHost(const SourceStage& stage,
                                               const ko_test::GivenName& given,
                                               const Request& request,
                                               const ko_test::User& user = ko_test::kRootUser) {
  const ko_test::HeldSource held(given);
  EXPECT_TRUE(held.ok()) << "cannot open " << given.held;
  return StartHost(stage, given, request, held, user);
}

// One run of the host beside its stage and, where one acts, the other user.
struct HostRun {
  std::string name;  // the case, as a failure names it
  Request request;
  bool logged = false;                 // the source's last commits are only in its log
  bool must_answer = false;            // no one could get in its way: it converts or answers
  bool source_replaced = false;        // the other user put a FIFO at the source's name
  std::set<std::string> may_be_added;  // what the other user may leave beside the source
  std::unique_ptr<SourceStage> stage;
  std::unique_ptr<ko_test::ActingUser> other;
  std::unique_ptr<ko_test::TimedShell> host;
};

// Makes `stage`'s source for `request`, its last commits only in its log
// where `logged`, and a target to keep or replace. The source, with what
// its maker left beside it, is a copy of one made once in the folder of the
// test's runs: making a session takes longer than a run.
bool MakeSource(const SourceStage& stage, const Request& request, bool logged) {
  const std::string runs = fs::path(stage.files).parent_path().parent_path().string();
  const std::string made =
      runs + "/made-" + request.road->app + (logged ? "-logged" : "") + "-" + stage.leaf();
  std::error_code error;
  if (!fs::exists(made)) {
    // Made aside and renamed into place: a source that could not be made
    // is never copied.
    const std::string making = made + ".making";
    const std::string path = making + "/" + stage.leaf();
    fs::remove_all(making, error);
    if (!fs::create_directory(making, error) ||
        !ko_test::CreateSession316(path, request.road->app) ||
        (logged && !ko_test::LeaveCommitsInLog(path, kLoggedRows)) ||
        rename(making.c_str(), made.c_str()) != 0)
      return false;
  }
  for (const std::string& name : ko_test::FilesIn(made))
    if (!fs::copy_file(made + "/" + name, stage.files + "/" + name, error)) return false;
  return ko_test::CreateSessionFromSql(stage.target, "CREATE TABLE kept (a);");
}

// The session another user puts in place of the source: stamped as
// already converted, so that a status query about it says so, and marked,
// so that a conversion of it shows.
bool MakeSwappedInSession(const std::string& path, const ko_test::User& user) {
  return ko_test::CreateSession316(path, kMixer.app) &&
         ko_test::ExecSql(path,
                          "CREATE TABLE swapped_in (a); UPDATE info SET "
                          "schema_version_minor = " +
                              std::to_string(kMixer.minor) + ";") &&
         chown(path.c_str(), user.uid, user.gid) == 0;
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// What holds whatever the outcome: the run ended, and said what it did or
// why not; a conversion holds the session judged, whole, with its logged
// commits, and a failure left the target as it was; the source kept its
// bytes.
void Check(HostRun& run) {
  const ko_test::ShellOutcome outcome = run.host->Wait();
  const std::string did = run.other ? run.other->Finish() : "no one else acted";
  SCOPED_TRACE(run.name + "; the other user: " + did);
  if (run.other && did.rfind("did nothing", 0) == 0) {
    ADD_FAILURE() << "the moment the case is about never came";
  }
  ASSERT_TRUE(outcome.ended)
      << "the run did not end in time: it waited on what another user put beside the source; "
         "it said: "
      << outcome.output;
  if (!run.source_replaced) run.stage->ExpectSourceAsItWas(run.may_be_added);
  const SourceStage& stage = *run.stage;
  if (run.must_answer) {
    EXPECT_EQ(outcome.exit_code, 0) << outcome.output;
  }
  if (outcome.exit_code == 1) {
    EXPECT_EQ(FirstLine(outcome.output).rfind("ko_convert: ", 0), 0u)
        << "a failure that does not say why: " << outcome.output;
    EXPECT_TRUE(stage.TargetAsItWas()) << "the target changed";
    return;
  }
  ASSERT_EQ(outcome.exit_code, 0) << outcome.output;
  if (run.request.status) {
    // The session judged is at 3.16; the one another user put in its place
    // is stamped as converted.
    EXPECT_EQ(outcome.output, "supported: yes\nneeds conversion: yes\n");
    return;
  }
  const Road& road = *run.request.road;
  ko_test::ExpectWholeSessionAt(stage.target, road.app, road.major, road.minor);
  EXPECT_EQ(QueryText(stage.target, "SELECT count(*) FROM sqlite_master WHERE name = 'swapped_in'"),
            "0")
      << "the session another user put in the source's place";
  if (run.logged) {
    EXPECT_EQ(QueryText(stage.target, "SELECT count(*) FROM t"), std::to_string(kLoggedRows))
        << "the commits that are only in the source's log";
  }
}

// Sets up one run in a folder of its own and starts it; null when it could
// not be set up.
using Start = std::function<std::unique_ptr<HostRun>(const std::string& dir)>;

void RunSideBySide(const std::vector<Start>& starts) { ko_test::RunSideBySide(starts, &Check); }

// The stage of a run, its source made and sealed; null when it cannot be
// set up (the failure said).
std::unique_ptr<HostRun> Stage(const std::string& dir, mode_t files_mode, ko_test::User owner,
                               ko_test::User other, const Request& request, bool logged,
                               bool other_links_folder) {
  auto run = std::make_unique<HostRun>();
  run->request = request;
  run->logged = logged;
  run->stage = std::make_unique<SourceStage>(dir, "x.session", "converted.session", files_mode,
                                             owner, other);
  if (!run->stage->ready() || !MakeSource(*run->stage, request, logged) ||
      !run->stage->Seal(other_links_folder))
    return nullptr;
  return run;
}

// A run whose other user could not be set to act: why, and no run.
std::unique_ptr<HostRun> Unready(HostRun& run) {
  ADD_FAILURE() << run.name << ": the other user could not act: "
                << (run.other ? run.other->Finish() : std::strerror(errno));
  return nullptr;
}

std::string CaseName(const Request& request, bool logged, Naming naming) {
  return request.Name() + (logged ? ", commits only in the log, " : ", a rollback source, ") +
         ko_test::NamingName(naming);
}

bool Root() { return geteuid() == 0; }

// In a folder only its owner may write, no one can get in the way: every
// name converts the whole source, the commits only in its log too, on each
// road, and a status query answers.
TEST(SourceName, InItsOwnersFolderEveryNameReadsTheWholeSource) {
  std::vector<Start> starts;
  for (const Request request : {Request{&kMixer}, Request{&kLegacyDown}, kStatus}) {
    for (const bool logged : {false, true}) {
      for (const Naming naming : ko_test::kNamings) {
        starts.push_back([=](const std::string& dir) -> std::unique_ptr<HostRun> {
          const ko_test::User me{geteuid(), getegid()};
          auto run = Stage(dir, 0755, me, me, request, logged, false);
          if (!run) return run;
          run->name = CaseName(request, logged, naming);
          run->must_answer = true;
          run->host = StartHost(*run->stage, run->stage->Name(naming), request);
          return run;
        });
      }
    }
  }
  RunSideBySide(starts);
}

// A root run on a source of root's in a folder anyone may write (sticky),
// nobody's FIFO put at its journal at `moment`.
std::unique_ptr<HostRun> StartBesideAFifo(const std::string& dir, const Request& request,
                                          bool logged, Naming naming, Moment moment) {
  auto run = Stage(dir, 01777, ko_test::kRootUser, ko_test::kNobodyUser, request, logged, false);
  if (!run) return run;
  run->name = CaseName(request, logged, naming) + ", " + ko_test::MomentName(moment);
  run->must_answer = moment == Moment::kNever;
  const SourceStage& stage = *run->stage;
  run->may_be_added = {fs::path(stage.source).filename().string() + "-journal"};
  const ko_test::GivenName given = stage.Name(naming);
  const ko_test::HeldSource held(given);
  if (!held.ok()) return nullptr;
  if (!ko_test::FifoAtMoment(stage, moment, &run->other)) return Unready(*run);
  run->host = StartHost(stage, given, request, held);
  return run;
}

// Root converts a source in a folder anyone may write, named in each way,
// while nobody puts a FIFO at its journal: before the run, once the run has
// looked at the source's folder, or once it first opened the source. SQLite
// would open that FIFO and wait for ever were it to read the source by its
// name after the decision.
TEST(SourceName, ConversionsBesideAFifoAtTheJournalEnd) {
  if (!Root()) GTEST_SKIP() << "acting as another user takes root";
  ko_test::OtherUserCases others(ko_test::ScratchDir());
  std::vector<Start> starts;
  for (const Road* road : {&kMixer, &kLegacyDown})
    for (const bool logged : {false, true})
      for (const Naming naming : ko_test::kNamings)
        for (const Moment moment : ko_test::kMoments) {
          if (ko_test::OtherUserActsAt(moment) &&
              !others.MayRun(CaseName(Request{road}, logged, naming) + ", " +
                             ko_test::MomentName(moment)))
            continue;
          starts.push_back([=](const std::string& dir) {
            return StartBesideAFifo(dir, Request{road}, logged, naming, moment);
          });
        }
  RunSideBySide(starts);
  others.SkipIfAnyLeftOut();
}

// The same for status queries.
TEST(SourceName, StatusQueriesBesideAFifoAtTheJournalEnd) {
  if (!Root()) GTEST_SKIP() << "acting as another user takes root";
  ko_test::OtherUserCases others(ko_test::ScratchDir());
  std::vector<Start> starts;
  for (const bool logged : {false, true})
    for (const Naming naming : ko_test::kNamings)
      for (const Moment moment : ko_test::kMoments) {
        if (ko_test::OtherUserActsAt(moment) &&
            !others.MayRun(CaseName(kStatus, logged, naming) + ", " + ko_test::MomentName(moment)))
          continue;
        starts.push_back([=](const std::string& dir) {
          return StartBesideAFifo(dir, kStatus, logged, naming, moment);
        });
      }
  RunSideBySide(starts);
  others.SkipIfAnyLeftOut();
}

// nobody converts its own source in a drop folder (1733, root's) that it
// may write and pass through but not list, so it cannot tell who else put
// files there; daemon, who may write there too, puts a FIFO at the
// source's journal and removes it, again and again, all through the run.
// With no one acting, every name converts and answers.
TEST(SourceName, InAFolderItsOwnerMayNotListNoRunWaits) {
  if (!Root()) GTEST_SKIP() << "acting as another user takes root";
  KO_SKIP_UNLESS_OTHERS_REACH(ko_test::ScratchDir());
  std::vector<Start> starts;
  for (const Request request : {Request{&kMixer}, kStatus}) {
    for (const bool logged : {false, true}) {
      for (const Naming naming : ko_test::kNamings) {
        for (const bool flicker : {false, true, true}) {
          starts.push_back([=](const std::string& dir) -> std::unique_ptr<HostRun> {
            auto run = Stage(dir, 01733, ko_test::kNobodyUser, ko_test::kDaemonUser, request,
                             logged, false);
            if (!run) return run;
            run->name = CaseName(request, logged, naming) +
                        " by nobody in a folder it may not list" +
                        (flicker ? ", daemon's FIFO at its journal coming and going" : "");
            run->must_answer = !flicker;
            const SourceStage& stage = *run->stage;
            if (flicker) {
              run->other = ko_test::FlickeringFifo(stage);
              if (!run->other->ready()) return Unready(*run);
            }
            run->host = StartHost(stage, stage.Name(naming), request, ko_test::kNobodyUser);
            return run;
          });
        }
      }
    }
  }
  RunSideBySide(starts);
}

// Root converts a source of its own, in a folder of its own, through
// nobody's link to that folder in a folder anyone may write. At the run's
// first open of the source's folder, the moment it decides how to read
// it, nobody points the link at a folder of its own that holds a session
// stamped as converted and marked, then (in half the runs) puts a FIFO at
// that session's journal. The run reads the session it judged, or fails:
// it never waits on the FIFO, never converts the session put in its place,
// and a status query never answers about that one. Each case runs several
// times: the other user's act races the run.
TEST(SourceName, AFolderLinkPointedElsewhereAtTheDecisionIsNotFollowedAgain) {
  if (!Root()) GTEST_SKIP() << "acting as another user takes root";
  KO_SKIP_UNLESS_OTHERS_REACH(ko_test::ScratchDir());
  std::vector<Start> starts;
  for (const Request request : {Request{&kMixer}, kStatus}) {
    for (const bool logged : {false, true}) {
      for (const Naming naming : {Naming::kFolderLink, Naming::kRelativeFolderLink}) {
        for (const bool fifo : {true, false}) {
          for (int repeat = 0; repeat < 3; ++repeat) {
            starts.push_back([=](const std::string& dir) -> std::unique_ptr<HostRun> {
              auto run =
                  Stage(dir, 0755, ko_test::kRootUser, ko_test::kNobodyUser, request, logged, true);
              if (!run) return run;
              const SourceStage& stage = *run->stage;
              const std::string theirs = stage.party + "/x.session";
              if (!MakeSwappedInSession(theirs, ko_test::kNobodyUser)) return nullptr;
              run->name = CaseName(request, logged, naming) + ", the link pointed elsewhere" +
                          (fifo ? " and a FIFO put there" : "") + " (run " +
                          std::to_string(repeat + 1) + ")";
              run->other = ko_test::FolderSwapAtDecision(stage, fifo, theirs);
              if (!run->other->ready()) return Unready(*run);
              run->host = StartHost(stage, stage.Name(naming), request, ko_test::kNobodyUser);
              return run;
            });
          }
        }
      }
    }
  }
  RunSideBySide(starts);
}

// A rack file is read by name more than once. Root converts nobody's rack
// session in a folder anyone may write (sticky), named in each way; once
// the run has read the file the first time, nobody renames a FIFO of its
// own over it. The run never opens that FIFO, and a conversion that
// converts holds the whole session of the file it read. Each case runs
// several times: the other user's act races the run's next open. (A status
// query on a rack file reads nothing of it.)
TEST(SourceName, ARackFileSwappedForAFifoAfterItsFirstReadIsNotOpenedAgain) {
  if (!Root()) GTEST_SKIP() << "acting as another user takes root";
  ko_test::OtherUserCases others(ko_test::ScratchDir());
  std::vector<Start> starts;
  for (const Naming naming : ko_test::kNamings) {
    for (const bool swap : {false, true, true, true}) {
      if (swap && !others.MayRun(Request{&kRack}.Name() + ", " + ko_test::NamingName(naming) +
                                 ", a FIFO renamed over it after its first read"))
        continue;
      starts.push_back([=](const std::string& dir) -> std::unique_ptr<HostRun> {
        auto run = std::make_unique<HostRun>();
        run->request = Request{&kRack};
        run->stage = std::make_unique<SourceStage>(dir, "x.tcxs", "converted.session", 01777,
                                                   ko_test::kNobodyUser, ko_test::kNobodyUser);
        const SourceStage& stage = *run->stage;
        std::error_code error;
        if (!stage.ready() ||
            !fs::copy_file(ko_test::FixturePath("rack_session_small.tcxs"), stage.source, error) ||
            !ko_test::CreateSessionFromSql(stage.target, "CREATE TABLE kept (a);") ||
            !run->stage->Seal(false))
          return nullptr;
        const ko_test::GivenName given = stage.Name(naming);
        const ko_test::HeldSource held(given);
        if (!held.ok()) return nullptr;
        run->name = run->request.Name() + ", " + ko_test::NamingName(naming) +
                    (swap ? ", a FIFO renamed over it after its first read" : "");
        // A descriptor's name says nothing of a rack file's kind: it may be
        // refused, as long as the refusal says why.
        run->must_answer = !swap && given.through.empty();
        run->source_replaced = swap;
        if (swap) {
          run->other = std::make_unique<ko_test::ActingUser>(
              ko_test::kNobodyUser, ko_test::Cue{stage.source, "", IN_CLOSE_NOWRITE},
              ko_test::PutFifo(stage.fifo, stage.source));
          if (!run->other->ready()) return Unready(*run);
        }
        run->host = StartHost(stage, given, run->request, held);
        return run;
      });
    }
  }
  RunSideBySide(starts);
  others.SkipIfAnyLeftOut();
}

}  // namespace
