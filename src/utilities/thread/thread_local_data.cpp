/*
 * Thread-local slots through the platform port. WCThreadSpecificGlobalData allocates a slot into a
 * shared key once and keeps only a pointer to that key. WCThreadSpecificPrivateData owns its slot
 * and frees it in its destructor. Each accessor returns null or does nothing when no slot was
 * allocated.
 */
#include "utilities/thread/thread_local_data.h"

#include <iostream>

#include "platform/port.h"

namespace KO_UTIL_NS {

WCThreadSpecificGlobalData::WCThreadSpecificGlobalData(WCThreadSpecificDataKey* key)
    : key_(key) {
  // A key that already holds an index is reused, so objects built on the same key share one slot.
  if (!key_ || key_->index != WCThreadSpecificDataKey::kNoIndex) return;
  uint32_t index = 0;
  if (ko_port::AllocThreadSlot(&index))
    key_->index = index;
  else
    std::cout << "TlsAlloc is out of indexes" << std::endl;
}

void* WCThreadSpecificGlobalData::GetData() const {
  if (!key_ || key_->index == WCThreadSpecificDataKey::kNoIndex) return nullptr;
  return ko_port::GetThreadSlot(key_->index);
}

void WCThreadSpecificGlobalData::SetData(void* value) {
  if (!key_ || key_->index == WCThreadSpecificDataKey::kNoIndex) return;
  ko_port::SetThreadSlot(key_->index, value);
}

WCThreadSpecificPrivateData::WCThreadSpecificPrivateData(void (*)(void*))
    : index_(WCThreadSpecificDataKey::kNoIndex) {
  uint32_t index = 0;
  if (!ko_port::AllocThreadSlot(&index)) return;
  index_ = index;
  // Starts the constructing thread's value at null.
  ko_port::SetThreadSlot(index_, nullptr);
}

WCThreadSpecificPrivateData::~WCThreadSpecificPrivateData() {
  if (index_ == WCThreadSpecificDataKey::kNoIndex) return;
  // Clears only the calling thread's value before the slot is freed.
  ko_port::SetThreadSlot(index_, nullptr);
  ko_port::FreeThreadSlot(index_);
  index_ = WCThreadSpecificDataKey::kNoIndex;
}

void* WCThreadSpecificPrivateData::GetData() const {
  if (index_ == WCThreadSpecificDataKey::kNoIndex) return nullptr;
  return ko_port::GetThreadSlot(index_);
}

void WCThreadSpecificPrivateData::SetData(void* value) {
  if (index_ != WCThreadSpecificDataKey::kNoIndex) ko_port::SetThreadSlot(index_, value);
}

}  // namespace KO_UTIL_NS
