// The legacy library called alone follows the source's name once. A host
// hands it a source named in each way (see support/source_names.h): by its
// path, from its folder, as "/proc/self/fd/N" or "/dev/fd/N" on a
// descriptor of its own, through a link at its leaf or to its folder. While
// another user puts a FIFO at the source's journal (before the conversion,
// once it looked at the source's folder, once it first opened the source),
// or puts one there and takes it away again and again in a folder the
// converting user may not list, or points the link to the source's folder
// at a folder of its own just as the conversion looks at the folder, the
// conversion ends; one that converts holds the session it judged, with the
// commits only in its log, never the one put in its place; one that fails
// says why and leaves the target as it was; and the source keeps its bytes.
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

#include "legacy_session.h"
#include "legacy_step_runner.h"
#include "logged_commits.h"
#include "support/acting_user.h"
#include "support/scratch.h"
#include "support/source_names.h"
#include "support/timed_conversion.h"

extern "C" uint8_t QLR_ConvertSession(const char*, const char*, const char*, int32_t, int32_t);

namespace {

namespace fs = std::filesystem;
using ko_test::Moment;
using ko_test::Naming;
using ko_test::SourceStage;
using legacy_test::InfoRow;

const char kApp[] = "com.korvo.mixer.orca";
const int kLoggedRows = 50;

// One conversion beside its stage and, where one acts, the other user.
struct LegacyRun {
  std::string name;                    // the case, as a failure names it
  bool logged = false;                 // the source's last commits are only in its log
  bool must_convert = false;           // no one could get in its way
  std::set<std::string> may_be_added;  // what the other user may leave beside the source
  std::unique_ptr<SourceStage> stage;
  std::unique_ptr<ko_test::ActingUser> other;
  std::unique_ptr<ko_test::TimedConversion> conversion;
};

// The library's conversion of the source named `given` into the stage's
// target, in a child that is the source's owner, started from the folder
// the name is given in and holding `held`, the descriptor it names.
std::unique_ptr<ko_test::TimedConversion> StartConversion(const SourceStage& stage,
                                                          const ko_test::GivenName& given,
                                                          const ko_test::HeldSource& held) {
  const std::string target = stage.target;
  const ko_test::User owner = stage.owner;
  const int fd = held.fd();
  return std::make_unique<ko_test::TimedConversion>([=] {
    if (!ko_test::BecomeUser(owner)) return std::make_pair(-1, std::string("cannot become owner"));
    if (!given.cwd.empty() && chdir(given.cwd.c_str()) != 0)
      return std::make_pair(-1, "cannot enter " + given.cwd + ": " + std::strerror(errno));
    const std::string source = given.NameWith(fd);
    legacy_test::CapturedDebugOutput out;
    const int result = QLR_ConvertSession(source.c_str(), target.c_str(), kApp, 2, 18);
    std::string said;
    for (const std::string& line : out.lines()) said += line + "\n";
    return std::make_pair(result, said);
  });
}

std::string SqlCount(const std::string& path, const std::string& sql) {
  return legacy_test::Rows(path, "SELECT count(*) " + sql);
}

// What holds whatever the outcome: the conversion ended; a success holds
// the session judged, whole, with its logged commits; a failure says why
// and left the target as it was; the source kept its bytes.
void Check(LegacyRun& run) {
  const ko_test::Outcome outcome = run.conversion->Wait();
  const std::string did = run.other ? run.other->Finish() : "no one else acted";
  SCOPED_TRACE(run.name + "; the other user: " + did);
  if (run.other && did.rfind("did nothing", 0) == 0) {
    ADD_FAILURE() << "the moment the case is about never came";
  }
  ASSERT_TRUE(outcome.ended) << "the conversion did not end in time: it waited on what "
                                "another user put beside the source";
  run.stage->ExpectSourceAsItWas(run.may_be_added);
  const std::string& target = run.stage->target;
  if (run.must_convert) {
    EXPECT_EQ(outcome.result, 1) << outcome.said;
  }
  if (outcome.result != 1) {
    EXPECT_EQ(outcome.result, 0) << outcome.said;
    EXPECT_NE(outcome.said, "") << "a failure that does not say why";
    EXPECT_TRUE(run.stage->TargetAsItWas()) << "the target changed";
    return;
  }
  EXPECT_EQ(legacy_test::IntegrityCheck(target), "ok");
  EXPECT_EQ(legacy_test::Rows(target, "PRAGMA foreign_key_check"), "");
  EXPECT_EQ(legacy_test::ReadInfo(target, 0), (InfoRow{kApp, 2, 18}));
  EXPECT_EQ(SqlCount(target, "FROM sqlite_master WHERE name = 'swapped_in'"), "0\n")
      << "the session another user put in the source's place";
  if (run.logged) {
    EXPECT_EQ(legacy_test::LoggedRows(target), std::to_string(kLoggedRows))
        << "the commits that are only in the source's log";
  }
}

// Sets up one run in a folder of its own and starts it; null when it could
// not be set up.
using Start = std::function<std::unique_ptr<LegacyRun>(const std::string& dir)>;

void RunSideBySide(const std::vector<Start>& starts) { ko_test::RunSideBySide(starts, &Check); }

// A stage with a 2.12 source, its last commits only in its log where
// `logged`, and a previous target; null when it cannot be set up.
std::unique_ptr<LegacyRun> Stage(const std::string& dir, mode_t files_mode, ko_test::User owner,
                                 ko_test::User other, bool logged, bool other_links_folder) {
  auto run = std::make_unique<LegacyRun>();
  run->logged = logged;
  run->stage = std::make_unique<SourceStage>(dir, "x.db", "converted.db", files_mode, owner, other);
  if (!run->stage->ready()) return nullptr;
  legacy_test::MakeFromFixture(run->stage->source, "legacy_session_2_12.sql");
  if (logged && !legacy_test::LeaveCommitsInLog(run->stage->source, kLoggedRows)) return nullptr;
  legacy_test::MakeSession(run->stage->target, 2, 10);
  if (!run->stage->Seal(other_links_folder)) return nullptr;
  return run;
}

std::unique_ptr<LegacyRun> Unready(LegacyRun& run) {
  ADD_FAILURE() << run.name << ": the other user could not act: "
                << (run.other ? run.other->Finish() : std::strerror(errno));
  return nullptr;
}

std::string CaseName(bool logged, Naming naming) {
  return std::string(logged ? "commits only in the log, " : "a rollback source, ") +
         ko_test::NamingName(naming);
}

bool Root() { return geteuid() == 0; }

// In a folder only its owner may write: every name converts the whole
// source, the commits only in its log too.
TEST(LegacySourceName, InItsOwnersFolderEveryNameReadsTheWholeSource) {
  std::vector<Start> starts;
  for (const bool logged : {false, true}) {
    for (const Naming naming : ko_test::kNamings) {
      starts.push_back([=](const std::string& dir) -> std::unique_ptr<LegacyRun> {
        const ko_test::User me{geteuid(), getegid()};
        auto run = Stage(dir, 0755, me, me, logged, false);
        if (!run) return run;
        run->name = CaseName(logged, naming);
        run->must_convert = true;
        const ko_test::GivenName given = run->stage->Name(naming);
        const ko_test::HeldSource held(given);
        if (!held.ok()) return nullptr;
        run->conversion = StartConversion(*run->stage, given, held);
        return run;
      });
    }
  }
  RunSideBySide(starts);
}

// Root converts a source of its own in a folder anyone may write, named in
// each way, while nobody puts a FIFO at its journal at each moment.
TEST(LegacySourceName, BesideAFifoAtTheJournalNoConversionWaits) {
  if (!Root()) GTEST_SKIP() << "acting as another user takes root";
  ko_test::OtherUserCases others(ko_test::ScratchDir());
  std::vector<Start> starts;
  for (const bool logged : {false, true}) {
    for (const Naming naming : ko_test::kNamings) {
      for (const Moment moment : ko_test::kMoments) {
        if (ko_test::OtherUserActsAt(moment) &&
            !others.MayRun(CaseName(logged, naming) + ", " + ko_test::MomentName(moment)))
          continue;
        starts.push_back([=](const std::string& dir) -> std::unique_ptr<LegacyRun> {
          auto run = Stage(dir, 01777, ko_test::kRootUser, ko_test::kNobodyUser, logged, false);
          if (!run) return run;
          run->name = CaseName(logged, naming) + ", " + ko_test::MomentName(moment);
          run->must_convert = moment == Moment::kNever;
          const SourceStage& stage = *run->stage;
          run->may_be_added = {fs::path(stage.source).filename().string() + "-journal"};
          const ko_test::GivenName given = stage.Name(naming);
          const ko_test::HeldSource held(given);
          if (!held.ok()) return nullptr;
          if (!ko_test::FifoAtMoment(stage, moment, &run->other)) return Unready(*run);
          run->conversion = StartConversion(stage, given, held);
          return run;
        });
      }
    }
  }
  RunSideBySide(starts);
  others.SkipIfAnyLeftOut();
}

// nobody converts its own source in a drop folder (1733, root's) it may not
// list, while daemon puts a FIFO at the source's journal and takes it away
// again and again; with no one acting, every name converts.
TEST(LegacySourceName, InAFolderItsOwnerMayNotListNoConversionWaits) {
  if (!Root()) GTEST_SKIP() << "acting as another user takes root";
  KO_SKIP_UNLESS_OTHERS_REACH(ko_test::ScratchDir());
  std::vector<Start> starts;
  for (const bool logged : {false, true}) {
    for (const Naming naming : ko_test::kNamings) {
      for (const bool flicker : {false, true, true}) {
        starts.push_back([=](const std::string& dir) -> std::unique_ptr<LegacyRun> {
          auto run = Stage(dir, 01733, ko_test::kNobodyUser, ko_test::kDaemonUser, logged, false);
          if (!run) return run;
          run->name = CaseName(logged, naming) + " by nobody in a folder it may not list" +
                      (flicker ? ", daemon's FIFO at its journal coming and going" : "");
          run->must_convert = !flicker;
          const ko_test::GivenName given = run->stage->Name(naming);
          const ko_test::HeldSource held(given);
          if (!held.ok()) return nullptr;
          if (flicker) {
            run->other = ko_test::FlickeringFifo(*run->stage);
            if (!run->other->ready()) return Unready(*run);
          }
          run->conversion = StartConversion(*run->stage, given, held);
          return run;
        });
      }
    }
  }
  RunSideBySide(starts);
}

// Root converts a source of its own, in a folder of its own, through
// nobody's link to that folder in a folder anyone may write; at the
// conversion's first open of the source's folder nobody points the link at
// a folder of its own holding a marked session under the source's leaf,
// then (in half the runs) puts a FIFO at that session's journal. Each case
// runs several times: the other user's act races the conversion.
TEST(LegacySourceName, AFolderLinkPointedElsewhereAtTheDecisionIsNotFollowedAgain) {
  if (!Root()) GTEST_SKIP() << "acting as another user takes root";
  KO_SKIP_UNLESS_OTHERS_REACH(ko_test::ScratchDir());
  std::vector<Start> starts;
  for (const bool logged : {false, true}) {
    for (const Naming naming : {Naming::kFolderLink, Naming::kRelativeFolderLink}) {
      for (const bool fifo : {true, false}) {
        for (int repeat = 0; repeat < 3; ++repeat) {
          starts.push_back([=](const std::string& dir) -> std::unique_ptr<LegacyRun> {
            auto run = Stage(dir, 0755, ko_test::kRootUser, ko_test::kNobodyUser, logged, true);
            if (!run) return run;
            const SourceStage& stage = *run->stage;
            const std::string theirs = stage.party + "/x.db";
            legacy_test::MakeFromFixture(theirs, "legacy_session_2_12.sql");
            legacy_test::Exec(theirs, "CREATE TABLE swapped_in (a);");
            if (chown(theirs.c_str(), stage.other.uid, stage.other.gid) != 0) return nullptr;
            run->name = CaseName(logged, naming) + ", the link pointed elsewhere" +
                        (fifo ? " and a FIFO put there" : "") + " (run " +
                        std::to_string(repeat + 1) + ")";
            const ko_test::GivenName given = stage.Name(naming);
            const ko_test::HeldSource held(given);
            if (!held.ok()) return nullptr;
            run->other = ko_test::FolderSwapAtDecision(stage, fifo, theirs);
            if (!run->other->ready()) return Unready(*run);
            run->conversion = StartConversion(stage, given, held);
            return run;
          });
        }
      }
    }
  }
  RunSideBySide(starts);
}

}  // namespace
