// A real full disk for tests that run programs: a tmpfs of a given size
// mounted on a folder in a mount namespace of the test process's own, so
// the programs it starts see it and nothing outside the test does. Mounting
// takes root (or CAP_SYS_ADMIN) and a process that has not started threads;
// where it cannot be done, why() says so and the test skips.
#pragma once

#include <string>

namespace ko_test {

class SmallDisk {
 public:
  SmallDisk(const std::string& folder, const std::string& size);  // size as "1500k"
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool ok() const { return why_.empty(); }
  // Why no disk could be mounted; empty when it was.
  const std::string& why() const { return why_; }

 private:
  std::string folder_;
  std::string why_;
};

}  // namespace ko_test
