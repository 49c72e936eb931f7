// Raster buffer: geometry from width or given bytes per line, zeroed rows, row copies with their
// two success values, truncation, refused records and sizes that cannot be held.
#include "app/foundation/raster_buffer.h"

#include <climits>
#include <cstring>
#include <vector>

#include "app/foundation/tests/foundation_test_support.h"

namespace {

// Checks a one-bit-per-pixel image buffer from creation to destruction. Creation fixes the bytes
// per line and the padded stride, and rows are then found by stride but copied by bytes per line.
// Each record carries a marker that the calls test before they use it, so null or foreign records
// get an error value. Height can shrink later, and row access follows the new height.
class RasterBufferTest : public FoundationTest {};

TEST_F(RasterBufferTest, Geometry) {
  struct Case {
    // A bytes_per_line of 0 means width / 8 rounded up, and the stride rounds that up to a
    // multiple of 4: 2480 gives 310 and 312, 33 gives 5 and 8. A given value such as 13 is kept,
    // with stride 16. Width 0 still makes a record.
    int32_t width, bytes_per_line, want_bpl, want_stride;
  } cases[] = {{1, 0, 1, 4}, {2480, 0, 310, 312}, {100, 13, 13, 16}, {8, 0, 1, 4}, {33, 0, 5, 8},
               {32, 0, 4, 4}, {0, 0, 0, 0}};
  for (const Case &c : cases) {
    RasterBuffer *r = raster_create(300, c.width, 7, c.bytes_per_line);
    ASSERT_NE(r, nullptr) << c.width;
    EXPECT_EQ(raster_bytes_per_line(r), c.want_bpl) << c.width;
    EXPECT_EQ(raster_stride(r), c.want_stride) << c.width;
    EXPECT_EQ(raster_width(r), c.width);
    EXPECT_EQ(raster_height(r), 7);
    EXPECT_EQ(r->x_resolution, 300);
    EXPECT_EQ(r->y_resolution, 300);
    EXPECT_EQ(r->marker, RASTER_MAGIC);
    EXPECT_EQ(raster_destroy(r), 0);
  }
}

TEST_F(RasterBufferTest, RowsAreZeroAndCopiesUseBytesPerLine) {
  RasterBuffer *r = raster_create(200, 100, 3, 13);
  ASSERT_NE(r, nullptr);
  unsigned char *row0 = raster_row(r, 0);
  ASSERT_NE(row0, nullptr);
  EXPECT_EQ(raster_row(r, 2), row0 + 2 * 16);
  for (int i = 0; i < 3 * 16; ++i) ASSERT_EQ(row0[i], 0) << i;

  // Both buffers hold a full stride of 16 bytes, and the 0x11 filling shows any byte written past
  // the 13 that belong to the row.
  std::vector<unsigned char> src(16, 0xAB), dst(16, 0x11);
  // Success is 1 for put and 0 for get, while both fail with -1, so a shared test for nonzero
  // would misread one of them.
  EXPECT_EQ(raster_put_row(r, 1, src.data()), 1);
  EXPECT_EQ(raster_get_row(r, 1, dst.data()), 0);
  for (int i = 0; i < 13; ++i) EXPECT_EQ(dst[i], 0xAB) << i;
  EXPECT_EQ(dst[13], 0x11);             // only bytes per line are copied
  EXPECT_EQ(raster_row(r, 1)[13], 0);   // the padding stays zero

  for (int32_t bad : {-1, 3, INT_MAX}) {
    EXPECT_EQ(raster_row(r, bad), nullptr);
    EXPECT_EQ(raster_put_row(r, bad, src.data()), -1);
    EXPECT_EQ(raster_get_row(r, bad, dst.data()), -1);
  }
  raster_lock(r);
  raster_unlock(r);
  EXPECT_EQ(raster_release(r), 0);
  EXPECT_EQ(raster_destroy(r), 0);
}

TEST_F(RasterBufferTest, Truncate) {
  RasterBuffer *r = raster_create(300, 64, 10, 0);
  // Truncation only shrinks: a larger, equal or negative height leaves the record as it is, and
  // the same pointer comes back.
  EXPECT_EQ(raster_truncate(r, 11), r);
  EXPECT_EQ(raster_height(r), 10);
  raster_truncate(r, 10);
  EXPECT_EQ(raster_height(r), 10);
  raster_truncate(r, -1);
  EXPECT_EQ(raster_height(r), 10);
  raster_truncate(r, 4);
  EXPECT_EQ(raster_height(r), 4);
  EXPECT_EQ(raster_row(r, 4), nullptr);
  raster_destroy(r);
}

TEST_F(RasterBufferTest, DeadAndForeignRecordsAreRefused) {
  EXPECT_EQ(raster_is_valid(nullptr), 0);
  EXPECT_EQ(raster_destroy(nullptr), -1);
  EXPECT_EQ(raster_height(nullptr), -1);
  EXPECT_EQ(raster_truncate(nullptr, 1), nullptr);
  // This record lives on the stack, so destroy has to refuse it by its marker and not try to free
  // it.
  RasterBuffer fake{};
  fake.height = 10;
  fake.marker = 1234;
  EXPECT_EQ(raster_is_valid(&fake), 0);
  for (int32_t v : {raster_width(&fake), raster_height(&fake), raster_bytes_per_line(&fake),
                    raster_stride(&fake)})
    EXPECT_EQ(v, -1);
  EXPECT_EQ(raster_destroy(&fake), -1);
  raster_truncate(&fake, 2);
  EXPECT_EQ(fake.height, 10);
  EXPECT_EQ(raster_row(&fake, 0), nullptr);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(RasterBufferTest, SizesThatCannotBeHeldAreRefused) {
  EXPECT_EQ(raster_create(300, -1, 10, 0), nullptr);
  EXPECT_EQ(raster_create(300, 10, -1, 0), nullptr);
  EXPECT_EQ(raster_create(300, 10, 10, -4), nullptr);
  EXPECT_EQ(raster_create(300, INT_MAX, INT_MAX, 0), nullptr);  // wraps in 32 bits
  EXPECT_EQ(raster_create(300, 8, 1, INT_MAX), nullptr);        // stride beyond 2^31 - 1
  // Rows of 65536 bytes times 32768 make 2^31, one more than a signed 32-bit size can hold.
  EXPECT_EQ(raster_create(300, 65536 * 8, 32768, 0), nullptr);  // 2^31 bytes
  EXPECT_EQ(raster_create(300, 0x10000 * 8, 0x10000, 0), nullptr);  // exactly 2^32: wraps to 0
}

}  // namespace
