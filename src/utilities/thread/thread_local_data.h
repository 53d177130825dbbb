// Values kept per thread. WCThreadSpecificGlobalData shares one slot, named
// by a key the caller owns (usually a global), among all its holders and
// never frees it; WCThreadSpecificPrivateData owns its slot.
#pragma once

#include <cstdint>

#include "utilities/ko_namespace.h"

namespace KO_UTIL_NS {

struct KO_UTIL_API WCThreadSpecificDataKey {
  static constexpr uint32_t kNoIndex = 0xFFFFFFFFu;
  uint32_t index = kNoIndex;
};

class KO_UTIL_API WCThreadSpecificGlobalData {
 public:
  // Allocates the key's slot when it has none yet; when the process has no
  // slot left it says so on standard output and the holder stays inert.
  explicit WCThreadSpecificGlobalData(WCThreadSpecificDataKey* key);
  ~WCThreadSpecificGlobalData() {}

  void* GetData() const;  // this thread's value; null without a slot
  void SetData(void* value);

 private:
  WCThreadSpecificDataKey* key_;
};

class KO_UTIL_API WCThreadSpecificPrivateData {
 public:
  // The destructor function is not called on this platform.
  explicit WCThreadSpecificPrivateData(void (*destructor)(void*));
  WCThreadSpecificPrivateData(const WCThreadSpecificPrivateData&) = delete;
  WCThreadSpecificPrivateData& operator=(const WCThreadSpecificPrivateData&) = delete;
  ~WCThreadSpecificPrivateData();

  void* GetData() const;
  void SetData(void* value);
  uint32_t GetKey() const { return index_; }

 private:
  uint32_t index_;
};

}  // namespace KO_UTIL_NS
