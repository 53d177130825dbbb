// The working-file rule shared by both libraries and the host: which names
// belong to a target, and a clean-up that removes what killed conversions
// left while it never touches a file a running conversion holds.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/working_files.h"
#include "platform/port.h"
#include "support/held_elsewhere.h"
#include "support/other_user.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;
using ko_test::FilesIn;
using working_files::HeldFile;
using working_files::IsWorkingFileOf;
using working_files::LeafOf;

void Touch(const std::string& path) { std::ofstream(path) << "x"; }

// What a conversion killed with its files in place leaves beside `target`
// (its locks die with it): an anchor, a file nested in it and that file's
// journal. Returns the anchor's path.
std::string LeaveKilledConversion(const std::string& target) {
  ko_test::HeldElsewhere killed(
      target, [](const std::string&, const std::string& nested) { Touch(nested + "-journal"); });
  return killed.Release() ? killed.anchor() : "";
}

// Only the exact shape ko_port::CreateLockedFile makes, at every level:
// names a user may well give a file of their own belong to no target.
TEST(WorkingFiles, NamesBelongToTheirTargetAtEveryNesting) {
  struct Case {
    const char* name;
    bool belongs;
  };
  const Case cases[] = {
      {".show.db.ab12cd34567.converting", true},
      {".show.db.ab12cd340.converting-journal", true},
      {".show.db.ab12cd3499.converting-wal", true},
      {".show.db.ab12cd345.converting.x9x9x9x90.converting", true},
      {".show.db.a1a1a1a11.converting.b2b2b2b22.converting.c3c3c3c33.converting-shm", true},
      {"show.db", false},
      {"show.db-journal", false},
      {".show.db.converting", false},
      {".show.db..converting", false},
      {".show.db.backup.converting", false},
      {".show.db.1.converting", false},
      {".show.db.old.converting-journal", false},
      {".show.db.2024.converting", false},
      {".show.db.a.converting.b.converting", false},
      {".show.db.ab12cd34.converting", false},         // no counter
      {".show.db.ab12cd3401.converting", false},       // a counter is never written "01"
      {".show.db.ab12cd341000.converting", false},     // nor reaches 1000
      {".show.db.AB12cd345.converting", false},
      {".show.db.ab12-d345.converting", false},
      {".show.db.ab12cd345.converting.x9.converting", false},  // one level not ours
      {".show.db.ab12cd345.converting.tmp", false},
      {".show.db.ab12cd345.converting.x9x9x9x90.converting.", false},
      {".other.db.ab12cd345.converting", false},
      {".show.db.x.ab12cd345.converting", false},     // belongs to "show.db.x"
      {"show.db.ab12cd345.converting", false},        // not hidden: a target's own name
  };
  for (const Case& c : cases) EXPECT_EQ(IsWorkingFileOf(c.name, "show.db"), c.belongs) << c.name;
  EXPECT_TRUE(IsWorkingFileOf(".show.db.x.ab12cd345.converting", "show.db.x"));
  // A target named like a working file: its files are of its own and, by
  // name, of the shorter target's too.
  const char nested[] = ".show.db.ab12cd345.converting.x9x9x9x90.converting";
  EXPECT_TRUE(IsWorkingFileOf(nested, "show.db.ab12cd345.converting"));
  EXPECT_TRUE(IsWorkingFileOf(nested, "show.db"));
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
    EXPECT_TRUE(IsWorkingFileOf(LeafOf(f->path()), "show.db")) << f->path();
  }
  EXPECT_EQ(nested.path().rfind(anchor.path() + ".", 0), 0u);
  // Every counter value the maker writes, 0 to 999, is one the rule knows.
  for (int i = 0; i < 1000; ++i) {
    const HeldFile f(target);
    ASSERT_TRUE(IsWorkingFileOf(LeafOf(f.path()), "show.db")) << f.path();
  }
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
  Touch(dir + "/.other.db.ab12cd345.converting");
  Touch(dir + "/.show.db.ab12cd345.converting.tmp");

  // A killed conversion's files, one of them two levels deeper.
  const std::string dead = LeaveKilledConversion(target);
  ASSERT_FALSE(dead.empty());
  Touch(dir + "/" + LeafOf(dead) + ".zzzzzzzz9.converting.qqqqqqqq1.converting");
  // An orphan: its anchor is gone.
  Touch(dir + "/.show.db.orphan123.converting.qqqqqqqq2.converting");
  Touch(dir + "/.show.db.orphan123.converting.qqqqqqqq2.converting-wal");

  HeldFile running(target);
  HeldFile running_nested(running.path());
  // A step replaced the nested file: the new one is not locked, the anchor is.
  const std::string replaced = running_nested.path();
  fs::remove(replaced);
  Touch(replaced);
  Touch(replaced + "-journal");

  const std::vector<std::string> before_dead = FilesIn(dir);
  working_files::RemoveLeftovers(target);
  std::vector<std::string> expected = {".other.db.ab12cd345.converting",
                                       ".show.db.ab12cd345.converting.tmp",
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
  EXPECT_EQ(FilesIn(dir), (std::vector<std::string>{".other.db.ab12cd345.converting",
                                                    ".show.db.ab12cd345.converting.tmp", "other.db",
                                                    "show.db", "show.db-journal"}));
}

// Never a file a conversion did not make: names a user may choose, and
// files of the generated names that are links, folders or FIFOs, or the
// link named like a leftover's journal, stay with what they point to; the
// killed conversion's files go.
TEST(WorkingFiles, CleanUpLeavesWhatNoConversionMade) {
  const std::string dir = ko_test::ScratchDir();
  const std::string target = dir + "/T.db";
  const std::vector<std::string> users = {".T.db.backup.converting", ".T.db.1.converting",
                                          ".T.db.old.converting-journal", ".T.db.2024.converting",
                                          ".T.db.a.converting.b.converting", "T.db", "precious"};
  for (const std::string& name : users) Touch(dir + "/" + name);
  const std::string anchor = LeaveKilledConversion(target);
  ASSERT_FALSE(anchor.empty());
  const std::string link_as_journal = LeafOf(anchor) + "-journal";
  const std::string link_as_file = ".T.db.linklink1.converting";
  ASSERT_EQ(symlink("precious", (dir + "/" + link_as_journal).c_str()), 0);
  ASSERT_EQ(symlink("precious", (dir + "/" + link_as_file).c_str()), 0);
  ASSERT_EQ(mkfifo((dir + "/.T.db.fifofifo2.converting").c_str(), 0600), 0);
  fs::create_directory(dir + "/.T.db.folderxx3.converting");
  Touch(dir + "/.T.db.folderxx3.converting/inside");

  working_files::RemoveLeftovers(target);
  std::vector<std::string> expected = users;
  for (const std::string& name : {link_as_journal, link_as_file, std::string(".T.db.fifofifo2.converting"),
                                  std::string(".T.db.folderxx3.converting")})
    expected.push_back(name);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(FilesIn(dir), expected);
  EXPECT_EQ(fs::read_symlink(dir + "/" + link_as_journal), "precious");
  EXPECT_TRUE(fs::exists(dir + "/.T.db.folderxx3.converting/inside"));
}

// Another user's files of the generated names are theirs, even where they
// sit beside the process's own leftovers: a conversion run as root removes
// them no more than a user's would.
TEST(WorkingFiles, CleanUpLeavesAnotherUsersFiles) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  const std::string dir = ko_test::ScratchDir();
  const std::string target = dir + "/T.db";
  const uid_t nobody = ko_test::kNobody;
  const std::string theirs = dir + "/.T.db.nobodyxx4.converting";
  Touch(theirs);
  Touch(theirs + "-journal");
  const std::string anchor = LeaveKilledConversion(target);
  ASSERT_FALSE(anchor.empty());
  // Their journal beside a leftover of ours.
  Touch(anchor + "-wal");
  for (const std::string& path : {theirs, theirs + "-journal", anchor + "-wal"})
    ASSERT_EQ(chown(path.c_str(), nobody, nobody), 0) << path;

  working_files::RemoveLeftovers(target);
  std::vector<std::string> expected = {LeafOf(anchor) + "-wal", LeafOf(theirs), LeafOf(theirs) + "-journal"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(FilesIn(dir), expected);
}

// A target may itself carry a working file's name. Files nested in a held
// anchor are kept whichever target's clean-up comes, even files no longer
// locked themselves, and cut after the target's own name they would seem to
// hang from an anchor that does not exist.
TEST(WorkingFiles, FilesOfAHeldAnchorStayWhateverTheTargetIsCalled) {
  const std::string dir = ko_test::ScratchDir();
  const std::string target = dir + "/t.db.abcdefgh1.converting";
  Touch(target);
  HeldFile anchor(target);
  HeldFile nested(anchor.path());
  HeldFile deeper(nested.path());
  ASSERT_FALSE(deeper.path().empty()) << deeper.error();
  EXPECT_NE(ko_port::HolderOfFlock(nested.path()), ko_port::FlockHolder::kNobody);
  EXPECT_TRUE(IsWorkingFileOf(LeafOf(deeper.path()), "t.db"));
  nested.Forget();
  deeper.Forget();
  EXPECT_EQ(ko_port::HolderOfFlock(nested.path()), ko_port::FlockHolder::kNobody);
  EXPECT_EQ(ko_port::HolderOfFlock(target), ko_port::FlockHolder::kNobody);
  const std::vector<std::string> all = FilesIn(dir);
  ASSERT_EQ(all.size(), 4u);
  for (const std::string& cleaned : {dir + "/t.db", target, anchor.path(), nested.path()}) {
    SCOPED_TRACE(cleaned);
    working_files::RemoveLeftovers(cleaned);
    EXPECT_EQ(FilesIn(dir), all);
  }
  // Killed: all of it goes with the next conversion onto the target.
  anchor.Forget();
  working_files::RemoveLeftovers(target);
  EXPECT_EQ(FilesIn(dir), std::vector<std::string>{LeafOf(target)});
}

// A conversion's files are held for as long as it runs: the locked ones
// and those nested in a locked one, by whichever process runs it. A file
// locked but not named as a working file is no conversion's.
TEST(WorkingFiles, TheHolderOfAWorkingFileIsItsConversionsProcess) {
  const std::string dir = ko_test::ScratchDir();
  const std::string target = dir + "/T.db";
  HeldFile here(target);
  HeldFile here_nested(here.path());
  const std::string unlocked_nested = here_nested.path();
  here_nested.Forget();
  std::string plain;
  const int plain_fd = ko_port::CreateLockedFile(dir, "T.db.", ".locked", &plain);
  ASSERT_GE(plain_fd, 0);
  const std::string dead = LeaveKilledConversion(target);
  ASSERT_FALSE(dead.empty());

  ko_test::HeldElsewhere elsewhere(target);
  ASSERT_FALSE(elsewhere.nested().empty());
  const std::string theirs = elsewhere.anchor();
  const std::string theirs_nested = elsewhere.nested();

  using ko_port::FlockHolder;
  struct Case {
    std::string path;
    FlockHolder holder;
  };
  const Case cases[] = {
      {here.path(), FlockHolder::kThisProcess},
      {unlocked_nested, FlockHolder::kThisProcess},
      {theirs, FlockHolder::kAnotherProcess},
      {theirs_nested, FlockHolder::kAnotherProcess},
      {dead, FlockHolder::kNobody},
      {plain, FlockHolder::kNobody},
      {target, FlockHolder::kNobody},
  };
  for (const Case& c : cases)
    EXPECT_EQ(working_files::HolderOfWorkingFile(c.path), c.holder) << c.path;
  ASSERT_TRUE(elsewhere.Release());
  EXPECT_EQ(working_files::HolderOfWorkingFile(theirs_nested), FlockHolder::kNobody);
  ko_port::CloseFile(plain_fd);
}

// Root hands the finished session to the target's owner just before the
// rename, so a conversion killed then leaves a file of theirs: root's
// clean-up removes it, with its side files, where the owner is the one the
// file now at the target (or named by a link there) has. Nothing more:
// another user's files, a locked one, a link, and the owner's files beside
// a target that is not theirs stay.
TEST(WorkingFiles, AsRootCleanUpRemovesWhatWasHandedToTheTargetsOwner) {
  if (geteuid() != 0 || !ko_port::MayGiveFilesAway())
    GTEST_SKIP() << "needs root to give a file to another user";
  const uid_t nobody = ko_test::kNobody;
  // Any user that is neither root nor the target's owner.
  const uid_t third = 4242;
  struct Case {
    const char* name;
    bool target_is_nobodys;
    bool target_is_link;
  };
  const Case cases[] = {{"a file of the owner's", true, false},
                        {"a link to a file of the owner's", true, true},
                        {"root's own file", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = ko_test::ScratchDir() + "/" + std::to_string(&c - cases);
    fs::create_directories(dir);
    const std::string target = dir + "/T.db";
    const std::string named = dir + "/named.db";
    Touch(c.target_is_link ? named : target);
    if (c.target_is_link) ASSERT_EQ(symlink("named.db", target.c_str()), 0);
    if (c.target_is_nobodys)
      ASSERT_EQ(lchown((c.target_is_link ? named : target).c_str(), nobody, nobody), 0);
    const std::string handed = dir + "/.T.db.handedxx1.converting";
    const std::string handed_nested = dir + "/.T.db.anchorxx2.converting.handedxx3.converting";
    const std::string third_users = dir + "/.T.db.thirdxxx4.converting";
    const std::string link = dir + "/.T.db.linkxxxx5.converting";
    for (const std::string& path : {handed, handed + "-journal", handed_nested, third_users})
      Touch(path);
    ASSERT_EQ(symlink("named.db", link.c_str()), 0);
    for (const std::string& path : {handed, handed + "-journal", handed_nested, link})
      ASSERT_EQ(lchown(path.c_str(), nobody, nobody), 0) << path;
    ASSERT_EQ(chown(third_users.c_str(), third, third), 0);
    HeldFile locked(target);
    ASSERT_EQ(chown(locked.path().c_str(), nobody, nobody), 0);

    working_files::RemoveLeftovers(target);
    std::vector<std::string> expected = {"T.db", LeafOf(third_users), LeafOf(link),
                                         LeafOf(locked.path())};
    if (c.target_is_link) expected.push_back("named.db");
    if (!c.target_is_nobodys)
      for (const std::string& path : {handed, handed + "-journal", handed_nested})
        expected.push_back(LeafOf(path));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FilesIn(dir), expected);
  }
}

}  // namespace
