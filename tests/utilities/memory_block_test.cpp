/*
 * Checks the growable and fixed memory blocks: how much they allocate, how comparisons order them,
 * and what ownership transfer does. Growth operations must either succeed or leave the block
 * unchanged. This covers allocation failure and sizes whose sum wraps past SIZE_MAX. Appending a
 * block to itself must copy the old bytes before the old buffer is freed.
 */
#include "utilities/memory/memory_block.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

using koKorvoV13_3_0_349::Utils::WCStConstMemObj;
using koKorvoV13_3_0_349::Utils::WCStMemObj;

TEST(MemoryBlock, GrowthPolicy) {
  // A size of zero allocates nothing and leaves a null pointer.
  WCStMemObj zero(static_cast<size_t>(0));
  EXPECT_EQ(nullptr, zero.GetPtr());
  EXPECT_TRUE(zero.Empty());

  WCStMemObj a;
  // Append allocates exactly what is needed: 10 bytes in gives an allocation of 10.
  ASSERT_EQ(0, a.Append("0123456789", 10));
  EXPECT_EQ(10u, a.GetPtrSize());
  EXPECT_EQ(10u, a.GetAllocatedPtrSize());

  WCStMemObj b;
  // AppendAndReserve doubles the allocation: 10 bytes gives 20, so the next 5 bytes fit without
  // moving the buffer.
  ASSERT_EQ(0, b.AppendAndReserve("0123456789", 10));
  EXPECT_EQ(20u, b.GetAllocatedPtrSize());
  void* before = b.GetPtr();
  ASSERT_EQ(0, b.AppendAndReserve("abcde", 5));
  EXPECT_EQ(before, b.GetPtr());
  EXPECT_EQ("0123456789abcde", std::string(static_cast<char*>(b.GetPtr()), b.GetPtrSize()));

  // Shrinking changes only the logical size. The allocation of 10 is kept.
  ASSERT_EQ(0, a.ResizePtr(3));
  EXPECT_EQ(3u, a.GetPtrSize());
  EXPECT_EQ(10u, a.GetAllocatedPtrSize());

  WCStMemObj five("abcde", 5);
  // The size is rounded up to a multiple of 4: 5 becomes 8, and the 3 new bytes take the fill
  // value 0.
  ASSERT_EQ(0, five.ResizePtrAlign(4, 0));
  EXPECT_EQ(8u, five.GetPtrSize());
  EXPECT_EQ(0, std::memcmp(static_cast<char*>(five.GetPtr()) + 5, "\0\0\0", 3));
  // The size is already aligned at 8, so nothing grows and no 'x' is written.
  ASSERT_EQ(0, five.ResizePtrAlign(4, 'x'));
  EXPECT_EQ(8u, five.GetPtrSize());

  // Assigning zero bytes empties the block but keeps its allocation of 8.
  ASSERT_EQ(0, five.Assign("q", size_t{0}));
  EXPECT_EQ(0u, five.GetPtrSize());
  EXPECT_EQ(8u, five.GetAllocatedPtrSize());
}

TEST(MemoryBlock, CompareUsesFullSizes) {
  WCStMemObj three("zzz", 3), five("aaaaa", 5);
  // Sizes are compared first, so "zzz" sorts before "aaaaa". The expected -2 and 2 equal the size
  // differences 3-5 and 5-3.
  EXPECT_EQ(-2, WCStConstMemObj::Compare(three, five));
  EXPECT_EQ(2, WCStConstMemObj::Compare(five, three));
  WCStMemObj x("abc", 3), y("abd", 3);
  EXPECT_LT(WCStConstMemObj::Compare(x, y), 0);
  EXPECT_EQ(0, WCStConstMemObj::Compare(x, WCStMemObj("abc", 3)));

  // Sizes whose low 32 bits agree must not compare bytes past the shorter
  // block. Only the size field is faked; no byte is ever read.
  struct Probe : WCStMemObj {
    // Only the logical size is altered. The destructor puts back 2 so the block is released at its
    // real size.
    Probe(uint64_t fake_size) : WCStMemObj("ab", 2) { size_ = fake_size; }
    ~Probe() { size_ = 2; }
  };
  // The huge size's low 32 bits equal 2, so a comparison on truncated sizes would call the two
  // equal.
  Probe small(2), huge((uint64_t(1) << 32) + 2);
  EXPECT_LT(WCStConstMemObj::Compare(small, huge), 0);
  EXPECT_GT(WCStConstMemObj::Compare(huge, small), 0);
}

TEST(MemoryBlock, FailedAllocationsLeaveConsistentBlocks) {
  // Half of SIZE_MAX cannot be allocated, so every allocation below fails.
  const size_t absurd = ~size_t(0) / 2;
  WCStConstMemObj fixed(absurd);
  EXPECT_EQ(nullptr, fixed.GetPtr());
  EXPECT_EQ(0u, fixed.GetPtrSize());
  EXPECT_TRUE(fixed.Empty());
  WCStMemObj growable(absurd);
  EXPECT_EQ(nullptr, growable.GetPtr());
  EXPECT_EQ(0u, growable.GetPtrSize());
  EXPECT_EQ(0u, growable.GetAllocatedPtrSize());
  WCStMemObj grow("abc", 3);
  // A failed resize returns -4009 and keeps the old size, allocation and bytes.
  EXPECT_EQ(-4009, grow.ResizePtr(absurd));
  EXPECT_EQ(3u, grow.GetPtrSize());
  EXPECT_EQ(3u, grow.GetAllocatedPtrSize());
  EXPECT_EQ("abc", std::string(static_cast<char*>(grow.GetPtr()), 3));
  // The pointer-returning variant signals failure with null.
  EXPECT_EQ(nullptr, grow.InPlaceAppendAndReserve(absurd));
  EXPECT_EQ(3u, grow.GetPtrSize());
}

TEST(MemoryBlock, SizesThatWrapFailAndLeaveTheBlockAsItWas) {
  // size + n past SIZE_MAX would name a smaller block than the one asked for.
  const size_t n = SIZE_MAX - 3;
  struct Row {
    const char* name;
    int32_t (*op)(WCStMemObj&, size_t);
  };
  // Each operation is adapted to return an int32 code. The pointer-returning one maps null to
  // -4009.
  const Row rows[] = {
      {"InPlaceAppendAndReserve",
       [](WCStMemObj& b, size_t k) { return b.InPlaceAppendAndReserve(k) ? 0 : -4009; }},
      {"ResizePtrDelta", [](WCStMemObj& b, size_t k) { return b.ResizePtrDelta(k); }},
      {"ReserveHeadroom", [](WCStMemObj& b, size_t k) { return b.ReserveHeadroom(k); }},
      {"Append", [](WCStMemObj& b, size_t k) { return b.Append("x", k); }},
      {"AppendAndReserve", [](WCStMemObj& b, size_t k) { return b.AppendAndReserve("x", k); }},
  };
  for (const Row& row : rows) {
    // Each row gets a fresh block, so one row's outcome cannot affect the next.
    WCStMemObj block("01234567", 8);
    const void* before = block.GetPtr();
    EXPECT_EQ(-4009, row.op(block, n)) << row.name;
    EXPECT_EQ(before, block.GetPtr()) << row.name;
    EXPECT_EQ(8u, block.GetPtrSize()) << row.name;
    EXPECT_EQ(8u, block.GetAllocatedPtrSize()) << row.name;
    EXPECT_EQ("01234567", std::string(static_cast<char*>(block.GetPtr()), 8)) << row.name;
  }
}

TEST(MemoryBlock, AppendingABlockToItselfCopiesItsOwnBytes) {
  // Each block is full and walled in by the next one's allocation, so the
  // growth moves it and frees the old buffer.
  const std::string text = "0123456789abcdefghijklmn";  // 24 bytes
  WCStMemObj a(text.data(), text.size());
  WCStMemObj wall_a(text.data(), text.size());
  // The source is the block's own buffer, which the growth frees, so its 24 bytes must be copied
  // first.
  ASSERT_EQ(0, a.Append(a));
  EXPECT_EQ(text + text, std::string(static_cast<char*>(a.GetPtr()), a.GetPtrSize()));
  WCStMemObj b(text.data(), text.size());
  WCStMemObj wall_b(text.data(), text.size());
  ASSERT_EQ(0, b.AppendAndReserve(b));
  EXPECT_EQ(text + text, std::string(static_cast<char*>(b.GetPtr()), b.GetPtrSize()));
  // 48 bytes doubled gives 96.
  EXPECT_EQ(96u, b.GetAllocatedPtrSize());
}

TEST(MemoryBlock, OwnershipTransfers) {
  WCStMemObj a("hello", 5);
  WCStMemObj b(std::move(a));
  // The moved-from block is left empty, with no allocation.
  EXPECT_EQ(nullptr, a.GetPtr());
  EXPECT_EQ(0u, a.GetAllocatedPtrSize());
  WCStMemObj c;
  // Copy assignment makes a deep copy: the contents are equal but the pointers differ.
  c = b;
  EXPECT_TRUE(c == b);
  EXPECT_NE(c.GetPtr(), b.GetPtr());
  void* p = nullptr;
  size_t n = 0;
  // GiveAway hands the buffer and its size to the caller, who must dispose of it. DisposeWTPtr
  // also nulls the pointer.
  c.GiveAway(p, n);
  EXPECT_EQ(5u, n);
  EXPECT_TRUE(c.Empty());
  koKorvoV13_3_0_349::Utils::DisposeWTPtr(p);
  EXPECT_EQ(nullptr, p);
  // Swap exchanges the whole blocks: c takes b's 5 bytes and b is left empty.
  WCStMemObj::Swap(b, c);
  EXPECT_EQ(5u, c.GetPtrSize());
  EXPECT_TRUE(b.Empty());
}

}  // namespace
