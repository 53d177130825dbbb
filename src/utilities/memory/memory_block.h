// Raw byte buffers from the process heap: WCStConstMemObj, a block of fixed
// size, and WCStMemObj, a growable block with spare room. Lack of memory
// never throws: growth reports a code and leaves the block as it was.
#pragma once

#include <cstddef>
#include <cstdint>

#include "utilities/ko_namespace.h"

namespace KO_UTIL_NS {
namespace Utils {

KO_UTIL_API void* NewWTPtr(size_t n);
KO_UTIL_API void* NewWTPtrClear(size_t n);
KO_UTIL_API void DisposeWTPtr(void*& p);
// 0, or -4009 when memory runs out; the old buffer then stays as it was.
KO_UTIL_API int32_t ResizeWTPtr(void*& p, size_t n);
KO_UTIL_API int32_t DuplicateWTPtr(const void* source, size_t n, void*& out);

class KO_UTIL_API WCStConstMemObj {
 public:
  explicit WCStConstMemObj(size_t n);
  WCStConstMemObj(const void* source, size_t n);
  WCStConstMemObj(const WCStConstMemObj& other);
  WCStConstMemObj& operator=(const WCStConstMemObj&) = delete;
  ~WCStConstMemObj();

  void* GetPtr() const { return ptr_; }
  size_t GetPtrSize() const { return size_; }
  bool Empty() const { return size_ == 0 || ptr_ == nullptr; }
  void* GetPtrEnd() const { return static_cast<char*>(ptr_) + size_; }
  void Memset(char value);

  // Shorter blocks order first; equal sizes compare their bytes.
  static int Compare(const WCStConstMemObj& a, const WCStConstMemObj& b);

 protected:
  WCStConstMemObj() : ptr_(nullptr), size_(0) {}

  void* ptr_;
  uint64_t size_;
};

class KO_UTIL_API WCStMemObj : public WCStConstMemObj {
 public:
  WCStMemObj() : allocated_(0) {}
  explicit WCStMemObj(size_t n);
  WCStMemObj(const void* source, size_t n);
  WCStMemObj(const WCStMemObj& other);
  WCStMemObj(const WCStConstMemObj& other);
  WCStMemObj(WCStMemObj&& other) noexcept;

  WCStMemObj& operator=(const WCStMemObj& other);
  WCStMemObj& operator=(const WCStConstMemObj& other);
  WCStMemObj& operator=(WCStMemObj&& other) noexcept;
  bool operator==(const WCStMemObj& other) const;
  bool operator!=(const WCStMemObj& other) const { return !(*this == other); }

  size_t GetAllocatedPtrSize() const { return allocated_; }

  int32_t Assign(const char* source, size_t n);
  int32_t Assign(const char* begin, const char* end);
  int32_t Append(const char* source, size_t n);
  int32_t Append(const WCStMemObj& other);
  int32_t AppendAndReserve(const char* source, size_t n);
  int32_t AppendAndReserve(const WCStMemObj& other);
  // Pointer to n new bytes at the end; null when the buffer cannot grow
  // (the size is then unchanged).
  void* InPlaceAppendAndReserve(size_t n);
  int32_t ReservePtr(size_t n);
  int32_t ReserveHeadroom(size_t n);
  int32_t ResizePtr(size_t n);
  int32_t ResizePtrDelta(size_t d);
  int32_t ResizePtrAlign(size_t n, char fill);
  void DisposePtr();
  void Forget();
  void GiveAway(void*& pointer, size_t& size);
  void TakeOver(WCStMemObj& other);
  static void Swap(WCStMemObj& a, WCStMemObj& b);

 private:
  int32_t GrowTo(size_t n);  // exactly n when the buffer is smaller
  // GrowTo, re-pointing a source that lies in this block's own buffer.
  int32_t GrowKeeping(size_t n, const char*& source);
  int32_t CopyFrom(const WCStConstMemObj& other);

  uint64_t allocated_;
};

}  // namespace Utils
}  // namespace KO_UTIL_NS
