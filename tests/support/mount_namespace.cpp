/*
 * Unshares the mount namespace, then recursively remounts root private so mount changes stay
 * inside it. Failures come back as strerror text, and OwnMountNamespace caches the first attempt's
 * result in a static.
 */
#include "support/mount_namespace.h"

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>

namespace ko_test {

std::string EnterPrivateMountNamespace() {
  if (::unshare(CLONE_NEWNS) != 0)
    return std::string("no mount namespace of its own: ") + std::strerror(errno);
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return std::string("mounts cannot be made private: ") + std::strerror(errno);
  return std::string();
}

std::string OwnMountNamespace() {
  static const std::string why = EnterPrivateMountNamespace();
  return why;
}

}  // namespace ko_test
