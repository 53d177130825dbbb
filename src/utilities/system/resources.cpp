/*
 * Defines storage transfer for resource data, converters and keys. Data moves hand the block,
 * pointer and size to the target and empty the source. Converters copy their type and context
 * pointer, and neither side owns the context. Keys copy their three texts and share or move the
 * held object through shared_ptr.
 */
#include "utilities/system/resources.h"

#include <utility>

namespace KO_UTIL_NS {
namespace RM {

WCResData::WCResData() : ptr_(nullptr), size_(0) {}

WCResData::WCResData(WCResData&& other) noexcept
    : block_(std::move(other.block_)), ptr_(other.ptr_), size_(other.size_), name_(other.name_) {
  // The source is emptied so that it no longer points into the block it gave away.
  other.ptr_ = nullptr;
  other.size_ = 0;
  other.name_.clear();
}

WCResData& WCResData::operator=(WCResData&& other) noexcept {
  // Without this guard, a self-move would clear the pointer, size and name it had just kept.
  if (this == &other) return *this;
  block_ = std::move(other.block_);
  ptr_ = other.ptr_;
  size_ = other.size_;
  name_ = other.name_;
  other.ptr_ = nullptr;
  other.size_ = 0;
  other.name_.clear();
  return *this;
}

WCResData::~WCResData() {}

WCResConvertObj::WCResConvertObj(WCFourCC type, void* context) : type_(type), context_(context) {}

// Both copies hold the same context_ pointer. The destructor does nothing with it, so its owner
// lies elsewhere.
WCResConvertObj::WCResConvertObj(const WCResConvertObj& other)
    : type_(other.type_), context_(other.context_) {}

WCResConvertObj& WCResConvertObj::operator=(const WCResConvertObj& other) {
  type_ = other.type_;
  context_ = other.context_;
  return *this;
}

WCResConvertObj::~WCResConvertObj() {}

}  // namespace RM

WCResKey::WCResKey() {}

// Copying shared_ adds one owner. The referred object lives until the last key holding it is gone.
WCResKey::WCResKey(const WCResKey& other)
    : first_(other.first_), second_(other.second_), third_(other.third_), shared_(other.shared_) {}

// The texts are copied, not cleared, so the moved-from key keeps its names but holds nothing.
WCResKey::WCResKey(WCResKey&& other) noexcept
    : first_(other.first_),
      second_(other.second_),
      third_(other.third_),
      shared_(std::move(other.shared_)) {}

WCResKey& WCResKey::operator=(const WCResKey& other) {
  first_ = other.first_;
  second_ = other.second_;
  third_ = other.third_;
  shared_ = other.shared_;
  return *this;
}

WCResKey& WCResKey::operator=(WCResKey&& other) noexcept {
  first_ = other.first_;
  second_ = other.second_;
  third_ = other.third_;
  shared_ = std::move(other.shared_);
  return *this;
}

WCResKey::~WCResKey() {}

}  // namespace KO_UTIL_NS
