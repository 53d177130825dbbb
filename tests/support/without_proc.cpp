#include "support/without_proc.h"

#include "support/child_run.h"
#include "support/mount_namespace.h"

#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ko_test {
namespace {

// The first byte the child writes: whether /proc is gone and the body runs.
const char kMade = 'M';
const char kCannot = 'N';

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
  const ChildRun child = RunInChild([&](int out) {
    const std::string why_not = LeaveProc();
    if (!why_not.empty()) {
      WriteAll(out, kCannot + why_not);
      return;
    }
    WriteAll(out, std::string(1, kMade));
    WriteAll(out, body());
  });
  const std::string& text = child.said;
  const int status = child.status;
  if (text.empty() || (text[0] != kMade && text[0] != kCannot)) {
    run.why_not = text.empty()
                      ? "the child ended without a word, wait status " + std::to_string(status)
                      : text;
    return run;
  }
  run.made = text[0] == kMade;
  (run.made ? run.output : run.why_not) = text.substr(1);
  run.finished = run.made && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (run.made && !run.finished)
    run.output += "\n(the child ended with wait status " + std::to_string(status) + ")";
  return run;
}

}  // namespace ko_test
