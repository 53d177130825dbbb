/*
 * Forks and execs the convert tool in its own process group, with its stdout and stderr joined on
 * one pipe. ReadMore polls that pipe and appends to output_, and ReadUntil and Finish build on it.
 * HoldChild and Resume signal the whole group. With in_step, the host inherits a one-CPU mask and
 * runs at SCHED_IDLE until RunFreely undoes both for the host, its direct children and the calling
 * thread; the destructor calls RunFreely before killing the group.
 */
#include "support/host_process.h"

#include <dirent.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "support/other_user.h"

namespace ko_test {

HostProcess::HostProcess(const std::vector<std::string>& args, const HostSettings& settings) {
  int out[2];
  if (::pipe(out) != 0) return;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(KO_CONVERT_TOOL));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  // The starting mask is saved first, and the thread is pinned only if saving worked, so RunFreely
  // always has a mask to restore; if sched_getcpu fails (-1), CPU 0 is used.
  if (settings.in_step && ::sched_getaffinity(0, sizeof free_cpus_, &free_cpus_) == 0) {
    cpu_set_t one;
    CPU_ZERO(&one);
    const int cpu = ::sched_getcpu();
    CPU_SET(cpu < 0 ? 0 : cpu, &one);
    in_step_ = ::sched_setaffinity(0, sizeof one, &one) == 0;
  }
  // Forking after pinning makes the host inherit the one-CPU mask.
  pid_ = ::fork();
  if (pid_ == 0) {
    ::setpgid(0, 0);
    const struct rlimit no_core = {0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    for (const int signal_number : settings.ignored) ::signal(signal_number, SIG_IGN);
    for (const auto& [name, value] : settings.environment) {
      if (value) ::setenv(name, value, 1);
      else ::unsetenv(name);
    }
    // The CPU is the starting thread's, inherited.
    const struct sched_param no_priority = {0};
    // Exit status 126 marks a failed setup and 127 a failed exec, telling them apart in the wait
    // status.
    if (in_step_ && ::sched_setscheduler(0, SCHED_IDLE, &no_priority) != 0) ::_exit(126);
    if (settings.as_nobody && !BecomeNobody()) ::_exit(126);
    ::dup2(out[1], 1);
    ::dup2(out[1], 2);
    ::close(out[0]);
    ::close(out[1]);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  if (pid_ > 0) {
    ::setpgid(pid_, pid_);  // either side may run first
    from_host_ = out[0];
  } else {
    ::close(out[0]);
  }
}

HostProcess::~HostProcess() {
  RunFreely();
  if (from_host_ >= 0) ::close(from_host_);
  // Killing the whole group also ends any child the host started.
  if (pid_ > 0 && !reaped_) {
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

bool HostProcess::ReadUntil(const std::string& text) {
  while (output_.find(text) == std::string::npos)
    if (ReadMore() <= 0) return false;
  return true;
}

int HostProcess::Finish() {
  int more;
  while ((more = ReadMore()) > 0) {
  }
  // A hang returns -1 without reaping, which leaves the kill to the destructor.
  return more == 0 ? Reap() : -1;
}

int HostProcess::Reap() {
  int status = -1;
  ::waitpid(pid_, &status, 0);
  reaped_ = true;
  return status;
}

pid_t HostProcess::HoldChild() {
  ::kill(-pid_, SIGSTOP);
  int status = 0;
  ::waitpid(pid_, &status, WUNTRACED);
  std::ifstream children("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) +
                         "/children");
  pid_t child = -1;
  children >> child;
  return child;
}

void HostProcess::Resume() { ::kill(-pid_, SIGCONT); }

namespace {

// Every thread of the process `pid` at normal priority on `cpus`.
void RunThreadsFreely(pid_t pid, const cpu_set_t& cpus) {
  DIR* tasks = ::opendir(("/proc/" + std::to_string(pid) + "/task").c_str());
  if (!tasks) return;
  const struct sched_param no_priority = {0};
  while (const struct dirent* entry = ::readdir(tasks)) {
    // Entries such as "." and ".." parse to 0 and are skipped.
    const pid_t thread = static_cast<pid_t>(std::atoi(entry->d_name));
    if (thread <= 0) continue;
    ::sched_setscheduler(thread, SCHED_OTHER, &no_priority);
    ::sched_setaffinity(thread, sizeof cpus, &cpus);
  }
  ::closedir(tasks);
}

}  // namespace

void HostProcess::RunFreely() {
  if (!in_step_) return;
  in_step_ = false;
  if (pid_ > 0 && !reaped_) {
    std::ifstream children("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) +
                           "/children");
    pid_t child = -1;
    while (children >> child) RunThreadsFreely(child, free_cpus_);
    RunThreadsFreely(pid_, free_cpus_);
  }
  ::sched_setaffinity(0, sizeof free_cpus_, &free_cpus_);
}

int HostProcess::ReadMore() {
  struct pollfd p = {from_host_, POLLIN, 0};
  // 120000 ms is the two-minute limit; both a poll timeout (0) and a closed descriptor give -1.
  if (from_host_ < 0 || ::poll(&p, 1, 120000) <= 0) return -1;
  char buffer[512];
  const ssize_t n = ::read(from_host_, buffer, sizeof buffer);
  if (n <= 0) return n == 0 ? 0 : -1;
  output_.append(buffer, static_cast<size_t>(n));
  return 1;
}

}  // namespace ko_test
