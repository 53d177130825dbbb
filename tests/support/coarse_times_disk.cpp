/*
 * Builds a 64 MB ext4 image with 128-byte inodes and loop-mounts it on a folder in the test's own
 * mount namespace, keeping in why_ the first step that failed; the destructor unmounts only when
 * every step succeeded.
 */
#include "support/coarse_times_disk.h"

#include <sys/mount.h>
#include <sys/stat.h>

#include "support/mount_namespace.h"
#include "support/shell_run.h"

namespace ko_test {

CoarseTimesDisk::CoarseTimesDisk(const std::string& folder, const std::string& image)
    : folder_(folder) {
  // An empty reason means this step worked; any other text stops here and becomes why().
  why_ = OwnMountNamespace();
  if (!why_.empty()) return;
  const ShellRun made = RunShell("mkfs.ext4 -q -F -I 128 " + ShellQuoted(image) + " 64M 2>&1");
  if (made.exit_code != 0) {
    why_ = "cannot make an ext4 image with 128-byte inodes: " + made.output;
    return;
  }
  const ShellRun mounted = RunShell("mount -o loop,nodev,nosuid " + ShellQuoted(image) + " " +
                                    ShellQuoted(folder) + " 2>&1");
  if (mounted.exit_code != 0) {
    why_ = "cannot loop-mount an ext4 image (root and a loop device are needed): " +
           mounted.output;
    return;
  }
  // Root's own, as the scratch folder it stands in for.
  ::chmod(folder.c_str(), 0755);
}

CoarseTimesDisk::~CoarseTimesDisk() {
  if (ok()) ::umount2(folder_.c_str(), 0);
}

}  // namespace ko_test
