/*
 * Runs the session writer program as a child process for tests and reads what it prints.
 * SpawnWriter starts it with standard output on a pipe, ReadUntil gathers that output until a
 * condition, its end or a deadline, and Reap collects its exit status, killing it once the
 * deadline passes. A SessionWriter holds one running writer and its pipe from construction to
 * Stop. CommitThenDie and LeaveUnfinishedTransaction instead run it until it kills itself.
 * WriterState opens a session read-only and reports whether one commit's values agree.
 */
#include "support/session_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace ko_test {
namespace {

using Clock = std::chrono::steady_clock;

// Starts the writer with its standard output on a pipe whose reading end
// is returned in *out; -1 when it cannot.
pid_t SpawnWriter(const std::vector<std::string>& args, int* out) {
  int pipe_ends[2];
  // O_CLOEXEC keeps both ends out of spawned programs; the dup2 onto descriptor 1 makes a copy
  // without that flag, so the child still writes its output to the pipe.
  if (pipe2(pipe_ends, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
  std::vector<char*> argv;
  // The strings in `args` must outlive posix_spawn, since argv only points into them.
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t child = -1;
  if (posix_spawn(&child, KO_SESSION_WRITER, &actions, nullptr, argv.data(), environ) != 0)
    child = -1;
  posix_spawn_file_actions_destroy(&actions);
  // Once the parent's write end is closed, the child holds the only one, so reads see end of
  // output as soon as it exits.
  close(pipe_ends[1]);
  if (child < 0) {
    close(pipe_ends[0]);
    return -1;
  }
  *out = pipe_ends[0];
  return child;
}

// Reads from `fd` into `text` until `done` holds of it, the end of the
// output, or the deadline; true when `done` held.
template <typename Done>
bool ReadUntil(int fd, std::string& text, Clock::time_point deadline, Done done) {
  while (!done(text)) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    struct pollfd p {fd, POLLIN, 0};
    // A deadline already passed, a poll timeout or a poll error all end the read as not done.
    if (left <= 0 || poll(&p, 1, int(left)) <= 0) return false;
    char buffer[512];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    // End of output: the text gathered so far decides the result.
    if (n <= 0) return done(text);
    text.append(buffer, size_t(n));
  }
  return true;
}

bool HasLine(const std::string& text, const std::string& start) {
  // Matches only at the start of a line, so "ready\n" must be a whole line while "failed" also
  // matches "failed 3: why".
  return text.rfind(start, 0) == 0 || text.find("\n" + start) != std::string::npos;
}

// Waits for `child` until the deadline, then kills it; its wait status.
int Reap(pid_t child, Clock::time_point deadline) {
  int status = 0;
  while (waitpid(child, &status, WNOHANG) != child) {
    if (Clock::now() >= deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      // -1 is not a wait status the callers accept, so it marks a child this function had to kill.
      return -1;
    }
    usleep(10000);
  }
  return status;
}

// The writer's command line for these settings.
std::vector<std::string> WriterArgs(const std::string& session, Journal journal, int rate,
                                    const WriterOptions& options, bool die) {
  // Indexed by the Checkpoint enum's value, so this order must follow the enum's; "auto" is never
  // passed.
  static const char* const kCheckpoints[] = {"auto", "none", "passive", "full", "restart",
                                             "truncate"};
  std::vector<std::string> args = {KO_SESSION_WRITER};
  if (options.checkpoint != Checkpoint::kAuto)
    args.push_back(std::string("--checkpoint=") + kCheckpoints[int(options.checkpoint)]);
  if (options.size_mb > 0) args.push_back("--size=" + std::to_string(options.size_mb));
  // The program accepts --then, --stall and --back only together with --commits.
  if (options.commits > 0) {
    args.push_back("--commits=" + std::to_string(options.commits));
    if (die) args.push_back("--then=die");
    if (options.stall > 0) args.push_back("--stall=" + std::to_string(options.stall));
    if (options.back) args.push_back("--back");
  }
  // 10000 is the program's own default busy wait, so it is passed only when it differs.
  if (options.busy_ms != 10000) args.push_back("--busy=" + std::to_string(options.busy_ms));
  // The positional arguments come last because the program reads options only off the front of its
  // command line.
  args.insert(args.end(), {session, journal == Journal::kWal ? "wal" : "rollback",
                           std::to_string(rate)});
  return args;
}

// " WHAT N off" when `table` is there and `count_sql` counts N rows that
// disagree with the notes; empty when none does.
std::string Disagreement(sqlite3* db, const char* table, const char* column,
                         const char* count_sql, const char* what) {
  // The lookup fails when the table or column is absent, so sessions without them add nothing to
  // the state.
  if (sqlite3_table_column_metadata(db, "main", table, column, nullptr, nullptr, nullptr,
                                    nullptr, nullptr) != SQLITE_OK)
    return std::string();
  sqlite3_stmt* stmt = nullptr;
  std::string said = std::string(what) + " <error>";
  if (sqlite3_prepare_v2(db, count_sql, -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW) {
    const long long wrong = sqlite3_column_int64(stmt, 0);
    // For example, 3 wrong rows with what " pages" give " pages 3 off".
    said = wrong == 0 ? std::string() : std::string(what) + " " + std::to_string(wrong) + " off";
  }
  sqlite3_finalize(stmt);
  return said;
}

}  // namespace

// `||` with a NULL gives NULL, so an empty writer_rows or a missing notes row leaves the state
// "<error>".
std::string WriterState(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_stmt* stmt = nullptr;
  std::string state = "<error>";
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db,
                         "SELECT (SELECT max(n) FROM writer_rows) || ' ' || "
                         "(SELECT count(n) FROM writer_rows) || ' ' || "
                         "(SELECT session_notes FROM info WHERE id = 0)",
                         -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0))
    state = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
  sqlite3_finalize(stmt);
  stmt = nullptr;
  // Pages of one commit all carry its n, and the slot of each turn the last
  // n that came to it; a state where they do not is named after the state.
  if (state != "<error>") {
    state += Disagreement(db, "writer_pages", "n",
                          "SELECT count(*) FROM writer_pages WHERE n IS NOT (SELECT CAST("
                          "session_notes AS INTEGER) FROM info WHERE id = 0)",
                          " pages");
    // Slot s was last written by m - ((m - s) mod k); the mod is taken twice so it stays
    // nonnegative. With m = 7 and k = 3, slots 0, 1 and 2 expect 6, 7 and 5.
    state += Disagreement(db, "writer_turns", "slot",
                          "SELECT count(*) FROM writer_turns, (SELECT CAST(session_notes AS "
                          "INTEGER) AS m, (SELECT count(*) FROM writer_turns) AS k FROM info "
                          "WHERE id = 0) WHERE n IS NOT m - (((m - slot) % k) + k) % k",
                          " turns");
  }
  // The handle must be closed even when opening it failed.
  sqlite3_close(db);
  return state;
}

SessionWriter::SessionWriter(const std::string& session, Journal journal, int rate,
                             const WriterOptions& options) {
  child_ = SpawnWriter(WriterArgs(session, journal, rate, options, false), &out_);
  if (child_ < 0) {
    said_ = "the writer could not be started";
    return;
  }
  const auto first_commit = [](const std::string& t) {
    // A failure line also ends the wait, so a failing writer is not waited on for the full time.
    return HasLine(t, "ready\n") || HasLine(t, "failed");
  };
  const auto wait = std::chrono::seconds(options.size_mb > 0 ? 120 : 20);
  ready_ = ReadUntil(out_, said_, Clock::now() + wait, first_commit) &&
           HasLine(said_, "ready\n");
  if (!ready_) said_ += " (the writer did not make its first commit)";
}

SessionWriter::~SessionWriter() { Stop(); }

long long SessionWriter::Stop() {
  // Covers a writer that never started and a second call, such as the destructor's after an
  // explicit Stop.
  if (child_ <= 0) return -1;
  kill(child_, SIGTERM);
  // Its last commit may wait out a reader's lock: 10 s at most.
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  // Reads to the end of output, so the "committed N" printed as it exits is gathered.
  ReadUntil(out_, said_, deadline, [](const std::string&) { return false; });
  close(out_);
  out_ = -1;
  const int status = Reap(child_, deadline + std::chrono::seconds(1));
  if (status == -1) said_ += " (the writer did not stop in time)";
  child_ = -1;
  const size_t at = said_.find("committed ");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || at == std::string::npos) return -1;
  // 10 is the length of "committed "; stoll stops at the newline after the digits.
  return std::stoll(said_.substr(at + 10));
}

namespace {

// Runs the writer with `args` to its end, which must be its own SIGKILL,
// not Reap's; what it said goes to `said`.
bool RunToItsOwnKill(const std::vector<std::string>& args, std::string* said) {
  int out = -1;
  const pid_t child = SpawnWriter(args, &out);
  if (child < 0) {
    ADD_FAILURE() << "the writer could not be started";
    return false;
  }
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  ReadUntil(out, *said, deadline, [](const std::string&) { return false; });
  close(out);
  const int status = Reap(child, deadline + std::chrono::seconds(1));
  // Only the writer's own SIGKILL counts; a kill by Reap returns -1 first.
  return status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

}  // namespace

bool CommitThenDie(const std::string& session, Journal journal, const WriterOptions& options) {
  if (options.commits <= 0) {
    ADD_FAILURE() << "CommitThenDie needs a number of commits";
    return false;
  }
  std::string said;
  // Once its commits were made.
  const bool died = RunToItsOwnKill(WriterArgs(session, journal, 0, options, true), &said) &&
                    HasLine(said, "ready\n");
  if (!died) ADD_FAILURE() << "the writer did not make its commits and die: " << said;
  return died;
}

bool LeaveUnfinishedTransaction(const std::string& session, int commits) {
  std::string said;
  struct stat st {};
  // The fifth positional argument is UNFINISHED_AFTER, and no options are passed.
  const bool hot =
      RunToItsOwnKill({KO_SESSION_WRITER, session, "rollback", "0", std::to_string(commits)},
                      &said) &&
      stat((session + "-journal").c_str(), &st) == 0 && st.st_size > 0;
  if (!hot) ADD_FAILURE() << "the writer left no journal: " << said;
  return hot;
}

}  // namespace ko_test
