// Another user of the machine acting beside a run that a test, as root,
// starts: a process of its own that becomes that user and does what its
// case says, at once or at an open of a file or folder as inotify reports
// it, while the run goes on; then it says what it did. It keeps none of the
// test's descriptors, so no pipe of another run stays open because of it,
// and it is told that the run is over by a byte, not by an end of file that
// other children of the test would hold back.
#pragma once

#include <poll.h>
#include <sys/inotify.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>

namespace ko_test {

// Who runs or acts.
struct User {
  uid_t uid;
  gid_t gid;
};
inline constexpr User kRootUser{0, 0};
inline constexpr User kNobodyUser{65534, 65534};
inline constexpr User kDaemonUser{1, 1};

// Makes the calling process (a forked child of a test run as root) `user`,
// with its own group alone; true at once when it is that user already.
bool BecomeUser(const User& user);

// When the acting user acts.
struct Cue {
  // Empty: at once. Otherwise at the first open of this file or folder
  // itself. Opens are not counted: inotify merges like events not yet read,
  // so two opens close together may show as one. An open that is not the
  // cue (a descriptor a run is handed) is made before the watch begins.
  std::string opened;
  // With `opened` a folder: also at the first open of this entry in it. A
  // folder opened only as a path (O_PATH) raises no event of its own; the
  // first open of the file in it still comes after.
  std::string entry;
  // What counts as an open: IN_OPEN, or IN_CLOSE_NOWRITE for the end of a
  // read.
  uint32_t events = IN_OPEN;
};

class ActingUser {
 public:
  // What it does when its cue comes, in its own process, as that user:
  // `over` turns readable once the run is over, for an act that keeps on
  // until then (see RunIsOver). It returns what it did.
  using Act = std::function<std::string(int over)>;

  // Starts it, and returns once its watch is in place.
  ActingUser(const User& user, const Cue& cue, const Act& act);
  ~ActingUser() { Finish(); }
  ActingUser(const ActingUser&) = delete;
  ActingUser& operator=(const ActingUser&) = delete;

  // True when it became the user and watches what it was to watch.
  bool ready() const { return ready_; }

  // Tells it the run is over and waits for it: what it did, or why it did
  // not act. Once; later calls return the same.
  std::string Finish();

  // True once the run is over.
  static bool RunIsOver(int over) {
    struct pollfd p {over, POLLIN, 0};
    return poll(&p, 1, 0) != 0;
  }

 private:
  pid_t child_ = -1;
  int over_ = -1;  // the test's end: a byte says the run is over
  int said_ = -1;  // its report: 'r' once ready, then what it did
  bool ready_ = false;
  std::string said_text_;
};

// Writes `text` to the pipe `fd` of a process that may have ended: its end
// gone, the SIGPIPE the write would raise is taken here rather than ending
// the test. True when all was written.
bool WriteToOneThatMayHaveEnded(int fd, const std::string& text);

}  // namespace ko_test
