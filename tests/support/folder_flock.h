// A folder held with flock for reasons of its own, as `flock DIR command`
// holds it: by this process, or by a forked child until the object goes.
// Header only, like held_elsewhere.h.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace ko_test {

class FolderFlock {
 public:
  FolderFlock(const std::string& dir, bool in_another_process) {
    if (!in_another_process) {
      fd_ = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      held_ = fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) == 0;
      return;
    }
    int ready[2];
    if (pipe(ready) != 0) return;
    if (pipe(go_) != 0) {
      close(ready[0]);
      close(ready[1]);
      go_[0] = go_[1] = -1;
      return;
    }
    child_ = fork();
    if (child_ == 0) {
      close(ready[0]);
      close(go_[1]);
      const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      const char held = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
      if (write(ready[1], &held, 1) != 1) _exit(1);
      // Until the parent says so: a byte, not the end of the pipe, which
      // another child forked meanwhile may keep open.
      char byte;
      while (read(go_[0], &byte, 1) < 0 && errno == EINTR) {
      }
      _exit(0);
    }
    close(ready[1]);
    close(go_[0]);
    go_[0] = -1;
    char held = 'n';
    held_ = child_ > 0 && read(ready[0], &held, 1) == 1 && held == 'y';
    close(ready[0]);
  }
  ~FolderFlock() {
    if (fd_ >= 0) close(fd_);
    if (go_[1] >= 0) {
      const char go = 'g';
      if (write(go_[1], &go, 1) != 1) {
        // The child is gone already.
      }
      close(go_[1]);
    }
    int status = 0;
    if (child_ > 0) waitpid(child_, &status, 0);
  }
  FolderFlock(const FolderFlock&) = delete;
  FolderFlock& operator=(const FolderFlock&) = delete;

  bool held() const { return held_; }

 private:
  int fd_ = -1;
  int go_[2] = {-1, -1};
  pid_t child_ = -1;
  bool held_ = false;
};

}  // namespace ko_test
