// Movable blocks: the handle survives resizing, locks are counted, new bytes are zeroed on request.
#include "platform/win32/global_mem.h"

#include <gtest/gtest.h>

#include <cstring>

// Follows blocks through allocation, locking, resizing and freeing, using the handle as the
// lasting name and the locked address as a temporary one. The tests also fix the answers for
// zero-sized blocks and null handles.
TEST(GlobalMem, HandleStaysAcrossResizeAndDataIsKept) {
  GlobalMem h = global_alloc(GLOBAL_MOVABLE | GLOBAL_ZEROINIT, 10);
  ASSERT_NE(h, nullptr);
  auto *p = static_cast<unsigned char *>(global_lock(h));
  for (int i = 0; i < 10; ++i) EXPECT_EQ(p[i], 0);
  std::memcpy(p, "abcdefghij", 10);
  EXPECT_EQ(global_unlock(h), 0);

  EXPECT_EQ(global_realloc(h, 100000, GLOBAL_ZEROINIT), h);
  EXPECT_EQ(global_size(h), 100000u);
  // The address is fetched again because growing from 10 to 100000 bytes may move the data,
  // although the handle is unchanged.
  p = static_cast<unsigned char *>(global_lock(h));
  EXPECT_EQ(std::memcmp(p, "abcdefghij", 10), 0);
  // The last new byte stands for the zeroed tail.
  EXPECT_EQ(p[99999], 0);
  global_unlock(h);

  EXPECT_EQ(global_realloc(h, 4, 0), h);
  EXPECT_EQ(global_size(h), 4u);
  EXPECT_EQ(global_free(h), nullptr);
}

TEST(GlobalMem, LocksAreCounted) {
  GlobalMem h = global_alloc(GLOBAL_MOVABLE, 8);
  ASSERT_NE(h, nullptr);
  EXPECT_NE(global_lock(h), nullptr);
  EXPECT_NE(global_lock(h), nullptr);
  EXPECT_EQ(global_lock_count(h), 2);
  // Unlocking answers the locks still held: two locks give 1, then 0, and an extra unlock stays at
  // 0.
  EXPECT_EQ(global_unlock(h), 1);
  EXPECT_EQ(global_unlock(h), 0);
  EXPECT_EQ(global_unlock(h), 0);  // never below zero
  global_free(h);
}

TEST(GlobalMem, ZeroSizeBlockLocksToAnAddress) {
  GlobalMem h = global_alloc(0, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_NE(global_lock(h), nullptr);
  EXPECT_EQ(global_size(h), 0u);
  global_unlock(h);
  global_free(h);
}

TEST(GlobalMem, NullHandleIsRefusedEverywhere) {
  EXPECT_EQ(global_lock(nullptr), nullptr);
  EXPECT_EQ(global_realloc(nullptr, 10, 0), nullptr);
  EXPECT_EQ(global_size(nullptr), 0u);
  EXPECT_EQ(global_is_block(nullptr), 0);
  EXPECT_EQ(global_free(nullptr), nullptr);
}
