// Resource records: RM::WCResData holds one resource's bytes (owning a block
// or pointing into one), RM::WCResConvertObj is the base of converters from
// resource bytes to objects, WCResKey names a resource and shares what it
// refers to. This library defines their storage, copying and destruction.
#pragma once

#include <cstdint>
#include <memory>

#include "utilities/ko_namespace.h"
#include "utilities/memory/memory_block.h"
#include "utilities/strings/fixed_string.h"
#include "utilities/strings/text_helpers.h"

namespace KO_UTIL_NS {
namespace RM {

class KO_UTIL_API WCResData {
 public:
  WCResData();
  WCResData(const WCResData&) = delete;
  WCResData& operator=(const WCResData&) = delete;
  // Take the block over; the source is left with no bytes and no name.
  WCResData(WCResData&& other) noexcept;
  WCResData& operator=(WCResData&& other) noexcept;
  ~WCResData();

  const void* ptr() const { return ptr_; }
  uint64_t size() const { return size_; }

 protected:
  Utils::WCStMemObj block_;
  const void* ptr_;
  uint64_t size_;
  WCFixedString<31> name_;
};

class KO_UTIL_API WCResConvertObj {
 public:
  WCResConvertObj(WCFourCC type, void* context);
  WCResConvertObj(const WCResConvertObj& other);
  WCResConvertObj& operator=(const WCResConvertObj& other);
  virtual ~WCResConvertObj();

  // What a converter provides: building its object from resource bytes,
  // writing it back to bytes, and letting go of the object.
  virtual int32_t ConvertFromData(const WCResData& data) = 0;
  virtual int32_t ConvertToData(WCResData& data) const = 0;
  virtual void ReleaseObject() = 0;

 protected:
  WCFourCC type_;
  void* context_;
};

}  // namespace RM

class KO_UTIL_API WCResKey {
 public:
  // Copies share the referred object (one more owner); moves take it over.
  WCResKey(const WCResKey& other);
  WCResKey(WCResKey&& other) noexcept;
  WCResKey& operator=(const WCResKey& other);
  WCResKey& operator=(WCResKey&& other) noexcept;
  ~WCResKey();

 protected:
  WCResKey();

  WCFixedString<127> first_;
  WCFixedString<127> second_;
  WCFixedString<1023> third_;
  std::shared_ptr<void> shared_;
};

}  // namespace KO_UTIL_NS
