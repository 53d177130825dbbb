// A host with its own default SQLite VFS of the embedding kind: the
// sqlite3_vfs is the first member of a larger struct, and each method finds
// the host's state from the pointer it is called with. Every method counts
// its call, as its own when that pointer is this host's struct and as
// foreign otherwise (a foreign struct is never read past its sqlite3_vfs),
// and forwards to the real "unix" VFS.
//
// Usage: embedding_vfs_host FERRULE_SO SOURCE TARGET APPLICATION MAJOR MINOR
// It registers its VFS as the default, loads the library, converts once,
// unloads the library and prints one "name value" line for each of:
// converted (the export's result), error (the last error, on failure),
// own_calls, foreign_calls, unloaded (1 when the library is gone from the
// process), default_is_host (1 when the default VFS is still this host's)
// and left (the VFS names still registered, comma-separated).
#include <dlfcn.h>
#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/api/qlr_exports.h"

struct HostVfs {
  sqlite3_vfs vfs;
  sqlite3_vfs* real;
  std::atomic<long> own_calls;
};

namespace {

HostVfs host;
std::atomic<long> foreign_calls{0};

// The real VFS, with the call counted as own or foreign.
sqlite3_vfs* Real(sqlite3_vfs* vfs) {
  if (vfs != &host.vfs) {
    ++foreign_calls;
    return host.real;
  }
  HostVfs* self = reinterpret_cast<HostVfs*>(vfs);
  ++self->own_calls;
  return self->real;
}

int Open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* out_flags) {
  sqlite3_vfs* real = Real(vfs);
  return real->xOpen(real, name, file, flags, out_flags);
}
int Delete(sqlite3_vfs* vfs, const char* name, int sync_dir) {
  sqlite3_vfs* real = Real(vfs);
  return real->xDelete(real, name, sync_dir);
}
int Access(sqlite3_vfs* vfs, const char* name, int flags, int* out) {
  sqlite3_vfs* real = Real(vfs);
  return real->xAccess(real, name, flags, out);
}
int FullPathname(sqlite3_vfs* vfs, const char* name, int size, char* out) {
  sqlite3_vfs* real = Real(vfs);
  return real->xFullPathname(real, name, size, out);
}
void* DlOpen(sqlite3_vfs* vfs, const char* path) {
  sqlite3_vfs* real = Real(vfs);
  return real->xDlOpen(real, path);
}
void DlError(sqlite3_vfs* vfs, int size, char* out) {
  sqlite3_vfs* real = Real(vfs);
  real->xDlError(real, size, out);
}
void (*DlSym(sqlite3_vfs* vfs, void* library, const char* symbol))(void) {
  sqlite3_vfs* real = Real(vfs);
  return real->xDlSym(real, library, symbol);
}
void DlClose(sqlite3_vfs* vfs, void* library) {
  sqlite3_vfs* real = Real(vfs);
  real->xDlClose(real, library);
}
int Randomness(sqlite3_vfs* vfs, int size, char* out) {
  sqlite3_vfs* real = Real(vfs);
  return real->xRandomness(real, size, out);
}
int Sleep(sqlite3_vfs* vfs, int microseconds) {
  sqlite3_vfs* real = Real(vfs);
  return real->xSleep(real, microseconds);
}
int CurrentTime(sqlite3_vfs* vfs, double* out) {
  sqlite3_vfs* real = Real(vfs);
  return real->xCurrentTime(real, out);
}
int GetLastError(sqlite3_vfs* vfs, int size, char* out) {
  sqlite3_vfs* real = Real(vfs);
  return real->xGetLastError(real, size, out);
}
int CurrentTimeInt64(sqlite3_vfs* vfs, sqlite3_int64* out) {
  sqlite3_vfs* real = Real(vfs);
  return real->xCurrentTimeInt64(real, out);
}
int SetSystemCall(sqlite3_vfs* vfs, const char* name, sqlite3_syscall_ptr call) {
  sqlite3_vfs* real = Real(vfs);
  return real->xSetSystemCall(real, name, call);
}
sqlite3_syscall_ptr GetSystemCall(sqlite3_vfs* vfs, const char* name) {
  sqlite3_vfs* real = Real(vfs);
  return real->xGetSystemCall(real, name);
}
const char* NextSystemCall(sqlite3_vfs* vfs, const char* name) {
  sqlite3_vfs* real = Real(vfs);
  return real->xNextSystemCall(real, name);
}

bool RegisterHostVfs() {
  sqlite3_vfs* real = sqlite3_vfs_find("unix");
  if (!real || real->iVersion < 3) return false;
  host.real = real;
  sqlite3_vfs& v = host.vfs;
  v.iVersion = 3;
  v.szOsFile = real->szOsFile;
  v.mxPathname = real->mxPathname;
  v.zName = "embedding-host";
  v.xOpen = &Open;
  v.xDelete = &Delete;
  v.xAccess = &Access;
  v.xFullPathname = &FullPathname;
  v.xDlOpen = &DlOpen;
  v.xDlError = &DlError;
  v.xDlSym = &DlSym;
  v.xDlClose = &DlClose;
  v.xRandomness = &Randomness;
  v.xSleep = &Sleep;
  v.xCurrentTime = &CurrentTime;
  v.xGetLastError = &GetLastError;
  v.xCurrentTimeInt64 = &CurrentTimeInt64;
  v.xSetSystemCall = &SetSystemCall;
  v.xGetSystemCall = &GetSystemCall;
  v.xNextSystemCall = &NextSystemCall;
  return sqlite3_vfs_register(&v, 1) == SQLITE_OK;
}

// The names of the registered VFSes, the default first.
std::string Registered() {
  std::string names;
  for (sqlite3_vfs* v = sqlite3_vfs_find(nullptr); v; v = v->pNext) {
    if (!names.empty()) names += ",";
    names += v->zName;
  }
  return names;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: %s FERRULE_SO SOURCE TARGET APPLICATION MAJOR MINOR\n", argv[0]);
    return 2;
  }
  if (!RegisterHostVfs()) {
    std::fprintf(stderr, "the host's VFS was not registered\n");
    return 2;
  }
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 2;
  }
  auto convert = reinterpret_cast<QLR_ConvertSession_t>(dlsym(library, "QLR_ConvertSession"));
  auto last_error = reinterpret_cast<QLR_GetLastError_t>(dlsym(library, "QLR_GetLastError"));
  if (!convert || !last_error) {
    std::fprintf(stderr, "the library lacks its exports\n");
    return 2;
  }
  const int converted =
      convert(argv[2], argv[3], argv[4], std::atoi(argv[5]), std::atoi(argv[6]));
  std::printf("converted %d\n", converted);
  if (converted != 1) {
    int code = 0;
    const char* text = nullptr;
    last_error(&code, &text);
    std::printf("error %d %s\n", code, text ? text : "");
  }
  dlclose(library);
  std::printf("own_calls %ld\n", host.own_calls.load());
  std::printf("foreign_calls %ld\n", foreign_calls.load());
  std::printf("unloaded %d\n", dlopen(argv[1], RTLD_NOW | RTLD_NOLOAD) == nullptr ? 1 : 0);
  std::printf("default_is_host %d\n", sqlite3_vfs_find(nullptr) == &host.vfs ? 1 : 0);
  std::printf("left %s\n", Registered().c_str());
  return 0;
}
