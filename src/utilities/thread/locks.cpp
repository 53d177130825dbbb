/*
 * ThreadMutexInited keeps a heap recursive mutex behind a void pointer. WCAtomicLock tries a
 * compare-and-swap from 0 to 1, sleeping between tries.
 */
#include "utilities/thread/locks.h"

#include <mutex>
#include <new>

#include "utilities/thread/sleep.h"

namespace KO_UTIL_NS {
namespace koThread {

namespace {
std::recursive_mutex* AsMutex(void* p) { return static_cast<std::recursive_mutex*>(p); }
}  // namespace

void ThreadMutexInited::init() {
  // A failed nothrow allocation leaves mutex_ null, so the lock stays a no-op; a second init keeps
  // the existing mutex.
  if (!mutex_) mutex_ = new (std::nothrow) std::recursive_mutex;
}

void ThreadMutexInited::uninit() {
  delete AsMutex(mutex_);
  mutex_ = nullptr;
}

void ThreadMutexInited::obtain() {
  if (mutex_) AsMutex(mutex_)->lock();
}

void ThreadMutexInited::release() {
  if (mutex_) AsMutex(mutex_)->unlock();
}

bool ThreadMutexInited::tryobtain() { return !mutex_ || AsMutex(mutex_)->try_lock(); }

bool WCAtomicLock::obtain(unsigned attempts) {
  const uint64_t total = attempts == 0 ? uint64_t(1) << 32 : attempts;
  for (uint64_t attempt = 1;; ++attempt) {
    int32_t expected = 0;
    // expected is reset to 0 on each pass because a failed compare-exchange writes the current
    // value into it.
    if (state_.compare_exchange_strong(expected, 1)) return true;
    if (attempt >= total) return false;
    sleep_milliseconds(1000);
  }
}

}  // namespace koThread
}  // namespace KO_UTIL_NS
