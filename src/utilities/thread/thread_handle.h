// Thread handles and identities, and the functions that start, join, kill,
// name and close threads. A handle is this library's record of a thread it
// started; it stays usable after the thread ended until Close.
#pragma once

#include <cstdint>

#include "utilities/ko_namespace.h"

namespace KO_UTIL_NS {
namespace koThread {

struct ThreadHandleAccess;

class KO_UTIL_API ThreadHandle {
 public:
  static const ThreadHandle Invalid;  // every bit set

  constexpr ThreadHandle() : value_(~uint64_t(0)) {}
  bool is_invalid() const { return value_ == 0 || value_ == ~uint64_t(0); }
  void set_invalid() { value_ = ~uint64_t(0); }

 protected:
  constexpr explicit ThreadHandle(uint64_t value) : value_(value) {}

 private:
  friend struct ThreadHandleAccess;
  uint64_t value_;
};

// The system's id of a thread; 0 names none.
class KO_UTIL_API WCThreadRef {
 public:
  WCThreadRef() : id_(0) {}
  explicit WCThreadRef(uint64_t id) : id_(id) {}
  bool is_invalid() const { return id_ == 0; }
  operator uint64_t() const { return id_; }

 private:
  uint64_t id_;
};

KO_UTIL_API bool operator==(const WCThreadRef& a, const WCThreadRef& b);
KO_UTIL_API bool operator!=(const WCThreadRef& a, const WCThreadRef& b);
KO_UTIL_API bool operator<(const WCThreadRef& a, const WCThreadRef& b);
KO_UTIL_API bool operator>(const WCThreadRef& a, const WCThreadRef& b);

// 1 below normal, 2 leave the priority alone, 3 above normal, 4 time-critical,
// anything else normal. Here a priority is a niceness relative to the
// process's; raising it needs privilege and is otherwise silently not done.
class KO_UTIL_API ThreadPriority {
 public:
  ThreadPriority(int value = 0) : value_(value) {}
  int value() const { return value_; }

 private:
  int value_;
};

// Starts function(argument) on a new thread; its result is the thread's exit
// code. Invalid when no thread could be started.
KO_UTIL_API ThreadHandle StartThread(int (*function)(void*), void* argument,
                                     ThreadPriority priority);
// Waits up to timeout_ms (all bits set: for ever); true when the thread has
// ended, with its exit code stored when exit_code is not null.
KO_UTIL_API bool JoinThread(ThreadHandle thread, int* exit_code, unsigned timeout_ms);
// Ends the thread with exit code -1 at its next cancellation point (a sleep
// or wait of this library, blocking I/O); its stack unwinds, so destructors
// run. False when the thread has already ended or was closed.
KO_UTIL_API bool KillThread(ThreadHandle thread);
// Releases the handle; a running thread goes on and cleans up after itself.
KO_UTIL_API void Close(ThreadHandle thread);
// Names the thread for debuggers (and /proc), cut to 15 bytes.
KO_UTIL_API void SetThreadName(ThreadHandle thread, const char* name);
KO_UTIL_API WCThreadRef GetCurrentThreadRef();

}  // namespace koThread
}  // namespace KO_UTIL_NS
