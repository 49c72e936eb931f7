// Picture candidates: the size and content thresholds, the box limited to the rectangle, the runs
// that redraw a blob, reduced-box painting, and the member operations on a block.
#include "engine/layout/area_components.h"
#include "engine/layout/layout_errors.h"
#include "engine/layout/pass_codes.h"
#include "engine/layout/picture_candidates.h"
#include "engine/layout/tests/analysis_pass_support.h"

namespace layout_test {
namespace {

class PictureCandidatesTest : public PassTest {
 protected:
  // Candidates of blobs B over content A (both reduced images), the rectangle in page pixels.
  int find(BilevelImage &a, BilevelImage &b, int left, int right, int top, int bottom) {
    ImageRecord ra = a.record(), rb = b.record();
    candidates_ = nullptr;
    runs_out_ = nullptr;
    const int r = picture_candidates(context(), &ra, &rb, left, right, top, bottom, &candidates_, &runs_out_);
    keep(candidates_);
    keep(runs_out_);
    return r;
  }
  RecordPool *candidates_ = nullptr;
  RecordPool32 *runs_out_ = nullptr;
};

TEST_F(PictureCandidatesTest, BlobNeedsLengthOwnPixelsAndContentUnderIt) {
  // f = 4: a blob 32 reduced pixels wide (128 page pixels) holding 64 pixels is a candidate when
  // the content inside it holds 64 reduced pixels; 63 is not enough; a 31 x 31 blob never is.
  struct Case {
    PixelBox blob;
    int content;  // reduced pixels of content inside the blob
    bool candidate;
  } cases[] = {
      {{10, 42, 10, 12}, 64, true},
      {{10, 42, 10, 12}, 63, false},
      {{10, 41, 10, 41}, 961, false},
      {{10, 42, 10, 11}, 32, false},  // only 32 pixels of its own
  };
  for (const Case &c : cases) {
    BilevelImage blobs(160, 120), content(160, 120);
    blobs.fill(c.blob);
    // The content: the first pixels of the blob's box, row by row.
    int placed = 0;
    for (int y = c.blob.top; y < c.blob.bottom && placed < c.content; ++y) {
      for (int x = c.blob.left; x < c.blob.right && placed < c.content; ++x, ++placed) content.set(x, y);
    }
    ASSERT_EQ(placed, c.content);
    ASSERT_EQ(find(content, blobs, 0, 640, 0, 480), 0);
    ASSERT_EQ(pool_count(candidates_), c.candidate ? 1 : 0) << c.blob.right - c.blob.left << " x "
                                                            << c.blob.bottom - c.blob.top << ", " << c.content;
    if (c.candidate) {
      const LayoutComponent *k = block_at(candidates_, pool_first(candidates_));
      EXPECT_EQ(k->left, 4 * c.blob.left);
      EXPECT_EQ(k->right, 4 * c.blob.right);
      EXPECT_EQ(k->top, 4 * c.blob.top);
      EXPECT_EQ(k->bottom, 4 * c.blob.bottom);
      EXPECT_EQ(k->sum_pixels, c.content);
      EXPECT_EQ(k->sum_runs, 0);
      EXPECT_EQ(k->type, 0);
      EXPECT_EQ(k->parent, -1);
      EXPECT_EQ(k->last_member, -1);
    }
  }
}

TEST_F(PictureCandidatesTest, BoxReachingTheRectangleEndsOneShortOfIt) {
  BilevelImage blobs(64, 64);
  blobs.fill(PixelBox{20, 64, 30, 64});
  ASSERT_EQ(find(blobs, blobs, 0, 250, 0, 256), 0);
  ASSERT_EQ(pool_count(candidates_), 1);
  const LayoutComponent *k = block_at(candidates_, pool_first(candidates_));
  EXPECT_EQ(k->right, 249);  // 63 x 4 = 252 would pass the rectangle (250)
  EXPECT_EQ(k->bottom, 255);
}

TEST_F(PictureCandidatesTest, FirstRunRedrawsTheBlobExactly) {
  // An L-shaped blob and a second blob: painting each candidate's runs gives its own shape only.
  BilevelImage blobs(128, 96);
  blobs.fill(PixelBox{4, 40, 4, 12});
  blobs.fill(PixelBox{4, 12, 12, 60});
  blobs.fill(PixelBox{70, 120, 50, 90});
  ASSERT_EQ(find(blobs, blobs, 0, 512, 0, 384), 0);
  ASSERT_EQ(pool_count(candidates_), 2);
  for (int c : pool_indexes(candidates_)) {
    const LayoutComponent *k = block_at(candidates_, c);
    ASSERT_GE(k->first_member, 0);
    BilevelImage drawn(128, 96);
    ImageRecord rd = drawn.record();
    component_paint_runs(0, &rd, k->first_member, runs_out_);
    const PixelBox box{k->left / 4, (k->right + 3) / 4, k->top / 4, (k->bottom + 3) / 4};
    EXPECT_EQ(drawn.ink_box().left, box.left);
    EXPECT_EQ(drawn.black_count(), k->left == 16 ? 36 * 8 + 8 * 48 : 50 * 40);
  }
}

TEST_F(PictureCandidatesTest, BoxPaintingCoversTheRoundedBoxAndNothingOutside) {
  BilevelImage image(16, 16);
  ImageRecord r = image.record();
  reduced_box_fill(4, 5, 9, 2, 2, &r);  // no row: nothing
  EXPECT_EQ(image.black_count(), 0);
  reduced_box_fill(4, 5, 9, 2, 7, &r);  // columns 1 and 2, rows 0 and 1
  EXPECT_EQ(image.black_count(), 4);
  EXPECT_EQ(image.ink_box().left, 1);
  EXPECT_EQ(image.ink_box().right, 3);
  EXPECT_EQ(image.ink_box().bottom, 2);
  reduced_box_fill(4, 40, 200, 40, 200, &r);  // beyond the image: clipped
  EXPECT_EQ(image.black_count(), 4 + 6 * 6);
  reduced_box_clear(4, 0, 64, 0, 64, &r);
  EXPECT_EQ(image.black_count(), 0);
}

TEST_F(PictureCandidatesTest, MemberOperationsOnABlock) {
  RecordPool *comps = components();
  RecordPool *pool = blocks();
  const int b = add_block(pool, 0, 100, 0, 40, BLOCK_TEXT);
  const int other = add_block(pool, 200, 300, 0, 40, BLOCK_TEXT);
  const int c1 = add_component(comps, 4, 12, 4, 12);
  const int c2 = add_component(comps, 20, 28, 8, 16);
  const int c3 = add_component(comps, 200, 210, 0, 10);
  add_member(pool, b, comps, c1);
  add_member(pool, b, comps, c2);
  add_member(pool, other, comps, c3);
  BilevelImage image(100, 20);
  ImageRecord r = image.record();
  picture_paint_members(&r, 4, b, pool, comps);
  EXPECT_EQ(image.black_count(), 2 * 2 + 2 * 2);
  EXPECT_EQ(pool_count(comps), 3);

  picture_absorb_members(&r, 4, other, pool, comps);
  EXPECT_EQ(pool_indexes(pool), std::vector<int>{b});
  EXPECT_EQ(pool_indexes(comps), (std::vector<int>{c1, c2}));
  EXPECT_EQ(image.black_count(), 8 + 3 * 3);

  picture_remove_with_members(b, pool, comps);
  EXPECT_EQ(pool_count(pool), 0);
  EXPECT_EQ(pool_count(comps), 0);
}

TEST_F(PictureCandidatesTest, EveryMemoryFailureReportsAndLeavesNothing) {
  BilevelImage blobs(64, 64);
  blobs.fill(PixelBox{4, 50, 4, 50});
  const int live = Heap::live;
  for (int fail = 1;; ++fail) {
    ErrorLog::clear();
    Heap::calls = 0;
    Heap::fail_at = fail;
    const int r = find(blobs, blobs, 0, 256, 0, 256);
    Heap::fail_at = 0;
    if (r == 0) {
      EXPECT_EQ(pool_count(candidates_), 1);
      break;
    }
    EXPECT_EQ(candidates_, nullptr);
    EXPECT_EQ(runs_out_, nullptr);
    EXPECT_EQ(Heap::live, live) << "after failure " << fail;
    EXPECT_FALSE(zone_codes().empty());
    ASSERT_LT(fail, 100);
  }
}

}  // namespace
}  // namespace layout_test
