// Shape look-up and the shape tree: entering and finding characters, shared shapes, candidates
// of similar shapes, full trees and full bases, damaged trees, and the comparison driver.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "engine/interface/engine_error.h"
#include "engine/recognition/shape_tree.h"
#include "engine/recognition/tests/shape_images.h"

namespace {

// Starts each test with an open page on a fresh base. The two helpers expect status 0, so tests of
// refused or failing calls go to the engine functions directly.
class ShapeTreeTest : public ShapeBaseFixture {
 protected:
  void SetUp() override {
    ShapeBaseFixture::SetUp();
    ASSERT_EQ(shapebase_page_open(base_, nullptr), 0);
  }
  // A base made anew with the given page settings.
  void remake(std::initializer_list<int> settings) {
    shapebase_destroy(&mem_, base_);
    // The settings have to be installed before the new base is created and its page opened, or
    // these would still work from the earlier ones.
    use_settings(settings);
    base_ = shapebase_create(&mem_);
    ASSERT_NE(base_, nullptr);
    ASSERT_EQ(shapebase_page_open(base_, nullptr), 0);
  }
  // The record comes by value, so whatever shape_add does to it stays out of the caller's sight.
  // Starting from -2, which is neither a shape number nor the -1 for no shape, shows up an output
  // that was never written.
  int add(const TestImage &g, CandidateRecord c, int halvings = 0) {
    int shape = -2;
    EXPECT_EQ(shape_add(base_, g.bits.data(), g.rows, g.width, halvings, &c, &shape), 0);
    return shape;
  }
  // Takes the record by pointer because a look-up fills one that has no candidates with the
  // reading of the shape it found.
  int find(const TestImage &g, CandidateRecord *c, int halvings = 0) {
    int shape = -2;
    EXPECT_EQ(shape_find(base_, g.bits.data(), g.rows, g.width, halvings, c, &shape), 0);
    return shape;
  }
};

std::string code_name(int i) { return "g" + std::to_string(i); }

TEST_F(ShapeTreeTest, EveryEnteredCharacterIsFoundAgainAsItsShape) {
  constexpr int kGlyphs = 40;
  std::vector<int> shapes;
  for (int i = 0; i < kGlyphs; ++i) {
    const std::string name = code_name(i);
    shapes.push_back(add(glyph(i), candidates({{name.c_str(), 10}})));
    EXPECT_EQ(shapes.back(), i) << "a new shape takes the next number";
  }
  EXPECT_EQ(page_live_count(pages(), 0), kGlyphs);
  for (int i = kGlyphs - 1; i >= 0; --i) {
    // The record is made empty for each glyph; one still holding the previous reading would keep
    // it and could be turned away from the next shape.
    CandidateRecord c = candidates({});
    EXPECT_EQ(find(glyph(i), &c), shapes[i]) << i;
    EXPECT_EQ(first_string(c), code_name(i)) << "the shape's result goes to a cell without candidates";
  }
  // Entering a known image again gives its shape, not a new record.
  EXPECT_EQ(add(glyph(7), candidates({{"g7", 10}})), shapes[7]);
  EXPECT_EQ(page_live_count(pages(), 0), kGlyphs);
  // Another class value is another shape.
  EXPECT_EQ(add(glyph(7), candidates({{"g7", 10}}), 1), kGlyphs);
}

TEST_F(ShapeTreeTest, PageSearchTellsNewRecordsFromKnownOnes) {
  const TestImage g = glyph(50);
  // page_search writes the interior plane behind the bit rows, so the buffer needs twice their
  // room: 28 rows of one word take 56 words.
  std::vector<uint32_t> piece(2 * g.rows * g.words);
  std::copy(g.bits.begin(), g.bits.end(), piece.begin());
  MatchImage d = g.descriptor();
  int record = -5;
  EXPECT_EQ(page_search(pages(), 0, 0, piece.data(), &d, 0, &record), 0);
  EXPECT_EQ(record, -1) << "an empty page";
  EXPECT_EQ(d.size, 2 * g.rows * g.words * 4) << "the plane is behind the bits now";
  // With the insert flag set, 1 means the tree now has an entry for record 0 but the page has no
  // such record yet. The caller must store it next, as done below, to keep tree and page in step.
  EXPECT_EQ(page_search(pages(), 0, 1, piece.data(), &d, 0, &record), 1);
  EXPECT_EQ(record, 0);
  const ShapeGeometry geometry{d.rows, d.width, d.size, 0, 0};
  int stored = -1;
  ASSERT_EQ(shape_record_add(pages(), 0, piece.data(), &geometry, &stored), 0);
  EXPECT_EQ(page_search(pages(), 0, 1, piece.data(), &d, 0, &record), 0);
  EXPECT_EQ(record, 0) << "the identical image is the existing record";
  // 3 bytes fits neither the 112 bytes of the bit rows nor the 224 with the plane.
  d.size = 3;
  EXPECT_EQ(page_search(pages(), 0, 0, piece.data(), &d, 0, &record), -1) << "a descriptor of another size";
}

TEST_F(ShapeTreeTest, CellKeepsItsOwnReadingAgainstAShape) {
  const TestImage g = glyph(60);
  const int shape = add(g, candidates({{"a", 10}}));
  CandidateRecord other = candidates({{"o", 10}});
  // An equal image is not enough: a cell that already has candidates must also agree with the
  // shape's reading.
  EXPECT_EQ(find(g, &other), -1) << "the cell reads 'o', the shape 'a'";
  CandidateRecord same = candidates({{"a", 30}, {"o", 40}});
  EXPECT_EQ(find(g, &same), shape);
  EXPECT_EQ(same.score[0], 30) << "a cell with candidates keeps them";

  // Entering it with another reading searches again with the stroke rule, which still finds it;
  // the page's setting and the comparison rule are put back.
  EXPECT_EQ(add(g, candidates({{"o", 10}})), shape);
  ShapePageSettings s;
  ASSERT_EQ(page_settings_copy(pages(), 0, &s), 0);
  EXPECT_EQ(shape_setting(&s, SHAPE_KEY_LOOKUP_RULE), 1);
}

TEST_F(ShapeTreeTest, NewShapeSharesCandidatesWithSimilarShapes) {
  // Ink stays in the first 12 of 20 columns, which leaves columns 16 to 18 free for the extra run
  // below.
  const TestImage a = glyph(70, 24, 20, 12);
  const int first = add(a, candidates({{"a", 10}}));
  // The same glyph with a short run of ink far from its strokes: one counted pixel.
  TestImage b = a;
  for (int x = 16; x <= 18; ++x) b.set(4, x);
  const int second = add(b, candidates({{"b", 20}}));
  // One counted pixel is enough to make a separate shape, yet still close enough for the two to
  // exchange readings.
  ASSERT_NE(second, first);
  ASSERT_GE(second, 0);
  CandidateRecord c{};
  ASSERT_EQ(shape_result_get(pages(), 0, 0, &c), 0);
  ASSERT_EQ(c.count, 2);
  EXPECT_EQ(first_string(c), "a");
  EXPECT_EQ(c.score[1], 20);
  ASSERT_EQ(shape_result_get(pages(), 0, 1, &c), 0);
  EXPECT_EQ(c.count, 2) << "the new shape has the old one's reading too";
  // "a" with score 10 stands ahead of "b" with score 20 in both lists, so a shape's own reading
  // need not be its first.
  EXPECT_EQ(first_string(c), "a");
}

TEST_F(ShapeTreeTest, ShapeKeptApartTeachesNoOtherCell) {
  const TestImage a = glyph(70, 24, 20, 12);
  CandidateRecord own = candidates({{"i", 30}});
  int apart = -2;
  ASSERT_EQ(shape_add_apart(base_, a.bits.data(), a.rows, a.width, 0, &own, &apart), 0);
  EXPECT_EQ(apart, 0) << "it has a shape number for the character's result";
  EXPECT_EQ(shape_record_apart(pages(), 0, 0), 1);
  // A cell without candidates and the same image is not given the reading.
  CandidateRecord none = candidates({});
  EXPECT_EQ(find(a, &none), -1);
  EXPECT_EQ(none.count, 0);
  // A similar image (one counted pixel) shares no candidates with it either way.
  TestImage b = a;
  for (int x = 16; x <= 18; ++x) b.set(4, x);
  // The number is 1 because the shape kept apart used up 0, though no look-up returns it.
  EXPECT_EQ(add(b, candidates({{"b", 20}})), 1);
  CandidateRecord c{};
  ASSERT_EQ(shape_result_get(pages(), 0, 1, &c), 0);
  EXPECT_EQ(c.count, 1);
  ASSERT_EQ(shape_result_get(pages(), 0, 0, &c), 0);
  EXPECT_EQ(c.count, 1);
  EXPECT_EQ(first_string(c), "i");
  EXPECT_EQ(shape_record_apart(pages(), 0, 1), 0);
  // The same image entered the ordinary way is a shape of its own, found from then on.
  EXPECT_EQ(add(a, candidates({{"l", 20}})), 2);
  none = candidates({});
  EXPECT_EQ(find(a, &none), 2);
  EXPECT_EQ(first_string(none), "l");
}

TEST_F(ShapeTreeTest, ShapeKeptApartOpensTheNextPageOrGetsNoShape) {
  // As the numbers below show, key 4 at 2 gives two records a page, so the base is full after 2 *
  // SHAPE_PAGES shapes; key 7 at 100 leaves the trees enough room for them.
  remake({4, 2, 7, 100});
  EXPECT_EQ(add(glyph(100), candidates({{"x", 10}})), 0);
  EXPECT_EQ(add(glyph(101), candidates({{"x", 10}})), 1);
  const TestImage g = glyph(102);
  CandidateRecord c = candidates({{"y", 10}});
  int shape = -2;
  ASSERT_EQ(shape_add_apart(base_, g.bits.data(), g.rows, g.width, 0, &c, &shape), 0);
  // Shape numbers run on across pages: with two records a page, number 2 is record 0 of page 1.
  EXPECT_EQ(shape, 2);
  EXPECT_EQ(shape_record_apart(pages(), 1, 0), 1) << "the first record of the second page";
  for (int i = 3; i < 2 * SHAPE_PAGES; ++i) add(glyph(100 + i), candidates({{"x", 10}}));
  // A full base is an ordinary outcome with status 1 and shape -1, unlike the -1 status of an
  // error.
  EXPECT_EQ(shape_add_apart(base_, g.bits.data(), g.rows, g.width, 0, &c, &shape), 1);
  EXPECT_EQ(shape, -1);
}

TEST_F(ShapeTreeTest, FullBaseGivesNoShape) {
  remake({4, 2, 7, 100});
  std::set<int> shapes;
  // The set exposes a repeated number as well as a refusal, since either would leave it smaller
  // than the number of glyphs entered.
  for (int i = 0; i < 2 * SHAPE_PAGES; ++i) shapes.insert(add(glyph(100 + i), candidates({{"x", 10}})));
  EXPECT_EQ(shapes.size(), 2u * SHAPE_PAGES);
  EXPECT_EQ(shapes.count(-1), 0u);
  int n = 0;
  directory_pages(base_, &n);
  EXPECT_EQ(n, SHAPE_PAGES);
  CandidateRecord c = candidates({{"y", 10}});
  const TestImage g = glyph(200);
  int shape = -2;
  EXPECT_EQ(shape_add(base_, g.bits.data(), g.rows, g.width, 0, &c, &shape), 1);
  EXPECT_EQ(shape, -1);
  // Shapes of every page are found.
  CandidateRecord none = candidates({});
  // The glyph entered last sits on the last page, so finding it takes a search that goes beyond
  // page 0.
  EXPECT_EQ(find(glyph(100 + 2 * SHAPE_PAGES - 1), &none), 2 * SHAPE_PAGES - 1);
  // The next page starts with page 0 alone.
  ASSERT_EQ(shapebase_page_close(base_, nullptr), 0);
  ASSERT_EQ(shapebase_page_open(base_, nullptr), 0);
  directory_pages(base_, &n);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(pages()[9].table, nullptr);
}

TEST_F(ShapeTreeTest, FullTreeRefusesTheEntryAndStaysAsItWas) {
  // Key 7 at 4 leaves room for two shapes only. A tree that branches two ways needs 2n - 1 nodes
  // for n leaves: 3 for two shapes, but 5 for a third.
  remake({7, 4});
  std::vector<uint32_t> piece(2 * 256);
  // Does both halves of an entry: page_search puts the image in the tree and names its record,
  // then shape_record_add stores it. The two numbers must agree, or the leaf would point at
  // another image.
  auto search = [&](int seed, int insert, int *record) {
    const TestImage g = glyph(seed);
    // The buffer is shared by all searches, so the bits and plane of the glyph before are wiped
    // first.
    std::fill(piece.begin(), piece.end(), 0u);
    std::copy(g.bits.begin(), g.bits.end(), piece.begin());
    MatchImage d = g.descriptor();
    const int r = page_search(pages(), 0, insert, piece.data(), &d, 0, record);
    if (r == 1) {
      const ShapeGeometry geometry{d.rows, d.width, d.size, 0, 0};
      int stored = -1;
      EXPECT_EQ(shape_record_add(pages(), 0, piece.data(), &geometry, &stored), 0);
      EXPECT_EQ(stored, *record);
    }
    return r;
  };
  int record = -1;
  ASSERT_EQ(search(1, 1, &record), 1);
  ASSERT_EQ(search(2, 1, &record), 1);
  // Copied by value, because the header in the tree is live and a reference would show the later
  // state on both sides of the comparison.
  const ShapeTreeHeader before = *shape_tree_current()->header;
  EXPECT_EQ(search(3, 1, &record), 0);
  EXPECT_EQ(record, -1) << "tree full: no record";
  const ShapeTreeHeader after = *shape_tree_current()->header;
  EXPECT_EQ(after.nodes, before.nodes);
  EXPECT_EQ(after.root, before.root);
  EXPECT_EQ(after.next_unused, before.next_unused);
  EXPECT_EQ(page_live_count(pages(), 0), 2);
  // Both earlier shapes must still be reachable, which equal header fields alone would not prove.
  EXPECT_EQ(search(1, 0, &record), 0);
  EXPECT_EQ(record, 0);
  EXPECT_EQ(search(2, 0, &record), 0);
  EXPECT_EQ(record, 1);
}

TEST_F(ShapeTreeTest, DamagedTreeFailsTheLookUpWithoutHarm) {
  add(glyph(1), candidates({{"a", 10}}));
  add(glyph(2), candidates({{"b", 10}}));
  ASSERT_EQ(allblock(pages(), 0), 0);
  const ShapeTree *t = shape_tree_current();
  const int root = t->header->root;
  // With two shapes entered the root has to be a branching node; damaging the child links of a
  // leaf would prove nothing.
  ASSERT_NE(t->kind[root], NODE_LEAF);
  // Both links are spoilt, so the look-up runs into the damage whichever way the image branches.
  // Two entries come nowhere near using a node 999.
  t->first[root] = 999;
  t->second[root] = 999;
  ErrorLog::clear();
  CandidateRecord c = candidates({});
  int shape = -2;
  EXPECT_EQ(shape_find(base_, glyph(1).bits.data(), glyph(1).rows, 16, 0, &c, &shape), -1);
  EXPECT_EQ(shape, -1);
  EXPECT_TRUE(reported(113));
  EXPECT_TRUE(reported(37));
  // A loop between two nodes ends too.
  t->first[root] = static_cast<uint16_t>(root);
  t->second[root] = static_cast<uint16_t>(root);
  // The root is now its own child on both sides, so a descent never meets a leaf. The look-up must
  // limit its steps to come back with -1 at all.
  EXPECT_EQ(shape_find(base_, glyph(1).bits.data(), glyph(1).rows, 16, 0, &c, &shape), -1);
}

TEST_F(ShapeTreeTest, ImagesAboveTheWorkAreaGetNoShape) {
  const TestImage big = blank(40, 224);  // 40 x 7 words
  CandidateRecord c = candidates({{"a", 1}});
  int shape = -2;
  // An image of 280 words is passed over, not reported as a failure: the status is 0 and only the
  // shape number -1 tells the caller.
  EXPECT_EQ(shape_add(base_, big.bits.data(), big.rows, big.width, 0, &c, &shape), 0);
  EXPECT_EQ(shape, -1);
  EXPECT_EQ(shape_find(base_, big.bits.data(), big.rows, big.width, 0, &c, &shape), 0);
  EXPECT_EQ(shape, -1);
}

TEST_F(ShapeTreeTest, WideCharactersAreEnteredAndFound) {
  const int a = add(glyph(80, 20, 60), candidates({{"W", 10}}));
  const int b = add(glyph(81, 20, 60), candidates({{"M", 10}}));
  // Two columns narrower than the others is close enough in size to be compared, so it is the ink
  // that makes this a new shape.
  const int c = add(glyph(82, 20, 58), candidates({{"m", 10}}));
  EXPECT_NE(a, b);
  EXPECT_NE(b, c);
  CandidateRecord none = candidates({});
  EXPECT_EQ(find(glyph(81, 20, 60), &none), b);
  EXPECT_EQ(first_string(none), "M");
}

TEST_F(ShapeTreeTest, ComparisonDriverRules) {
  // With its four border rows the glyph is 20 rows by 12 columns, exactly on the limits of the
  // small thin shape tested further down.
  const TestImage g = glyph(90, 16, 12);
  const std::vector<uint32_t> data = g.with_plane();
  MatchImage d = g.descriptor(), sd = g.descriptor();
  // The size counts bits and plane together: 2 * 20 words of 4 bytes, 160 in all.
  d.size = sd.size = static_cast<int16_t>(data.size() * 4);
  std::vector<uint32_t> work(2048);
  int32_t count = -1;

  // Matching off: every shape reached matches.
  const TestImage other = glyph(91, 16, 12);
  const std::vector<uint32_t> other_data = other.with_plane();
  set_match(0, 1);
  ASSERT_EQ(shape_compare_shifts(0, data.data(), &d, other_data.data(), &sd, work.data(), &count), 0);
  EXPECT_EQ(count, 0);

  // Sizes five apart never match; four apart are compared.
  set_match(2, 1);
  // 17 columns against 12 puts the pair one past the widest difference that is still compared.
  TestImage padded = blank(g.rows, g.width + 5);
  for (int y = 0; y < g.rows; ++y)
    for (int x = 0; x < g.width; ++x)
      if (g.pixel(y, x)) padded.set(y, x);
  std::vector<uint32_t> padded_data = padded.with_plane();
  MatchImage pd = padded.descriptor();
  ASSERT_EQ(shape_compare_shifts(3, data.data(), &d, padded_data.data(), &pd, work.data(), &count), 0);
  // A refused pair answers threshold + 1, here 3 + 1, so callers need only test whether the count
  // exceeds their threshold.
  EXPECT_EQ(count, 4);
  ASSERT_EQ(shape_compare_shifts(3, padded_data.data(), &pd, other_data.data(), &sd, work.data(), &count), 0);
  EXPECT_EQ(count, 4);

  // A small thin shape (at most 20 rows, 12 columns, density 8) turns the stroke rule on at the
  // aligned offset only; density 9 keeps the page's settings.
  sd.density = 9;
  set_match(1, 1, MATCH_COUNTING, 9);
  ASSERT_EQ(shape_compare_shifts(0, data.data(), &d, data.data(), &sd, work.data(), &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(match_settings()->compare_rule, 1);
  EXPECT_EQ(match_settings()->strategy, 9);
  sd.density = 8;
  ASSERT_EQ(shape_compare_shifts(0, data.data(), &d, data.data(), &sd, work.data(), &count), 0);
  // The stroke rule and strategy 1 stay in the shared settings after the call, so code that needs
  // other values has to set them again, as the next case does.
  EXPECT_EQ(match_settings()->compare_rule, 3);
  EXPECT_EQ(match_settings()->strategy, 1);

  // A strategy that is not 1, 3, 5 or 9 matches nothing.
  sd.density = 100;
  set_match(1, 1, MATCH_COUNTING, 4);
  ASSERT_EQ(shape_compare_shifts(0, data.data(), &d, data.data(), &sd, work.data(), &count), 0);
  // Even an image against itself is refused: threshold 0 gives 0 + 1.
  EXPECT_EQ(count, 1);
}

TEST_F(ShapeTreeTest, LookupSettingsFollowThePageSettings) {
  const uint32_t image[1] = {0};
  struct Case {
    // The first three fields go in and the last three are expected. Under setting 1, 30 rows with
    // a run of 30 give plane rule 2 and strategy 9; a run of 5 or only 12 rows lowers these to 1
    // and 3. Under setting 2 the row count picks the comparison rule instead: 3 for 30 rows, 2 for
    // 12.
    int setting13, rows, run;
    int plane, rule, strategy;
  } cases[] = {
      {1, 30, 30, 2, 1, 9}, {1, 30, 5, 1, 1, 3}, {1, 12, 30, 1, 1, 3}, {0, 30, 30, 1, 1, 9},
      {2, 30, 30, 1, 3, 9}, {2, 12, 30, 1, 2, 9},
  };
  for (const Case &c : cases) {
    ASSERT_EQ(page_setting_change(pages(), 0, 13, c.setting13), 0);
    ASSERT_EQ(match_settings_for_lookup(pages(), 0, image, c.rows, 10, c.run), 0);
    const MatchSettings &m = *match_settings();
    EXPECT_EQ(m.plane_rule, c.plane) << c.setting13 << " " << c.rows << " " << c.run;
    EXPECT_EQ(m.compare_rule, c.rule) << c.setting13 << " " << c.rows << " " << c.run;
    EXPECT_EQ(m.strategy, c.strategy) << c.setting13 << " " << c.rows << " " << c.run;
    EXPECT_EQ(m.family, MATCH_COUNTING);
  }
  // The setting itself can be stored; it is the look-up that rejects a value it has no rules for.
  page_setting_change(pages(), 0, 13, 7);
  EXPECT_EQ(match_settings_for_lookup(pages(), 0, image, 30, 10, 30), -1);
  // The split settings: first-fault, setting 17 (1), 19 (9), 16 (1), 18 (21).
  ASSERT_EQ(match_settings_for_split(pages(), 0, image, 30, 30), 0);
  EXPECT_EQ(match_settings()->family, MATCH_FIRST_FAULT);
  EXPECT_EQ(match_settings()->strategy, 9);
  EXPECT_EQ(match_settings()->plane_rule, 2);
  ASSERT_EQ(match_settings_for_split(pages(), 0, image, 30, 8), 0);
  EXPECT_EQ(match_settings()->strategy, 3);
  EXPECT_EQ(match_settings()->plane_rule, 1);
}

TEST(ShapeInkDensity, InnerInkOverAllInk) {
  TestImage block = blank(12, 16);
  for (int y = 3; y < 8; ++y)
    for (int x = 4; x < 9; ++x) block.set(y, x);
  int density = -1;
  ASSERT_EQ(shape_ink_density(block.bits.data(), block.rows, block.width, &density), 0);
  // Of the 5 x 5 block, the 3 x 3 pixels inside have ink all round: 256 * 9 / 25 = 92 in whole
  // numbers.
  EXPECT_EQ(density, 256 * 9 / 25);
  // Without ink the ratio would divide by zero, so a blank image has to answer 0.
  ASSERT_EQ(shape_ink_density(blank(12, 16).bits.data(), 12, 16, &density), 0);
  EXPECT_EQ(density, 0);
  TestImage full = blank(12, 16);
  // Columns -1 and 16 lie outside the image and are dropped by set, which leaves 16 inked columns
  // in each row.
  for (int y = 0; y < 12; ++y)
    for (int x = -1; x <= 16; ++x) full.set(y, x);
  ASSERT_EQ(shape_ink_density(full.bits.data(), 12, 16, &density), 0);
  // Only 8 of the 12 rows enter the ratio, and 14 of 16 columns are inner ones: 256 * 112 / 128 =
  // 224.
  EXPECT_EQ(density, 256 * 14 * 8 / (16 * 8)) << "the edge columns have outside neighbours";
}

}  // namespace
