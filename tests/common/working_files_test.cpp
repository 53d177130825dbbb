// The working-file rule shared by both libraries and the host: which names
// belong to a target, a private folder per conversion that is its user's
// alone, and a clean-up that removes what killed conversions left while it
// never touches what a running conversion holds or what no conversion made.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <fstream>
#include <string>
#include <vector>

#include "common/working_files.h"
#include "platform/port.h"
#include "support/folder_flock.h"
#include "support/held_elsewhere.h"
#include "support/other_user.h"
#include "support/scratch.h"
#include "support/without_proc.h"

namespace {

namespace fs = std::filesystem;
using ko_test::FilesIn;
using working_files::HeldFile;
using working_files::IsWorkingFileOf;
using working_files::LeafOf;

void Touch(const std::string& path) { std::ofstream(path) << "x"; }

// How many descriptors this process has open.
size_t OpenDescriptors() { return FilesIn("/proc/self/fd").size(); }

// What a conversion killed with its files in place leaves beside `target`
// (its locks die with it): its private folder, a working file and that
// file's journal in it. Returns the folder's path.
std::string LeaveKilledConversion(const std::string& target) {
  ko_test::HeldElsewhere killed(
      target, [](const std::string&, const std::string& file) { Touch(file + "-journal"); });
  return killed.Release() ? killed.folder() : "";
}

// Only the exact shape ko_port::CreateOwnerOnlyFile makes, at every level:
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

// The folder is its user's alone whatever the umask, reached through its
// descriptor whatever happens to its name, and goes with everything in it.
TEST(WorkingFiles, APrivateFolderIsTheUsersAloneAndReachedByDescriptor) {
  const std::string dir = ko_test::ScratchDir();
  const std::string target = dir + "/show.db";
  const mode_t umask_before = umask(0);
  working_files::PrivateFolder folder(target);
  umask(umask_before);
  ASSERT_FALSE(folder.path().empty()) << folder.error();
  EXPECT_EQ(folder.path().rfind("/proc/self/fd/", 0), 0u) << folder.path();
  EXPECT_TRUE(IsWorkingFileOf(folder.name(), "show.db")) << folder.name();
  const std::string named = dir + "/" + folder.name();
  struct stat st {};
  ASSERT_EQ(lstat(named.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(st.st_uid, geteuid());
  EXPECT_EQ(working_files::HolderOfFolderOf(folder.Beside(target)),
            ko_port::FlockHolder::kThisProcess);

  HeldFile file(folder.Beside(target));
  ASSERT_FALSE(file.path().empty()) << file.error();
  Touch(file.path() + "-journal");
  EXPECT_EQ(FilesIn(named).size(), 2u);
  // Renamed away, with a link to a folder of someone else's in its place:
  // its path still reaches it, and the link and that folder stay.
  const std::string moved = dir + "/moved";
  const std::string decoy = dir + "/decoy";
  fs::create_directory(decoy);
  const std::string leaf = LeafOf(file.path());
  Touch(decoy + "/" + leaf);
  fs::rename(named, moved);
  fs::create_directory_symlink("decoy", named);
  EXPECT_TRUE(fs::exists(file.path()));
  EXPECT_EQ(FilesIn(folder.path()), FilesIn(moved));
  file.Remove();
  folder.Remove();
  EXPECT_TRUE(fs::is_symlink(named));
  EXPECT_EQ(FilesIn(decoy), std::vector<std::string>{leaf});
  EXPECT_TRUE(fs::is_empty(moved));
  fs::remove(named);
  fs::remove(moved);

  // Left where it was made, it goes with its files.
  working_files::PrivateFolder again(target);
  HeldFile inside(again.Beside(target));
  Touch(inside.path() + "-wal");
  inside.Forget();
  again.Remove();
  EXPECT_EQ(FilesIn(dir), std::vector<std::string>{"decoy"});
}

// The clean-up removes a killed conversion's folder with all it holds, and
// only that: a folder in use here or elsewhere, and anything named like a
// conversion's folder that is not one (a file, link, FIFO, a folder with
// other bits or of another user) stays, with what it names or holds.
TEST(WorkingFiles, CleanUpRemovesOnlyFoldersNoRunningConversionHolds) {
  const std::string dir = ko_test::ScratchDir();
  const std::string target = dir + "/T.db";
  Touch(target);
  Touch(target + "-journal");
  const std::vector<std::string> users = {
      ".T.db.backup.converting", ".T.db.1.converting", ".T.db.abcdefgh1.converting.tmp",
      ".T.db.filefile1.converting", "precious", "other.db", ".other.db.ab12cd345.converting"};
  for (const std::string& name : users) Touch(dir + "/" + name);
  ASSERT_EQ(symlink("precious", (dir + "/.T.db.linklink1.converting").c_str()), 0);
  ASSERT_EQ(mkfifo((dir + "/.T.db.fifofifo2.converting").c_str(), 0600), 0);
  const std::string open_folder = dir + "/.T.db.folderxx3.converting";
  fs::create_directory(open_folder);
  chmod(open_folder.c_str(), 0755);
  Touch(open_folder + "/inside");
  // A link named like a folder, to a killed conversion's folder of another
  // target: followed, it would empty that one.
  const std::string elsewhere_dead = LeaveKilledConversion(dir + "/U.db");
  ASSERT_FALSE(elsewhere_dead.empty());
  ASSERT_EQ(symlink(LeafOf(elsewhere_dead).c_str(), (dir + "/.T.db.linkdirx4.converting").c_str()),
            0);

  const std::string dead = LeaveKilledConversion(target);
  ASSERT_FALSE(dead.empty());
  if (geteuid() == 0) {
    // Root handed the finished file to the target's owner before it was
    // killed: still in root's folder, it goes with it.
    const std::vector<std::string> in_dead = FilesIn(dead);
    for (const std::string& name : in_dead)
      ASSERT_EQ(lchown((dead + "/" + name).c_str(), ko_test::kNobody, ko_test::kNobody), 0);
  }
  ko_test::HeldElsewhere running_elsewhere(target);
  ASSERT_FALSE(running_elsewhere.folder().empty());
  working_files::PrivateFolder running_here(target);
  HeldFile running_file(running_here.Beside(target));
  std::string theirs;
  if (geteuid() == 0) {
    theirs = dir + "/.T.db.nobodyxx5.converting";
    fs::create_directory(theirs);
    chmod(theirs.c_str(), 0700);
    Touch(theirs + "/x");
    ASSERT_EQ(chown(theirs.c_str(), ko_test::kNobody, ko_test::kNobody), 0);
  }

  const std::vector<std::string> before = FilesIn(dir);
  const std::vector<std::string> dead_other_files = FilesIn(elsewhere_dead);
  const size_t descriptors = OpenDescriptors();
  working_files::RemoveLeftovers(target);
  EXPECT_EQ(OpenDescriptors(), descriptors);
  std::vector<std::string> expected = before;
  expected.erase(std::find(expected.begin(), expected.end(), LeafOf(dead)));
  EXPECT_EQ(FilesIn(dir), expected);
  EXPECT_EQ(FilesIn(elsewhere_dead), dead_other_files);
  EXPECT_EQ(FilesIn(open_folder), std::vector<std::string>{"inside"});
  EXPECT_EQ(FilesIn(running_elsewhere.folder()).size(), 1u);
  EXPECT_TRUE(fs::exists(running_file.path()));
  if (!theirs.empty()) {
    EXPECT_EQ(FilesIn(theirs), std::vector<std::string>{"x"});
  }

  // Once their conversions let go, those folders are leftovers too.
  ASSERT_TRUE(running_elsewhere.Release());
  running_file.Forget();
  const std::string running_name = running_here.name();
  running_here = working_files::PrivateFolder();
  EXPECT_FALSE(fs::exists(dir + "/" + running_name));
  working_files::RemoveLeftovers(target);
  expected.erase(std::find(expected.begin(), expected.end(), LeafOf(running_elsewhere.folder())));
  expected.erase(std::find(expected.begin(), expected.end(), running_name));
  EXPECT_EQ(FilesIn(dir), expected);
}

// A conversion killed between making its folder and setting its bits leaves
// the folder as the umask made it: 0500 under umask 0277, which keeps even
// its user from removing what lies in it. The clean-up takes it all the
// same, when it is the user's, no group or other bits are set and it holds
// nothing but working files; anything else named so stays as it is. Run as
// an ordinary user, whom those bits hold to them, where the test can.
TEST(WorkingFiles, CleanUpTakesAFolderLeftBeforeItsBitsWereSet) {
  const std::string dir = ko_test::ScratchDir();
  const std::string target = dir + "/T.db";
  struct Case {
    const char* name;
    mode_t mode;
    std::vector<std::string> holds;
    bool removed;
  };
  const Case cases[] = {
      {".T.db.aaaaaaaa1.converting", 0500, {}, true},
      {".T.db.bbbbbbbb2.converting", 0500,
       {".T.db.cccccccc3.converting", ".T.db.cccccccc3.converting-journal"}, true},
      {".T.db.ffffffff6.converting", 0550, {}, false},
      {".T.db.gggggggg7.converting", 0505, {}, false},
      {".T.db.hhhhhhhh8.converting", 0500, {"precious"}, false},
  };
  const bool as_nobody = geteuid() == 0;
  if (as_nobody) KO_SKIP_UNLESS_OTHERS_REACH(dir);
  for (const Case& c : cases) {
    const std::string folder = dir + "/" + c.name;
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    for (const std::string& file : c.holds) Touch(folder + "/" + file);
    if (as_nobody) {
      for (const std::string& name : FilesIn(folder))
        ASSERT_EQ(lchown((folder + "/" + name).c_str(), ko_test::kNobody, ko_test::kNogroup), 0);
      ASSERT_EQ(chown(folder.c_str(), ko_test::kNobody, ko_test::kNogroup), 0);
    }
    ASSERT_EQ(chmod(folder.c_str(), c.mode), 0);
  }
  if (as_nobody) {
    ASSERT_EQ(chown(dir.c_str(), ko_test::kNobody, ko_test::kNogroup), 0);
    const pid_t child = fork();
    if (child == 0) {
      if (!ko_test::BecomeNobody()) _exit(2);
      working_files::RemoveLeftovers(target);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  } else {
    working_files::RemoveLeftovers(target);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = dir + "/" + c.name;
    struct stat st {};
    EXPECT_EQ(lstat(folder.c_str(), &st) != 0, c.removed);
    if (!c.removed) {
      EXPECT_EQ(st.st_mode & 07777, c.mode);
      chmod(folder.c_str(), 0700);
      EXPECT_EQ(FilesIn(folder), c.holds);
    }
  }
}

// A moved folder or file stays held by the object it moved to; an object
// given another lets go of (removes) what it held before.
TEST(WorkingFiles, MovedHoldersKeepWhatTheyHoldAndReassignedOnesLetGo) {
  const std::string dir = ko_test::ScratchDir();
  const std::string target = dir + "/show.db";
  working_files::PrivateFolder first(target);
  ASSERT_FALSE(first.path().empty()) << first.error();
  const std::string first_name = first.name();
  working_files::PrivateFolder moved(std::move(first));
  first.Remove();
  EXPECT_TRUE(fs::exists(dir + "/" + first_name));
  HeldFile file(moved.Beside(target));
  ASSERT_FALSE(file.path().empty()) << file.error();
  const std::string file_path = file.path();
  HeldFile moved_file(std::move(file));
  file.Remove();
  EXPECT_TRUE(fs::exists(file_path));
  EXPECT_TRUE(working_files::IsHeldHere(file_path));
  moved_file = HeldFile(moved.Beside(target));
  EXPECT_FALSE(fs::exists(file_path));
  EXPECT_FALSE(working_files::IsHeldHere(file_path));
  EXPECT_TRUE(working_files::IsHeldHere(moved_file.path()));
  moved_file.Forget();
  moved = working_files::PrivateFolder(target);
  EXPECT_FALSE(fs::exists(dir + "/" + first_name));
  EXPECT_EQ(FilesIn(dir), std::vector<std::string>{moved.name()});
}

// A folder held with flock for any other reason (`flock DIR command`) is no
// conversion's: neither is one with a private folder's name that is not the
// user's. A conversion's folder renamed away stays its conversion's through
// the descriptor that reaches it, and no other process's by its new name.
TEST(WorkingFiles, OnlyAConversionsFolderIsHeldForOne) {
  const std::string dir = ko_test::ScratchDir();
  const std::string target = dir + "/T.db";
  using ko_port::FlockHolder;
  struct Case {
    std::string path;
    FlockHolder holder;
  };
  std::vector<Case> cases;
  std::vector<std::unique_ptr<ko_test::FolderFlock>> flocks;
  int n = 0;
  for (const bool elsewhere : {false, true}) {
    const std::string plain = dir + "/plain-" + std::to_string(++n);
    ASSERT_EQ(mkdir(plain.c_str(), 0700), 0);
    ASSERT_EQ(chmod(plain.c_str(), 0700), 0);
    flocks.push_back(std::make_unique<ko_test::FolderFlock>(plain, elsewhere));
    ASSERT_TRUE(flocks.back()->held());
    cases.push_back({plain + "/T.db", FlockHolder::kNobody});
    cases.push_back({plain + "/.T.db.abcdefgh1.converting", FlockHolder::kNobody});
  }
  if (geteuid() == 0) {
    const std::string theirs = dir + "/.T.db.nobodyxx5.converting";
    ASSERT_EQ(mkdir(theirs.c_str(), 0700), 0);
    ASSERT_EQ(chown(theirs.c_str(), ko_test::kNobody, ko_test::kNogroup), 0);
    flocks.push_back(std::make_unique<ko_test::FolderFlock>(theirs, true));
    ASSERT_TRUE(flocks.back()->held());
    cases.push_back({theirs + "/T.db", FlockHolder::kNobody});
  }
  working_files::PrivateFolder here(target);
  ASSERT_FALSE(here.path().empty()) << here.error();
  const std::string moved = dir + "/moved";
  ASSERT_EQ(rename((dir + "/" + here.name()).c_str(), moved.c_str()), 0);
  cases.push_back({here.Beside(target), FlockHolder::kThisProcess});
  cases.push_back({moved + "/T.db", FlockHolder::kNobody});
  for (const Case& c : cases)
    EXPECT_EQ(working_files::HolderOfFolderOf(c.path), c.holder) << c.path;
  ASSERT_EQ(rename(moved.c_str(), (dir + "/" + here.name()).c_str()), 0);
}

// A conversion's files are held for as long as it runs, by whichever
// process runs it: whatever lies in its folder, and whatever the target is
// called. A folder that is not a held private one holds no file.
TEST(WorkingFiles, TheHolderOfAWorkingFileIsItsConversionsProcess) {
  const std::string dir = ko_test::ScratchDir();
  const std::string target = dir + "/T.db.abcdefgh1.converting";
  working_files::PrivateFolder here(target);
  HeldFile here_file(here.Beside(target));
  const std::string here_named = dir + "/" + here.name();
  const std::string dead = LeaveKilledConversion(target);
  ASSERT_FALSE(dead.empty());
  const std::string plain = dir + "/plain";
  fs::create_directory(plain);
  chmod(plain.c_str(), 0700);
  ko_test::HeldElsewhere elsewhere(target);
  ASSERT_FALSE(elsewhere.file().empty());

  using ko_port::FlockHolder;
  struct Case {
    std::string path;
    FlockHolder holder;
  };
  const Case cases[] = {
      {here_file.path(), FlockHolder::kThisProcess},
      {here_named + "/" + LeafOf(here_file.path()), FlockHolder::kThisProcess},
      {here_named + "/anything", FlockHolder::kThisProcess},
      {elsewhere.file(), FlockHolder::kAnotherProcess},
      {elsewhere.folder() + "/anything", FlockHolder::kAnotherProcess},
      {dead + "/anything", FlockHolder::kNobody},
      {plain + "/anything", FlockHolder::kNobody},
      {target, FlockHolder::kNobody},
      {here_named, FlockHolder::kNobody},  // the folder itself lies in the user's
  };
  for (const Case& c : cases)
    EXPECT_EQ(working_files::HolderOfFolderOf(c.path), c.holder) << c.path;
  // Clean-ups for any target nearby keep what is held.
  for (const std::string& cleaned : {dir + "/T.db", target, here_file.path()}) {
    SCOPED_TRACE(cleaned);
    working_files::RemoveLeftovers(cleaned);
    EXPECT_TRUE(fs::exists(here_file.path()));
    EXPECT_TRUE(fs::exists(elsewhere.file()));
  }
  ASSERT_TRUE(elsewhere.Release());
  EXPECT_EQ(working_files::HolderOfFolderOf(elsewhere.file()), FlockHolder::kNobody);
}

// Where /proc is not mounted, a private folder is reached by name only
// where nobody else may rename what lies on the way to it. A process with
// too few descriptors left to look up that way is told that it lacks them,
// never that another user may rename there, and nothing stays beside the
// target. From one descriptor above those in use to enough.
TEST(WorkingFiles, WithoutProcAndShortOfDescriptorsThePrivateFolderSaysTheLack) {
  const std::string dir = ko_test::ScratchDir();
  const std::string target = dir + "/T.db";
  const ko_test::WithoutProcRun run = ko_test::RunWithoutProc([&] {
    const int lowest = dup(0);
    close(lowest);
    std::string said;
    for (int spare = 1; spare <= 8; ++spare) {
      struct rlimit limit {};
      getrlimit(RLIMIT_NOFILE, &limit);
      limit.rlim_cur = rlim_t(lowest + spare);
      if (setrlimit(RLIMIT_NOFILE, &limit) != 0) return std::string("no limit");
      working_files::PrivateFolder folder(target);
      const bool made = !folder.path().empty();
      said += made ? "made"
                   : folder.error() == working_files::kNoSafePath ? "no safe path"
                                                                   : strerror(folder.error());
      said += "\n";
      // What a failure left stays, for the parent to see.
      if (made) folder.Remove();
    }
    return said;
  });
  if (!run.made) GTEST_SKIP() << "no mount namespace without /proc here: " << run.why_not;
  ASSERT_TRUE(run.finished) << run.output;
  std::vector<std::string> said;
  for (size_t at = 0; at < run.output.size();) {
    const size_t end = run.output.find('\n', at);
    said.push_back(run.output.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_EQ(said.size(), 8u) << run.output;
  EXPECT_EQ(said.back(), "made") << run.output;
  for (const std::string& outcome : said)
    EXPECT_TRUE(outcome == "made" || outcome == strerror(EMFILE)) << run.output;
  EXPECT_EQ(ko_test::FilesIn(dir), std::vector<std::string>{});
}

}  // namespace
