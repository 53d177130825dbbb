/*
 * Starts threads through the platform port with a heap ThreadRecord that the running thread and
 * the returned handle both own; the handle's value is the record's address. RunThread applies the
 * priority and calls the function. Through EndMark it then marks the record ended, stores the exit
 * code, wakes joiners and drops the thread's share. Join, kill and name lock the record and check
 * ended and reclaimed before touching the native thread. Close drops the handle's share, and
 * whichever share goes last deletes the record.
 */
#include "utilities/thread/thread_handle.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

#include "platform/port.h"

namespace KO_UTIL_NS {
namespace koThread {

// Constant-initialised, so valid even for code that runs before main.
const ThreadHandle ThreadHandle::Invalid(~uint64_t(0));

namespace {

// Shared by the thread and its handle; the last of the two frees it.
struct ThreadRecord {
  int (*function)(void*) = nullptr;
  void* argument = nullptr;
  // 2 is the value RunThread leaves alone.
  int priority = 2;
  uint64_t native = 0;
  std::mutex lock;
  std::condition_variable ended_signal;
  bool ended = false;
  bool reclaimed = false;  // joined or detached: `native` is no longer ours
  int exit_code = 0;
  // One share for the thread's EndMark and one for the handle's Close.
  std::atomic<int> owners{2};
};

void Release(ThreadRecord* record) {
  // fetch_sub returns the old value, so only the release that takes it from 1 to 0 deletes.
  if (record->owners.fetch_sub(1) == 1) delete record;
}

// Marks the record ended whether the function returns or the thread is
// killed: the destructor runs while a cancelled thread's stack unwinds.
struct EndMark {
  ThreadRecord* record;
  // Stays -1 when the function never returns, as for a cancelled thread.
  int exit_code = -1;
  ~EndMark() {
    {
      std::lock_guard<std::mutex> guard(record->lock);
      record->ended = true;
      record->exit_code = exit_code;
    }
    record->ended_signal.notify_all();
    Release(record);
  }
};

int NiceDelta(int priority) {
  switch (priority) {
    case 1: return 1;     // below normal
    case 3: return -1;    // above normal
    case 4: return -40;   // time-critical: the most the system allows
    default: return 0;    // normal
  }
}

void* RunThread(void* argument) {
  auto* record = static_cast<ThreadRecord*>(argument);
  EndMark mark{record};
  if (record->priority != 2) ko_port::SetCurrentThreadNiceDelta(NiceDelta(record->priority));
  mark.exit_code = record->function(record->argument);
  return nullptr;
}

}  // namespace

struct ThreadHandleAccess {
  static ThreadHandle Make(ThreadRecord* record) {
    return ThreadHandle(reinterpret_cast<uint64_t>(record));
  }
  static ThreadRecord* Record(const ThreadHandle& handle) {
    return handle.is_invalid() ? nullptr : reinterpret_cast<ThreadRecord*>(handle.value_);
  }
};

bool operator==(const WCThreadRef& a, const WCThreadRef& b) { return uint64_t(a) == uint64_t(b); }
bool operator!=(const WCThreadRef& a, const WCThreadRef& b) { return uint64_t(a) != uint64_t(b); }
bool operator<(const WCThreadRef& a, const WCThreadRef& b) { return uint64_t(a) < uint64_t(b); }
bool operator>(const WCThreadRef& a, const WCThreadRef& b) { return uint64_t(a) > uint64_t(b); }

ThreadHandle StartThread(int (*function)(void*), void* argument, ThreadPriority priority) {
  if (!function) return ThreadHandle::Invalid;
  auto* record = new (std::nothrow) ThreadRecord;
  if (!record) return ThreadHandle::Invalid;
  record->function = function;
  record->argument = argument;
  record->priority = priority.value();
  // The thread never started, so neither share will be released; the record is deleted directly.
  if (!ko_port::StartThread(&RunThread, record, &record->native)) {
    delete record;
    return ThreadHandle::Invalid;
  }
  return ThreadHandleAccess::Make(record);
}

bool JoinThread(ThreadHandle thread, int* exit_code, unsigned timeout_ms) {
  ThreadRecord* record = ThreadHandleAccess::Record(thread);
  if (!record) return false;
  std::unique_lock<std::mutex> guard(record->lock);
  auto ended = [record] { return record->ended; };
  if (timeout_ms == ~0u) {
    record->ended_signal.wait(guard, ended);
  } else if (!record->ended_signal.wait_for(guard, std::chrono::milliseconds(timeout_ms), ended)) {
    return false;
  }
  // A later join of the same thread skips the native join and returns the stored exit code again.
  if (!record->reclaimed) {
    // The thread only returns from here on; it needs nothing we hold.
    record->reclaimed = true;
    ko_port::JoinThread(record->native);
  }
  if (exit_code) *exit_code = record->exit_code;
  return true;
}

bool KillThread(ThreadHandle thread) {
  ThreadRecord* record = ThreadHandleAccess::Record(thread);
  if (!record) return false;
  std::lock_guard<std::mutex> guard(record->lock);
  // Once ended or reclaimed, the native id is not this record's to cancel, so false is returned.
  if (record->ended || record->reclaimed) return false;
  return ko_port::CancelThread(record->native);
}

void Close(ThreadHandle thread) {
  ThreadRecord* record = ThreadHandleAccess::Record(thread);
  if (!record) return;
  {
    std::lock_guard<std::mutex> guard(record->lock);
    // A joined thread is already reclaimed; otherwise detaching lets the system free the thread
    // when it ends.
    if (!record->reclaimed) {
      record->reclaimed = true;
      ko_port::DetachThread(record->native);
    }
  }
  // The record may be deleted here if the thread has already ended, so the handle is unusable
  // afterwards.
  Release(record);
}

void SetThreadName(ThreadHandle thread, const char* name) {
  ThreadRecord* record = ThreadHandleAccess::Record(thread);
  if (!record || !name) return;
  std::lock_guard<std::mutex> guard(record->lock);
  if (!record->ended && !record->reclaimed) ko_port::SetThreadName(record->native, name);
}

WCThreadRef GetCurrentThreadRef() { return WCThreadRef(ko_port::CurrentThreadId()); }

}  // namespace koThread
}  // namespace KO_UTIL_NS
