/*
 * Implements the file classes over the handle functions of files.h. A constructor opens or creates
 * through a path object and records the outcome with SetOpened. Most members then pass their
 * result through Store, so the error field holds the last outcome and IsValid needs both a valid
 * handle and a zero code. One failed call thus makes the object invalid until a later call stores
 * 0. Whole-block writes and reads loop over single system calls and retry interrupted ones.
 */
#include "utilities/fm/file_objects.h"

#include <unistd.h>

#include <cerrno>

#include "utilities/errors/error_codes.h"
#include "utilities/memory/memory_block.h"

namespace KO_UTIL_NS {
namespace FM {

// ---- WCStFile ----

WCStFile::WCStFile() : WUValidatable(0), file_(GetInvalidOpenFileRef()) {}

namespace {
// A path object without a reference carries the reason (a refused text
// gives -1024); report that rather than a bare null-pointer code.
int32_t Unset(const WCStPath& path, int32_t code) {
  return !path.GetPathRef() && path.GetError() ? path.GetError() : code;
}
}  // namespace

WCStFile::WCStFile(const WCStPath& path, WEPermitions access) : WCStFile() {
  WTOpenFileType* file = GetInvalidOpenFileRef();
  const int32_t code = OpenFile(path.GetPathRef(), access, file);
  SetOpened(path, Unset(path, code), file);
}

WCStFile::~WCStFile() {
  // Only an open handle is closed, so an object whose opening failed closes nothing.
  if (IsValidOpenFileRef(file_)) Store(CloseFile(file_));
}

void WCStFile::SetOpened(const WCStPath& path, int32_t code, WTOpenFileType* file) {
  Store(code);
  file_ = file;
  path_ = path.GetPathString();
}

bool WCStFile::IsValidSelf() const { return IsValidOpenFileRef(file_); }

int32_t WCStFile::Store(int32_t code) const {
  SetError(code);
  return code;
}

int32_t WCStFile::FlushBuffers() { return Store(FlushFileBuffers(file_)); }

int64_t WCStFile::GetCursor() {
  int64_t at = 0;
  // 0 is also a real position; check GetError to tell the start of the file from a failure.
  return Store(GetFileCursor(file_, at)) == eNoErr ? at : 0;
}

void WCStFile::SetCursor(int64_t distance, WEPositionMode mode) {
  Store(SetFileCursor(file_, distance, mode));
}

uint64_t WCStFile::GetFileSize() {
  uint64_t size = 0;
  return Store(GetFileSizeFromOpenFileRef(file_, size)) == eNoErr ? size : 0;
}

int32_t WCStFile::base_Read(void* buffer, size_t n, size_t& read) {
  return Store(ReadFromFile(file_, buffer, n, read));
}

int32_t WCStFile::base_Write(const void* buffer, size_t n, size_t& written) {
  return Store(WriteToFile(file_, buffer, n, written));
}

int32_t WCStFile::base_WriteAll(const char* data, size_t n) {
  if (!IsValidOpenFileRef(file_)) return Store(eFMIllegalOpenFileRef);
  while (n > 0) {
    size_t written = 0;
    const int32_t err = WriteToFile(file_, data, n, written);
    // An interrupted write is retried; a zero-byte write gives -1036 instead of looping forever.
    // With n 10 and a first write of 6, the next call sends the last 4.
    if (err && errno == EINTR) continue;
    if (err) return Store(err);
    if (written == 0) return Store(eFMWriteFailed);
    data += written;
    n -= written;
  }
  return Store(eNoErr);
}

int32_t WCStFile::base_WriteFromString(const std::string& text) {
  return base_WriteAll(text.data(), text.size());
}

int32_t WCStFile::base_WriteFromString(const WCFixedStringBase& text) {
  return base_WriteAll(text.c_str(), text.length());
}

int32_t WCStFile::base_WriteFromString(const char* text) {
  // A null text writes nothing and returns whatever code is already stored.
  if (!text) return GetError();
  return base_WriteAll(text, std::char_traits<char>::length(text));
}

int32_t WCStFile::base_WriteFromWCStMemObj(const Utils::WCStMemObj& block) {
  return base_WriteAll(static_cast<const char*>(block.GetPtr()), block.GetPtrSize());
}

int32_t WCStFile::base_ReadToWCStMemObj(Utils::WCStMemObj& block) {
  // The block is sized to the whole file, so it fills only from offset 0: with the cursor at 40 of
  // 100 bytes, 60 arrive, the next read returns 0, and the block is cut to 60 with -1011.
  const uint64_t size = GetFileSize();
  if (GetError()) return GetError();
  // An empty file leaves the block empty and returns 0.
  int32_t err = block.ResizePtr(static_cast<size_t>(size));
  if (err) return Store(err);
  size_t done = 0;
  while (done < size) {
    size_t read = 0;
    err = ReadFromFile(file_, static_cast<char*>(block.GetPtr()) + done, size - done, read);
    if (err && errno == EINTR) continue;
    if (!err && read == 0) err = eFMReadFailed;  // the file ended early
    if (err) {
      // On failure the block keeps only the bytes really read, never unread space.
      block.ResizePtr(done);
      return Store(err);
    }
    done += read;
  }
  return Store(eNoErr);
}

// ---- WCStFileRead ----

WCStFileRead::WCStFileRead(const WCStPath& path) : WCStFile(path, eReadPerm) {}

WCStFileRead::~WCStFileRead() = default;

int32_t WCStFileRead::ReadToStdString(std::string& text) {
  Utils::WCStMemObj block;
  const int32_t err = base_ReadToWCStMemObj(block);
  if (err) return err;
  text.append(static_cast<const char*>(block.GetPtr()), block.GetPtrSize());
  return err;
}

// ---- WCStFileWrite ----

WCStFileWrite::WCStFileWrite(const WCStPath& path) : WCStFile(path, eWritePerm) {}

WCStFileWrite::~WCStFileWrite() = default;

// FM::SetFileSize leaves the cursor at the new size.
int32_t WCStFileWrite::SetFileSize(uint64_t size) { return Store(FM::SetFileSize(file_, size)); }

// ---- WCStFileCreate ----

WCStFileCreate::WCStFileCreate(const WCStPath& path, WECreateFlags flags, WEPermitions access,
                               unsigned short mode) {
  // The base default constructor has already set code 0 and the invalid handle.
  WTOpenFileType* file = GetInvalidOpenFileRef();
  const int32_t code = CreateAFile(path.GetPathRef(), flags, access, file, mode);
  SetOpened(path, Unset(path, code), file);
}

WCStFileCreate::~WCStFileCreate() = default;

int32_t WCStFileCreate::SetFileSize(uint64_t size) { return Store(FM::SetFileSize(file_, size)); }

// ---- Whole files through path objects ----

int32_t ReadFileToWCStMemObj(const WCStPath& path, Utils::WCStMemObj& block) {
  WCStFileRead file(path);
  // A fresh object starts at offset 0, so the whole file is read.
  if (file.GetError()) return file.GetError();
  return file.ReadToWCStMemObj(block);
}

int32_t WriteFileFromWCStMemObj(const WCStPath& path, const Utils::WCStMemObj& block) {
  // eCreateAlways empties an existing file; a new one gets mode 0644 and its missing parent
  // folders.
  WCStFileCreate file(path, eCreateAlways, eWritePerm, 0644);
  if (file.GetError()) return file.GetError();
  return file.WriteFromWCStMemObj(block);
}

}  // namespace FM
}  // namespace KO_UTIL_NS
