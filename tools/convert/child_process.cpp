#include "convert/child_process.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

[[noreturn]] void EndAfterExit(const ChildEnding& ending, int status) {
  std::exit(ending.exited ? ending.exited(status) : status);
}

// The child held its files until it died: now none is in use, and what it
// left is removed at once rather than by the next conversion or query.
[[noreturn]] void EndAfterChild(const ChildEnding& ending, int exit_code, const std::string& what) {
  const std::string state = ending.clean_up();
  // On a terminal the progress bar still holds the line.
  if (::isatty(STDERR_FILENO)) std::fputc('\n', stderr);
  if (ending.before_report) ending.before_report();
  std::fprintf(stderr, "ko_convert: %s; %s\n", what.c_str(), state.c_str());
  std::exit(exit_code);
}

[[noreturn]] void EndAfterInterruption(pid_t child, int signal_number, const ChildEnding& ending) {
  ::kill(child, SIGKILL);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  EndAfterChild(ending, 128 + signal_number, "interrupted");
}

bool IgnoredAtStart(int signal_number) {
  struct sigaction action;
  return ::sigaction(signal_number, nullptr, &action) == 0 && action.sa_handler == SIG_IGN;
}

// SIGINT and SIGTERM, but one the host was started with ignored (a script's
// background job has SIGINT so): that one is left to be discarded, and the
// child inherits it ignored. Blocked to be waited for, it would be kept
// pending instead and taken as an interruption.
sigset_t Interruptions() {
  sigset_t interruptions;
  sigemptyset(&interruptions);
  for (const int signal_number : {SIGINT, SIGTERM})
    if (!IgnoredAtStart(signal_number)) sigaddset(&interruptions, signal_number);
  return interruptions;
}

// One of `interruptions` sent to the host and not yet taken; 0 when none is.
int PendingInterruption(const sigset_t& interruptions) {
  const struct timespec no_wait = {0, 0};
  const int signal_number = ::sigtimedwait(&interruptions, nullptr, &no_wait);
  return signal_number > 0 ? signal_number : 0;
}

}  // namespace

void RunInChildProcess(const std::function<int()>& work, const ChildEnding& ending) {
  // Ignored SIGCHLD is inherited through exec, and under it the kernel reaps
  // the child itself: waitpid would never return it and the host would wait
  // for ever.
  ::signal(SIGCHLD, SIG_DFL);
  const sigset_t interruptions = Interruptions();
  sigset_t waited = interruptions, previous;
  sigaddset(&waited, SIGCHLD);
  std::fflush(nullptr);
  if (::sigprocmask(SIG_BLOCK, &waited, &previous) != 0) EndAfterExit(ending, work());
  const pid_t host = ::getpid();
  const pid_t child = ::fork();
  if (child < 0) {
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    EndAfterExit(ending, work());
  }
  if (child == 0) {
    // The host may have died before the request was made; then the child
    // has been handed to another parent already and must not start.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != host) ::_exit(1);
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    std::exit(work());
  }
  for (;;) {
    const int signal_number = ::sigwaitinfo(&waited, nullptr);
    if (signal_number == SIGINT || signal_number == SIGTERM)
      EndAfterInterruption(child, signal_number, ending);
    if (signal_number != SIGCHLD) continue;
    int status = 0;
    const pid_t ended = ::waitpid(child, &status, WNOHANG);
    if (ended != child) continue;
    if (WIFEXITED(status)) EndAfterExit(ending, WEXITSTATUS(status));
    // Ctrl-C reaches the whole process group, and a signal sent to a group
    // is in every member before any of them can be seen to die of it: the
    // host's own is waiting by now when the child died of the same.
    const int interruption = PendingInterruption(interruptions);
    if (interruption) EndAfterChild(ending, 128 + interruption, "interrupted");
    const int died_of = WTERMSIG(status);
    EndAfterChild(ending, 1,
                  "the " + ending.work + " process died of signal " + std::to_string(died_of) +
                      " (" + ::strsignal(died_of) + ")");
  }
}
