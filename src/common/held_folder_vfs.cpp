#include "common/held_folder_vfs.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "common/working_files.h"

namespace held_folder_vfs {
namespace {

// True for "/proc/self/fd/N/" + a leaf: a file in a folder this process
// holds open.
bool IsThroughDescriptor(const char* path) {
  const std::string text(path);
  const size_t prefix = working_files::DescriptorPrefixLength(text);
  return prefix != 0 && prefix + 1 < text.size();
}

// The VFS the shim builds on, kept in the shim's pAppData.
sqlite3_vfs* Base(sqlite3_vfs* shim) { return static_cast<sqlite3_vfs*>(shim->pAppData); }

// SQLite's unix VFS tries a read-write open that failed again read-only,
// and keeps the second try's error: a journal that could not be created
// (EIO) is said to be missing (ENOENT). While the shim's xOpen runs, the
// opens it makes are watched through the VFS's own seam for system calls,
// and a failed xOpen leaves the first failure's error in errno, where
// SQLite's xGetLastError reads it.
using OpenCall = int (*)(const char*, int, int);
std::atomic<OpenCall> g_unwatched_open{nullptr};
thread_local bool t_watching = false;
thread_local int t_first_error = 0;

// Every thread's opens pass here while it is in place; only the watching
// thread's failures are kept.
int WatchedOpen(const char* path, int flags, int mode) {
  const int fd = g_unwatched_open.load()(path, flags, mode);
  if (fd < 0 && t_watching && t_first_error == 0 && errno != EINTR) t_first_error = errno;
  return fd;
}

sqlite3_syscall_ptr Watcher() { return reinterpret_cast<sqlite3_syscall_ptr>(&WatchedOpen); }

// Puts back the open the watcher replaced, unless another has replaced the
// watcher since (another copy of this code, watching too).
void Unwatch(sqlite3_vfs* base) {
  if (base->xGetSystemCall(base, "open") != Watcher()) return;
  base->xSetSystemCall(base, "open",
                       reinterpret_cast<sqlite3_syscall_ptr>(g_unwatched_open.load()));
}

int Open(sqlite3_vfs* shim, const char* name, sqlite3_file* file, int flags, int* out_flags) {
  sqlite3_vfs* base = Base(shim);
  // Only a read-write open is tried again; a VFS without the seam is not
  // the unix one.
  if (!(flags & SQLITE_OPEN_READWRITE) || base->iVersion < 3 || !base->xSetSystemCall ||
      !base->xGetSystemCall)
    return base->xOpen(base, name, file, flags, out_flags);
  // One watch at a time: the watcher is the process's, not the thread's.
  static std::mutex one_at_a_time;
  std::lock_guard<std::mutex> lock(one_at_a_time);
  const sqlite3_syscall_ptr open = base->xGetSystemCall(base, "open");
  if (open != Watcher()) {
    if (!open) return base->xOpen(base, name, file, flags, out_flags);
    g_unwatched_open.store(reinterpret_cast<OpenCall>(open));
    if (base->xSetSystemCall(base, "open", Watcher()) != SQLITE_OK)
      return base->xOpen(base, name, file, flags, out_flags);
  }
  t_watching = true;
  t_first_error = 0;
  const int rc = base->xOpen(base, name, file, flags, out_flags);
  const int left = errno;
  t_watching = false;
  Unwatch(base);
  errno = rc != SQLITE_OK && t_first_error != 0 ? t_first_error : left;
  return rc;
}
int Delete(sqlite3_vfs* shim, const char* name, int sync_dir) {
  return Base(shim)->xDelete(Base(shim), name, sync_dir);
}
int Access(sqlite3_vfs* shim, const char* name, int flags, int* out) {
  return Base(shim)->xAccess(Base(shim), name, flags, out);
}
int FullPathname(sqlite3_vfs* shim, const char* path, int out_size, char* out) {
  if (!IsThroughDescriptor(path)) return Base(shim)->xFullPathname(Base(shim), path, out_size, out);
  const size_t length = std::strlen(path);
  if (length + 1 > static_cast<size_t>(out_size)) return SQLITE_CANTOPEN;
  std::memcpy(out, path, length + 1);
  return SQLITE_OK;
}
void* DlOpen(sqlite3_vfs* shim, const char* path) { return Base(shim)->xDlOpen(Base(shim), path); }
void DlError(sqlite3_vfs* shim, int size, char* out) { Base(shim)->xDlError(Base(shim), size, out); }
void (*DlSym(sqlite3_vfs* shim, void* library, const char* symbol))(void) {
  return Base(shim)->xDlSym(Base(shim), library, symbol);
}
void DlClose(sqlite3_vfs* shim, void* library) { Base(shim)->xDlClose(Base(shim), library); }
int Randomness(sqlite3_vfs* shim, int size, char* out) {
  return Base(shim)->xRandomness(Base(shim), size, out);
}
int Sleep(sqlite3_vfs* shim, int microseconds) { return Base(shim)->xSleep(Base(shim), microseconds); }
int CurrentTime(sqlite3_vfs* shim, double* out) { return Base(shim)->xCurrentTime(Base(shim), out); }
int GetLastError(sqlite3_vfs* shim, int size, char* out) {
  return Base(shim)->xGetLastError(Base(shim), size, out);
}
int CurrentTimeInt64(sqlite3_vfs* shim, sqlite3_int64* out) {
  return Base(shim)->xCurrentTimeInt64(Base(shim), out);
}
int SetSystemCall(sqlite3_vfs* shim, const char* name, sqlite3_syscall_ptr call) {
  return Base(shim)->xSetSystemCall(Base(shim), name, call);
}
sqlite3_syscall_ptr GetSystemCall(sqlite3_vfs* shim, const char* name) {
  return Base(shim)->xGetSystemCall(Base(shim), name);
}
const char* NextSystemCall(sqlite3_vfs* shim, const char* name) {
  return Base(shim)->xNextSystemCall(Base(shim), name);
}

// `ours` where the base has the method, null where it has not (nor, for
// the methods of later versions, where its iVersion has none), so SQLite
// takes the same fallbacks through the shim as it would with the base.
template <typename Method>
Method Where(Method base_has, Method ours) {
  return base_has ? ours : nullptr;
}

class Vfs {
 public:
  Vfs() {
    sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
    if (!base) return;
    std::snprintf(name_, sizeof name_, "ko-held-folder-%p", static_cast<void*>(this));
    // Versions above 3 add methods this shim does not know to forward.
    shim_.iVersion = std::min(base->iVersion, 3);
    shim_.szOsFile = base->szOsFile;
    shim_.mxPathname = base->mxPathname;
    shim_.zName = name_;
    shim_.pAppData = base;
    shim_.xOpen = Where(base->xOpen, &Open);
    shim_.xDelete = Where(base->xDelete, &Delete);
    shim_.xAccess = Where(base->xAccess, &Access);
    shim_.xFullPathname = Where(base->xFullPathname, &FullPathname);
    shim_.xDlOpen = Where(base->xDlOpen, &DlOpen);
    shim_.xDlError = Where(base->xDlError, &DlError);
    shim_.xDlSym = Where(base->xDlSym, &DlSym);
    shim_.xDlClose = Where(base->xDlClose, &DlClose);
    shim_.xRandomness = Where(base->xRandomness, &Randomness);
    shim_.xSleep = Where(base->xSleep, &Sleep);
    shim_.xCurrentTime = Where(base->xCurrentTime, &CurrentTime);
    shim_.xGetLastError = Where(base->xGetLastError, &GetLastError);
    if (shim_.iVersion >= 2) {
      shim_.xCurrentTimeInt64 = Where(base->xCurrentTimeInt64, &CurrentTimeInt64);
    }
    if (shim_.iVersion >= 3) {
      shim_.xSetSystemCall = Where(base->xSetSystemCall, &SetSystemCall);
      shim_.xGetSystemCall = Where(base->xGetSystemCall, &GetSystemCall);
      shim_.xNextSystemCall = Where(base->xNextSystemCall, &NextSystemCall);
    }
    registered_ = sqlite3_vfs_register(&shim_, 0) == SQLITE_OK;
  }
  ~Vfs() {
    if (!registered_) return;
    sqlite3_vfs_unregister(&shim_);
    // A watcher left in place by two copies' watches crossing goes with
    // the code it is in.
    if (shim_.xSetSystemCall && shim_.xGetSystemCall) Unwatch(Base(&shim_));
  }
  Vfs(const Vfs&) = delete;
  Vfs& operator=(const Vfs&) = delete;

  const char* name() const { return registered_ ? name_ : nullptr; }

 private:
  sqlite3_vfs shim_{};
  char name_[48] = "";
  bool registered_ = false;
};

}  // namespace

// Made on first use and destroyed when the library is unloaded, which
// unregisters it first.
const char* Name() {
  static Vfs vfs;
  return vfs.name();
}

}  // namespace held_folder_vfs
