// White-on-black areas and underlined words: a bar with white letters, bars without print, a long
// neighbour, the type-5 block, the reduced-image search, the store limit, an underlined word split
// into letters and rule, a rule too short to split, and memory failures.
#include <cstdlib>
#include <cstring>

#include "engine/layout/analysis_passes.h"
#include "engine/layout/area_components.h"
#include "engine/layout/inverse_areas.h"
#include "engine/layout/layout_errors.h"
#include "engine/layout/pass_codes.h"
#include "engine/layout/reduced_image.h"
#include "engine/layout/tests/analysis_pass_support.h"

namespace layout_test {
namespace {

// Draws the text white into black ink of the image.
void draw_white(BilevelImage &image, int x, int baseline, const std::string &text, int size = 34) {
  // The text is drawn on a scratch image of the same size, and each pixel inked there is cleared
  // in the target. The letters become holes in the black under them; where the target is already
  // white nothing changes.
  BilevelImage ink(image.width(), image.height());
  quillora_test::TextRenderer r(quillora_test::font_file("DejaVuSans-Bold.ttf"), size);
  ASSERT_TRUE(r.ok()) << r.error();
  r.draw(ink, x, baseline, text);
  for (int y = 0; y < image.height(); ++y) {
    for (int xx = 0; xx < image.width(); ++xx) {
      if (ink.pixel(xx, y)) image.set(xx, y, false);
    }
  }
}

// Fixture for tests that collect the components of a drawn page, or add them by hand, and run a
// pass over the store. Boxes are half open: a bar filled from 101 to 703 covers columns 101 to 702
// and is 602 wide.
class InverseAreasTest : public PassTest {
 protected:
  // The black components of the whole image, as page analysis finds them.
  RecordPool *find(BilevelImage &image, int colour = 0) {
    ImageRecord r = image.record();
    return keep(area_rect_components(context(), colour, 0, &r, 0, image.width(), 0, image.height(), nullptr));
  }
  // The store index of the component with this box's left and top.
  static int at(const RecordPool *c, int left, int top) {
    // Answers the first match in store order, or -1 when no component has that corner. The -1 also
    // serves to show that a component has left the store.
    for (int i : pool_indexes(c)) {
      if (comp_at(c, i)->left == left && comp_at(c, i)->top == top) return i;
    }
    return -1;
  }
};

TEST_F(InverseAreasTest, BarWithWhiteLettersTakesThemInAndBecomesABlock) {
  BilevelImage page(800, 200);
  page.fill(PixelBox{101, 703, 61, 121});
  draw_white(page, 140, 105, "HEADLINE ROAD");
  ImageRecord record = page.record();
  // The reference count comes from the same search in colour 1 over the bar's box alone, so the
  // test needs no fixed number of glyph pieces, which would depend on the font.
  RecordPool *white_expected = keep(area_rect_components(context(), 1, 1, &record, 101, 703, 61, 121, nullptr));
  RecordPool *c = find(page);
  const int islands = pool_count(c) - 1;  // the counters of A, D, O, R
  // With no island to remove, the later count of one bar plus the white letters would hold even if
  // the pass removed nothing.
  ASSERT_GT(islands, 0);
  ASSERT_EQ(layout_analyse_components(context(), 0, 0, &record, c), 0);
  const int bar = at(c, 101, 61);
  ASSERT_GE(bar, 0);
  EXPECT_EQ(comp_at(c, bar)->component_class, COMPONENT_WHITE_ON_BLACK);
  // The white letters joined the store in bottom order; the islands left it.
  std::vector<int> white;
  for (int i : pool_indexes(c)) {
    if (comp_at(c, i)->colour == 1) white.push_back(i);
  }
  EXPECT_EQ(static_cast<int>(white.size()), pool_count(white_expected));
  EXPECT_EQ(pool_count(c), 1 + pool_count(white_expected));
  // 32767 is the largest signed 16-bit value, so the first component passes whatever its bottom.
  // Equal bottoms may follow each other.
  int last_bottom = 32767;
  for (int i : pool_indexes(c)) {
    EXPECT_LE(comp_at(c, i)->bottom, last_bottom);
    last_bottom = comp_at(c, i)->bottom;
  }
  // The bar becomes a type-5 block on multiples of 4, painted into the reduced image.
  ImageRecord *reduced = keep(image_reduced_create(Heap::ops(), 4, 200, 800, page.stride(), 300));
  RecordPool *pool = blocks();
  const Box16 box{0, 800, 0, 200};
  ASSERT_EQ(layout_inverse_to_blocks(context(), c, reduced, &box, pool), 0);
  ASSERT_EQ(pool_count(pool), 1);
  const LayoutComponent *b = block_at(pool, pool_first(pool));
  EXPECT_EQ(b->type, 5);
  // Left and top go down to a multiple of 4, right and bottom go up: 101 to 100, 61 to 60, 703 to
  // 704 and 121 to 124.
  EXPECT_EQ(b->left, 100);
  EXPECT_EQ(b->right, 704);
  EXPECT_EQ(b->top, 60);
  EXPECT_EQ(b->bottom, 124);
  EXPECT_EQ(b->member_count, 0);
  EXPECT_EQ(b->parent, -1);
  // One reduced pixel stands for 4 by 4 page pixels: (704 - 100) / 4 = 151 columns by (124 - 60) /
  // 4 = 16 rows.
  EXPECT_EQ(black_in(reduced), 151 * 16);
  EXPECT_EQ(at(c, 101, 61), -1);
  EXPECT_EQ(pool_count(c), pool_count(white_expected));
}

// A header band keeps the table's cell rules as white strokes across it: they join the store as
// no letters, while the headings between them do.
TEST_F(InverseAreasTest, CellRulesAcrossAHeaderBandAreNoLetters) {
  BilevelImage page(800, 200);
  page.fill(PixelBox{101, 703, 61, 121});
  draw_white(page, 110, 105, "NAME");
  draw_white(page, 330, 105, "RATE");
  draw_white(page, 530, 105, "SHARE");
  ImageRecord record = page.record();
  // Searched before the strokes are drawn, so it holds the pieces of the headings alone.
  RecordPool *letters = keep(area_rect_components(context(), 1, 1, &record, 101, 703, 61, 121, nullptr));
  for (const int x : {300, 500}) {
    // Each stroke is two columns wide and 57 rows high, from 63 to 119. Rows 61, 62 and 120 of the
    // bar stay black across it, so the bar is not cut and keeps its corner at (101, 61).
    for (int y = 63; y < 120; ++y) page.set(x, y, false), page.set(x + 1, y, false);
  }
  record = page.record();
  RecordPool *c = find(page);
  ASSERT_EQ(layout_analyse_components(context(), 0, 0, &record, c), 0);
  const int bar = at(c, 101, 61);
  ASSERT_GE(bar, 0);
  EXPECT_EQ(comp_at(c, bar)->component_class, COMPONENT_WHITE_ON_BLACK);
  int white = 0;
  for (int i : pool_indexes(c)) {
    if (comp_at(c, i)->colour != 1) continue;
    ++white;
    EXPECT_LT(comp_at(c, i)->bottom - comp_at(c, i)->top, 50) << "a cell rule joined at x " << comp_at(c, i)->left;
  }
  // Equality checks both sides: a stroke that joined would raise the count, a lost piece of a
  // heading would lower it.
  EXPECT_EQ(white, pool_count(letters));
}

// A solid bar and a bar with three letters both end as noise, and the white pieces of ABC stay out
// of the store, which the colour check shows.
TEST_F(InverseAreasTest, BarsWithoutPrintAreNoise) {
  for (const std::string text : {"", "ABC"}) {
    BilevelImage page(800, 200);
    page.fill(PixelBox{100, 700, 60, 120});
    if (!text.empty()) draw_white(page, 140, 105, text);
    ImageRecord record = page.record();
    RecordPool *c = find(page);
    ASSERT_EQ(layout_analyse_components(context(), 0, 0, &record, c), 0);
    const int bar = at(c, 100, 60);
    ASSERT_GE(bar, 0);
    EXPECT_EQ(comp_at(c, bar)->component_class, COMPONENT_NOISE) << "'" << text << "'";
    for (int i : pool_indexes(c)) EXPECT_EQ(comp_at(c, i)->colour, 0);
  }
}

// This bar is as empty as the solid one in the test before but half as high. It keeps the class it
// was found with, so it is passed over and not judged to be noise.
TEST_F(InverseAreasTest, ThinOrSparseComponentsAreNotTested) {
  BilevelImage page(800, 200);
  page.fill(PixelBox{100, 700, 60, 90});  // 30 high: not thick enough
  ImageRecord record = page.record();
  RecordPool *c = find(page);
  ASSERT_EQ(layout_analyse_components(context(), 0, 0, &record, c), 0);
  EXPECT_EQ(comp_at(c, pool_first(c))->component_class, COMPONENT_ORDINARY);
}

// Calls the test of a single component directly. The two boxes share columns 650 to 699 and rows
// 60 to 89, and the neighbour's 30000 pixels fill about 83 per cent of its 600 by 60 box. The bar
// carries a headline that would otherwise make it white on black.
TEST_F(InverseAreasTest, LongDenseNeighbourTouchingTheBarMakesBothNoise) {
  BilevelImage page(1400, 200);
  page.fill(PixelBox{100, 700, 60, 120});
  draw_white(page, 140, 105, "HEADLINE ROAD");
  ImageRecord record = page.record();
  RecordPool *c = components();
  // The bar's pixel count is taken from the page so that it agrees with the ink in its box. The
  // neighbour is in the store alone and is not drawn.
  const int bar = add_component(c, 100, 700, 60, 120, page.black_count());
  const int neighbour = add_component(c, 650, 1250, 30, 90, 30000);
  RecordPool *white = nullptr;
  ASSERT_EQ(component_inverse_test(context(), 0, 0, &record, c, bar, &white), 0);
  EXPECT_EQ(white, nullptr);
  EXPECT_EQ(comp_at(c, bar)->component_class, COMPONENT_NOISE);
  EXPECT_EQ(comp_at(c, neighbour)->component_class, COMPONENT_NOISE);
}

TEST_F(InverseAreasTest, ReducedImageSearchFindsABarTheStoreLacks) {
  BilevelImage page(800, 200);
  page.fill(PixelBox{100, 700, 60, 120});
  draw_white(page, 140, 105, "HEADLINE ROAD");
  ImageRecord record = page.record();
  ImageRecord *reduced = keep(image_reduced_create(Heap::ops(), 4, 200, 800, page.stride(), 300));
  for (int y = 15; y < 30; ++y) std::memset(reduced->rows + y * reduced->stride, 0, reduced->stride);
  // Marks the bar at a quarter of its size: rows 15 to 29 and columns 25 to 174 stand for page
  // rows 60 to 119 and columns 100 to 699. The leftmost pixel of a byte is its highest bit, so
  // column 25 is bit 0x40 of byte 3.
  for (int y = 15; y < 30; ++y) {
    for (int x = 25; x < 175; ++x) reduced->rows[y * reduced->stride + x / 8] |= 0x80 >> (x % 8);
  }
  RecordPool *c = components();
  const Box16 box{0, 800, 0, 200};
  ASSERT_EQ(layout_smear_zone(context(), 0, 0, &record, reduced, &box, c), 0);
  ASSERT_EQ(of_class(c, COMPONENT_WHITE_ON_BLACK).size(), 1u);
  const AreaComponent *bar = comp_at(c, of_class(c, COMPONENT_WHITE_ON_BLACK)[0]);
  // The box found starts two pixels inside the drawn bar, at 102 and 62 instead of 100 and 60.
  EXPECT_EQ(bar->left, 102);
  EXPECT_EQ(bar->top, 62);
  int white = 0;
  for (int i : pool_indexes(c)) white += comp_at(c, i)->colour == 1;
  EXPECT_GT(white, 8);
  EXPECT_EQ(black_in(reduced), 0);
  // Found again, it is not added twice.
  for (int y = 15; y < 30; ++y) {
    // The first search cleared these marks. Unless they are set again, the second search has
    // nothing to find and the equal count proves nothing.
    for (int x = 25; x < 175; ++x) reduced->rows[y * reduced->stride + x / 8] |= 0x80 >> (x % 8);
  }
  const int before = pool_count(c);
  ASSERT_EQ(layout_smear_zone(context(), 0, 0, &record, reduced, &box, c), 0);
  EXPECT_EQ(pool_count(c), before);
}

TEST_F(InverseAreasTest, FullStoreLeavesTheBarOrdinary) {
  BilevelImage page(800, 200);
  page.fill(PixelBox{100, 700, 60, 120});
  draw_white(page, 140, 105, "HEADLINE ROAD");
  ImageRecord record = page.record();
  RecordPool *c = find(page);
  while (pool_count(c) < COMPONENT_STORE_LIMIT - 5) add_component(c, 0, 2, 190, 192, 4);
  // Five places are left, too few for the twelve letters of the headline. The pass must then add
  // none of them, not even the five that would fit, and the bar keeps its class. The specks lie at
  // (0, 190), so the lookup at (100, 60) still finds the bar.
  const int before = pool_count(c);
  ASSERT_EQ(layout_analyse_components(context(), 0, 0, &record, c), 0);
  EXPECT_EQ(pool_count(c), before);
  EXPECT_EQ(comp_at(c, at(c, 100, 60))->component_class, COMPONENT_ORDINARY);
}

// A word with an underline touching its letters, drawn at (x, baseline); answers the letters' ink.
std::vector<quillora_test::GlyphInk> underlined_word(BilevelImage &page, int x, int baseline, const std::string &word,
                                                     int underline_from, int underline_to) {
  quillora_test::TextRenderer r(quillora_test::font_file("DejaVuSans.ttf"), 48);
  // One box per glyph is collected while drawing, and their union gives the lowest ink row of the
  // whole word. The rule is four rows thick and starts in that row, so it overlaps the ink there.
  std::vector<quillora_test::GlyphInk> ink;
  r.draw(page, x, baseline, word, &ink);
  PixelBox box;
  for (const auto &g : ink) box.add(g.box);
  // From the row under the letters that overshoot the baseline, so that every letter touches it.
  page.fill(PixelBox{underline_from, underline_to, box.bottom - 1, box.bottom + 3});
  return ink;
}

TEST_F(InverseAreasTest, UnderlinedWordSplitsIntoLettersAndAttachedRule) {
  BilevelImage page(600, 200);
  // This word has no descender, so its lowest ink lies at the baseline and the rule joins its five
  // letters into the single component asserted below.
  const auto ink = underlined_word(page, 100, 100, "under", 95, 265);
  ImageRecord record = page.record();
  RecordPool *c = find(page);
  ASSERT_EQ(pool_count(c), 1);
  ASSERT_EQ(layout_split_underlined(context(), 0, 0, &record, c), 0);
  // The joined word was the one ordinary component; none may remain once its parts have replaced
  // it.
  EXPECT_TRUE(of_class(c, COMPONENT_ORDINARY).empty());
  const auto letters = of_class(c, COMPONENT_UNDERLINED);
  ASSERT_EQ(letters.size(), ink.size());
  for (size_t i = 0; i < letters.size(); ++i) {
    // Each letter less the two rows the rule image took from its foot.
    bool matched = false;
    for (const auto &g : ink) {
      const AreaComponent *l = comp_at(c, letters[i]);
      // The sides may differ by two pixels but the top must agree exactly. The bottom is left out
      // because the split shortens it. A letter may match any glyph, since the store is not
      // ordered from left to right.
      matched |= std::abs(l->left - g.box.left) <= 2 && std::abs(l->right - g.box.right) <= 2 && l->top == g.box.top;
    }
    EXPECT_TRUE(matched) << i;
  }
  EXPECT_EQ(of_class(c, COMPONENT_RULE_PIECE).size(), ink.size());
  const auto rules = of_class(c, COMPONENT_ATTACHED);
  ASSERT_EQ(rules.size(), 1u);
  const AreaComponent *rule = comp_at(c, rules[0]);
  EXPECT_EQ(rule->left, 95);
  EXPECT_EQ(rule->right, 265);
  // The link is a store index, so it is checked for -1 before it is used to fetch the letter.
  ASSERT_GE(rule->attached_to, 0);
  EXPECT_EQ(comp_at(c, rule->attached_to)->component_class, COMPONENT_UNDERLINED);
}

TEST_F(InverseAreasTest, RulePiecesFollowALetterTheyTouchOrLeaveAsNoise) {
  // The attaching walks alone (no component long enough to split). Store order is by bottom.
  BilevelImage page(400, 200);
  ImageRecord record = page.record();
  RecordPool *c = components();
  // The components are added by falling bottom, since nothing here sorts them: 120, then 104 three
  // times, 100 and 50. The crossing letter so comes before its rule in the store and the standing
  // letter after its own, and both must be found.
  const int descender = add_component(c, 100, 120, 60, 120, 300, COMPONENT_UNDERLINED);  // crosses the rule
  const int rule_a = add_component(c, 95, 160, 100, 104, 260, COMPONENT_ATTACHED);
  const int rule_b = add_component(c, 200, 300, 100, 104, 400, COMPONENT_ATTACHED);
  const int rule_c = add_component(c, 320, 390, 100, 104, 280, COMPONENT_ATTACHED);   // no letter over it
  const int sitting = add_component(c, 210, 230, 70, 100, 300, COMPONENT_UNDERLINED);  // stands on rule_b
  const int far_letter = add_component(c, 330, 350, 20, 50, 300, COMPONENT_UNDERLINED);  // ends above rule_c
  // Cleared by hand, so that a link seen afterwards was set by the pass.
  for (int r : {rule_a, rule_b, rule_c}) comp_at(c, r)->attached_to = -1;
  ASSERT_EQ(layout_split_underlined(context(), 0, 0, &record, c), 0);
  EXPECT_EQ(comp_at(c, rule_a)->attached_to, descender);
  EXPECT_EQ(comp_at(c, rule_b)->attached_to, sitting);
  // The far letter shares columns 330 to 349 with this rule but ends at row 50, fifty rows above
  // it. Sharing columns is not enough to attach a rule.
  EXPECT_EQ(comp_at(c, rule_c)->attached_to, -1);
  EXPECT_EQ(comp_at(c, rule_c)->component_class, COMPONENT_NOISE);
  EXPECT_EQ(comp_at(c, far_letter)->component_class, COMPONENT_UNDERLINED);
}

TEST_F(InverseAreasTest, RuleUnderLessThanTwoThirdsIsNotSplit) {
  BilevelImage page(900, 200);
  underlined_word(page, 100, 100, "understanding", 95, 300);
  ImageRecord record = page.record();
  RecordPool *c = find(page);
  const int before = pool_count(c);
  ASSERT_EQ(layout_split_underlined(context(), 0, 0, &record, c), 0);
  EXPECT_EQ(pool_count(c), before);
  for (int i : pool_indexes(c)) EXPECT_EQ(comp_at(c, i)->component_class, COMPONENT_ORDINARY);
}

TEST_F(InverseAreasTest, SubrectOfColourOneReadsTheInvertedPage) {
  // White letters on a black bar with a white underline: analysed in colour 1.
  BilevelImage page(600, 200);
  BilevelImage black(600, 200);
  const auto ink = underlined_word(black, 100, 100, "under", 95, 265);
  // An all-black page with the word and its rule cleared is the exact inverse of the other image,
  // so the split must give as many letters as it does for black text.
  page.fill(PixelBox{0, 600, 0, 200});
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 600; ++x) {
      if (black.pixel(x, y)) page.set(x, y, false);
    }
  }
  RecordPool *pieces = nullptr;
  // The box is taken from the black drawing, because the ink of the inverted page reaches its
  // edges.
  const PixelBox box = black.ink_box();
  ASSERT_EQ(layout_analyse_subrect(context(), 1, 0, 128, 64, page.data(), page.stride(), page.height(), box.left,
                                   box.right, box.top, box.bottom, &pieces),
            0);
  keep(pieces);
  ASSERT_NE(pieces, nullptr);
  EXPECT_EQ(of_class(pieces, COMPONENT_UNDERLINED).size(), ink.size());
  for (int i : pool_indexes(pieces)) EXPECT_EQ(comp_at(pieces, i)->colour, 1);
}

TEST_F(InverseAreasTest, EveryMemoryFailureReportsAndLeavesNothing) {
  BilevelImage page(600, 200);
  underlined_word(page, 100, 100, "under", 95, 265);
  ImageRecord record = page.record();
  // Each round makes a later allocation fail, until a run answers 0 and ends the loop.
  for (int fail = 1;; ++fail) {
    // A fresh store for each round, since a failed run may have changed the one it was given.
    RecordPool *c = find(page);
    // Counted after the store is built, so the store belongs to the expected total and a surplus
    // after the failure is memory the pass kept. The call counter is reset below for the same
    // reason: the search above must not use up the count.
    const int kept = Heap::live;
    ErrorLog::clear();
    Heap::calls = 0;
    Heap::fail_at = fail;
    const int r = layout_split_underlined(context(), 0, 0, &record, c);
    // Failing is switched off before the checks, which may allocate too.
    Heap::fail_at = 0;
    if (r == 0) break;
    EXPECT_EQ(Heap::live, kept) << "after failure " << fail;
    const auto codes = zone_codes();
    ASSERT_FALSE(codes.empty());
    EXPECT_TRUE(codes.back() == PASS_ERR_SUBRECT || codes.back() == PASS_ERR_INSERT) << codes.back();
    drop(c);
    // Stops the test if no run ever succeeds.
    ASSERT_LT(fail, 300);
  }
}

}  // namespace
}  // namespace layout_test
