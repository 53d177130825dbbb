// Linux implementation of port.h.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include "platform/port.h"
#include "platform/port_internal.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

// Set by the build for each library: its install folder differs.
#ifndef KO_MODULE_TO_DATADIR
#error "KO_MODULE_TO_DATADIR must name the data folder relative to the module's folder"
#endif

namespace ko_port {

using internal::CloseKeepingErrno;

const char* SharedLibraryExtension() { return "so"; }

namespace {
thread_local int g_loader_shortage = 0;
}  // namespace

void* LoadLibrary(const char* path) {
  g_loader_shortage = 0;
  if (!path || !*path) return nullptr;
  void* library = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (library) return library;
  // Opened as a path only, which reads nothing and never blocks: whether
  // the process has a descriptor left for the file at all.
  const int probe = ::open(path, O_PATH | O_CLOEXEC);
  if (probe >= 0)
    ::close(probe);
  else if (errno == EMFILE || errno == ENFILE || errno == ENOMEM)
    g_loader_shortage = errno;
  return nullptr;
}

int LastLoaderShortage() { return g_loader_shortage; }

void* FindSymbol(void* library, const char* name) {
  if (!library || !name) return nullptr;
  return ::dlsym(library, name);
}

void FreeLibrary(void* library) {
  if (library) ::dlclose(library);
}

std::string LastLoaderError() {
  const char* e = ::dlerror();
  return e ? std::string(e) : std::string();
}

namespace {

struct AddressProbe {
  uintptr_t address;
  bool in_main;
};

// dl_iterate_phdr visits the main program first: test whether the address
// lies in one of its loaded segments, then stop.
int ProbeMainProgram(struct dl_phdr_info* info, size_t, void* data) {
  auto* probe = static_cast<AddressProbe*>(data);
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const auto& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD) continue;
    uintptr_t begin = info->dlpi_addr + ph.p_vaddr;
    if (probe->address >= begin && probe->address < begin + ph.p_memsz) {
      probe->in_main = true;
      break;
    }
  }
  return 1;
}

}  // namespace

void* FindHostSymbol(const char* name) {
  if (!name) return nullptr;
  void* self = ::dlopen(nullptr, RTLD_NOW);
  if (!self) return nullptr;
  void* sym = ::dlsym(self, name);
  ::dlclose(self);
  if (!sym) return nullptr;
  // The global scope also holds every loaded library's exports (our own
  // included): accept only a definition inside the main program.
  AddressProbe probe{reinterpret_cast<uintptr_t>(sym), false};
  ::dl_iterate_phdr(&ProbeMainProgram, &probe);
  return probe.in_main ? sym : nullptr;
}

void* ModuleBase(const void* address) {
  Dl_info info {};
  if (!address || ::dladdr(address, &info) == 0) return nullptr;
  return info.dli_fbase;
}

bool IsReadOnly(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  return (st.st_mode & S_IWUSR) == 0;
}

bool SetReadOnly(const std::string& path, bool read_only) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  mode_t mode = st.st_mode & 07777;
  mode = read_only ? (mode & ~S_IWUSR) : (mode | S_IWUSR);
  return ::chmod(path.c_str(), mode) == 0;
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool IsSymbolicLink(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsEmptyRegularFile(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

FileKind KindOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return FileKind::kMissing;
  if (S_ISREG(st.st_mode)) return FileKind::kRegular;
  return S_ISDIR(st.st_mode) ? FileKind::kDirectory : FileKind::kOther;
}

namespace {
int RefuseKind(bool directory) {
  errno = directory ? EISDIR : ENXIO;
  return -1;
}

}  // namespace

int OpenRegularFile(const std::string& path, int flags, unsigned mode) {
  // Checked before opening too: opening some devices acts on the device. A
  // name that cannot be looked at is not opened blind.
  struct stat before {};
  if (::stat(path.c_str(), &before) == 0) {
    if (!S_ISREG(before.st_mode)) return RefuseKind(S_ISDIR(before.st_mode));
  } else if (errno != ENOENT) {
    return -1;
  }
  const int opened =
      ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, static_cast<mode_t>(mode));
  if (opened < 0) return -1;
  const int fd = AboveStandardStreams(opened);
  if (fd < 0) {
    // Made by this very open, and not to be kept: it goes.
    if ((flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL)) internal::RemoveKeepingErrno(path);
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    CloseKeepingErrno(fd);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {  // swapped after the check
    ::close(fd);
    return RefuseKind(S_ISDIR(st.st_mode));
  }
  const int status = ::fcntl(fd, F_GETFL);
  if (status != -1) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  return fd;
}

bool ReadFileStart(const std::string& path, bool follow_link, void* buffer, size_t size) {
  const int fd = OpenRegularFile(path, O_RDONLY | (follow_link ? 0 : O_NOFOLLOW), 0);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, static_cast<char*>(buffer) + done, size - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  CloseKeepingErrno(fd);
  return done == size;
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && *home) return home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
         buffer.size() < (1u << 20))
    buffer.resize(buffer.size() * 2);
  return found && found->pw_dir && *found->pw_dir ? std::string(found->pw_dir) : std::string();
}

bool WriteAll(int fd, const void* data, size_t size) {
  const char* at = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, at, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = EIO;
      return false;
    }
    at += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool CopyContent(int in, int out, uint64_t length) {
  // In the kernel where it can. A call that fails before its first byte,
  // whatever the error (EPERM and ENOSYS where a sandbox does not know it,
  // EXDEV across file systems), is not to be had here: the copy goes on
  // through a buffer.
  bool in_kernel = true;
  bool copied_any = false;
  char buffer[1 << 16];
  while (length > 0) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(length, 1 << 30));
    ssize_t n = -1;
    if (in_kernel) {
      n = ::copy_file_range(in, nullptr, out, nullptr, want, 0);
      if (n < 0 && errno != EINTR && !copied_any) {
        in_kernel = false;
        continue;
      }
    } else {
      n = ::read(in, buffer, std::min(want, sizeof buffer));
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    copied_any = true;
    if (!in_kernel && !WriteAll(out, buffer, static_cast<size_t>(n))) return false;
    length -= static_cast<uint64_t>(n);
  }
  return true;
}

namespace {

std::string DirName(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

bool CopyFile(const std::string& from, const std::string& to, bool fail_if_exists) {
  int in = OpenRegularFile(from, O_RDONLY, 0);
  if (in < 0) return false;
  struct stat st {};
  if (::fstat(in, &st) != 0) {
    int e = errno;
    ::close(in);
    errno = e;
    return false;
  }
  struct stat dst {};
  if (::stat(to.c_str(), &dst) == 0) {
    if (dst.st_dev == st.st_dev && dst.st_ino == st.st_ino) {
      ::close(in);
      errno = EINVAL;
      return false;
    }
    if (fail_if_exists) {
      ::close(in);
      errno = EEXIST;
      return false;
    }
  }
  const mode_t mode = (st.st_mode & 07777) | S_IWUSR;
  std::string tmp;
  int out = -1;
  if (fail_if_exists) {
    out = internal::CreateExclusively(to, O_WRONLY, mode, false);
  } else {
    // A name of its own, not the leaf's: a leaf near the 255-byte limit
    // would make the temporary name too long.
    tmp = CreateUniqueFile(DirName(to), ".copy-", ".part");
    if (!tmp.empty())
      out = AboveStandardStreams(::open(tmp.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
  }
  if (out < 0) {
    int e = errno;
    if (!tmp.empty()) ::unlink(tmp.c_str());
    ::close(in);
    errno = e;
    return false;
  }
  bool ok = CopyContent(in, out);
  int e = errno;
  ok = ::fchmod(out, mode) == 0 && ok;
  if (::close(out) != 0 && ok) {
    ok = false;
    e = errno;
  }
  ::close(in);
  const std::string& written = tmp.empty() ? to : tmp;
  if (ok && !tmp.empty() && ::rename(tmp.c_str(), to.c_str()) != 0) {
    ok = false;
    e = errno;
  }
  if (!ok) {
    ::unlink(written.c_str());
    errno = e;
  }
  return ok;
}

bool EmptyFile(const std::string& path, const FileId& expected) {
  // Nothing but the file meant is opened for writing: some devices act on
  // being opened so, and a FIFO would block.
  FileId id;
  if (!IdOfRegularFile(path, &id)) return false;
  if (id != expected) {
    errno = ESTALE;
    return false;
  }
  const int fd = OpenRegularFile(path, O_WRONLY | O_NOFOLLOW, 0);
  if (fd < 0) return false;
  const bool ok = DescriptorIs(fd, &expected) && ::ftruncate(fd, 0) == 0;
  CloseKeepingErrno(fd);
  return ok;
}

bool CopyFileInto(const std::string& from, const std::string& to, const FileId* expected) {
  const int in = OpenRegularFile(from, O_RDONLY, 0);
  if (in < 0) return false;
  const bool ok = CopyOpenFileInto(in, to, expected);
  CloseKeepingErrno(in);
  return ok;
}

int OpenToOverwrite(const std::string& to, const FileId* expected) {
  // Truncated only once the descriptor is known to be the file meant: an
  // O_TRUNC open would empty whatever the name named first.
  const int out = OpenRegularFile(to, O_WRONLY | O_NOFOLLOW, 0);
  if (out < 0) return -1;
  if (!DescriptorIs(out, expected) || ::ftruncate(out, 0) != 0) {
    CloseKeepingErrno(out);
    return -1;
  }
  return out;
}

bool CopyOpenFileInto(int from, const std::string& to, const FileId* expected,
                      uint64_t length) {
  const int out = OpenToOverwrite(to, expected);
  if (out < 0) return false;
  bool ok = CopyContent(from, out, length);
  int e = errno;
  if (::close(out) != 0 && ok) {
    ok = false;
    e = errno;
  }
  errno = e;
  return ok;
}

bool CopyOpenFileToNew(int from, const std::string& to, uint64_t length) {
  // 0600 whatever the umask: SQLite reopens a side file to read and write.
  const int out = internal::CreateExclusively(to, O_WRONLY | O_NOFOLLOW, 0600, true);
  if (out < 0) return false;
  bool ok = CopyContent(from, out, length);
  int e = errno;
  if (::close(out) != 0 && ok) {
    ok = false;
    e = errno;
  }
  errno = e;
  return ok;
}

bool StateOfDescriptor(int fd, FileState* state) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  state->id = internal::IdOf(st);
  state->owner = st.st_uid;
  state->links = st.st_nlink;
  state->size = static_cast<uint64_t>(st.st_size);
  state->modified_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  state->changed_ns = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return true;
}

int OpenToRead(const std::string& path, FileState* state) {
  // A link is refused before it is opened: one to a FIFO would block.
  if (IsSymbolicLink(path)) {
    errno = ELOOP;
    return -1;
  }
  const int fd = OpenRegularFile(path, O_RDONLY | O_NOFOLLOW, 0);
  if (fd >= 0 && !StateOfDescriptor(fd, state)) {
    CloseKeepingErrno(fd);
    return -1;
  }
  return fd;
}


bool MoveNoReplace(const std::string& from, const std::string& to) {
  long r = ::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(),
                     RENAME_NOREPLACE);
  if (r == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
  // The file system refuses the flag: link fails on an existing target, so
  // link + unlink still never replaces. Directories cannot be linked.
  if (IsDirectory(from)) {
    if (FileExists(to)) {
      errno = EEXIST;
      return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
  }
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  if (::unlink(from.c_str()) != 0) {
    int e = errno;
    ::unlink(to.c_str());
    errno = e;
    return false;
  }
  return true;
}

bool RenameReplace(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

namespace {

bool SyncPath(const std::string& path, int flags) {
  const int fd = AboveStandardStreams(::open(path.c_str(), flags | O_CLOEXEC));
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  const int e = errno;
  ::close(fd);
  errno = e;
  return ok;
}

}  // namespace

bool SyncFile(const std::string& path) {
  const int fd = OpenRegularFile(path, O_RDONLY | O_NOFOLLOW, 0);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  CloseKeepingErrno(fd);
  return ok;
}

bool SyncFolder(const std::string& dir) {
  return SyncPath(dir.empty() ? std::string(".") : dir, O_RDONLY | O_DIRECTORY);
}

std::string CreateUniqueFile(const std::string& dir, const std::string& prefix,
                             const std::string& suffix) {
  // CreateOwnerOnlyFile's names and exclusive creation; its descriptor is not kept.
  std::string path;
  const int fd = CreateOwnerOnlyFile(dir, prefix, suffix, &path);
  if (fd < 0) return std::string();
  ::close(fd);
  return path;
}

namespace {
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// Found from where the module really is rather than a path fixed at build
// time, so that a tree installed under any prefix, staged or moved, uses its
// own files; a link to the library does not move the tree.
std::string FindInstalledDataFolder() {
  void* module = LibraryOfAddress(reinterpret_cast<const void*>(&MachineDataFolder));
  if (!module) return std::string();
  char* real = ::realpath(LibraryPath(module).c_str(), nullptr);
  if (!real) return std::string();
  const std::filesystem::path file(real);
  std::free(real);
  std::string folder = (file.parent_path() / KO_MODULE_TO_DATADIR).lexically_normal().string();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

const std::string& InstalledDataFolder() {
  static const std::string folder = FindInstalledDataFolder();
  return folder;
}

// Taken while the module loads: a host may load it by a name relative to the
// folder current at that moment, which it may change afterwards.
[[maybe_unused]] const bool g_data_folder_taken_at_load = !InstalledDataFolder().empty();

}  // namespace

std::string MachineDataFolder() {
  std::string v = Env("ProgramData");
  if (!v.empty()) return v;
  return InstalledDataFolder();
}

std::string UserDataFolder() {
  std::string v = Env("XDG_DATA_HOME");
  if (!v.empty()) return v;
  // Never "/.local/share": without a home there is no user folder.
  const std::string home = HomeFolder();
  return home.empty() ? home : home + "/.local/share";
}

std::string PublicFolder() { return MachineDataFolder(); }

std::string SystemDrive() { return "/"; }

std::string CurrentFolder() {
  char buffer[4096];
  return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

std::string SystemLibraryFolder() { return "/usr/lib"; }

std::string SharedProgramsFolder() { return "/usr/lib"; }

std::string DesktopFolder(bool machine_wide) {
  if (machine_wide) return PublicFolder() + "/Desktop";
  std::string home = HomeFolder();
  return home.empty() ? home : home + "/Desktop";
}

std::string DocumentsFolder() {
  std::string home = HomeFolder();
  return home.empty() ? home : home + "/Documents";
}

std::string AutostartFolder() {
  std::string v = Env("XDG_CONFIG_HOME");
  if (!v.empty()) return v + "/autostart";
  std::string home = HomeFolder();
  return home.empty() ? home : home + "/.config/autostart";
}

namespace {
std::atomic<DebugSink> g_sink{nullptr};
}

void DebugOutput(const char* text) {
  if (!text) text = "";
  if (DebugSink sink = g_sink.load()) {
    sink(text);
    return;
  }
  std::fprintf(stderr, "%s\n", text);
}

DebugSink SetDebugSink(DebugSink sink) { return g_sink.exchange(sink); }

}  // namespace ko_port
