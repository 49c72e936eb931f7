// Handle blocks, record arrays and 16-bit code strings.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/recognition/ocr_blocks.h"

namespace {

// The test carries on with whichever pointer hblock_relock and hblock_realloc return, so nothing
// here relies on a block staying at one address; the handle is what outlasts the unlock.
TEST(HandleBlocks, KeepTheirHandleAndComeBackAfterParking) {
  auto *p = static_cast<uint8_t *>(hblock_alloc(100));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(p, p + 100), std::vector<uint8_t>(100, 0)) << "new blocks are zero";
  std::memset(p, 7, 100);
  MemBlock handle = hblock_handle(p);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(hblock_unlock(handle), 0);
  auto *q = static_cast<uint8_t *>(hblock_relock(handle));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q[99], 7);
  // Growing from 100 to 5000 bytes must carry the old content over. Bytes 0 and 99 are the two
  // ends of the old block, both still holding the 7 written before the block was parked.
  auto *r = static_cast<uint8_t *>(hblock_realloc(q, 5000));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r[0], 7);
  EXPECT_EQ(r[99], 7);
  EXPECT_EQ(hblock_free(r), 0);
  EXPECT_EQ(hblock_free(nullptr), 0);
  EXPECT_EQ(hblock_relock(nullptr), nullptr);
  // SIZE_MAX - 4 leaves four bytes before size_t wraps, so adding a larger block head to it would
  // come out as a tiny size. The answer has to be null and not a short block.
  EXPECT_EQ(hblock_alloc(SIZE_MAX - 4), nullptr);
}

TEST(RecordArrays, GrowByStepsAndKeepTheirRecords) {
  VArray *a = varray_create(0, 12);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->capacity, VARRAY_STEP) << "capacity 0 means one step";
  for (int i = 0; i < 300; ++i) {
    int n = varray_add(a);
    // A negative index means the array is full. varray_grow may return another address, so a is
    // replaced before the add is repeated; any pointer into the old array counts as stale from
    // then on.
    if (n < 0) {
      VArray *g = varray_grow(a);
      ASSERT_NE(g, nullptr);
      a = g;
      n = varray_add(a);
    }
    ASSERT_EQ(n, i);
    auto *record = static_cast<uint8_t *>(varray_item(a, n));
    EXPECT_EQ(record[0], 0) << "grown records are zero";
    // The low byte of the index marks all 12 bytes of a record: record 299 holds 299 - 256 = 43.
    // The loop after the growths reads byte 11, the last one, to show that whole records were
    // carried over.
    std::memset(record, i & 0xFF, 12);
  }
  EXPECT_EQ(a->capacity, 3 * VARRAY_STEP);
  EXPECT_EQ(varray_count(a), 300);
  for (int i = 0; i < 300; ++i) EXPECT_EQ(static_cast<uint8_t *>(varray_item(a, i))[11], i & 0xFF);
  EXPECT_EQ(varray_item(a, 300), nullptr);
  EXPECT_EQ(varray_item(a, -1), nullptr);
  // The handle has to be taken while the array is still locked, since it is the only way back to
  // the array once varray_unlock has parked it.
  const MemBlock handle = hblock_handle(a);
  EXPECT_EQ(varray_unlock(a), 0);
  a = varray_lock(handle);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(static_cast<uint8_t *>(varray_item(a, 299))[0], 299 & 0xFF);
  // Fitted: no room behind the last record, the records kept, and growing works again.
  const std::vector<uint8_t> records(a->data, a->data + 300 * 12);
  // The records were copied out beforehand because varray_fit may return the array at a new
  // address, which leaves nothing old to compare with.
  a = varray_fit(a);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->capacity, 300);
  EXPECT_EQ(varray_add(a), -1);
  EXPECT_EQ(std::vector<uint8_t>(a->data, a->data + 300 * 12), records);
  a = varray_grow(a);
  ASSERT_NE(a, nullptr);
  // Index 300 shows that the count came through both the fit and the growth; only the capacity
  // changed.
  EXPECT_EQ(varray_add(a), 300);
  EXPECT_EQ(static_cast<uint8_t *>(varray_item(a, 300))[0], 0) << "grown records are zero";
  EXPECT_EQ(varray_free(a), 0);

  VArray *small = varray_create(2, 4);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(varray_add(small), 0);
  EXPECT_EQ(varray_add(small), 1);
  EXPECT_EQ(varray_add(small), -1) << "a full array answers -1 until it grows";
  EXPECT_EQ(varray_fit(small), small) << "a full array is already fitted";
  varray_free(small);
  VArray *none = varray_fit(varray_create(0, 4));
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->capacity, 1) << "an empty array keeps room for one record";
  EXPECT_EQ(varray_add(none), 0);
  varray_free(none);
  EXPECT_EQ(varray_fit(nullptr), nullptr);
  EXPECT_EQ(varray_create(-1, 4), nullptr);
  EXPECT_EQ(varray_create(1, 0), nullptr);
}

// A reserved array's room is not cleared, but its head is set as varray_create sets it; records
// written whole are kept through a fit, which cuts the room to them.
TEST(RecordArrays, ReservedArraysStartEmptyAndKeepTheirRecordsThroughAFit) {
  VArray *a = varray_reserve(1000, 16);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->capacity, 1000);
  EXPECT_EQ(a->count, 0);
  EXPECT_EQ(a->record_size, 16);
  EXPECT_EQ(a->reserved, 0);
  EXPECT_EQ(varray_item(a, 0), nullptr) << "no record before the first add";
  // Reserved room may hold anything, so each record is written over its full 16 bytes. The values
  // run from 0x20 to 0x20 + 36 = 0x44, which makes a misplaced record visible.
  for (int i = 0; i < 37; ++i) std::memset(varray_item(a, varray_add(a)), 0x20 + i, 16);
  const std::vector<uint8_t> records(a->data, a->data + 37 * 16);
  a = varray_fit(a);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->capacity, 37);
  EXPECT_EQ(varray_count(a), 37);
  EXPECT_EQ(std::vector<uint8_t>(a->data, a->data + 37 * 16), records);
  EXPECT_EQ(varray_free(a), 0);
  EXPECT_EQ(varray_reserve(-1, 4), nullptr);
  EXPECT_EQ(varray_reserve(1, 0), nullptr);
}

// Growing by a chosen count (the shape tables grow by half their size): exactly that many zeroed
// records more, the records kept; no count of zero or less, and no capacity past INT32_MAX.
TEST(RecordArrays, GrowByACountKeepsRecordsAndRefusesBadCounts) {
  VArray *a = varray_create(3, 8);
  ASSERT_NE(a, nullptr);
  for (int i = 0; i < 3; ++i) std::memset(varray_item(a, varray_add(a)), 0x40 + i, 8);
  VArray *g = varray_grow_by(a, 1000);
  ASSERT_NE(g, nullptr);
  // The old capacity counts as well: 3 + 1000 = 1003. The zero checks below read byte 24, the
  // first behind the three old records, and byte 8023, the last of the room.
  EXPECT_EQ(g->capacity, 1003);
  EXPECT_EQ(varray_count(g), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(static_cast<uint8_t *>(varray_item(g, i))[7], 0x40 + i);
  EXPECT_EQ(g->data[3 * 8], 0) << "the new records are zero";
  EXPECT_EQ(g->data[1003 * 8 - 1], 0);
  // INT32_MAX on top of a capacity of 1003 would pass the 32-bit range, so it is refused just like
  // 0 and -1.
  for (int more : {0, -1, INT32_MAX}) EXPECT_EQ(varray_grow_by(g, more), nullptr) << more;
  EXPECT_EQ(g->capacity, 1003) << "a refused growth leaves the array as it was";
  EXPECT_EQ(varray_grow_by(nullptr, 4), nullptr);
  varray_free(g);
}

TEST(CodeStrings, LengthCopyCatAndCompare) {
  const uint16_t abc[] = {97, 98, 99, 0};
  const uint16_t abd[] = {97, 98, 100, 0};
  const uint16_t ab[] = {97, 98, 0};
  const uint16_t high[] = {97, 0xFFFF, 0};
  const uint16_t empty[] = {0};
  EXPECT_EQ(wstr_len(abc), 3);
  EXPECT_EQ(wstr_len(empty), 0);
  EXPECT_EQ(wstr_len(nullptr), -1);

  // Each row gives the result over the whole strings and over the first two codes. abc and abd
  // differ at the third code, so they compare as equal within two. 0xFFFF against 98 must give 1,
  // which holds only if codes are compared as unsigned.
  const struct {
    const uint16_t *a, *b;
    int whole, first2;
  } compares[] = {
      {abc, abc, 0, 0}, {abc, abd, -1, 0}, {abd, abc, 1, 0}, {ab, abc, -1, 0},
      {abc, ab, 1, 0},  {high, abc, 1, 1}, {empty, ab, -1, -1}, {empty, empty, 0, 0},
  };
  for (const auto &c : compares) {
    EXPECT_EQ(wstr_cmp(c.a, c.b), c.whole);
    EXPECT_EQ(wstr_cmp_n(c.a, c.b, 2), c.first2);
  }
  EXPECT_EQ(wstr_cmp(nullptr, abc), -1);
  EXPECT_EQ(wstr_cmp(abc, nullptr), -1);

  // Eight codes are enough: the longest string built here is abc with ab behind it, five codes and
  // the terminator.
  uint16_t buffer[8];
  EXPECT_EQ(wstr_copy(buffer, abc), buffer);
  EXPECT_EQ(wstr_cmp(buffer, abc), 0);
  EXPECT_EQ(wstr_cat(buffer, ab), buffer);
  const uint16_t joined[] = {97, 98, 99, 97, 98, 0};
  EXPECT_EQ(wstr_cmp(buffer, joined), 0);
  EXPECT_EQ(wstr_copy_n(buffer, abc, 2), buffer);
  EXPECT_EQ(wstr_cmp(buffer, ab), 0) << "a cut copy is terminated";
  // A limit of 5 is more than the two codes of ab, so the copy ends at the terminator of the
  // source.
  EXPECT_EQ(wstr_copy_n(buffer, ab, 5), buffer);
  EXPECT_EQ(wstr_cmp(buffer, ab), 0);
  EXPECT_EQ(wstr_copy(nullptr, abc), nullptr);
  EXPECT_EQ(wstr_copy(buffer, nullptr), nullptr);
  EXPECT_EQ(wstr_cat(buffer, nullptr), nullptr);
  EXPECT_EQ(wstr_copy_n(buffer, abc, -1), nullptr);
}

}  // namespace
