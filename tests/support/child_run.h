// Test code run in a forked child, what it says read back to the end: a
// body that must not touch the test's own process (a seccomp filter, a
// mount namespace of its own).
#pragma once

#include <functional>
#include <string>

namespace ko_test {

struct ChildRun {
  std::string said;  // all the body wrote to `out`, then what it threw
  int status = -1;   // the child's wait status; -1 when it did not start
};

// Runs `body` in a forked child, which ends once it returns; `out` is the
// pipe it may write to, as early as it likes (what a crash cuts short is
// kept).
ChildRun RunInChild(const std::function<void(int out)>& body);

// Writes all of `text` to `fd`, as far as it can.
void WriteAll(int fd, const std::string& text);

}  // namespace ko_test
