#include "common/source_main_file.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "common/source_lock.h"

namespace source_main_file {
namespace {

class ThroughSqlite : public MainFile {
 public:
  ThroughSqlite(sqlite3_vfs* vfs, sqlite3_filename name) : vfs_(vfs), name_(name) {
    file_ = static_cast<sqlite3_file*>(std::calloc(1, static_cast<size_t>(vfs->szOsFile)));
  }
  ~ThroughSqlite() override {
    if (open_) {
      Unlock();
      file_->pMethods->xClose(file_);
    }
    std::free(file_);
    sqlite3_free_filename(name_);
  }

  bool Open() {
    if (!file_ || !name_) {
      errno = ENOMEM;
      return false;
    }
    int out_flags = 0;
    errno = 0;
    const int rc = vfs_->xOpen(vfs_, name_, file_, SQLITE_OPEN_READONLY | SQLITE_OPEN_MAIN_DB,
                               &out_flags);
    // The VFS closes what it opened when xOpen fails, and sets no methods.
    open_ = rc == SQLITE_OK && file_->pMethods;
    if (!open_ && errno == 0) errno = EIO;
    return open_;
  }

  bool LockShared(int wait_ms) override {
    return source_lock::RetryWhileBusy(wait_ms, [this](int* error) {
      errno = 0;
      const int rc = file_->pMethods->xLock(file_, SQLITE_LOCK_SHARED);
      if (rc == SQLITE_OK) {
        locked_ = true;
        return true;
      }
      *error = rc == SQLITE_BUSY ? EAGAIN : errno != 0 ? errno : EIO;
      return false;
    });
  }

  void Unlock() override {
    if (locked_) file_->pMethods->xUnlock(file_, SQLITE_LOCK_NONE);
    locked_ = false;
  }

  bool WriterHoldsReserved() override {
    int reserved = 0;
    return file_->pMethods->xCheckReservedLock(file_, &reserved) == SQLITE_OK && reserved != 0;
  }

  bool Size(uint64_t* size) override {
    sqlite3_int64 value = 0;
    errno = 0;
    if (file_->pMethods->xFileSize(file_, &value) != SQLITE_OK || value < 0) {
      if (errno == 0) errno = EIO;
      return false;
    }
    *size = static_cast<uint64_t>(value);
    return true;
  }

  bool Read(void* buffer, size_t size, uint64_t offset) override {
    errno = 0;
    const int rc = file_->pMethods->xRead(file_, buffer, static_cast<int>(size),
                                          static_cast<sqlite3_int64>(offset));
    if (rc == SQLITE_OK) return true;
    if (errno == 0) errno = rc == SQLITE_IOERR_SHORT_READ ? ESTALE : EIO;
    return false;
  }

  bool StillAtItsName() override {
    return StillAtName(
        [this](int* moved) {
          return file_->pMethods->xFileControl(file_, SQLITE_FCNTL_HAS_MOVED, moved) == SQLITE_OK;
        },
        name_);
  }

  bool CopyTo(int out, uint64_t offset, uint64_t length) override {
    // A buffer that stays in the cache copies as fast as the kernel does.
    std::vector<char> buffer(256 << 10);
    const uint64_t end = offset + length;
    for (uint64_t at = offset; at < end;) {
      const size_t part = static_cast<size_t>(std::min<uint64_t>(buffer.size(), end - at));
      if (!Read(buffer.data(), part, at) || !ko_port::WriteAll(out, buffer.data(), part))
        return false;
      at += part;
    }
    return true;
  }

 private:
  sqlite3_vfs* vfs_;
  sqlite3_filename name_;
  sqlite3_file* file_ = nullptr;
  bool open_ = false;
  bool locked_ = false;
};

class Raw : public MainFile {
 public:
  explicit Raw(ko_port::UniqueFd fd) : fd_(std::move(fd)) {}
  ~Raw() override { Unlock(); }

  bool LockShared(int wait_ms) override {
    locked_ = source_lock::TakeShared(fd_.get(), wait_ms);
    return locked_;
  }

  void Unlock() override {
    if (locked_) source_lock::ReleaseShared(fd_.get());
    locked_ = false;
  }

  bool WriterHoldsReserved() override { return source_lock::WriterHoldsReserved(fd_.get()); }

  bool Size(uint64_t* size) override {
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0) return false;
    *size = static_cast<uint64_t>(st.st_size);
    return true;
  }

  bool Read(void* buffer, size_t size, uint64_t offset) override {
    size_t done = 0;
    while (done < size) {
      const ssize_t n = ::pread(fd_.get(), static_cast<char*>(buffer) + done, size - done,
                                static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      if (n == 0) {
        errno = ESTALE;
        return false;
      }
      done += static_cast<size_t>(n);
    }
    return true;
  }

  bool CopyTo(int out, uint64_t offset, uint64_t length) override {
    const off_t from = static_cast<off_t>(offset);
    if (::lseek(fd_.get(), from, SEEK_SET) != from ||
        !ko_port::CopyContent(fd_.get(), out, length))
      return false;
    // Cut short at its end, as a short read through the VFS is: the file
    // was made shorter meanwhile, which is a change.
    const off_t read = ::lseek(fd_.get(), 0, SEEK_CUR);
    if (read < 0) return false;
    if (read == from + static_cast<off_t>(length)) return true;
    errno = ESTALE;
    return false;
  }

  // Opened by its folder's descriptor and confirmed there: no name to leave.
  bool StillAtItsName() override { return true; }

 private:
  ko_port::UniqueFd fd_;
  bool locked_ = false;
};

}  // namespace

bool StillAtName(const std::function<bool(int* moved)>& ask, const std::string& name) {
  int moved = 1;
  if (ask(&moved) && moved == 0) return true;
  // Followed as the VFS follows it.
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0) {
    const int error = errno == ENOTDIR ? ENOENT : errno;
    if (!ko_port::NamesOther(error)) {
      errno = error;
      return false;
    }
  } else if (ask(&moved) && moved == 0) {
    return true;
  }
  errno = ESTALE;
  return false;
}

std::unique_ptr<MainFile> OpenThroughSqlite(const std::string& name) {
  // The unix VFS keeps one record of locks per file for every connection of
  // the process, whichever unix VFS they use.
  sqlite3_vfs* vfs = sqlite3_vfs_find("unix");
  if (!vfs) {
    errno = ENOSYS;
    return nullptr;
  }
  // A main database's name as SQLite hands it to a VFS, which may ask it for
  // its URI parameters and its journal's name.
  auto file = std::make_unique<ThroughSqlite>(
      vfs, sqlite3_create_filename(name.c_str(), "", "", 0, nullptr));
  if (!file->Open()) return nullptr;
  return file;
}

std::unique_ptr<MainFile> OpenRaw(ko_port::UniqueFd fd) {
  return std::make_unique<Raw>(std::move(fd));
}

}  // namespace source_main_file
