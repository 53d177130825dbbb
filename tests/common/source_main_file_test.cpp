// The main file's two ways of reading agree on what a copy is: a file that
// ends before the length it was to be copied to was made shorter meanwhile,
// which is a change (ESTALE), through SQLite's VFS and raw alike. And
// SQLite's "moved", which it also says when its stat of the name fails, is
// told from a name that cannot be looked at.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/source_main_file.h"
#include "support/scratch.h"

namespace {

using source_main_file::MainFile;

const size_t kSize = 3 * 4096 + 100;

std::unique_ptr<MainFile> OpenRaw(const std::string& path) {
  return source_main_file::OpenRaw(ko_port::UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)));
}

std::unique_ptr<MainFile> OpenThroughSqlite(const std::string& path) {
  return source_main_file::OpenThroughSqlite(path);
}

struct Road {
  const char* name;
  std::unique_ptr<MainFile> (*open)(const std::string& path);
};

const Road kRoads[] = {{"raw", OpenRaw}, {"through SQLite's VFS", OpenThroughSqlite}};

TEST(SourceMainFile, ACopyCutShortAtTheEndIsAChangeOnEveryRoad) {
  const std::string dir = ko_test::ScratchDir();
  const std::string path = dir + "/main";
  const std::string bytes(kSize, 'm');
  std::ofstream(path, std::ios::binary) << bytes;
  for (const Road& road : kRoads) {
    SCOPED_TRACE(road.name);
    std::unique_ptr<MainFile> main = road.open(path);
    ASSERT_TRUE(main);
    const std::string whole = dir + "/whole", cut = dir + "/cut";
    ko_port::UniqueFd out(::open(whole.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    ASSERT_TRUE(main->CopyTo(out.get(), 0, kSize));
    EXPECT_EQ(ko_test::ReadFileBytes(whole), bytes);
    // Asked for the length it had before a writer cut it.
    ko_port::UniqueFd short_out(
        ::open(cut.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    errno = 0;
    EXPECT_FALSE(main->CopyTo(short_out.get(), 0, kSize + 4096));
    EXPECT_EQ(errno, ESTALE);
  }
}

// SQLite's answers, as `ask` gives them one by one, against a name that is
// there, gone, or cannot be looked at.
TEST(SourceMainFile, AMoveIsToldFromANameThatCannotBeLookedAt) {
  const std::string dir = ko_test::ScratchDir();
  const std::string there = dir + "/there";
  std::ofstream(there) << "x";
  const std::string unreadable = dir + "/" + std::string(300, 'n');  // ENAMETOOLONG
  struct Case {
    const char* what;
    std::string name;
    std::vector<int> answers;  // SQLite's "moved", one per question
    bool still;
    int error;  // errno when not
  };
  const Case cases[] = {
      {"in place", there, {0}, true, 0},
      {"a stat of SQLite's that failed once", there, {1, 0}, true, 0},
      {"another file there", there, {1, 1}, false, ESTALE},
      {"nothing there", dir + "/gone", {1, 1}, false, ESTALE},
      {"a name that cannot be looked at", unreadable, {1, 1}, false, ENAMETOOLONG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    size_t asked = 0;
    const auto ask = [&](int* moved) {
      *moved = c.answers.at(std::min(asked++, c.answers.size() - 1));
      return true;
    };
    errno = 0;
    EXPECT_EQ(source_main_file::StillAtName(ask, c.name), c.still);
    if (!c.still) {
      EXPECT_EQ(errno, c.error);
    }
  }
}

}  // namespace
