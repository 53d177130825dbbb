// The Linux stand-ins for the Windows services the libraries were designed
// against. Nothing outside src/platform/ includes dlfcn.h, sys/stat.h (for
// attributes) or works out system folders itself: it calls these.
//
// Every function here is safe to call from any thread, never throws, and
// reports failure through its return value (errno is left set where noted).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ko_port {

// ---- Loader (LoadLibraryA / GetProcAddress / FreeLibrary) -----------------

// File extension of a shared library on this platform, without the dot.
const char* SharedLibraryExtension();  // "so"

// dlopen(path, RTLD_NOW | RTLD_LOCAL). Null on failure; LastLoaderError()
// then says why.
void* LoadLibrary(const char* path);
// dlsym; null when the library has no such symbol.
void* FindSymbol(void* library, const char* name);
// dlclose; a null handle is ignored.
void FreeLibrary(void* library);
// The loader's last failure text (dlerror), empty when there is none.
std::string LastLoaderError();
// The system's error behind the calling thread's last LoadLibrary, when it
// failed for want of what the process itself was short of: no descriptor
// (EMFILE, ENFILE) or no memory (ENOMEM) to open the file with; else 0. The
// loader keeps no error number, only its words.
int LastLoaderShortage();

// The host program's own export of `name` (GetModuleHandleA(NULL) +
// GetProcAddress). Null unless the symbol lies in the main program itself:
// a symbol that some loaded library exports does not count.
void* FindHostSymbol(const char* name);
// Load address of the module (program or library) holding `address`
// (dladdr); null when no loaded module holds it.
void* ModuleBase(const void* address);

// ---- File attributes (GetFileAttributesA / SetFileAttributesA) ------------

// Read-only means the owner write bit is clear. False when the file is
// missing, too.
bool IsReadOnly(const std::string& path);
// Sets or clears the owner write bit; false when the file cannot be changed.
bool SetReadOnly(const std::string& path, bool read_only);

// ---- Files -----------------------------------------------------------------

bool FileExists(const std::string& path);      // any kind of file system object
bool IsSymbolicLink(const std::string& path);  // the path itself, not what it names
bool IsRegularFile(const std::string& path);
bool IsDirectory(const std::string& path);
// True when `path` itself (a link is not followed) is an empty regular file.
bool IsEmptyRegularFile(const std::string& path);

// True when both paths name the same existing file (device and inode), so
// two spellings of one file compare equal. False when either is missing.
bool SameFile(const std::string& a, const std::string& b);

// Copies a regular file (CopyFile). Refuses (EINVAL) a destination that is
// the source itself by identity, and an existing destination when
// fail_if_exists. Loops over short reads and writes; on failure removes a
// partial destination it created and leaves an existing one as it was only
// when fail_if_exists (otherwise the copy goes through a temporary file and
// an atomic rename, so the old destination survives a failed copy). The copy
// keeps the source's mode with the owner write bit added.
bool CopyFile(const std::string& from, const std::string& to, bool fail_if_exists);

// Moves without replacing (MoveFile): renameat2(RENAME_NOREPLACE), falling
// back to link + unlink where the file system refuses the flag. EEXIST when
// the target exists, even if it appeared after any earlier check.
bool MoveNoReplace(const std::string& from, const std::string& to);
// Atomic replacing rename (POSIX rename).
bool RenameReplace(const std::string& from, const std::string& to);

// Makes the content of the file `path` itself names durable (open +
// fsync), never through a link there (ELOOP); false when it cannot.
bool SyncFile(const std::string& path);
// Makes the entries of a folder durable, so a rename into it survives a
// crash (open + fsync of the folder); false when it cannot.
bool SyncFolder(const std::string& dir);

// Creates a new, empty file exclusively (O_EXCL) in `dir` whose name starts
// with `prefix` and ends with `suffix`, and returns its path; empty on
// failure. Nothing that existed before is ever opened or replaced.
std::string CreateUniqueFile(const std::string& dir, const std::string& prefix,
                             const std::string& suffix);

// ---- Identity of files (src/platform/port_locks_linux.cpp) -------------------
// What a name names can change at any moment, what a descriptor holds cannot:
// a file is known as itself by its device and inode.

struct FileId {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileId& other) const {
    return device == other.device && inode == other.inode;
  }
  bool operator!=(const FileId& other) const { return !(*this == other); }
};
// The identity of the file open on `fd`; false when it cannot be read.
bool IdOfDescriptor(int fd, FileId* id);
// True when `expected` is null or is the file open on `fd`; false with errno
// set otherwise (ESTALE for another file).
bool DescriptorIs(int fd, const FileId* expected);
// True when `path` itself names the file `id`: a symbolic link there is the
// link, which never matches. False with errno set otherwise: ESTALE where it
// names another file, ELOOP where it is a link, ENOENT where nothing is (a
// folder on the way gone or made a file as well), else the error that kept
// it from being looked at, which says nothing of what it names.
bool NamesFile(const std::string& path, const FileId& id);
// True for NamesFile's errors that say the name holds something else or
// nothing (ESTALE, ELOOP, ENOENT); false for those that kept it unknown.
bool NamesOther(int error);
// The identity of the regular file that `path` itself names, without
// opening it (closing a descriptor of a file would drop the process's SQLite
// locks on it); false with errno set: ELOOP for a link, ENXIO for any other
// kind.
bool IdOfRegularFile(const std::string& path, FileId* id);
// What `path` itself is (a link is not followed): missing, a regular file
// of `owner` that no other name links to, or anything else (a link, a
// hard link to a file named elsewhere too, another user's file, a FIFO).
enum class SideFile { kMissing, kOwnLoneFile, kOther };
SideFile SideFileOf(const std::string& path, uint32_t owner);
// Truncates to no bytes the regular file that `path` itself names, when it is
// the file `expected`: never through a link (ELOOP), never another file
// (ESTALE). False with errno set on failure.
bool EmptyFile(const std::string& path, const FileId& expected);

// Copies the regular file `from` into the existing regular file `to` in
// place: `to` is truncated and rewritten, keeping its inode, mode and any
// locks held on it. `to` is never reached through a link (ELOOP); with
// `expected`, it must be that file (ESTALE), checked on the descriptor
// before anything is written. Loops over short reads and writes; false on
// failure.
bool CopyFileInto(const std::string& from, const std::string& to,
                  const FileId* expected = nullptr);
// What the copies below read when no length is given: up to the end.
constexpr uint64_t kToTheEnd = UINT64_MAX;
// Copies from where `in` stands, up to `length` bytes or its end, to where
// `out` stands: in the kernel where it can, else through a buffer.
bool CopyContent(int in, int out, uint64_t length = kToTheEnd);
// Writes all `size` bytes, over short writes; false with errno set.
bool WriteAll(int fd, const void* data, size_t size);
// Opens the regular file `to` to be written afresh: never through a link
// (ELOOP), with `expected` that very file (ESTALE), emptied only once
// confirmed. -1 with errno set.
int OpenToOverwrite(const std::string& to, const FileId* expected);
// The same from the file open on `from`, read from where its offset stands,
// up to `length` bytes.
bool CopyOpenFileInto(int from, const std::string& to, const FileId* expected,
                      uint64_t length = kToTheEnd);
// Copies the file open on `from`, read from where its offset stands and up
// to `length` bytes, into a new file `to` made exclusively, never through a
// link, with mode 0600 set on its descriptor whatever the umask.
bool CopyOpenFileToNew(int from, const std::string& to, uint64_t length = kToTheEnd);

// What a descriptor shows of a file: which one it is, whose, under how many
// names, and enough to see that it changed.
struct FileState {
  FileId id;
  uint32_t owner = 0;
  uint64_t links = 0;
  uint64_t size = 0;
  int64_t modified_ns = 0;
  int64_t changed_ns = 0;
  bool operator==(const FileState& o) const {
    return id == o.id && owner == o.owner && links == o.links && size == o.size &&
           modified_ns == o.modified_ns && changed_ns == o.changed_ns;
  }
  bool operator!=(const FileState& o) const { return !(*this == o); }
};
// False when it cannot be read.
bool StateOfDescriptor(int fd, FileState* state);
// Opens the regular file `path` itself to read: never through a link at its
// name, never blocking, its state read from the descriptor. -1 with errno
// set: ENOENT when nothing is there, ELOOP for a link, ENXIO for any other
// kind.
int OpenToRead(const std::string& path, FileState* state);

// ---- Working files, permission bits (src/platform/port_locks_linux.cpp) ----
// Usable by the host program too: nothing here depends on the library build.

// `fd` itself when it is above the standard streams (0, 1 and 2), else a
// copy of it there (F_DUPFD_CLOEXEC) with the low one closed: a host may
// have closed its standard streams, and what is written to them (a failure
// report on stderr) must never land in a file opened here. Every open in
// this layer goes through it, as SQLite's own opens keep clear of them too.
// -1 stays -1; -1 with errno set when no higher one can be had (the low
// one closed all the same).
int AboveStandardStreams(int fd);

// Creates a new, empty file exclusively (O_EXCL) in `dir` named `prefix` +
// random letters and digits + `suffix`, with mode 0600 set on its
// descriptor whatever the umask (SQLite reopens it to read and write, and
// a umask such as 0277 would leave its own user no write bit). Returns
// the open descriptor, which keeps the file known as itself (FileId)
// whatever happens to its name, and sets *path; -1 with errno set on
// failure. The descriptor must outlive every SQLite connection to the
// file, as closing any descriptor of a file drops the process's fcntl
// locks on it.
int CreateOwnerOnlyFile(const std::string& dir, const std::string& prefix,
                        const std::string& suffix, std::string* path);
// A new random part of a name, as CreateOwnerOnlyFile puts between prefix
// and suffix.
std::string NewRandomPart();
// True when `text` is what CreateOwnerOnlyFile puts between prefix and
// suffix: 8 lower-case letters or digits, then a number below 1000 written
// without leading zeros.
bool IsRandomNamePart(const std::string& text);
// Closes a descriptor from the functions here; -1 is ignored.
void CloseFile(int fd);
// Removes a file; true when it is gone afterwards (a missing one included).
bool RemoveFile(const std::string& path);

// Owns a descriptor from the functions here and closes it when it goes, so
// that no way out of a scope, an exception's included, leaks it.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { CloseFile(fd_); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Hands the descriptor over, owning none.
  int Release() noexcept {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes the one owned and owns `fd` instead.
  void Reset(int fd = -1) noexcept {
    CloseFile(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// Who owns a file, and its permission bits. An id of kKeepId stands for the
// one the file has (chown's -1).
struct FileAccess {
  static constexpr uint32_t kKeepId = 0xFFFFFFFF;
  unsigned mode = 0;  // 07777
  uint32_t owner = kKeepId;
  uint32_t group = kKeepId;
};
// The access of the file at `path`, links followed; false when it is missing.
bool AccessOf(const std::string& path, FileAccess* access);
// What a program's new file gets: 0666 less the process's umask, read from
// /proc/self/status where it can be (no other thread sees it change).
unsigned NewFilePermissionBits();
// Gives the regular file at `path` (a link is not followed; open + fchown,
// fchmod) the owner and group of `access` where the process may set them,
// else the group alone where it may: not being permitted either is no
// failure. Then the permission bits, set after the owner because a change of
// owner may clear some. False when the file cannot be opened or its bits
// cannot be set, errno set (ENXIO for anything but a regular file). With
// `expected`, the file opened must be that one (ESTALE), so nothing of
// another file changes.
bool SetAccess(const std::string& path, const FileAccess& access,
               const FileId* expected = nullptr);

// ---- A conversion's private folder (src/platform/port_folders_linux.cpp) ---
// What a process may write in a folder that another user may write too is
// reached by descriptor, never through a name that user could change.

// The folder `dir` open for use as a parent (*at calls); links followed, as
// the caller spells it. -1 with errno set.
int OpenFolder(const std::string& dir);
// Creates, in the folder open on `parent_fd`, a new folder named `prefix` +
// NewRandomPart() + `suffix`, exclusively, and holds an exclusive flock on
// it. Its permission bits are set to 0700 on its descriptor and confirmed
// there, whatever the umask or a default ACL gave it, and it must be the
// effective user's. A folder someone else put at its name before it was
// opened is not changed: one with anything in it is left for another name,
// and an empty one not the user's fails as one made so would. A folder made
// here and then given up for another name (its flock taken for a moment by
// someone asking who holds it, say) is removed first while its name still
// names it, empty. Returns the descriptor (held until closed) and sets
// *name; -1 with errno set on failure.
int CreatePrivateFolder(int parent_fd, const std::string& prefix, const std::string& suffix,
                        std::string* name);
// A path that reaches the file open on `fd` whatever happens to its name:
// "/proc/self/fd/N" where /proc shows that file there, else empty.
std::string DescriptorPath(int fd);
// True when nobody but the process's user and root can rename or remove
// entries of the folder open on `fd`, nor the folder itself or any folder
// above it: each is theirs, and no other user may write it, or it is sticky
// and what lies in it on the way down is theirs too.
bool OnlyOwnersMayRenameIn(int fd);
// True when the folder open on `fd` is the user's or root's and no other
// user may write it: nobody else makes or replaces entries in it, whatever
// happens to its name.
bool OnlyOwnersMayWrite(int fd);
// True when nobody but the process's user and root can create entries in
// the folder open on `fd` (no other user may write it, sticky or not), nor
// put another folder in its place (OnlyOwnersMayWrite and
// OnlyOwnersMayRenameIn).
bool OnlyOwnersMayCreateIn(int fd);
// True when nobody but the process's user and root can replace the entry
// `leaf` of the folder open on `fd`: the folder is theirs, and no other user
// may write it, or it is sticky and the entry is theirs too.
bool OnlyOwnersMayReplace(int fd, const std::string& leaf);
// The same for the folder `dir` (links followed); false when it cannot be
// opened.
bool OnlyOwnersMayCreateIn(const std::string& dir);
// Opens `name` in the folder open on `parent_fd` (a link is not followed)
// when it is a private folder of the effective user's as CreatePrivateFolder
// makes them, or as one it was cut short making may be (the umask's bits,
// not yet set to 0700: none for group or others), and takes its flock
// without waiting. -1 otherwise: EPERM for anything else, EWOULDBLOCK while
// its conversion holds it.
int LockUnusedFolder(int parent_fd, const std::string& name);
// Removes every entry but folders from the folder open on `fd`, never
// following a link, then removes the folder from `parent_fd` while `name`
// still names it there. A folder of the user's left before its bits were
// set to 0700 gets them first, so that its entries can be removed. True
// when it is gone.
bool RemovePrivateFolder(int parent_fd, const std::string& name, int fd);
// The names in the folder open on `fd`, without "." and ".."; false when it
// cannot be read.
bool FolderEntriesAt(int fd, std::vector<std::string>* names);

enum class FlockHolder { kNobody, kThisProcess, kAnotherProcess };
// Who holds the folder `dir` (links followed) as a conversion holds its
// private folder: a folder with exactly 0700, the effective user's or
// root's, held with an flock. With `name`, the folder above it must name it
// so, as its descriptor finds it there: which names a conversion gives its
// folders is for the caller to say, as `flock DIR command` holds any folder
// at all. This process is found among its own descriptors (by /proc where
// it is mounted), any other by a shared lock tried for a moment. kNobody for
// anything else. *error, when given, is 0, or the error that kept `dir`
// from being opened where it says nothing of what is there (EIO, no
// descriptor left): a folder that may be held all the same.
FlockHolder HolderOfFolder(const std::string& dir, const std::string& name = std::string(),
                           int* error = nullptr);

// ---- Kinds of file; regular files only where a file is meant --------------

enum class FileKind { kMissing, kRegular, kDirectory, kOther };
// What the path names, following symbolic links (stat), so that a link
// answers for its target and a dangling link is kMissing. kOther: a FIFO,
// device or socket.
FileKind KindOf(const std::string& path);
// open(path, flags | O_CLOEXEC, mode) of a regular file only, never blocking:
// opening or reading a FIFO or device can block for ever. The kind is checked
// before opening and again on the descriptor, which is opened non-blocking
// and made blocking again. -1 on failure with errno set: EISDIR for a
// folder, ENXIO for any other kind that is not a regular file.
int OpenRegularFile(const std::string& path, int flags, unsigned mode);
// Reads the first `size` bytes of the regular file `path` into `buffer`,
// through OpenRegularFile (never blocking, the kind checked on the
// descriptor), never through a link at `path` itself unless
// `follow_link`. False when the file is shorter or cannot be read.
bool ReadFileStart(const std::string& path, bool follow_link, void* buffer, size_t size);
// The user's home folder: $HOME when set and not empty, else the password
// database's entry for the real user (getpwuid_r); empty when neither.
std::string HomeFolder();

// ---- Folders (SHGetFolderPathW, GetTempPathW, environment) ----------------

// Machine-wide application-data folder (CSIDL_COMMON_APPDATA): $ProgramData
// when set and not empty, else the data folder of the installed tree that
// holds the module this code was loaded with (found by its address when it
// loads, links resolved; KO_MODULE_TO_DATADIR leads from the module's folder
// there). Empty when the module's file cannot be found.
std::string MachineDataFolder();
// Per-user application-data folder: $XDG_DATA_HOME, else
// HomeFolder()/.local/share; empty when there is no home folder.
std::string UserDataFolder();
// %public%: the machine-wide folder.
std::string PublicFolder();
// SystemDrive: the root, "/".
std::string SystemDrive();
// GetTempPathW, in SQLite's order: the first of $SQLITE_TMPDIR, $TMPDIR,
// /var/tmp, /usr/tmp and /tmp that is a folder the effective user may write
// and search, else "." (the current folder, usable or not); no trailing '/'.
// Usable by the host program too (src/platform/port_temp_folder_linux.cpp).
std::string TempFolder();
// The process's current folder (getcwd); empty when it cannot be read.
std::string CurrentFolder();
// CSIDL_SYSTEM: the folder of the system's shared libraries, "/usr/lib".
std::string SystemLibraryFolder();
// CSIDL_PROGRAM_FILES_COMMON: components shared by programs, "/usr/lib".
std::string SharedProgramsFolder();
// CSIDL_DESKTOPDIRECTORY: HomeFolder()/Desktop; CSIDL_COMMON_DESKTOPDIRECTORY
// (machine_wide): the public folder's "Desktop". Empty without a home.
std::string DesktopFolder(bool machine_wide);
// CSIDL_PERSONAL: HomeFolder()/Documents (empty without a home).
std::string DocumentsFolder();
// CSIDL_STARTUP: $XDG_CONFIG_HOME/autostart, else HomeFolder()/.config/autostart.
std::string AutostartFolder();

// ---- Debugger output (OutputDebugStringA) ----------------------------------

using DebugSink = void (*)(const char* line);
// Writes the text as one line on stderr, or to the sink a test installed.
void DebugOutput(const char* text);
// Replaces the sink (null restores stderr); returns the previous one.
DebugSink SetDebugSink(DebugSink sink);

// ---- Threads (_beginthreadex, WaitForSingleObject, TerminateThread, TLS) ---

// The calling thread's system id (gettid); never 0.
uint64_t CurrentThreadId();
// Starts a joinable thread running entry(argument) with the default stack
// (pthread_create); false when it cannot be started. *thread: its handle.
bool StartThread(void* (*entry)(void*), void* argument, uint64_t* thread);
// Waits for the thread to end and reclaims it (pthread_join). Exactly one of
// JoinThread and DetachThread, once, for every started thread.
void JoinThread(uint64_t thread);
// Lets the system reclaim the thread when it ends (pthread_detach).
void DetachThread(uint64_t thread);
// Asks a thread that has not been reclaimed to end at its next cancellation
// point (a sleep, a wait, blocking I/O), unwinding its stack so destructors
// run (pthread_cancel); false when refused.
bool CancelThread(uint64_t thread);
// Names the thread for debuggers and /proc (pthread_setname_np), the name cut
// to the system's 15 bytes; false when refused.
bool SetThreadName(uint64_t thread, const char* name);
// Sets the calling thread's niceness to the process's own plus `delta`,
// clamped to the system's range; false when refused (raising the priority
// needs privilege).
bool SetCurrentThreadNiceDelta(int delta);

// Runs `work` to its end in a short-lived thread with a descriptor table of
// its own, and rethrows what it throws. The table holds only `keep` (and the
// standard streams) of the process's descriptors; where close_range is
// refused and /proc is absent, copies of them all, closed as the thread
// ends, so a pipe or flock the host closes meanwhile stays open until then.
// POSIX locks belong to the table that took them: what `work` opens, locks
// and closes never drops a lock the host's own SQLite holds on the same
// file, as a close in the process's table would, and no copy of the host's
// descriptors outlives its call.
// False, `work` not run, where no such thread can be had, errno saying
// why: EAGAIN when no thread may start, the system's refusal of the table
// (close_range and unshare, as sandboxes do) otherwise.
bool RunApart(const std::function<void()>& work, int keep);

// RunApart's thread kept for as long as the object: what work run on it
// opens and locks stays open and locked, in its table, until the thread
// ends. A descriptor opened there means nothing in any other thread: it
// must be closed there too, by work run on it before it ends.
class ApartThread {
 public:
  ApartThread();
  ~ApartThread();  // ends the thread; its table goes with it
  ApartThread(const ApartThread&) = delete;
  ApartThread& operator=(const ApartThread&) = delete;

  // Starts the thread, its table holding only `keep` of the process's
  // descriptors. False, errno set, as RunApart.
  bool Start(int keep);
  // Runs `work` on the started thread to its end, and rethrows what it
  // throws.
  void Run(const std::function<void()>& work);

 private:
  struct State;
  State* state_;
};

// Thread-local slots (TlsAlloc, TlsGetValue, TlsSetValue, TlsFree): pthread
// keys without destructors. A key is never 0xFFFFFFFF. False when the
// process has no key left.
bool AllocThreadSlot(uint32_t* key);
void FreeThreadSlot(uint32_t key);
void* GetThreadSlot(uint32_t key);   // null when never set on this thread
bool SetThreadSlot(uint32_t key, void* value);

// ---- Processes, modules, memory, desktop (toolhelp, psapi, shell) ---------

int32_t CurrentProcessId();  // getpid
// Full file name of the running program (/proc/self/exe); "" when unreadable.
std::string ExecutablePath();
// File name of a library handle from LoadLibrary or LibraryOfAddress
// (dlinfo); the running program's for null or for the program's own handle.
// "" when unknown.
std::string LibraryPath(void* library);
// The loaded module (program or library) holding `address`, as the handle
// dlopen gives for it, without adding a reference (glibc's handles are its
// link maps); null when no loaded module holds the address.
void* LibraryOfAddress(const void* address);
// Executable file names (no folder) of the running processes (/proc): each
// process's exe link, else its kernel name (15 bytes) where the link cannot
// be read. Empty when /proc cannot be read.
std::vector<std::string> RunningProgramNames();
// Opens a file, folder or URL with the desktop's handler: runs "xdg-open"
// found on PATH with the target as its only argument (no shell) and waits
// for it. 0 on success, else an errno value: why it could not start, ENOENT
// when the opener reports the target missing, EIO for its other failures.
int OpenWithDesktop(const std::string& target);

// GlobalMemoryStatusEx: bytes, from /proc/meminfo, /proc/self/status and
// the address-space limit.
struct MemoryStatus {
  uint64_t physical_total = 0;      // MemTotal
  uint64_t physical_available = 0;  // MemAvailable
  uint64_t commit_total = 0;        // what can be committed: RAM and swap
  uint64_t commit_available = 0;    // MemAvailable + SwapFree
  uint64_t virtual_total = 0;       // RLIMIT_AS, else the user address range
  uint64_t virtual_available = 0;   // virtual_total - VmSize
};
// False when the figures cannot be read.
bool ReadMemoryStatus(MemoryStatus* status);

}  // namespace ko_port
