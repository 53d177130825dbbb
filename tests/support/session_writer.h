// The session writer program (session_writer_main.cc) run beside a test: an
// application of the source's owner committing to the source while a
// conversion reads it, each commit one row `n` in writer_rows and
// info.session_notes = n.
#pragma once

#include <sys/types.h>

#include <string>

namespace ko_test {

enum class Journal { kRollback, kWal };

// How the writer checkpoints a session in WAL mode: SQLite's automatic
// checkpoints, none at all (its commits stay in the log, even once it
// ends), or that checkpoint after every commit.
enum class Checkpoint { kAuto, kNone, kPassive, kFull, kRestart, kTruncate };

struct WriterOptions {
  Checkpoint checkpoint = Checkpoint::kAuto;
  // A smaller session is first grown to about this many megabytes (a table
  // writer_ballast); 0 leaves it as it is.
  int size_mb = 0;
  // This many commits, then none; 0 commits until it is stopped.
  long long commits = 0;
  // With commits: the last commit's checkpoint stops at its Kth page write
  // into the main file ("stalled"), then dies or holds as it would after
  // its commits; 0: it finishes.
  long long stall = 0;
  // With commits: one more commit puts back what the last changed.
  bool back = false;
  // How long it waits for a lock a reader holds.
  int busy_ms = 10000;
};

// What a state read as of one commit holds: "max(n) count(n) notes" of the
// session at `path`, or "<error>"; where its writer_pages or writer_turns
// disagree with the notes, followed by " pages N off" or " turns N off".
std::string WriterState(const std::string& path);

class SessionWriter {
 public:
  // Starts the writer on `session` (a session with table info) at `rate`
  // commits a second (0: as fast as it can) and waits, at most 20 s (two
  // minutes when it grows the session first), for its first commit; with
  // `options.commits`, for its last, after which it holds its connection
  // open until stopped.
  SessionWriter(const std::string& session, Journal journal, int rate,
                const WriterOptions& options = WriterOptions());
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

// Makes `options.commits` commits to `session`, as fast as it can, then
// dies by SIGKILL with its connection open: its log is left as it is, and
// none of its locks stays. Returns once it has died (within a minute);
// false (with a test failure saying why) when it did not die so. Starts
// and waits for the writer in the calling thread alone, so it may run in
// a thread with a descriptor table of its own.
bool CommitThenDie(const std::string& session, Journal journal, const WriterOptions& options);

// Makes `commits` commits to `session` in rollback mode, then starts one
// more transaction that reaches the file and dies in it by SIGKILL: the
// session is left with a hot journal. False (with a test failure saying
// why) when no journal was left.
bool LeaveUnfinishedTransaction(const std::string& session, int commits);

}  // namespace ko_test
