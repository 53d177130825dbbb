// ko_failing_stat N ERRNO COMMAND [ARG...]: runs COMMAND with the Nth call
// of the stat family (stat, lstat, fstat, newfstatat, statx) that it or any
// process or thread it starts makes answered with ERRNO (a number); every
// other call runs as made. Exits as COMMAND did (128 + the signal that
// ended it), and says last, on standard error, "ko_failing_stat: failed
// call N of M" or, where call N never came, "ko_failing_stat: M calls".
//
// A seccomp filter in COMMAND's process hands each such call to this one,
// which counts them: a filter alone keeps no count.
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <stddef.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The calls counted: every way this machine's C library and SQLite look at
// a file's state.
const long kStatCalls[] = {
#ifdef __NR_stat
    __NR_stat,
#endif
#ifdef __NR_lstat
    __NR_lstat,
#endif
    __NR_fstat, __NR_newfstatat, __NR_statx,
};

int Filter() {
  std::vector<sock_filter> program = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
  };
  for (const long call : kStatCalls) {
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(call), 0, 1));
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

// Answers each call until every process under the filter is gone: the
// `nth` with `error`, the others let through. The number of calls seen.
long Answer(int listener, long nth, int error, pid_t child, int* status) {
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
        if (++seen == nth) {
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
  char* end = nullptr;
  const long nth = argc > 3 ? std::strtol(argv[1], &end, 10) : 0;
  const long error = argc > 3 && end && !*end ? std::strtol(argv[2], &end, 10) : 0;
  if (nth <= 0 || error <= 0 || error > 4095 || *end) {
    std::fprintf(stderr, "usage: ko_failing_stat N ERRNO COMMAND [ARG...]\n");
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
    const int listener = Filter();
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
  const long seen = Answer(listener, nth, static_cast<int>(error), child, &status);
  if (seen >= nth)
    std::fprintf(stderr, "ko_failing_stat: failed call %ld of %ld\n", nth, seen);
  else
    std::fprintf(stderr, "ko_failing_stat: %ld calls\n", seen);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}
