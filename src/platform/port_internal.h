// Small helpers the Linux port files share; not part of the port's
// interface.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/port.h"

namespace ko_port {
namespace internal {

inline FileId IdOf(const struct stat& st) {
  return FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

// Closes without losing the errno that the failure before it set.
inline void CloseKeepingErrno(int fd) {
  const int e = errno;
  ::close(fd);
  errno = e;
}

// Removes the file just made at `path`, keeping the errno of the failure
// that gives it up.
inline void RemoveKeepingErrno(const std::string& path) {
  const int e = errno;
  ::unlink(path.c_str());
  errno = e;
}

// Creates `path` exclusively (O_CREAT | O_EXCL | O_CLOEXEC added to
// `flags`), its descriptor above the standard streams, and with
// `owner_only` its bits set to 0600 on the descriptor whatever the umask
// took from them. A file made and then given up is removed. -1 with errno
// set: EEXIST when something is at the name already.
inline int CreateExclusively(const std::string& path, int flags, mode_t mode, bool owner_only) {
  const int made = ::open(path.c_str(), flags | O_CREAT | O_EXCL | O_CLOEXEC,
                          owner_only ? mode_t{0600} : mode);
  if (made < 0) return -1;
  const int fd = AboveStandardStreams(made);
  if (fd >= 0 && owner_only && ::fchmod(fd, 0600) != 0) {
    CloseKeepingErrno(fd);
    RemoveKeepingErrno(path);
    return -1;
  }
  if (fd < 0) RemoveKeepingErrno(path);
  return fd;
}

// A file of the system's (/proc) read as a stream, its descriptor above
// the standard streams; null with errno set.
inline std::FILE* OpenSystemFile(const char* path) {
  const int fd = AboveStandardStreams(::open(path, O_RDONLY | O_CLOEXEC));
  if (fd < 0) return nullptr;
  std::FILE* stream = ::fdopen(fd, "r");
  if (!stream) CloseKeepingErrno(fd);
  return stream;
}

// The folder open on `fd` listed through a descriptor of its own (reading
// moves the offset, which a dup would share), above the standard streams;
// null with errno set.
inline DIR* ListFolder(int fd) {
  const int listing =
      AboveStandardStreams(::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (listing < 0) return nullptr;
  DIR* dir = ::fdopendir(listing);
  if (!dir) CloseKeepingErrno(listing);
  return dir;
}

}  // namespace internal
}  // namespace ko_port
