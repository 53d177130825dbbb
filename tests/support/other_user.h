// The unprivileged user tests run as root hand files to, or become, to see
// what a conversion does with files and folders that are not its own.
#pragma once
#include <sys/types.h>

namespace ko_test {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

// Makes the calling process (a forked child of a test run as root) nobody
// in nogroup, with `member_of` its one supplementary group; false when it
// cannot.
bool BecomeNobody(gid_t member_of = kNogroup);

}  // namespace ko_test
