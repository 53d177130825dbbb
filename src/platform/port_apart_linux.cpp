// Work on files a host may hold SQLite locks on, done where closing them
// cannot drop those locks.
#include <dirent.h>
#include <linux/close_range.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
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

// One piece of work at a time, handed over under `lock`.
struct ApartThread::State {
  std::thread thread;
  std::mutex lock;
  std::condition_variable changed;
  bool set_up = false;  // the table made, or refused
  bool apart = false;
  int refused = 0;
  const std::function<void()>* work = nullptr;  // waiting to run
  bool done = false;                            // the work handed over ran
  std::exception_ptr failure;
  bool ending = false;

  void Serve(int keep) {
    const bool own = TableOfItsOwn(keep);
    std::unique_lock<std::mutex> held(lock);
    set_up = true;
    apart = own;
    if (!own) refused = errno;
    changed.notify_all();
    while (own) {
      changed.wait(held, [this] { return work != nullptr || ending; });
      if (!work) return;
      const std::function<void()>* todo = work;
      held.unlock();
      std::exception_ptr thrown;
      try {
        (*todo)();
      } catch (...) {
        thrown = std::current_exception();
      }
      held.lock();
      work = nullptr;
      failure = thrown;
      done = true;
      changed.notify_all();
    }
  }
};

ApartThread::ApartThread() : state_(new State) {}

ApartThread::~ApartThread() {
  if (state_->thread.joinable()) {
    {
      const std::lock_guard<std::mutex> held(state_->lock);
      state_->ending = true;
    }
    state_->changed.notify_all();
    state_->thread.join();
  }
  delete state_;
}

bool ApartThread::Start(int keep) {
  try {
    state_->thread = std::thread([this, keep] { state_->Serve(keep); });
  } catch (const std::system_error& e) {
    errno = e.code().value() != 0 ? e.code().value() : EAGAIN;  // no thread may start
    return false;
  }
  std::unique_lock<std::mutex> held(state_->lock);
  state_->changed.wait(held, [this] { return state_->set_up; });
  if (state_->apart) return true;
  const int refused = state_->refused;
  held.unlock();
  state_->thread.join();
  errno = refused != 0 ? refused : EPERM;
  return false;
}

void ApartThread::Run(const std::function<void()>& work) {
  std::unique_lock<std::mutex> held(state_->lock);
  state_->work = &work;
  state_->done = false;
  state_->changed.notify_all();
  state_->changed.wait(held, [this] { return state_->done; });
  if (state_->failure) {
    std::exception_ptr failure = state_->failure;
    state_->failure = nullptr;
    std::rethrow_exception(failure);
  }
}

bool RunApart(const std::function<void()>& work, int keep) {
  ApartThread thread;
  if (!thread.Start(keep)) return false;
  thread.Run(work);
  return true;
}

}  // namespace ko_port
