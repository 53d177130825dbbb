/*
 * Carries out the file operations on POSIX descriptors and Boost.Filesystem. An open-file handle
 * is the descriptor number stored in the pointer itself, and all bits set marks it invalid, which
 * each handle operation checks first. Path operations act on the text inside a path reference and
 * turn errno values and path-library errors into catalogue codes. Folder listing hands out a heap
 * iterator that ends with -1029 or must be disposed; the WCStPath forms return the path object's
 * refusal code before any file-system call.
 */
#include "utilities/fm/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <cerrno>
#include <cstdint>
#include <new>

#include "platform/port.h"
#include "utilities/errors/error_codes.h"
#include "utilities/fm/path.h"
#include "utilities/fm/path_internal.h"
#include "utilities/memory/memory_block.h"

namespace KO_UTIL_NS {
namespace FM {

namespace bfs = boost::filesystem;
using detail::Text;

namespace {

// Descriptor 0 becomes a null-valued but valid handle, so handles are tested with
// IsValidOpenFileRef, never against null.
int Fd(WTOpenFileType* file) { return static_cast<int>(reinterpret_cast<intptr_t>(file)); }

WTOpenFileType* Handle(int fd) { return reinterpret_cast<WTOpenFileType*>(static_cast<intptr_t>(fd)); }

int32_t SystemError() { return ConvertErrorErrno(errno); }

// A path-library failure as a code; a failure whose kind maps to 0 is -1.
int32_t PathFailure(const boost::system::error_code& ec) {
  const int32_t code = detail::PathErrorCode(ec.value());
  return code ? code : eGenericErr;
}

// Reads until n bytes arrived; a short file is a read failure.
int32_t ReadFully(int fd, char* buffer, size_t n, size_t& done) {
  done = 0;
  // done counts bytes already in place, so a retry after EINTR resumes there; a zero read means
  // the file ended before n bytes.
  while (done < n) {
    const ssize_t r = ::read(fd, buffer + done, n - done);
    if (r < 0) {
      if (errno == EINTR) continue;
      return SystemError();
    }
    if (r == 0) return eFMReadFailed;
    done += static_cast<size_t>(r);
  }
  return eNoErr;
}

int AccessFlags(WEPermitions access) {
  switch (access) {
    case eReadPerm: return O_RDONLY;
    case eWritePerm: return O_WRONLY;
    case eReadWritePerm: return O_RDWR;
  }
  return -1;
}

// Where a regular file is meant, a folder or a FIFO, device or socket is
// refused for what it is (see ko_port::OpenRegularFile).
int32_t OpenFailure() {
  if (errno == EISDIR) return eFMIsAFolder;
  if (errno == ENXIO) return eFMIsNotAFile;
  return SystemError();
}

int32_t Opened(int fd, WEPermitions access, WTOpenFileType*& out) {
  if (fd < 0) return OpenFailure();
  // Write access appends by moving the cursor to the end; read-write keeps it at 0. On a failed
  // seek the descriptor is closed here, as out is never set.
  if (access == eWritePerm && ::lseek(fd, 0, SEEK_END) < 0) {
    const int32_t err = SystemError();
    ::close(fd);
    return err;
  }
  out = Handle(fd);
  return eNoErr;
}

bool Exists(const std::string& path) { return ko_port::FileExists(path); }

}  // namespace

// ---- Open files ----

WTOpenFileType* GetInvalidOpenFileRef() { return reinterpret_cast<WTOpenFileType*>(~uintptr_t(0)); }

bool IsValidOpenFileRef(WTOpenFileType* file) { return file != GetInvalidOpenFileRef(); }

int32_t OpenFile(WTPathType* path, WEPermitions access, WTOpenFileType*& out) {
  // Reset first, so every failure leaves the invalid handle in out, never a stale one.
  out = GetInvalidOpenFileRef();
  if (!path) return eMemNullPointer;
  const int flags = AccessFlags(access);
  if (flags < 0) return eFMWrongParameters;
  // Without O_CREAT the mode is unused and a missing file fails.
  return Opened(ko_port::OpenRegularFile(path->text, flags, 0), access, out);
}

int32_t CreateAFile(WTPathType* path, WECreateFlags create, WEPermitions access,
                    WTOpenFileType*& out, unsigned short mode) {
  out = GetInvalidOpenFileRef();
  if (!path) return eMemNullPointer;
  int flags = AccessFlags(access);
  if (flags < 0) return eFMWrongParameters;
  switch (create) {
    case eOpenOrCreate: flags |= O_CREAT; break;
    case eCreateNew: flags |= O_CREAT | O_EXCL; break;
    case eCreateAlways: flags |= O_CREAT | O_TRUNC; break;
    default: return eFMWrongParameters;
  }
  // "logs/a.txt" has parent "logs", made with its own missing parents; bare "a.txt" has an empty
  // parent and skips this. Folders made here remain if the open fails.
  WTPathType parent{bfs::path(path->text).parent_path().string()};
  if (!parent.text.empty() && parent.text != path->text) {
    const int32_t err = CreateFolder(&parent);
    if (err) return err;
  }
  return Opened(ko_port::OpenRegularFile(path->text, flags, mode), access, out);
}

int32_t CloseFile(WTOpenFileType*& file) {
  if (!IsValidOpenFileRef(file)) return eFMIllegalOpenFileRef;
  ::close(Fd(file));
  // Resetting the caller's handle makes a second close give -1026 rather than close a reused
  // descriptor number.
  file = GetInvalidOpenFileRef();
  return eNoErr;
}

int32_t ReadFromFile(WTOpenFileType* file, void* buffer, size_t n, size_t& read) {
  read = 0;
  if (!IsValidOpenFileRef(file)) return eFMIllegalOpenFileRef;
  // One call: fewer than n bytes is still success, and read is 0 at end of file.
  const ssize_t r = ::read(Fd(file), buffer, n);
  if (r < 0) return SystemError();
  read = static_cast<size_t>(r);
  return eNoErr;
}

int32_t WriteToFile(WTOpenFileType* file, const void* buffer, size_t n, size_t& written) {
  written = 0;
  if (!IsValidOpenFileRef(file)) return eFMIllegalOpenFileRef;
  const ssize_t w = ::write(Fd(file), buffer, n);
  if (w < 0) return SystemError();
  written = static_cast<size_t>(w);
  return eNoErr;
}

int32_t GetFileCursor(WTOpenFileType* file, int64_t& position) {
  if (!IsValidOpenFileRef(file)) return eFMIllegalOpenFileRef;
  const off_t at = ::lseek(Fd(file), 0, SEEK_CUR);
  if (at < 0) return SystemError();
  position = static_cast<int64_t>(at);
  return eNoErr;
}

int32_t SetFileCursor(WTOpenFileType* file, int64_t distance, WEPositionMode mode) {
  if (!IsValidOpenFileRef(file)) return eFMIllegalOpenFileRef;
  int whence;
  switch (mode) {
    case eFromStart: whence = SEEK_SET; break;
    case eFromCurrent: whence = SEEK_CUR; break;
    case eFromEnd: whence = SEEK_END; break;
    default: return eFMWrongParameters;
  }
  if (::lseek(Fd(file), static_cast<off_t>(distance), whence) < 0) return SystemError();
  return eNoErr;
}

int32_t GetFileSizeFromOpenFileRef(WTOpenFileType* file, uint64_t& size) {
  if (!IsValidOpenFileRef(file)) return eFMIllegalOpenFileRef;
  const int fd = Fd(file);
  // Size comes from seeking to the end, then the cursor is put back: cursor 40 in a 100-byte file
  // gives size 100, cursor still 40.
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  const off_t end = at < 0 ? -1 : ::lseek(fd, 0, SEEK_END);
  if (at < 0 || end < 0) return SystemError();
  ::lseek(fd, at, SEEK_SET);
  size = static_cast<uint64_t>(end);
  return eNoErr;
}

int32_t SetFileSize(WTOpenFileType* file, uint64_t size) {
  if (!IsValidOpenFileRef(file)) return eFMIllegalOpenFileRef;
  const int fd = Fd(file);
  // The cursor moves first, so on success it sits at the new end; a larger size extends the file
  // with zero bytes.
  if (::lseek(fd, static_cast<off_t>(size), SEEK_SET) < 0) return SystemError();
  if (::ftruncate(fd, static_cast<off_t>(size)) != 0) return SystemError();
  return eNoErr;
}

int32_t FlushFileBuffers(WTOpenFileType* file) {
  if (!IsValidOpenFileRef(file)) return eFMIllegalOpenFileRef;
  // EINVAL marks a descriptor that cannot be synced and is not a failure.
  if (::fsync(Fd(file)) != 0 && errno != EINVAL) return SystemError();
  return eNoErr;
}

int32_t ReadTheWholeFile(WTOpenFileType* file, Utils::WCStMemObj& block) {
  if (!IsValidOpenFileRef(file)) return eFMIllegalOpenFileRef;
  uint64_t size = 0;
  int32_t err = GetFileSizeFromOpenFileRef(file, size);
  if (err) return err;
  err = block.ResizePtr(static_cast<size_t>(size));
  if (err) return err;
  if (block.Empty()) return eMemNewFailed;
  // Reading starts at offset 0 whatever the cursor was, and success leaves the cursor at the end.
  err = SetFileCursor(file, 0, eFromStart);
  if (err) return err;
  size_t done = 0;
  err = ReadFully(Fd(file), static_cast<char*>(block.GetPtr()), block.GetPtrSize(), done);
  if (err) block.ResizePtr(done);  // never hand out padding as file content
  return err;
}

// ---- File-system objects ----

// Both follow links, so a dangling link neither exists nor is a file: one
// answer for the thing the path leads to.
bool DoesFileExist(WTPathType* path) {
  return path && ko_port::KindOf(path->text) != ko_port::FileKind::kMissing;
}

bool IsFile(WTPathType* path) {
  return IsValid(path) && ko_port::KindOf(path->text) == ko_port::FileKind::kRegular;
}

bool IsFolder(WTPathType* path) { return IsValid(path) && ko_port::IsDirectory(path->text); }

bool IsSameFile(WTPathType* a, WTPathType* b) {
  return a && b && ko_port::SameFile(a->text, b->text);
}

bool IsWritable(WTPathType* path) {
  if (!path) return false;
  // Tested by really opening for writing, without O_CREAT: a missing file or a folder gives false.
  const int fd = ko_port::OpenRegularFile(path->text, O_WRONLY, 0);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

int32_t IsLocked(WTPathType* path, bool& locked) {
  locked = false;
  if (!path) return eMemNullPointer;
  if (!Exists(path->text)) return eFMFileNotFound;
  locked = ko_port::IsReadOnly(path->text);
  return eNoErr;
}

int32_t GetPermissions(WTPathType* path, int& bits) {
  if (!IsValid(path) || !Exists(path->text)) return eFMFileNotFound;
  boost::system::error_code ec;
  const bfs::file_status st = bfs::status(path->text, ec);
  if (ec) return PathFailure(ec);
  // Keeps the twelve permission bits, set-id and sticky included: rw-r--r-- reads as 0644.
  bits = static_cast<int>(st.permissions()) & 07777;
  return eNoErr;
}

int32_t GetFileSizeFromPathRef(WTPathType* path, uint64_t& size) {
  size = 0;
  // Only regular files have a size here; a folder or missing path gives -1020.
  if (!IsFile(path)) return eFMIsNotAFile;
  boost::system::error_code ec;
  const uintmax_t n = bfs::file_size(path->text, ec);
  if (ec) return PathFailure(ec);
  size = static_cast<uint64_t>(n);
  return eNoErr;
}

int32_t GetFileLastWriteTimeFromPathRef(WTPathType* path, int64_t& time) {
  time = 0;
  if (!path) return eMemNullPointer;
  boost::system::error_code ec;
  const std::time_t t = bfs::last_write_time(path->text, ec);
  if (ec) return PathFailure(ec);
  time = static_cast<int64_t>(t);
  return eNoErr;
}

int32_t CreateFolder(WTPathType* path) {
  if (!IsValid(path)) return eFMFileNotFound;
  // An existing folder is success, so creating twice is harmless; a file in the way gives -1018.
  if (Exists(path->text)) return ko_port::IsDirectory(path->text) ? eNoErr : eFMIsNotAFolder;
  const bfs::path p(path->text);
  // Parents first, top down: "a/b/c" creates "a", then "a/b", then "a/b/c"; the parent-equals-self
  // test stops at the root.
  if (p.has_parent_path() && p.parent_path() != p) {
    WTPathType parent{p.parent_path().string()};
    const int32_t err = CreateFolder(&parent);
    if (err) return err;
  }
  boost::system::error_code ec;
  bfs::create_directory(p, ec);
  // A failure with the folder now present means another process made it meanwhile, which counts as
  // success.
  if (ec) return ko_port::IsDirectory(path->text) ? eNoErr : PathFailure(ec);
  return eNoErr;
}

int32_t DeleteFileSystemObject(WTPathType* path) {
  if (!path) return eMemNullPointer;
  boost::system::error_code ec;
  // remove answers false when nothing was there, so a missing path gives -1022, as does a
  // non-empty folder.
  return bfs::remove(path->text, ec) && !ec ? eNoErr : eFMDeleteFailed;
}

int32_t DeleteFileSystemObjectRecursively(WTPathType* path) {
  if (!path) return eMemNullPointer;
  boost::system::error_code ec;
  const uintmax_t n = bfs::remove_all(path->text, ec);
  // remove_all counts what it removed: 0 for a missing path, all bits set on error, both -1022.
  return n > 0 && n != static_cast<uintmax_t>(-1) ? eNoErr : eFMDeleteFailed;
}

int32_t DuplicateFile(WTPathType* source, WTPathType* target, WECreateFlags flags) {
  if (!target) return eMemNullPointer;
  WTPathType destination{target->text};
  // Copying into a folder keeps the source's name: "/x/a.txt" into folder "/y" gives "/y/a.txt".
  if (source && IsFolder(target)) {
    destination.text = (bfs::path(target->text) / bfs::path(source->text).filename()).string();
  }
  if (!DoesFileExist(source)) return eFMFileNotFound;
  if (!IsFile(source)) return eFMIsNotAFile;  // a FIFO or device would block the copy
  const bool exists = Exists(destination.text);
  if (exists && flags == eCreateNew) return eFMFileAllreadyExists;
  // Identity, not text: another name for the source must not be truncated.
  if (IsSamePath(source, &destination) || (exists && ko_port::SameFile(source->text, destination.text)))
    return eFMSamePath;
  if (!ko_port::CopyFile(source->text, destination.text, flags == eCreateNew))
    return errno == EINVAL ? eFMSamePath : SystemError();
  return eNoErr;
}

int32_t MoveFileSystemObject(WTPathType* source, WTPathType* target) {
  if (!source || !Exists(source->text)) return eFMFileNotFound;
  if (target && Exists(target->text)) return eFMFileAllreadyExists;
  if (!IsValid(target)) return eFMIllegalPathRef;
  if (!ko_port::MoveNoReplace(source->text, target->text)) {
    // A move errno goes through the path-error mapping; a kind mapping to 0 becomes -1, so it
    // never reads as success.
    const int32_t code = detail::PathErrorCode(errno);
    return code ? code : eGenericErr;
  }
  return eNoErr;
}

int32_t FindFirstFolderItem(WTPathType* folder, void*& iterator, WTPathType*& item) {
  iterator = nullptr;
  if (!IsFolder(folder)) return eFMIsNotAFolder;
  boost::system::error_code ec;
  // The caller owns this heap iterator through the opaque pointer until FindNextFolderItem returns
  // -1029 or DisposeFolderIterator is called.
  auto* it = new (std::nothrow) bfs::directory_iterator(folder->text, ec);
  if (!it) return eMemOutOfMemory;
  if (ec) {
    delete it;
    return PathFailure(ec);
  }
  // An empty folder ends at once with -1029, iterator null and no item, leaving nothing to
  // dispose.
  if (*it == bfs::directory_iterator()) {
    delete it;
    return eFMEndOfFolder;
  }
  iterator = it;
  // Each item is a new path reference for the caller to dispose; "." and ".." are never listed.
  item = new WTPathType{(*it)->path().string()};
  return eNoErr;
}

int32_t FindNextFolderItem(void*& iterator, WTPathType*& item) {
  auto* it = static_cast<bfs::directory_iterator*>(iterator);
  if (!it) return eFMEndOfFolder;
  boost::system::error_code ec;
  it->increment(ec);
  // A failed step counts as the end; the iterator is freed and nulled here, so a later
  // DisposeFolderIterator is harmless.
  if (ec || *it == bfs::directory_iterator()) {
    DisposeFolderIterator(iterator);
    return eFMEndOfFolder;
  }
  item = new WTPathType{(*it)->path().string()};
  return eNoErr;
}

int32_t DisposeFolderIterator(void*& iterator) {
  delete static_cast<bfs::directory_iterator*>(iterator);
  iterator = nullptr;
  return eNoErr;
}

int32_t CreateTempFile(WTPathType* folder, WTOpenFileType*& file, WTPathType*& path) {
  file = GetInvalidOpenFileRef();
  path = nullptr;
  int32_t err = CreateFolder(folder);
  if (err) return err;
  const std::string name = ko_port::CreateUniqueFile(folder->text, "WS", "");
  // An empty name means the unique file could not be made; errno holds the cause.
  if (name.empty()) return SystemError();
  // path is allocated before opening, so after a failed open the caller still gets a path to
  // dispose.
  err = CreatePathRefFromString(name.c_str(), path, true);
  if (err) return err;
  return CreateAFile(path, eCreateAlways, eReadWritePerm, file, 0644);
}

int32_t CreateTempFile(WTOpenFileType*& file, WTPathType*& path) {
  WTPathType* folder = nullptr;
  file = GetInvalidOpenFileRef();
  path = nullptr;
  int32_t err = CreateSystemFolderPathRef(eUserDomain, eTemporaryFolder, folder);
  if (!err) err = CreateTempFile(folder, file, path);
  // The temporary folder reference is released whether or not the file was made.
  DisposePathRef(folder);
  return err;
}

// ---- Shortcuts ----

namespace {

std::string WithLinkExtension(const std::string& text) {
  WTPathType ref{text};
  WCFixedString<255> ext;
  GetExtension(&ref, ext);
  // "doc" becomes "doc.lnk"; "doc.lnk" stays.
  return ext.compare("lnk") == 0 ? text : text + ".lnk";
}

}  // namespace

int32_t ResolveWinShortcut(WTPathType* link, WTPathType*& target) {
  if (!link) return eMemNullPointer;
  const std::string text = WithLinkExtension(link->text);
  if (!Exists(text)) return eFMFileNotFound;
  boost::system::error_code ec;
  bfs::path to = bfs::read_symlink(text, ec);
  if (ec || to.empty()) return eGenericErr;
  // A relative target is read from the link's folder: "/a/s.lnk" pointing to "b" gives "/a/b".
  if (to.is_relative()) to = bfs::path(text).parent_path() / to;
  return CreatePathRefFromString(to.string().c_str(), target, true);
}

bool IsWinShortcut(WTPathType* path) {
  if (!IsValid(path)) return false;
  WCFixedString<255> ext;
  // Here the given name itself must end in "lnk", and the link must resolve; the target is only
  // probed, then freed.
  if (std::string(GetExtension(path, ext)) != "lnk" || !Exists(path->text)) return false;
  WTPathType* target = nullptr;
  const bool ok = ResolveWinShortcut(path, target) == eNoErr;
  DisposePathRef(target);
  return ok;
}

bool IsFileSystemLink(WTPathType* path) { return IsWinShortcut(path); }

int32_t ResolveFileSystemLink(WTPathType* path, WTPathType*& target) {
  if (!IsWinShortcut(path)) return eFMIsNoAFileSystemLink;
  return ResolveWinShortcut(path, target);
}

int32_t CreateFileSystemLink(WTPathType* target, WECreateFlags, WTPathType*& link, const char*) {
  if (!target || !link) return eMemNullPointer;
  const std::string text = WithLinkExtension(link->text);
  // A name lacking the extension swaps the caller's reference for a new one ending in ".lnk" and
  // disposes the old, so link changes.
  if (text != link->text) {
    WTPathType* renamed = nullptr;
    const int32_t err = CreatePathRefFromString(text.c_str(), renamed, false);
    if (err) return err;
    DisposePathRef(link);
    link = renamed;
  }
  boost::system::error_code ec;
  // The target text is stored as given; a relative one is later resolved against the link's
  // folder.
  bfs::create_symlink(target->text, link->text, ec);
  return ec ? PathFailure(ec) : eNoErr;
}

// ---- Forms on path objects ----

int32_t CreateFolder(const WCStPath& path) {
  // A path refused at construction has no reference, so its own code, such as -1024, comes back
  // first.
  if (const int32_t refused = detail::TooLongCode(path)) return refused;
  return CreateFolder(path.GetPathRef());
}

int32_t DeleteFileSystemObject(const WCStPath& path) {
  if (const int32_t refused = detail::TooLongCode(path)) return refused;
  return DeleteFileSystemObject(path.GetPathRef());
}

int32_t DeleteFileSystemObjectRecursively(const WCStPath& path) {
  if (const int32_t refused = detail::TooLongCode(path)) return refused;
  return DeleteFileSystemObjectRecursively(path.GetPathRef());
}

int32_t DuplicateFile(const WCStPath& source, const WCStPath& target, WECreateFlags flags) {
  if (const int32_t refused = detail::TooLongCode(source)) return refused;
  if (const int32_t refused = detail::TooLongCode(target)) return refused;
  return DuplicateFile(source.GetPathRef(), target.GetPathRef(), flags);
}

int32_t MoveFileSystemObject(const WCStPath& source, const WCStPath& target) {
  if (const int32_t refused = detail::TooLongCode(source)) return refused;
  if (const int32_t refused = detail::TooLongCode(target)) return refused;
  return MoveFileSystemObject(source.GetPathRef(), target.GetPathRef());
}

}  // namespace FM
}  // namespace KO_UTIL_NS
