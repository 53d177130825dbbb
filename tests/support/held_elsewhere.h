// A conversion's working files as another process holds them: a forked
// child makes a private folder beside the target and a working file in it,
// hands their paths back (by name: the child's descriptors mean nothing
// here) and holds them until released. Released, it ends without removing
// them, as a conversion killed with its files in place.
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
  // Runs in the child on the folder's and the working file's paths (as the
  // child reaches them), before they are handed back: files of its own to
  // add.
  using Prepare = std::function<void(const std::string& folder, const std::string& file)>;

  // Returns once the child holds its files; on failure folder() is empty.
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
      working_files::PrivateFolder folder(target);
      working_files::HeldFile file(folder.Beside(target));
      if (file.path().empty()) _exit(1);
      if (prepare) prepare(folder.path(), file.path());
      const std::string named = working_files::FolderOf(target) + "/" + folder.name();
      const std::string paths = named + "\n" + named + "/" + working_files::LeafOf(file.path());
      if (write(names[1], paths.data(), paths.size()) != ssize_t(paths.size())) _exit(1);
      close(names[1]);
      // Until the parent closes its end.
      char byte;
      while (read(go_[0], &byte, 1) > 0) {
      }
      _exit(0);  // the destructors do not run: the files stay, unheld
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
    folder_ = paths.substr(0, newline);
    file_ = paths.substr(newline + 1);
  }
  ~HeldElsewhere() { Release(); }
  HeldElsewhere(const HeldElsewhere&) = delete;
  HeldElsewhere& operator=(const HeldElsewhere&) = delete;

  const std::string& folder() const { return folder_; }
  const std::string& file() const { return file_; }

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
  std::string folder_, file_;
};

}  // namespace ko_test
