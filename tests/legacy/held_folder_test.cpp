// The legacy library called alone writes in place only a working file that
// its caller lent it in a conversion's folder. A folder held with flock for
// reasons of the caller's own, or of another process's, is an ordinary
// folder, and so is a conversion's folder for a target that is no working
// file: the target there is replaced whole by a converted session, and a
// failed conversion leaves it byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/working_files.h"
#include "legacy_session.h"
#include "support/folder_flock.h"
#include "support/scratch.h"

extern "C" uint8_t QLR_ConvertSession(const char*, const char*, const char*, int32_t, int32_t);

namespace {

namespace fs = std::filesystem;
using ko_test::FilesIn;
using ko_test::ReadFileBytes;
using legacy_test::InfoRow;
using legacy_test::LogUp_17_18;
using legacy_test::MakeSession;
using legacy_test::ReadInfo;
using legacy_test::ScopedStepBody;

const char kApp[] = "com.korvo.mixer.orca";

enum class Holder { kThisProcess, kAnotherProcess, kConversionsFolderHere };

TEST(LegacyHeldFolder, AFolderHeldForOtherReasonsIsAnOrdinaryFolder) {
  ScopedStepBody up("Upgrade_2_17_to_2_18", &LogUp_17_18);
  struct Case {
    const char* name;
    Holder holder;
  };
  const Case cases[] = {
      {"a 0700 folder this process holds with flock", Holder::kThisProcess},
      {"a 0700 folder another process holds with flock", Holder::kAnotherProcess},
      {"a conversion's folder this process holds, the target no working file",
       Holder::kConversionsFolderHere},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const legacy_test::Files f;
    MakeSession(f.source, 2, 17);
    const std::string not_a_session = f.dir + "/not-a-session.db";
    std::ofstream(not_a_session) << "no database at all";
    std::string folder = f.dir + "/held";
    std::unique_ptr<ko_test::FolderFlock> flock_held;
    std::unique_ptr<working_files::PrivateFolder> conversions;
    std::string target;
    if (c.holder == Holder::kConversionsFolderHere) {
      conversions = std::make_unique<working_files::PrivateFolder>(f.target);
      ASSERT_FALSE(conversions->path().empty()) << conversions->error();
      folder = f.dir + "/" + conversions->name();
      target = conversions->path() + "/target.db";
    } else {
      ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
      ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
      flock_held = std::make_unique<ko_test::FolderFlock>(
          folder, c.holder == Holder::kAnotherProcess);
      ASSERT_TRUE(flock_held->held());
      target = folder + "/target.db";
    }
    MakeSession(target, 2, 10);
    const std::string previous = ReadFileBytes(target);
    struct stat before {};
    ASSERT_EQ(stat(target.c_str(), &before), 0);

    {
      legacy_test::CapturedDebugOutput out;
      EXPECT_EQ(QLR_ConvertSession(not_a_session.c_str(), target.c_str(), kApp, 2, 18), 0);
    }
    EXPECT_TRUE(ReadFileBytes(target) == previous) << "the target changed";
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"target.db"});

    EXPECT_EQ(QLR_ConvertSession(f.source.c_str(), target.c_str(), kApp, 2, 18), 1);
    EXPECT_EQ(ReadInfo(target, 0), (InfoRow{kApp, 2, 18}));
    // Replaced whole by the file it was converted in, never written in place.
    struct stat after {};
    ASSERT_EQ(stat(target.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"target.db"});
  }
}

}  // namespace
