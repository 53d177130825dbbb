// Another user may replace a source at its leaf at any moment where it is
// that user's own in a sticky folder, or anyone's in a folder anyone may
// write without the sticky bit. A FIFO renamed over the source once its name
// has been followed and the file judged, as the run makes a private
// folder, must hold nothing up: SQLite's VFS looks the leaf up again and
// would wait on a FIFO there for ever, so it may read only a source that
// nobody else can replace. Run as root, a status query and a conversion end,
// each with the original session's answer or session, or refused in words
// that say why, and nothing is made beside the source.
//
// The moments come through this program's mkdirat (support/moment_channel.h,
// included here alone in this program). Each run is in a child with a time
// limit, so that one that waits on the FIFO fails instead of hanging.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/working_files.h"
#include "fixtures/session_from_sql.h"
#include "fixtures/whole_session.h"
#include "support/moment_channel.h"
#include "support/other_user.h"
#include "support/scratch.h"
#include "support/timed_conversion.h"

// The exports of the library linked into this program.
extern "C" uint8_t QLR_ConvertSession(const char*, const char*, const char*, int, int);
extern "C" uint8_t QLR_GetSessionCompatibilityStatus(const char*, const char*, int, int, bool*,
                                                     bool*);
extern "C" void QLR_GetLastError(int* code, const char** text);

namespace {

namespace fs = std::filesystem;

const char kPavane[] = "com.korvo.mixer.pavane";

// What the run's child does at its private folders: at the `at`-th, nobody
// renames its FIFO over the source, and the run goes on once it has.
struct Plant {
  std::string fifo, source;
  int at = 0;
  int folders = 0;
  bool planted = false;
};
Plant g_plant;

void PlantAtFolder(int, const char* name) {
  if (!working_files::IsWorkingName(working_files::LeafOf(name))) return;
  if (++g_plant.folders != g_plant.at) return;
  const pid_t child = fork();
  if (child == 0) {
    const bool renamed =
        ko_test::BecomeNobody() && rename(g_plant.fifo.c_str(), g_plant.source.c_str()) == 0;
    _exit(renamed ? 0 : 1);
  }
  int status = 0;
  g_plant.planted = child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
                    WEXITSTATUS(status) == 0;
}

std::string LastError() {
  int code = 0;
  const char* text = nullptr;
  QLR_GetLastError(&code, &text);
  return text ? text : "";
}

struct LeafRun {
  const char* name;
  bool query;
  int at;  // the private folder at whose making the FIFO comes
};

// Folders where another user may replace the source: a sticky one, where
// the source is that user's, and one anyone may write, where it is root's.
struct SharedFolder {
  const char* name;
  mode_t mode;
  bool nobodys_source;
};

TEST(SourceLeafReplaced, AFifoAnotherUserRenamesOverTheSourceHoldsNoRunUp) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as another user takes root";
  const std::string dir = ko_test::ScratchDir();
  KO_SKIP_UNLESS_OTHERS_REACH(dir);
  // A query makes one private folder, for its copy in the temporary folder.
  // A conversion makes three: its look's copy there, its working folder, and
  // its own copy beside the target, each made after the source's name was
  // followed and before the file is read.
  const LeafRun runs[] = {
      {"a query, at its copy's folder", true, 1},
      {"a conversion, at its look's copy's folder", false, 1},
      {"a conversion, at its working folder", false, 2},
      {"a conversion, at its own copy's folder", false, 3},
  };
  const SharedFolder folders[] = {{"in a sticky folder, nobody's source", 01777, true},
                                   {"in a folder anyone may write, root's source", 0777, false}};
  struct Stage {
    std::string name, shared, source, fifo, target;
    bool query;
  };
  std::vector<Stage> stages;
  std::vector<std::unique_ptr<ko_test::TimedConversion>> started;
  for (const SharedFolder& folder : folders)
    for (const LeafRun& run : runs) {
      const std::string run_dir = dir + "/run" + std::to_string(stages.size());
      Stage stage{std::string(run.name) + ", " + folder.name,
                  run_dir + "/shared",
                  run_dir + "/shared/x.session",
                  run_dir + "/shared/fifo",
                  run_dir + "/out/target.session",
                  run.query};
      fs::create_directories(stage.shared);
      fs::create_directories(run_dir + "/out");
      ASSERT_EQ(chmod(stage.shared.c_str(), folder.mode), 0);
      ASSERT_TRUE(ko_test::CreateSession316(stage.source));
      ASSERT_EQ(mkfifo(stage.fifo.c_str(), 0644), 0);
      ASSERT_EQ(chown(stage.fifo.c_str(), ko_test::kNobody, ko_test::kNogroup), 0);
      if (folder.nobodys_source) {
        ASSERT_EQ(chown(stage.source.c_str(), ko_test::kNobody, ko_test::kNogroup), 0);
      }
      stages.push_back(stage);
      // Side by side: each ends at once, unless it waits on its FIFO.
      started.push_back(std::make_unique<ko_test::TimedConversion>([stage, run] {
        g_plant = Plant{stage.fifo, stage.source, run.at};
        ko_test::moment_channel_detail::g_folder_made.store(&PlantAtFolder);
        std::string said;
        int result = 0;
        if (run.query) {
          bool supported = false, needs = false;
          result = QLR_GetSessionCompatibilityStatus(stage.source.c_str(), kPavane, 3, 20,
                                                     &supported, &needs);
          said = result ? std::string("answer ") + (supported ? "yes" : "no") + " " +
                              (needs ? "yes" : "no")
                        : LastError();
        } else {
          result = QLR_ConvertSession(stage.source.c_str(), stage.target.c_str(), kPavane, 3, 20);
          said = result ? "" : LastError();
        }
        return std::make_pair(result, (g_plant.planted ? "planted\n" : "not planted\n") + said);
      }));
    }
  for (size_t i = 0; i < stages.size(); ++i) {
    const Stage& stage = stages[i];
    SCOPED_TRACE(stage.name);
    const ko_test::Outcome outcome = started[i]->Wait();
    if (!outcome.ended) {
      ADD_FAILURE() << "the run did not end: it waited on the FIFO at the source's leaf";
      continue;
    }
    const size_t newline = outcome.said.find('\n');
    if (outcome.said.substr(0, newline) != "planted") {
      ADD_FAILURE() << "the moment never came: " << outcome.said;
      continue;
    }
    const std::string said = outcome.said.substr(newline + 1);
    struct stat st {};
    ASSERT_EQ(lstat(stage.source.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO is no longer at the source's leaf";
    EXPECT_EQ(ko_test::FilesIn(stage.shared), std::vector<std::string>{"x.session"})
        << "something was made beside the source";
    if (outcome.result == 1) {
      if (stage.query) {
        EXPECT_EQ(said, "answer yes yes");
      } else {
        ko_test::ExpectWholeSessionAt(stage.target, kPavane, 3, 20);
      }
      continue;
    }
    EXPECT_EQ(outcome.result, 0);
    const std::string first = said.substr(0, said.find('\n'));
    EXPECT_TRUE(first.find("moved or replaced") != std::string::npos ||
                first.find("other than a regular file") != std::string::npos ||
                first.find("has been deleted") != std::string::npos)
        << first;
    EXPECT_FALSE(fs::exists(stage.target)) << "a refused conversion made its target";
  }
}

}  // namespace
