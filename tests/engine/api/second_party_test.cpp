// A root conversion on each road the main library takes, while a second
// party acts as another user would in the target's folder (writable by
// anyone, sticky or not) at every moment a name could matter: hard links to
// another user's file or links to a FIFO at the working files' names and
// their side files, or at the target's own side files; or the private
// folder's name given to a link to a folder of its own, or to folders
// already there. Nothing of anyone else's is written, created, truncated,
// given away or emptied, and no FIFO opened; nothing blocks; a success is a
// whole session at the version asked for, a failure leaves the target as it
// was; and the next conversion onto the target, meeting the folders the
// second party left at private folders' names, converts. And the same
// beside the source, in a folder another user may write: whatever that user
// puts at the source's side names, before or at any moment of the
// conversion, nothing of anyone else's is reached.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "fixtures/session_from_sql.h"
#include "fixtures/whole_session.h"
#include "support/interrupted_writes.h"
#include "support/scratch.h"
#include "support/second_party.h"
#include "support/source_party.h"

// The exports of the library linked into this program, whose seam the
// second party uses (Ferrule.so has its own).
extern "C" uint8_t QLR_ConvertSession(const char*, const char*, const char*, int, int);
extern "C" void QLR_GetLastError(int* code, const char** text);
extern "C" void QLR_SetProgressBarCallback(bool (*)(void*, uint64_t, uint64_t), void*);

namespace {

namespace fs = std::filesystem;
using ko_test::Attack;
using ko_test::When;
using ko_test::QueryText;

const char kPavane[] = "com.korvo.mixer.pavane";
const char kRack[] = "com.korvo.mixer.TCTS";
const char kOrca[] = "com.korvo.mixer.orca";
const int kLoggedRows = 50;

struct Road {
  const char* name;
  const char* app;
  int major, minor;
  bool logged;  // the source's last commits are only in its log
  // Writes the source in `dir` and returns its path.
  std::string (*make_source)(const std::string& dir);
};

std::string Session316(const std::string& dir) {
  const std::string path = dir + "/source.session";
  EXPECT_TRUE(ko_test::CreateSession316(path));
  return path;
}

const Road kRoads[] = {
    {"the mixer road from a rollback source", kPavane, 3, 20, false, &Session316},
    {"the mixer road from a source with commits only in its log", kPavane, 3, 20, true,
     [](const std::string& dir) {
       const std::string path = Session316(dir);
       EXPECT_TRUE(ko_test::LeaveCommitsInLog(path, kLoggedRows));
       return path;
     }},
    {"the rack import", kRack, 3, 20, false,
     [](const std::string& dir) {
       const std::string path = dir + "/rack.tcxs";
       fs::copy_file(ko_test::FixturePath("rack_session_small.tcxs"), path);
       return path;
     }},
    {"the legacy road down", kOrca, 2, 12, false,
     [](const std::string& dir) {
       const std::string path = dir + "/source.session";
       EXPECT_TRUE(ko_test::CreateSession316(path, kOrca));
       return path;
     }},
    {"the legacy road up", kOrca, 3, 20, false,
     [](const std::string& dir) {
       const std::string path = dir + "/legacy.session";
       EXPECT_TRUE(ko_test::CreateLegacySession212(path));
       return path;
     }},
};

std::string StaticLastError() {
  int code = 0;
  const char* text = nullptr;
  QLR_GetLastError(&code, &text);
  return text ? text : "";
}

class SecondPartyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ko_test::ScratchDir();
    // The legacy library as a host installs it, found through $ProgramData.
    const std::string folder = dir_ + "/data/Korvo Labs/Session Converters";
    fs::create_directories(folder);
    fs::copy_file(KO_GIMBAL_SO, folder + "/Gimbal_2_18.so");
    const char* old = std::getenv("ProgramData");
    had_program_data_ = old != nullptr;
    if (old) program_data_ = old;
    setenv("ProgramData", (dir_ + "/data").c_str(), 1);
  }
  void TearDown() override {
    if (had_program_data_) setenv("ProgramData", program_data_.c_str(), 1);
    else unsetenv("ProgramData");
  }

  std::string dir_;
  bool had_program_data_ = false;
  std::string program_data_;
};

void ExpectWholeSession(const std::string& target, const Road& road) {
  ko_test::ExpectWholeSessionAt(target, road.app, road.major, road.minor);
  if (road.logged) {
    EXPECT_EQ(QueryText(target, "SELECT count(*) FROM t"), std::to_string(kLoggedRows));
  }
}

std::string CaseName(const Road& road, const ko_test::Trial& trial) {
  return std::string(road.name) + ", " + ko_test::AttackName(trial.attack) +
         (trial.stage.sticky ? ", in a sticky folder" : ", in a folder anyone may write");
}

TEST_F(SecondPartyTest, NothingOfAnyoneElsesIsReachedOnAnyRoad) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as another user takes root";
  KO_SKIP_UNLESS_OTHERS_REACH(dir_);
  int n = 0;
  for (const Road& road : kRoads) {
    // A road's cases run side by side.
    std::vector<std::unique_ptr<ko_test::Trial>> trials;
    std::vector<ko_test::Convert> conversions;
    for (const bool sticky : {false, true}) {
      for (const Attack attack : ko_test::kAttacksAndNone) {
        // Unattacked, a conversion converts: once is enough.
        if (sticky && attack == Attack::kNone) continue;
        const std::string dir = dir_ + "/case-" + std::to_string(++n);
        fs::create_directory(dir);
        trials.push_back(std::make_unique<ko_test::Trial>(dir, sticky, attack));
        ko_test::Trial& trial = *trials.back();
        ASSERT_TRUE(trial.stage.ready);
        const std::string source = road.make_source(dir);
        ASSERT_TRUE(ko_test::CreateSessionFromSql(trial.stage.target, "CREATE TABLE kept (a);"));
        conversions.push_back([source, target = trial.stage.target, &road] {
          const int result =
              QLR_ConvertSession(source.c_str(), target.c_str(), road.app, road.major, road.minor);
          return std::make_pair(result, StaticLastError());
        });
        trial.Start(conversions.back(), &QLR_SetProgressBarCallback);
      }
    }
    for (size_t i = 0; i < trials.size(); ++i) {
      SCOPED_TRACE(CaseName(road, *trials[i]));
      if (trials[i]->Finish()) ExpectWholeSession(trials[i]->stage.target, road);
      trials[i]->StartNext(conversions[i]);
    }
    for (const auto& trial : trials) {
      SCOPED_TRACE(CaseName(road, *trial) + ", the next conversion");
      if (trial->FinishNext()) ExpectWholeSession(trial->stage.target, road);
    }
  }
}

// A source in a folder anyone may write: SQLite, even reading it, would open
// whatever lies at its side files' names and, run as root, give it to the
// source's owner. A link or a hard link to another user's file, or a FIFO,
// at its journal's or log's name is refused before anything opens it; one at
// "-shm", which a reader has no reason to open, is left alone and the source
// converts; the source's own log converts.
TEST_F(SecondPartyTest, ASourcesSideFilesAreOpenedOnlyWhenTheyAreItsOwn) {
  if (geteuid() != 0) GTEST_SKIP() << "another user's file takes root";
  struct Case {
    const char* side;
    bool to_fifo;
    bool converts;
  };
  const Case cases[] = {{"-journal", false, false}, {"-wal", false, false},
                        {"-shm", false, true},      {"-journal", true, false},
                        {"-wal", true, false},      {"-shm", true, true}};
  int n = 0;
  for (const bool sticky : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.side) + (c.to_fifo ? " a link to a FIFO" : " another user's file") +
                   (sticky ? ", in a sticky folder" : ""));
      const std::string dir = dir_ + "/source-case-" + std::to_string(++n);
      fs::create_directory(dir);
      const ko_test::Stage stage(dir, sticky);
      ASSERT_TRUE(stage.ready);
      const std::string source = Session316(stage.work);
      const std::string side = source + c.side;
      if (c.to_fifo) {
        ASSERT_EQ(symlink(stage.fifo.c_str(), side.c_str()), 0);
      } else {
        ASSERT_EQ(link(stage.victim.c_str(), side.c_str()), 0);
      }
      const ko_test::Identity victim = ko_test::IdentityOf(stage.victim);
      const ko_test::Identity planted = ko_test::IdentityOf(side);
      const std::string source_bytes = ko_test::ReadFileBytes(source);
      const std::string target = dir + "/converted.session";
      const ko_test::FifoUntouched fifo(stage.fifo);
      const ko_test::Outcome outcome = ko_test::TimedConversion([&] {
        const int result = QLR_ConvertSession(source.c_str(), target.c_str(), kPavane, 3, 20);
        return std::make_pair(result, StaticLastError());
      }).Wait();
      ASSERT_TRUE(outcome.ended) << "the conversion did not end in time";
      if (c.converts) {
        EXPECT_EQ(outcome.result, 1) << outcome.said;
        if (outcome.result == 1) ExpectWholeSession(target, kRoads[0]);
      } else {
        EXPECT_EQ(outcome.result, 0);
        EXPECT_NE(outcome.said.find("its journal or log is not a file of its own"),
                  std::string::npos)
            << outcome.said;
        EXPECT_FALSE(fs::exists(target));
      }
      EXPECT_EQ(ko_test::IdentityOf(stage.victim), victim);
      EXPECT_EQ(ko_test::IdentityOf(side), planted) << "what was planted at " << c.side;
      EXPECT_TRUE(fifo.watching());
      EXPECT_FALSE(fifo.Touched()) << "the FIFO was opened";
      EXPECT_TRUE(ko_test::ReadFileBytes(source) == source_bytes) << "the source changed";
    }
  }
  const std::string dir = dir_ + "/source-own-log";
  fs::create_directory(dir);
  const ko_test::Stage stage(dir, false);
  ASSERT_TRUE(stage.ready);
  const std::string source = Session316(stage.work);
  ASSERT_TRUE(ko_test::LeaveCommitsInLog(source, kLoggedRows));
  const std::string target = dir + "/converted.session";
  ASSERT_EQ(QLR_ConvertSession(source.c_str(), target.c_str(), kPavane, 3, 20), 1)
      << StaticLastError();
  ExpectWholeSession(target, kRoads[1]);
}

// Conversions of each case run side by side, so many at a time.
const size_t kSideBySide = 16;

// A road whose source another user acts beside, in a folder anyone may
// write or in a sticky one: a test of its own, so that ctest runs them side
// by side.
struct SourceRoad {
  const Road* road;
  bool sticky;
};

std::string SourceRoadName(const SourceRoad& param) {
  std::string name;
  bool upper = true;
  for (const char* c = param.road->name; *c; ++c) {
    if (*c == ' ') {
      upper = true;
    } else if (std::isalnum(static_cast<unsigned char>(*c))) {
      name += upper ? char(std::toupper(static_cast<unsigned char>(*c))) : *c;
      upper = false;
    }
  }
  return name + (param.sticky ? "_InAStickyFolder" : "_InAFolderAnyoneMayWrite");
}
void PrintTo(const SourceRoad& param, std::ostream* out) { *out << SourceRoadName(param); }

class SecondPartyBesideTheSource : public SecondPartyTest,
                                   public ::testing::WithParamInterface<SourceRoad> {};

// Another user acting beside the source at each moment of a root
// conversion (see support/source_party.h), on the mixer road from a
// rollback source and from one whose last commits are only in its log, and
// on the legacy road down: nothing of anyone else's is reached, nothing
// blocks, and a conversion that converts carries the whole source, its
// logged commits too. Each case's source is a copy of one made once.
TEST_P(SecondPartyBesideTheSource, NothingBesideTheSourceIsReached) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as another user takes root";
  KO_SKIP_UNLESS_OTHERS_REACH(dir_);
  const Road* road = GetParam().road;
  const std::string made = dir_ + "/source-made";
  fs::create_directory(made);
  const std::string leaf = fs::path(road->make_source(made)).filename().string();
  ASSERT_FALSE(HasFailure()) << "the source could not be made";
  const std::vector<ko_test::SourceAttack> attacks =
      ko_test::SourceAttacks({When::kFolderMade, When::kProgress, When::kPrivateOpen});
  int n = 0;
  for (size_t first = 0; first < attacks.size(); first += kSideBySide) {
    std::vector<std::unique_ptr<ko_test::SourceTrial>> trials;
    for (size_t i = first; i < std::min(attacks.size(), first + kSideBySide); ++i) {
      const std::string dir = dir_ + "/source-attack-" + std::to_string(++n);
      fs::create_directory(dir);
      trials.push_back(
          std::make_unique<ko_test::SourceTrial>(dir, GetParam().sticky, attacks[i]));
      ko_test::SourceTrial& trial = *trials.back();
      ASSERT_TRUE(trial.stage.ready);
      // The source with all that its maker left beside it.
      for (const std::string& name : ko_test::FilesIn(made))
        fs::copy_file(made + "/" + name, trial.stage.work + "/" + name);
      const std::string source = trial.stage.work + "/" + leaf;
      ASSERT_TRUE(ko_test::CreateSessionFromSql(trial.target, "CREATE TABLE kept (a);"));
      trial.Start(
          source,
          [source, target = trial.target, road] {
            const int result = QLR_ConvertSession(source.c_str(), target.c_str(), road->app,
                                                  road->major, road->minor);
            return std::make_pair(result, StaticLastError());
          },
          &QLR_SetProgressBarCallback);
    }
    for (const auto& trial : trials) {
      SCOPED_TRACE(std::string(road->name) + ", " + trial->Name());
      if (trial->Finish()) ExpectWholeSession(trial->target, *road);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(OnEachRoad, SecondPartyBesideTheSource,
                         ::testing::Values(SourceRoad{&kRoads[0], false},
                                           SourceRoad{&kRoads[0], true},
                                           SourceRoad{&kRoads[1], false},
                                           SourceRoad{&kRoads[1], true},
                                           SourceRoad{&kRoads[3], false},
                                           SourceRoad{&kRoads[3], true}),
                         [](const ::testing::TestParamInfo<SourceRoad>& info) {
                           return SourceRoadName(info.param);
                         });

}  // namespace
