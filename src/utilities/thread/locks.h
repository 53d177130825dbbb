// Locks: a recursive in-process mutex created on demand, and a spin lock
// that sleeps a second between attempts.
#pragma once

#include <atomic>
#include <cstdint>

#include "utilities/ko_namespace.h"

namespace KO_UTIL_NS {
namespace koThread {

// Base of classes that must not be copied.
class KO_UTIL_API noncopyableobject {
 protected:
  noncopyableobject() {}
  ~noncopyableobject() {}

 public:
  noncopyableobject(const noncopyableobject&) = delete;
  noncopyableobject& operator=(const noncopyableobject&) = delete;
};

// Recursive for its owner. Until init every operation is a no-op (and
// tryobtain succeeds). init and uninit must not race with each other or
// with obtain.
class KO_UTIL_API ThreadMutexInited {
 public:
  ThreadMutexInited() : mutex_(nullptr) {}
  ThreadMutexInited(const ThreadMutexInited&) = delete;
  ThreadMutexInited& operator=(const ThreadMutexInited&) = delete;
  ~ThreadMutexInited() { uninit(); }

  void init();
  void uninit();
  bool is_init() const { return mutex_ != nullptr; }
  void obtain();
  void release();
  bool tryobtain();
  bool is_locked_by_cur_thread() const { return false; }

 private:
  void* mutex_;  // std::recursive_mutex
};

// 0 free, 1 held.
class KO_UTIL_API WCAtomicLock {
 public:
  WCAtomicLock() : state_(0) {}
  WCAtomicLock(const WCAtomicLock& other) : state_(other.state_.load()) {}
  WCAtomicLock& operator=(const WCAtomicLock& other) {
    state_.store(other.state_.load());
    return *this;
  }

  // Up to `attempts` tries (0: 2^32), sleeping 1000 ms after each failed one
  // but the last. True when the lock was taken.
  bool obtain(unsigned attempts);
  void release() { state_.store(0); }

 private:
  std::atomic<int32_t> state_;
};

}  // namespace koThread
}  // namespace KO_UTIL_NS
