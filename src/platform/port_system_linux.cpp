// Linux implementation of port.h: threads, thread-local slots, processes,
// modules, memory figures and the desktop opener.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include "platform/port.h"

#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

// Passed to posix_spawnp so xdg-open inherits this process's environment.
extern char** environ;

namespace ko_port {

// ---- Threads ----------------------------------------------------------------

uint64_t CurrentThreadId() { return static_cast<uint64_t>(::syscall(SYS_gettid)); }

// A null entry is refused; the pthread_t is stored as a uint64_t that JoinThread, DetachThread and
// CancelThread cast back. thread may be null.
bool StartThread(void* (*entry)(void*), void* argument, uint64_t* thread) {
  pthread_t t;
  if (!entry || ::pthread_create(&t, nullptr, entry, argument) != 0) return false;
  if (thread) *thread = static_cast<uint64_t>(t);
  return true;
}

void JoinThread(uint64_t thread) { ::pthread_join(static_cast<pthread_t>(thread), nullptr); }

void DetachThread(uint64_t thread) { ::pthread_detach(static_cast<pthread_t>(thread)); }

bool CancelThread(uint64_t thread) {
  return ::pthread_cancel(static_cast<pthread_t>(thread)) == 0;
}

// Linux thread names hold 15 characters plus the NUL, and longer names are rejected, so the name
// is cut to fit first.
bool SetThreadName(uint64_t thread, const char* name) {
  if (!name) return false;
  char cut[16];
  std::snprintf(cut, sizeof cut, "%s", name);
  return ::pthread_setname_np(static_cast<pthread_t>(thread), cut) == 0;
}

// The base is the process's nice value, not the calling thread's. The sum is clamped to -20..19:
// base 10 with delta 15 gives 19.
bool SetCurrentThreadNiceDelta(int delta) {
  // getpriority can return -1 as a valid value, so errno is cleared first to tell that from an
  // error.
  errno = 0;
  int base = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::getpid()));
  if (base == -1 && errno != 0) return false;
  int nice = std::min(19, std::max(-20, base + delta));
  // On Linux a thread id addresses that thread alone.
  return ::setpriority(PRIO_PROCESS, static_cast<id_t>(CurrentThreadId()), nice) == 0;
}

// No destructor is registered, so values left in the slot are not freed when a thread exits.
bool AllocThreadSlot(uint32_t* key) {
  pthread_key_t k;
  if (!key || ::pthread_key_create(&k, nullptr) != 0) return false;
  *key = static_cast<uint32_t>(k);
  return true;
}

void FreeThreadSlot(uint32_t key) { ::pthread_key_delete(static_cast<pthread_key_t>(key)); }

void* GetThreadSlot(uint32_t key) { return ::pthread_getspecific(static_cast<pthread_key_t>(key)); }

bool SetThreadSlot(uint32_t key, void* value) {
  return ::pthread_setspecific(static_cast<pthread_key_t>(key), value) == 0;
}

// ---- Processes and modules --------------------------------------------------

int32_t CurrentProcessId() { return static_cast<int32_t>(::getpid()); }

namespace {

// readlink adds no NUL and cuts silently, so a result that fills the buffer may be cut; the buffer
// doubles (256, 512, ...) until the link fits. Any error gives an empty string.
std::string ReadLink(const std::string& link) {
  std::string buffer(256, '\0');
  for (;;) {
    ssize_t n = ::readlink(link.c_str(), &buffer[0], buffer.size());
    if (n < 0) return std::string();
    if (static_cast<size_t>(n) < buffer.size()) return buffer.substr(0, static_cast<size_t>(n));
    buffer.resize(buffer.size() * 2);  // possibly cut: try again larger
  }
}

}  // namespace

std::string ExecutablePath() { return ReadLink("/proc/self/exe"); }

// A null library means the executable itself.
std::string LibraryPath(void* library) {
  if (!library) return ExecutablePath();
  struct link_map* map = nullptr;
  if (::dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || !map) return std::string();
  // The program's own map carries no name.
  if (!map->l_name || !*map->l_name) return ExecutablePath();
  return map->l_name;
}

// Returns the link map of the loaded object that contains address, or null for a null address or
// one in no loaded object.
void* LibraryOfAddress(const void* address) {
  Dl_info info{};
  struct link_map* map = nullptr;
  if (!address || ::dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0)
    return nullptr;
  return map;
}

// Only numeric /proc entries are processes. Each yields the file name of its exe link, with the "
// (deleted)" suffix removed; where the link cannot be read, as for kernel threads or other users'
// processes, the comm name is used instead.
std::vector<std::string> RunningProgramNames() {
  std::vector<std::string> names;
  DIR* proc = ::opendir("/proc");
  if (!proc) return names;
  while (struct dirent* entry = ::readdir(proc)) {
    const char* id = entry->d_name;
    if (!*id || std::strspn(id, "0123456789") != std::strlen(id)) continue;
    std::string dir = std::string("/proc/") + id;
    std::string name = ReadLink(dir + "/exe");
    const std::string deleted = " (deleted)";
    if (name.size() > deleted.size() &&
        name.compare(name.size() - deleted.size(), deleted.size(), deleted) == 0)
      name.resize(name.size() - deleted.size());
    if (!name.empty()) {
      // rfind gives npos for a name without a slash, and npos + 1 wraps to 0, so the whole name is
      // kept.
      name = name.substr(name.rfind('/') + 1);
    } else {
      std::ifstream comm(dir + "/comm");
      if (!std::getline(comm, name)) continue;  // the process has gone
    }
    names.push_back(name);
  }
  ::closedir(proc);
  return names;
}

// Waits for xdg-open to exit and returns an errno-style code: posix_spawnp's error, waitpid's
// errno, ENOENT for status 2, or EIO for other statuses and deaths by signal.
int OpenWithDesktop(const std::string& target) {
  char program[] = "xdg-open";
  // Copied so argv can hold a writable char pointer.
  std::string argument = target;
  char* argv[] = {program, &argument[0], nullptr};
  pid_t child = 0;
  int rc = ::posix_spawnp(&child, program, nullptr, nullptr, argv, environ);
  if (rc != 0) return rc;
  int status = 0;
  // A wait interrupted by a signal is retried.
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return errno;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return 0;
  // xdg-open's status 2: the file does not exist.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 2) return ENOENT;
  return EIO;
}

// ---- Memory -----------------------------------------------------------------

namespace {

// Value in bytes of a "Name:   123 kB" line; false when absent.
bool ReadKilobytes(const std::string& file, const char* name, uint64_t* bytes) {
  std::ifstream in(file);
  std::string line;
  const size_t n = std::strlen(name);
  while (std::getline(in, line)) {
    // The name must be followed directly by a colon, so "Swap" does not match "SwapFree:".
    if (line.compare(0, n, name) != 0 || line.size() <= n || line[n] != ':') continue;
    std::istringstream value(line.substr(n + 1));
    // The classic locale keeps a user locale's digit grouping out of the parse.
    value.imbue(std::locale::classic());
    uint64_t kb = 0;
    // A matching line without a number fails the lookup instead of searching further.
    if (!(value >> kb)) return false;
    *bytes = kb * 1024;
    return true;
  }
  return false;
}

// Uses the RLIMIT_AS soft limit when one is set; otherwise a fixed user address-space size of 2^47
// bytes on x86_64 and 2^48 on aarch64.
uint64_t UserAddressSpace() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    return static_cast<uint64_t>(limit.rlim_cur);
#if defined(__x86_64__)
  return uint64_t(1) << 47;
#elif defined(__aarch64__)
  return uint64_t(1) << 48;
#else
  return sizeof(void*) == 8 ? uint64_t(1) << 47 : uint64_t(1) << 32;
#endif
}

}  // namespace

// All five figures are required; if any is absent (MemAvailable needs a kernel of 3.14 or later),
// false is returned and *status is untouched. With 16 GiB RAM, 4 GiB swap, 10 GiB available and 3
// GiB swap free, commit is 20 GiB total, 13 GiB available.
bool ReadMemoryStatus(MemoryStatus* status) {
  if (!status) return false;
  MemoryStatus s;
  uint64_t swap_total = 0, swap_free = 0, vm_size = 0;
  if (!ReadKilobytes("/proc/meminfo", "MemTotal", &s.physical_total) ||
      !ReadKilobytes("/proc/meminfo", "MemAvailable", &s.physical_available) ||
      !ReadKilobytes("/proc/meminfo", "SwapTotal", &swap_total) ||
      !ReadKilobytes("/proc/meminfo", "SwapFree", &swap_free) ||
      !ReadKilobytes("/proc/self/status", "VmSize", &vm_size))
    return false;
  s.commit_total = s.physical_total + swap_total;
  s.commit_available = std::min(s.commit_total, s.physical_available + swap_free);
  s.virtual_total = UserAddressSpace();
  // Clamped at zero, since VmSize can exceed a low RLIMIT_AS.
  s.virtual_available = s.virtual_total > vm_size ? s.virtual_total - vm_size : 0;
  *status = s;
  return true;
}

}  // namespace ko_port
