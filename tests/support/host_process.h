// The command-line host started as a user starts it, in a process group of
// its own (as a terminal's job is), with what it writes on stdout and
// stderr read here: to signal it, stop it mid-way and see how it ends.
#pragma once

#include <sched.h>
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace ko_test {

struct HostSettings {
  // Environment variables set (a null value unsets one) for the host.
  std::vector<std::pair<const char*, const char*>> environment;
  // Signals it is started with ignored (as nohup or a script's background
  // job starts it).
  std::vector<int> ignored;
  // Run as nobody rather than as the test's user.
  bool as_nobody = false;
  // Runs the host at the lowest priority (SCHED_IDLE) on the one CPU the
  // thread that starts it runs on, that thread pinned there too, until
  // RunFreely(): the host then makes progress only while that thread waits,
  // so a test that polls sees the host's work step by step.
  bool in_step = false;
};

class HostProcess {
 public:
  // ko_convert with `args`. Crashes of its child process leave no core
  // file.
  explicit HostProcess(const std::vector<std::string>& args, const HostSettings& settings = {});
  ~HostProcess();
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;

  pid_t pid() const { return pid_; }
  const std::string& output() const { return output_; }

  // Reads until `text` has come; false when the output ends first or the
  // host hangs.
  bool ReadUntil(const std::string& text);
  // Reads the output to its end and reaps the host: its wait status, or -1
  // when it hung (the destructor kills it).
  int Finish();
  // Reaps the host without reading on: its wait status.
  int Reap();
  // Stops the host and its child process together, so the child holds
  // still mid-way, and returns the child's id (-1 when it has none). Once
  // between two Resume().
  pid_t HoldChild();
  // Lets both go on.
  void Resume();
  // Ends `in_step`: the host and its child (held, so that neither starts a
  // thread meanwhile) at normal priority on the CPUs the starting thread
  // had, and that thread let go. Done at the latest when the object goes.
  void RunFreely();

 private:
  // 1 when output came, 0 at its end, -1 when nothing came for two minutes.
  int ReadMore();

  pid_t pid_ = -1;
  int from_host_ = -1;
  bool reaped_ = false;
  std::string output_;
  bool in_step_ = false;
  cpu_set_t free_cpus_;
};

}  // namespace ko_test
