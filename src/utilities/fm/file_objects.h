// File objects: a handle opened from a path object, closed by the
// destructor. Every member stores its result in the error field and
// returns it; an object whose opening failed answers -1026.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "utilities/errors/validatable.h"
#include "utilities/fm/files.h"
#include "utilities/fm/path.h"
#include "utilities/ko_namespace.h"
#include "utilities/strings/fixed_string.h"

namespace KO_UTIL_NS {

namespace Utils {
class WCStMemObj;
}

namespace FM {

class KO_UTIL_API WCStFile : public WUValidatable {
 public:
  WCStFile(const WCStFile&) = delete;
  WCStFile& operator=(const WCStFile&) = delete;
  ~WCStFile() override;

  int32_t FlushBuffers();
  int64_t GetCursor();  // 0 on failure
  void SetCursor(int64_t distance, WEPositionMode mode);
  uint64_t GetFileSize();  // 0 on failure
  WTOpenFileType* GetFileRef() const { return file_; }

 protected:
  WCStFile();
  WCStFile(const WCStPath& path, WEPermitions access);

  bool IsValidSelf() const override;
  int32_t Store(int32_t code) const;
  void SetOpened(const WCStPath& path, int32_t code, WTOpenFileType* file);

  int32_t base_Read(void* buffer, size_t n, size_t& read);
  int32_t base_Write(const void* buffer, size_t n, size_t& written);
  // The whole text / block: written in a loop until done.
  int32_t base_WriteFromString(const std::string& text);
  int32_t base_WriteFromString(const WCFixedStringBase& text);
  int32_t base_WriteFromString(const char* text);
  int32_t base_WriteFromWCStMemObj(const Utils::WCStMemObj& block);
  // File-size bytes from the cursor into the block, in a loop until done.
  int32_t base_ReadToWCStMemObj(Utils::WCStMemObj& block);
  int32_t base_WriteAll(const char* data, size_t n);

  WTOpenFileType* file_;
  WCFixedString<1023> path_;
};

class KO_UTIL_API WCStFileRead : public WCStFile {
 public:
  explicit WCStFileRead(const WCStPath& path);
  ~WCStFileRead() override;
  int32_t Read(void* buffer, size_t n, size_t& read) { return base_Read(buffer, n, read); }
  int32_t ReadToWCStMemObj(Utils::WCStMemObj& block) { return base_ReadToWCStMemObj(block); }
  // Appends the file from the cursor to the text; on failure the text is
  // left as it was.
  int32_t ReadToStdString(std::string& text);
};

class KO_UTIL_API WCStFileWrite : public WCStFile {
 public:
  // Opens an existing file for writing, the cursor at its end.
  explicit WCStFileWrite(const WCStPath& path);
  ~WCStFileWrite() override;
  int32_t Write(const void* buffer, size_t n, size_t& written) { return base_Write(buffer, n, written); }
  int32_t SetFileSize(uint64_t size);
  int32_t WriteFromString(const std::string& text) { return base_WriteFromString(text); }
  int32_t WriteFromString(const WCFixedStringBase& text) { return base_WriteFromString(text); }
  int32_t WriteFromString(const char* text) { return base_WriteFromString(text); }
  int32_t WriteFromWCStMemObj(const Utils::WCStMemObj& block) { return base_WriteFromWCStMemObj(block); }
};

class KO_UTIL_API WCStFileCreate : public WCStFile {
 public:
  WCStFileCreate(const WCStPath& path, WECreateFlags flags, WEPermitions access,
                 unsigned short mode);
  ~WCStFileCreate() override;
  int32_t Read(void* buffer, size_t n, size_t& read) { return base_Read(buffer, n, read); }
  int32_t ReadToWCStMemObj(Utils::WCStMemObj& block) { return base_ReadToWCStMemObj(block); }
  int32_t Write(const void* buffer, size_t n, size_t& written) { return base_Write(buffer, n, written); }
  int32_t SetFileSize(uint64_t size);
  int32_t WriteFromString(const std::string& text) { return base_WriteFromString(text); }
  int32_t WriteFromString(const WCFixedStringBase& text) { return base_WriteFromString(text); }
  int32_t WriteFromString(const char* text) { return base_WriteFromString(text); }
  int32_t WriteFromWCStMemObj(const Utils::WCStMemObj& block) { return base_WriteFromWCStMemObj(block); }
};

}  // namespace FM
}  // namespace KO_UTIL_NS
