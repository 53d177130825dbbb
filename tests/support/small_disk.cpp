/*
 * Mounts a sized tmpfs on a folder in the process's own mount namespace, keeping the reason in
 * why_ when a step fails.
 */
#include "support/small_disk.h"

#include "support/mount_namespace.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstring>

namespace ko_test {
SmallDisk::SmallDisk(const std::string& folder, const std::string& size) : folder_(folder) {
  why_ = OwnMountNamespace();
  if (!why_.empty()) return;
  const std::string options = "size=" + size + ",mode=0755";
  if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
    why_ = "cannot mount a tmpfs on " + folder + ": " + std::strerror(errno);
}

SmallDisk::~SmallDisk() {
  // MNT_DETACH unmounts lazily, even while the folder is still in use.
  if (ok()) ::umount2(folder_.c_str(), MNT_DETACH);
}

}  // namespace ko_test
