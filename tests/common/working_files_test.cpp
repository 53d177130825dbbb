// The working-file rule shared by both libraries and the host: which names
// belong to a target, and a clean-up that removes what killed conversions
// left while it never touches a file a running conversion holds.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/working_files.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
using working_files::HeldFile;
using working_files::IsWorkingFileOf;

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void Touch(const std::string& path) { std::ofstream(path) << "x"; }

TEST(WorkingFiles, NamesBelongToTheirTargetAtEveryNesting) {
  struct Case {
    const char* name;
    bool belongs;
  };
  const Case cases[] = {
      {".show.db.ab12cd34567.converting", true},
      {".show.db.ab12cd34567.converting-journal", true},
      {".show.db.ab12cd34567.converting-wal", true},
      {".show.db.ab12cd34567.converting.x9.converting", true},
      {".show.db.a1.converting.b2.converting.c3.converting-shm", true},
      {"show.db", false},
      {"show.db-journal", false},
      {".show.db.converting", false},
      {".show.db..converting", false},
      {".show.db.AB12.converting", false},           // not our random part
      {".show.db.ab12.converting.tmp", false},
      {".show.db.ab12.converting.x9.converting.", false},
      {".show.db.ab12cd345678901.converting", false},  // too long a random part
      {".other.db.ab12.converting", false},
      {".show.db.x.ab12.converting", false},         // belongs to "show.db.x"
  };
  for (const Case& c : cases) EXPECT_EQ(IsWorkingFileOf(c.name, "show.db"), c.belongs) << c.name;
  EXPECT_TRUE(IsWorkingFileOf(".show.db.x.ab12.converting", "show.db.x"));
}

TEST(WorkingFiles, HeldFilesNestInTheNameTheyAreMadeBeside) {
  const std::string dir = ko_test::ScratchDir();
  const std::string target = dir + "/show.db";
  HeldFile anchor(target);
  ASSERT_FALSE(anchor.path().empty()) << anchor.error();
  HeldFile nested(anchor.path());
  HeldFile deeper(nested.path());
  for (const HeldFile* f : {&anchor, &nested, &deeper}) {
    EXPECT_EQ(fs::path(f->path()).parent_path(), fs::path(dir));
    EXPECT_TRUE(IsWorkingFileOf(fs::path(f->path()).filename().string(), "show.db")) << f->path();
  }
  EXPECT_EQ(nested.path().rfind(anchor.path() + ".", 0), 0u);
  // A leaf at the system's limit still leaves room for three levels and a journal.
  const std::string long_target = dir + "/" + std::string(255, 'n');
  HeldFile a(long_target), b(a.path()), c(b.path());
  ASSERT_FALSE(c.path().empty()) << c.error();
  EXPECT_LE(fs::path(c.path()).filename().string().size() + 8, 255u);
  deeper.Remove();
  nested.Remove();
  anchor.Remove();
  a.Remove();
  b.Remove();
  c.Remove();
  EXPECT_TRUE(fs::is_empty(dir));
}

// Dead files (nobody holds their anchor) go with their side files; a held
// anchor keeps everything nested in it, even files replaced since (not
// locked themselves); other names stay.
TEST(WorkingFiles, CleanUpRemovesOnlyWhatNoRunningConversionHolds) {
  const std::string dir = ko_test::ScratchDir();
  const std::string target = dir + "/show.db";
  Touch(target);
  Touch(target + "-journal");
  Touch(dir + "/other.db");
  Touch(dir + "/.other.db.ab12.converting");
  Touch(dir + "/.show.db.ab12.converting.tmp");

  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    // A conversion killed with its files in place: its locks die with it.
    HeldFile anchor(target);
    HeldFile nested(anchor.path());
    Touch(nested.path() + "-journal");
    Touch(dir + "/" + fs::path(anchor.path()).filename().string() + ".zz9.converting.q1.converting");
    _exit(0);  // the destructors do not run
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // An orphan: its anchor is gone.
  Touch(dir + "/.show.db.orphan1.converting.q2.converting");
  Touch(dir + "/.show.db.orphan1.converting.q2.converting-wal");

  HeldFile running(target);
  HeldFile running_nested(running.path());
  // A step replaced the nested file: the new one is not locked, the anchor is.
  const std::string replaced = running_nested.path();
  fs::remove(replaced);
  Touch(replaced);
  Touch(replaced + "-journal");

  const std::vector<std::string> before_dead = FilesIn(dir);
  working_files::RemoveLeftovers(target);
  std::vector<std::string> expected = {".other.db.ab12.converting",
                                       ".show.db.ab12.converting.tmp",
                                       "other.db",
                                       "show.db",
                                       "show.db-journal",
                                       fs::path(running.path()).filename().string(),
                                       fs::path(replaced).filename().string(),
                                       fs::path(replaced).filename().string() + "-journal"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(FilesIn(dir), expected);
  EXPECT_GT(before_dead.size(), expected.size());

  // Once its conversion lets go, the same files are leftovers too.
  running_nested.Forget();
  running.Forget();
  working_files::RemoveLeftovers(target);
  EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{".other.db.ab12.converting",
                                                    ".show.db.ab12.converting.tmp", "other.db",
                                                    "show.db", "show.db-journal"}));
}

}  // namespace
