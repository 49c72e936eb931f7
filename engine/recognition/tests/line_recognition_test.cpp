// Line recognition: the line settings, words and their gap threshold, grey re-thresholding, the
// recognition of one image, and whole rendered lines read back against data made from their font.
#include "engine/recognition/line_recognition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/interface/engine_error.h"
#include "engine/interface/pipeline_steps.h"
#include "engine/recognition/dictionary_word.h"
#include "engine/recognition/line_pieces.h"
#include "engine/recognition/micr_shapes.h"
#include "engine/recognition/shape_base.h"
#include "engine/recognition/shape_tree.h"
#include "engine/recognition/word_segmentation.h"
#include "engine/recognition/tests/classifier_fixture.h"
#include "engine/recognition/tests/lattice_support.h"
#include "engine/recognition/tests/line_test_support.h"
#include "engine/recognition/tests/rendered_glyph.h"
#include "tests/support/render_text.h"

using lattice::Reading;
using linetest::LineImage;
using linetest::TestMemory;

namespace {

// A pool of pieces drawn by hand (borders: the box in every ink row).
struct Pieces {
  explicit Pieces(const MemCallbacks &m, int r = 40) : mem(m), rows(r) {
    pool = pool_create(&mem, 8, line_piece_record_size(rows));
  }
  ~Pieces() { pool_destroy(pool); }
  int add(int left, int right, int top, int bottom, int gap) {
    const int p = pool_take(pool, POOL_APPEND);
    auto *lp = static_cast<LinePiece *>(pool_record(pool, p));
    std::memset(reinterpret_cast<char *>(lp) + 4, 0, line_piece_record_size(rows) - 4);
    lp->left = static_cast<int16_t>(left);
    lp->right = static_cast<int16_t>(right);
    lp->top = static_cast<int16_t>(top);
    lp->bottom = static_cast<int16_t>(bottom);
    lp->gap = static_cast<int16_t>(gap);
    lp->word = lp->next_in_word = -1;
    for (int i = 0; i < rows; ++i) {
      const bool ink = i >= top && i < bottom;
      piece_left_border(lp)[i] = static_cast<int16_t>(ink ? left : (left + right) / 2);
      piece_right_border(lp, rows)[i] = static_cast<int16_t>(ink ? right : (left + right) / 2);
    }
    return p;
  }
  // A line of words: `letters` letters of width w, 2 columns apart inside a word, `space` apart
  // between words.
  void line(const std::vector<int> &letters, int w, int h, int inner, int space) {
    int x = 0;
    bool first = true;
    for (int n : letters) {
      for (int k = 0; k < n; ++k) {
        const int gap = first ? 0 : (k == 0 ? space : inner);
        if (!first) x += gap;
        add(x, x + w, 5, 5 + h, gap);
        x += w;
        first = false;
      }
    }
  }
  MemCallbacks mem;
  int rows;
  RecordPool *pool;
};

class LineRecognitionTest : public ctest::ClassifierFixture {
 protected:
  void SetUp() override {
    ctest::ClassifierFixture::SetUp();
    mem_ = TestMemory::callbacks();
    for (int c = 33; c < 127; ++c) session_->allowed_table[c] = 1;
  }
  void TearDown() override {
    if (base_ != nullptr) {
      shapebase_page_close(base_, nullptr);
      shapebase_destroy(&mem_, base_);
    }
    base_ = nullptr;
    TestMemory::reset();
    ctest::ClassifierFixture::TearDown();
  }
  void open_base() {
    base_ = shapebase_create(&mem_);
    ASSERT_NE(base_, nullptr);
    ASSERT_EQ(shapebase_page_open(base_, nullptr), 0);
  }
  MemCallbacks mem_{};
  ShapeBase *base_ = nullptr;
};

TEST_F(LineRecognitionTest, FontTypesGiveTheirLineSettings) {
  struct Case {
    int font, mode, budget, degraded, union_mode;
  };
  const Case cases[] = {{1, 3, 2, 0, 1},   {8, 33, 5, 1, 1},   {9, 45, 4, 1, 0},   {10, 1, 2, 0, 2},
                        {11, 1, 2, 0, 2},  {12, 137, 2, 0, 4}, {15, 65, 4, 0, 3},  {16, 29, 2, 0, 6},
                        {0, 29, 2, 0, 0},  {7, 29, 2, 0, 0}};
  for (const Case &c : cases) {
    RecognitionParams p{};
    p.font_type = c.font;
    p.resolution = 300;
    p.pitch_kind = PITCH_KIND_PROPORTIONAL;
    ClassifierSettings s;
    int union_mode = -1;
    ASSERT_EQ(line_settings_for_font(&p, &s, &union_mode), 0);
    EXPECT_EQ(s.flags, c.mode) << c.font;
    EXPECT_EQ(s.budget, c.budget) << c.font;
    EXPECT_EQ(s.degraded, c.degraded) << c.font;
    EXPECT_EQ(union_mode, c.union_mode) << c.font;
    EXPECT_EQ(s.group_kind, 0);
    EXPECT_EQ(s.resolution, 300);
    EXPECT_EQ(s.pitch_kind, PITCH_KIND_PROPORTIONAL);
    EXPECT_EQ(s.pitch_value, 0);
  }
  // A fixed pitch of 10 characters per inch at 300 dpi is 30 pixels.
  RecognitionParams p{};
  p.resolution = 300;
  p.pitch_kind = PITCH_KIND_FIXED;
  p.pitch_value = 10;
  ClassifierSettings s;
  int union_mode = 0;
  ASSERT_EQ(line_settings_for_font(&p, &s, &union_mode), 0);
  EXPECT_EQ(s.pitch_value, 30);
  // A line of small print read at twice its size keeps its font's mode and adds its own bit. The
  // smallest thin print's tree walk gets at least the small-print budget, a font's larger budget
  // staying; other small print keeps its font's budget.
  p.small_print = 1;
  ASSERT_EQ(line_settings_for_font(&p, &s, &union_mode), 0);
  EXPECT_EQ(s.flags, 29 | LINE_MODE_SMALL_PRINT);
  // Font type, small print, budget.
  const int small_budgets[][3] = {{0, 1, 2}, {1, 1, 2}, {8, 1, 5}, {9, 1, 4}, {10, 1, 2},
                                  {0, 2, 3}, {1, 2, 3}, {8, 2, 5}, {9, 2, 4}, {10, 2, 3}};
  for (const auto &fb : small_budgets) {
    RecognitionParams small{};
    small.font_type = fb[0];
    small.small_print = fb[1];
    ASSERT_EQ(line_settings_for_font(&small, &s, &union_mode), 0);
    EXPECT_EQ(s.budget, fb[2]) << "font type " << fb[0] << ", small print " << fb[1];
  }
  // The smallest thin print also has its weak light characters classified again thickened.
  p.small_print = 2;
  ASSERT_EQ(line_settings_for_font(&p, &s, &union_mode), 0);
  EXPECT_EQ(s.flags, 29 | LINE_MODE_SMALL_PRINT | LINE_MODE_THICKEN);
  // A zone of print thresholded at a low resolution adds its own bit, which the word search reads.
  p.thresholded = 1;
  ASSERT_EQ(line_settings_for_font(&p, &s, &union_mode), 0);
  EXPECT_EQ(s.flags, 29 | LINE_MODE_SMALL_PRINT | LINE_MODE_THICKEN | LINE_MODE_THRESHOLDED);
  p.thresholded = 0;
  // Broken print, read at its own size with the small-print search, adds its own bit, which has
  // its words' pieces grouped again into letters; the other bits of the line stay as they were.
  for (const int small : {0, 1, 2}) {
    RecognitionParams broken{};
    broken.small_print = small;
    broken.broken_print = 1;
    ASSERT_EQ(line_settings_for_font(&broken, &s, &union_mode), 0);
    const int plain = s.flags & ~LINE_MODE_BROKEN;
    EXPECT_NE(s.flags & LINE_MODE_BROKEN, 0) << "small print " << small;
    broken.broken_print = 0;
    ASSERT_EQ(line_settings_for_font(&broken, &s, &union_mode), 0);
    EXPECT_EQ(s.flags, plain) << "small print " << small;
    EXPECT_EQ(s.flags & LINE_MODE_BROKEN, 0) << "small print " << small;
    // Broken print of broad stems adds the bit that weighs its stems as well; plain broken print
    // does not have it, and smooth small print read at its own resolution has that bit alone.
    broken.broken_print = RECOGNISE_BROKEN_PIECES | RECOGNISE_BROKEN_STEMS;
    ASSERT_EQ(line_settings_for_font(&broken, &s, &union_mode), 0);
    EXPECT_EQ(s.flags, plain | LINE_MODE_BROKEN | LINE_MODE_BROKEN_STEMS) << "small print " << small;
    EXPECT_EQ(line_weighs_stems(s.flags), 1) << "small print " << small;
    broken.broken_print = RECOGNISE_BROKEN_STEMS;
    ASSERT_EQ(line_settings_for_font(&broken, &s, &union_mode), 0);
    EXPECT_EQ(s.flags, plain | LINE_MODE_BROKEN_STEMS) << "small print " << small;
    EXPECT_EQ(line_weighs_stems(s.flags), 1) << "small print " << small;
    broken.broken_print = RECOGNISE_BROKEN_PIECES;
    ASSERT_EQ(line_settings_for_font(&broken, &s, &union_mode), 0);
    EXPECT_EQ(s.flags & LINE_MODE_BROKEN_STEMS, 0) << "small print " << small;
    EXPECT_EQ(line_weighs_stems(s.flags), 0) << "small print " << small;
  }
  // Light print read at its own size takes its own bit alone: no small-print search, no
  // thickening, its font's budget.
  p.small_print = RECOGNISE_LIGHT_PRINT;
  ASSERT_EQ(line_settings_for_font(&p, &s, &union_mode), 0);
  EXPECT_EQ(s.flags, 29 | LINE_MODE_LIGHT);
  EXPECT_EQ(s.budget, 2);
  // Light and thresholded print have their stems weighed before the path search; plain print
  // does not.
  EXPECT_EQ(line_weighs_stems(s.flags), 1);
  EXPECT_EQ(line_weighs_stems(29 | LINE_MODE_SMALL_PRINT | LINE_MODE_THRESHOLDED), 1);
  EXPECT_EQ(line_weighs_stems(29 | LINE_MODE_SMALL_PRINT | LINE_MODE_THICKEN), 0);
}

TEST_F(LineRecognitionTest, GapThresholdAndWidthsWithAndWithoutAPitch) {
  Pieces few(mem_);
  few.line({3}, 10, 30, 2, 0);
  int height = 0, threshold = 0, width = 0;
  ASSERT_EQ(words_gap_and_width(few.pool, 40, &height, &threshold, &width), 0);
  EXPECT_EQ(threshold, 30);
  EXPECT_EQ(width, 40);
  EXPECT_EQ(height, 40);
  ASSERT_EQ(words_gap_and_width(few.pool, 0, &height, &threshold, &width), 0);
  EXPECT_EQ(height, 30);
  EXPECT_EQ(threshold, 20) << "fewer than 5 characters: 2 a / 3";
  EXPECT_EQ(width, 45) << "(7 x 30 + 2) / 4 = 53, at most 45";
  Pieces none(mem_);
  EXPECT_EQ(word_gap_threshold(none.pool, 16), 12);
  // Small pieces: the typical height is at least 16, and wide pieces count as several characters.
  Pieces small(mem_);
  small.line({2}, 4, 6, 2, 0);
  EXPECT_EQ(typical_height(small.pool), 16);
  Pieces wide(mem_);
  wide.add(0, 70, 5, 35, 0);
  wide.add(84, 94, 5, 35, 14);
  EXPECT_EQ(word_gap_threshold(wide.pool, 30), 20) << "a piece 70 wide counts as 3 characters: 4 in all";
}

TEST_F(LineRecognitionTest, TypicalHeightNarrowsAroundTheBulk) {
  Pieces p(mem_, 120);
  for (int k = 0; k < 6; ++k) p.add(20 * k, 20 * k + 10, 10, 40, 4);  // 30 high
  p.add(200, 203, 10, 12, 4);                                          // a comma, 2 high
  p.add(220, 230, 0, 110, 4);                                          // a rule, 110 high
  EXPECT_EQ(typical_height(p.pool), 30);
}

TEST_F(LineRecognitionTest, WordsOpenAtGapsAboveTheThreshold) {
  Pieces p(mem_);
  p.line({4, 3, 5, 2}, 12, 24, 2, 12);
  const int threshold = word_gap_threshold(p.pool, typical_height(p.pool));
  EXPECT_GE(threshold, 2);
  EXPECT_LT(threshold, 12);
  RecordPool *words = pool_create(&mem_, 8, sizeof(LineWord));
  ASSERT_EQ(words_from_pieces(p.pool, p.rows, words, 0, 0), 0);
  std::vector<int> counts, gaps;
  for (int w = pool_first(words); w != -1; w = pool_next(words, w)) {
    const auto *word = static_cast<const LineWord *>(pool_record(words, w));
    counts.push_back(word->piece_count);
    gaps.push_back(word->gap);
    EXPECT_EQ(word->char_height, 24);
    EXPECT_EQ(word->max_width, 42);
  }
  EXPECT_EQ(counts, (std::vector<int>{4, 3, 5, 2}));
  EXPECT_EQ(gaps, (std::vector<int>{0, 12, 12, 12}));
  // A piece that starts left of the previous one's end never opens a word.
  Pieces overlap(mem_);
  overlap.line({5}, 12, 24, 2, 0);
  overlap.add(55, 70, 5, 29, 40);
  RecordPool *w2 = pool_create(&mem_, 8, sizeof(LineWord));
  ASSERT_EQ(words_from_pieces(overlap.pool, overlap.rows, w2, 0, 0), 0);
  EXPECT_EQ(pool_count(w2), 1);
  pool_destroy(w2);
  // With a pitch the pieces are grouped for it first; the threshold is 3 pitch / 4.
  Pieces pitch(mem_);
  pitch.line({3, 3}, 8, 24, 2, 20);
  RecordPool *w3 = pool_create(&mem_, 8, sizeof(LineWord));
  ASSERT_EQ(words_from_pieces(pitch.pool, pitch.rows, w3, 20, 0), 0);
  EXPECT_EQ(pool_count(w3), 2);
  EXPECT_EQ(static_cast<const LineWord *>(pool_record(w3, pool_first(w3)))->max_width, 20);
  pool_destroy(w3);
  pool_destroy(words);
}

TEST_F(LineRecognitionTest, RethresholdingMapsTheBestThresholdTo128) {
  // One row: black pixels 10 and 60, white 200 and 240; a pixel of 255 is not counted.
  LineImage bits(1, 1);
  for (int x : {0, 1, 2}) bits.set(x, 0);
  uint8_t grey[32] = {10, 60, 255, 200, 240, 240};
  for (int x = 6; x < 32; ++x) grey[x] = 255;
  ASSERT_EQ(word_rethreshold(grey, 1, 32, 0, 6, bits.bits.data(), 1), 0);
  // threshold (200 + 60) / 2 = 130, black mean 35, white mean 226.
  EXPECT_EQ(grey[0], 0);
  EXPECT_EQ(grey[1], 128 * (60 - 35) / (130 - 35));
  EXPECT_EQ(grey[2], 128) << "a black pixel lighter than the threshold takes it";
  EXPECT_EQ(grey[3], 128 + 128 * (200 - 130) / (226 - 130));
  EXPECT_EQ(grey[4], 255);
  EXPECT_EQ(grey[6], 255) << "outside the span nothing changes";
  // Overlapping classes (a white pixel of 100 among blacks up to 200): the threshold is the first
  // value that separates them best, 61; black mean 51, white mean 222.
  LineImage b2(1, 1);
  for (int x = 0; x < 8; ++x) b2.set(x, 0);
  uint8_t g2[32] = {0, 10, 20, 30, 40, 50, 60, 200, 100, 240, 240, 240, 240, 240, 240, 240};
  for (int x = 16; x < 32; ++x) g2[x] = 255;
  ASSERT_EQ(word_rethreshold(g2, 1, 32, 0, 16, b2.bits.data(), 1), 0);
  EXPECT_EQ(g2[7], 128) << "a shadow pixel lighter than the threshold";
  EXPECT_EQ(g2[6], 128 * (60 - 51) / (61 - 51));
  EXPECT_EQ(g2[0], 0);
  EXPECT_EQ(g2[8], 128 + 128 * (100 - 61) / (222 - 61));
  EXPECT_EQ(g2[9], 255);
}

TEST_F(LineRecognitionTest, LightPiecesLeaveTheirWordsAndEmptyWordsTheLine) {
  Pieces p(mem_, 10);
  p.line({2, 1}, 5, 4, 2, 12);
  RecordPool *words = pool_create(&mem_, 8, sizeof(LineWord));
  ASSERT_EQ(words_from_pieces(p.pool, p.rows, words, 0, 0), 0);
  ASSERT_EQ(pool_count(words), 2);
  std::vector<uint8_t> grey(10 * 64, 255);
  // The first piece is dark, the second and the third (the second word) are light.
  for (int r = 5; r < 9; ++r)
    for (int x = 0; x < 5; ++x) grey[r * 64 + x] = 0;
  for (int r = 5; r < 9; ++r)
    for (int x = 7; x < 12; ++x) grey[r * 64 + x] = 140;
  EXPECT_EQ(words_drop_light_pieces(words, p.pool, 10, grey.data(), 64), 2);
  ASSERT_EQ(pool_count(words), 1);
  const auto *w = static_cast<const LineWord *>(pool_record(words, pool_first(words)));
  EXPECT_EQ(w->piece_count, 1);
  EXPECT_EQ(pool_count(p.pool), 1);
  pool_destroy(words);
}

// The other images of a line read its words again up to a width in character heights: six from
// the second image on (five for characters of 32 to 41 rows, body print at 200 dpi doubled),
// four from the third on. Light print reads words up to seven heights wide from its second,
// the line as it stands, whose long words the grown first image misreads.
TEST(RereadWidthTest, LightPrintReadsWiderWordsFromTheLineAsItStands) {
  const struct {
    const char *what;
    int k, char_height, flags, widest;
  } cases[] = {
      {"second image", 1, 30, LINE_MODE_SPLIT, 6},
      {"second image, body print doubled", 1, 36, LINE_MODE_SPLIT, 5},
      {"third image", 2, 30, LINE_MODE_SPLIT, 4},
      {"light print, second image", 1, 30, LINE_MODE_LIGHT, 7},
      {"light print of 36 rows, second image", 1, 36, LINE_MODE_LIGHT, 7},
      {"light print, third image", 2, 30, LINE_MODE_LIGHT, 4},
      {"small print, second image", 1, 30, LINE_MODE_SMALL_PRINT, 6},
  };
  for (const auto &c : cases) EXPECT_EQ(line_reread_widest(c.k, c.char_height, c.flags), c.widest) << c.what;
}

// Thresholded print reads its words again from the other images up to four character heights
// wide: the bridged doublings mend words of up to four letters, and wider words cost most.
TEST(RereadWidestTest, ThresholdedPrintRereadsWordsUnderFourHeights) {
  const struct {
    const char *what;
    int width, char_height, rereads;
  } cases[] = {
      {"a short word", 30, 20, 1},
      {"three and a half heights", 70, 20, 1},
      {"just under four heights", 79, 20, 1},
      {"four heights", 80, 20, 0},
      {"a long word", 200, 20, 0},
      {"no height", 10, 0, 0},
  };
  for (const auto &c : cases) EXPECT_EQ(line_thresholded_rereads(c.width, c.char_height), c.rereads) << c.what;
}

// Thresholded print reads again a held first reading that no word value holds: the values hold the
// commoner words, and its pieces spell rare ones. Other lines keep every held word.
TEST(RereadUnvaluedTest, ThresholdedPrintReadsItsUnvaluedWordsAgain) {
  static std::set<std::u16string> unvalued_words;
  static int failing = 0;
  unvalued_words = {u"finis", u"fl"};
  const LexiconCalls calls{linetest::HeldWords::ready, linetest::HeldWords::lookup, nullptr, nullptr,
                           [](PpSession *, const uint16_t *word) {
                             std::u16string w;
                             while (*word != 0) w += static_cast<char16_t>(*word++);
                             return failing != 0 ? -1 : unvalued_words.count(w) != 0 ? 1 : 0;
                           }, nullptr};
  word_path_lexicon_install(&calls);
  long storage = 0;
  PpSession *lexicon = reinterpret_cast<PpSession *>(&storage);
  const int thresholded = LINE_MODE_SMALL_PRINT | LINE_MODE_THRESHOLDED;
  const struct {
    const char *what;
    std::u16string text;
    int flags, answer;
  } cases[] = {
      {"an unvalued word of thresholded print", u"finis", thresholded, 1},
      {"marks at its ends left out", u"(finis,", thresholded, 1},
      {"a short one", u"fl", thresholded, 1},
      {"a valued word stays", u"this", thresholded, 0},
      {"other print keeps its held words", u"finis", LINE_MODE_SMALL_PRINT, 0},
      {"light print too", u"finis", LINE_MODE_LIGHT, 0},
  };
  for (const auto &c : cases) {
    const std::vector<uint16_t> codes(c.text.begin(), c.text.end());
    EXPECT_EQ(line_reread_unvalued(lexicon, codes.data(), static_cast<int>(codes.size()), c.flags), c.answer)
        << c.what;
  }
  const uint16_t finis[] = {'f', 'i', 'n', 'i', 's'};
  EXPECT_EQ(line_reread_unvalued(nullptr, finis, 5, thresholded), 0);
  EXPECT_EQ(line_reread_unvalued(lexicon, nullptr, 5, thresholded), 0);
  failing = 1;
  EXPECT_EQ(line_reread_unvalued(lexicon, finis, 5, thresholded), -1);
  failing = 0;
  word_path_lexicon_install(nullptr);
}

TEST_F(LineRecognitionTest, AnAnswerCBringsE) {
  struct Case {
    std::vector<Reading> in, out;
  };
  const Case cases[] = {
      {{{u"c", 20}}, {{u"c", 20}, {u"e", 21}}},
      {{{u"c", 20}, {u"o", 30}, {u"e", 50}}, {{u"c", 20}, {u"e", 21}, {u"o", 30}}},
      {{{u"e", 10}, {u"c", 20}}, {{u"e", 10}, {u"c", 20}}},
      {{{u"o", 5}}, {{u"o", 5}}},
      {{{u"cc", 5}}, {{u"cc", 5}}},
  };
  for (const Case &c : cases) {
    CandidateRecord r = lattice::candidates(c.in);
    candidates_add_e_for_c(&r);
    EXPECT_EQ(lattice::readings_of(r), c.out) << c.in.size();
  }
}

// A letter with no room above it for a mark reads its marked readings as the plain letters, but
// only when the first reading is such a letter; capitals, i, marks below a letter and other
// scripts keep their readings.
TEST_F(LineRecognitionTest, MarkedSmallLettersFoldIntoTheirPlainLetters) {
  struct Case {
    const char *name;
    std::vector<Reading> in, out;
    int changed;
  };
  const Case cases[] = {
      {"a broken a", {{u"\u00E4", 84}, {u"d", 144}, {u"\u00FB", 192}}, {{u"a", 84}, {u"d", 144}, {u"u", 192}}, 2},
      {"the plain letter read behind", {{u"\u00EB", 30}, {u"\u00FC", 60}, {u"e", 75}, {u"c", 80}},
       {{u"e", 30}, {u"u", 60}, {u"c", 80}}, 2},
      {"two marks over one letter", {{u"\u00E3", 40}, {u"\u00E5", 50}, {u"n", 60}}, {{u"a", 40}, {u"n", 60}}, 2},
      {"a y with its arms apart", {{u"\u00FF", 20}, {u"v", 40}}, {{u"y", 20}, {u"v", 40}}, 1},
      {"the plain letter first", {{u"a", 9}, {u"\u00E4", 72}}, {{u"a", 9}, {u"\u00E4", 72}}, 0},
      {"a capital", {{u"\u00C4", 30}, {u"\u00E4", 40}}, {{u"\u00C4", 30}, {u"\u00E4", 40}}, 0},
      {"an i", {{u"\u00EF", 10}, {u"i", 20}}, {{u"\u00EF", 10}, {u"i", 20}}, 0},
      {"a cedilla", {{u"\u00E7", 10}, {u"c", 20}}, {{u"\u00E7", 10}, {u"c", 20}}, 0},
      {"a Cyrillic short u", {{u"\u045E", 10}}, {{u"\u045E", 10}}, 0},
      {"two letters", {{u"\u00E4\u00EB", 10}}, {{u"\u00E4\u00EB", 10}}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CandidateRecord r = lattice::candidates(c.in, 12);
    EXPECT_EQ(candidates_fold_marks(&r, 17), c.changed);
    EXPECT_EQ(lattice::readings_of(r), c.out);
    if (c.changed > 0) {
      EXPECT_EQ(r.body_height[0], 17);
    }
  }
  EXPECT_EQ(candidates_fold_marks(nullptr, 10), -1);
}

TEST_F(LineRecognitionTest, ImagesAreRecognisedWithinTheirLimits) {
  ASSERT_NE(build({}), nullptr);
  open_base();
  ClassifierSettings s = settings();
  // A block of 10 rows: at 300 columns it is looked up as it is, at 600 it is left unread.
  auto block = [](int rows, int width, int top = 3) {
    ctest::Image im(rows + 2 * top, width);
    for (int r = top; r < top + rows; ++r)
      for (int c = 0; c < width; ++c) im.set(r, c);
    return im;
  };
  auto enter = [&](const ctest::Image &framed, int halvings, const char16_t *text) {
    CandidateRecord c = lattice::candidates({{text, 7}}, framed.h - 4);
    int shape = -1;
    EXPECT_EQ(shape_add(base_, framed.data(), framed.h, framed.w, halvings, &c, &shape), 0);
    return shape;
  };
  const int bar = enter(block(10, 300, 2), 0, u"=");
  ctest::Image im = block(10, 300);
  int shape = -1, top = 0, bottom = 0;
  CandidateRecord c;
  ASSERT_EQ(recognise_image(&mem_, base_, set_, &s, 0, nullptr, im.data(), im.h, im.w, 300, &shape, &c, &top, &bottom), 0);
  EXPECT_EQ(shape, bar);
  EXPECT_EQ(top, 3);
  EXPECT_EQ(bottom, 13);
  EXPECT_EQ(lattice::readings_of(c), (std::vector<Reading>{{u"=", 7}}));
  ctest::Image too_wide = block(10, 600);
  ASSERT_EQ(recognise_image(&mem_, base_, set_, &s, 0, nullptr, too_wide.data(), too_wide.h, too_wide.w, 600, &shape,
                            &c, &top, &bottom),
            0);
  EXPECT_EQ(shape, -1);
  EXPECT_EQ(c.count, 0);
  // 130 rows are halved once: the base knows the halved image.
  const int tall = enter(block(65, 10, 2), 1, u"I");
  ctest::Image high = block(130, 20);
  ASSERT_EQ(recognise_image(&mem_, base_, set_, &s, 0, nullptr, high.data(), high.h, high.w, 20, &shape, &c, &top,
                            &bottom),
            0);
  EXPECT_EQ(shape, tall);
  EXPECT_EQ(bottom - top, 130) << "ink rows of the image as given";
  // A direct pass does not ask the shape base.
  ASSERT_EQ(recognise_image(&mem_, base_, set_, &s, 1, nullptr, im.data(), im.h, im.w, 300, &shape, &c, &top, &bottom),
            0);
  EXPECT_EQ(shape, -1);
  // An empty image is an error; one too large even for halving fails without a report.
  ErrorLog::clear();
  ctest::Image empty(20, 20);
  EXPECT_EQ(recognise_image(&mem_, base_, set_, &s, 0, nullptr, empty.data(), 20, 20, 0, &shape, &c, &top, &bottom), -1);
  EXPECT_TRUE(ErrorLog::contains(MOD_SHAPES, SEV_ERROR, LR_ERR_EMPTY));
  ErrorLog::clear();
  ctest::Image huge = block(400, 700, 0);
  EXPECT_EQ(recognise_image(&mem_, base_, set_, &s, 0, nullptr, huge.data(), huge.h, huge.w, 0, &shape, &c, &top, &bottom),
            -1);
  EXPECT_TRUE(ErrorLog::reports().empty());
}

// In a page run an image asked again gets the answer it had on the same terms; asked on other
// terms (direct groups, a narrower width over the same bits, other settings) it is classified
// on those, as outside a run.
TEST_F(LineRecognitionTest, ImagesAskedAgainInAPageRunGetTheAnswerOfTheirOwnTerms) {
  const ctest::Image o = ctest::glyph('o', 30, 24);
  std::vector<ctest::GlyphCase> cases = ctest::routed("o", o, 0, 30, 24, ctest::whole_sizes());
  for (ctest::GlyphCase &c : ctest::routed("c", o, GROUP_KIND_DIRECT, 30, 24, ctest::whole_sizes()))
    cases.push_back(std::move(c));
  ASSERT_NE(build(cases), nullptr);
  ClassifierSettings plain = settings(), thick = settings();
  thick.flags = static_cast<uint16_t>(thick.flags | LINE_MODE_CLOSE);
  struct Ask {
    const ClassifierSettings *s;
    int direct, width;
  };
  const Ask asks[] = {{&plain, 0, o.w}, {&plain, 1, o.w}, {&plain, 0, o.w - 8}, {&thick, 0, o.w - 8}};
  auto ask = [&](const Ask &a) {
    CandidateRecord c;
    EXPECT_EQ(classify_image(set_, a.s, 30, a.direct, nullptr, o.data(), o.h, a.width, &c), 0);
    return lattice::readings_of(c);
  };
  std::vector<std::vector<Reading>> fresh;
  for (const Ask &a : asks) fresh.push_back(ask(a));
  ASSERT_FALSE(fresh[0].empty());
  EXPECT_EQ(fresh[0][0].first, u"o");
  EXPECT_NE(fresh[1], fresh[0]) << "the direct groups read otherwise";
  EXPECT_NE(fresh[2], fresh[0]) << "the narrower image reads otherwise";
  classify_memo_begin();
  classify_memo_begin();  // nested: the outer run keeps the store
  classify_memo_end();
  for (int round = 0; round < 2; ++round)
    for (size_t i = 0; i < std::size(asks); ++i) EXPECT_EQ(ask(asks[i]), fresh[i]) << "round " << round << ", ask " << i;
  classify_memo_end();
  classify_memo_end();  // unbalanced: no effect
  for (size_t i = 0; i < std::size(asks); ++i) EXPECT_EQ(ask(asks[i]), fresh[i]) << "after the run, ask " << i;
}

// The run a cell was cut with: the classifier's answer carries a run of its own, so a letter asked
// again with another run gets the stored answer; an E-13B character the groups leave unread is
// read on the module grid and answered with the run it was asked with, each run its own.
TEST_F(LineRecognitionTest, ImagesAskedAgainWithAnotherRunKeepTheRunTheirAnswerDependsOn) {
  const ctest::Image o = ctest::glyph('o', 30, 24);
  ASSERT_NE(build(ctest::routed("o", o, 0, 30, 24, ctest::whole_sizes())), nullptr);
  const double module = 0.013 * 300;
  ctest::Image two(static_cast<int>(9 * module) + 6, static_cast<int>(micr_e13b_width('2') * module) + 6);
  for (int r = 0; r < two.h; ++r)
    for (int c = 0; c < two.w; ++c)
      if (micr_e13b_covers('2', (c - 3 + 0.5) / module, (r - 3 + 0.5) / module) != 0) two.set(r, c);
  const ClassifierSettings plain = settings(), micr = settings(137);
  struct Ask {
    const ClassifierSettings *s;
    const ctest::Image *im;
    int run;
  };
  const Ask asks[] = {{&plain, &o, 30}, {&plain, &o, 70}, {&micr, &two, 30}, {&micr, &two, 70}};
  auto ask = [&](const Ask &a) {
    CandidateRecord c;
    EXPECT_EQ(classify_image(set_, a.s, a.run, 0, nullptr, a.im->data(), a.im->h, a.im->w, &c), 0);
    return std::make_pair(lattice::readings_of(c), c.run);
  };
  std::vector<std::pair<std::vector<Reading>, int>> fresh;
  for (const Ask &a : asks) fresh.push_back(ask(a));
  ASSERT_FALSE(fresh[0].first.empty());
  EXPECT_EQ(fresh[1], fresh[0]) << "the letter's answer does not depend on the run";
  ASSERT_FALSE(fresh[2].first.empty());
  EXPECT_EQ(fresh[2].first[0].first, u"2") << "read on the module grid";
  EXPECT_EQ(fresh[2].second, 30);
  EXPECT_EQ(fresh[3].second, 70);
  classify_memo_begin();
  for (int round = 0; round < 2; ++round)
    for (size_t i = 0; i < std::size(asks); ++i) EXPECT_EQ(ask(asks[i]), fresh[i]) << "round " << round << ", ask " << i;
  classify_memo_end();
}

// ---- whole lines -------------------------------------------------------------------------

struct Char {
  int left, top, right, bottom, shape, gap;
};

int collect(void *context, int left, int top, int right, int bottom, int shape, int gap, int) {
  static_cast<std::vector<Char> *>(context)->push_back({left, top, right, bottom, shape, gap});
  return 0;
}

class RenderedLineTest : public LineRecognitionTest {
 protected:
  static constexpr int kPixels = 36;
  // Data made of the text's letters rendered alone with the same font and size.
  bool build_for(const std::string &text) {
    quillora_test::TextRenderer r(quillora_test::font_file(), kPixels);
    if (!r.ok()) return false;
    std::vector<ctest::GlyphCase> cases;
    std::set<char> seen;
    for (char ch : text) {
      if (ch == ' ' || !seen.insert(ch).second) continue;
      ctest::append(cases, ctest::routed(std::string(1, ch), ctest::rendered_glyph(r, std::string(1, ch)), 0, 30,
                                         24, ctest::whole_sizes()));
    }
    return build(cases) != nullptr;
  }
  // The line recognised with the shape base; the text read back from the shapes, a space where
  // the gap before a character is a word gap.
  std::string read(const quillora_test::BilevelImage &line, std::vector<Char> *chars, bool with_grey = false) {
    LineImage im = LineImage::from_packed(line.row(0), line.width(), line.height(), line.stride());
    std::vector<uint8_t> grey;
    if (with_grey) {
      grey.assign(static_cast<size_t>(im.rows) * 32 * im.words, 230);
      for (int y = 0; y < im.rows; ++y)
        for (int x = 0; x < line.width(); ++x)
          if (im.get(x, y)) grey[static_cast<size_t>(y) * 32 * im.words + x] = static_cast<uint8_t>(20 + (x * 7 + y) % 40);
    }
    RecognitionParams p{};
    p.ocr_data = set_;
    p.allowed = session_->allowed;
    p.resolution = 300;
    p.pitch_kind = PITCH_KIND_PROPORTIONAL;
    p.shape_base = base_;
    EXPECT_EQ(recognise_line(&mem_, collect, chars, &p, with_grey ? grey.data() : nullptr, im.bits.data(), im.rows,
                             im.words, 0, line.width()),
              0);
    std::string text;
    for (const Char &c : *chars) {
      if (!text.empty() && c.gap > kPixels / 5) text += ' ';
      uint16_t codes[CHAR_TEXT_SLOTS] = {};
      if (c.shape < 0 || shape_get_codes(base_, c.shape, codes, CHAR_TEXT_SLOTS) != 0) {
        text += '?';
        continue;
      }
      for (int k = 0; codes[k] != 0; ++k) text += static_cast<char>(codes[k]);
    }
    return text;
  }
};

TEST_F(RenderedLineTest, ALineOfPrintIsReadBackWordByWord) {
  const std::string text = "the quick brown fox";
  ASSERT_TRUE(build_for(text)) << "font " << quillora_test::font_file();
  open_base();
  std::vector<quillora_test::GlyphInk> ink;
  const quillora_test::BilevelImage line = quillora_test::render_text_line(quillora_test::font_file(), kPixels, text, 8, &ink);
  ASSERT_GT(line.width(), 0);
  std::vector<Char> chars;
  EXPECT_EQ(read(line, &chars), text);
  // Every character is delivered with its own ink box.
  std::vector<quillora_test::PixelBox> boxes;
  for (const auto &g : ink)
    if (!g.box.empty()) boxes.push_back(g.box);
  ASSERT_EQ(chars.size(), boxes.size());
  for (size_t i = 0; i < chars.size(); ++i) {
    EXPECT_LE(chars[i].left, boxes[i].left) << i;
    EXPECT_GE(chars[i].right, boxes[i].right) << i;
    EXPECT_EQ(chars[i].top, boxes[i].top) << i;
    EXPECT_EQ(chars[i].bottom, boxes[i].bottom) << i;
  }
  // Equal letters share their shape.
  EXPECT_EQ(chars[10].shape, chars[14].shape) << "the o of brown and of fox";
}

TEST_F(RenderedLineTest, AGreyLineIsReadTheSame) {
  const std::string text = "fox jumps";
  ASSERT_TRUE(build_for(text));
  open_base();
  const quillora_test::BilevelImage line = quillora_test::render_text_line(quillora_test::font_file(), kPixels, text);
  std::vector<Char> chars;
  EXPECT_EQ(read(line, &chars, true), text);
}

TEST_F(RenderedLineTest, AShapeMadeOnceAndReadPoorlyIsReadAgainByTheClassifier) {
  ASSERT_TRUE(build_for("o"));
  quillora_test::TextRenderer r(quillora_test::font_file(), kPixels);
  const ctest::Image glyph = ctest::rendered_glyph(r, "o");
  // The o between blank rows: two above and below as the base stores it, three as a cell's image.
  auto framed = [&](int margin) {
    ctest::Image im(glyph.h + 2 * margin, glyph.w);
    for (int y = 0; y < glyph.h; ++y)
      for (int x = 0; x < glyph.w; ++x)
        if (glyph.at(y, x)) im.set(y + margin, x);
    return im;
  };
  const ctest::Image stored = framed(2), cell = framed(3);
  struct Case {
    const char *name;
    int score, entered;
    bool own_reading;  // the classifier's o joins the shape's c
  };
  const Case cases[] = {
      {"made once, read poorly", 40, 1, true},
      {"seen twice", 40, 2, false},
      {"made once, read surely", SHAPE_SURE_SCORE, 1, false},
  };
  ClassifierSettings s = settings();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    open_base();
    int shape = -1;
    for (int k = 0; k < c.entered; ++k) {
      CandidateRecord read = lattice::candidates({{u"c", c.score}}, glyph.h);
      ASSERT_EQ(shape_add(base_, stored.data(), stored.h, stored.w, 0, &read, &shape), 0);
    }
    int found = -1, top = 0, bottom = 0;
    CandidateRecord got;
    ASSERT_EQ(recognise_image(&mem_, base_, set_, &s, 0, nullptr, cell.data(), cell.h, cell.w, glyph.w, &found, &got,
                              &top, &bottom),
              0);
    EXPECT_EQ(found, shape) << "the cell keeps the shape it matches";
    const std::vector<Reading> readings = lattice::readings_of(got);
    ASSERT_FALSE(readings.empty());
    EXPECT_TRUE(std::find(readings.begin(), readings.end(), Reading{u"c", c.score}) != readings.end());
    EXPECT_EQ(readings.front().first == u"o", c.own_reading);
    if (!c.own_reading) {
      EXPECT_EQ(readings.size(), 1u);
    }
    shapebase_page_close(base_, nullptr);
    shapebase_destroy(&mem_, base_);
    base_ = nullptr;
  }
}

TEST_F(RenderedLineTest, AnEmptyLineDeliversNothingAndBadArgumentsAreReported) {
  ASSERT_NE(build({}), nullptr);
  LineImage empty(30, 4);
  std::vector<Char> chars;
  RecognitionParams p{};
  p.ocr_data = set_;
  p.resolution = 300;
  EXPECT_EQ(recognise_line(&mem_, collect, &chars, &p, nullptr, empty.bits.data(), 30, 4, 0, 128), 0);
  EXPECT_TRUE(chars.empty());
  EXPECT_TRUE(ErrorLog::reports().empty());
  EXPECT_EQ(recognise_line(&mem_, collect, &chars, &p, nullptr, nullptr, 30, 4, 0, 128), -1);
  EXPECT_TRUE(ErrorLog::contains(MOD_SHAPES, SEV_ERROR, LR_ERR_LINE));
}

TEST_F(RenderedLineTest, ALineFailsCleanlyWhenMemoryRunsOut) {
  const std::string text = "ox";
  ASSERT_TRUE(build_for(text));
  const quillora_test::BilevelImage line = quillora_test::render_text_line(quillora_test::font_file(), kPixels, text);
  LineImage im = LineImage::from_packed(line.row(0), line.width(), line.height(), line.stride());
  RecognitionParams p{};
  p.ocr_data = set_;
  p.resolution = 300;
  int failures = 0;
  for (int allowance = 0; allowance < 400; ++allowance) {
    std::vector<Char> chars;
    ErrorLog::clear();
    TestMemory::allowance() = allowance;
    const int rc = recognise_line(&mem_, collect, &chars, &p, nullptr, im.bits.data(), im.rows, im.words, 0, line.width());
    TestMemory::reset();
    if (rc == 0) {
      EXPECT_EQ(chars.size(), 2u);
      break;
    }
    ++failures;
    EXPECT_TRUE(ErrorLog::contains(MOD_SHAPES, SEV_ERROR, LR_ERR_LINE)) << allowance;
  }
  EXPECT_GT(failures, 0);
}

}  // namespace
