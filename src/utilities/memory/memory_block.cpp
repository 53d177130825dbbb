/*
 * Heap-backed byte blocks built on malloc, calloc, realloc and free. WCStConstMemObj owns a
 * pointer and a size. WCStMemObj adds allocated_, the buffer's capacity, which stays at least
 * size_. All growth goes through GrowTo, which reallocates to the exact size asked for and changes
 * nothing when that fails. The append paths first check the new size for overflow with Sum.
 * GrowKeeping lets a block append bytes taken from its own buffer. Ownership passes by moving,
 * TakeOver or GiveAway; Forget drops the pointer without freeing it.
 */
#include "utilities/memory/memory_block.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "utilities/errors/error_codes.h"

namespace KO_UTIL_NS {
namespace Utils {

// Zero bytes give null rather than malloc(0)'s implementation-defined answer, so an empty block
// has no buffer.
void* NewWTPtr(size_t n) { return n ? std::malloc(n) : nullptr; }

void* NewWTPtrClear(size_t n) { return n ? std::calloc(1, n) : nullptr; }

// The caller's pointer is nulled, so disposing twice is harmless.
void DisposeWTPtr(void*& p) {
  if (p) std::free(p);
  p = nullptr;
}

// A size of zero frees the buffer. On a failed realloc p is not reassigned, so the caller still
// holds the old buffer.
int32_t ResizeWTPtr(void*& p, size_t n) {
  if (!p && n == 0) return eNoErr;
  if (n == 0) {
    std::free(p);
    p = nullptr;
    return eNoErr;
  }
  void* q = std::realloc(p, n);
  if (!q) return eMemOutOfMemory;
  p = q;
  return eNoErr;
}

// Always returns eNoErr: a failed allocation shows only as a null out, which the constructors
// check.
int32_t DuplicateWTPtr(const void* source, size_t n, void*& out) {
  out = nullptr;
  if (n != 0 && source) {
    out = NewWTPtrClear(n);
    if (out) std::memcpy(out, source, n);
  }
  return eNoErr;
}

// ---- WCStConstMemObj ----

WCStConstMemObj::WCStConstMemObj(size_t n) : ptr_(NewWTPtr(n)), size_(ptr_ ? n : 0) {}

// size_ follows the pointer, so a failed copy yields an empty block rather than a size with no
// buffer.
WCStConstMemObj::WCStConstMemObj(const void* source, size_t n) : ptr_(nullptr), size_(0) {
  void* p = nullptr;
  DuplicateWTPtr(source, n, p);
  ptr_ = p;
  size_ = p ? n : 0;
}

WCStConstMemObj::WCStConstMemObj(const WCStConstMemObj& other)
    : WCStConstMemObj(other.ptr_, other.size_) {}

WCStConstMemObj::~WCStConstMemObj() { DisposeWTPtr(ptr_); }

void WCStConstMemObj::Memset(char value) {
  if (ptr_) std::memset(ptr_, value, size_);
}

int WCStConstMemObj::Compare(const WCStConstMemObj& a, const WCStConstMemObj& b) {
  // Blocks of different full sizes never compare bytes: only the common
  // length could be read safely.
  if (a.size_ != b.size_) {
    if (static_cast<uint32_t>(a.size_) != static_cast<uint32_t>(b.size_))
      return static_cast<int32_t>(static_cast<uint32_t>(a.size_)) -
             static_cast<int32_t>(static_cast<uint32_t>(b.size_));
    return a.size_ < b.size_ ? -1 : 1;
  }
  // Equal sizes where either pointer is null count as equal without reading bytes.
  if (a.size_ == 0 || !a.ptr_ || !b.ptr_) return 0;
  return std::memcmp(a.ptr_, b.ptr_, a.size_);
}

// ---- WCStMemObj ----

WCStMemObj::WCStMemObj(size_t n) : WCStConstMemObj(n), allocated_(size_) {}

WCStMemObj::WCStMemObj(const void* source, size_t n)
    : WCStConstMemObj(source, n), allocated_(size_) {}

WCStMemObj::WCStMemObj(const WCStMemObj& other)
    : WCStConstMemObj(other.ptr_, other.size_), allocated_(size_) {}

WCStMemObj::WCStMemObj(const WCStConstMemObj& other)
    : WCStConstMemObj(other.GetPtr(), other.GetPtrSize()), allocated_(size_) {}

// The base's protected default constructor nulls the fields first. The source is then emptied, so
// its destructor frees nothing.
WCStMemObj::WCStMemObj(WCStMemObj&& other) noexcept : allocated_(other.allocated_) {
  ptr_ = other.ptr_;
  size_ = other.size_;
  other.ptr_ = nullptr;
  other.size_ = 0;
  other.allocated_ = 0;
}

namespace {

// size + n, or false when that does not fit in a size_t: such a size could
// never be allocated, and the wrapped sum would name a smaller block.
bool Sum(size_t size, size_t n, size_t& out) {
  // Example: size SIZE_MAX - 1 and n 2 would wrap to 0; false instead.
  if (n > SIZE_MAX - size) return false;
  out = size + n;
  return true;
}

}  // namespace

int32_t WCStMemObj::GrowTo(size_t n) {
  // Never shrinks. allocated_ changes only after a successful resize, so on failure the block is
  // exactly as before.
  if (allocated_ >= n) return eNoErr;
  void* p = ptr_;
  const int32_t err = ResizeWTPtr(p, n);
  if (err) return err;
  ptr_ = p;
  allocated_ = n;
  return eNoErr;
}

int32_t WCStMemObj::CopyFrom(const WCStConstMemObj& other) {
  // Self-assignment is a no-op; copying from itself would need no bytes moved anyway.
  if (static_cast<const WCStConstMemObj*>(this) == &other) return eNoErr;
  const size_t n = other.GetPtrSize();
  const int32_t err = GrowTo(n);
  // A buffer that cannot grow keeps its size and takes what fits.
  const size_t take = err ? static_cast<size_t>(size_) : n;
  if (take && other.GetPtr()) std::memmove(ptr_, other.GetPtr(), take);
  size_ = take;
  return err;
}

WCStMemObj& WCStMemObj::operator=(const WCStMemObj& other) {
  CopyFrom(other);
  return *this;
}

WCStMemObj& WCStMemObj::operator=(const WCStConstMemObj& other) {
  CopyFrom(other);
  return *this;
}

WCStMemObj& WCStMemObj::operator=(WCStMemObj&& other) noexcept {
  if (this != &other) {
    // The old buffer is freed before taking over, and other is forgotten, so exactly one object
    // frees the stolen buffer.
    DisposeWTPtr(ptr_);
    ptr_ = other.ptr_;
    size_ = other.size_;
    allocated_ = other.allocated_;
    other.Forget();
  }
  return *this;
}

bool WCStMemObj::operator==(const WCStMemObj& other) const {
  if (size_ != other.size_) return false;
  return size_ == 0 || std::memcmp(ptr_, other.ptr_, size_) == 0;
}

int32_t WCStMemObj::Assign(const char* source, size_t n) {
  // Emptying keeps the buffer and allocated_ for reuse.
  if (!source || n == 0) {
    size_ = 0;
    return eNoErr;
  }
  const int32_t err = GrowTo(n);
  if (err) return err;
  std::memmove(ptr_, source, n);
  size_ = n;
  return eNoErr;
}

int32_t WCStMemObj::Assign(const char* begin, const char* end) {
  // An end before or equal to begin counts as an empty range.
  if (!begin || end <= begin) {
    size_ = 0;
    return eNoErr;
  }
  return Assign(begin, static_cast<size_t>(end - begin));
}

// Bytes of this block itself (appending it to itself) move with the buffer
// when it grows: their offset is kept, not their address.
int32_t WCStMemObj::GrowKeeping(size_t n, const char*& source) {
  const char* own = static_cast<const char*>(ptr_);
  // The source counts as inside when it points anywhere in the allocated range, spare room
  // included.
  const bool inside = source && own && source >= own && source < own + allocated_;
  const size_t offset = inside ? static_cast<size_t>(source - own) : 0;
  const int32_t err = GrowTo(n);
  if (inside) source = static_cast<const char*>(ptr_) + offset;
  return err;
}

int32_t WCStMemObj::Append(const char* source, size_t n) {
  if (n == 0) return eNoErr;
  size_t total = 0;
  // On overflow nothing is changed and the out-of-memory code is returned.
  if (!Sum(size_, n, total)) return eMemOutOfMemory;
  const int32_t err = GrowKeeping(total, source);
  if (err) return err;
  // A null source with n > 0 still grows the size, leaving the new bytes unset.
  if (source) std::memmove(static_cast<char*>(ptr_) + size_, source, n);
  size_ += n;
  return eNoErr;
}

int32_t WCStMemObj::Append(const WCStMemObj& other) {
  return Append(static_cast<const char*>(other.ptr_), other.size_);
}

int32_t WCStMemObj::AppendAndReserve(const char* source, size_t n) {
  size_t total = 0, twice = 0;
  // Example: size 10, allocated 12, n 5 gives total 15 > 12, so the buffer grows to 30. If that
  // fails, the error is ignored, because Append then grows to exactly 15 itself.
  if (Sum(size_, n, total) && total > allocated_ && Sum(total, total, twice))
    GrowKeeping(twice, source);
  return Append(source, n);
}

int32_t WCStMemObj::AppendAndReserve(const WCStMemObj& other) {
  return AppendAndReserve(static_cast<const char*>(other.ptr_), other.size_);
}

void* WCStMemObj::InPlaceAppendAndReserve(size_t n) {
  size_t total = 0, twice = 0;
  if (!Sum(size_, n, total)) return nullptr;
  if (total > allocated_ && Sum(total, total, twice)) GrowTo(twice);
  // This is a no-op after a successful doubling, and the fallback to the exact size otherwise.
  if (GrowTo(total)) return nullptr;
  void* at = static_cast<char*>(ptr_) + size_;
  size_ += n;
  return at;
}

int32_t WCStMemObj::ReservePtr(size_t n) { return GrowTo(n); }

int32_t WCStMemObj::ReserveHeadroom(size_t n) {
  // This relies on allocated_ >= size_, so the subtraction cannot wrap.
  if (allocated_ - size_ >= n) return eNoErr;
  size_t total = 0;
  return Sum(size_, n, total) ? GrowTo(total) : eMemOutOfMemory;
}

// Shrinking only lowers size_ and keeps the buffer. Bytes added by growing are not initialised.
int32_t WCStMemObj::ResizePtr(size_t n) {
  const int32_t err = GrowTo(n);
  if (err) return err;
  size_ = n;
  return eNoErr;
}

int32_t WCStMemObj::ResizePtrDelta(size_t d) {
  size_t total = 0;
  return Sum(size_, d, total) ? ResizePtr(total) : eMemOutOfMemory;
}

int32_t WCStMemObj::ResizePtrAlign(size_t n, char fill) {
  // Example: size 10 and n 4 give target 8 + 4 = 12, and two fill bytes are written at offsets 10
  // and 11. A size already divisible by n, or n 0, is left alone.
  if (n == 0 || size_ % n == 0) return eNoErr;
  const size_t old = size_;
  size_t target = 0;
  if (!Sum(size_ - size_ % n, n, target)) return eMemOutOfMemory;
  const int32_t err = ResizePtr(target);
  if (err) return err;
  std::memset(static_cast<char*>(ptr_) + old, fill, target - old);
  return eNoErr;
}

void WCStMemObj::DisposePtr() {
  DisposeWTPtr(ptr_);
  size_ = 0;
  allocated_ = 0;
}

// The caller must already own the buffer (as GiveAway arranges); otherwise it is never freed.
void WCStMemObj::Forget() {
  ptr_ = nullptr;
  size_ = 0;
  allocated_ = 0;
}

void WCStMemObj::GiveAway(void*& pointer, size_t& size) {
  pointer = ptr_;
  size = size_;
  Forget();
}

// The old buffer is freed first; other ends empty, as after a move.
void WCStMemObj::TakeOver(WCStMemObj& other) {
  if (this == &other) return;
  DisposeWTPtr(ptr_);
  ptr_ = other.ptr_;
  size_ = other.size_;
  allocated_ = other.allocated_;
  other.Forget();
}

// All three fields are exchanged, with no allocation, so neither block can fail.
void WCStMemObj::Swap(WCStMemObj& a, WCStMemObj& b) {
  void* p = a.ptr_;
  a.ptr_ = b.ptr_;
  b.ptr_ = p;
  uint64_t s = a.size_;
  a.size_ = b.size_;
  b.size_ = s;
  s = a.allocated_;
  a.allocated_ = b.allocated_;
  b.allocated_ = s;
}

}  // namespace Utils
}  // namespace KO_UTIL_NS
