// g4_tiff.h: bilevel pages written as CCITT Group 4 TIFF directories, as a scanner's software
// saves them (min-is-white, most significant bit first, one strip, resolution in dots per inch).
//
//   write_g4_page   one page as the next directory of an open file (page n of pages)
//   write_g4_tiff   a one-page file
#ifndef QUILLORA_TESTS_SUPPORT_G4_TIFF_H
#define QUILLORA_TESTS_SUPPORT_G4_TIFF_H

#include <string>

#include <tiffio.h>

#include "tests/support/render_text.h"

namespace quillora_test {

bool write_g4_page(TIFF *tiff, const BilevelImage &image, int page, int pages);
bool write_g4_tiff(const std::string &path, const BilevelImage &image);

}  // namespace quillora_test

#endif
