// A mount namespace of the calling process's own, its mounts made private
// so that nothing mounted or unmounted in it reaches the machine's.
#pragma once

#include <string>

namespace ko_test {

// Why it could not be made (not root, say); empty once the process is in it.
std::string EnterPrivateMountNamespace();

// The same, made once for the process: later mounts of the process land in
// it too. Why it could not be made, every time it is asked.
std::string OwnMountNamespace();

}  // namespace ko_test
