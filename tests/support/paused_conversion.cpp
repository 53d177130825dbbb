#include "support/paused_conversion.h"

#include <sys/wait.h>
#include <unistd.h>

namespace ko_test {

namespace {

// The child's ends of the pipes, for the callback, which takes no state of
// its own: one conversion per child.
int s_ready = -1;
int s_go = -1;

bool HoldOnce(void*, uint64_t, uint64_t) {
  char byte = 1;
  if (s_ready >= 0 && (write(s_ready, &byte, 1) != 1 || read(s_go, &byte, 1) != 1)) _exit(4);
  s_ready = -1;
  return true;
}

}  // namespace

PausedConversion::PausedConversion(SetProgress set_progress,
                                   const std::function<bool()>& convert) {
  int ready[2], go[2];
  if (pipe(ready) != 0) return;
  if (pipe(go) != 0) {
    close(ready[0]);
    close(ready[1]);
    return;
  }
  child_ = fork();
  if (child_ == 0) {
    close(ready[0]);
    close(go[1]);
    s_ready = ready[1];
    s_go = go[0];
    set_progress(&HoldOnce, nullptr);
    _exit(convert() ? 0 : 1);
  }
  close(ready[1]);
  close(go[0]);
  ready_ = ready[0];
  go_ = go[1];
  char byte = 0;
  paused_ = child_ > 0 && read(ready_, &byte, 1) == 1;
}

PausedConversion::~PausedConversion() {
  int status = 0;
  Resume(&status);
}

bool PausedConversion::Resume(int* status) {
  // Only a held child reads: a write to one that ended would raise SIGPIPE.
  const char byte = 1;
  const bool sent = !paused_ || write(go_, &byte, 1) == 1;
  paused_ = false;
  for (int* fd : {&go_, &ready_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  if (child_ <= 0) return false;
  const bool reaped = waitpid(child_, status, 0) == child_;
  child_ = -1;
  return sent && reaped;
}

}  // namespace ko_test
