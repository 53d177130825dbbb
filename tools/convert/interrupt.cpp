/*
 * Runs the conversion in a forked child, so that the parent can outlive Ctrl-C or SIGTERM. The
 * parent blocks SIGINT, SIGTERM and SIGCHLD before forking and then takes them one by one with
 * sigwaitinfo. It exits with the child's own exit status, or kills the child, removes the working
 * files beside the target and exits as the signal would.
 */
#include "convert/interrupt.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "common/working_files.h"

namespace {

[[noreturn]] void EndAfterInterruption(pid_t child, int signal_number, const std::string& target) {
  ::kill(child, SIGKILL);
  int status = 0;
  // The child is reaped before its files are removed, retrying waits cut short by a signal.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // The child held its working files until it died: now none is in use.
  working_files::RemoveLeftovers(target);
  std::fprintf(stderr, "\nko_convert: interrupted; %s is as it was or finished\n", target.c_str());
  // For example, SIGINT (2) gives 130 and SIGTERM (15) gives 143.
  std::exit(128 + signal_number);
}

}  // namespace

void ConvertInChildProcess(const std::string& target) {
  sigset_t waited, previous;
  sigemptyset(&waited);
  sigaddset(&waited, SIGINT);
  sigaddset(&waited, SIGTERM);
  sigaddset(&waited, SIGCHLD);
  // Anything still buffered is flushed first; otherwise both processes would write it.
  std::fflush(nullptr);
  // The signals are blocked before the fork, so one that arrives early stays pending for
  // sigwaitinfo and does not kill the parent; if blocking fails, no child is made.
  if (::sigprocmask(SIG_BLOCK, &waited, &previous) != 0) return;
  const pid_t child = ::fork();
  // Both the child (0) and a failed fork (-1) restore the old mask and return.
  if (child <= 0) {
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    return;
  }
  for (;;) {
    const int signal_number = ::sigwaitinfo(&waited, nullptr);
    if (signal_number == SIGINT || signal_number == SIGTERM)
      EndAfterInterruption(child, signal_number, target);
    if (signal_number != SIGCHLD) continue;
    int status = 0;
    const pid_t ended = ::waitpid(child, &status, WNOHANG);
    // A SIGCHLD that does not yet show the child ended is ignored.
    if (ended != child) continue;
    if (WIFEXITED(status)) std::exit(WEXITSTATUS(status));
    // Ctrl-C reaches the whole process group: the child may die of it first.
    EndAfterInterruption(child, WTERMSIG(status), target);
  }
}
