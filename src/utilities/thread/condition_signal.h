// A condition variable over a mutex of its own. A derived class holds the
// mutex (obtain_mutex) around its state, loops on await_condition while its
// condition is false, and signals after changing the state. A signal with
// no thread waiting is not remembered.
#pragma once

#include "utilities/ko_namespace.h"

namespace KO_UTIL_NS {
namespace koThread {

class KO_UTIL_API ThreadConditionSignal {
 public:
  ThreadConditionSignal();
  ThreadConditionSignal(const ThreadConditionSignal&) = delete;
  ThreadConditionSignal& operator=(const ThreadConditionSignal&) = delete;
  ~ThreadConditionSignal();

  // Called holding the mutex; returns holding it again.
  void await_condition();
  // The time-out is rounded to (timeout + 499) / 1000 whole milliseconds; a
  // negative result waits for ever. True when woken by a signal.
  bool await_condition(int timeout_microseconds);
  void signal_condition_single();
  // Wakes every thread waiting now and returns once the last has woken.
  void signal_condition_broadcast();

 protected:
  void obtain_mutex();
  void release_mutex();
  bool tryobtain_mutex();

 private:
  struct Record;
  bool Await(long long timeout_ms);  // < 0: without limit
  Record* record_;
};

}  // namespace koThread
}  // namespace KO_UTIL_NS
