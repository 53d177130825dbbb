// ko_failing_stat [--open PATTERN | --read PATTERN] N ERRNO COMMAND [ARG...]:
// runs COMMAND with the Nth call of the stat family (stat, lstat, fstat,
// newfstatat, statx) that it or any process or thread it starts makes
// answered with ERRNO (a number); every other call runs as made. With
// --open, the calls counted are instead the opens (open, creat, openat,
// openat2) of a path, as the caller spelled it, that matches PATTERN; with
// --read, the reads (read, pread64, readv, preadv, preadv2) of a descriptor
// whose file's path (as /proc shows it) matches PATTERN. PATTERN is a shell
// pattern, bash's extended forms too ("+([0-9])"), whose '*' matches '/'
// as well. Exits as COMMAND did (128 + the signal that ended it), and says
// last, on standard error, "ko_failing_stat: failed call N of M" or, where
// call N never came, "ko_failing_stat: M calls".
//
// A seccomp filter in COMMAND's process hands each such call to this one,
// which counts them: a filter alone keeps no count, nor reads a path.
#include <fnmatch.h>
#include <limits.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <stddef.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Call {
  long number;
  int argument = -1;        // the one that names the file: a path, or
  bool descriptor = false;  // with this, a descriptor
};

// The calls counted: every way this machine's C library and SQLite look at
// a file's state.
const std::vector<Call> kStatCalls = {
#ifdef __NR_stat
    {__NR_stat},
#endif
#ifdef __NR_lstat
    {__NR_lstat},
#endif
    {__NR_fstat}, {__NR_newfstatat}, {__NR_statx},
};

// Or every way they open a file.
const std::vector<Call> kOpenCalls = {
#ifdef __NR_open
    {__NR_open, 0},
#endif
#ifdef __NR_creat
    {__NR_creat, 0},
#endif
    {__NR_openat, 1},
#ifdef __NR_openat2
    {__NR_openat2, 1},
#endif
};

// Or read one.
const std::vector<Call> kReadCalls = {
    {__NR_read, 0, true},  {__NR_pread64, 0, true}, {__NR_readv, 0, true},
    {__NR_preadv, 0, true}, {__NR_preadv2, 0, true},
};

int Filter(const std::vector<Call>& calls) {
  std::vector<sock_filter> program = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
  };
  for (const Call& call : calls) {
    program.push_back(
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(call.number), 0, 1));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF));
  }
  program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return -1;
  return static_cast<int>(
      ::syscall(__NR_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &filter));
}

bool SendFd(int socket, int fd) {
  char byte = 0;
  iovec part{&byte, 1};
  alignas(cmsghdr) char space[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = space;
  message.msg_controllen = sizeof space;
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  header->cmsg_level = SOL_SOCKET;
  header->cmsg_type = SCM_RIGHTS;
  header->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
  return ::sendmsg(socket, &message, 0) == 1;
}

int ReceiveFd(int socket) {
  char byte = 0;
  iovec part{&byte, 1};
  alignas(cmsghdr) char space[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = space;
  message.msg_controllen = sizeof space;
  if (::recvmsg(socket, &message, 0) != 1) return -1;
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  if (!header || header->cmsg_type != SCM_RIGHTS) return -1;
  int fd = -1;
  std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
  return fd;
}

// The path the caller of `request` passed, read from its memory a page at
// a time (the string may end just before memory it cannot read); empty
// where it cannot be read.
std::string PathOf(const seccomp_notif& request, int argument) {
  const long page = ::sysconf(_SC_PAGESIZE);
  uintptr_t at = static_cast<uintptr_t>(request.data.args[argument]);
  std::string path;
  while (path.size() < PATH_MAX) {
    char chunk[PATH_MAX];
    const size_t size = std::min<size_t>(sizeof chunk, page - at % page);
    iovec local{chunk, size};
    iovec remote{reinterpret_cast<void*>(at), size};
    const ssize_t n = ::process_vm_readv(static_cast<pid_t>(request.pid), &local, 1, &remote, 1, 0);
    if (n <= 0) return std::string();
    const size_t end = ::strnlen(chunk, static_cast<size_t>(n));
    path.append(chunk, end);
    if (end < static_cast<size_t>(n)) return path;
    at += static_cast<uintptr_t>(n);
  }
  return std::string();
}

// The path of the file open on the caller's descriptor `argument`; empty
// where /proc cannot say.
std::string FileOf(const seccomp_notif& request, int argument) {
  const std::string link = "/proc/" + std::to_string(request.pid) + "/fd/" +
                           std::to_string(static_cast<int>(request.data.args[argument]));
  char path[PATH_MAX];
  const ssize_t n = ::readlink(link.c_str(), path, sizeof path);
  return n > 0 && static_cast<size_t>(n) < sizeof path ? std::string(path, static_cast<size_t>(n))
                                                        : std::string();
}

// Whether `request` is one to count: any of the calls, or, with a
// `pattern`, one whose file matches it.
bool Counted(int listener, seccomp_notif& request, const std::vector<Call>& calls,
             const char* pattern) {
  if (!pattern) return true;
  for (const Call& call : calls) {
    if (call.number != request.data.nr || call.argument < 0) continue;
    const std::string path = call.descriptor ? FileOf(request, call.argument)
                                             : PathOf(request, call.argument);
    // The caller may have died, and its id gone to another, since it asked.
    if (::ioctl(listener, SECCOMP_IOCTL_NOTIF_ID_VALID, &request.id) != 0) return false;
    return ::fnmatch(pattern, path.c_str(), FNM_EXTMATCH) == 0;
  }
  return false;
}

// Answers each call until every process under the filter is gone: the
// `nth` of those counted with `error`, the others let through. The number
// counted.
long Answer(int listener, const std::vector<Call>& calls, const char* pattern, long nth, int error,
            pid_t child, int* status) {
  long seen = 0;
  bool reaped = false;
  for (;;) {
    pollfd ready{listener, POLLIN, 0};
    const int n = ::poll(&ready, 1, 50);
    if (n > 0 && (ready.revents & POLLIN)) {
      seccomp_notif request{};
      if (::ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &request) == 0) {
        seccomp_notif_resp response{};
        response.id = request.id;
        if (Counted(listener, request, calls, pattern) && ++seen == nth) {
          response.error = -error;
        } else {
          response.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
        }
        // A caller killed meanwhile has no answer to take.
        ::ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &response);
      }
      continue;
    }
    if (n > 0 && (ready.revents & (POLLHUP | POLLERR))) break;
    // The command itself gone, its own children too: their filter has no
    // users left once they are reaped, which the kernel says as a hang-up.
    if (!reaped && ::waitpid(child, status, WNOHANG) == child) reaped = true;
  }
  if (!reaped) ::waitpid(child, status, 0);
  return seen;
}

}  // namespace

int main(int argc, char** argv) {
  const char* pattern = nullptr;
  const std::vector<Call>* calls = &kStatCalls;
  for (const auto& [option, counted] : {std::make_pair("--open", &kOpenCalls),
                                        std::make_pair("--read", &kReadCalls)}) {
    if (argc > 2 && std::strcmp(argv[1], option) == 0) {
      pattern = argv[2];
      calls = counted;
      argc -= 2;
      argv += 2;
      break;
    }
  }
  char* end = nullptr;
  const long nth = argc > 3 ? std::strtol(argv[1], &end, 10) : 0;
  const long error = argc > 3 && end && !*end ? std::strtol(argv[2], &end, 10) : 0;
  if (nth <= 0 || error <= 0 || error > 4095 || *end) {
    std::fprintf(stderr,
                 "usage: ko_failing_stat [--open PATTERN | --read PATTERN] N ERRNO COMMAND "
                 "[ARG...]\n");
    return 125;
  }
  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
    std::perror("ko_failing_stat: socketpair");
    return 125;
  }
  const pid_t child = ::fork();
  if (child < 0) {
    std::perror("ko_failing_stat: fork");
    return 125;
  }
  if (child == 0) {
    ::close(pair[0]);
    const int listener = Filter(*calls);
    if (listener < 0) {
      std::fprintf(stderr, "ko_failing_stat: cannot install a seccomp filter: %s\n",
                   std::strerror(errno));
      _exit(125);
    }
    if (!SendFd(pair[1], listener)) _exit(125);
    ::close(listener);
    ::close(pair[1]);
    ::execvp(argv[3], argv + 3);
    std::fprintf(stderr, "ko_failing_stat: %s: %s\n", argv[3], std::strerror(errno));
    _exit(127);
  }
  ::close(pair[1]);
  const int listener = ReceiveFd(pair[0]);
  ::close(pair[0]);
  int status = 0;
  if (listener < 0) {
    ::waitpid(child, &status, 0);
    return 125;
  }
  const long seen =
      Answer(listener, *calls, pattern, nth, static_cast<int>(error), child, &status);
  if (seen >= nth)
    std::fprintf(stderr, "ko_failing_stat: failed call %ld of %ld\n", nth, seen);
  else
    std::fprintf(stderr, "ko_failing_stat: %ld calls\n", seen);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}
