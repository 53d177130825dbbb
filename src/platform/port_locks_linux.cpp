// Linux implementation of port.h's locked files and permission bits. Kept
// apart from port_linux.cpp so the host program can build it alone.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include "platform/port.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <random>

namespace ko_port {

namespace {

// The random part of a locked file's name: kRandomLetters of kLetters, then
// a counter below kCounterLimit, so that one process's names differ even
// where its random numbers repeat.
const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
const size_t kRandomLetters = 8;
const unsigned kCounterLimit = 1000;

FileId IdOf(const struct stat& st) {
  return FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

// True while `path` itself still names the file open on `fd`.
bool NamesOpenFile(const std::string& path, int fd) {
  FileId id;
  return IdOfDescriptor(fd, &id) && NamesFile(path, id);
}


void CloseKeepingErrno(int fd) {
  const int e = errno;
  ::close(fd);
  errno = e;
}

}  // namespace

int CreateLockedFile(const std::string& dir, const std::string& prefix, const std::string& suffix,
                     std::string* path) {
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  std::mt19937_64 gen((static_cast<uint64_t>(rd()) << 32) ^ rd() ^ ::getpid());
  std::string folder = dir.empty() ? std::string(".") : dir;
  if (folder.back() != '/') folder += '/';
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = prefix;
    for (size_t i = 0; i < kRandomLetters; ++i) name += kLetters[gen() % (sizeof kLetters - 1)];
    name += std::to_string(counter++ % kCounterLimit);
    name += suffix;
    const std::string candidate = folder + name;
    const int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    if (::flock(fd, LOCK_EX) != 0) {
      CloseKeepingErrno(fd);
      ::unlink(candidate.c_str());
      return -1;
    }
    // Someone else's clean-up may have locked and removed the file in the
    // moment before it was locked here: then try another name.
    if (!NamesOpenFile(candidate, fd)) {
      ::close(fd);
      continue;
    }
    *path = candidate;
    return fd;
  }
  errno = EEXIST;
  return -1;
}

bool IsLockedFileRandomPart(const std::string& text) {
  if (text.size() <= kRandomLetters || text.find_first_not_of(kLetters) < kRandomLetters)
    return false;
  const std::string counter = text.substr(kRandomLetters);
  return counter.size() <= std::to_string(kCounterLimit - 1).size() &&
         counter.find_first_not_of("0123456789") == std::string::npos &&
         (counter.size() == 1 || counter[0] != '0');
}

int LockUnusedFile(const std::string& path) { return LockUnusedFile(path, FileAccess::kKeepId); }

bool RemoveLockedFile(const std::string& path, int fd) {
  return NamesOpenFile(path, fd) && ::unlink(path.c_str()) == 0;
}

void CloseFile(int fd) {
  if (fd >= 0) ::close(fd);
}

bool RemoveFile(const std::string& path) {
  // A name too long to exist names no file either.
  return ::unlink(path.c_str()) == 0 || errno == ENOENT || errno == ENAMETOOLONG;
}

bool RemoveOwnRegularFile(const std::string& path) {
  return RemoveOwnRegularFile(path, FileAccess::kKeepId);
}

std::vector<std::string> FolderEntries(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return names;
  while (const struct dirent* entry = ::readdir(d)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) names.emplace_back(name);
  }
  ::closedir(d);
  return names;
}

bool AccessOf(const std::string& path, FileAccess* access) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  access->mode = st.st_mode & 07777;
  access->owner = st.st_uid;
  access->group = st.st_gid;
  return true;
}

unsigned NewFilePermissionBits() {
  unsigned mask = 0;
  bool found = false;
  if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    while (!found && std::fgets(line, sizeof line, status))
      found = std::sscanf(line, "Umask: %o", &mask) == 1;
    std::fclose(status);
  }
  if (!found) {
    // Kernels before 4.7 do not show it: the only other way sets it, briefly.
    const mode_t old = ::umask(077);
    ::umask(old);
    mask = old;
  }
  return 0666u & ~mask;
}

bool SetAccess(const std::string& path, const FileAccess& access, const FileId* expected) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  if (!DescriptorIs(fd, expected)) {
    CloseKeepingErrno(fd);
    return false;
  }
  // Only a privileged process may give a file away; an unprivileged one may
  // still give its own file a group it belongs to.
  const uid_t keep = static_cast<uid_t>(-1);
  const uid_t owner = static_cast<uid_t>(access.owner);
  const gid_t group = static_cast<gid_t>(access.group);
  bool given = owner == keep && group == keep;
  if (!given) given = ::fchown(fd, owner, group) == 0;
  if (!given && group != keep) given = ::fchown(fd, keep, group) == 0;
  const bool ok = ::fchmod(fd, static_cast<mode_t>(access.mode & 07777)) == 0;
  CloseKeepingErrno(fd);
  return ok;
}

// ---- Leftovers handed to another owner, who holds a flock ------------------

namespace {

bool OwnedByUs(const struct stat& st, uint32_t also_owner) {
  return st.st_uid == ::geteuid() ||
         (also_owner != FileAccess::kKeepId && st.st_uid == static_cast<uid_t>(also_owner));
}

// True when this process's descriptor `fd` holds an flock: its fdinfo lists
// the locks taken through its open file.
bool HoldsFlock(int fd) {
  char name[64];
  std::snprintf(name, sizeof name, "/proc/self/fdinfo/%d", fd);
  std::FILE* info = std::fopen(name, "re");
  if (!info) return false;
  char line[512];
  bool holds = false;
  while (!holds && std::fgets(line, sizeof line, info))
    holds = std::strncmp(line, "lock:", 5) == 0 && std::strstr(line, " FLOCK ") != nullptr;
  std::fclose(info);
  return holds;
}

// Whether this process has the file open (*open_here) and holds its flock.
bool HeldHere(const struct stat& file, bool* open_here) {
  *open_here = false;
  DIR* fds = ::opendir("/proc/self/fd");
  if (!fds) return false;
  bool held = false;
  while (const struct dirent* entry = ::readdir(fds)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    struct stat st {};
    if (end == entry->d_name || *end != '\0' || fd == ::dirfd(fds) ||
        ::fstat(static_cast<int>(fd), &st) != 0 || IdOf(st) != IdOf(file))
      continue;
    *open_here = true;
    if ((held = HoldsFlock(static_cast<int>(fd)))) break;
  }
  ::closedir(fds);
  return held;
}

// True when /proc/locks lists an flock on the file; waiters ("->") hold none.
bool ListedAsFlocked(const struct stat& file) {
  std::FILE* locks = std::fopen("/proc/locks", "re");
  if (!locks) return false;
  char line[512];
  bool listed = false;
  while (!listed && std::fgets(line, sizeof line, locks)) {
    char kind[16] = "";
    unsigned major_id = 0, minor_id = 0;
    unsigned long long inode = 0;
    listed = std::sscanf(line, "%*d: %15s %*s %*s %*d %x:%x:%llu", kind, &major_id, &minor_id,
                         &inode) == 4 &&
             std::strcmp(kind, "FLOCK") == 0 && major_id == major(file.st_dev) &&
             minor_id == minor(file.st_dev) && inode == file.st_ino;
  }
  std::fclose(locks);
  return listed;
}

}  // namespace

bool MayGiveFilesAway() {
  unsigned long long effective = 0;
  bool known = false;
  if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    while (!known && std::fgets(line, sizeof line, status))
      known = std::sscanf(line, "CapEff: %llx", &effective) == 1;
    std::fclose(status);
  }
  if (!known) return ::geteuid() == 0;
  return (effective & (1ull << CAP_CHOWN)) != 0;
}

int LockUnusedFile(const std::string& path, uint32_t also_owner) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !OwnedByUs(st, also_owner)) {
    const bool regular = S_ISREG(st.st_mode);
    ::close(fd);
    errno = regular ? EPERM : ENXIO;
    return -1;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    CloseKeepingErrno(fd);
    return -1;
  }
  return fd;
}

bool RemoveOwnRegularFile(const std::string& path, uint32_t also_owner) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT || errno == ENAMETOOLONG;
  if (!S_ISREG(st.st_mode) || !OwnedByUs(st, also_owner)) return false;
  return RemoveFile(path);
}

FlockHolder HolderOfFlock(const std::string& path) {
  struct stat file {};
  if (::lstat(path.c_str(), &file) != 0 || !S_ISREG(file.st_mode)) return FlockHolder::kNobody;
  bool open_here = false;
  if (HeldHere(file, &open_here)) return FlockHolder::kThisProcess;
  // Closing a descriptor of a file drops every fcntl lock this process
  // holds on it (SQLite's): a file open here is not opened once more.
  if (!open_here) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat opened {};
    if (fd >= 0 && ::fstat(fd, &opened) == 0 && IdOf(opened) == IdOf(file)) {
      // Shared: two processes asking at once do not see each other.
      const bool locked = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
      ::close(fd);
      return locked ? FlockHolder::kAnotherProcess : FlockHolder::kNobody;
    }
    if (fd >= 0) ::close(fd);
  }
  return ListedAsFlocked(file) ? FlockHolder::kAnotherProcess : FlockHolder::kNobody;
}

// ---- Identity of files ------------------------------------------------------

bool IdOfDescriptor(int fd, FileId* id) {
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) return false;
  *id = IdOf(st);
  return true;
}

bool DescriptorIs(int fd, const FileId* expected) {
  if (!expected) return true;
  FileId id;
  if (!IdOfDescriptor(fd, &id)) return false;
  if (id == *expected) return true;
  errno = ESTALE;
  return false;
}

bool NamesFile(const std::string& path, const FileId& id) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && IdOf(st) == id;
}

bool IdOfRegularFile(const std::string& path, FileId* id) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) {
    errno = S_ISLNK(st.st_mode) ? ELOOP : ENXIO;
    return false;
  }
  *id = IdOf(st);
  return true;
}

bool EmptyFile(const std::string& path, const FileId& expected) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = DescriptorIs(fd, &expected) && ::ftruncate(fd, 0) == 0;
  CloseKeepingErrno(fd);
  return ok;
}

}  // namespace ko_port
