// A test acting on a name just as the process opens it: this program's open
// and openat come here first, so that what a name holds can change between
// a look at it and its opening, or just after it. SQLite opens through its
// unix VFS's own table of calls, which is acted on apart.
//
// Header only. It defines this program's open and openat: include it in one
// file per test program.
#pragma once

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <functional>
#include <string>

namespace ko_test {

// One opening, as the act sees it before the call and again after it.
struct Opening {
  int dir;           // AT_FDCWD for open
  std::string name;  // as the caller gave it
  int flags;
  bool done;  // after the call
  int fd;     // what it gave, after it; -1 before
};

namespace at_open_detail {
inline std::atomic<const std::function<void(const Opening&)>*> g_act{nullptr};
// An act's own openings go straight through.
inline thread_local bool t_acting = false;

inline int Open(int dir, const char* name, int flags, mode_t mode) {
  const auto* act = g_act.load();
  if (!act || t_acting) return static_cast<int>(::syscall(SYS_openat, dir, name, flags, mode));
  t_acting = true;
  (*act)(Opening{dir, name, flags, false, -1});
  const int fd = static_cast<int>(::syscall(SYS_openat, dir, name, flags, mode));
  const int error = errno;
  (*act)(Opening{dir, name, flags, true, fd});
  t_acting = false;
  errno = error;
  return fd;
}

inline mode_t ModeOf(int flags, va_list args) {
  const bool needs_mode = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
  return needs_mode ? static_cast<mode_t>(va_arg(args, unsigned)) : 0;
}
}  // namespace at_open_detail

// While it lives, `act` is called at each opening of the process, in the
// thread that opens, before the call and after it.
class ActAtOpen {
 public:
  explicit ActAtOpen(std::function<void(const Opening&)> act) : act_(std::move(act)) {
    at_open_detail::g_act.store(&act_);
  }
  ~ActAtOpen() { at_open_detail::g_act.store(nullptr); }
  ActAtOpen(const ActAtOpen&) = delete;
  ActAtOpen& operator=(const ActAtOpen&) = delete;

 private:
  const std::function<void(const Opening&)> act_;
};

// While it lives, `act` is called at each file SQLite's unix VFS opens, with
// its path, before the open (`done` false) and after it.
class ActAtSqliteOpen {
 public:
  using Act = std::function<void(const std::string& path, bool done)>;
  explicit ActAtSqliteOpen(Act act) : vfs_(sqlite3_vfs_find("unix")) {
    Slot() = std::move(act);
    Real() = reinterpret_cast<int (*)(const char*, int, int)>(vfs_->xGetSystemCall(vfs_, "open"));
    vfs_->xSetSystemCall(vfs_, "open", reinterpret_cast<sqlite3_syscall_ptr>(&Open));
  }
  ~ActAtSqliteOpen() {
    vfs_->xSetSystemCall(vfs_, "open", reinterpret_cast<sqlite3_syscall_ptr>(Real()));
    Slot() = nullptr;
  }
  ActAtSqliteOpen(const ActAtSqliteOpen&) = delete;
  ActAtSqliteOpen& operator=(const ActAtSqliteOpen&) = delete;

 private:
  static Act& Slot() {
    static Act act;
    return act;
  }
  static int (*&Real())(const char*, int, int) {
    static int (*real)(const char*, int, int) = nullptr;
    return real;
  }
  static int Open(const char* path, int flags, int mode) {
    Slot()(path, false);
    const int fd = Real()(path, flags, mode);
    const int error = errno;
    Slot()(path, true);
    errno = error;
    return fd;
  }

  sqlite3_vfs* vfs_;
};

}  // namespace ko_test

extern "C" int open(const char* name, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ko_test::at_open_detail::ModeOf(flags, args);
  va_end(args);
  return ko_test::at_open_detail::Open(AT_FDCWD, name, flags, mode);
}

extern "C" int openat(int dir, const char* name, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ko_test::at_open_detail::ModeOf(flags, args);
  va_end(args);
  return ko_test::at_open_detail::Open(dir, name, flags, mode);
}
