// Who holds a private folder: this process, through any descriptor, or
// another one; told the same where /proc is not mounted.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/port.h"
#include "support/scratch.h"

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

// Each case's holder as asked by a child process without /proc: false when
// no mount namespace can be made here.
bool AskedWithoutProc(const std::vector<Case>& cases, std::string* failures) {
  int report[2];
  if (pipe(report) != 0) return false;
  const pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) ||
        umount2("/proc", MNT_DETACH) != 0)
      _exit(77);
    if (access("/proc/self/fd", F_OK) == 0) _exit(78);
    std::string wrong;
    for (const Case& c : cases)
      if (ko_port::HolderOfFolder(c.path) != c.holder) wrong += c.path + "\n";
    if (write(report[1], wrong.data(), wrong.size()) != ssize_t(wrong.size())) _exit(3);
    _exit(0);
  }
  close(report[1]);
  char buffer[4096];
  for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;) failures->append(buffer, n);
  close(report[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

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
  std::string failures;
  if (AskedWithoutProc(cases, &failures))
    EXPECT_EQ(failures, "");
  else if (!failures.empty())
    ADD_FAILURE() << failures;
  // Asking took no lock: a folder let go is nobody's.
  close(mine_again);
  ko_port::CloseFile(mine_fd);
  EXPECT_EQ(ko_port::HolderOfFolder(mine), FlockHolder::kNobody);
  close(open_fd);
  close(parent);
}

}  // namespace
