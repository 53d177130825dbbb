// System calls refused as container runtimes' default profiles and desktop
// sandboxes refuse them: a seccomp filter installed in the calling process
// (no privilege needed after PR_SET_NO_NEW_PRIVS), kept across fork and
// exec. The program ko_refusing (refused_calls_main.cc) runs a command
// under one.
#pragma once

#include <string>
#include <vector>

namespace ko_test {

struct RefusedCall {
  long number;  // __NR_...
  int error;    // the errno it answers
};

// What a sandbox refuses: unshare with `unshare_error` (EPERM or ENOSYS),
// setns and mount with EPERM, clone3 with ENOSYS (threads start through
// clone, as C libraries fall back to).
std::vector<RefusedCall> SandboxRefusals(int unshare_error);

// copy_file_range answered with `error`.
std::vector<RefusedCall> CopyRangeRefusal(int error);

// close_range answered with `error`: with unshare refused too, no thread
// gets a descriptor table of its own.
std::vector<RefusedCall> CloseRangeRefusal(int error);

// A named set, as ko_refusing takes it: "sandbox-eperm", "sandbox-enosys",
// "copy-eperm", "copy-enosys", "copy-exdev", "copy-eopnotsupp",
// "close-range-eperm"; several joined with ','. False for a name it does
// not know.
bool RefusalsNamed(const std::string& names, std::vector<RefusedCall>* calls);

// Installs the filter on the calling thread, which must be the process's
// only one; false (with `why`) when it cannot.
bool RefuseCalls(const std::vector<RefusedCall>& calls, std::string* why);

// The ko_refusing program: `RefusingCommand("sandbox-eperm", "ko_convert
// ...")` is a shell command that runs the latter under those refusals.
std::string RefusingCommand(const std::string& names, const std::string& command);

}  // namespace ko_test
