// Word segmentation: the split decision, fixed-pitch cuts, noise cells, merges through the shape
// base, repairs, and the delivery of the chosen characters.
#include "engine/recognition/word_segmentation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/interface/engine_error.h"
#include "engine/interface/tests/engine_test_support.h"
#include "engine/recognition/line_pieces.h"
#include "engine/recognition/line_recognition.h"
#include "engine/recognition/shape_base.h"
#include "engine/recognition/shape_tree.h"
#include "engine/recognition/tests/lattice_support.h"
#include "engine/recognition/tests/line_test_support.h"
#include "engine/recognition/tests/ocr_test_data.h"
#include "engine/recognition/word_path.h"

using lattice::Lattice;
using lattice::Reading;
using linetest::LineImage;
using linetest::TestMemory;

namespace {

struct Delivered {
  int left, top, right, bottom, shape, gap;
};

struct Collector {
  std::vector<Delivered> chars;
  int fail_at = -1;  // the call (from 1) that answers -1
  static int add(void *context, int left, int top, int right, int bottom, int shape, int gap, int flag) {
    auto *c = static_cast<Collector *>(context);
    EXPECT_EQ(flag, 0);
    if (static_cast<int>(c->chars.size()) + 1 == c->fail_at) return -1;
    c->chars.push_back({left, top, right, bottom, shape, gap});
    return 0;
  }
};

// Whether `cell` is among the cells that start at cut `at`.
bool starts_at(Lattice &l, int at, int cell) {
  for (int y = l.cut(at)->first_cell; y != -1; y = l.cell(y)->next_at_cut)
    if (y == cell) return true;
  return false;
}

// One piece of a word laid into a lattice: its readings, its top and bottom rows and its width.
struct WordPiece {
  std::vector<Reading> readings;
  int top, bottom, width;
};

// A word's pieces side by side with `gap` columns between them: the cuts around them (one more than
// the pieces) and a cell over each piece.
void lay_word(Lattice &l, const std::vector<WordPiece> &word, int gap, std::vector<int> &cuts, std::vector<int> &pieces) {
  cuts = {l.add_cut(0, 0, 0)};
  pieces.clear();
  int x = 0;
  for (size_t i = 0; i < word.size(); ++i) {
    const bool last = i + 1 == word.size();
    x += word[i].width;
    cuts.push_back(l.add_cut(x, last ? x : x + gap, last ? 0 : gap));
    x += gap;
  }
  for (size_t i = 0; i < word.size(); ++i)
    pieces.push_back(l.add_cell(cuts[i], cuts[i + 1], word[i].readings, word[i].top, word[i].bottom));
}

class SegmentationTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    mem_ = TestMemory::callbacks();
    // Recognition data without reference shapes: the classifier reads nothing.
    ocrpack::Container c;
    c.tables = 9;
    c.trailer = ocrtest::zero_trailer(9);
    data_ = ocrtest::load(c);
    ASSERT_NE(data_, nullptr);
    ASSERT_EQ(ocrdata_lock(data_), 0);
    settings_ = ClassifierSettings{};
    settings_.flags = 0x1D;
    settings_.budget = 2;
    settings_.resolution = 300;
  }
  void TearDown() override {
    if (base_ != nullptr) {
      shapebase_page_close(base_, nullptr);
      shapebase_destroy(&mem_, base_);
    }
    ocrdata_free(data_);
    TestMemory::reset();
    EngineTest::TearDown();
  }
  void open_base() {
    base_ = shapebase_create(&mem_);
    ASSERT_NE(base_, nullptr);
    ASSERT_EQ(shapebase_page_open(base_, nullptr), 0);
  }
  SegmentContext context(const LineImage &im, int char_height = 20) {
    return SegmentContext{&mem_, base_, data_, nullptr, &settings_, nullptr, im.bits.data(), im.rows, im.words,
                          char_height, std::min((7 * char_height + 2) / 4, 45), 0, 0, 0, nullptr, 0};
  }
  MemCallbacks mem_{};
  OcrData *data_ = nullptr;
  ShapeBase *base_ = nullptr;
  ClassifierSettings settings_{};
};

CharCell recognised(int code, int score, int shape = -1, int ink = 20, int height = 20) {
  CharCell c{};
  c.shape = static_cast<int16_t>(shape);
  c.top = 0;
  c.bottom = static_cast<int16_t>(ink);
  if (code >= 0) {
    std::u16string s;
    if (code > 0) s += static_cast<char16_t>(code);
    c.candidates = lattice::candidates({{s, score}}, height);
  } else {
    candidates_clear(&c.candidates);
    c.candidates.body_height[0] = height;
  }
  c.score = static_cast<int16_t>(code >= 0 ? score : 255);
  return c;
}

TEST_F(SegmentationTest, WhichRecognisedPiecesAreSplit) {
  struct Case {
    CharCell cell;
    int width, mode;
    int split;
    const char *why;
  };
  const Case cases[] = {
      {recognised('m', 45), 40, 0x1D, 1, "an m scoring 45 at 40 columns"},
      {recognised('m', 20), 40, 0x1D, 1, "an m scoring well (rn printed tight)"},
      {recognised('m', 45), 24, 0x1D, 1, "a narrow m"},
      {recognised(0x152, 10), 30, 0x1D, 1, "Œ always"},
      {recognised(0x153, 55), 30, 0x1D, 1, "œ always"},
      {recognised(0xDC, 10), 30, 0x1D, 1, "an accented capital (it printed tight)"},
      {recognised(0xE5, 10), 30, 0x1D, 1, "an accented small letter (al printed tight)"},
      {recognised(0xFB03, 10), 30, 0x1D, 1, "a ligature (in printed tight)"},
      {recognised(0x20AC, 10), 30, 0x1D, 1, "the euro sign"},
      {recognised(0xD7, 10), 30, 0x1D, 0, "the multiplication sign is no letter"},
      {recognised('a', 20), 30, 0x1D, 0, "a sure single code"},
      {recognised('K', 37), 30, 0x1D, 1, "a capital K (a stem and an arch run into an o)"},
      {recognised('X', 20), 30, 0x1D, 1, "a capital X"},
      {recognised('k', 20), 30, 0x1D, 0, "a small k"},
      {recognised('d', 20), 30, 0x1D, 0, "a d"},
      {recognised('d', 20), 30, 0x1D | LINE_MODE_SMALL_PRINT, 1, "a d in small print (two letters printed tight)"},
      {recognised('a', 20), 30, 0x1D | LINE_MODE_SMALL_PRINT, 0, "a sure single code in small print"},
      {recognised('a', 56), 30, 0x1D, 1, "a score of 56 is not sure"},
      {recognised('a', 90, 7), 30, 0x1D, 0, "a shape of the shape base"},
      {recognised('a', 90), 30, 0x19, 0, "splitting off"},
      {recognised('a', 90), 9, 0x1D, 0, "9 columns"},
      {recognised('a', 90, -1, 20, 20), 12, 0x1D, 0, "12 columns, height as inked"},
      {recognised('a', 90, -1, 20, 22), 11, 0x1D, 1, "11 columns, height other than inked"},
      {recognised('a', 90, -1, 40, 40), 19, 0x1D, 0, "less than half as wide as high"},
      {recognised(-1, 255), 30, 0x1D, 1, "no candidate"},
  };
  for (const Case &c : cases) EXPECT_EQ(cell_wants_split(&c.cell, c.width, c.mode), c.split) << c.why;
  CharCell two = recognised('a', 20);
  two.candidates = lattice::candidates({{u"ri", 20}}, 20);
  EXPECT_EQ(cell_wants_split(&two, 30, 0x1D), 1) << "a best candidate of two codes";
}

TEST_F(SegmentationTest, WidestRunOfTouchingPiecesBetweenCuts) {
  Lattice l(mem_, 4);
  const int c0 = l.add_cut(0, 0, 0), c1 = l.add_cut(10, 12, 2), c2 = l.add_cut(20, 20, 0), c3 = l.add_cut(30, 30, 1);
  EXPECT_EQ(cut_span_max_run(l.cuts, c0, c3), 18) << "the run from 12 goes on over the cut of gap 0";
  EXPECT_EQ(cut_span_max_run(l.cuts, c0, c1), 10);
  EXPECT_EQ(cut_span_max_run(l.cuts, c1, c2), 8);
}

TEST_F(SegmentationTest, RnVariantsAreAddedScoredOneWorse) {
  CandidateRecord c = lattice::candidates({{u"rn", 10}, {u"arn", 20}, {u"m", 30}, {u"x", 40}});
  const uint16_t rn[] = {'r', 'n', 0}, m[] = {'m', 0};
  EXPECT_EQ(cell_add_rn_variant(&c, rn, m), 1) << "m is a candidate already";
  EXPECT_EQ(lattice::readings_of(c),
            (std::vector<Reading>{{u"rn", 10}, {u"arn", 20}, {u"am", 21}, {u"m", 30}, {u"x", 40}}));
}

TEST_F(SegmentationTest, FixedPitchSpansGetThreeCutsAroundEveryBoundary) {
  // A piece 61 columns wide at column 10; pitch 20.
  LineImage im(20, 4);
  im.fill(10, 71, 2, 18);
  settings_.pitch_value = 20;
  for (int mode : {0x1D, 0x19}) {
    settings_.flags = static_cast<uint16_t>(mode);
    Lattice l(mem_, im.rows);
    const int f = l.add_cut(0, 10, 0), g = l.add_cut(71, 71, 1);
    const SegmentContext ctx = context(im);
    ASSERT_EQ(segment_span_pitch(&ctx, l.cuts, f, l.cells), 0);
    std::vector<int> columns;
    for (int c = pool_next(l.cuts, f); c != g; c = pool_next(l.cuts, c)) {
      EXPECT_EQ(l.cut(c)->left_edge, l.cut(c)->right_edge);
      EXPECT_EQ(l.cut(c)->gap, 0);
      columns.push_back(l.cut(c)->left_edge - 10);
    }
    if (mode & LINE_MODE_SPLIT) {
      EXPECT_EQ(columns, (std::vector<int>{18, 20, 22, 39, 41, 43}));
    } else {
      EXPECT_TRUE(columns.empty()) << "without splitting the span stays one cell";
      ASSERT_EQ(l.cut(f)->cell_count, 1);
      EXPECT_EQ(l.cell(l.cut(f)->first_cell)->score, CANDIDATE_NO_SCORE);
    }
  }
}

TEST_F(SegmentationTest, SpecksAndVeryWideSpansBecomeNoiseThatIsNeverDelivered) {
  LineImage specks(12, 1);
  specks.set(5, 0);
  specks.set(6, 4);
  specks.set(5, 8);
  LineImage wide(8, 36);
  wide.fill(4, 1110, 1, 6);
  for (LineImage *im : {&specks, &wide}) {
    Lattice l(mem_, im->rows);
    const int f = l.add_cut(0, 0, 0), g = l.add_cut(im->width() - 4, im->width() - 4, 1);
    const SegmentContext ctx = context(*im);
    ASSERT_EQ(segment_span(&ctx, l.cuts, f, l.cells), 0);
    ASSERT_EQ(l.cut(f)->cell_count, 1);
    const int cell = l.cut(f)->first_cell;
    EXPECT_TRUE(cell_is_noise(l.cell(cell)));
    EXPECT_EQ(l.cell(cell)->candidates.body_height[0], l.cell(cell)->bottom - l.cell(cell)->top);
    l.cut(f)->path_next = static_cast<int16_t>(g);
    Collector got;
    EXPECT_EQ(deliver_word(&mem_, Collector::add, &got, nullptr, im->bits.data(), im->rows, im->words, l.cuts, l.cells), 0);
    EXPECT_TRUE(got.chars.empty());
  }
}

// Three bars with a cell each on the chosen path.
struct ThreeBars {
  LineImage im{12, 1};
  Lattice l;
  std::vector<int> cuts;
  explicit ThreeBars(const MemCallbacks &mem) : l(mem, 12) {
    for (int i = 0; i < 3; ++i) im.fill(10 * i + 2, 10 * i + 7, 2, 9);
    cuts = {l.add_cut(0, 0, 0), l.add_cut(10, 10, 3), l.add_cut(20, 20, 3), l.add_cut(30, 30, 3)};
    for (int i = 0; i < 3; ++i) {
      l.add_cell(cuts[i], cuts[i + 1], {{std::u16string(1, static_cast<char16_t>('a' + i)), 10}}, 2, 9);
      l.cut(cuts[i])->path_next = static_cast<int16_t>(cuts[i + 1]);
    }
  }
};

TEST_F(SegmentationTest, DeliveryHandsEveryPathCellToTheCallbackAndStopsWhenItFails) {
  ThreeBars w(mem_);
  Collector got;
  ASSERT_EQ(deliver_word(&mem_, Collector::add, &got, nullptr, w.im.bits.data(), 12, 1, w.l.cuts, w.l.cells), 0);
  ASSERT_EQ(got.chars.size(), 3u);
  EXPECT_EQ(got.chars[1].left, 10);
  EXPECT_EQ(got.chars[1].right, 20);
  EXPECT_EQ(got.chars[1].top, 2);
  EXPECT_EQ(got.chars[1].bottom, 9);
  EXPECT_EQ(got.chars[1].gap, 3);
  EXPECT_EQ(got.chars[1].shape, -1) << "no shape base";
  Collector stops;
  stops.fail_at = 3;
  EXPECT_EQ(deliver_word(&mem_, Collector::add, &stops, nullptr, w.im.bits.data(), 12, 1, w.l.cuts, w.l.cells), -1);
  EXPECT_EQ(stops.chars.size(), 2u);
  EXPECT_TRUE(ErrorLog::contains(MOD_SHAPES, SEV_ERROR, LR_ERR_CALLBACK));
  // A path through a cut without a cell to the next path cut fails without a report.
  ErrorLog::clear();
  w.l.cut(w.cuts[1])->path_next = static_cast<int16_t>(w.cuts[3]);
  Collector broken;
  EXPECT_EQ(deliver_word(&mem_, Collector::add, &broken, nullptr, w.im.bits.data(), 12, 1, w.l.cuts, w.l.cells), -1);
  EXPECT_EQ(broken.chars.size(), 1u);
  EXPECT_TRUE(ErrorLog::reports().empty());
}

TEST_F(SegmentationTest, DeliveredCharactersBecomeShapesWithTheirRnVariant) {
  open_base();
  ThreeBars w(mem_);
  for (int i = 0; i < 3; ++i) w.l.cell(w.l.cut(w.cuts[i])->first_cell)->candidates = lattice::candidates({{u"rn", 10}}, 7);
  Collector got;
  ASSERT_EQ(deliver_word(&mem_, Collector::add, &got, base_, w.im.bits.data(), 12, 1, w.l.cuts, w.l.cells), 0);
  ASSERT_EQ(got.chars.size(), 3u);
  EXPECT_GE(got.chars[0].shape, 0);
  EXPECT_EQ(got.chars[1].shape, got.chars[0].shape) << "the same bar is the same shape";
  EXPECT_EQ(got.chars[2].shape, got.chars[0].shape);
  int n = 0;
  ASSERT_EQ(shape_alt_count(base_, got.chars[0].shape, &n), 0);
  ASSERT_EQ(n, 2);
  uint16_t codes[64];
  int score = 0;
  ASSERT_GE(shape_alt_get(base_, got.chars[0].shape, 1, codes, &score), 0);
  EXPECT_EQ(codes[0], 'm');
  EXPECT_EQ(codes[1], 0);
  EXPECT_EQ(score, 11);
}

// The first string of a shape of the base.
std::u16string shape_first(ShapeBase *base, int shape) {
  uint16_t codes[64];
  int score = 0;
  if (shape_alt_get(base, shape, 0, codes, &score) != 0) return u"?";
  std::u16string s;
  for (int i = 0; codes[i] != 0; ++i) s += static_cast<char16_t>(codes[i]);
  return s;
}

TEST_F(SegmentationTest, AnEThatItsShapeReadsAsCIsDeliveredWithItsOwnReadings) {
  // The first bar enters the base; the second, the same image, joins its shape, unless the shape
  // reads c where the bar's own best reading holds an e; the third reads as the first.
  struct Case {
    std::vector<Reading> base, cell;
    bool own;             // the second bar gets a shape of its own
    std::u16string read;  // the first string of the second bar's shape
  };
  const Case cases[] = {
      {{{u"c", 10}, {u"e", 11}}, {{u"e", 10}, {u"c", 11}}, true, u"e"},
      {{{u"c", 10}, {u"e", 10}}, {{u"e", 37}, {u"c", 54}}, true, u"e"},
      {{{u"bc", 10}, {u"be", 11}}, {{u"be", 10}, {u"bc", 11}}, true, u"be"},
      {{{u"c", 10}, {u"e", 11}}, {{u"c", 10}, {u"e", 11}}, false, u"c"},
      {{{u"e", 10}, {u"c", 11}}, {{u"c", 10}, {u"e", 11}}, false, u"e"},  // a c gains nothing
      {{{u"o", 10}, {u"e", 20}}, {{u"e", 10}, {u"o", 20}}, false, u"o"},
      {{{u"hc", 10}, {u"be", 20}}, {{u"be", 10}, {u"hc", 20}}, false, u"hc"},
  };
  for (const Case &k : cases) {
    const std::string what = "base " + std::string(k.base[0].first.begin(), k.base[0].first.end()) + ", cell " +
                             std::string(k.cell[0].first.begin(), k.cell[0].first.end());
    open_base();
    ThreeBars w(mem_);
    w.l.cell(w.l.cut(w.cuts[0])->first_cell)->candidates = lattice::candidates(k.base, 7);
    w.l.cell(w.l.cut(w.cuts[1])->first_cell)->candidates = lattice::candidates(k.cell, 7);
    w.l.cell(w.l.cut(w.cuts[2])->first_cell)->candidates = lattice::candidates(k.base, 7);
    Collector got;
    ASSERT_EQ(deliver_word(&mem_, Collector::add, &got, base_, w.im.bits.data(), 12, 1, w.l.cuts, w.l.cells), 0)
        << what;
    ASSERT_EQ(got.chars.size(), 3u) << what;
    ASSERT_GE(got.chars[1].shape, 0) << what;
    EXPECT_EQ(got.chars[1].shape != got.chars[0].shape, k.own) << what;
    EXPECT_EQ(shape_first(base_, got.chars[1].shape), k.read) << what;
    EXPECT_EQ(shape_first(base_, got.chars[0].shape), k.base[0].first) << what << ": the base's shape stays";
    EXPECT_EQ(got.chars[2].shape, got.chars[0].shape) << what << ": a kept shape is not looked up";
    shapebase_page_close(base_, nullptr);
    shapebase_destroy(&mem_, base_);
    base_ = nullptr;
  }
}

TEST_F(SegmentationTest, ATallCharacterIsHalvedForTheShapeBaseWithItsRun) {
  open_base();
  LineImage im(256, 1);
  im.fill(2, 22, 3, 253);
  Lattice l(mem_, im.rows);
  const int a = l.add_cut(2, 2, 0), b = l.add_cut(22, 22, 3);
  l.add_cell(a, b, {{u"I", 10}}, 3, 253);
  l.cut(a)->path_next = static_cast<int16_t>(b);
  Collector got;
  ASSERT_EQ(deliver_word(&mem_, Collector::add, &got, base_, im.bits.data(), im.rows, im.words, l.cuts, l.cells), 0);
  ASSERT_EQ(got.chars.size(), 1u);
  ASSERT_GE(got.chars[0].shape, 0);
  int page = -1, record = -1;
  ASSERT_EQ(directory_entry(base_, got.chars[0].shape, &page, &record), 0);
  ShapeRecord *r = shape_record_lock(shapebase_pages(base_), page, record);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->head.scale_shift, 2) << "250 rows are halved twice";
  EXPECT_EQ(r->head.run_byte, 5) << "the run of 20 columns too";
  EXPECT_EQ(r->head.width, 5);
  shape_record_unlock(shapebase_pages(base_), page, record);
}

TEST_F(SegmentationTest, MergesMakeCellsTheShapeBaseKnowsWithinTheirWidths) {
  open_base();
  // Two bars 2 columns apart; the base knows the pair as "u".
  LineImage im(14, 1);
  im.fill(2, 5, 2, 12);
  im.fill(7, 10, 2, 12);
  std::vector<uint32_t> framed(14, 0);
  for (int r = 2; r < 12; ++r) framed[r] = 0xE7000000u;  // ###..###
  CandidateRecord u = lattice::candidates({{u"u", 5}}, 10);
  u.run = 8;
  int shape = -1;
  ASSERT_EQ(shape_add(base_, framed.data(), 14, 8, 0, &u, &shape), 0);
  ASSERT_GE(shape, 0);
  for (int max_width : {8, 7}) {
    Lattice l(mem_, im.rows);
    const int c0 = l.add_cut(2, 2, 0), c1 = l.add_cut(5, 7, 2), c2 = l.add_cut(10, 10, 2);
    l.add_cell(c0, c1, {{u"l", 20}}, 2, 12);
    l.add_cell(c1, c2, {{u"l", 20}}, 2, 12);
    const SegmentContext ctx = context(im);
    ASSERT_EQ(merge_pass_pieces(&ctx, 2, 0, max_width, 0, l.cuts, c0, -1, l.cells), 0);
    ASSERT_EQ(merge_pass_pieces(&ctx, 2, 0, max_width, 0, l.cuts, c0, -1, l.cells), 0);
    if (max_width == 8) {
      ASSERT_EQ(l.cut(c0)->cell_count, 2) << "made once";
      const CharCell *m = l.cell(l.cut(c0)->first_cell);
      EXPECT_EQ(m->right_cut, c2);
      EXPECT_EQ(m->shape, shape);
      EXPECT_EQ(lattice::text_of(m->candidates, 0), u"u");
    } else {
      EXPECT_EQ(l.cut(c0)->cell_count, 1) << "8 columns are wider than 7";
    }
  }
  // Pieces marked by the word (merge_around) limit the merges to stretches that hold one of them.
  LineImage three(14, 1);
  three.fill(2, 5, 2, 12);
  three.fill(7, 10, 2, 12);
  three.fill(12, 15, 2, 12);
  for (const bool marked : {false, true}) {
    SCOPED_TRACE(marked ? "the first piece marked" : "no piece marked");
    Lattice l(mem_, three.rows);
    const int c0 = l.add_cut(2, 2, 0), c1 = l.add_cut(5, 7, 2), c2 = l.add_cut(10, 12, 2), c3 = l.add_cut(15, 15, 2);
    for (const auto &[a, b] : {std::pair{c0, c1}, {c1, c2}, {c2, c3}}) l.add_cell(a, b, {{u"l", 20}}, 2, 12);
    std::vector<uint8_t> around(static_cast<size_t>(std::max({c0, c1, c2, c3})) + 1, 0);
    around[c0] = 1;
    SegmentContext ctx = context(three);
    if (marked) {
      ctx.merge_around = around.data();
      ctx.merge_around_size = static_cast<int>(around.size());
    }
    ASSERT_EQ(merge_pass_pieces(&ctx, 2, 0, 8, 0, l.cuts, c0, -1, l.cells), 0);
    EXPECT_EQ(l.cut(c0)->cell_count, 2) << "the stretch holding the marked piece is merged";
    EXPECT_EQ(l.cut(c1)->cell_count, marked ? 1 : 2) << "the stretch of unmarked pieces only when none is marked";
  }
}

TEST_F(SegmentationTest, APieceIsCutAtItsHintWhenItReadsPoorly) {
  // An overhang over a lower piece with a straight left edge: one piece with a cut hint at
  // column 8, row 7 (14 columns: wide enough to be split though nothing reads it).
  LineImage im = LineImage::from_art({
      "##############  ",
      "##############  ",
      "##              ",
      "##              ",
      "##              ",
      "##              ",
      "##              ",
      "##      ######  ",
      "##      ######  ",
      "##      ######  ",
      "##      ######  ",
  });
  RecordPool *pieces = pool_create(&mem_, 8, line_piece_record_size(im.rows));
  ASSERT_EQ(line_pieces(&mem_, 0, im.bits.data(), im.rows, im.words, 0, 32, pieces), 0);
  ASSERT_EQ(pool_count(pieces), 1);
  const auto *p = static_cast<const LinePiece *>(pool_record(pieces, pool_first(pieces)));
  ASSERT_EQ(p->hint_column, 8);
  LineWord word{};
  word.left = p->left;
  word.right = p->right;
  word.first_piece = static_cast<int16_t>(pool_first(pieces));
  word.piece_count = 1;
  word.char_height = 20;
  RecordPool *cuts = nullptr;
  ASSERT_EQ(word_make_cuts(&mem_, im.bits.data(), im.rows, im.words, &word, pieces, &cuts), 0);
  RecordPool *cells = pool_create(&mem_, 8, sizeof(CharCell));
  const SegmentContext ctx = context(im);
  const int f = pool_first(cuts), g = pool_next(cuts, f);
  ASSERT_EQ(segment_span(&ctx, cuts, f, cells), 0) << "nothing reads the piece: it is split";
  // The hint's cut (the part left of it may be cut further along a path of least ink).
  int cut = -1;
  for (int c = pool_next(cuts, f); c != -1 && c != g; c = pool_next(cuts, c))
    if (static_cast<const CutRecord *>(pool_record(cuts, c))->right_edge == 8) cut = c;
  ASSERT_NE(cut, -1);
  const auto *k = static_cast<const CutRecord *>(pool_record(cuts, cut));
  EXPECT_EQ(k->right_edge, 8);
  EXPECT_EQ(k->left_edge, 14);
  EXPECT_EQ(k->gap, 0);
  // The part right of the cut is the lower piece alone.
  std::vector<uint32_t> image(im.rows, 0);
  int width = 0, origin = 0;
  ASSERT_EQ(cell_image_cut(&mem_, nullptr, im.bits.data(), im.rows, im.words, cuts, cut, g, nullptr, image.data(),
                           &width, &origin),
            0);
  EXPECT_EQ(origin, 8);
  EXPECT_EQ(width, 6);
  for (int r = 0; r < im.rows; ++r) EXPECT_EQ(image[r], r >= 7 ? 0xFC000000u : 0u) << r;
  ASSERT_EQ(cell_image_cut(&mem_, nullptr, im.bits.data(), im.rows, im.words, cuts, f, cut, nullptr, image.data(),
                           &width, &origin),
            0);
  EXPECT_EQ(width, 14);
  EXPECT_EQ(image[8], 0xC0000000u) << "below the hint the left part is the stroke";
  EXPECT_EQ(static_cast<const CutRecord *>(pool_record(cuts, f))->hint_row, 0) << "the hint is used up";
  pool_destroy(cells);
  pool_destroy(cuts);
  pool_destroy(pieces);
}

TEST_F(SegmentationTest, TwoPiecesCutIntoMoreThanFourPartsGetACellOverBoth) {
  open_base();
  // Pieces at 2..11 and 14..23, each cut in three; the base knows the two together as "W".
  LineImage im(14, 1);
  im.fill(2, 12, 2, 12);
  im.fill(14, 24, 2, 12);
  std::vector<uint32_t> framed(14, 0);
  for (int r = 2; r < 12; ++r) framed[r] = 0xFFCFFC00u;
  CandidateRecord w = lattice::candidates({{u"W", 9}}, 10);
  w.run = 22;
  int shape = -1;
  ASSERT_EQ(shape_add(base_, framed.data(), 14, 22, 0, &w, &shape), 0);
  for (int max_width : {22, 21}) {
    Lattice l(mem_, im.rows);
    const int c0 = l.add_cut(2, 2, 0);
    l.add_cut(5, 5, 0);
    l.add_cut(8, 8, 0);
    l.add_cut(12, 14, 2);
    l.add_cut(17, 17, 0);
    l.add_cut(20, 20, 0);
    const int c6 = l.add_cut(24, 24, 1);
    l.add_cell(c0, pool_next(l.cuts, c0), {{u"l", 30}}, 2, 12);
    const SegmentContext ctx = context(im);
    ASSERT_EQ(merge_pass_piece_groups(&ctx, 0, max_width, 0, l.cuts, c0, -1, l.cells), 0);
    if (max_width == 22) {
      ASSERT_EQ(l.cut(c0)->cell_count, 2);
      const CharCell *head = l.cell(l.cut(c0)->first_cell);
      ASSERT_NE(head->next_at_cut, -1);
      const CharCell *tail = l.cell(head->next_at_cut);
      EXPECT_EQ(tail->right_cut, c6) << "appended behind the cut's cells";
      EXPECT_EQ(lattice::text_of(tail->candidates, 0), u"W");
    } else {
      EXPECT_EQ(l.cut(c0)->cell_count, 1);
    }
  }
}

TEST_F(SegmentationTest, RepairsConnectACutThatStartsNoCell) {
  LineImage im(10, 1);
  Lattice l(mem_, im.rows);
  const int c0 = l.add_cut(0, 0, 0), c1 = l.add_cut(8, 8, 0), c2 = l.add_cut(16, 16, 0), c3 = l.add_cut(40, 40, 0);
  l.add_cell(c0, c2, {{u"w", 30}});
  l.add_cell(c2, c3, {{u"o", 30}});
  const SegmentContext ctx = context(im);
  ASSERT_EQ(repair_cut_cells(&ctx, 12, l.cuts, c0, c3, l.cells), 0);
  // The first cell of each walk stays though nothing reads it; the next one (wider than 12) ends
  // the walk.
  ASSERT_EQ(l.cut(c1)->cell_count, 1);
  EXPECT_EQ(l.cell(l.cut(c1)->first_cell)->right_cut, c2);
  EXPECT_EQ(l.cut(c0)->cell_count, 2);
  EXPECT_EQ(l.cell(l.cut(c0)->first_cell)->right_cut, c1);
}

// A cell over a letter and the full stop or comma standing apart after it, that reads no better
// than the letter alone, leaves the lattice: the word's path keeps the mark.
TEST_F(SegmentationTest, CellsSwallowingAMarkAfterTheirLetterAreDropped) {
  enum Next { kNone, kLow, kHigh };
  struct Case {
    const char *name;
    Reading merged, letter;
    std::vector<Reading> mark;
    int mark_top, mark_bottom, gap;
    Next next;
    bool dropped;
  };
  const std::vector<Reading> worn_stop = {{u"+", 0}, {u"ffl", 18}, {u".", 28}};
  const Case cases[] = {
      {"a worn full stop after t", {u"t", 18}, {u"t", 0}, worn_stop, 26, 32, 2, kNone, true},
      {"a comma hanging below", {u"t", 18}, {u"t", 0}, {{u",", 10}}, 26, 38, 2, kNone, true},
      {"a rare reading of l and the stop", {u"\u00A3", 12}, {u"l", 0}, worn_stop, 26, 32, 2, kNone, true},
      {"a closing quote after the stop", {u"t", 18}, {u"t", 0}, worn_stop, 26, 32, 2, kHigh, true},
      {"the merged cell reads better", {u"t", 0}, {u"t", 10}, worn_stop, 26, 32, 2, kNone, false},
      {"the merged cell reads another letter", {u"d", 10}, {u"t", 0}, worn_stop, 26, 32, 2, kNone, false},
      {"the piece offers no stop or comma", {u"t", 18}, {u"t", 0}, {{u"+", 0}, {u"x", 9}}, 26, 32, 2, kNone, false},
      {"the piece stands high", {u"t", 18}, {u"t", 0}, worn_stop, 3, 9, 2, kNone, false},
      {"the piece is taller than half the letter", {u"t", 18}, {u"t", 0}, worn_stop, 14, 32, 2, kNone, false},
      {"a letter follows the piece", {u"t", 18}, {u"t", 0}, worn_stop, 26, 32, 2, kLow, false},
      {"no white between letter and piece", {u"t", 18}, {u"t", 0}, worn_stop, 26, 32, 0, kNone, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Lattice l(mem_, 40);
    const int c0 = l.add_cut(0, 0, 0), c1 = l.add_cut(20, 22, 2), c2 = l.add_cut(36, 38, c.gap),
              c3 = l.add_cut(44, 46, 2);
    l.add_cell(c0, c1, {{u"s", 0}}, 10, 32);
    l.add_cell(c1, c2, {c.letter}, 3, 32);
    l.add_cell(c2, c3, c.mark, c.mark_top, c.mark_bottom);
    int end = c3;
    if (c.next != kNone) {
      end = l.add_cut(60, 60, 2);
      l.add_cell(c3, end, {{c.next == kLow ? u"e" : u"\"", 0}}, c.next == kLow ? 10 : 3, c.next == kLow ? 32 : 10);
    }
    const int merged = l.add_cell(c1, c3, {c.merged}, 3, 32);
    ASSERT_EQ(drop_swallowed_marks(l.cuts, c0, l.cells), c.dropped ? 1 : 0);
    EXPECT_EQ(starts_at(l, c1, merged), !c.dropped);
    EXPECT_EQ(l.cut(c1)->cell_count, c.dropped ? 1 : 2);
    (void)end;
  }
  EXPECT_EQ(drop_swallowed_marks(nullptr, 0, nullptr), -1);
}

// A short stroke standing above the small letters between two letters ("It's") reads "'" first
// and no cell joins it to its neighbours; anything else standing high (an opening quote, a double
// quote's stroke, an f's hook) or lying lower is left as read.
TEST_F(SegmentationTest, ApostrophesStandingHighAreReadSoAndKeptApart) {
  using Piece = WordPiece;
  const std::vector<Reading> stroke = {{u"t", 0}, {u"f", 3}, {u"\u0001", 3}};
  const Piece capital{{{u"I", 0}}, 0, 30, 8}, small_t{{{u"t", 0}}, 4, 30, 10}, small_s{{{u"s", 2}}, 10, 30, 12};
  struct Case {
    const char *name;
    std::vector<Piece> pieces;
    size_t mark;     // the piece tested
    bool found;
  };
  const Case cases[] = {
      {"an apostrophe read as a t", {capital, small_t, {stroke, 0, 9, 4}, small_s}, 2, true},
      {"one read as an apostrophe already", {capital, small_t, {{{u"'", 5}, {u"t", 9}}, 0, 9, 4}, small_s}, 2, true},
      {"one ending the word", {small_s, small_t, {stroke, 0, 9, 4}}, 2, true},
      {"no mark or stroke among its readings", {capital, small_t, {{{u"t", 0}, {u"f", 3}}, 0, 9, 4}, small_s}, 2, false},
      {"ending inside the band", {capital, small_t, {stroke, 0, 16, 4}, small_s}, 2, false},
      {"not rising above the small letters", {capital, small_t, {stroke, 6, 15, 4}, small_s}, 2, false},
      {"as short as an f's hook", {capital, small_t, {stroke, 2, 8, 4}, small_s}, 2, false},
      {"wider than tall", {capital, small_t, {stroke, 0, 9, 12}, small_s}, 2, false},
      {"opening the word", {{stroke, 0, 9, 4}, small_t, small_s}, 0, false},
      {"a stroke of a double quote", {capital, small_t, {stroke, 0, 9, 4}, {stroke, 0, 9, 4}, small_s}, 2, false},
      {"no small letter gives the band", {capital, small_t, {stroke, 0, 9, 4}, {{{u"8", 2}}, 10, 30, 12}}, 2, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Lattice l(mem_, 40);
    std::vector<int> cuts, pieces;
    lay_word(l, c.pieces, 2, cuts, pieces);
    // Cells over the tested piece and its neighbours, and one beside it.
    const size_t m = c.mark;
    std::vector<std::pair<int, int>> over;  // cut and cell
    if (m > 0) over.emplace_back(cuts[m - 1], l.add_cell(cuts[m - 1], cuts[m + 1], {{u"ff", 90}}, 0, 30));
    if (m + 1 < c.pieces.size()) over.emplace_back(cuts[m], l.add_cell(cuts[m], cuts[m + 2], {{u"K", 80}}, 0, 30));
    const int beside = m >= 2 ? l.add_cell(cuts[m - 2], cuts[m], {{u"R", 100}}, 0, 30) : -1;
    int16_t marks[8] = {};
    ASSERT_EQ(word_high_marks(l.cuts, l.cells, marks, 4), c.found ? 1 : 0);
    ASSERT_EQ(drop_cells_over_marks(l.cuts, l.cells, marks, c.found ? 1 : 0), c.found ? static_cast<int>(over.size()) : 0);
    const CharCell *mark = l.cell(pieces[m]);
    const std::u16string first(reinterpret_cast<const char16_t *>(candidates_string(&mark->candidates, 0)));
    EXPECT_EQ(first, c.found ? u"'" : c.pieces[m].readings.front().first);
    EXPECT_EQ(mark->score, c.pieces[m].readings.front().second);
    for (const auto &[at, cell] : over) EXPECT_EQ(starts_at(l, at, cell), !c.found);
    if (beside != -1) {
      EXPECT_TRUE(starts_at(l, cuts[m - 2], beside));
    }
    for (size_t i = 0; i < pieces.size(); ++i) EXPECT_TRUE(starts_at(l, cuts[i], pieces[i]));
  }
  int16_t marks[2] = {};
  EXPECT_EQ(word_high_marks(nullptr, nullptr, marks, 1), -1);
  EXPECT_EQ(drop_cells_over_marks(nullptr, nullptr, marks, 1), -1);
}

// A full stop standing apart between two figures ("1.8") is a decimal point: no cell joins it to
// the figures beside it, though such a merge reads as a letter at a good score ("1." as "l").
// A low piece between letters, or one as tall as its neighbours, is left to the merges.
TEST_F(SegmentationTest, DecimalPointsBetweenFiguresAreKeptApart) {
  using Piece = WordPiece;
  const Piece one{{{u"1", 0}, {u"l", 4}}, 2, 32, 10}, eight{{{u"8", 0}, {u"B", 6}}, 2, 32, 14},
      ell{{{u"l", 0}, {u"1", 5}}, 2, 32, 8}, bee{{{u"B", 0}, {u"8", 7}}, 2, 32, 14}, small_e{{{u"e", 0}}, 12, 32, 12},
      stop{{{u".", 12}}, 27, 32, 4}, worn_stop{{{u"+", 0}, {u"'", 9}, {u",", 20}}, 26, 32, 5};
  struct Case {
    const char *name;
    std::vector<Piece> pieces;
    bool found;  // the piece at index 1 is a decimal point
  };
  const Case cases[] = {
      {"a point between figures", {one, stop, eight}, true},
      {"a worn point offering a comma", {one, worn_stop, eight}, true},
      {"figures the post-processor may read as letters", {ell, stop, eight}, true},
      {"neither side read first as a figure", {ell, stop, bee}, false},
      {"a letter after the point", {one, stop, small_e}, false},
      {"the piece stands as tall as the figures", {one, {{{u".", 12}}, 2, 32, 4}, eight}, false},
      {"the figure after it is smaller", {one, stop, {{{u"8", 0}}, 14, 32, 10}}, false},
      {"the point ends the word", {one, stop}, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Lattice l(mem_, 40);
    std::vector<int> cuts, pieces;
    lay_word(l, c.pieces, 4, cuts, pieces);
    // The merges a figure and the point make: "1." read as an l, ".8" as a B.
    std::vector<std::pair<int, int>> over = {{cuts[0], l.add_cell(cuts[0], cuts[2], {{u"l", 0}}, 2, 32)}};
    if (c.pieces.size() > 2) over.emplace_back(cuts[1], l.add_cell(cuts[1], cuts[3], {{u"B", 3}}, 2, 32));
    int16_t marks[8] = {};
    ASSERT_EQ(word_decimal_points(l.cuts, l.cells, marks, 4), c.found ? 1 : 0);
    ASSERT_EQ(drop_cells_over_marks(l.cuts, l.cells, marks, c.found ? 1 : 0), c.found ? static_cast<int>(over.size()) : 0);
    for (const auto &[at, cell] : over) EXPECT_EQ(starts_at(l, at, cell), !c.found);
    for (size_t i = 0; i < pieces.size(); ++i) EXPECT_TRUE(starts_at(l, cuts[i], pieces[i]));
    // A point read first as another mark reads the stop or comma it offers, at its best score.
    const CharCell *point = l.cell(pieces[1]);
    const std::u16string first(reinterpret_cast<const char16_t *>(candidates_string(&point->candidates, 0)));
    const bool worn = c.pieces[1].readings.front().first == u"+";
    EXPECT_EQ(first, c.found && worn ? u"," : c.pieces[1].readings.front().first);
    EXPECT_EQ(point->score, c.pieces[1].readings.front().second);
  }
  // Two points in one word ("1.1.2"), and no room for more than the caller gives.
  Lattice l(mem_, 40);
  std::vector<int> cuts = {l.add_cut(0, 0, 0)};
  const std::vector<std::pair<std::u16string, bool>> word = {{u"1", false}, {u".", true}, {u"1", false}, {u".", true}, {u"2", false}};
  int x = 0;
  for (size_t i = 0; i < word.size(); ++i) {
    const bool last = i + 1 == word.size();
    x += word[i].second ? 4 : 10;
    cuts.push_back(l.add_cut(x, last ? x : x + 4, last ? 0 : 4));
    x += 4;
    l.add_cell(cuts[i], cuts[i + 1], {{word[i].first, word[i].second ? 12 : 0}}, word[i].second ? 27 : 2, 32);
  }
  int16_t marks[8] = {};
  EXPECT_EQ(word_decimal_points(l.cuts, l.cells, marks, 4), 2);
  EXPECT_EQ(marks[0], cuts[1]);
  EXPECT_EQ(marks[2], cuts[3]);
  EXPECT_EQ(word_decimal_points(l.cuts, l.cells, marks, 1), 1);
  EXPECT_EQ(word_decimal_points(l.cuts, l.cells, nullptr, 0), 0);
  EXPECT_EQ(word_decimal_points(nullptr, nullptr, marks, 1), -1);
}

// A comma hanging below the baseline at a word's end stays a piece of its own and reads ",", though
// the classifier reads its shape as a letter ("f") and the merge of "it," reads one letter ("K").
// A full stop, a piece read as one, a piece before a descender, a broken stem or a line without a
// measured band is left to the merges and the line's mark passes.
TEST_F(SegmentationTest, HangingCommaEndingAWordIsKeptApart) {
  using Piece = WordPiece;
  // The line's small letters stand between rows 10 and 30.
  const Piece small_i{{{u"i", 0}}, 4, 30, 4}, small_t{{{u"t", 0}}, 6, 30, 10}, small_p{{{u"p", 0}}, 10, 38, 14},
      comma{{{u"f", 40}, {u"I", 45}, {u"1", 48}}, 26, 35, 4};
  struct Case {
    const char *name;
    std::vector<Piece> pieces;
    int band_bottom;  // 0: not measured
    bool found;       // the last piece is a comma
  };
  const Case cases[] = {
      {"a comma read as f after it", {small_i, small_t, comma}, 30, true},
      {"one read as a comma already", {small_i, small_t, {{{u",", 3}, {u"f", 9}}, 26, 35, 4}}, 30, true},
      {"the line's band two pixels below the word", {small_i, small_t, {comma.readings, 26, 33, 4}}, 32, true},
      {"a full stop on the baseline", {small_i, small_t, {{{u".", 3}}, 26, 30, 4}}, 30, false},
      {"a hanging piece read as a full stop", {small_i, small_t, {{{u".", 3}, {u",", 9}}, 26, 35, 4}}, 30, false},
      {"the comma inside the word", {small_i, comma, small_t}, 30, false},
      {"after a letter with a descender", {small_i, small_p, comma}, 30, false},
      {"a broken stem as tall as half the letter", {small_i, small_t, {{{u"l", 20}}, 16, 35, 4}}, 30, false},
      {"wider than half the band", {small_i, small_t, {comma.readings, 26, 35, 12}}, 30, false},
      {"the band not measured", {small_i, small_t, comma}, 0, false},
      {"a comma alone", {comma}, 30, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Lattice l(mem_, 40);
    SegmentContext ctx{};
    ctx.band_top = c.band_bottom == 0 ? 0 : 10;
    ctx.band_bottom = c.band_bottom;
    std::vector<int> cuts, pieces;
    lay_word(l, c.pieces, 3, cuts, pieces);
    // The merges joining the last piece to the ones before it ("t," read "K", "it," "k").
    const size_t n = c.pieces.size();
    std::vector<std::pair<int, int>> over;
    if (n >= 2) over.emplace_back(cuts[n - 2], l.add_cell(cuts[n - 2], cuts[n], {{u"K", 200}}, 4, 35));
    if (n >= 3) over.emplace_back(cuts[n - 3], l.add_cell(cuts[n - 3], cuts[n], {{u"k", 204}}, 4, 35));
    int16_t marks[8] = {};
    ASSERT_EQ(word_low_commas(&ctx, l.cuts, l.cells, marks, 4), c.found ? 1 : 0);
    ASSERT_EQ(drop_cells_over_marks(l.cuts, l.cells, marks, c.found ? 1 : 0), c.found ? static_cast<int>(over.size()) : 0);
    for (const auto &[at, cell] : over) EXPECT_EQ(starts_at(l, at, cell), !c.found);
    for (size_t i = 0; i < pieces.size(); ++i) EXPECT_TRUE(starts_at(l, cuts[i], pieces[i]));
    // The comma goes first at the piece's best score; other pieces keep their readings.
    const CharCell *last = l.cell(pieces.back());
    const std::u16string first(reinterpret_cast<const char16_t *>(candidates_string(&last->candidates, 0)));
    EXPECT_EQ(first, c.found ? u"," : c.pieces.back().readings.front().first);
    EXPECT_EQ(last->score, c.pieces.back().readings.front().second);
  }
  int16_t marks[2] = {};
  SegmentContext ctx{};
  EXPECT_EQ(word_low_commas(&ctx, nullptr, nullptr, marks, 1), -1);
  EXPECT_EQ(word_low_commas(nullptr, nullptr, nullptr, marks, 1), -1);
}

// A cell whose ink starts inside the word's small-letter band holds no mark over its letter: read
// first as a marked small letter, it reads the plain letter. The band comes from the word's cells
// read well as small letters, and needs one that is not shaped like its capital.
TEST_F(SegmentationTest, MarkedLettersWithinTheBandReadPlain) {
  const Reading r{u"r", 0}, n{u"n", 4}, o{u"o", 0}, s{u"s", 2};
  const std::vector<Reading> broken_a = {{u"\u00E4", 84}, {u"d", 144}};
  struct Piece {
    std::vector<Reading> readings;
    int top, bottom;
  };
  struct Case {
    const char *name;
    std::vector<Piece> pieces;
    const char16_t *first;  // the last piece's first reading afterwards
  };
  const Case cases[] = {
      {"starting at the band's top", {{{r}, 10, 27}, {{n}, 10, 27}, {broken_a, 10, 27}}, u"a"},
      {"starting a little above it", {{{r}, 10, 27}, {{n}, 10, 27}, {broken_a, 8, 27}}, u"a"},
      {"a mark standing above the band", {{{r}, 10, 27}, {{n}, 10, 27}, {broken_a, 4, 27}}, u"\u00E4"},
      {"read too poorly", {{{r}, 10, 27}, {{n}, 10, 27}, {{{u"\u00E4", 168}}, 10, 27}}, u"\u00E4"},
      {"one small letter gives no band", {{{r}, 10, 27}, {{{u"T", 0}}, 2, 27}, {broken_a, 10, 27}}, u"\u00E4"},
      {"only letters shaped like capitals", {{{o}, 10, 27}, {{s}, 10, 27}, {broken_a, 10, 27}}, u"\u00E4"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Lattice l(mem_, 40);
    std::vector<int> cuts = {l.add_cut(0, 0, 0)};
    for (size_t i = 1; i <= c.pieces.size(); ++i)
      cuts.push_back(l.add_cut(12 * static_cast<int>(i), 12 * static_cast<int>(i) + 2, 2));
    int last = -1;
    for (size_t i = 0; i < c.pieces.size(); ++i)
      last = l.add_cell(cuts[i], cuts[i + 1], c.pieces[i].readings, c.pieces[i].top, c.pieces[i].bottom);
    const bool folds = std::u16string(c.first) == u"a";
    EXPECT_EQ(word_fold_low_marks(l.cuts, l.cells), folds ? 1 : 0);
    const CharCell *cell = l.cell(last);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(candidates_string(&cell->candidates, 0))), c.first);
    EXPECT_EQ(cell->score, c.pieces.back().readings.front().second);
  }
  EXPECT_EQ(word_fold_low_marks(nullptr, nullptr), -1);
}

// A cell whose ink starts inside the word's band of small letters is read without the mark passes,
// outside small print and for the cells the segmentation cuts; a reading that then comes out as a
// letter beyond ASCII (an i with its dot inside the band reads "\u00BF") is read again with them.
TEST_F(SegmentationTest, CellsInsideTheBandReadWithoutMarksUnlessTheyReadBeyondAscii) {
  struct Case {
    const char *name;
    int ink_top;               // -1: an empty cell
    int band_top, band_bottom;
    uint16_t flags;
    int direct;
    int plain;
  };
  const uint16_t marks = settings_.flags;
  const Case cases[] = {
      {"ink from the band's top", 10, 10, 27, marks, 0, 1},
      {"ink from inside the band", 14, 10, 27, marks, 0, 1},
      {"ink from above the band", 4, 10, 27, marks, 0, 0},
      {"ink a row above the band", 9, 10, 27, marks, 0, 0},
      {"band not measured", 14, 0, 0, marks, 0, 0},
      {"small print", 14, 10, 27, static_cast<uint16_t>(marks | LINE_MODE_SMALL_PRINT), 0, 0},
      {"a direct read", 14, 10, 27, marks, 1, 0},
      {"mark passes off already", 14, 10, 27, static_cast<uint16_t>(marks & ~CLASSIFIER_FLAG_ACCENTS), 0, 0},
      {"an empty cell", -1, 10, 27, marks, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    LineImage im(30, 1);
    if (c.ink_top >= 0) im.fill(1, 7, c.ink_top, 27);
    settings_.flags = c.flags;
    SegmentContext ctx = context(im);
    ctx.band_top = c.band_top;
    ctx.band_bottom = c.band_bottom;
    EXPECT_EQ(cell_reads_plain(&ctx, im.bits.data(), 8, c.direct), c.plain);
  }
  settings_.flags = marks;
  const SegmentContext ctx = context(LineImage(30, 1));
  EXPECT_EQ(cell_reads_plain(nullptr, nullptr, 8, 0), 0);
  EXPECT_EQ(cell_reads_plain(&ctx, nullptr, 8, 0), 0);

  const struct {
    std::u16string best;  // empty: nothing read
    int stands;
  } readings[] = {{u"n", 1}, {u"", 1}, {u"\u00BF", 0}, {u"\u00EB", 0}, {u"\u20AC", 0}};
  for (const auto &r : readings) {
    SCOPED_TRACE(std::string(r.best.begin(), r.best.end()));
    CandidateRecord cand{};
    if (r.best.empty())
      candidates_clear(&cand);
    else
      cand = lattice::candidates({{r.best, 40}, {u"t", 60}}, 20);
    EXPECT_EQ(plain_reading_stands(&cand), r.stands);
  }
  EXPECT_EQ(plain_reading_stands(nullptr), 1);
}

// A word whose pieces each read well whole as plain letters spelling a dictionary word gets no
// merges; anything a merge might mend (a piece read poorly, split, read as a mark, a figure, a
// suspect letter or several letters, specks, or a tall letter read from a short piece) keeps them.
// Given the pieces to mark, a suspect letter read surely and marks before or after the letters no
// longer refuse the word: their pieces are marked, and only merges holding them are read (2).
TEST_F(SegmentationTest, WordsReadWholeAsDictionaryWordsNeedNoMerges) {
  struct Case {
    const char *name;
    std::vector<Reading> pieces;  // one cell a piece, in order
    bool split;                   // the second piece also holds a cut part's cell
    int answer;
    std::vector<int> tops = {};   // each piece's top (bottom 10) when given, else 0
    int marking_answer = -2;      // the answer when pieces may be marked; -2: the same as answer
    std::vector<size_t> marked = {};  // the pieces then marked
  };
  const Case cases[] = {
      {"every letter reads well", {{u"t", 0}, {u"h", 10}, {u"e", 56}}, false, 1},
      {"capitals too", {{u"T", 0}, {u"h", 10}, {u"e", 5}}, false, 1},
      {"an apostrophe between letters", {{u"i", 0}, {u"t", 0}, {u"'", 12}, {u"s", 0}}, false, 1},
      {"a letter reads poorly", {{u"t", 0}, {u"h", 57}, {u"e", 5}}, false, 0},
      {"the letters spell no word", {{u"t", 0}, {u"b", 10}, {u"e", 5}}, false, 0},
      {"a piece was split", {{u"t", 0}, {u"h", 10}, {u"e", 5}}, true, 0},
      {"a stop after the word", {{u"t", 0}, {u"h", 10}, {u"e", 5}, {u".", 0}}, false, 0, {}, 2, {3}},
      {"an apostrophe ending the word", {{u"i", 0}, {u"t", 0}, {u"s", 0}, {u"'", 0}}, false, 0, {}, 2, {3}},
      {"a suspect letter", {{u"d", 0}, {u"o", 0}}, false, 0, {}, 2, {0}},
      {"a suspect letter read poorly", {{u"d", 57}, {u"o", 0}}, false, 0},
      {"a quote before and a comma after", {{u"(", 0}, {u"d", 3}, {u"o", 0}, {u",", 20}}, false, 0, {}, 2, {0, 1, 3}},
      {"a stop inside the letters", {{u"t", 0}, {u".", 0}, {u"o", 0}}, false, 0},
      {"a stop read poorly", {{u"t", 0}, {u"o", 0}, {u".", 60}}, false, 0},
      {"only marks", {{u".", 0}, {u",", 0}}, false, 0},
      {"marks around no word", {{u"t", 0}, {u"b", 10}, {u"e", 5}, {u".", 0}}, false, 0},
      {"a piece read as two letters", {{u"th", 0}, {u"e", 5}}, false, 0},
      {"a figure", {{u"t", 0}, {u"w", 0}, {u"0", 0}}, false, 0},
      {"specks between letters", {{u"t", 0}, {u"", NOISE_SCORE}, {u"o", 0}}, false, 0},
      {"l's as tall as the i", {{u"i", 0}, {u"l", 0}, {u"l", 0}}, false, 1, {0, 0, 1}},
      {"l's of x-height beside an i: a broken n", {{u"i", 0}, {u"l", 0}, {u"l", 0}}, false, 0, {0, 4, 4}},
  };
  // The dictionary also holds what the refused readings spell, so that the rules refuse them.
  linetest::HeldWords::held() = {u"the", u"The", u"it's", u"its'", u"its", u"the.", u"do", u"tw0", u"to", u"ill",
                                 u"t.o", u"to."};
  const LexiconCalls calls{linetest::HeldWords::ready, linetest::HeldWords::lookup, nullptr, nullptr, nullptr, nullptr};
  word_path_lexicon_install(&calls);
  long storage = 0;
  PpSession *lexicon = reinterpret_cast<PpSession *>(&storage);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Lattice l(mem_, 20);
    std::vector<int> cuts = {l.add_cut(0, 0, 0)};
    for (size_t i = 1; i <= c.pieces.size(); ++i) cuts.push_back(l.add_cut(10 * static_cast<int>(i), 10 * static_cast<int>(i) + 2, 2));
    for (size_t i = 0; i < c.pieces.size(); ++i)
      l.add_cell(cuts[i], cuts[i + 1], {c.pieces[i]}, c.tops.empty() ? 0 : c.tops[i]);
    if (c.split) l.add_cell(cuts[1], cuts[2], {{u"l", 0}});
    EXPECT_EQ(word_read_whole(lexicon, l.cuts, cuts[0], l.cells, nullptr, 0), c.answer);
    EXPECT_EQ(word_read_whole(nullptr, l.cuts, cuts[0], l.cells, nullptr, 0), 0);
    std::vector<uint8_t> around(static_cast<size_t>(*std::max_element(cuts.begin(), cuts.end())) + 1, 0);
    EXPECT_EQ(word_read_whole(lexicon, l.cuts, cuts[0], l.cells, around.data(), static_cast<int>(around.size())),
              c.marking_answer == -2 ? c.answer : c.marking_answer);
    if (c.marking_answer == 2) {
      std::vector<size_t> marked;
      for (size_t i = 0; i < c.pieces.size(); ++i)
        if (around[cuts[i]] != 0) marked.push_back(i);
      EXPECT_EQ(marked, c.marked);
    }
  }
  // A dictionary that is not to be trusted is not asked; a failed look-up fails the word.
  Lattice l(mem_, 20);
  const int c0 = l.add_cut(0, 0, 0), c1 = l.add_cut(10, 12, 2), c2 = l.add_cut(20, 22, 2);
  l.add_cell(c0, c1, {{u"t", 0}});
  l.add_cell(c1, c2, {{u"o", 0}});
  const LexiconCalls untrusted{[](PpSession *) { return 2; }, linetest::HeldWords::lookup, nullptr, nullptr, nullptr,
                              nullptr};
  word_path_lexicon_install(&untrusted);
  EXPECT_EQ(word_read_whole(lexicon, l.cuts, c0, l.cells, nullptr, 0), 0);
  const LexiconCalls failing{linetest::HeldWords::ready,
                             [](PpSession *, const uint16_t *, uint8_t *score) {
                               *score = 255;
                               return -1;
                             },
                             nullptr, nullptr, nullptr, nullptr};
  word_path_lexicon_install(&failing);
  EXPECT_EQ(word_read_whole(lexicon, l.cuts, c0, l.cells, nullptr, 0), -1);
  word_path_lexicon_install(nullptr);
}

TEST_F(SegmentationTest, CellImagesFollowTheCutProfilesAndTrimSpecks) {
  // Two pieces overlapping in columns: the left one's lower rows end early, the right one's upper
  // rows begin late.
  LineImage im = LineImage::from_art({
      "######      ",
      "######  ####",
      "####    ####",
      "####  ######",
      "      ######",
      "            ",
      "            ",
      "  #         ",
  });
  Lattice l(mem_, im.rows);
  const int a = l.add_cut(0, 0, 0), b = l.add_cut(6, 6, 0), c = l.add_cut(12, 12, 1);
  // The cut between them: overlap of 0 at the edges, the profile follows the borders.
  uint8_t *before = cut_before(l.cut(b)), *after = cut_after(l.cut(b), im.rows);
  const int before_rows[8] = {0, 0, 2, 2, 6, 6, 6, 0}, after_rows[8] = {6, 2, 2, 0, 0, 6, 6, 6};
  for (int i = 0; i < 8; ++i) {
    before[i] = static_cast<uint8_t>(before_rows[i]);
    after[i] = static_cast<uint8_t>(after_rows[i]);
  }
  l.cut(b)->left_edge = 6;
  l.cut(b)->right_edge = 6;
  std::vector<uint32_t> out(im.rows, 0);
  int width = 0, origin = 0;
  ASSERT_EQ(cell_image_cut(&mem_, nullptr, im.bits.data(), im.rows, im.words, l.cuts, a, b, nullptr, out.data(), &width,
                           &origin),
            0);
  EXPECT_EQ(width, 6);
  EXPECT_EQ(origin, 0);
  EXPECT_EQ(out[0], 0xFC000000u);
  EXPECT_EQ(out[3], 0xF0000000u) << "row 3 ends where the left piece ends";
  EXPECT_EQ(out[7], 0u) << "the speck under the piece is trimmed";
  ASSERT_EQ(cell_image_cut(&mem_, nullptr, im.bits.data(), im.rows, im.words, l.cuts, b, c, nullptr, out.data(), &width,
                           &origin),
            0);
  EXPECT_EQ(origin, 6);
  EXPECT_EQ(width, 6);
  EXPECT_EQ(out[1], 0x3C000000u) << "..####";
  EXPECT_EQ(out[0], 0u) << "row 0 belongs to the left piece";
  // A stretch without ink.
  Lattice blank(mem_, im.rows);
  const int x = blank.add_cut(0, 0, 0), y = blank.add_cut(12, 12, 0);
  LineImage empty(im.rows, 1);
  EXPECT_EQ(cell_image_cut(&mem_, nullptr, empty.bits.data(), im.rows, 1, blank.cuts, x, y, nullptr, out.data(), &width,
                           &origin),
            1);
}

}  // namespace
