// A rack file (.tcxs) is read once. Its owner, another user, renames a FIFO
// over it in a sticky folder at one moment of a root conversion: before the
// one read, the conversion refuses it at once and names it as given; after,
// it converts the file it read. Nothing blocks and the FIFO is never opened.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/session_from_sql.h"
#include "fixtures/whole_session.h"
#include "support/scratch.h"
#include "support/source_party.h"

// The exports of the library linked into this program, whose seams the
// second party uses.
extern "C" uint8_t QLR_ConvertSession(const char*, const char*, const char*, int, int);
extern "C" void QLR_GetLastError(int* code, const char** text);
extern "C" void QLR_SetProgressBarCallback(bool (*)(void*, uint64_t, uint64_t), void*);

namespace {

namespace fs = std::filesystem;
using ko_test::When;

const char kRack[] = "com.korvo.mixer.TCTS";

std::string LastError() {
  int code = 0;
  const char* text = nullptr;
  QLR_GetLastError(&code, &text);
  return text ? text : "";
}

TEST(RackFileSwapTest, AFifoRenamedOverTheRackFileBlocksNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "acting as another user takes root";
  const struct {
    When when;
    int delay_ms;
    bool after_the_read;
  } cases[] = {
      {When::kFolderMade, 0, false},   // the target's private folder comes first
      {When::kPrivateOpen, 0, true},   // the rack database is made before the import
      {When::kProgress, 0, true},      // the import is under way
      {When::kSourceOpened, 0, true},  // the one open is done
      {When::kSourceOpened, 10, true},
  };
  const std::string dir = ko_test::ScratchDir();
  KO_SKIP_UNLESS_OTHERS_REACH(dir);
  std::vector<std::unique_ptr<ko_test::SourceTrial>> trials;
  for (const auto& c : cases) {
    const std::string at = dir + "/case-" + std::to_string(trials.size());
    fs::create_directory(at);
    trials.push_back(std::make_unique<ko_test::SourceTrial>(
        at, true, ko_test::SourceAttack{ko_test::Plant::kFifo, "", c.when, c.delay_ms}));
    ko_test::SourceTrial& trial = *trials.back();
    ASSERT_TRUE(trial.stage.ready);
    const std::string source = trial.stage.work + "/rack.tcxs";
    fs::copy_file(ko_test::FixturePath("rack_session_small.tcxs"), source);
    ASSERT_EQ(chown(source.c_str(), ko_test::kNobody, ko_test::kNogroup), 0);
    trial.Start(
        source,
        [source, target = trial.target] {
          const int result = QLR_ConvertSession(source.c_str(), target.c_str(), kRack, 3, 20);
          return std::make_pair(result, LastError());
        },
        &QLR_SetProgressBarCallback);
  }
  for (size_t i = 0; i < trials.size(); ++i) {
    ko_test::SourceTrial& trial = *trials[i];
    SCOPED_TRACE(trial.Name());
    const bool converted = trial.Finish();
    EXPECT_EQ(trial.planted, "planted");
    if (cases[i].after_the_read) {
      ASSERT_TRUE(converted) << trial.outcome.said;
      ko_test::ExpectWholeSessionAt(trial.target, kRack, 3, 20);
      EXPECT_EQ(ko_test::QueryColumn(trial.target, "SELECT o.name FROM object AS o JOIN chainer AS c ON c.obj_id = "
                                                   "o.id WHERE o.id IN (0, 1) ORDER BY o.id"),
                "Vocals|Drums & Bass");
    } else {
      EXPECT_FALSE(converted);
      const std::string said = "Cannot read session - the source path names something other than a regular "
                               "file (a FIFO, device or socket): \"" + trial.source + "\"";
      EXPECT_EQ(trial.outcome.said.compare(0, said.size(), said), 0) << trial.outcome.said;
    }
  }
}

}  // namespace
