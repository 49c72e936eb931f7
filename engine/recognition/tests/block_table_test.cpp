// Tables of movable blocks: slot states, repeated locks and the release of everything.
#include <gtest/gtest.h>

#include "engine/recognition/block_table.h"

namespace {

// Drives two small tables through a fixed order of calls: create through the handle, open to get
// the table pointer, slot operations, then destroy. A slot goes from free to unlocked to locked
// and back, and an operation answers 0 or an address only from the states that permit it. Refused
// calls sit between permitted ones, so the steps that follow also show that a refusal left the
// slot's state as it was.
TEST(BlockTable, SlotStatesGateEveryOperation) {
  MemBlock handle = nullptr;
  ASSERT_EQ(blocktable_create(&handle, 3), 0);
  BlockTable *t = blocktable_open(&handle);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(blocktable_count(t), 3);

  EXPECT_EQ(blocktable_lock(t, 0), nullptr) << "a free slot has no block";
  EXPECT_EQ(blocktable_unlock(t, 0), -1);
  EXPECT_EQ(blocktable_free(t, 0), -1);

  ASSERT_EQ(blocktable_alloc(t, 0, 64), 0);
  EXPECT_EQ(blocktable_alloc(t, 0, 64), -1) << "only a free slot takes a block";
  EXPECT_EQ(blocktable_unlock(t, 0), -1) << "unlocking an unlocked block";
  void *a = blocktable_lock(t, 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(blocktable_lock(t, 0), a) << "a second lock answers the same address";
  EXPECT_EQ(blocktable_resize(t, 0, 128), -1) << "a locked block keeps its size";
  EXPECT_EQ(blocktable_free(t, 0), -1) << "a locked block is not freed";
  EXPECT_EQ(blocktable_unlock(t, 0), 0);
  EXPECT_EQ(blocktable_unlock(t, 0), -1) << "the second lock did not count";
  EXPECT_EQ(blocktable_resize(t, 0, 128), 0);
  EXPECT_EQ(blocktable_size(t, 0), 128u);
  EXPECT_EQ(blocktable_free(t, 0), 0);
  EXPECT_EQ(blocktable_size(t, 0), 0u);
  // Slots count from 0, so 3 is the first index past this table of three.
  EXPECT_EQ(blocktable_slot(t, 3), nullptr);
  blocktable_close(&handle);
  EXPECT_EQ(blocktable_destroy(&handle), 0);
  EXPECT_EQ(handle, nullptr);
}

// A block still locked when the table goes is released too (the leak checker watches).
TEST(BlockTable, DestroyReleasesLockedAndUnlockedBlocks) {
  MemBlock handle = nullptr;
  ASSERT_EQ(blocktable_create(&handle, 2), 0);
  BlockTable *t = blocktable_open(&handle);
  ASSERT_EQ(blocktable_alloc(t, 0, 16), 0);
  ASSERT_EQ(blocktable_alloc(t, 1, 16), 0);
  ASSERT_NE(blocktable_lock(t, 1), nullptr);
  EXPECT_EQ(blocktable_destroy(&handle), 0);
  // The first destroy set the handle to null, so this call meets a null handle.
  EXPECT_EQ(blocktable_destroy(&handle), -1) << "nothing left to destroy";
}

}  // namespace
