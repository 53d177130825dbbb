/*
 * Tests the recursive mutex that works only after init, the atomic lock that gives up after a
 * given number of attempts, and the condition signal with its own mutex. Helper threads start at
 * priority 2 through StartAll and are joined through JoinAll with a generous time-out, so a hang
 * fails the test instead of blocking it. Mailbox exposes the signal's mutex calls and keeps its
 * counters under that mutex. Waiters and the test can then agree that everyone is waiting before a
 * signal is sent.
 */
#include "utilities/thread/condition_signal.h"
#include "utilities/thread/locks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "utilities/thread/microseconds.h"
#include "utilities/thread/sleep.h"
#include "utilities/thread/thread_handle.h"

namespace {

namespace kt = koKorvoV13_3_0_349::koThread;
using koKorvoV13_3_0_349::UMicroseconds;

constexpr unsigned kGenerous = 20000;  // ms; only a hang reaches it

std::vector<kt::ThreadHandle> StartAll(int count, int (*function)(void*), void* argument) {
  std::vector<kt::ThreadHandle> threads;
  for (int i = 0; i < count; ++i) threads.push_back(kt::StartThread(function, argument, 2));
  return threads;
}

void JoinAll(std::vector<kt::ThreadHandle>& threads) {
  for (kt::ThreadHandle& t : threads) {
    EXPECT_TRUE(kt::JoinThread(t, nullptr, kGenerous));
    kt::Close(t);
  }
}

// ---- ThreadMutexInited ----

struct Counted {
  kt::ThreadMutexInited mutex;
  long long counter = 0;  // deliberately not atomic
};

int AddUnderMutex(void* argument) {
  auto* shared = static_cast<Counted*>(argument);
  for (int i = 0; i < 20000; ++i) {
    shared->mutex.obtain();
    // Read and write as two steps, so a lost update would show if the mutex failed to exclude.
    shared->counter = shared->counter + 1;
    shared->mutex.release();
  }
  return 0;
}

int TryFromOtherThread(void* argument) {
  auto* mutex = static_cast<kt::ThreadMutexInited*>(argument);
  // Returns 1 only if the lock was free to this thread, and releases it so the caller's state is
  // unchanged.
  if (!mutex->tryobtain()) return 0;
  mutex->release();
  return 1;
}

int TryOnOtherThread(kt::ThreadMutexInited& mutex) {
  kt::ThreadHandle t = kt::StartThread(&TryFromOtherThread, &mutex, 2);
  int got = -1;
  EXPECT_TRUE(kt::JoinThread(t, &got, kGenerous));
  kt::Close(t);
  return got;
}

TEST(ThreadMutexInited, DoesNothingUntilInitialised) {
  kt::ThreadMutexInited mutex;
  EXPECT_FALSE(mutex.is_init());
  // Before init every call is a no-op: tryobtain reports success, yet the mutex is not counted as
  // held.
  mutex.obtain();
  mutex.release();
  EXPECT_TRUE(mutex.tryobtain());
  EXPECT_FALSE(mutex.is_locked_by_cur_thread());
  mutex.init();
  EXPECT_TRUE(mutex.is_init());
  // uninit returns it to the no-op state.
  mutex.uninit();
  EXPECT_FALSE(mutex.is_init());
}

TEST(ThreadMutexInited, RecursiveForItsOwnerExclusiveForOthers) {
  kt::ThreadMutexInited mutex;
  mutex.init();
  mutex.obtain();
  EXPECT_TRUE(mutex.tryobtain());  // again, same thread
  EXPECT_EQ(0, TryOnOtherThread(mutex));
  mutex.release();
  // Two obtains need two releases.
  EXPECT_EQ(0, TryOnOtherThread(mutex));  // still held once
  mutex.release();
  EXPECT_EQ(1, TryOnOtherThread(mutex));
}

TEST(ThreadMutexInited, ExcludesConcurrentUpdates) {
  Counted shared;
  shared.mutex.init();
  std::vector<kt::ThreadHandle> threads = StartAll(4, &AddUnderMutex, &shared);
  JoinAll(threads);
  // Four threads times 20000 increments; any lost update would leave less.
  EXPECT_EQ(4 * 20000, shared.counter);
}

// ---- WCAtomicLock ----

TEST(WCAtomicLock, TakesAFreeLockAndRefusesAHeldOne) {
  kt::WCAtomicLock lock;
  EXPECT_TRUE(lock.obtain(1));
  EXPECT_FALSE(lock.obtain(1));

  kt::WCAtomicLock copy;
  copy = lock;  // assignment copies the state
  EXPECT_FALSE(copy.obtain(1));
  kt::WCAtomicLock constructed(lock);
  EXPECT_FALSE(constructed.obtain(1));

  // Two attempts: the second comes after a second's sleep.
  UMicroseconds before;
  // Two attempts on a held lock take about a second.
  EXPECT_FALSE(lock.obtain(2));
  UMicroseconds after;
  EXPECT_GE(after.MilliSeconds() - before.MilliSeconds(), 999.0);

  lock.release();
  // A count of 0 still takes a free lock.
  EXPECT_TRUE(lock.obtain(0));
}

// ---- ThreadConditionSignal ----

class Mailbox : public kt::ThreadConditionSignal {
 public:
  using kt::ThreadConditionSignal::obtain_mutex;
  using kt::ThreadConditionSignal::release_mutex;
  using kt::ThreadConditionSignal::tryobtain_mutex;

  int ready = 0;  // waiters inside await_condition
  bool go = false;
  int woken = 0;
  // Counted only when the timed wait reported a signal and go was set.
  int timed_woken = 0;

  // Polls until `count` threads wait; they registered as waiters before they
  // let go of the mutex, so holding it while counting is enough.
  void WaitForWaiters(int count) {
    for (;;) {
      obtain_mutex();
      const bool all = ready == count;
      release_mutex();
      if (all) return;
      kt::sleep_milliseconds(1);
    }
  }
};

int WaitForGo(void* argument) {
  auto* box = static_cast<Mailbox*>(argument);
  box->obtain_mutex();
  ++box->ready;
  while (!box->go) box->await_condition();
  ++box->woken;
  box->release_mutex();
  return 0;
}

int WaitForGoWithTimeOut(void* argument) {
  auto* box = static_cast<Mailbox*>(argument);
  box->obtain_mutex();
  ++box->ready;
  // A 60-second limit given in microseconds; false means the wait timed out.
  const bool signalled = box->await_condition(60 * 1000 * 1000);
  if (signalled && box->go) ++box->timed_woken;
  box->release_mutex();
  return 0;
}

TEST(ThreadConditionSignal, SingleSignalWakesAWaiter) {
  for (auto waiter : {&WaitForGo, &WaitForGoWithTimeOut}) {
    Mailbox box;
    kt::ThreadHandle t = kt::StartThread(waiter, &box, 2);
    box.WaitForWaiters(1);
    // go is set under the mutex, so a woken waiter sees it. The signal is sent only once the
    // waiter waits, because a signal with no waiter is not remembered.
    box.obtain_mutex();
    box.go = true;
    box.release_mutex();
    box.signal_condition_single();
    ASSERT_TRUE(kt::JoinThread(t, nullptr, kGenerous));
    kt::Close(t);
    // Exactly one counter rises, depending on which waiter ran.
    EXPECT_EQ(1, box.woken + box.timed_woken);
  }
}

TEST(ThreadConditionSignal, BroadcastWakesEveryWaiter) {
  Mailbox box;
  std::vector<kt::ThreadHandle> threads = StartAll(5, &WaitForGo, &box);
  box.WaitForWaiters(5);
  box.obtain_mutex();
  box.go = true;
  box.release_mutex();
  box.signal_condition_broadcast();
  JoinAll(threads);
  EXPECT_EQ(5, box.woken);
}

TEST(ThreadConditionSignal, SignalsWithoutWaitersAreNotRemembered) {
  Mailbox box;
  box.signal_condition_single();
  box.signal_condition_broadcast();  // returns: nobody to wait for
  box.obtain_mutex();
  EXPECT_FALSE(box.await_condition(2000));  // times out
  EXPECT_FALSE(box.await_condition(-1));    // rounds to 0 ms
  box.release_mutex();
}

// While the main thread holds the mutex, tryobtain from another thread must fail.
TEST(ThreadConditionSignal, ProtectsItsMutex) {
  Mailbox box;
  EXPECT_TRUE(box.tryobtain_mutex());
  box.release_mutex();
  box.obtain_mutex();
  struct Probe {
    static int Try(void* argument) {
      auto* b = static_cast<Mailbox*>(argument);
      if (!b->tryobtain_mutex()) return 0;
      b->release_mutex();
      return 1;
    }
  };
  kt::ThreadHandle t = kt::StartThread(&Probe::Try, &box, 2);
  int got = -1;
  ASSERT_TRUE(kt::JoinThread(t, &got, kGenerous));
  kt::Close(t);
  EXPECT_EQ(0, got);
  box.release_mutex();
}

}  // namespace
