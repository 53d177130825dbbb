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
#include <memory>
#include <string>
#include <thread>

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

// An act other threads may be calling as it is let go: each call holds it
// (std::atomic_load of a shared_ptr), never across the opening itself, and
// letting go waits for the calls under way.
template <typename Act>
class Slot {
 public:
  void Set(std::shared_ptr<const Act> act) { std::atomic_store(&act_, std::move(act)); }
  std::shared_ptr<const Act> Get() const { return std::atomic_load(&act_); }
  void Clear(const std::shared_ptr<const Act>& own) {
    std::atomic_store(&act_, std::shared_ptr<const Act>());
    while (own.use_count() > 1) std::this_thread::yield();
  }

 private:
  std::shared_ptr<const Act> act_;
};

using OpenAct = std::function<void(const Opening&)>;
inline Slot<OpenAct> g_act;
// An act's own openings go straight through.
inline thread_local bool t_acting = false;

inline void Call(const Opening& opening) {
  if (const auto act = g_act.Get()) (*act)(opening);
}

inline int Open(int dir, const char* name, int flags, mode_t mode) {
  if (t_acting || !g_act.Get())
    return static_cast<int>(::syscall(SYS_openat, dir, name, flags, mode));
  t_acting = true;
  Call(Opening{dir, name, flags, false, -1});
  const int fd = static_cast<int>(::syscall(SYS_openat, dir, name, flags, mode));
  const int error = errno;
  Call(Opening{dir, name, flags, true, fd});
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
  explicit ActAtOpen(std::function<void(const Opening&)> act)
      : act_(std::make_shared<const at_open_detail::OpenAct>(std::move(act))) {
    at_open_detail::g_act.Set(act_);
  }
  ~ActAtOpen() { at_open_detail::g_act.Clear(act_); }
  ActAtOpen(const ActAtOpen&) = delete;
  ActAtOpen& operator=(const ActAtOpen&) = delete;

 private:
  std::shared_ptr<const at_open_detail::OpenAct> act_;
};

// While it lives, `act` is called at each file SQLite's unix VFS opens, with
// its path, before the open (`done` false) and after it.
class ActAtSqliteOpen {
 public:
  using Act = std::function<void(const std::string& path, bool done)>;
  explicit ActAtSqliteOpen(Act act)
      : vfs_(sqlite3_vfs_find("unix")), act_(std::make_shared<const Act>(std::move(act))) {
    Acts().Set(act_);
    Real() = reinterpret_cast<int (*)(const char*, int, int)>(vfs_->xGetSystemCall(vfs_, "open"));
    vfs_->xSetSystemCall(vfs_, "open", reinterpret_cast<sqlite3_syscall_ptr>(&Open));
  }
  ~ActAtSqliteOpen() {
    vfs_->xSetSystemCall(vfs_, "open", reinterpret_cast<sqlite3_syscall_ptr>(Real()));
    Acts().Clear(act_);
  }
  ActAtSqliteOpen(const ActAtSqliteOpen&) = delete;
  ActAtSqliteOpen& operator=(const ActAtSqliteOpen&) = delete;

 private:
  static at_open_detail::Slot<Act>& Acts() {
    static at_open_detail::Slot<Act> acts;
    return acts;
  }
  static int (*&Real())(const char*, int, int) {
    static int (*real)(const char*, int, int) = nullptr;
    return real;
  }
  static void Call(const char* path, bool done) {
    if (const auto act = Acts().Get()) (*act)(path, done);
  }
  static int Open(const char* path, int flags, int mode) {
    Call(path, false);
    const int fd = Real()(path, flags, mode);
    const int error = errno;
    Call(path, true);
    errno = error;
    return fd;
  }

  sqlite3_vfs* vfs_;
  std::shared_ptr<const Act> act_;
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
