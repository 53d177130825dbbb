// A conversion's working files as another process holds them: a forked
// child makes an anchor beside the target and a file nested in it, hands
// their paths back and keeps them locked until released. Released, it ends
// without removing them, as a conversion killed with its files in place.
// Header only, so each test program binds it to its own library's copy of
// the working-file rules.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "common/working_files.h"

namespace ko_test {

class HeldElsewhere {
 public:
  // Runs in the child on the anchor's and the nested file's paths, before
  // they are handed back: files of its own to add beside them.
  using Prepare = std::function<void(const std::string& anchor, const std::string& nested)>;

  // Returns once the child holds its files; on failure anchor() is empty.
  explicit HeldElsewhere(const std::string& target, const Prepare& prepare = nullptr) {
    int names[2];
    if (pipe(names) != 0) return;
    if (pipe(go_) != 0) {
      close(names[0]);
      close(names[1]);
      go_[0] = go_[1] = -1;
      return;
    }
    child_ = fork();
    if (child_ == 0) {
      close(names[0]);
      close(go_[1]);
      working_files::HeldFile anchor(target);
      working_files::HeldFile nested(anchor.path());
      if (prepare) prepare(anchor.path(), nested.path());
      const std::string paths = anchor.path() + "\n" + nested.path();
      if (write(names[1], paths.data(), paths.size()) != ssize_t(paths.size())) _exit(1);
      close(names[1]);
      // Until the parent closes its end.
      char byte;
      while (read(go_[0], &byte, 1) > 0) {
      }
      _exit(0);  // the destructors do not run: the files stay, unlocked
    }
    close(names[1]);
    close(go_[0]);
    go_[0] = -1;
    std::string paths;
    char buffer[4096];
    for (ssize_t n; child_ > 0 && (n = read(names[0], buffer, sizeof buffer)) > 0;)
      paths.append(buffer, size_t(n));
    close(names[0]);
    const size_t newline = paths.find('\n');
    if (newline == std::string::npos) return;
    anchor_ = paths.substr(0, newline);
    nested_ = paths.substr(newline + 1);
  }
  ~HeldElsewhere() { Release(); }
  HeldElsewhere(const HeldElsewhere&) = delete;
  HeldElsewhere& operator=(const HeldElsewhere&) = delete;

  const std::string& anchor() const { return anchor_; }
  const std::string& nested() const { return nested_; }

  // Lets the child end and waits for it: true once it is reaped, its files
  // then left in place and held by nobody.
  bool Release() {
    if (go_[1] >= 0) close(go_[1]);
    go_[1] = -1;
    if (child_ <= 0) return false;
    int status = 0;
    const bool reaped = waitpid(child_, &status, 0) == child_;
    child_ = -1;
    return reaped;
  }

 private:
  int go_[2] = {-1, -1};
  pid_t child_ = -1;
  std::string anchor_, nested_;
};

}  // namespace ko_test
