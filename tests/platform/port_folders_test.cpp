// Who holds a private folder: this process, through any descriptor, or
// another one; told the same where /proc is not mounted. Where a folder may
// be reached by name: only where no other user may rename it or anything
// on the way to it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/port.h"
#include "support/other_user.h"
#include "support/scratch.h"
#include "support/without_proc.h"

namespace {
// Set, the next folder made is opened and held shared at once, as someone
// asking who holds it would for a moment: its descriptor is kept here.
std::atomic<bool> g_hold_next_made{false};
int g_held_made = -1;
}  // namespace

// Every mkdirat of this program comes here first.
extern "C" int mkdirat(int parent_fd, const char* path, mode_t mode) noexcept {
  if (syscall(SYS_mkdirat, parent_fd, path, mode) != 0) return -1;
  if (g_hold_next_made.exchange(false)) {
    const int saved = errno;
    g_held_made = openat(parent_fd, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (g_held_made >= 0) flock(g_held_made, LOCK_SH);
    errno = saved;
  }
  return 0;
}

namespace {

namespace fs = std::filesystem;
using ko_port::FlockHolder;

// A process that makes a private folder in `dir` and holds it until the
// object goes; its name is handed back.
class HoldingChild {
 public:
  explicit HoldingChild(const std::string& dir) {
    int ready[2], go[2];
    if (pipe(ready) != 0 || pipe(go) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(go[1]);
      const int parent = ko_port::OpenFolder(dir);
      std::string name;
      if (parent < 0 || ko_port::CreatePrivateFolder(parent, ".theirs.", ".x", &name) < 0) _exit(2);
      if (write(ready[1], name.data(), name.size()) != ssize_t(name.size())) _exit(3);
      close(ready[1]);
      // Until the parent closes its end.
      char byte;
      while (read(go[0], &byte, 1) > 0) {
      }
      _exit(0);
    }
    close(ready[1]);
    close(go[0]);
    go_ = go[1];
    char buffer[256];
    const ssize_t n = pid_ > 0 ? read(ready[0], buffer, sizeof buffer) : -1;
    if (n > 0) path_ = dir + "/" + std::string(buffer, size_t(n));
    close(ready[0]);
  }
  ~HoldingChild() {
    if (go_ >= 0) close(go_);
    int status = 0;
    if (pid_ > 0) waitpid(pid_, &status, 0);
  }
  const std::string& path() const { return path_; }

 private:
  pid_t pid_ = -1;
  int go_ = -1;
  std::string path_;
};

struct Case {
  std::string path;
  FlockHolder holder;
};

TEST(PortFolders, TheHolderOfAPrivateFolderIsToldWithOrWithoutProc) {
  const std::string dir = ko_test::ScratchDir();
  HoldingChild theirs(dir);
  ASSERT_FALSE(theirs.path().empty());
  // Made after the fork: a child sharing its descriptor would hold it too.
  const int parent = ko_port::OpenFolder(dir);
  ASSERT_GE(parent, 0);
  std::string name;
  const int mine_fd = ko_port::CreatePrivateFolder(parent, ".mine.", ".x", &name);
  ASSERT_GE(mine_fd, 0);
  const std::string mine = dir + "/" + name;
  const std::string link_to_mine = dir + "/link";
  ASSERT_EQ(symlink(name.c_str(), link_to_mine.c_str()), 0);
  // Open here without its flock, as a listing would have it open.
  const int mine_again = open(mine.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const std::string free_folder = dir + "/free";
  fs::create_directory(free_folder);
  chmod(free_folder.c_str(), 0700);
  // Flocked, but with bits no private folder has.
  const std::string open_folder = dir + "/open";
  fs::create_directory(open_folder);
  chmod(open_folder.c_str(), 0755);
  const int open_fd = open(open_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(flock(open_fd, LOCK_EX), 0);
  std::ofstream(dir + "/file") << "x";

  std::vector<Case> cases = {
      {mine, FlockHolder::kThisProcess},
      {link_to_mine, FlockHolder::kThisProcess},
      {theirs.path(), FlockHolder::kAnotherProcess},
      {free_folder, FlockHolder::kNobody},
      {open_folder, FlockHolder::kNobody},
      {dir + "/file", FlockHolder::kNobody},
      {dir + "/missing", FlockHolder::kNobody},
  };
  for (const Case& c : cases) EXPECT_EQ(ko_port::HolderOfFolder(c.path), c.holder) << c.path;
  const std::string through = ko_port::DescriptorPath(mine_fd);
  EXPECT_EQ(through, "/proc/self/fd/" + std::to_string(mine_fd));
  EXPECT_EQ(ko_port::HolderOfFolder(through), FlockHolder::kThisProcess);
  // Asked by a child process without /proc, where a mount namespace can be
  // made.
  const ko_test::WithoutProcRun run = ko_test::RunWithoutProc([&] {
    std::string wrong;
    for (const Case& c : cases)
      if (ko_port::HolderOfFolder(c.path) != c.holder) wrong += c.path + "\n";
    return wrong;
  });
  EXPECT_TRUE(!run.made || run.finished) << run.output;
  EXPECT_EQ(run.output, "");
  // Asking took no lock: a folder let go is nobody's.
  close(mine_again);
  ko_port::CloseFile(mine_fd);
  EXPECT_EQ(ko_port::HolderOfFolder(mine), FlockHolder::kNobody);
  close(open_fd);
  close(parent);
}

// Held is not all: a private folder has exactly 0700, is the user's or
// root's, and, asked with a name, is named so in the folder above it,
// however it is reached.
TEST(PortFolders, AHeldFolderIsAPrivateOneOnlyWithItsBitsOwnerAndName) {
  const std::string dir = ko_test::ScratchDir();
  const int parent = ko_port::OpenFolder(dir);
  ASSERT_GE(parent, 0);
  std::string name;
  const int mine_fd = ko_port::CreatePrivateFolder(parent, ".mine.", ".x", &name);
  ASSERT_GE(mine_fd, 0);
  const std::string mine = dir + "/" + name;
  ASSERT_EQ(symlink(name.c_str(), (dir + "/link").c_str()), 0);
  const std::string through = ko_port::DescriptorPath(mine_fd);
  struct Case {
    std::string path, name;
    FlockHolder holder;
  };
  std::vector<Case> cases = {
      {mine, name, FlockHolder::kThisProcess},
      {dir + "/link", name, FlockHolder::kThisProcess},
      {through, name, FlockHolder::kThisProcess},
      {mine, "link", FlockHolder::kNobody},
      {dir + "/link", "link", FlockHolder::kNobody},
      {mine, ".mine.other1.x", FlockHolder::kNobody},
      {mine, "../" + name, FlockHolder::kNobody},
  };
  int theirs_fd = -1;
  if (geteuid() == 0) {
    // Another user's, held here: nothing this user made.
    const std::string theirs = dir + "/theirs";
    ASSERT_EQ(mkdir(theirs.c_str(), 0700), 0);
    ASSERT_EQ(chown(theirs.c_str(), ko_test::kNobody, ko_test::kNogroup), 0);
    theirs_fd = open(theirs.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(flock(theirs_fd, LOCK_EX), 0);
    cases.push_back({theirs, "", FlockHolder::kNobody});
    cases.push_back({theirs, "theirs", FlockHolder::kNobody});
  }
  for (const Case& c : cases)
    EXPECT_EQ(ko_port::HolderOfFolder(c.path, c.name), c.holder) << c.path << " as " << c.name;
  if (theirs_fd >= 0) close(theirs_fd);
  close(mine_fd);
  close(parent);
}

// A folder made and then given up for another name, as its flock was held
// by someone else for a moment, is not left behind: one folder stays, the
// one held.
TEST(PortFolders, AFolderGivenUpForAnotherNameIsRemoved) {
  const std::string dir = ko_test::ScratchDir();
  const int parent = ko_port::OpenFolder(dir);
  ASSERT_GE(parent, 0);
  g_hold_next_made = true;
  std::string name;
  const int fd = ko_port::CreatePrivateFolder(parent, ".t.", ".converting", &name);
  ASSERT_GE(fd, 0);
  ASSERT_GE(g_held_made, 0) << "the first folder made was not held";
  EXPECT_EQ(ko_test::FilesIn(dir), std::vector<std::string>{name});
  struct stat given_up {};
  ASSERT_EQ(fstat(g_held_made, &given_up), 0);
  EXPECT_EQ(given_up.st_nlink, 0u) << "the folder given up is still there";
  close(g_held_made);
  g_held_made = -1;
  close(fd);
  close(parent);
}

// Folders nested in the scratch folder, each with its mode and owner, the
// last the one asked about: another user who may rename any of them, or an
// entry on the way down, could put a folder of their own in its place.
TEST(PortFolders, OnlyOwnersMayRenameInAFolderNobodyElseMayRenameOnTheWayTo) {
  if (geteuid() != 0) GTEST_SKIP() << "folders of another user's take root";
  struct Level {
    mode_t mode;
    uid_t owner;
  };
  const uid_t me = geteuid();
  const uid_t other = ko_test::kNobody;
  struct Case {
    const char* name;
    std::vector<Level> levels;
    bool only_owners;
  };
  const Case cases[] = {
      {"the user's own", {{0755, me}}, true},
      {"sticky, anyone may write", {{01777, me}}, true},
      {"anyone may write", {{0777, me}}, false},
      {"a group may write", {{0775, me}}, false},
      {"another user's", {{0755, other}}, false},
      {"the user's in a sticky folder", {{01777, me}, {0755, me}}, true},
      {"the user's in a folder anyone may write", {{0777, me}, {0755, me}}, false},
      {"the user's in another user's", {{0755, other}, {0755, me}}, false},
      {"another user's in a sticky folder", {{01777, me}, {01777, other}}, false},
      {"the user's two below a folder anyone may write",
       {{0777, me}, {0755, me}, {0755, me}},
       false},
  };
  const std::string dir = ko_test::ScratchDir();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir + "/" + std::to_string(&c - cases);
    for (const Level& level : c.levels) {
      ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
      ASSERT_EQ(chown(path.c_str(), level.owner, level.owner), 0);
      ASSERT_EQ(chmod(path.c_str(), level.mode), 0);
      path += "/in";
    }
    const int fd = ko_port::OpenFolder(fs::path(path).parent_path().string());
    ASSERT_GE(fd, 0);
    EXPECT_EQ(ko_port::OnlyOwnersMayRenameIn(fd), c.only_owners);
    close(fd);
  }
}

}  // namespace
