// Magnetic-ink lines: specks, streaks and pen lines erased, the strokes of a character joined into one piece
// while neighbouring characters stay apart, the font's pitch.
#include "engine/recognition/micr_line.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "engine/interface/engine_error.h"
#include "engine/interface/tests/engine_test_support.h"
#include "engine/recognition/line_pieces.h"
#include "engine/recognition/tests/line_test_support.h"

using linetest::LineImage;
using linetest::TestMemory;

namespace {

// E-13B at 300 dpi: a module of 0.013 inch is 3.9 pixels; characters sit on a 0.125-inch pitch.
constexpr double kModule = 3.9;
constexpr int kTop = 10;  // the characters' top row

// Strokes in modules (left, top, right, bottom) of a character whose cell starts at `x0`.
void draw(LineImage &im, int x0, const std::vector<std::array<double, 4>> &strokes) {
  for (const auto &s : strokes)
    im.fill(x0 + static_cast<int>(std::lround(s[0] * kModule)), x0 + static_cast<int>(std::lround(s[2] * kModule)),
            kTop + static_cast<int>(std::lround(s[1] * kModule)), kTop + static_cast<int>(std::lround(s[3] * kModule)));
}

const std::vector<std::array<double, 4>> kAmount = {{5, 0, 7, 4}, {3, 2, 4, 6.5}, {0, 5, 2, 9}};
const std::vector<std::array<double, 4>> kTransit = {{4, 0, 7, 3}, {4, 6, 7, 9}, {0, 1.5, 2, 7.5}};
const std::vector<std::array<double, 4>> kZero = {{0, 0, 7, 1}, {0, 8, 7, 9}, {0, 0, 1, 9}, {6, 0, 7, 9}};
const std::vector<std::array<double, 4>> kOne = {{0, 0, 2, 1.4}, {1, 0, 2, 5}, {0, 5, 4, 9}};

class MicrLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestMemory::reset();
    ErrorLog::clear();
    engine_set_error_handler(ErrorLog::record);
  }
  void TearDown() override {
    if (pool_ != nullptr) pool_destroy(pool_);
    engine_set_error_handler(nullptr);
    TestMemory::reset();
  }
  // The pieces' column spans after line_pieces (union mode 4 as E-13B lines use, 3 for CMC-7)
  // and the tidy.
  std::vector<std::pair<int, int>> tidy(const LineImage &im, MicrFont font, int resolution) {
    if (pool_ != nullptr) pool_destroy(pool_);
    pool_ = pool_create(&mem_, LINE_POOL_GROWTH, line_piece_record_size(im.rows));
    EXPECT_EQ(line_pieces(&mem_, font == MICR_CMC7 ? 3 : 4, im.bits.data(), im.rows, im.words, 0, im.width(), pool_), 0);
    EXPECT_GE(micr_pieces_tidy(pool_, im.rows, resolution, font), 0);
    std::vector<std::pair<int, int>> out;
    for (int p = pool_first(pool_); p != -1; p = pool_next(pool_, p)) {
      const auto *lp = static_cast<const LinePiece *>(pool_record(pool_, p));
      out.emplace_back(lp->left, lp->right);
      if (out.size() > 1) {
        EXPECT_GE(lp->gap, 1) << "the gap measure is taken again";
      }
    }
    return out;
  }
  int ink(const LineImage &im) const {
    int n = 0;
    for (int y = 0; y < im.rows; ++y)
      for (int x = 0; x < im.width(); ++x) n += im.get(x, y);
    return n;
  }
  MemCallbacks mem_ = TestMemory::callbacks();
  RecordPool *pool_ = nullptr;
};

TEST_F(MicrLineTest, SymbolStrokesJoinAndCharactersStayApart) {
  // Amount, transit, 0, 1, 1 at the 0.125-inch pitch (37.5 pixels), each at the right of its cell.
  LineImage im(60, 8);
  const double pitch = 37.5;
  const std::vector<std::array<double, 4>> *chars[] = {&kAmount, &kTransit, &kZero, &kOne, &kOne};
  const double widths[] = {7, 7, 7, 4, 4};
  for (int i = 0; i < 5; ++i) draw(im, 4 + static_cast<int>(i * pitch + (7 - widths[i]) * kModule), *chars[i]);
  const auto pieces = tidy(im, MICR_E13B, 300);
  ASSERT_EQ(pieces.size(), 5u) << "one piece a character";
  for (size_t i = 0; i < pieces.size(); ++i)
    EXPECT_NEAR(pieces[i].second - pieces[i].first, widths[i] * kModule, 2) << "character " << i;

  // Without the font nothing is joined: the amount symbol stays three pieces, the transit symbol
  // two (its squares share their columns).
  EXPECT_EQ(tidy(im, MICR_NONE, 300).size(), 8u);
}

TEST_F(MicrLineTest, CmcSevenBarsFarApartJoinByThePitchGrid) {
  // Six CMC-7 characters at 300 dpi (pitch 2.68 mm = 31.65 pixels, 1.98 mm = 23.4 pixels wide)
  // whose bars thin ink left as four strokes 6 white columns apart, wider than the gaps a piece
  // may bridge; the characters stand 7 to 8 columns apart, the third one two cells further on
  // (a space), and the strokes of each lie at other heights.
  LineImage im(50, 8);
  const double pitch = 2.68 / 25.4 * 300;
  const int cells[] = {0, 1, 2, 4, 5, 6};
  for (int i = 0; i < 6; ++i) {
    const int x0 = 12 + static_cast<int>(std::lround(cells[i] * pitch));
    const int offsets[] = {0, 8, 16, 22};
    for (int k = 0; k < 4; ++k) im.fill(x0 + offsets[k], x0 + offsets[k] + 2, 8 + 3 * ((i + k) % 3), 42 - 2 * (k % 2));
  }
  // A speck over the gap after the second character and a piece of streak after the last are no
  // characters.
  im.fill(12 + static_cast<int>(std::lround(1 * pitch)) + 26, 12 + static_cast<int>(std::lround(1 * pitch)) + 28, 0, 2);
  im.fill(12 + static_cast<int>(std::lround(7 * pitch)), 12 + static_cast<int>(std::lround(7 * pitch)) + 12, 44, 45);
  const auto pieces = tidy(im, MICR_CMC7, 300);
  ASSERT_EQ(pieces.size(), 6u) << "one piece a character";
  for (size_t i = 0; i < pieces.size(); ++i) {
    EXPECT_EQ(pieces[i].first, 12 + std::lround(cells[i] * pitch)) << "character " << i;
    EXPECT_EQ(pieces[i].second - pieces[i].first, 24) << "character " << i;
  }
  // Two characters are too few for a grid: their strokes stay apart.
  LineImage two(50, 4);
  for (int i = 0; i < 2; ++i)
    for (int k = 0; k < 4; ++k) two.fill(12 + 32 * i + 8 * k, 14 + 32 * i + 8 * k, 8, 42);
  EXPECT_EQ(tidy(two, MICR_CMC7, 300).size(), 8u);
}

TEST_F(MicrLineTest, CmcSevenSpecksOffTheBandGoAndDotsOfThinInkStay) {
  // Three CMC-7 characters at 300 dpi (34 rows high from row 20), each of four bars.
  LineImage clean(70, 4);
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 4; ++k) clean.fill(10 + 32 * i + 7 * k, 12 + 32 * i + 7 * k, 20, 54);
  LineImage dirty = clean;
  dirty.fill(44, 46, 10, 12);  // a speck over the second character
  dirty.fill(80, 82, 60, 63);  // one under the third
  dirty.fill(13, 15, 30, 32);  // a dot of thin ink between two bars, in the band
  ASSERT_EQ(micr_line_clean(&mem_, dirty.bits.data(), dirty.rows, dirty.words, 0, dirty.width(), 300, MICR_CMC7), 0);
  EXPECT_FALSE(dirty.get(44, 10) || dirty.get(80, 61)) << "the specks off the band are erased";
  EXPECT_TRUE(dirty.get(13, 30)) << "the dot in the band stays";
  EXPECT_EQ(ink(dirty), ink(clean) + 4);
}

TEST_F(MicrLineTest, CmcSevenCharactersCrossedByPenStrokesAreCutApartAndClipped) {
  // Five CMC-7 characters at 300 dpi, four bars each, a pen stroke in steps of six columns (too
  // short for a streak) running from the first to the last, and a signature falling through
  // the line from above to below.
  LineImage clean(70, 6);
  const double pitch = 2.68 / 25.4 * 300;
  for (int i = 0; i < 5; ++i)
    for (int k = 0; k < 4; ++k) {
      const int x = 10 + static_cast<int>(std::lround(i * pitch)) + 7 * k;
      clean.fill(x, x + 2, 20, 54);
    }
  LineImage dirty = clean;
  for (int x = 12; x < 150; ++x) dirty.set(x, 36 + (x / 6) % 3);
  for (int y = 2; y < 68; ++y) dirty.set(70 + y / 3, y);  // a signature from above to below
  ASSERT_EQ(micr_line_clean(&mem_, dirty.bits.data(), dirty.rows, dirty.words, 0, dirty.width(), 300, MICR_CMC7), 0);
  for (int y = 0; y < clean.rows; ++y)
    for (int x = 0; x < clean.width(); ++x)
      if (clean.get(x, y)) {
        EXPECT_TRUE(dirty.get(x, y)) << "print lost at " << x << ", " << y;
      }
  // The print's 34 rows from row 20 stand in the 36 kept rows of a digit's height and 4 %, which
  // keep a row more each side: nothing is left above row 17 or from row 57 on.
  for (int y = 0; y < clean.rows; ++y) {
    if (y < 17 || y >= 57) {
      for (int x = 0; x < clean.width(); ++x) EXPECT_FALSE(dirty.get(x, y)) << "left above or below at " << x << ", " << y;
    }
  }
  const auto pieces = tidy(dirty, MICR_CMC7, 300);
  ASSERT_EQ(pieces.size(), 5u) << "one piece a character";
}

TEST_F(MicrLineTest, SpecksStreaksAndPenLinesAreErasedAndPrintIsKept) {
  LineImage clean(60, 6);
  draw(clean, 10, kZero);
  draw(clean, 60, kAmount);
  LineImage dirty = clean;
  dirty.fill(100, 102, 3, 5);   // a speck above the line
  dirty.fill(45, 47, 30, 32);   // one between the characters
  dirty.fill(5, 150, 47, 49);   // a streak under the line, touching nothing
  dirty.fill(0, 120, 44, 46);   // one along the foot of the characters, touching both
  for (int x = 0; x < 40; ++x) dirty.set(5 + x, 2 + x);  // a pen line one pixel thick across the 0
  ASSERT_EQ(micr_line_clean(&mem_, dirty.bits.data(), dirty.rows, dirty.words, 0, dirty.width(), 300, MICR_E13B), 0);
  for (int y = 0; y < dirty.rows; ++y)
    for (int x = 0; x < dirty.width(); ++x) {
      if (!clean.get(x, y)) {
        EXPECT_FALSE(dirty.get(x, y)) << "left over at " << x << ", " << y;
      }
    }
  // The streak took the rows it shared with the characters' feet; every other pixel of print stays.
  EXPECT_GE(ink(dirty), ink(clean) - 2 * 2 * 30);
  EXPECT_TRUE(ErrorLog::reports().empty());

  // Other fonts and bad arguments leave the image alone.
  LineImage same = clean;
  same.fill(100, 102, 3, 5);
  const std::vector<uint32_t> before = same.bits;
  EXPECT_EQ(micr_line_clean(&mem_, same.bits.data(), same.rows, same.words, 0, same.width(), 300, MICR_NONE), 0);
  EXPECT_EQ(micr_line_clean(&mem_, same.bits.data(), same.rows, same.words, 0, same.width() + 1, 300, MICR_E13B), -1);
  EXPECT_EQ(micr_line_clean(nullptr, same.bits.data(), same.rows, same.words, 0, same.width(), 300, MICR_E13B), -1);
  EXPECT_EQ(same.bits, before);
}

TEST_F(MicrLineTest, BarsOfAWornStrokeStayWithTheirCharacter) {
  // A 2 whose starved toner broke its bottom bar off (a bar a module high, lower than any whole
  // stroke) and a 0 beside it; a speck inside the 2's cell and a bar-sized blot off the print,
  // two modules above the characters.
  LineImage clean(60, 4);
  const std::vector<std::array<double, 4>> kWornTwo = {{0, 0, 4, 1}, {3, 0, 4, 5}, {0, 4, 4, 5}, {0, 4, 1, 7.4}, {0, 8, 4, 9}};
  draw(clean, 10, kWornTwo);
  draw(clean, 47, kZero);
  LineImage dirty = clean;
  dirty.fill(20, 22, kTop + 26, kTop + 28);  // the speck, between the 2's strokes
  dirty.fill(80, 96, 0, 3);                  // the blot above the line
  ASSERT_EQ(micr_line_clean(&mem_, dirty.bits.data(), dirty.rows, dirty.words, 0, dirty.width(), 300, MICR_E13B), 0);
  EXPECT_EQ(dirty.bits, clean.bits) << "the bar stays, the speck and the blot go";
  const auto pieces = tidy(dirty, MICR_E13B, 300);
  ASSERT_EQ(pieces.size(), 2u) << "the bar joins its 2";
  EXPECT_NEAR(pieces[0].second - pieces[0].first, 4 * kModule, 2);
}

TEST_F(MicrLineTest, FontsOfModesAndTypesAndTheirPitch) {
  EXPECT_EQ(micr_font_of_mode(137), MICR_E13B);
  EXPECT_EQ(micr_font_of_mode(65), MICR_CMC7);
  EXPECT_EQ(micr_font_of_mode(29), MICR_NONE);
  EXPECT_EQ(micr_font_of_type(12), MICR_E13B);
  EXPECT_EQ(micr_font_of_type(15), MICR_CMC7);
  EXPECT_EQ(micr_font_of_type(0), MICR_NONE);
  EXPECT_EQ(micr_pitch(MICR_E13B, 200), 25);
  EXPECT_EQ(micr_pitch(MICR_CMC7, 300), 32);
  EXPECT_EQ(micr_pitch(MICR_NONE, 300), 0);
  EXPECT_EQ(micr_pieces_tidy(nullptr, 10, 300, MICR_E13B), -1);
}

}  // namespace
