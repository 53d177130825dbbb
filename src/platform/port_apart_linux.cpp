// Work on files a host may hold SQLite locks on, done where closing them
// cannot drop those locks.
#include <dirent.h>
#include <linux/close_range.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <system_error>
#include <thread>

#include "platform/port.h"

namespace ko_port {
namespace {

int CloseRange(unsigned first, unsigned last, unsigned flags) {
  return static_cast<int>(::syscall(SYS_close_range, first, last, flags));
}

// Closes in this thread's own table what `keep` and the standard streams
// are not, where close_range is refused too: a table is never shared.
void CloseAllBut(int keep) {
  DIR* listing = ::opendir("/proc/thread-self/fd");
  if (!listing) return;  // the copies then go with the thread
  const int own = ::dirfd(listing);
  while (const struct dirent* entry = ::readdir(listing)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || fd < 3 || fd == keep || fd == own) continue;
    ::close(static_cast<int>(fd));
  }
  ::closedir(listing);
}

// Gives the calling thread a table of its own holding `keep` alone of the
// process's descriptors. close_range makes it and drops the rest at once,
// so a host's pipe or flock is not held open meanwhile; unshare where that
// call is missing.
bool TableOfItsOwn(int keep) {
  const unsigned after = keep >= 3 ? static_cast<unsigned>(keep) + 1 : 3;
  if (CloseRange(after, ~0U, CLOSE_RANGE_UNSHARE) == 0) {
    if (keep > 3) CloseRange(3, static_cast<unsigned>(keep) - 1, 0);
    return true;
  }
  if (::unshare(CLONE_FILES) != 0) return false;
  CloseAllBut(keep);
  return true;
}

}  // namespace

bool RunApart(const std::function<void()>& work, int keep) {
  std::exception_ptr failure;
  bool apart = false;
  int refused = 0;
  try {
    std::thread thread([&] {
      if (!TableOfItsOwn(keep)) {
        refused = errno;
        return;
      }
      apart = true;
      try {
        work();
      } catch (...) {
        failure = std::current_exception();
      }
    });
    thread.join();
  } catch (const std::system_error& e) {
    errno = e.code().value() != 0 ? e.code().value() : EAGAIN;  // no thread may start
    return false;
  }
  if (failure) std::rethrow_exception(failure);
  if (!apart) errno = refused != 0 ? refused : EPERM;
  return apart;
}

}  // namespace ko_port
