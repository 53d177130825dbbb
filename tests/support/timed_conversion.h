// A conversion run in a child process with a time limit, so that one that
// blocks fails its test instead of hanging it; several may run side by
// side. Header only: it forks the test program as it is, seams set or not.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace ko_test {

// One conversion's end: whether it ended in time, its result and what it
// said.
struct Outcome {
  bool ended = false;
  int result = -1;
  std::string said;
};

// What a conversion runs: the library's result and what it said.
using Convert = std::function<std::pair<int, std::string>()>;

// A conversion run in a child, started at once, and given `seconds` to end:
// one that does not is killed. Several may run side by side.
class TimedConversion {
 public:
  explicit TimedConversion(const Convert& convert, int seconds = 60)
      : deadline_(std::chrono::steady_clock::now() + std::chrono::seconds(seconds)) {
    int out[2];
    if (pipe(out) != 0) return;
    child_ = fork();
    if (child_ == 0) {
      close(out[0]);
      const auto [result, said] = convert();
      const std::string text = std::to_string(result) + "\n" + said.substr(0, 16000);
      (void)!write(out[1], text.data(), text.size());
      _exit(0);
    }
    close(out[1]);
    out_ = out[0];
  }
  ~TimedConversion() { Wait(); }
  TimedConversion(const TimedConversion&) = delete;
  TimedConversion& operator=(const TimedConversion&) = delete;

  // Waits until it ends or its time is up.
  Outcome Wait() {
    if (child_ <= 0) return outcome_;
    std::string text;
    bool ended = false;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline_ - std::chrono::steady_clock::now());
      struct pollfd p {out_, POLLIN, 0};
      // Past its time, what a conversion that ended meanwhile wrote is still
      // read: runs side by side are waited for one after another.
      if (poll(&p, 1, int(std::max<int64_t>(0, left.count()))) <= 0) break;
      char buffer[4096];
      const ssize_t n = read(out_, buffer, sizeof buffer);
      if (n <= 0) {
        ended = true;
        break;
      }
      text.append(buffer, size_t(n));
    }
    close(out_);
    if (!ended) kill(child_, SIGKILL);
    int status = 0;
    waitpid(child_, &status, 0);
    child_ = -1;
    const size_t newline = text.find('\n');
    if (ended && newline != std::string::npos && WIFEXITED(status)) {
      outcome_ = Outcome{true, std::stoi(text.substr(0, newline)), text.substr(newline + 1)};
    }
    return outcome_;
  }

 private:
  std::chrono::steady_clock::time_point deadline_;
  pid_t child_ = -1;
  int out_ = -1;
  Outcome outcome_;
};

}  // namespace ko_test
