/*
 * Tests the thread-specific data holders. A global holder shares one slot, made the first time a
 * holder is built on a WCThreadSpecificDataKey; a private holder allocates its own slot and frees
 * it when destroyed. OtherThread runs a holder's GetData and SetData on a second thread, showing
 * each thread sees only its own value. The last test uses up the process's pthread keys to check
 * that both holders stay callable but store nothing when no slot is left.
 */
#include "utilities/thread/thread_local_data.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <vector>

#include "utilities/thread/thread_handle.h"

namespace {

namespace kt = koKorvoV13_3_0_349::koThread;
using koKorvoV13_3_0_349::WCThreadSpecificDataKey;
using koKorvoV13_3_0_349::WCThreadSpecificGlobalData;
using koKorvoV13_3_0_349::WCThreadSpecificPrivateData;

// The index of a key that holds no slot.
constexpr uint32_t kNoIndex = 0xFFFFFFFFu;

// What another thread sees of a slot: its value first, then its own value
// read back after setting it.
template <typename Holder>
struct OtherThread {
  Holder* holder;
  // Starts as a non-null marker, so reading null afterwards proves the other thread ran GetData.
  void* seen_first = reinterpret_cast<void*>(1);
  void* seen_after_set = nullptr;
  int own = 0;

  static int Run(void* argument) {
    auto* self = static_cast<OtherThread*>(argument);
    self->seen_first = self->holder->GetData();
    self->holder->SetData(&self->own);
    self->seen_after_set = self->holder->GetData();
    return 0;
  }
  void RunOnce() {
    kt::ThreadHandle t = kt::StartThread(&Run, this, 2);
    ASSERT_TRUE(kt::JoinThread(t, nullptr, ~0u));
    kt::Close(t);
  }
};

TEST(ThreadSpecificData, GlobalKeySharesOneSlotWithAValuePerThread) {
  WCThreadSpecificDataKey key;
  EXPECT_EQ(kNoIndex, key.index);
  // The first holder built on the key allocates the slot and stores its index in the key.
  WCThreadSpecificGlobalData first(&key);
  const uint32_t index = key.index;
  ASSERT_NE(kNoIndex, index);
  WCThreadSpecificGlobalData second(&key);  // finds the slot made
  EXPECT_EQ(index, key.index);

  int mine = 0;
  EXPECT_EQ(nullptr, first.GetData());
  first.SetData(&mine);
  // Both holders share the slot, so a value set through one is read through the other.
  EXPECT_EQ(&mine, second.GetData());

  OtherThread<WCThreadSpecificGlobalData> other{&second};
  other.RunOnce();
  EXPECT_EQ(nullptr, other.seen_first);
  EXPECT_EQ(&other.own, other.seen_after_set);
  // The other thread's SetData left the main thread's value alone.
  EXPECT_EQ(&mine, first.GetData());
}

TEST(ThreadSpecificData, PrivateSlotsAreOwnedAndPerThread) {
  int mine = 0;
  {
    WCThreadSpecificPrivateData data(nullptr);
    ASSERT_NE(kNoIndex, data.GetKey());
    EXPECT_EQ(nullptr, data.GetData());
    data.SetData(&mine);
    OtherThread<WCThreadSpecificPrivateData> other{&data};
    other.RunOnce();
    EXPECT_EQ(nullptr, other.seen_first);
    EXPECT_EQ(&other.own, other.seen_after_set);
    EXPECT_EQ(&mine, data.GetData());
  }
  // Freed slots are handed out again, empty.
  WCThreadSpecificPrivateData again(nullptr);
  EXPECT_EQ(nullptr, again.GetData());
}

TEST(ThreadSpecificData, WithoutFreeSlotsHoldersStayInert) {
  std::vector<pthread_key_t> taken;
  pthread_key_t k;
  while (::pthread_key_create(&k, nullptr) == 0) taken.push_back(k);

  WCThreadSpecificDataKey key;
  // The global holder reports the lack of a slot on stdout, captured here to compare.
  testing::internal::CaptureStdout();
  WCThreadSpecificGlobalData global(&key);
  const std::string said = testing::internal::GetCapturedStdout();
  WCThreadSpecificPrivateData owned(nullptr);

  for (pthread_key_t t : taken) ::pthread_key_delete(t);

  EXPECT_EQ("TlsAlloc is out of indexes\n", said);
  EXPECT_EQ(kNoIndex, key.index);
  int value = 0;
  global.SetData(&value);
  EXPECT_EQ(nullptr, global.GetData());
  EXPECT_EQ(kNoIndex, owned.GetKey());
  owned.SetData(&value);
  EXPECT_EQ(nullptr, owned.GetData());
}

}  // namespace
