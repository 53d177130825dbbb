// Code run where /proc is not mounted, as in some chroots and containers: a
// forked child makes a mount namespace of its own, keeps its mounts from
// reaching the rest of the machine, detaches /proc there and runs the body.
// The files it writes are everyone's, so the parent checks them; what the
// body returns comes back as text.
#pragma once

#include <functional>
#include <string>

namespace ko_test {

struct WithoutProcRun {
  // False when no such namespace could be made here (not root, say): then
  // `why_not` tells why and the body did not run.
  bool made = false;
  std::string why_not;
  // True when the body returned (or threw) and the child ended normally.
  bool finished = false;
  // What the body returned, or what it threw.
  std::string output;
};

WithoutProcRun RunWithoutProc(const std::function<std::string()>& body);

}  // namespace ko_test
