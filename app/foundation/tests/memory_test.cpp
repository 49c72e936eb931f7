// Memory services: zeroed blocks, size 0, the beep of a NULL free, the heap check that shows
// "Heap error" for an overrun block and for a pointer that is not a live block, resizing, and the
// runtime-heap callback table.
#include "app/foundation/memory.h"

#include <cstring>

#include "app/foundation/message_box.h"
#include "app/foundation/tests/foundation_test_support.h"

namespace {

// Runs the allocation functions and reads their complaints from the recorded boxes and beeps. Some
// calls check the heap before doing their work, so the number of boxes after each step shows which
// ones do. Where a test damages a block, it repairs it before the blocks are freed.
class MemoryTest : public FoundationTest {};

TEST_F(MemoryTest, BlocksAreZeroedAndSizeZeroIsOneByte) {
  auto *one = static_cast<unsigned char *>(mem_alloc(0));
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one[0], 0);
  one[0] = 7;  // usable
  auto *block = static_cast<unsigned char *>(mem_alloc(1000));
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(block[i], 0) << i;
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
  mem_free(one);
  mem_free(block);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(beeps, 0);
}

TEST_F(MemoryTest, NullFreesBeepOrStaySilent) {
  mem_free(nullptr);
  EXPECT_EQ(beeps, 1);
  mem_handle_free(nullptr);
  // The count stays at 1: freeing a null handle is silent, while `mem_free` beeps.
  EXPECT_EQ(beeps, 1);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(MemoryTest, HandlesLockToTheirAddress) {
  MemHandle h = mem_handle_alloc(16);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(mem_lock(h), h);
  mem_unlock(h);
  // A handle is the block's address, so resizing may change it and the old value must be replaced.
  h = mem_handle_realloc(h, 64);
  ASSERT_NE(h, nullptr);
  std::memset(mem_lock(h), 1, 64);
  mem_unlock(h);
  mem_handle_free(h);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(MemoryTest, ResizeKeepsTheContents) {
  auto *p = static_cast<char *>(mem_alloc(8));
  std::memcpy(p, "abcdefgh", 8);
  p = static_cast<char *>(mem_realloc(p, 100000));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::memcmp(p, "abcdefgh", 8), 0);
  p = static_cast<char *>(mem_realloc(p, 3));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::memcmp(p, "abc", 3), 0);
  // Shows that the guard behind the block was set again at its new end after both resizes.
  EXPECT_EQ(heap_check(), 0);
  mem_free(p);

  void *fresh = mem_realloc(nullptr, 10);  // a NULL block allocates
  ASSERT_NE(fresh, nullptr);
  mem_free(fresh);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(MemoryTest, OverrunBlockShowsHeapErrorAndCallsGoOn) {
  auto *p = static_cast<unsigned char *>(mem_alloc(10));
  ASSERT_EQ(heap_check(), 0);
  // Kept so that the guard can be put back. Flipping all bits below changes the byte whatever its
  // value was.
  unsigned char saved = p[10];
  p[10] ^= 0xFF;  // one byte past the block: its guard
  EXPECT_EQ(heap_check(), -1);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Heap error");
  EXPECT_EQ(boxes[0].caption, "<none>");
  EXPECT_EQ(boxes[0].flags, static_cast<uint32_t>(MB_OK));

  void *q = mem_alloc(4);  // checks first, then still allocates
  EXPECT_NE(q, nullptr);
  // One box came from `heap_check` and one from `mem_alloc`. `mem_unlock` adds the third, and
  // `mem_realloc` adds none.
  EXPECT_EQ(boxes.size(), 2u);
  mem_unlock(q);
  EXPECT_EQ(boxes.size(), 3u);
  void *r = mem_realloc(q, 8);  // the resize functions do not check
  EXPECT_EQ(boxes.size(), 3u);

  // Without this, the later checks would go on finding the damage and show more boxes.
  p[10] = saved;
  EXPECT_EQ(heap_check(), 0);
  mem_free(r);
  mem_free(p);
  EXPECT_EQ(boxes.size(), 3u);
}

TEST_F(MemoryTest, PointersThatAreNoBlockAreRefused) {
  void *p = mem_alloc(32);
  mem_free(p);
  ASSERT_TRUE(boxes.empty());
  mem_free(p);  // freed twice
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Heap error");
  static char not_a_block[64];
  // An address in the middle of a static array, so the bytes before and after it can be read
  // although it was never allocated.
  mem_handle_free(not_a_block + 32);
  EXPECT_EQ(boxes.size(), 2u);
  EXPECT_EQ(mem_realloc(not_a_block + 32, 10), nullptr);
}

TEST_F(MemoryTest, CallbackPairAndHeapTable) {
  auto *p = static_cast<unsigned char *>(mem_alloc_cb(0));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(mem_free_cb(p), 0);

  const MemCallbacks &m = heap_mem_callbacks;
  MemBlock block = nullptr;
  EXPECT_EQ(m.free(&block), -1);
  // The result is a size, so failure is the largest `size_t`. Unlike `mem_realloc`, the table's
  // entry does not allocate when the block is null.
  EXPECT_EQ(m.realloc(&block, 10), static_cast<size_t>(-1));
  EXPECT_EQ(m.unlock(&block), -1);
  EXPECT_EQ(m.lock(&block), nullptr);
  ASSERT_EQ(m.alloc(&block, 100), 100u);
  ASSERT_NE(block, nullptr);
  std::memset(m.lock(&block), 3, 100);
  EXPECT_EQ(m.unlock(&block), 0);
  ASSERT_EQ(m.realloc(&block, 5000), 5000u);
  // Byte 99 is the last of the first 100, so the whole old content survived the growth.
  EXPECT_EQ(static_cast<unsigned char *>(m.lock(&block))[99], 3);
  EXPECT_EQ(m.free(&block), 0);
  // The table's `free` clears the caller's variable, which it can do because it gets the
  // variable's address.
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(m.alloc(nullptr, 4), static_cast<size_t>(-1));
}

}  // namespace
