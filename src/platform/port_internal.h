// Small helpers the Linux port files share; not part of the port's
// interface.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

}  // namespace internal
}  // namespace ko_port
