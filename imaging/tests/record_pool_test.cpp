// Record pools: order of takes and inserts, free-list reuse, growth limits, relinking, parking;
// handle blocks. The memory services are a counting heap so that every block is accounted for.
#include "imaging/record_pool.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// The callbacks take no context argument, so the counters have to be static. They are shared by
// all tests in the program, and the fixture must reset them before each one.
struct CountingHeap {
  static inline int live = 0;
  static inline int locks = 0;
  static inline size_t fail_above = SIZE_MAX;  // allocations larger than this fail

  static size_t alloc(MemBlock *b, size_t n) {
    // A result of 0 means failure. The limit is checked before *b is written, so the caller's
    // handle keeps its old value.
    if (n > fail_above) return 0;
    *b = std::malloc(n);
    if (*b == nullptr) return 0;
    ++live;
    return n;
  }
  static int free_(MemBlock *b) {
    std::free(*b);
    *b = nullptr;
    // The count drops even for a null handle. Freeing a block twice therefore leaves live at -1,
    // and the check in TearDown catches it as well as a leak.
    --live;
    return 0;
  }
  static size_t realloc_(MemBlock *b, size_t n) {
    if (n > fail_above) return 0;
    // The result goes through p so that *b still owns the old block when the call fails. One block
    // replaces another, so live does not change.
    void *p = std::realloc(*b, n);
    if (p == nullptr) return 0;
    *b = p;
    return n;
  }
  static void *lock(MemBlock *b) {
    ++locks;
    return *b;
  }
  static int unlock(MemBlock *) {
    --locks;
    return 0;
  }
  static MemCallbacks ops() { return MemCallbacks{alloc, free_, realloc_, lock, unlock}; }
};

// The pool keeps its two 16-bit links in the first four bytes of a record, so a record type must
// start with them and leave them to the pool. The value behind them is the caller's.
struct Rec {
  int16_t prev, next;
  int32_t value;
};

// Follows the links from the first record until -1 and collects record indexes, which tell where a
// record is stored and not its rank in the order.
std::vector<int> order_of(const RecordPool *pool) {
  std::vector<int> out;
  for (int i = pool_first(pool); i != -1; i = pool_next(pool, i)) out.push_back(i);
  return out;
}

class RecordPoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CountingHeap::live = 0;
    CountingHeap::locks = 0;
    CountingHeap::fail_above = SIZE_MAX;
    ops_ = CountingHeap::ops();
  }
  // An ASSERT that leaves a test early also skips its pool_destroy, so one failure can bring a
  // leak report with it.
  void TearDown() override { EXPECT_EQ(CountingHeap::live, 0) << "blocks leaked"; }
  MemCallbacks ops_;
};

TEST_F(RecordPoolTest, PositionsAppendHeadAndBefore) {
  RecordPool *pool = pool_create(&ops_, 2, sizeof(Rec));
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(pool_take(pool, POOL_APPEND), 0);
  EXPECT_EQ(pool_take(pool, POOL_APPEND), 1);
  EXPECT_EQ(pool_take(pool, POOL_HEAD), 2);
  // The position is a record index to insert before, not a rank. The order is 2, 0, 1 at this
  // point, so record 3 goes between 2 and 0 and not to the front.
  EXPECT_EQ(pool_take(pool, 0), 3);
  EXPECT_EQ(order_of(pool), (std::vector<int>{2, 3, 0, 1}));
  // The third take went past the initial two records and made the pool grow; the fourth fitted in
  // the space gained.
  EXPECT_EQ(pool->capacity, 4);
  EXPECT_EQ(pool_count(pool), 4);
  EXPECT_EQ(pool_last(pool), 1);
  EXPECT_EQ(pool_destroy(pool), 0);
}

TEST_F(RecordPoolTest, FreeListFirstAndHighWaterResetWhenEmpty) {
  RecordPool *pool = pool_create(&ops_, 4, sizeof(Rec));
  for (int i = 0; i < 3; ++i) pool_take(pool, POOL_APPEND);
  EXPECT_EQ(pool_unlink(pool, 1), 0);
  EXPECT_EQ(order_of(pool), (std::vector<int>{0, 2}));
  EXPECT_EQ(pool_take(pool, POOL_APPEND), 1);  // the free list is used first
  // Record 1 is reused in storage but joins the end of the order; it does not return to its old
  // place between 0 and 2.
  EXPECT_EQ(order_of(pool), (std::vector<int>{0, 2, 1}));

  // The records are freed in the order 2, 0, 1, so neither the first nor the last one freed is 0.
  // A take served from a stale free list would show.
  pool_unlink(pool, 2);
  pool_unlink(pool, 0);
  pool_unlink(pool, 1);
  EXPECT_EQ(pool_count(pool), 0);
  EXPECT_EQ(pool_high_water(pool), 0);
  EXPECT_EQ(pool_first(pool), -1);
  EXPECT_EQ(pool_take(pool, POOL_APPEND), 0);  // not the free list's head
  pool_destroy(pool);
}

TEST_F(RecordPoolTest, UnlinkRefusesARecordOutsideTheOrder) {
  RecordPool *pool = pool_create(&ops_, 4, sizeof(Rec));
  for (int i = 0; i < 3; ++i) pool_take(pool, POOL_APPEND);
  // The values are one below the range, the first index not yet handed out, the capacity, and the
  // two ends of the 16-bit range.
  for (int n : {-1, 3, 4, 32767, -32768}) EXPECT_EQ(pool_unlink(pool, n), -1) << n;
  ASSERT_EQ(pool_unlink(pool, 1), 0);
  EXPECT_EQ(pool_unlink(pool, 1), -1) << "already free";
  EXPECT_EQ(pool_count(pool), 2);
  EXPECT_EQ(order_of(pool), (std::vector<int>{0, 2}));
  // Had the second unlink of 1 been accepted, the free list would hold it twice and two takes
  // would share one record. Instead the next take after it gives the fresh record 3.
  EXPECT_EQ(pool_take(pool, POOL_APPEND), 1) << "the free list is whole";
  EXPECT_EQ(pool_take(pool, POOL_APPEND), 3);
  pool_destroy(pool);

  RecordPool32 *wide = pool32_create(&ops_, 4, 16);
  pool32_take(wide, POOL_APPEND);
  EXPECT_EQ(pool32_unlink(wide, 1), -1);
  EXPECT_EQ(pool32_unlink(wide, -5), -1);
  EXPECT_EQ(pool32_unlink(wide, 0), 0);
  EXPECT_EQ(pool32_unlink(wide, 0), -1) << "an empty pool";
  pool32_destroy(wide);
}

TEST_F(RecordPoolTest, SixteenBitPoolStopsAt32767) {
  // 10000 does not divide 32767, so the last growth has to be cut down to end exactly at the
  // limit.
  RecordPool *pool = pool_create(&ops_, 10000, sizeof(Rec));
  for (int i = 0; i < POOL_MAX_RECORDS; ++i) ASSERT_EQ(pool_take(pool, POOL_APPEND), i);
  EXPECT_EQ(pool->capacity, POOL_MAX_RECORDS);
  EXPECT_EQ(pool_take(pool, POOL_APPEND), -1);
  pool_unlink(pool, 7);
  EXPECT_EQ(pool_take(pool, POOL_APPEND), 7);  // freed records are still handed out
  EXPECT_EQ(pool_take(pool, POOL_APPEND), -1);
  pool_destroy(pool);
}

TEST_F(RecordPoolTest, ClearAndAppendRelink) {
  RecordPool *pool = pool_create(&ops_, 4, sizeof(Rec));
  for (int i = 0; i < 3; ++i) pool_take(pool, POOL_APPEND);
  // Clearing empties the order but keeps the high-water mark, so records 0 to 2 still exist and
  // pool_append can link them again by index. Unlinking them all would have reset the mark to 0.
  pool_clear(pool);
  EXPECT_EQ(pool_count(pool), 0);
  EXPECT_EQ(pool_high_water(pool), 3);
  pool_append(pool, 2);
  pool_append(pool, 0);
  EXPECT_EQ(order_of(pool), (std::vector<int>{2, 0}));
  EXPECT_EQ(pool_count(pool), 2);
  auto *r2 = static_cast<Rec *>(pool_record(pool, 2));
  auto *r0 = static_cast<Rec *>(pool_record(pool, 0));
  EXPECT_EQ(r2->prev, -1);
  EXPECT_EQ(r0->prev, 2);
  EXPECT_EQ(r0->next, -1);
  pool_destroy(pool);
}

TEST_F(RecordPoolTest, ParkAndUnparkKeepRecords) {
  // Five records in a pool made for two mean that it has already grown when it is parked.
  RecordPool *pool = pool_create(&ops_, 2, sizeof(Rec));
  for (int i = 0; i < 5; ++i) {
    int n = pool_take(pool, POOL_APPEND);
    static_cast<Rec *>(pool_record(pool, n))->value = 100 + i;
  }
  MemBlock handle = nullptr;
  EXPECT_EQ(pool_park(pool, &handle), 0);
  EXPECT_NE(handle, nullptr);
  // From here on the pool belongs to again. The old pointer is not used or destroyed, and the leak
  // check shows that parking left no second copy behind.
  RecordPool *again = pool_unpark(&ops_, &handle);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(order_of(again), (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(static_cast<Rec *>(pool_record(again, 4))->value, 104);
  pool_destroy(again);
}

TEST_F(RecordPoolTest, FailedGrowthLeavesPoolUnusable) {
  RecordPool *pool = pool_create(&ops_, 2, sizeof(Rec));
  pool_take(pool, POOL_APPEND);
  pool_take(pool, POOL_APPEND);
  // The limit is set after creation and equals two records of 8 bytes, so the existing block
  // stands but any larger one is refused.
  CountingHeap::fail_above = 2 * sizeof(Rec);
  EXPECT_EQ(pool_take(pool, POOL_APPEND), -1);
  EXPECT_EQ(pool_take(pool, POOL_APPEND), -1);
  // The failure sticks: even record 0, which was in the order before, can no longer be unlinked.
  EXPECT_EQ(pool_unlink(pool, 0), -1);
  EXPECT_EQ(pool_destroy(pool), 0) << "an unusable pool is still released whole";
}

TEST_F(RecordPoolTest, CreateFailuresFreeWhatWasMade) {
  // A block the size of the pool struct is within the limit, while 100 records of 8 bytes need
  // 800. Whatever was made before the failure must be freed again.
  CountingHeap::fail_above = sizeof(RecordPool);
  EXPECT_EQ(pool_create(&ops_, 100, sizeof(Rec)), nullptr);
  EXPECT_EQ(CountingHeap::live, 0);
  EXPECT_EQ(pool_create(&ops_, 0, sizeof(Rec)), nullptr);
  EXPECT_EQ(pool_create(&ops_, 4, 2), nullptr);  // smaller than the links
}

TEST_F(RecordPoolTest, ThirtyTwoBitPool) {
  RecordPool32 *pool = pool32_create(&ops_, 4096, 16);
  ASSERT_NE(pool, nullptr);
  // 40000 is past the 16-bit limit of 32767, so an index cut to 16 bits anywhere would break the
  // sequence.
  for (int i = 0; i < 40000; ++i) ASSERT_EQ(pool32_take(pool, POOL_APPEND), i);
  EXPECT_EQ(pool32_count(pool), 40000);
  pool32_unlink(pool, 5);
  EXPECT_EQ(pool32_take(pool, POOL_HEAD), 5);
  EXPECT_EQ(pool32_first(pool), 5);
  EXPECT_EQ(pool32_next(pool, 5), 0);
  pool32_clear(pool);
  pool32_append(pool, 39999);
  EXPECT_EQ(pool32_first(pool), 39999);
  EXPECT_EQ(pool32_count(pool), 1);
  pool32_destroy(pool);
}

TEST_F(RecordPoolTest, HandleBlocksFreeExactlyTheBlockMade) {
  void *p = handle_alloc(&ops_, 100);
  ASSERT_NE(p, nullptr);
  // handle_free gets just the pointer, so the block must be recoverable from it. The count stays
  // at one through the reallocation, which shows that the old block was not left behind.
  EXPECT_EQ(CountingHeap::live, 1);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t), 0u);
  // The last of the 100 bytes is marked, so a copy that stops short during the growth to 5000
  // would lose it.
  static_cast<char *>(p)[99] = 'x';
  p = handle_realloc(&ops_, p, 5000);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(static_cast<char *>(p)[99], 'x');
  EXPECT_EQ(CountingHeap::live, 1);
  EXPECT_EQ(handle_free(&ops_, p), 0);
  EXPECT_EQ(CountingHeap::live, 0);
}

}  // namespace
