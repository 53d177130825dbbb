// A host that closes what it holds while a conversion in another of its
// threads waits on a source another process keeps locked for writing: the
// write end of a pipe, and a file it holds with flock. What the host
// closes must be closed then, not once the conversion ends: the pipe's
// reader sees its end at once, and another process's flock on the file
// succeeds at once.
//
// Usage: ko_closes_host LIBRARY SOURCE TARGET APPLICATION MAJOR MINOR FLOCK_FILE
//   LIBRARY     Ferrule.so or the legacy library: each exports
//               QLR_ConvertSession
//   FLOCK_FILE  made if need be, and held with flock(LOCK_EX)
// The locker is this program exec'd again (it shares no SQLite state with
// the host), as the source's owner where the host is root: it holds the
// source with BEGIN EXCLUSIVE until the host tells it to let go. The
// pipe's reader and the flock's other taker are processes forked before
// the host starts any thread; each opens what it takes on its own. Once
// the conversion has opened the source and waited a second, the host
// closes both. It prints one "name value" line for each of:
//   locker          locked, or error and SQLite's text
//   opened          1 when the conversion opened the source within 60 s
//   waiting         1 when the conversion had not returned when the host
//                   closed
//   eof_after_ms    how long after the close the reader saw the pipe's
//                   end (-1: not within 30 s)
//   flock_after_ms  how long after the close the other process's flock
//                   succeeded (-1: not within 30 s)
//   converted       the export's result; then error and the last error
//                   where the library has one
//   locker_end      ok once the locker let go and ended
//
// Usage: ko_closes_host lock SOURCE   (the locker; stdin's end or a byte
//                                      on it lets go)
#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "host_exports.h"

namespace {


int64_t NowNs() {
  timespec t {};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Waits up to `ms` for `fd` to be readable.
bool Readable(int fd, int ms) {
  struct pollfd p {fd, POLLIN, 0};
  int n;
  while ((n = poll(&p, 1, ms)) < 0 && errno == EINTR) {
  }
  return n > 0;
}

// The locker: BEGIN EXCLUSIVE on the source, as an application writing it
// holds it, until stdin says to let go.
int Lock(const char* source) {
  struct stat st {};
  if (stat(source, &st) != 0) {
    std::printf("error no source\n");
    return 0;
  }
  if (geteuid() == 0 && st.st_uid != 0 &&
      (setgroups(0, nullptr) != 0 || setgid(st.st_gid) != 0 || setuid(st.st_uid) != 0)) {
    std::printf("error cannot become the source's owner\n");
    return 0;
  }
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(source, &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
      sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK) {
    std::printf("error %s\n", db ? sqlite3_errmsg(db) : "out of memory");
    sqlite3_close(db);
    return 0;
  }
  std::printf("locked\n");
  std::fflush(stdout);
  char byte;
  while (read(0, &byte, 1) < 0 && errno == EINTR) {
  }
  sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return 0;
}

// A watcher's report: 'r' once it is about to wait, then 't' and when its
// wait ended. Smaller than PIPE_BUF: written whole.
struct Report {
  char watcher;  // 'e' the pipe's reader, 'f' the flock's other taker
  char what;
  int64_t ns;
};

void Send(int to, char watcher, char what) {
  const Report report{watcher, what, NowNs()};
  if (write(to, &report, sizeof report) != ssize_t(sizeof report)) _exit(1);
}

// Forks a watcher. It keeps no copy of the pipe's write end nor of the
// host's flocked file: its own closes must not be what is waited for.
pid_t StartWatcher(char watcher, int pipe_read, int pipe_write, int held, const char* flock_file,
                   int reports) {
  const pid_t child = fork();
  if (child != 0) return child;
  close(pipe_write);
  close(held);
  // It ends whatever becomes of the host, and holds none of the host's
  // output open.
  alarm(90);
  const int nothing = open("/dev/null", O_WRONLY);
  if (nothing < 0 || dup2(nothing, 1) != 1 || dup2(nothing, 2) != 2) _exit(1);
  if (watcher == 'e') {
    Send(reports, watcher, 'r');
    char buffer[64];
    ssize_t n;
    while ((n = read(pipe_read, buffer, sizeof buffer)) != 0)
      if (n < 0 && errno != EINTR) _exit(1);
  } else {
    const int mine = open(flock_file, O_RDWR | O_CLOEXEC);
    if (mine < 0) _exit(1);
    Send(reports, watcher, 'r');
    while (flock(mine, LOCK_EX) != 0)
      if (errno != EINTR) _exit(1);
  }
  Send(reports, watcher, 't');
  _exit(0);
}

// Starts the locker with its stdin and stdout piped here; -1 on failure.
pid_t StartLocker(const char* source, int* to_locker, int* from_locker) {
  int to[2], from[2];
  if (pipe2(to, O_CLOEXEC) != 0 || pipe2(from, O_CLOEXEC) != 0) return -1;
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    dup2(to[0], 0);
    dup2(from[1], 1);
    execl("/proc/self/exe", "ko_closes_host", "lock", source, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(to[0]);
  close(from[1]);
  *to_locker = to[1];
  *from_locker = from[0];
  return child;
}

// The locker's first line, or "no answer" when it gave none within 20 s.
std::string FirstLine(int from) {
  std::string line;
  char c;
  while (line.size() < 512 && Readable(from, 20000) && read(from, &c, 1) == 1 && c != '\n')
    line += c;
  return line.empty() ? "no answer" : line;
}

int Closes(char** argv) {
  const char* source = argv[2];
  const char* flock_file = argv[7];
  int to_locker = -1, from_locker = -1;
  const pid_t locker = StartLocker(source, &to_locker, &from_locker);
  const std::string locked = locker > 0 ? FirstLine(from_locker) : "error no locker";
  std::printf("locker %s\n", locked.c_str());
  if (locked != "locked") return 0;

  // What the host holds and closes.
  const int held = open(flock_file, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  int pipe_fds[2], reports[2];
  if (held < 0 || flock(held, LOCK_EX) != 0 || pipe2(pipe_fds, O_CLOEXEC) != 0 ||
      pipe2(reports, O_CLOEXEC) != 0) {
    std::fprintf(stderr, "the host could not hold its pipe and file\n");
    return 2;
  }
  std::fflush(stdout);
  const pid_t readers[] = {
      StartWatcher('e', pipe_fds[0], pipe_fds[1], held, flock_file, reports[1]),
      StartWatcher('f', pipe_fds[0], pipe_fds[1], held, flock_file, reports[1])};
  close(pipe_fds[0]);
  close(reports[1]);
  for (int ready = 0; ready < 2; ++ready) {
    Report report {};
    if (!Readable(reports[0], 20000) ||
        read(reports[0], &report, sizeof report) != ssize_t(sizeof report) || report.what != 'r') {
      std::fprintf(stderr, "a watcher did not start\n");
      return 2;
    }
  }

  host_exports::Exports exports;
  if (!host_exports::Load(argv[1], &exports)) return 2;
  // The conversion's open of the source is the cue; the host's own watch
  // is set before the conversion starts, and the locker opened it before.
  const int watch = inotify_init1(IN_CLOEXEC);
  if (watch < 0 || inotify_add_watch(watch, source, IN_OPEN) < 0) {
    std::fprintf(stderr, "cannot watch the source\n");
    return 2;
  }
  std::atomic<bool> done{false};
  int converted = -1;
  std::string error;
  std::thread conversion([&] {
    converted = exports.convert(source, argv[3], argv[4], std::atoi(argv[5]), std::atoi(argv[6]));
    if (converted != 1) error = host_exports::LastErrorText(exports);
    done = true;
  });
  bool opened = false;
  const int64_t until = NowNs() + int64_t(60) * 1000000000;
  while (!opened && !done && NowNs() < until) opened = Readable(watch, 20);
  std::printf("opened %d\n", opened ? 1 : 0);
  // Well inside the writer's wait: the conversion is waiting for the lock.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const bool waiting = !done;
  const int64_t closed_at = NowNs();
  close(pipe_fds[1]);
  close(held);
  std::printf("waiting %d\n", waiting ? 1 : 0);

  int64_t after_ms[2] = {-1, -1};  // the pipe's end, the flock
  const int64_t deadline = closed_at + int64_t(30) * 1000000000;
  for (int seen = 0; seen < 2;) {
    const int64_t left_ms = (deadline - NowNs()) / 1000000;
    Report report {};
    if (left_ms <= 0 || !Readable(reports[0], int(left_ms)) ||
        read(reports[0], &report, sizeof report) != ssize_t(sizeof report))
      break;
    if (report.what != 't') continue;
    after_ms[report.watcher == 'e' ? 0 : 1] = (report.ns - closed_at) / 1000000;
    ++seen;
  }
  std::printf("eof_after_ms %lld\n", static_cast<long long>(after_ms[0]));
  std::printf("flock_after_ms %lld\n", static_cast<long long>(after_ms[1]));
  for (const pid_t reader : readers) {
    kill(reader, SIGKILL);
    waitpid(reader, nullptr, 0);
  }

  conversion.join();
  std::printf("converted %d\n", converted);
  if (converted != 1 && exports.last_error) std::printf("error %s\n", error.c_str());
  dlclose(exports.library);

  close(to_locker);
  int status = 0;
  const bool ended = waitpid(locker, &status, 0) == locker && WIFEXITED(status);
  std::printf("locker_end %s\n", ended ? "ok" : "did not end");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (argc == 3 && std::string(argv[1]) == "lock") return Lock(argv[2]);
  if (argc != 8) {
    std::fprintf(stderr, "usage: %s LIBRARY SOURCE TARGET APPLICATION MAJOR MINOR FLOCK_FILE\n",
                 argv[0]);
    return 2;
  }
  return Closes(argv);
}
