// The conversion's side of another user acting against it: a process of the
// test's own, forked with its pipes, that a conversion run in a child waits
// for at each moment where a name could matter: when it makes its private
// folder, just before each file SQLite opens in a private folder, at each
// progress call, and at whatever else the party adds. What the party does
// at a moment, and what it reports, is its own.
//
// Header only, so that each test program binds it to its own library's copy
// of the working-file seam. It defines this program's mkdirat: include it
// (or a header that does) in one file per test program.
#pragma once

#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>

#include "common/working_files.h"
#include "support/acting_user.h"

namespace ko_test {
namespace moment_channel_detail {
// Called in this program's mkdirat once a folder is made; null outside a
// conversion a party watches.
inline std::atomic<void (*)(int, const char*)> g_folder_made{nullptr};
}  // namespace moment_channel_detail
}  // namespace ko_test

// Every mkdirat of the process, a library's loaded later included, comes
// here first: the moment a private folder has been made and not yet opened.
extern "C" int mkdirat(int parent_fd, const char* path, mode_t mode) noexcept {
  if (syscall(SYS_mkdirat, parent_fd, path, mode) != 0) return -1;
  if (const auto made = ko_test::moment_channel_detail::g_folder_made.load()) {
    const int saved = errno;
    made(parent_fd, path);
    errno = saved;
  }
  return 0;
}

namespace ko_test {

// What a moment's request tells the party: 'F' (folder made), 'S' (SQLite's
// open), 'P' (progress) or a party's own kind, alone, or followed by the
// leaf of the name it is about, a line each.
enum class MomentRequest { kKind, kKindAndLeaf };

class MomentChannel {
 public:
  // Forks the party, which runs `serve(requests, acks, reports)` on its
  // ends of the pipes and exits with what that returns.
  template <typename Serve>
  MomentChannel(MomentRequest request, Serve serve) : request_(request) {
    int pipes[3][2];
    for (auto& p : pipes)
      if (pipe(p) != 0) return;
    child_ = fork();
    if (child_ == 0) {
      close(pipes[0][1]);
      close(pipes[1][0]);
      close(pipes[2][0]);
      _exit(serve(pipes[0][0], pipes[1][1], pipes[2][1]));
    }
    close(pipes[0][0]);
    close(pipes[1][1]);
    close(pipes[2][1]);
    requests_ = pipes[0][1];
    acks_ = pipes[1][0];
    reports_ = pipes[2][0];
  }
  ~MomentChannel() { End(); }
  MomentChannel(const MomentChannel&) = delete;
  MomentChannel& operator=(const MomentChannel&) = delete;

  bool started() const { return child_ > 0; }

  // In the conversion's child: from now on each moment waits for the party
  // to act. Progress is for the library's progress callback.
  void ActAtEachMoment() {
    signal(SIGPIPE, SIG_IGN);
    Channel& c = channel();
    c.requests = requests_;
    c.acks = acks_;
    c.request = request_;
    close(reports_);
    sqlite3_vfs* unix_vfs = sqlite3_vfs_find("unix");
    c.sqlite_open = reinterpret_cast<int (*)(const char*, int, int)>(
        unix_vfs->xGetSystemCall(unix_vfs, "open"));
    unix_vfs->xSetSystemCall(unix_vfs, "open", reinterpret_cast<sqlite3_syscall_ptr>(&SqliteOpen));
    moment_channel_detail::g_folder_made.store([](int, const char* name) {
      if (working_files::IsWorkingName(working_files::LeafOf(name))) Moment('F', name);
    });
  }
  static bool Progress(void*, uint64_t, uint64_t) {
    Moment('P', "");
    return true;
  }

 protected:
  // How the party ended: whether it was there to end, whether it was still
  // there to be told, what it reported, and its exit status.
  struct Ending {
    bool ran = false;
    bool told = false;
    std::string reports;
    int status = 0;
    bool clean() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }
  };

  // Tells the party the conversion is over, takes what it reports and
  // waits for it to end; once only.
  Ending End() {
    Ending ending;
    if (child_ <= 0) return ending;
    ending.ran = true;
    const std::string done = request_ == MomentRequest::kKind ? "D" : "D\n";
    ending.told = WriteToOneThatMayHaveEnded(requests_, done);
    close(requests_);
    char buffer[4096];
    for (ssize_t n; (n = read(reports_, buffer, sizeof buffer)) > 0;)
      ending.reports.append(buffer, size_t(n));
    close(reports_);
    close(acks_);
    waitpid(child_, &ending.status, 0);
    child_ = -1;
    return ending;
  }

  // The conversion's end of the acknowledgements, before it starts.
  int acks() const { return acks_; }

  // One moment: the party acts on what `path` names, and then the
  // conversion goes on. Threads of the conversion wait their turn.
  static void Moment(char kind, const char* path) {
    Channel& c = channel();
    std::lock_guard<std::mutex> lock(c.mutex);
    const std::string request = c.request == MomentRequest::kKind
                                    ? std::string(1, kind)
                                    : std::string(1, kind) + " " + working_files::LeafOf(path) + "\n";
    char ack;
    if (write(c.requests, request.data(), request.size()) == ssize_t(request.size()))
      (void)!read(c.acks, &ack, 1);
  }

 private:
  struct Channel {
    std::mutex mutex;
    int requests = -1;
    int acks = -1;
    MomentRequest request = MomentRequest::kKind;
    int (*sqlite_open)(const char*, int, int) = nullptr;
  };
  static Channel& channel() {
    static Channel c;
    return c;
  }

  static int SqliteOpen(const char* path, int flags, int mode) {
    // Only a private folder's files: through its descriptor, or by a name
    // SQLite was given in one.
    const std::string folder = working_files::LeafOf(working_files::FolderOf(path));
    if (std::strncmp(path, "/proc/self/fd/", 14) == 0 || working_files::IsWorkingName(folder))
      Moment('S', path);
    return channel().sqlite_open(path, flags, mode);
  }

  const MomentRequest request_;
  pid_t child_ = -1;
  int requests_ = -1, acks_ = -1, reports_ = -1;
};

}  // namespace ko_test
