// Who holds a file's flock: this process, through any descriptor, or
// another one, whether or not the file is open here already; and asking
// never costs this process the fcntl locks SQLite holds on the file.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/port.h"
#include "support/scratch.h"

namespace {

using ko_port::FlockHolder;

// A process that holds an exclusive flock on each of `paths` until the
// object goes.
class LockingChild {
 public:
  explicit LockingChild(const std::vector<std::string>& paths) {
    int ready[2], go[2];
    if (pipe(ready) != 0 || pipe(go) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(go[1]);
      for (const std::string& path : paths) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(2);
      }
      char byte = 1;
      if (write(ready[1], &byte, 1) != 1) _exit(3);
      // Until the parent closes its end.
      while (read(go[0], &byte, 1) > 0) {
      }
      _exit(0);
    }
    close(ready[1]);
    close(go[0]);
    go_ = go[1];
    char byte = 0;
    locked_ = pid_ > 0 && read(ready[0], &byte, 1) == 1;
    close(ready[0]);
  }
  ~LockingChild() {
    if (go_ >= 0) close(go_);
    int status = 0;
    if (pid_ > 0) waitpid(pid_, &status, 0);
  }
  bool locked() const { return locked_; }

 private:
  pid_t pid_ = -1;
  int go_ = -1;
  bool locked_ = false;
};

// Whether a process other than this one sees a write lock of fcntl's on
// the whole file.
bool OthersSeeFcntlLock(const std::string& path) {
  const pid_t child = fork();
  if (child == 0) {
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    if (fd < 0 || fcntl(fd, F_GETLK, &probe) != 0) _exit(2);
    _exit(probe.l_type == F_UNLCK ? 1 : 0);
  }
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

TEST(PortLocks, TheHolderOfAFlockIsToldWhereverItIsHeld) {
  const std::string dir = ko_test::ScratchDir();
  const std::string theirs = dir + "/theirs.db";
  const std::string theirs_open_here = dir + "/theirs-open-here.db";
  const std::string free = dir + "/free.db";
  const std::string free_open_here = dir + "/free-open-here.db";
  for (const std::string& path : {theirs, theirs_open_here, free, free_open_here})
    std::ofstream(path) << "x";
  LockingChild child({theirs, theirs_open_here});
  ASSERT_TRUE(child.locked());
  // Made after the fork: a child sharing its descriptor would hold it too.
  std::string mine;
  const int mine_fd = ko_port::CreateLockedFile(dir, "mine.", ".db", &mine);
  ASSERT_GE(mine_fd, 0);
  const std::string link_to_mine = dir + "/link.db";
  ASSERT_EQ(symlink(mine.c_str(), link_to_mine.c_str()), 0);
  // Open here without a flock, as SQLite has a session open: only
  // /proc/locks may answer for these.
  const int theirs_fd = open(theirs_open_here.c_str(), O_RDWR | O_CLOEXEC);
  const int free_fd = open(free_open_here.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(theirs_fd, 0);
  ASSERT_GE(free_fd, 0);
  struct flock write_lock {};
  write_lock.l_type = F_WRLCK;
  write_lock.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(free_fd, F_SETLK, &write_lock), 0);

  struct Case {
    std::string path;
    FlockHolder holder;
  };
  const Case cases[] = {
      {mine, FlockHolder::kThisProcess},
      {theirs, FlockHolder::kAnotherProcess},
      {theirs_open_here, FlockHolder::kAnotherProcess},
      {free, FlockHolder::kNobody},
      {free_open_here, FlockHolder::kNobody},
      {link_to_mine, FlockHolder::kNobody},  // the link itself holds nothing
      {dir, FlockHolder::kNobody},
      {dir + "/missing.db", FlockHolder::kNobody},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ko_port::HolderOfFlock(c.path), c.holder) << c.path;
  // Asking opened no second descriptor of a file open here.
  EXPECT_TRUE(OthersSeeFcntlLock(free_open_here));
  // A lock that is let go is nobody's.
  ko_port::CloseFile(mine_fd);
  EXPECT_EQ(ko_port::HolderOfFlock(mine), FlockHolder::kNobody);
  close(theirs_fd);
  close(free_fd);
}

}  // namespace
