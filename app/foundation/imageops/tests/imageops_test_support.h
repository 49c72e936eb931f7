// Test support for the skew and despeckle operations: a printed text page rendered with FreeType,
// grey pages as PGM files, pages turned by ImageMagick, and the text bands of a row profile.
#ifndef QUILLORA_APP_FOUNDATION_IMAGEOPS_TESTS_IMAGEOPS_TEST_SUPPORT_H
#define QUILLORA_APP_FOUNDATION_IMAGEOPS_TESTS_IMAGEOPS_TEST_SUPPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "app/foundation/tests/foundation_test_support.h"
#include "imaging/tests/test_support.h"

namespace imageops_test {

using imaging_test::Bitmap;

// A grey page: width x height bytes, 0 black, 255 white.
struct GreyPage {
  int width = 0, height = 0;
  std::vector<unsigned char> pixels;
  unsigned char *row(int y) { return pixels.data() + static_cast<size_t>(y) * width; }
  const unsigned char *row(int y) const { return pixels.data() + static_cast<size_t>(y) * width; }
};

// `lines` lines of English text in DejaVu Sans at `points` and 300 dpi, a margin of 100 pixels.
Bitmap text_page(int width, int height, int lines, double points = 12.0);

GreyPage grey_from_bitmap(const Bitmap &b);          // black 0, white 255
Bitmap bitmap_from_grey(const GreyPage &g, int level = 128);  // below level is black

bool write_pgm(const std::string &path, const GreyPage &g);
bool read_pgm(const std::string &path, GreyPage *out);

// ImageMagick's convert, by its Debian path; empty when it is not installed.
std::string convert_program();

// `convert -background white -rotate <degrees> [-threshold 50%]` of the page, as read back.
bool rotate_with_imagemagick(const std::string &dir, const GreyPage &in, double degrees, bool threshold,
                             GreyPage *out);

// Maximal runs of rows holding at least `min_black` black pixels: (first row, height).
struct Band {
  int top = 0, height = 0;
};
std::vector<Band> text_bands(const Bitmap &b, int min_black = 1);

// Codes of the reports (module 0x1AA0) among the shown boxes, which are then cleared.
std::vector<int> take_skew_reports();

}  // namespace imageops_test

#endif
