#include "common/source_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace source_lock {
namespace {

// SQLite's lock bytes (its default pending byte, past any real page of a
// file below 1 GiB, which SQLite never writes there anyway).
constexpr off_t kPendingByte = 0x40000000;
constexpr off_t kReservedByte = kPendingByte + 1;
constexpr off_t kSharedFirst = kPendingByte + 2;
constexpr off_t kSharedSize = 510;

bool Set(int fd, short type, off_t start, off_t length) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  while (::fcntl(fd, F_SETLK, &lock) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// The "-shm"'s lock bytes start at 120: write, checkpoint, recover, then
// the read marks.
constexpr off_t kReadMarkZero = 120 + 3;

bool Busy(int error) { return error == EAGAIN || error == EACCES; }

// As SQLite's unix VFS takes SHARED: a read lock on the pending byte keeps
// out a writer about to commit, then the shared range, then the pending
// byte is let go.
bool TryShared(int fd) {
  if (!Set(fd, F_RDLCK, kPendingByte, 1)) return false;
  const bool shared = Set(fd, F_RDLCK, kSharedFirst, kSharedSize);
  const int error = errno;
  Set(fd, F_UNLCK, kPendingByte, 1);
  errno = error;
  return shared;
}

}  // namespace

bool RetryWhileBusy(int wait_ms, const std::function<bool(int* error)>& try_once) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  auto pause = std::chrono::microseconds(100);
  for (;;) {
    int error = 0;
    if (try_once(&error)) return true;
    if (!Busy(error) || std::chrono::steady_clock::now() >= until) {
      errno = Busy(error) ? EAGAIN : error;
      return false;
    }
    std::this_thread::sleep_for(pause);
    if (pause < std::chrono::milliseconds(2)) pause *= 2;
  }
}

bool TakeShared(int fd, int wait_ms) {
  return RetryWhileBusy(wait_ms, [fd](int* error) {
    if (TryShared(fd)) return true;
    *error = errno;
    return false;
  });
}

void ReleaseShared(int fd) { Set(fd, F_UNLCK, kSharedFirst, kSharedSize); }

bool HoldOffCheckpoints(int shm, int wait_ms) {
  return RetryWhileBusy(wait_ms, [shm](int* error) {
    if (Set(shm, F_RDLCK, kReadMarkZero, 1)) return true;
    *error = errno;
    return false;
  });
}

bool WriterHoldsReserved(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = kReservedByte;
  lock.l_len = 1;
  // As SQLite asks: any lock there is another connection's reservation.
  if (::fcntl(fd, F_GETLK, &lock) != 0) return false;
  return lock.l_type != F_UNLCK;
}

}  // namespace source_lock
