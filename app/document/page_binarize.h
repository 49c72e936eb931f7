/*
 * page_binarize.h: the page actions that change a page's image after it was acquired.
 *
 *   page_binarize            rebuild the working raster from a page's bitmap and hand it to the
 *                            engine (set_param keys 2 and 38)
 *   deskew_colour_page       straighten the current page's grey or colour bitmap
 *   deskew_bilevel_page      straighten the working raster
 *   grey_row_reader          the row reader handed to the converter and to the grey detection
 *   deskew_progress          the progress callback of the straightening
 *   page_binarize_parameters the converter's adaptive parameters for a page
 *   GreyRowSource            the row reader's context
 *
 * The converter is the imaging library's (imaging/binarize.h); skew detection and straightening
 * are app/foundation/imageops. Main thread only; the progress window pumps messages meanwhile.
 * Failures leave the page as it was (its bitmap, its working raster).
 */
#ifndef QUILLORA_APP_DOCUMENT_PAGE_BINARIZE_H
#define QUILLORA_APP_DOCUMENT_PAGE_BINARIZE_H

#include <stdint.h>

#include "app/foundation/raster_buffer.h"
#include "platform/imaging/bitmap.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Context of grey_row_reader: the bitmap, bytes per row (width x colour class) and the rows
 * delivered so far. */
typedef struct GreyRowSource {
  Bitmap *bitmap;
  int32_t bytes_per_row;
  int32_t rows_delivered;
} GreyRowSource;

/* Parameters of the adaptive converter (see the table in page_binarize.cpp). */
typedef struct BinarizeParameters {
  int smoothing;
  int edge_threshold;
  int contrast_threshold;
  int deviation_factor;
  int threshold_floor;
  int default_threshold;
  int grey_cap;
} BinarizeParameters;

/*
 * Rebuilds the working raster from page n's bitmap: a grey or colour page of small print (below
 * 200 dpi, or without a resolution and with low lines of print) is first enlarged in place (its
 * bitmap, resolution and requested resolution; see page_binarize.cpp note 6); threshold < 0
 * converts grey and colour adaptively (smoothing asked by a non-zero `smoothing`), 0 or more at
 * that fixed level with `smoothing` as the converter's smoothing flag; the edges of light tints
 * and pieces of light rules are then cleared from a converted page (note 9) and the print on its
 * coloured bars made black on white (note 7); a bilevel bitmap is copied
 * with bit 1 black, and so is a grey or colour one of pure black and white that is not enlarged
 * when the converter is adaptive (note 13). Answers the engine's set_param answer (0 without an engine session), or -1
 * without handing anything to the engine: index out of range, no bitmap, or no memory for the
 * conversion or the raster (reported as 0x1AA0, 0xC0, 145). The page's colour_class is set from
 * the bitmap.
 */
int page_binarize(int32_t page, int32_t smoothing, int32_t threshold);

/* Draws the pictures of the current grey or colour page into a copy of its working raster's rows
 * (`rows`, `stride` bytes a row, 1 = ink) as an ordered halftone of the page's grey levels: the
 * photographs found on it (filled black in the working raster; only when found for this page and
 * a raster of this size) and the bounding boxes of the graphic windows of the current zone set
 * (converted as print in the working raster); on a bilevel page the page's own pixels. Answers
 * how many boxes were drawn (0 when there are none, or the page's bitmap no longer matches the
 * raster). */
int page_photographs_halftone(const RasterBuffer *raster, unsigned char *rows, int32_t stride);

/* The adaptive parameters for page n's bitmap and the smoothing argument (no smoothing on a page
 * enlarged for small print). */
BinarizeParameters page_binarize_parameters(int32_t page, int32_t smoothing);

/* 1 when the current page's grey or colour bitmap was turned straight, 0 when it is straight
 * (slopes of at most 3 of 512 count as straight), -1 on failure or for a bilevel page; the page
 * keeps its bitmap on failure. */
int deskew_colour_page(void);

/* 1 when the working raster was replaced by a straightened one, 0 when straight, -1 when the
 * detection failed (or no working raster), -2 no memory for the new raster, -3 the
 * straightening failed. */
int deskew_bilevel_page(void);

int grey_row_reader(void *context, int flag, unsigned char *buffer);
void deskew_progress(int32_t position, int32_t range);

#ifdef __cplusplus
}

#include <vector>

/* The rows an output cuts its pictures from: the raster's own, or a copy in `copy` where the
 * photographs and picture zones of a grey or colour page are a halftone
 * (page_photographs_halftone) instead of the black they are filled with for recognition or the
 * print they were converted as. Valid while the raster and `copy` are. */
const unsigned char *page_picture_rows(RasterBuffer *raster, std::vector<unsigned char> *copy);
#endif

#endif
