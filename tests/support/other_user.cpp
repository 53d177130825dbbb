#include "support/other_user.h"

#include <grp.h>
#include <unistd.h>

namespace ko_test {

bool BecomeNobody(gid_t member_of) {
  // Groups first: once the user is nobody it may no longer change them.
  return setgroups(1, &member_of) == 0 && setgid(kNogroup) == 0 && setuid(kNobody) == 0;
}

}  // namespace ko_test
