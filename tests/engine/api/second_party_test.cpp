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
// second party left at private folders' names, converts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/interrupted_writes.h"
#include "fixtures/session_from_sql.h"
#include "support/scratch.h"
#include "support/second_party.h"

// The exports of the library linked into this program, whose seam the
// second party uses (Ferrule.so has its own).
extern "C" uint8_t QLR_ConvertSession(const char*, const char*, const char*, int, int);
extern "C" void QLR_GetLastError(int* code, const char** text);
extern "C" void QLR_SetProgressBarCallback(bool (*)(void*, uint64_t, uint64_t), void*);

namespace {

namespace fs = std::filesystem;
using ko_test::Attack;
using ko_test::QueryColumn;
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
  EXPECT_TRUE(ko_test::CreateSessionFromFixture(path, "session_3_16.sql"));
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
       const std::string path = Session316(dir);
       EXPECT_TRUE(ko_test::ExecSql(path, std::string("UPDATE info SET application_type = '") +
                                              kOrca + "'"));
       return path;
     }},
    {"the legacy road up", kOrca, 3, 20, false,
     [](const std::string& dir) {
       const std::string path = dir + "/legacy.session";
       EXPECT_TRUE(ko_test::CreateSessionFromFixture(path, "step_3_1_session_2_18.sql"));
       EXPECT_TRUE(
           ko_test::ExecSql(path, ko_test::ReadFixtureText("legacy_session_2_12_whole_chain.sql")));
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
  EXPECT_EQ(QueryText(target, "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(QueryColumn(target, "PRAGMA foreign_key_check"), "");
  EXPECT_EQ(QueryText(target, "SELECT application_type || ' ' || schema_version_major || '.' || "
                              "schema_version_minor FROM info WHERE id = 0"),
            std::string(road.app) + " " + std::to_string(road.major) + "." +
                std::to_string(road.minor));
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
// source's owner. A link or a hard link to another user's file there is
// refused before SQLite opens anything; the source's own log converts.
TEST_F(SecondPartyTest, ASourcesSideFilesAreOpenedOnlyWhenTheyAreItsOwn) {
  if (geteuid() != 0) GTEST_SKIP() << "another user's file takes root";
  struct Case {
    const char* side;
    bool to_fifo;
    // "-shm" is never opened: the source is read from a copy, whose index
    // SQLite rebuilds from the log.
    bool refused;
  };
  const Case cases[] = {{"-journal", false, true},
                        {"-wal", false, true},
                        {"-shm", false, false},
                        {"-wal", true, true}};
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
      const std::string source_bytes = ko_test::ReadFileBytes(source);
      const std::string target = dir + "/converted.session";
      const int converted = QLR_ConvertSession(source.c_str(), target.c_str(), kPavane, 3, 20);
      EXPECT_EQ(ko_test::IdentityOf(stage.victim), victim);
      EXPECT_TRUE(ko_test::ReadFileBytes(source) == source_bytes) << "the source changed";
      if (c.refused) {
        EXPECT_EQ(converted, 0);
        EXPECT_NE(StaticLastError().find("its journal or log is not a file of its own"),
                  std::string::npos)
            << StaticLastError();
        EXPECT_FALSE(fs::exists(target));
      } else {
        EXPECT_EQ(converted, 1) << StaticLastError();
        ExpectWholeSession(target, kRoads[0]);
      }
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

}  // namespace
