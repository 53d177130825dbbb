// The legacy library's working files are reopened by name only as the files
// created there: its own in its private folder, and the one its caller holds
// and lends it for one call. Swapped just before any reopen (the copy into it,
// SQLite's open, the rename over the target) for a link to a file of
// root's, a link to nowhere or a file of someone else's, the conversion
// fails naming it; nothing is written through the link, nothing is created
// where it points, and the target keeps its bytes. A target in a linked
// folder converts.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/working_files.h"
#include "legacy_session.h"
#include "platform/port.h"
#include "support/reopen_swaps.h"
#include "support/scratch.h"

extern "C" uint8_t QLR_ConvertSession(const char*, const char*, const char*, int32_t, int32_t);

namespace {

namespace fs = std::filesystem;
using ko_test::FilesIn;
using ko_test::ReadFileBytes;
using ko_test::Reopen;
using ko_test::Swap;
using legacy_test::Files;
using legacy_test::InfoRow;
using legacy_test::LogUp_17_18;
using legacy_test::MakeSession;
using legacy_test::ReadInfo;
using legacy_test::ScopedStepBody;

const char kApp[] = "com.korvo.mixer.orca";

// A working file held as the main library holds its own, in a private
// folder, by a descriptor this library's copy of the rules does not know:
// it is lent.
struct CallersFile {
  explicit CallersFile(const std::string& dir) : folder(dir + "/target.db") {
    fd = ko_port::CreateOwnerOnlyFile(folder.path(), ".target.db.", ".converting", &path);
  }
  ~CallersFile() {
    ko_port::RemoveFile(path);
    ko_port::CloseFile(fd);
  }
  working_files::PrivateFolder folder;
  std::string path;
  int fd = -1;
};

enum class Road { kOwnWorkingFile, kLentFromASource, kLentInItself };

const char* RoadName(Road road) {
  switch (road) {
    case Road::kOwnWorkingFile: return "its own working file";
    case Road::kLentFromASource: return "a lent working file, from a source";
    case Road::kLentInItself: return "a lent working file, in itself";
  }
  return "?";
}

TEST(LegacyWorkingFileLinks, AWorkingFileSwappedBeforeAnyReopenFailsTheConversionCleanly) {
  Files f;
  const std::string victim = f.dir + "/victim";
  const std::string nowhere = f.dir + "/nowhere";
  ASSERT_NO_FATAL_FAILURE(ko_test::MakeVictim(victim));
  MakeSession(f.source, 2, 17);
  ScopedStepBody up("Upgrade_2_17_to_2_18", &LogUp_17_18);

  for (const Road road : {Road::kOwnWorkingFile, Road::kLentFromASource, Road::kLentInItself}) {
    SCOPED_TRACE(RoadName(road));
    fs::remove(f.target);
    MakeSession(f.target, 2, 10);
    // One conversion on the road, run by `convert` with the target it names.
    auto convert = [&](auto&& check) {
      if (road == Road::kOwnWorkingFile) {
        check(QLR_ConvertSession(f.source.c_str(), f.target.c_str(), kApp, 2, 18), f.target);
        return;
      }
      CallersFile held(f.dir);
      ASSERT_GE(held.fd, 0);
      if (road == Road::kLentInItself)
        fs::copy_file(f.source, held.path, fs::copy_options::overwrite_existing);
      const std::string& from = road == Road::kLentInItself ? held.path : f.source;
      check(QLR_ConvertSession(from.c_str(), held.path.c_str(), kApp, 2, 18), held.path);
    };

    ko_test::ReopenSwapper swapper(victim, nowhere);
    convert([&](int result, const std::string& target) {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(ReadInfo(target, 0), (InfoRow{kApp, 2, 18}));
    });
    const std::vector<Reopen> reopens = swapper.seen();
    // At least the copy (not in itself), the open; the rename of its own file.
    const size_t least =
        road == Road::kOwnWorkingFile ? 3u : road == Road::kLentInItself ? 1u : 2u;
    EXPECT_GE(reopens.size(), least);
    fs::remove(f.target);
    MakeSession(f.target, 2, 10);
    const std::string previous = ReadFileBytes(f.target);
    const std::vector<std::string> files = FilesIn(f.dir);

    for (const Reopen& at : reopens) {
      for (const Swap how : {Swap::kLinkToVictim, Swap::kLinkToNowhere, Swap::kOtherFile}) {
        SCOPED_TRACE("reopen " + std::to_string(at.count) + ", swapped for " +
                     ko_test::SwapName(how));
        swapper.Arm(at, how);
        legacy_test::CapturedDebugOutput out;
        convert([&](int result, const std::string&) { EXPECT_EQ(result, 0); });
        const std::string swapped = swapper.swapped();
        ASSERT_FALSE(swapped.empty()) << "the reopen did not come again";
        std::string said;
        for (const std::string& line : out.lines()) said += line;
        ko_test::ExpectSwapRefused(said, swapped, victim, nowhere);
        EXPECT_TRUE(ReadFileBytes(f.target) == previous) << "the target changed";
        EXPECT_EQ(FilesIn(f.dir), files);
      }
    }
  }
}

// The folder is resolved, the leaf kept: a link at the target is what gets
// replaced, and the file it named stays as it was.
TEST(LegacyWorkingFileLinks, ATargetInALinkedFolderOrThatIsALinkConverts) {
  Files f;
  const std::string real = f.dir + "/real";
  fs::create_directory(real);
  fs::create_directory_symlink("real", f.dir + "/linked");
  MakeSession(f.source, 2, 17);
  ScopedStepBody up("Upgrade_2_17_to_2_18", &LogUp_17_18);
  const std::string target = f.dir + "/linked/target.db";
  MakeSession(target, 2, 10);
  MakeSession(real + "/named.db", 2, 10);
  const std::string named = ReadFileBytes(real + "/named.db");
  fs::create_symlink("named.db", real + "/link.db");
  for (const std::string leaf : {"target.db", "link.db"}) {
    SCOPED_TRACE(leaf);
    const std::string path = f.dir + "/linked/" + leaf;
    EXPECT_EQ(QLR_ConvertSession(f.source.c_str(), path.c_str(), kApp, 2, 18), 1);
    EXPECT_FALSE(fs::is_symlink(real + "/" + leaf));
    EXPECT_EQ(ReadInfo(real + "/" + leaf, 0), (InfoRow{kApp, 2, 18}));
  }
  EXPECT_TRUE(ReadFileBytes(real + "/named.db") == named) << "the file the link named changed";
  EXPECT_EQ(FilesIn(real), (std::vector<std::string>{"link.db", "named.db", "target.db"}));
}

}  // namespace
