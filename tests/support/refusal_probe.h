// Whether the refusals of refused_calls.h can be had here, and do what they
// say: a test skips where no seccomp filter can be installed, and fails
// where one is installed but lets a call it names through (its runs under
// ko_refusing would then prove nothing). Header only.
#pragma once

#include <pthread.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "support/refused_calls.h"

namespace ko_test {

struct RefusalProbe {
  bool installed = false;  // the filter could be installed
  std::string said;        // why not, or what was not refused as it should be; empty when all was
};

namespace refusal_probe_detail {
inline void* Nothing(void*) { return nullptr; }
}  // namespace refusal_probe_detail

// Installs the refusals `names` in a forked child and makes each refused
// call there, with arguments that change nothing were it let through: each
// must answer its error, and a thread must still start (through clone,
// where clone3 is refused).
inline RefusalProbe ProbeRefusals(const std::string& names) {
  int said[2];
  if (pipe(said) != 0) return {false, "no pipe"};
  const pid_t child = fork();
  if (child == 0) {
    close(said[0]);
    std::string text = "y";
    std::vector<RefusedCall> calls;
    std::string why;
    if (!RefusalsNamed(names, &calls)) {
      text = "nno such refusals: " + names;
    } else if (!RefuseCalls(calls, &why)) {
      text = "n" + why;
    } else {
      for (const RefusedCall& call : calls) {
        errno = 0;
        const long result = syscall(call.number, 0, 0, 0, 0, 0, 0);
        if (result != -1 || errno != call.error)
          text += "call " + std::to_string(call.number) + " answered " + std::to_string(result) +
                  " (" + std::strerror(errno) + "), not " + std::strerror(call.error) + "; ";
      }
      pthread_t thread;
      const int started = pthread_create(&thread, nullptr, refusal_probe_detail::Nothing, nullptr);
      if (started != 0)
        text += std::string("no thread starts: ") + std::strerror(started);
      else
        pthread_join(thread, nullptr);
    }
    (void)!write(said[1], text.data(), text.size());
    _exit(0);
  }
  close(said[1]);
  if (child < 0) {
    close(said[0]);
    return {false, "no process for the probe"};
  }
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = read(said[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
  close(said[0]);
  waitpid(child, nullptr, 0);
  if (text.empty()) return {false, "the probe ended without a word"};
  return {text[0] == 'y', text.substr(1)};
}

}  // namespace ko_test
