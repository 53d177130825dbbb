/*
 * Exercises the thread wrapper: starting a function with an argument and a priority, joining with
 * a time-out to collect its return value, closing, killing and naming threads, invalid handles,
 * and the sleep helpers. Thread functions share state with the test through atomics in structs on
 * the test's stack. Each test keeps those structs alive until a join or an Eventually poll shows
 * the thread is done. The checks read /proc/self/task/<tid>/comm and per-thread getpriority, both
 * of which are Linux interfaces.
 */
#include "utilities/thread/sleep.h"
#include "utilities/thread/thread_handle.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <fstream>
#include <string>

#include "utilities/thread/microseconds.h"

namespace {

namespace kt = koKorvoV13_3_0_349::koThread;
using koKorvoV13_3_0_349::UMicroseconds;

// Passed to JoinThread to wait with no limit.
constexpr unsigned kForever = ~0u;
constexpr unsigned kGenerous = 20000;  // ms; only a hang reaches it

// Reads the kernel's name for a task of this process. Once the thread has ended its directory is
// gone, so the read fails and the empty string comes back; tests use this to see that a thread has
// ended.
std::string ThreadComm(uint64_t tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

int Twice(void* argument) { return 2 * *static_cast<int*>(argument); }

TEST(ThreadHandle, ThreadsRunAndHandBackTheirExitCodes) {
  // The negative value checks that the exit code stays signed, and 1 << 29 still doubles within
  // int range.
  for (int value : {0, 21, -7, 1 << 29}) {
    int argument = value;
    kt::ThreadHandle thread = kt::StartThread(&Twice, &argument, kt::ThreadPriority(2));
    ASSERT_FALSE(thread.is_invalid());
    int code = 12345;
    ASSERT_TRUE(kt::JoinThread(thread, &code, kForever));
    EXPECT_EQ(2 * value, code);
    // The handle stays open: a second join answers the same.
    code = 12345;
    EXPECT_TRUE(kt::JoinThread(thread, &code, 0));
    EXPECT_EQ(2 * value, code);
    // A null code pointer is accepted when only the join matters.
    EXPECT_TRUE(kt::JoinThread(thread, nullptr, 0));
    kt::Close(thread);
  }
}

// A thread held at a gate until the test opens it.
struct Gate {
  std::atomic<bool> open{false};
  std::atomic<int> passed{0};
};

// Polls every millisecond instead of blocking, so the thread stays unfinished until open is set.
// It returns 7 for the join to check.
int WaitAtGate(void* argument) {
  auto* gate = static_cast<Gate*>(argument);
  while (!gate->open) kt::sleep_milliseconds(1);
  ++gate->passed;
  return 7;
}

TEST(ThreadHandle, JoinTimesOutWhileTheThreadRuns) {
  Gate gate;
  kt::ThreadHandle thread = kt::StartThread(&WaitAtGate, &gate, kt::ThreadPriority());
  int code = -99;
  // Time-outs of 0 and 5 ms both fail while the thread is held, and a failed join leaves code at
  // -99.
  EXPECT_FALSE(kt::JoinThread(thread, &code, 0));
  EXPECT_FALSE(kt::JoinThread(thread, &code, 5));
  EXPECT_EQ(-99, code);
  gate.open = true;
  ASSERT_TRUE(kt::JoinThread(thread, &code, kForever));
  EXPECT_EQ(7, code);
  EXPECT_EQ(1, gate.passed);
  kt::Close(thread);
}

// tid starts at 0 so the test can poll until the thread has stored its own id.
struct GateWithId {
  Gate gate;
  std::atomic<uint64_t> tid{0};
};

int NoteIdThenWaitAtGate(void* argument) {
  auto* probe = static_cast<GateWithId*>(argument);
  // The id is stored before waiting so the test can find the thread's /proc entry while it is
  // held.
  probe->tid = kt::GetCurrentThreadRef();
  return WaitAtGate(&probe->gate);
}

// Waits up to kGenerous ms for the condition.
template <typename Condition>
bool Eventually(Condition condition) {
  // Sleeps 1 ms per failed check, up to kGenerous checks. The final check after the loop decides,
  // so a condition met during the last sleep still counts.
  for (unsigned waited = 0; !condition() && waited < kGenerous; ++waited)
    kt::sleep_milliseconds(1);
  return condition();
}

TEST(ThreadHandle, ClosingARunningThreadLetsItFinish) {
  GateWithId probe;
  kt::ThreadHandle thread = kt::StartThread(&NoteIdThenWaitAtGate, &probe, kt::ThreadPriority());
  ASSERT_FALSE(thread.is_invalid());
  ASSERT_TRUE(Eventually([&] { return probe.tid != 0; }));
  kt::Close(thread);
  // Closed while held at the gate, and not stopped by it.
  EXPECT_EQ(0, probe.gate.passed);
  // A non-empty comm shows the task still exists after Close.
  EXPECT_FALSE(ThreadComm(probe.tid).empty());
  probe.gate.open = true;
  // It goes on past the gate and ends: its task leaves the process.
  EXPECT_TRUE(Eventually([&] { return ThreadComm(probe.tid).empty(); }));
  EXPECT_EQ(1, probe.gate.passed);
}

struct KillProbe {
  std::atomic<bool> running{false};
  std::atomic<int> unwound{0};
};

// Its destructor runs only if the thread's stack is unwound. That is how the test tells an
// unwinding kill from one that simply stops the thread.
struct CountsUnwinding {
  KillProbe* probe;
  ~CountsUnwinding() { ++probe->unwound; }
};

int SleepForEver(void* argument) {
  auto* probe = static_cast<KillProbe*>(argument);
  CountsUnwinding guard{probe};
  probe->running = true;
  // Never returns by itself; only a kill ends it.
  for (;;) kt::sleep(1000);
}

TEST(ThreadHandle, KillEndsTheThreadWithMinusOneAndUnwindsIt) {
  KillProbe probe;
  kt::ThreadHandle thread = kt::StartThread(&SleepForEver, &probe, kt::ThreadPriority());
  while (!probe.running) kt::sleep_milliseconds(1);
  ASSERT_TRUE(kt::KillThread(thread));
  int code = 0;
  ASSERT_TRUE(kt::JoinThread(thread, &code, kGenerous));
  // A killed thread reports -1 as its exit code.
  EXPECT_EQ(-1, code);
  EXPECT_EQ(1, probe.unwound);
  EXPECT_FALSE(kt::KillThread(thread));  // nothing left to kill
  kt::Close(thread);
}

TEST(ThreadHandle, InvalidHandles) {
  // Reaches the ThreadHandle constructor that takes a raw value; both 0 and all ones count as
  // invalid.
  struct RawHandle : kt::ThreadHandle {
    explicit RawHandle(uint64_t v) : kt::ThreadHandle(v) {}
  };
  EXPECT_TRUE(kt::ThreadHandle().is_invalid());
  EXPECT_TRUE(kt::ThreadHandle::Invalid.is_invalid());
  EXPECT_TRUE(RawHandle(0).is_invalid());
  EXPECT_TRUE(RawHandle(~uint64_t(0)).is_invalid());
  RawHandle some(0x1000);
  EXPECT_FALSE(some.is_invalid());
  some.set_invalid();
  EXPECT_TRUE(some.is_invalid());

  // A null function gives an invalid handle. Join and kill on invalid handles return false, Close
  // does nothing, and code stays 5.
  EXPECT_TRUE(kt::StartThread(nullptr, nullptr, kt::ThreadPriority()).is_invalid());
  int code = 5;
  EXPECT_FALSE(kt::JoinThread(kt::ThreadHandle::Invalid, &code, 0));
  EXPECT_FALSE(kt::KillThread(kt::ThreadHandle()));
  kt::Close(kt::ThreadHandle());
  EXPECT_EQ(5, code);
}

// nice starts at 100, outside the niceness range, so a thread that never recorded it shows up as a
// failure.
struct Identity {
  kt::WCThreadRef ref;
  std::string comm;
  int nice = 100;
  std::atomic<bool> named{false};
};

int RecordIdentity(void* argument) {
  auto* who = static_cast<Identity*>(argument);
  who->ref = kt::GetCurrentThreadRef();
  // With PRIO_PROCESS and a thread id, getpriority reads that thread's own niceness on Linux.
  who->nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(uint64_t(who->ref)));
  while (!who->named) kt::sleep_milliseconds(1);
  who->comm = ThreadComm(who->ref);
  return 0;
}

TEST(ThreadHandle, ThreadRefsNameTheSystemsThreads) {
  Identity who;
  kt::ThreadHandle thread = kt::StartThread(&RecordIdentity, &who, kt::ThreadPriority());
  while (who.ref.is_invalid()) kt::sleep_milliseconds(1);
  kt::SetThreadName(thread, "a-rather-long-worker-name");
  who.named = true;
  ASSERT_TRUE(kt::JoinThread(thread, nullptr, kForever));
  kt::Close(thread);

  const kt::WCThreadRef self = kt::GetCurrentThreadRef();
  EXPECT_FALSE(self.is_invalid());
  EXPECT_TRUE(self != who.ref);
  EXPECT_FALSE(ThreadComm(self).empty());  // the id is a task of this process
  EXPECT_EQ("a-rather-long-w", who.comm);  // the system keeps 15 bytes

  // Refs compare by their numeric value.
  const kt::WCThreadRef a(3), b(5);
  EXPECT_TRUE(a < b && b > a && a != b && !(a == b));
  EXPECT_TRUE(kt::WCThreadRef().is_invalid());
  EXPECT_EQ(5u, uint64_t(b));
}

TEST(ThreadHandle, PrioritiesAreNicenessRelativeToTheProcess) {
  // The process's niceness is the baseline a new thread is compared with.
  const int process = ::getpriority(PRIO_PROCESS, 0);
  // Only priority 1 changes anything: one step nicer, capped at 19. Priorities 0, 2 and 9 keep the
  // process's value.
  struct Case {
    int priority;
    int expected_nice;
  } cases[] = {
      {0, process}, {1, std::min(19, process + 1)}, {2, process}, {9, process},
  };
  for (const Case& c : cases) {
    Identity who;
    who.named = true;
    kt::ThreadHandle thread = kt::StartThread(&RecordIdentity, &who, kt::ThreadPriority(c.priority));
    ASSERT_TRUE(kt::JoinThread(thread, nullptr, kForever));
    kt::Close(thread);
    EXPECT_EQ(c.expected_nice, who.nice) << "priority " << c.priority;
  }
}

TEST(ThreadSleep, MicrosecondsRoundToWholeMilliseconds) {
  struct Case {
    int microseconds;
    int64_t milliseconds;  // -1: returns at once
  } cases[] = {{-5, -1}, {0, -1}, {1, 0}, {499, 0}, {500, 0}, {501, 1},
               {1500, 1}, {1501, 2}, {2147483647, 2147484}};
  for (const Case& c : cases)
    EXPECT_EQ(c.milliseconds, kt::SleepMillisecondsFor(c.microseconds)) << c.microseconds;

  // Sleeps last at least what they ask for.
  UMicroseconds before;
  // 2501 µs rounds up to 3 ms, so the test expects at least 2999 µs to pass.
  kt::sleep(2501);
  UMicroseconds after;
  EXPECT_GE(int64_t(after.GetNativeTime() - before.GetNativeTime()), 2999);
}

}  // namespace
