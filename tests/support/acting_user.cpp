#include "support/acting_user.h"

#include <fcntl.h>
#include <grp.h>
#include <pthread.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ko_test {
namespace {

void WriteAll(int fd, const std::string& text) {
  for (size_t at = 0; at < text.size();) {
    const ssize_t n = write(fd, text.data() + at, text.size() - at);
    if (n <= 0) return;
    at += size_t(n);
  }
}

// True once the cue has come among the events `watch` holds.
bool CueCame(int watch, const Cue& cue) {
  alignas(struct inotify_event) char buffer[4096];
  const ssize_t n = read(watch, buffer, sizeof buffer);
  bool came = false;
  for (ssize_t at = 0; n > 0 && at < n;) {
    const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
    at += ssize_t(sizeof(struct inotify_event) + event->len);
    if (!(event->mask & cue.events)) continue;
    // An event with a name is about an entry of a watched folder.
    if (event->len == 0 || cue.entry == event->name) came = true;
  }
  return came;
}

// The acting user's process, on descriptors 3 (the run is over) and 4 (its
// report); returns its exit status.
int Serve(const User& user, const Cue& cue, const ActingUser::Act& act) {
  const int over = 3, said = 4;
  const pid_t test = getppid();
  if (!BecomeUser(user)) {
    WriteAll(said, "ncannot become user " + std::to_string(user.uid));
    return 2;
  }
  // It ends with the test, however the test ends (set once it is the user:
  // a change of user clears it).
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != test) {
    WriteAll(said, "ncannot end with the test");
    return 2;
  }
  // What it makes is made with the modes it asks for.
  umask(0);
  int watch = -1;
  if (!cue.opened.empty()) {
    watch = inotify_init1(IN_CLOEXEC);
    if (watch < 0 || inotify_add_watch(watch, cue.opened.c_str(), cue.events) < 0) {
      WriteAll(said, "ncannot watch " + cue.opened + ": " + std::strerror(errno));
      return 3;
    }
  }
  WriteAll(said, "r");
  std::string did = "did nothing: the run was over before " +
                    (cue.opened.empty() ? std::string("it acted") : "an open of " + cue.opened);
  for (;;) {
    if (watch < 0) {
      did = act(over);
      break;
    }
    struct pollfd p[2] = {{over, POLLIN, 0}, {watch, POLLIN, 0}};
    if (poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return 4;
    }
    if (p[1].revents && CueCame(watch, cue)) {
      did = act(over);
      break;
    }
    if (p[0].revents) break;
  }
  WriteAll(said, did);
  return 0;
}

}  // namespace

bool WriteToOneThatMayHaveEnded(int fd, const std::string& text) {
  sigset_t pipe_signal, before;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
  const bool written = write(fd, text.data(), text.size()) == ssize_t(text.size());
  if (!written && errno == EPIPE) {
    const struct timespec now {0, 0};
    sigtimedwait(&pipe_signal, nullptr, &now);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return written;
}

bool BecomeUser(const User& user) {
  if (geteuid() == user.uid && getegid() == user.gid) return true;
  // Groups first: once the user is changed it may no longer change them.
  return setgroups(1, &user.gid) == 0 && setgid(user.gid) == 0 && setuid(user.uid) == 0;
}

ActingUser::ActingUser(const User& user, const Cue& cue, const Act& act) {
  int over[2], said[2];
  if (pipe2(over, O_CLOEXEC) != 0) return;
  if (pipe2(said, O_CLOEXEC) != 0) {
    close(over[0]);
    close(over[1]);
    return;
  }
  child_ = fork();
  if (child_ == 0) {
    // Its two ends at 3 and 4, and nothing else of the test's.
    const int o = fcntl(over[0], F_DUPFD, 10), s = fcntl(said[1], F_DUPFD, 10);
    if (o < 0 || s < 0 || dup2(o, 3) != 3 || dup2(s, 4) != 4) _exit(5);
    close_range(5, ~0U, 0);
    _exit(Serve(user, cue, act));
  }
  close(over[0]);
  close(said[1]);
  over_ = over[1];
  said_ = said[0];
  if (child_ < 0) return;
  char first = 0;
  ready_ = read(said_, &first, 1) == 1 && first == 'r';
  if (!ready_ && first != 0) said_text_ = std::string(1, first);
}

std::string ActingUser::Finish() {
  if (child_ < 0) {
    if (over_ >= 0) close(over_);
    if (said_ >= 0) close(said_);
    over_ = said_ = -1;
    return said_text_.empty() ? "the acting user did not start" : said_text_;
  }
  // One that acted already may have ended.
  WriteToOneThatMayHaveEnded(over_, "D");
  close(over_);
  char buffer[4096];
  for (ssize_t n; (n = read(said_, buffer, sizeof buffer)) > 0;)
    said_text_.append(buffer, size_t(n));
  close(said_);
  over_ = said_ = -1;
  // Its reason for not starting, without the mark that says so.
  if (!ready_ && !said_text_.empty() && said_text_[0] == 'n') said_text_.erase(0, 1);
  int status = 0;
  waitpid(child_, &status, 0);
  child_ = -1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    said_text_ += " (the acting user ended with status " + std::to_string(status) + ")";
  return said_text_;
}

}  // namespace ko_test
