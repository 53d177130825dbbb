/*
 * Builds the condition from three parts: a counting semaphore that wakes sleepers, an auto-reset
 * event for the broadcaster's handshake, and a recursive mutex over the caller's state. A waiter
 * adds itself to the waiter count, drops the mutex, takes one token and takes the mutex again. A
 * broadcast releases one token per counted waiter and blocks until the last of them has left.
 */
#include "utilities/thread/condition_signal.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace KO_UTIL_NS {
namespace koThread {

namespace {

using Clock = std::chrono::steady_clock;

// A counting semaphore; waits with a deadline or without one.
class Semaphore {
 public:
  explicit Semaphore(int64_t maximum) : maximum_(maximum) {}
  bool Release(int64_t n) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      // A release that would push the count past the maximum is refused whole and adds no token.
      if (count_ + n > maximum_) return false;
      count_ += n;
    }
    // Notifying after the lock is dropped keeps woken waiters from blocking on a lock the releaser
    // still holds.
    for (int64_t i = 0; i < n; ++i) available_.notify_one();
    return true;
  }
  bool Wait(long long timeout_ms) {
    std::unique_lock<std::mutex> guard(lock_);
    auto has_token = [this] { return count_ > 0; };
    if (timeout_ms < 0)
      available_.wait(guard, has_token);
    else if (!available_.wait_until(guard, Clock::now() + std::chrono::milliseconds(timeout_ms),
                                    has_token))
      return false;
    // Each successful wait takes exactly one token, so n released tokens wake at most n waiters.
    --count_;
    return true;
  }

 private:
  std::mutex lock_;
  std::condition_variable available_;
  int64_t count_ = 0;
  const int64_t maximum_;
};

// Set once, taken by the one waiter it wakes.
class AutoResetEvent {
 public:
  void Set() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      set_ = true;
    }
    changed_.notify_one();
  }
  void Wait() {
    std::unique_lock<std::mutex> guard(lock_);
    changed_.wait(guard, [this] { return set_; });
    set_ = false;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool set_ = false;
};

}  // namespace

struct ThreadConditionSignal::Record {
  int32_t waiters = 0;
  bool broadcast = false;
  std::mutex guard;  // over waiters and broadcast
  Semaphore sleepers{1048576};
  AutoResetEvent last_woken;
  std::recursive_mutex mutex;  // the lock the condition protects
};

ThreadConditionSignal::ThreadConditionSignal() : record_(new Record) {}

ThreadConditionSignal::~ThreadConditionSignal() { delete record_; }

void ThreadConditionSignal::await_condition() { Await(-1); }

bool ThreadConditionSignal::await_condition(int timeout_microseconds) {
  // Rounds to the nearest millisecond: 1499 microseconds gives 1998 / 1000 = 1 ms, and 1500 gives
  // 2 ms.
  return Await((static_cast<long long>(timeout_microseconds) + 499) / 1000);
}

bool ThreadConditionSignal::Await(long long timeout_ms) {
  {
    std::lock_guard<std::mutex> guard(record_->guard);
    ++record_->waiters;
  }
  // The semaphore counts signals, so one sent between these two steps is
  // not lost.
  record_->mutex.unlock();
  bool woken = record_->sleepers.Wait(timeout_ms);
  bool last_of_broadcast;
  {
    std::lock_guard<std::mutex> guard(record_->guard);
    // During a broadcast, the waiter that takes the count from 1 to 0 is the last to leave, so
    // only it sets the event the broadcaster waits on.
    last_of_broadcast = record_->waiters == 1 && record_->broadcast;
    --record_->waiters;
  }
  if (last_of_broadcast) record_->last_woken.Set();
  record_->mutex.lock();
  return woken;
}

void ThreadConditionSignal::signal_condition_single() {
  bool waiting;
  {
    std::lock_guard<std::mutex> guard(record_->guard);
    waiting = record_->waiters > 0;
  }
  if (waiting) record_->sleepers.Release(1);
}

void ThreadConditionSignal::signal_condition_broadcast() {
  std::unique_lock<std::mutex> guard(record_->guard);
  if (record_->waiters <= 0) return;
  record_->broadcast = true;
  // Releases one token per waiter counted now. The guard is dropped before waiting so those
  // waiters can lower the count and the last one can set the event.
  record_->sleepers.Release(record_->waiters);
  guard.unlock();
  record_->last_woken.Wait();
  guard.lock();
  record_->broadcast = false;
}

void ThreadConditionSignal::obtain_mutex() { record_->mutex.lock(); }

void ThreadConditionSignal::release_mutex() { record_->mutex.unlock(); }

bool ThreadConditionSignal::tryobtain_mutex() { return record_->mutex.try_lock(); }

}  // namespace koThread
}  // namespace KO_UTIL_NS
