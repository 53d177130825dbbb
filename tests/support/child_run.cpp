/*
 * Runs a test body in a forked child and collects everything it writes to a pipe, reading until
 * end of file before reaping the child for its wait status.
 */
#include "support/child_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>

namespace ko_test {

void WriteAll(int fd, const std::string& text) {
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0 && errno != EINTR) return;
    if (n > 0) done += size_t(n);
  }
}

ChildRun RunInChild(const std::function<void(int out)>& body) {
  ChildRun run;
  int out[2];
  if (pipe(out) != 0) {
    run.said = std::string("pipe: ") + strerror(errno);
    return run;
  }
  const pid_t child = fork();
  if (child < 0) {
    run.said = std::string("fork: ") + strerror(errno);
    close(out[0]);
    close(out[1]);
    return run;
  }
  if (child == 0) {
    close(out[0]);
    try {
      body(out[1]);
    } catch (const std::exception& e) {
      WriteAll(out[1], std::string("threw: ") + e.what());
    } catch (...) {
      WriteAll(out[1], "threw");
    }
    // _exit rather than return, so the child skips the test process's atexit handlers and static
    // destructors.
    _exit(0);
  }
  // Until the parent closes its own write end, its read never sees end of file.
  close(out[1]);
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) != 0;) {
    if (n > 0) run.said.append(buffer, size_t(n));
    else if (errno != EINTR) break;
  }
  close(out[0]);
  // Retried on EINTR, so a signal cannot leave the status at -1.
  while (waitpid(child, &run.status, 0) < 0 && errno == EINTR) {
  }
  return run;
}

}  // namespace ko_test
