// A folder on an ext4 file system made with 128-byte inodes, whose file
// times count whole seconds, as on FAT and exFAT media, HFS+, many NFS
// servers and ext4 made with small inodes: a change within one second
// leaves a file's times as they were. Made from an image file and
// loop-mounted in a mount namespace of the test process's own; where that
// cannot be done (not root, no loop device, no mkfs.ext4), why() says so and
// the test skips.
#pragma once

#include <string>

namespace ko_test {

class CoarseTimesDisk {
 public:
  // `image` is made (about 64 MB, sparse) and mounted on `folder`.
  CoarseTimesDisk(const std::string& folder, const std::string& image);
  ~CoarseTimesDisk();
  CoarseTimesDisk(const CoarseTimesDisk&) = delete;
  CoarseTimesDisk& operator=(const CoarseTimesDisk&) = delete;

  bool ok() const { return why_.empty(); }
  const std::string& why() const { return why_; }

 private:
  std::string folder_;
  std::string why_;
};

}  // namespace ko_test
