#include "support/without_proc.h"

#include "support/mount_namespace.h"

#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>

namespace ko_test {
namespace {

// The first byte the child writes: whether /proc is gone and the body runs.
const char kMade = 'M';
const char kCannot = 'N';

void WriteAll(int fd, const std::string& text) {
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0 && errno != EINTR) return;
    if (n > 0) done += size_t(n);
  }
}

// Why /proc cannot be taken away in this child; empty once it is gone.
std::string LeaveProc() {
  // Private first: the detach below must not reach the machine's own /proc.
  const std::string why_not = EnterPrivateMountNamespace();
  if (!why_not.empty()) return why_not;
  if (umount2("/proc", MNT_DETACH) != 0 && errno != EINVAL)
    return std::string("umount2(/proc): ") + strerror(errno);
  if (access("/proc/self/fd", F_OK) == 0) return "/proc/self/fd is still there";
  return std::string();
}

}  // namespace

WithoutProcRun RunWithoutProc(const std::function<std::string()>& body) {
  WithoutProcRun run;
  int out[2];
  if (pipe(out) != 0) {
    run.why_not = std::string("pipe: ") + strerror(errno);
    return run;
  }
  const pid_t child = fork();
  if (child < 0) {
    run.why_not = std::string("fork: ") + strerror(errno);
    close(out[0]);
    close(out[1]);
    return run;
  }
  if (child == 0) {
    close(out[0]);
    const std::string why_not = LeaveProc();
    if (!why_not.empty()) {
      WriteAll(out[1], kCannot + why_not);
      _exit(0);
    }
    WriteAll(out[1], std::string(1, kMade));
    std::string output;
    try {
      output = body();
    } catch (const std::exception& e) {
      output = std::string("threw: ") + e.what();
    } catch (...) {
      output = "threw";
    }
    WriteAll(out[1], output);
    _exit(0);
  }
  close(out[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) != 0;) {
    if (n > 0) text.append(buffer, size_t(n));
    else if (errno != EINTR) break;
  }
  close(out[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (text.empty()) {
    run.why_not = "the child ended without a word, wait status " + std::to_string(status);
    return run;
  }
  run.made = text[0] == kMade;
  (run.made ? run.output : run.why_not) = text.substr(1);
  run.finished = run.made && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (run.made && !run.finished) run.output += "\n(the child ended with wait status " + std::to_string(status) + ")";
  return run;
}

}  // namespace ko_test
