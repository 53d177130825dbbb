/*
 * Turns named sets of refusals into lists of system call numbers with the errno each should
 * answer, and installs them as a seccomp filter on the calling process. RefusalsNamed joins the
 * sets named in a comma-separated list. RefuseCalls compiles the list into a classic BPF program
 * that returns the errno for each listed number and lets every other call through. RefusingCommand
 * quotes the ko_refusing path for a shell.
 */
#include "support/refused_calls.h"

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#ifndef __NR_clone3
// The filter compares raw numbers, so a number is supplied where older headers lack the name.
#define __NR_clone3 435
#endif
#ifndef __NR_close_range
#define __NR_close_range 436
#endif

namespace ko_test {
namespace {

#if defined(__x86_64__)
// The architecture is checked before the number, since numbers mean different calls under another
// ABI.
constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#else
#error "no seccomp architecture for this machine"
#endif

}  // namespace

std::vector<RefusedCall> SandboxRefusals(int unshare_error) {
  return {{__NR_unshare, unshare_error},
          {__NR_setns, EPERM},
          {__NR_mount, EPERM},
          {__NR_clone3, ENOSYS}};
}

std::vector<RefusedCall> CopyRangeRefusal(int error) { return {{__NR_copy_file_range, error}}; }

std::vector<RefusedCall> CloseRangeRefusal(int error) { return {{__NR_close_range, error}}; }

// An empty string yields no sets and returns true; an empty name, as in ",copy-eperm", is unknown
// and returns false after earlier sets were already appended.
bool RefusalsNamed(const std::string& names, std::vector<RefusedCall>* calls) {
  std::stringstream list(names);
  std::string name;
  while (std::getline(list, name, ',')) {
    std::vector<RefusedCall> more;
    if (name == "sandbox-eperm") more = SandboxRefusals(EPERM);
    else if (name == "sandbox-enosys") more = SandboxRefusals(ENOSYS);
    else if (name == "copy-eperm") more = CopyRangeRefusal(EPERM);
    else if (name == "copy-enosys") more = CopyRangeRefusal(ENOSYS);
    else if (name == "copy-exdev") more = CopyRangeRefusal(EXDEV);
    else if (name == "copy-eopnotsupp") more = CopyRangeRefusal(EOPNOTSUPP);
    else if (name == "close-range-eperm") more = CloseRangeRefusal(EPERM);
    else return false;
    calls->insert(calls->end(), more.begin(), more.end());
  }
  return true;
}

bool RefuseCalls(const std::vector<RefusedCall>& calls, std::string* why) {
  std::vector<sock_filter> program = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
  };
  for (const RefusedCall& call : calls) {
    const unsigned number = static_cast<unsigned>(call.number);
    // Only the low 16 bits of the errno reach the return value.
    const unsigned answer = SECCOMP_RET_ERRNO | (static_cast<unsigned>(call.error) & SECCOMP_RET_DATA);
    // On a match, fall to the next instruction (return the errno); otherwise skip it. Two calls
    // make 4 + 2×2 + 1 = 9 instructions.
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, number, 0, 1));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, answer));
  }
  program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
  // The kernel lets an unprivileged process install a filter only after PR_SET_NO_NEW_PRIVS.
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
      ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0) {
    if (why) *why = std::string("cannot install a seccomp filter: ") + std::strerror(errno);
    return false;
  }
  return true;
}

std::string RefusingCommand(const std::string& names, const std::string& command) {
  // Only the tool path is quoted; `names` and `command` reach the shell as they stand.
  return std::string("'") + KO_REFUSING_TOOL + "' " + names + " " + command;
}

}  // namespace ko_test
