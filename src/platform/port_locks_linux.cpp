// Linux implementation of port.h's working files and permission bits. Kept
// apart from port_linux.cpp so the host program can build it alone.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include "platform/port.h"
#include "platform/port_internal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <random>

namespace ko_port {

using internal::CloseKeepingErrno;
using internal::IdOf;

namespace {

// The random part of a working file's name: kRandomLetters of kLetters, then
// a counter below kCounterLimit, so that one process's names differ even
// where its random numbers repeat.
const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
// Eight letters per name; IsRandomNamePart uses the same count to find where the counter digits
// begin.
const size_t kRandomLetters = 8;
// The counter wraps modulo 1000, so its part is one to three digits: the 1234th call gives "234".
const unsigned kCounterLimit = 1000;

}  // namespace

// Seeds a fresh generator on each call from two random_device draws and the process id, then
// appends the per-process counter; the atomic counter gives concurrent calls distinct values.
// Letters "k3x9abcd" with counter 7 give "k3x9abcd7".
std::string NewRandomPart() {
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  std::mt19937_64 gen((static_cast<uint64_t>(rd()) << 32) ^ rd() ^ ::getpid());
  std::string part;
  // sizeof counts the terminating NUL, so subtracting 1 makes the modulus 36 and keeps every index
  // on a letter or digit.
  for (size_t i = 0; i < kRandomLetters; ++i) part += kLetters[gen() % (sizeof kLetters - 1)];
  return part + std::to_string(counter++ % kCounterLimit);
}

// A descriptor numbered 0, 1 or 2 is duplicated onto the lowest free number of 3 or more, with
// close-on-exec, and the original is closed, so the file cannot be reached through a standard
// stream. Negative or higher values pass through unchanged; if duplication fails the result is -1
// and the original is still closed.
int AboveStandardStreams(int fd) {
  if (fd < 0 || fd > STDERR_FILENO) return fd;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  CloseKeepingErrno(fd);
  return moved;
}

// Tries up to 100 names, and only EEXIST leads to another try; any other failure returns -1 with
// errno from CreateExclusively. *path is written only on success, and after 100 collisions errno
// is EEXIST.
int CreateOwnerOnlyFile(const std::string& dir, const std::string& prefix,
                        const std::string& suffix, std::string* path) {
  // An empty dir means the current folder, and a slash is added when missing, so "tmp" and "tmp/"
  // both give "tmp/" before the prefix.
  std::string folder = dir.empty() ? std::string(".") : dir;
  if (folder.back() != '/') folder += '/';
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = folder + prefix + NewRandomPart() + suffix;
    const int fd = internal::CreateExclusively(candidate, O_RDWR, 0600, true);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    *path = candidate;
    return fd;
  }
  errno = EEXIST;
  return -1;
}

// Accepts only the shape NewRandomPart builds: eight characters of kLetters, then one to three
// digits with no leading zero unless the counter is just "0". "abcdefgh42" passes; "abcdefgh042"
// and "abcdefgh" fail.
bool IsRandomNamePart(const std::string& text) {
  if (text.size() <= kRandomLetters || text.find_first_not_of(kLetters) < kRandomLetters)
    return false;
  const std::string counter = text.substr(kRandomLetters);
  return counter.size() <= std::to_string(kCounterLimit - 1).size() &&
         counter.find_first_not_of("0123456789") == std::string::npos &&
         (counter.size() == 1 || counter[0] != '0');
}

void CloseFile(int fd) {
  if (fd >= 0) ::close(fd);
}

bool RemoveFile(const std::string& path) {
  // A name too long to exist names no file either.
  return ::unlink(path.c_str()) == 0 || errno == ENOENT || errno == ENAMETOOLONG;
}

// The 07777 mask keeps permission bits plus setuid, setgid and sticky; stat follows symbolic
// links, so a link reports its target.
bool AccessOf(const std::string& path, FileAccess* access) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  access->mode = st.st_mode & 07777;
  access->owner = st.st_uid;
  access->group = st.st_gid;
  return true;
}

// Returns the bits a file created with 0666 gets under the process umask: umask 022 gives 0644.
unsigned NewFilePermissionBits() {
  unsigned mask = 0;
  bool found = false;
  if (std::FILE* status = internal::OpenSystemFile("/proc/self/status")) {
    char line[256];
    while (!found && std::fgets(line, sizeof line, status))
      found = std::sscanf(line, "Umask: %o", &mask) == 1;
    std::fclose(status);
  }
  if (!found) {
    // Kernels before 4.7 do not show it: the only other way sets it, briefly.
    const mode_t old = ::umask(077);
    ::umask(old);
    // Until the second umask call, files other threads create are masked by 077.
    mask = old;
  }
  return 0666u & ~mask;
}

// Opens without following a final symbolic link, and without blocking, so a FIFO cannot stall the
// open; a null expected skips the identity check. fchown failures do not fail the call: only
// fchmod decides the result.
bool SetAccess(const std::string& path, const FileAccess& access, const FileId* expected) {
  const int fd =
      AboveStandardStreams(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    CloseKeepingErrno(fd);
    return false;
  }
  // Anything but a regular file is refused with ENXIO.
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = ENXIO;
    return false;
  }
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
  // Fallback: keep the owner and change only the group.
  if (!given && group != keep) given = ::fchown(fd, keep, group) == 0;
  // The mode is set after fchown, since Linux may clear setuid and setgid when ownership changes.
  const bool ok = ::fchmod(fd, static_cast<mode_t>(access.mode & 07777)) == 0;
  CloseKeepingErrno(fd);
  return ok;
}

// ---- Identity of files ------------------------------------------------------

bool IdOfDescriptor(int fd, FileId* id) {
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) return false;
  *id = IdOf(st);
  return true;
}

// A null expected accepts any descriptor; a different file sets ESTALE, while an fstat failure
// keeps its own errno.
bool DescriptorIs(int fd, const FileId* expected) {
  if (!expected) return true;
  FileId id;
  if (!IdOfDescriptor(fd, &id)) return false;
  if (id == *expected) return true;
  errno = ESTALE;
  return false;
}

// lstat compares a symbolic link at path itself, not its target. ENOTDIR becomes ENOENT, so a path
// component that is no longer a folder counts as missing; NamesOther treats ENOENT, ELOOP and
// ESTALE alike.
bool NamesFile(const std::string& path, const FileId& id) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOTDIR) errno = ENOENT;
    return false;
  }
  if (IdOf(st) == id) return true;
  errno = S_ISLNK(st.st_mode) ? ELOOP : ESTALE;
  return false;
}

bool NamesOther(int error) { return error == ESTALE || error == ELOOP || error == ENOENT; }

// kOwnLoneFile needs a regular file, not a link, with exactly one hard link and the given owner;
// lstat failures other than ENOENT give kOther.
SideFile SideFileOf(const std::string& path, uint32_t owner) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0)
    return errno == ENOENT ? SideFile::kMissing : SideFile::kOther;
  return S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == static_cast<uid_t>(owner)
             ? SideFile::kOwnLoneFile
             : SideFile::kOther;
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


}  // namespace ko_port
