// Slope arithmetic, skew estimate, image shear and unshear, and the moves of boxes and of the
// block structure between the page frame and the straightened frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "imaging/shear.h"
#include "imaging/structure_views.h"
#include "imaging/tests/test_support.h"

using imaging_test::Bitmap;
using imaging_test::ErrorLog;
using imaging_test::Heap;
using imaging_test::pixel_of;
using AreaComponent = imaging_views::ComponentView;
using LayoutComponent = imaging_views::BlockView;
using LayoutBlock = imaging_views::CellView;
using TextLine = imaging_views::LineView;
constexpr int LAYOUT_TYPE_TEXT = imaging_views::kTypeText;
constexpr int LAYOUT_TYPE_TABLE = imaging_views::kTypeTable;
constexpr int LAYOUT_TYPE_RULED = imaging_views::kTypeRuled;
constexpr int COMPONENT_CLASS_NOISE = imaging_views::kClassNoise;

namespace {

// An arithmetic shift by 9 would round down and give -1 for -1 and -2 for -513. Division gives 0
// and -1, so slopes s and -s move pixels by equal amounts in opposite directions, which the shear
// relies on.
TEST(MulDiv512, TruncatesTowardZero) {
  const int cases[][3] = {{-1, 1, 0}, {1, 1, 0}, {512, 1, 1}, {-512, 1, -1}, {-513, 1, -1},
                          {-1023, 1, -1}, {8, 1000, 15}, {-8, 1000, -15}, {64, 2480, 310}, {0, 99, 0}};
  for (const auto &c : cases) EXPECT_EQ(mul_div512(c[0], c[1]), c[2]) << c[0] << " x " << c[1];
}

TEST(ShearOffsets, RoundAwayFromZero) {
  int oh, ov;
  // The arguments are slope, height and stride in bytes. A positive slope needs just the
  // horizontal offset and a negative one just the vertical; they keep moved coordinates from going
  // below zero.
  shear_offsets(8, 100, 10, &oh, &ov);
  EXPECT_EQ(oh, 2);  // (800 + 511) / 512
  EXPECT_EQ(ov, 0);
  shear_offsets(-8, 100, 10, &oh, &ov);
  EXPECT_EQ(oh, 0);
  // 80 is the row width in pixels, 8 x 10, and 2 equals the horizontal shift that a slope of this
  // size gives. The sum is -656 - 511 = -1167, which divides to -2.
  EXPECT_EQ(ov, -2);  // (-8 x (80 + 2) - 511) / 512
  shear_offsets(0, 100, 10, &oh, &ov);
  EXPECT_EQ(oh, 0);
  EXPECT_EQ(ov, 0);
}

// An AreaComponent store with the given boxes, class and pixel count.
struct Comp {
  int left, right, top, bottom, pixels, cls;
};

// Copies the boxes into a new pool that the caller must destroy. Coordinates are cut to 16 bits,
// so test boxes have to stay within that range.
RecordPool *component_store(const std::vector<Comp> &comps) {
  RecordPool *p = pool_create(Heap::ops(), 256, sizeof(AreaComponent));
  for (const Comp &c : comps) {
    auto *r = imaging_test::take_cleared<AreaComponent>(p);
    r->left = static_cast<int16_t>(c.left);
    r->right = static_cast<int16_t>(c.right);
    r->top = static_cast<int16_t>(c.top);
    r->bottom = static_cast<int16_t>(c.bottom);
    r->pixel_count = c.pixels;
    r->component_class = static_cast<uint8_t>(c.cls);
    // Cleared memory would read as a link to record 0, which is a real record, so the missing
    // links are set to -1.
    r->owner = r->next_member = -1;
  }
  return p;
}

// Four text lines of letters, each rising `tilt` pixels per 512 to the right.
std::vector<Comp> text_lines(int tilt) {
  std::vector<Comp> out;
  for (int line = 0; line < 4; ++line) {
    for (int k = 0; k < 40; ++k) {
      const int l = 40 + 45 * k, r = l + 20;
      // The rise is taken at the letter's centre. With a tilt of 8 the first centre, 50, gives 0
      // and the last, 1805, gives 28, so the first line climbs from top 150 to top 122. The tilts
      // used below keep all lines inside the 700-pixel area that estimate passes.
      const int top = 150 + 120 * line - ((l + r) / 2) * tilt / 512;
      out.push_back({l, r, top, top + 30, 300, 0});
    }
  }
  return out;
}

// Provides the least context the estimate is run with here: the counting heap, no second member,
// and settings in which just the largest letter size is set.
struct SkewFixture : ::testing::Test {
  AnalysisSettings settings{};
  AnalysisContext context{Heap::ops(), nullptr, &settings};
  void SetUp() override {
    Heap::reset();
    settings.max_char_size = 256;
  }
  int estimate(const std::vector<Comp> &comps, int expect_rc = 0) {
    RecordPool *store = component_store(comps);
    // 999 is not a slope that any test expects, so an estimate that leaves the output unwritten
    // shows up.
    int slope = 999;
    EXPECT_EQ(skew_estimate(&context, store, 0, 2000, 0, 700, &slope), expect_rc);
    pool_destroy(store);
    return slope;
  }
};

TEST_F(SkewFixture, FindsTheSlopeOfTextLines) {
  // The estimate has the sign of the tilt: positive for lines that rise to the right. A level page
  // must give exactly 0.
  EXPECT_EQ(estimate(text_lines(0)), 0);
  EXPECT_EQ(estimate(text_lines(8)), 8);
  EXPECT_EQ(estimate(text_lines(-8)), -8);
  EXPECT_EQ(estimate(text_lines(13)), 13);  // found in the second round
  EXPECT_EQ(estimate(text_lines(-30)), -30);
  EXPECT_EQ(Heap::live, 0);
}

TEST_F(SkewFixture, CountsOnlyLetterSizedOrdinaryComponents) {
  // Heavy components tilted the other way that the filter must leave out: noise class, too few
  // pixels, too flat, too tall, too wide.
  std::vector<Comp> comps = text_lines(8);
  for (int k = 0; k < 40; ++k) {
    const int l = 40 + 45 * k, cx = l + 10;
    // Tops grow with x here, so these components fall to the right and would pull the estimate
    // towards -40 if they were counted.
    const int top = 100 + cx * 40 / 512;
    comps.push_back({l, l + 40, top, top + 30, 900, COMPONENT_CLASS_NOISE});
    comps.push_back({l, l + 40, top + 200, top + 230, 16, 0});
    comps.push_back({l, l + 40, top + 300, top + 306, 900, 0});
    // The height is exactly 256, equal to max_char_size, so a component that reaches the limit is
    // already left out.
    comps.push_back({l, l + 40, top + 100, top + 356, 9000, 0});
  }
  comps.push_back({0, 1900, 650, 690, 50000, 0});
  EXPECT_EQ(estimate(comps), 8);
  // Nothing usable: slope 0 from an all-zero profile.
  EXPECT_EQ(estimate({{10, 30, 10, 40, 10, 0}, {10, 30, 10, 14, 100, 0}}), 0);
  EXPECT_EQ(estimate({}), 0);
}

TEST_F(SkewFixture, StaysInsideItsProfileAndReportsMemory) {
  // Components lying far outside the area must not be counted past the profile's ends.
  EXPECT_EQ(estimate({{-500, -480, -3000, -2970, 300, 0}, {5000, 5020, 9000, 9030, 300, 0}}), 0);
  ErrorLog log;
  // The count is taken relative to the calls so far, because the estimate above has already made
  // some and the counter is not reset in between.
  Heap::fail_at = Heap::calls + 3;  // the store takes two blocks; the first profile fails
  RecordPool *store = component_store(text_lines(8));
  int slope = 5;
  EXPECT_EQ(skew_estimate(&context, store, 0, 2000, 0, 700, &slope), -1);
  Heap::fail_at = 0;
  pool_destroy(store);
  EXPECT_EQ(log.codes(), std::vector<int>{145});
  EXPECT_EQ(Heap::live, 0);
  EXPECT_EQ(skew_estimate(nullptr, store, 0, 1, 0, 1, &slope), -1);
}

// An ImageRecord in a handle block holding a copy of the bitmap.
ImageRecord *make_record(const Bitmap &b) {
  // The record and its rows share one handle block, with the rows right behind the record. It has
  // to be a handle block because image_shear takes the record over when it succeeds; the tests
  // then free just the result.
  auto *r = static_cast<ImageRecord *>(handle_alloc(Heap::ops(), sizeof(ImageRecord) + b.bytes.size()));
  r->rows = reinterpret_cast<unsigned char *>(r + 1);
  r->height = static_cast<uint16_t>(b.height);
  r->width = static_cast<uint16_t>(b.width);
  r->stride = static_cast<uint16_t>(b.stride);
  r->resolution = 75;
  r->extra = 0;
  std::memcpy(r->rows, b.bytes.data(), b.bytes.size());
  return r;
}

TEST(ImageShear, MovesRowsThenByteColumns) {
  Heap::reset();
  std::mt19937 rng(21);
  for (int s : {8, -8, 40, -64, 3}) {
    Bitmap b(100, 60);
    b.randomize(rng, 0.3);
    ImageRecord *r = make_record(b);
    ImageRecord *sh = image_shear(s, Heap::ops(), r);
    ASSERT_NE(sh, nullptr);
    // Follows the size rule. For slope 40 and height 60 the rows move by up to 40 x 59 / 512 = 4
    // pixels, which needs one more byte. If the stride is 16, the columns move by up to 40 x 128 /
    // 512 = 10, and the result has stride 18 and height 71.
    const int hs = std::abs(mul_div512(s, b.height - 1));
    const int grow = (hs + 7) / 8;
    const int v = std::abs(mul_div512(s, 8 * (b.stride + grow) - 8));
    ASSERT_EQ(sh->stride, b.stride + grow + 1);
    ASSERT_EQ(sh->height, b.height + v + 1);
    ASSERT_EQ(sh->width, 8 * sh->stride);
    int moved = 0;
    for (int y = 0; y < b.height; ++y) {
      // For a positive slope the top row moves furthest right and the last row stays; for a
      // negative slope it is the other way round. Either way the shift is not negative, so no
      // pixel leaves on the left.
      const int m = s > 0 ? hs - mul_div512(s, y) : -mul_div512(s, y);
      for (int x = 0; x < b.width; ++x) {
        if (!b.get(x, y)) continue;
        const int nx = x + m;
        // Vertical shifts are the same for a whole byte column, so nx is rounded down to a
        // multiple of 8. They depend on the column after the row shift, so the two steps cannot be
        // swapped. A negative slope moves columns up, and v makes up for that.
        const int ny = y + mul_div512(s, 8 * (nx / 8)) + (s < 0 ? v : 0);
        ASSERT_TRUE(pixel_of(*sh, nx, ny)) << "slope " << s << " pixel " << x << "," << y;
        ++moved;
      }
    }
    int black = 0;
    for (int y = 0; y < sh->height; ++y) {
      for (int x = 0; x < sh->width; ++x) black += pixel_of(*sh, x, y);
    }
    // Every black source pixel was found at its new place, so equal totals mean that the growth
    // and the padding added no black of their own.
    EXPECT_EQ(black, moved) << "slope " << s;
    handle_free(Heap::ops(), sh);
  }
  EXPECT_EQ(Heap::live, 0);
}

TEST(ImageShear, UnshearGivesTheImageBackInPlace) {
  Heap::reset();
  std::mt19937 rng(22);
  // Sizes and slopes chosen so that the sheared stride and height fall on every side of the
  // slope's steps (a height that is a multiple of 64, strides whose growth crosses a step).
  for (auto [w, h] : {std::pair{100, 60}, {64, 64}, {248, 128}, {32, 200}, {620, 877}, {8, 1}}) {
    // A slope of 64 moves each further byte column by exactly one pixel. 67 gives slightly more
    // than one, so some neighbouring columns differ by two, while 1 moves nothing in the small
    // images.
    for (int s : {1, 4, 8, -8, 13, -13, 64, -64, 67, -67}) {
      Bitmap b(w, h);
      b.randomize(rng, 0.3);
      ImageRecord *r = make_record(b);
      ImageRecord *sh = image_shear(s, Heap::ops(), r);
      ASSERT_NE(sh, nullptr);
      // image_unshear gets just the slope and the sheared record and works in the same block, so
      // the old sizes have to be worked out from the sheared ones.
      ASSERT_EQ(image_unshear(s, sh), 0);
      ASSERT_EQ(sh->height, h) << w << "x" << h << " slope " << s;
      // The width may come back larger than it was, since the shear sets it to whole bytes. The
      // loop below therefore demands white in the columns from w on.
      ASSERT_GE(sh->width, w);
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < sh->width; ++x) {
          ASSERT_EQ(pixel_of(*sh, x, y), x < w && b.get(x, y))
              << w << "x" << h << " slope " << s << " at " << x << "," << y;
        }
      }
      handle_free(Heap::ops(), sh);
    }
  }
  EXPECT_EQ(Heap::live, 0);
}

TEST(ImageShear, SlopeZeroAndFailures) {
  Heap::reset();
  Bitmap b(64, 20);
  b.set(5, 5);
  ImageRecord *r = make_record(b);
  // Slope 0 hands back the same record and not a copy, so there is still one block to free.
  EXPECT_EQ(image_shear(0, Heap::ops(), r), r);
  EXPECT_EQ(image_unshear(0, r), 0);
  EXPECT_EQ(std::memcmp(r->rows, b.bytes.data(), b.bytes.size()), 0);
  {
    ErrorLog log;
    Heap::fail_at = Heap::calls + 1;
    EXPECT_EQ(image_shear(8, Heap::ops(), r), nullptr);
    Heap::fail_at = 0;
    EXPECT_EQ(log.codes(), std::vector<int>{146});
    // The old record is still whole.
    EXPECT_EQ(r->height, 20);
    EXPECT_EQ(std::memcmp(r->rows, b.bytes.data(), b.bytes.size()), 0);
  }
  {
    ErrorLog log;  // an image that would outgrow 16-bit sizes
    // Rows would move by 3710 pixels, which adds 464 bytes to the stride of 8. Columns would then
    // move by 100000 x 3768 / 512 = 735937 pixels, far beyond a 16-bit height.
    EXPECT_EQ(image_shear(100000, Heap::ops(), r), nullptr);
    EXPECT_EQ(log.codes(), std::vector<int>{146});
  }
  EXPECT_EQ(image_unshear(8, nullptr), -1);
  // Both failed shears left the record with the caller, so it is freed here.
  handle_free(Heap::ops(), r);
  ImageRecord *flat = make_record(Bitmap(64, 2));
  // A sheared stride of 8 means 7 bytes before the spare one, so this slope would have added 64 x
  // 48 / 512 = 6 rows and one spare. Even a one-row image would be 8 high by now, and this one has
  // 2.
  EXPECT_EQ(image_unshear(-64, flat), -1);  // too small to have been sheared by this slope
  EXPECT_EQ(flat->height, 2);
  handle_free(Heap::ops(), flat);
  EXPECT_EQ(Heap::live, 0);
}

TEST(BoxCorners, HoldTheMovedBox) {
  for (int s : {0, 8, -8, 37, -64}) {
    // The boxes are an ordinary one, a sliver 2 wide and 1 high where rounding weighs most, and
    // the whole page of 8 x 100 by 600 pixels.
    for (const std::array<int, 4> box : {std::array<int, 4>{10, 50, 20, 90}, {300, 302, 5, 6}, {0, 800, 0, 600}}) {
      int l, r, t, b;
      ASSERT_EQ(box_skew_corners(s, 600, 100, box[0], box[1], box[2], box[3], &l, &r, &t, &b), 0);
      int ul, ur, ut, ub;
      // A sheared box is no longer a rectangle, so its corner box is larger than the box itself.
      // Moving that back can grow it again, which is why the checks below ask for containment and
      // not equality.
      box_unskew_corners(s, 600, 100, l, r, t, b, &ul, &ur, &ut, &ub);
      if (s == 0) {
        EXPECT_EQ((std::array<int, 4>{l, r, t, b}), box);
        EXPECT_EQ((std::array<int, 4>{ul, ur, ut, ub}), box);
      }
      // Moving the corner box back holds the original box, give or take the rounding of a step.
      EXPECT_LE(ul, box[0] + 1);
      EXPECT_GE(ur, box[1] - 1);
      EXPECT_LE(ut, box[2] + 1);
      EXPECT_GE(ub, box[3] - 1);
    }
  }
  EXPECT_EQ(box_skew_corners(8, 1, 1, 0, 1, 0, 1, nullptr, nullptr, nullptr, nullptr), -1);
}

// A small straightened structure: a text block with two lines, a ruled block, a table block with
// two cells holding one line each, and an empty text block.
struct Structure {
  // The pools refer to each other by index. A text block's first_member is a line, while a table
  // block's is a cell that leads to its lines through first_line. Lines lead to members, which are
  // chained through next_member.
  RecordPool *blocks, *cells, *lines, *members;
  Structure() {
    blocks = pool_create(Heap::ops(), 8, sizeof(LayoutComponent));
    cells = pool_create(Heap::ops(), 8, sizeof(LayoutBlock));
    lines = pool_create(Heap::ops(), 8, sizeof(TextLine));
    members = pool_create(Heap::ops(), 8, sizeof(AreaComponent));
  }
  ~Structure() {
    pool_destroy(blocks);
    pool_destroy(cells);
    pool_destroy(lines);
    pool_destroy(members);
  }
  int block(int type, std::array<int, 4> box) {
    auto &b = *imaging_test::take_cleared<LayoutComponent>(blocks);
    // The new record stands last in the order, so pool_last gives its index.
    const int i = pool_last(blocks);
    b.left = static_cast<int16_t>(box[0]);
    b.right = static_cast<int16_t>(box[1]);
    b.top = static_cast<int16_t>(box[2]);
    b.bottom = static_cast<int16_t>(box[3]);
    b.type = static_cast<int16_t>(type);
    b.first_member = b.last_member = b.parent = b.next_sibling = -1;
    return i;
  }
  // The reference points into the pool's storage, so it should not be kept across another call of
  // block, which may move the records.
  LayoutComponent &blk(int i) { return *static_cast<LayoutComponent *>(pool_record(blocks, i)); }
  // A line of members; answers the line index. `prev_line` chains it behind another line.
  int line(const std::vector<std::array<int, 4>> &boxes, int prev_line) {
    auto *l = imaging_test::take_cleared<TextLine>(lines);
    const int li = pool_last(lines);
    // Just the forward links are filled in below; last_member and prev_line stay at -1.
    l->first_member = l->last_member = l->prev_line = l->next_line = -1;
    int last = -1;
    for (const auto &bx : boxes) {
      auto *m = imaging_test::take_cleared<AreaComponent>(members);
      const int mi = pool_last(members);
      m->left = static_cast<int16_t>(bx[0]);
      m->right = static_cast<int16_t>(bx[1]);
      m->top = static_cast<int16_t>(bx[2]);
      m->bottom = static_cast<int16_t>(bx[3]);
      m->next_member = -1;
      auto *line_rec = static_cast<TextLine *>(pool_record(lines, li));
      // The first box hangs on the line itself, and later ones on the member before them. A line
      // without boxes keeps first_member at -1.
      if (last < 0) {
        line_rec->first_member = static_cast<int16_t>(mi);
      } else {
        static_cast<AreaComponent *>(pool_record(members, last))->next_member = static_cast<int16_t>(mi);
      }
      last = mi;
    }
    if (prev_line >= 0) static_cast<TextLine *>(pool_record(lines, prev_line))->next_line = static_cast<int16_t>(li);
    return li;
  }
  int cell(std::array<int, 4> box, int first_line, int prev_cell) {
    auto *c = imaging_test::take_cleared<LayoutBlock>(cells);
    const int ci = pool_last(cells);
    c->left = static_cast<int16_t>(box[0]);
    c->right = static_cast<int16_t>(box[1]);
    c->top = static_cast<int16_t>(box[2]);
    c->bottom = static_cast<int16_t>(box[3]);
    c->first_line = static_cast<int16_t>(first_line);
    c->next_cell = -1;
    // Cells form a chain like lines do; the table block itself points to the first cell alone,
    // which the test sets by hand.
    if (prev_cell >= 0) static_cast<LayoutBlock *>(pool_record(cells, prev_cell))->next_cell = static_cast<int16_t>(ci);
    return ci;
  }
  std::vector<std::array<int, 4>> member_boxes() {
    std::vector<std::array<int, 4>> out;
    // Goes through the pool's own order and not through the lines, so lists taken before and after
    // a move can be compared entry by entry.
    for (int i = pool_first(members); i >= 0; i = pool_next(members, i)) {
      const auto *m = static_cast<AreaComponent *>(pool_record(members, i));
      out.push_back({m->left, m->right, m->top, m->bottom});
    }
    return out;
  }
};

std::array<int, 4> box_of(const LayoutComponent &b) { return {b.left, b.right, b.top, b.bottom}; }

TEST(StructureDeskew, MovesMembersBackAndRebuildsBlocks) {
  Heap::reset();
  const int s = 12, height = 900, stride = 80;
  const Box16 clamp{0, 640, 0, 900};
  {
    Structure st;
    // The box is left at zero on purpose: the expected box can come from the members alone.
    const int text = st.block(LAYOUT_TYPE_TEXT, {0, 0, 0, 0});
    const int l0 = st.line({{100, 120, 200, 230}, {130, 150, 202, 232}}, -1);
    st.line({{100, 118, 260, 290}}, l0);
    st.blk(text).first_member = static_cast<int16_t>(l0);
    const int ruled = st.block(LAYOUT_TYPE_TEXT | LAYOUT_TYPE_RULED, {300, 500, 400, 410});
    const int empty = st.block(LAYOUT_TYPE_TEXT, {50, 60, 700, 720});
    const int table = st.block(LAYOUT_TYPE_TABLE, {200, 600, 500, 600});
    const int tl0 = st.line({{210, 240, 510, 540}}, -1);
    const int tl1 = st.line({{410, 440, 520, 550}}, -1);
    const int c0 = st.cell({205, 400, 505, 590}, tl0, -1);
    st.cell({405, 590, 505, 590}, tl1, c0);
    st.blk(table).first_member = static_cast<int16_t>(c0);
    const auto original = st.member_boxes();

    // Into the straightened frame, then back: members come back exactly.
    ASSERT_EQ(boxes_deskew(s, height, stride, st.members), 0);
    EXPECT_NE(st.member_boxes(), original);
    // blocks_deskew gets no cells, so the lines of the table can be reached just by lines_deskew.
    // Both calls are needed before all members are back, and a member moved by both would fail the
    // comparison.
    ASSERT_EQ(blocks_deskew(s, height, stride, &clamp, st.blocks, st.lines, st.members), 0);
    ASSERT_EQ(lines_deskew(s, height, stride, &clamp, st.blocks, st.lines, st.members, st.cells), 0);
    EXPECT_EQ(st.member_boxes(), original);

    // Text and table blocks: rebuilt around their members.
    EXPECT_EQ(box_of(st.blk(text)), (std::array<int, 4>{100, 150, 200, 290}));
    // The box is drawn around the members of both cells, 210 to 440, and not around the wider cell
    // boxes, which run from 205 to 590.
    EXPECT_EQ(box_of(st.blk(table)), (std::array<int, 4>{210, 440, 510, 550}));
    // Ruled and memberless blocks: the corner box of their own box.
    int l, r, t, b;
    box_unskew_corners(s, height, stride, 300, 500, 400, 410, &l, &r, &t, &b);
    EXPECT_EQ(box_of(st.blk(ruled)), (std::array<int, 4>{l, r, t, b}));
    box_unskew_corners(s, height, stride, 50, 60, 700, 720, &l, &r, &t, &b);
    EXPECT_EQ(box_of(st.blk(empty)), (std::array<int, 4>{l, r, t, b}));
    // Cells move by the offsets at the table block's top-left corner.
    int oh, ov;
    // The table's box before its rebuild counts here, with left 200 and top 500. The offsets are
    // 22 and 0, so the cell's top becomes 505 - 4 = 501 and its left 205 - (22 - 11) = 194.
    shear_offsets(s, height, stride, &oh, &ov);
    const auto *cell = static_cast<LayoutBlock *>(pool_record(st.cells, c0));
    EXPECT_EQ(cell->top, 505 - (mul_div512(s, 200) - ov));
    EXPECT_EQ(cell->left, 205 - (oh - mul_div512(s, 500)));
  }
  {  // Slope 0 leaves every box as it is, apart from the clamp.
    Structure st;
    const int text = st.block(LAYOUT_TYPE_TEXT, {0, 0, 0, 0});
    st.blk(text).first_member = static_cast<int16_t>(st.line({{600, 700, 10, 40}}, -1));
    // The clamp cuts into the member's box on the right and at the top. The block is clamped to
    // 600 to 640 and 20 to 40, but the member keeps its full box.
    const Box16 small{0, 640, 20, 900};
    ASSERT_EQ(blocks_deskew(0, height, stride, &small, st.blocks, st.lines, st.members), 0);
    EXPECT_EQ(st.member_boxes(), (std::vector<std::array<int, 4>>{{600, 700, 10, 40}}));
    EXPECT_EQ(box_of(st.blk(text)), (std::array<int, 4>{600, 640, 20, 40}));
  }
  EXPECT_EQ(Heap::live, 0);
}

TEST(StructureDeskew, PlainBoxesUnskewAndClamp) {
  Heap::reset();
  RecordPool *p = pool_create(Heap::ops(), 4, sizeof(BoxRecord));
  const int i = pool_take(p, POOL_APPEND);
  // The pointer stays usable for the checks at the end because no further record is taken from the
  // pool.
  auto *b = static_cast<BoxRecord *>(pool_record(p, i));
  b->left = 10;
  // The right edge lies beyond the page width of 640, so the clamp has work to do.
  b->right = 700;
  b->top = 40;
  b->bottom = 60;
  const Box16 clamp{0, 640, 0, 480};
  ASSERT_EQ(boxes_unskew(-20, 480, 80, &clamp, p), 0);
  int l, r, t, bo;
  box_unskew_corners(-20, 480, 80, 10, 700, 40, 60, &l, &r, &t, &bo);
  EXPECT_EQ(b->left, std::max(l, 0));
  EXPECT_EQ(b->right, std::min(r, 640));
  EXPECT_EQ(b->top, std::max(t, 0));
  EXPECT_EQ(b->bottom, std::min(bo, 480));
  EXPECT_EQ(boxes_unskew(1, 1, 1, nullptr, p), -1);
  pool_destroy(p);
  EXPECT_EQ(Heap::live, 0);
}

}  // namespace
