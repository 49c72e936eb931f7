/*
 * page_dense_pictures.h: photographs on a page that was already two-level when it came in (a
 * thresholded or dithered grey page, or a bilevel one; notes in page_dense_pictures.cpp).
 *
 *   DenseBox              a picture's box on the page, right and bottom excluded
 *   two_level_page        whether a grey or colour bitmap holds only black and white
 *   two_level_levels      the same told from the counts of its grey levels
 *   find_dense_pictures   the dense dark regions of bilevel rows that are pictures, not print
 *
 * Rows are bilevel: 1 = black, most significant bit first, `row_bytes` bytes a row. Functions may
 * throw std::bad_alloc and change nothing.
 */
#ifndef QUILLORA_APP_DOCUMENT_PAGE_DENSE_PICTURES_H
#define QUILLORA_APP_DOCUMENT_PAGE_DENSE_PICTURES_H

#include <stdint.h>

#include <vector>

#include "platform/imaging/bitmap.h"

namespace page_dense_pictures {

struct DenseBox {
  int32_t left, top, right, bottom;
};

/* Note 1: true when all but a few pixels of the grey or colour bitmap are black or white. */
bool two_level_page(Bitmap &b);

/* Note 1 on the counts of the bitmap's grey levels (read_level_row's values) over all its pixels. */
bool two_level_levels(const int64_t levels[256]);

/* Notes 2 to 5: the boxes of the pictures of bilevel rows at `resolution` dpi (0: 300); with
 * `solid_only` dense tiles of dots (a dither) do not count. */
std::vector<DenseBox> find_dense_pictures(const unsigned char *rows, int32_t width, int32_t height, int32_t row_bytes,
                                          int32_t resolution, bool solid_only);

}  // namespace page_dense_pictures

#endif
