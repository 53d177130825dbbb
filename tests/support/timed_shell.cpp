#include "support/timed_shell.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <sstream>

namespace ko_test {

TimedShell::TimedShell(const std::string& command, const User& user, int seconds, int held)
    : deadline_(std::chrono::steady_clock::now() + std::chrono::seconds(seconds)) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return;
  child_ = fork();
  if (child_ == 0) {
    // A group of its own, so that all it starts can be killed with it.
    setpgid(0, 0);
    const pid_t test = getppid();
    const int nothing = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (!BecomeUser(user) || nothing < 0 || dup2(nothing, 0) != 0 || dup2(out[1], 1) != 1 ||
        dup2(out[1], 2) != 2)
      _exit(126);
    // It dies with the test, however the test ends (set once it is the
    // user: a change of user clears it).
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != test) _exit(126);
    // Kept across exec: dup2 clears close-on-exec, but not on itself.
    if (held >= 0 && (held == 3 ? fcntl(3, F_SETFD, 0) != 0 : dup2(held, 3) != 3)) _exit(126);
    close_range(held >= 0 ? 4 : 3, ~0U, 0);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  out_ = out[0];
  if (child_ > 0) setpgid(child_, child_);
}

ShellOutcome TimedShell::Wait() {
  if (child_ <= 0) {
    if (out_ >= 0) close(out_);
    out_ = -1;
    return outcome_;
  }
  bool closed = false;
  int status = 0;
  bool reaped = false;
  // A run that ended before its time is collected however late this is
  // called: a test waits for runs side by side one after another.
  for (;;) {
    const auto left = std::max<int64_t>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(
               deadline_ - std::chrono::steady_clock::now())
               .count());
    if (!closed) {
      struct pollfd p {out_, POLLIN, 0};
      if (poll(&p, 1, int(left)) > 0) {
        char buffer[4096];
        const ssize_t n = read(out_, buffer, sizeof buffer);
        if (n > 0) outcome_.output.append(buffer, size_t(n));
        closed = n <= 0;
        continue;
      }
    } else if (waitpid(child_, &status, WNOHANG) == child_) {
      // Its output ended: it is ending.
      reaped = true;
      break;
    } else if (left > 0) {
      usleep(5000);
      continue;
    }
    if (left == 0) break;
  }
  if (!reaped) {
    kill(-child_, SIGKILL);
    waitpid(child_, &status, 0);
  } else {
    outcome_.ended = true;
    outcome_.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  close(out_);
  out_ = -1;
  child_ = -1;
  return outcome_;
}

std::map<std::string, std::string> NamedLines(const ShellOutcome& run, int seconds) {
  std::map<std::string, std::string> said;
  std::istringstream lines(run.output);
  for (std::string line; std::getline(lines, line);) {
    const size_t space = line.find(' ');
    if (space != std::string::npos) said[line.substr(0, space)] = line.substr(space + 1);
  }
  said["output"] = run.output + (run.ended ? "(exit " + std::to_string(run.exit_code) + ")"
                                           : "(did not end within " + std::to_string(seconds) +
                                                 " s)");
  return said;
}

}  // namespace ko_test
