// Linux implementation of port.h's private folders: made, held, found held
// and removed through descriptors, so that nothing another user does to
// their names reaches any other file.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/port.h"
#include "platform/port_internal.h"

namespace ko_port {

using internal::CloseKeepingErrno;
using internal::IdOf;

namespace {

const unsigned kPrivateMode = 0700;


// True while `name` in the folder open on `parent_fd` names the folder open
// on `fd`, still linked there.
bool NamesFolder(int parent_fd, const std::string& name, int fd) {
  struct stat held {}, named {};
  return ::fstat(fd, &held) == 0 && held.st_nlink > 0 &&
         ::fstatat(parent_fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         IdOf(held) == IdOf(named);
}

// The effective user's or root's: nobody else's say over it.
bool OwnedHere(const struct stat& st) { return st.st_uid == ::geteuid() || st.st_uid == 0; }

// A private folder as this process makes one: a folder of the effective
// user's with exactly kPrivateMode.
bool IsPrivateFolder(const struct stat& st) {
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 07777) == kPrivateMode;
}

// One as a process killed between making it and setting its bits leaves
// too: made with kPrivateMode less the umask, so with no bit for group or
// others, nor any special one.
bool IsPrivateOrUnfinishedFolder(const struct stat& st) {
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 07077) == 0;
}

// Gives up the folder made as `name` and open on `fd`: removed while the
// name still names it, the user's, and empty as it was made (rmdir takes no
// other), so that no descriptor more is needed where none may be left.
// Anything else at the name is someone else's and stays. errno is kept.
void GiveUpMadeFolder(int parent_fd, const std::string& name, int fd) {
  const int e = errno;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && NamesFolder(parent_fd, name, fd))
    ::unlinkat(parent_fd, name.c_str(), AT_REMOVEDIR);
  ::close(fd);
  errno = e;
}

// Whether the folder made as `name` and open on `fd` is the one made, empty
// and held by this process alone: 0 when it is; EEXIST when someone else's
// doing on the name took it (put another folder there, removed it, or holds
// its flock for a moment), for which another name will do; else why it
// could not be told (no descriptor left, say), which no other name mends.
int ClaimMadeFolder(int parent_fd, const std::string& name, int fd) {
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return errno == EWOULDBLOCK ? EEXIST : errno;
  struct stat held {}, named {};
  if (::fstat(fd, &held) != 0) return errno;
  if (held.st_nlink == 0) return EEXIST;
  if (::fstatat(parent_fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? EEXIST : errno;
  if (IdOf(held) != IdOf(named)) return EEXIST;
  std::vector<std::string> names;
  if (!FolderEntriesAt(fd, &names)) return errno ? errno : EIO;
  return names.empty() ? 0 : EEXIST;
}

// True when the folder above the one open on `fd` (its "..", wherever it
// was reached from) names it `name`.
bool NamedAbove(int fd, const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
    return false;
  const int parent = AboveStandardStreams(::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (parent < 0) return false;
  const bool named = NamesFolder(parent, name, fd);
  ::close(parent);
  return named;
}

// True when this process's descriptor `fd` holds an flock: its fdinfo lists
// the locks taken through its open file. *known false when the fdinfo
// cannot be read (no descriptor left to read it with, say).
bool HoldsFlock(int fd, bool* known) {
  char name[64];
  std::snprintf(name, sizeof name, "/proc/self/fdinfo/%d", fd);
  std::FILE* info = internal::OpenSystemFile(name);
  *known = info != nullptr;
  if (!info) return false;
  char line[512];
  bool holds = false;
  while (!holds && std::fgets(line, sizeof line, info))
    holds = std::strncmp(line, "lock:", 5) == 0 && std::strstr(line, " FLOCK ") != nullptr;
  std::fclose(info);
  return holds;
}

// Whether one of this process's descriptors holds the flock on `file`, as
// /proc says; false with *known false when /proc cannot say, for any of
// the descriptors of that file.
bool HeldHereByProc(const FileId& file, bool* known) {
  const int proc_fd =
      AboveStandardStreams(::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  DIR* fds = proc_fd >= 0 ? ::fdopendir(proc_fd) : nullptr;
  if (!fds && proc_fd >= 0) ::close(proc_fd);
  *known = fds != nullptr;
  if (!fds) return false;
  bool held = false;
  while (const struct dirent* entry = ::readdir(fds)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    struct stat st {};
    if (end == entry->d_name || *end != '\0' || fd == ::dirfd(fds) ||
        ::fstat(static_cast<int>(fd), &st) != 0 || IdOf(st) != file)
      continue;
    bool read = false;
    if ((held = HoldsFlock(static_cast<int>(fd), &read))) break;
    if (!read) {
      *known = false;
      break;
    }
  }
  ::closedir(fds);
  return held;
}

// Without /proc: a descriptor of this process that already holds the
// exclusive flock on `file` is granted it again at once, while any other is
// refused it, as the flock is held (the caller saw so a moment before).
bool HeldHereByDescriptors(const FileId& file) {
  struct rlimit limit {};
  long count = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                   ? static_cast<long>(limit.rlim_cur)
                   : 1024;
  if (count > (1l << 20)) count = 1l << 20;
  for (int fd = 0; fd < count; ++fd) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && IdOf(st) == file &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0)
      return true;
  }
  return false;
}

}  // namespace

int OpenFolder(const std::string& dir) {
  return AboveStandardStreams(
      ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

int CreatePrivateFolder(int parent_fd, const std::string& prefix, const std::string& suffix,
                        std::string* name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = prefix + NewRandomPart() + suffix;
    if (::mkdirat(parent_fd, candidate.c_str(), kPrivateMode) != 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    const int fd = AboveStandardStreams(
        ::openat(parent_fd, candidate.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd < 0) {
      // Taken away at once by someone's clean-up, or replaced: another name.
      if (errno == ENOENT || errno == ELOOP || errno == ENOTDIR) continue;
      // Made, yet not to be opened (no descriptor left, or a umask that
      // left its owner no bits): rmdir takes only an empty folder.
      const int e = errno;
      ::unlinkat(parent_fd, candidate.c_str(), AT_REMOVEDIR);
      errno = e;
      return -1;
    }
    // Someone who may rename entries of the parent can have put another
    // folder at the name since it was made. One with anything in it is not
    // the one made: left as it is, another name. Held by someone for a
    // moment (asking who holds it, or a clean-up), the one made is given up.
    // Any other failure is no clash of names, and another name would meet
    // it again: it ends the attempt with its cause.
    const int clash = ClaimMadeFolder(parent_fd, candidate, fd);
    if (clash != 0) {
      GiveUpMadeFolder(parent_fd, candidate, fd);
      if (clash == EEXIST) continue;
      errno = clash;
      return -1;
    }
    // The umask or a default ACL may have set other bits, and an ACL's
    // entries for others are masked by the group bits this clears; never
    // on a folder of another user's.
    struct stat st {};
    errno = 0;
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || ::fchmod(fd, kPrivateMode) != 0 ||
        ::fstat(fd, &st) != 0 || !IsPrivateFolder(st)) {
      // Made here, yet not this user's alone as asked: no place for files.
      const int e = errno;
      ::close(fd);
      ::unlinkat(parent_fd, candidate.c_str(), AT_REMOVEDIR);
      errno = e ? e : EPERM;
      return -1;
    }
    *name = candidate;
    return fd;
  }
  errno = EEXIST;
  return -1;
}

std::string DescriptorPath(int fd) {
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  struct stat through {}, held {};
  if (::stat(path.c_str(), &through) != 0 || ::fstat(fd, &held) != 0 ||
      IdOf(through) != IdOf(held))
    return std::string();
  return path;
}

bool OnlyOwnersMayRenameIn(int fd) {
  struct stat folder {};
  if (::fstat(fd, &folder) != 0 || !S_ISDIR(folder.st_mode)) return false;
  // A path by name is only as safe as every folder on it: whoever may
  // rename one of them may put a folder of their own in its place. Walked
  // up by "..", as the kernel resolves the path from the root.
  int current = AboveStandardStreams(::dup(fd));
  bool entry_owned = true;  // what the caller makes in the folder is its own
  for (int depth = 0; current >= 0 && depth < 4096; ++depth) {
    // The folder's owner may rename anything in it, sticky or not. An ACL
    // granting others write access shows in the group bits, its mask.
    const bool others_write = (folder.st_mode & 022) != 0;
    const bool sticky = (folder.st_mode & S_ISVTX) != 0;
    if (!OwnedHere(folder) || (others_write && !(sticky && entry_owned))) break;
    const int parent =
        AboveStandardStreams(::openat(current, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ::close(current);
    current = parent;
    struct stat above {};
    if (parent < 0 || ::fstat(parent, &above) != 0) break;
    // The root is its own parent.
    if (IdOf(above) == IdOf(folder)) {
      ::close(parent);
      return true;
    }
    entry_owned = OwnedHere(folder);
    folder = above;
  }
  if (current >= 0) ::close(current);
  return false;
}

bool OnlyOwnersMayWrite(int fd) {
  struct stat st {};
  // Sticky or not, whoever may write a folder may create entries in it. An
  // ACL granting others write access shows in the group bits, its mask.
  return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && OwnedHere(st) && (st.st_mode & 022) == 0;
}

bool OnlyOwnersMayCreateIn(int fd) {
  return OnlyOwnersMayWrite(fd) && OnlyOwnersMayRenameIn(fd);
}

bool OnlyOwnersMayReplace(int fd, const std::string& leaf) {
  struct stat folder {};
  struct stat entry {};
  if (::fstat(fd, &folder) != 0 || !S_ISDIR(folder.st_mode) || !OwnedHere(folder) ||
      ::fstatat(fd, leaf.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0)
    return false;
  return (folder.st_mode & 022) == 0 || ((folder.st_mode & S_ISVTX) != 0 && OwnedHere(entry));
}

bool OnlyOwnersMayCreateIn(const std::string& dir) {
  const int fd = OpenFolder(dir);
  const bool only_owners = fd >= 0 && OnlyOwnersMayCreateIn(fd);
  if (fd >= 0) ::close(fd);
  return only_owners;
}

int LockUnusedFolder(int parent_fd, const std::string& name) {
  const int fd = AboveStandardStreams(
      ::openat(parent_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !IsPrivateOrUnfinishedFolder(st)) {
    ::close(fd);
    errno = EPERM;
    return -1;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    CloseKeepingErrno(fd);
    return -1;
  }
  return fd;
}

bool FolderEntriesAt(int fd, std::vector<std::string>* names) {
  names->clear();
  DIR* dir = internal::ListFolder(fd);
  if (!dir) return false;
  // readdir ends a listing it could not finish as it ends a whole one, but
  // with errno set.
  errno = 0;
  while (const struct dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
      names->emplace_back(entry->d_name);
  }
  const int e = errno;
  ::closedir(dir);
  errno = e;
  return e == 0;
}

namespace {

void EmptyFolder(int fd) {
  std::vector<std::string> names;
  FolderEntriesAt(fd, &names);
  for (const std::string& name : names) {
    // Only files: a folder in it is nothing this process made.
    struct stat st {};
    if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
      ::unlinkat(fd, name.c_str(), 0);
  }
}

}  // namespace

bool RemovePrivateFolder(int parent_fd, const std::string& name, int fd) {
  // One left before its bits were set may not let its owner remove what
  // lies in it.
  struct stat st {};
  if (::fstat(fd, &st) == 0 && IsPrivateOrUnfinishedFolder(st) &&
      (st.st_mode & 07777) != kPrivateMode)
    ::fchmod(fd, kPrivateMode);
  EmptyFolder(fd);
  // Renamed away by someone who may write the parent: what now has the
  // name is theirs, and the emptied folder stays where they put it.
  if (!NamesFolder(parent_fd, name, fd)) return false;
  return ::unlinkat(parent_fd, name.c_str(), AT_REMOVEDIR) == 0;
}

FlockHolder HolderOfFolder(const std::string& dir, const std::string& name, int* error) {
  if (error) *error = 0;
  // Followed as the caller spells it: the folder a file would be put in.
  const int fd = AboveStandardStreams(
      ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
  if (fd < 0) {
    // Nothing there, no folder, or none the user may open: no folder of
    // the user's own. Anything else says nothing of what is there.
    if (error && errno != ENOENT && errno != ENOTDIR && errno != EACCES && errno != ELOOP &&
        errno != ENAMETOOLONG)
      *error = errno;
    return FlockHolder::kNobody;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || (st.st_mode & 07777) != kPrivateMode ||
      !OwnedHere(st) || (!name.empty() && !NamedAbove(fd, name))) {
    ::close(fd);
    return FlockHolder::kNobody;
  }
  const FileId id = IdOf(st);
  bool known = false;
  if (HeldHereByProc(id, &known)) {
    ::close(fd);
    return FlockHolder::kThisProcess;
  }
  // Shared: two processes asking at once do not see each other. No fcntl
  // lock is ever taken on a folder, so closing this descriptor drops none.
  const bool locked = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  if (!locked) return FlockHolder::kNobody;
  if (!known && HeldHereByDescriptors(id)) return FlockHolder::kThisProcess;
  return FlockHolder::kAnotherProcess;
}

}  // namespace ko_port
