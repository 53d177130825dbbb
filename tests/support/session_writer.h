// The session writer program (session_writer_main.cc) run beside a test: an
// application of the source's owner committing to the source while a
// conversion reads it, each commit one row `n` in writer_rows and
// info.session_notes = n.
#pragma once

#include <sys/types.h>

#include <string>

namespace ko_test {

enum class Journal { kRollback, kWal };

// What a state read as of one commit holds: "max(n) count(n) notes" of the
// session at `path`, or "<error>".
std::string WriterState(const std::string& path);

class SessionWriter {
 public:
  // Starts the writer on `session` (a session with table info) at `rate`
  // commits a second (0: as fast as it can) and waits, at most 20 s, for
  // its first commit.
  SessionWriter(const std::string& session, Journal journal, int rate);
  ~SessionWriter();
  SessionWriter(const SessionWriter&) = delete;
  SessionWriter& operator=(const SessionWriter&) = delete;

  // True once it has made its first commit; else why not.
  bool ready() const { return ready_; }
  const std::string& said() const { return said_; }

  // Stops it after the commit under way (it is killed after 30 s): the
  // last n it committed, or -1 when it failed or did not stop, said()
  // then telling why.
  long long Stop();

 private:
  pid_t child_ = -1;
  int out_ = -1;
  bool ready_ = false;
  std::string said_;
};

// Makes `commits` commits to `session` in rollback mode, then starts one
// more transaction that reaches the file and dies in it by SIGKILL: the
// session is left with a hot journal. False (with a test failure saying
// why) when no journal was left.
bool LeaveUnfinishedTransaction(const std::string& session, int commits);

}  // namespace ko_test
