// Work on files a host may hold SQLite locks on, done where closing them
// cannot drop those locks.
#include <sched.h>

#include <cerrno>
#include <exception>
#include <system_error>
#include <thread>

#include "platform/port.h"

namespace ko_port {

void RunApart(const std::function<void()>& work) {
  std::exception_ptr failure;
  std::thread apart([&] {
    try {
      // The thread's own copy of the table: closes here release only the
      // locks taken here. Without it, no raw open may go on.
      if (::unshare(CLONE_FILES) != 0)
        throw std::system_error(errno, std::system_category(),
                                "Cannot give the reading thread descriptors of its own");
      work();
    } catch (...) {
      failure = std::current_exception();
    }
  });
  apart.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace ko_port
