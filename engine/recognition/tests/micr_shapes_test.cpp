// E-13B characters read again against the module grid's fourteen codes: worn and coarse print of
// every code read as that code, the font's own outlines (an independent drawing) too, and ink that
// is no character, or no one character, never read.
#include "engine/recognition/micr_shapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/render_text.h"

namespace {

// A character image in the engine's rows: 32-bit words, the leftmost pixel in bit 31.
struct WordImage {
  int rows = 0, width = 0, words = 0;
  std::vector<uint32_t> bits;
  WordImage(int r, int w) : rows(r), width(w), words((w + 31) / 32), bits(static_cast<size_t>(r) * words, 0) {}
  void set(int r, int c) {
    if (r >= 0 && c >= 0 && r < rows && c < width) bits[static_cast<size_t>(r) * words + c / 32] |= 0x80000000u >> (c % 32);
  }
  bool at(int r, int c) const {
    return r >= 0 && c >= 0 && r < rows && c < width && ((bits[static_cast<size_t>(r) * words + c / 32] >> (31 - c % 32)) & 1u) != 0;
  }
  char read(int resolution) const { return micr_read_again(bits.data(), rows, width, resolution, nullptr, nullptr); }
};

// `code` drawn from the module table at `dpi` with a margin of 3 pixels, a pixel black when its
// centre is ink; then grown (grow 1: every pixel beside ink inked, as spread toner) or eroded
// (grow -1: every ink pixel beside paper lost, as starved toner).
WordImage drawn(char code, int dpi, int grow) {
  const double module = 0.013 * dpi;
  const int w = static_cast<int>(std::ceil(micr_e13b_width(code) * module)) + 6, h = static_cast<int>(std::ceil(9 * module)) + 6;
  WordImage im(h, w);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c)
      if (micr_e13b_covers(code, (c - 3 + 0.5) / module, (r - 3 + 0.5) / module)) im.set(r, c);
  if (grow == 0) return im;
  WordImage out(h, w);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      const bool near_ink = im.at(r, c) || im.at(r - 1, c) || im.at(r + 1, c) || im.at(r, c - 1) || im.at(r, c + 1);
      const bool all_ink = im.at(r, c) && im.at(r - 1, c) && im.at(r + 1, c) && im.at(r, c - 1) && im.at(r, c + 1);
      if (grow > 0 ? near_ink : all_ink) out.set(r, c);
    }
  return out;
}

TEST(MicrReadAgain, WornCodesReadAsThemselves) {
  struct Case {
    int dpi, grow;
  };
  // Spread toner at the coarse resolutions (a pixel there is most of a stroke's module), starved
  // toner at 300 dpi, where a stroke keeps two pixels after the loss.
  const Case cases[] = {{130, 0}, {130, 1}, {150, 1}, {170, 0}, {200, 0}, {240, 1}, {300, -1}, {300, 1}};
  for (const Case &c : cases)
    for (const char *p = micr_e13b_codes(); *p != 0; ++p) {
      SCOPED_TRACE(std::string(1, *p) + " at " + std::to_string(c.dpi) + " dpi, grown " + std::to_string(c.grow));
      const WordImage im = drawn(*p, c.dpi, c.grow);
      int mismatch = -1, margin = -1;
      EXPECT_EQ(micr_read_again(im.bits.data(), im.rows, im.width, c.dpi, &mismatch, &margin), *p);
      EXPECT_GE(mismatch, 0);
      EXPECT_GT(margin, 0);
    }
}

// The font's own outlines (GnuMICR, an independent drawing of the standard) rendered by FreeType
// at the resolutions cheques are scanned at: each character is read as its code.
TEST(MicrReadAgain, FontOutlinesReadAsTheirCodes) {
  const std::string font = std::string(QUILLORA_MICR_FONTS) + "/GnuMICR.pfb";
  for (int dpi : {130, 170, 240, 300})
    for (const char *p = micr_e13b_codes(); *p != 0; ++p) {
      SCOPED_TRACE(std::string(1, *p) + " at " + std::to_string(dpi) + " dpi");
      // GnuMICR's em is 1/6 inch.
      const quillora_test::BilevelImage line = quillora_test::render_text_line(font, dpi / 6, std::string(1, *p), 4);
      ASSERT_GT(line.width(), 0) << "the font " << font << " does not open";
      WordImage im(line.height(), line.width());
      for (int y = 0; y < line.height(); ++y)
        for (int x = 0; x < line.width(); ++x)
          if (line.pixel(x, y)) im.set(y, x);
      EXPECT_EQ(im.read(dpi), *p);
    }
}

TEST(MicrReadAgain, NothingReadWhereNoOneCharacterStands) {
  const int dpi = 200;
  const double module = 0.013 * dpi;
  auto block = [&](double w_modules, double h_modules) {
    WordImage im(static_cast<int>(h_modules * module) + 6, static_cast<int>(w_modules * module) + 6);
    for (int r = 3; r < im.rows - 3; ++r)
      for (int c = 3; c < im.width - 3; ++c) im.set(r, c);
    return im;
  };
  // A speck, a streak lower than any stroke, a solid block of a digit's size (ink where no code
  // has any) and two zeros side by side (wider than any code).
  EXPECT_EQ(block(0.8, 0.8).read(dpi), 0);
  EXPECT_EQ(block(6, 1.5).read(dpi), 0);
  EXPECT_EQ(block(7, 9).read(dpi), 0);
  const WordImage zero = drawn('0', dpi, 0);
  WordImage pair(zero.rows, 2 * zero.width);
  for (int r = 0; r < zero.rows; ++r)
    for (int c = 0; c < zero.width; ++c)
      if (zero.at(r, c)) pair.set(r, c), pair.set(r, c + zero.width);
  EXPECT_EQ(pair.read(dpi), 0);
  // A blank image and bad arguments.
  EXPECT_EQ(WordImage(30, 20).read(dpi), 0);
  EXPECT_EQ(micr_read_again(nullptr, 30, 20, dpi, nullptr, nullptr), 0);
  EXPECT_EQ(zero.read(0), 0);
  EXPECT_EQ(micr_read_again(zero.bits.data(), 0, zero.width, dpi, nullptr, nullptr), 0);
}

}  // namespace
