/*
 * page_binarize.cpp: binarisation of a page and straightening of its bitmap or working raster.
 *
 *   page_binarize, page_binarize_parameters, deskew_colour_page, deskew_bilevel_page,
 *   grey_row_reader, deskew_progress; colour_as_grey_reader (the converter reading a colour page)
 *   Internals: enlarge_bitmap, across_taps, down_taps, weave_planes (small print enlarged, note 6);
 *   count_levels, find_photographs, fill_photographs (photographs as solid picture blocks, note 8;
 *   on a two-level page also page_dense_pictures, note 12);
 *   hairline_print, grow_rightwards (hairline print on a bilevel page, note 11);
 *   black_and_white_only (a grey or colour page thresholded already, note 13);
 *   binarize_bilevel, bilevel_enlargement, bilevel_as_grey (a bilevel page with small print, note 14)
 *   heavy_two_level_print (two-level print of heavy stems at 100 to 124 dpi doubled, note 15)
 *   soft_print, SharpenedRows, sharpened_reader (soft print of a worn scan sharpened, note 17)
 *   open_soft_gaps (the gaps and counters of soft print kept open, note 18)
 *
 * Notes
 *  1. Adaptive parameters:
 *       parameter            normal page                         camera-enlarged page
 *       smoothing            252 when asked, 0 at 150 dpi or less  0
 *                            and on a page enlarged by note 6
 *                            (248 on a page sharpened by note 17)
 *       edge threshold       40                                    40
 *       contrast threshold   32                                    32
 *       deviation factor     128                                   64
 *       threshold floor      96                                    48
 *       default threshold    127                                   0
 *       grey cap             0                                     0
 *  2. A bilevel bitmap is copied into a local 1-bit bitmap first (converted when it has more
 *     bits); when its palette entry 0 is darker than entry 1, every byte is inverted on the way,
 *     so that bit 1 is black in the working raster; the bits past the width are then cleared
 *     again.
 *  3. The engine keeps the page image by address: it gets the new raster only once the raster
 *     exists, never a missing one.
 *  4. deskew_colour_page makes the new page bitmap before it frees the old one, so that a
 *     failure (memory, shear) leaves the page with its image.
 *  5. The row counter of grey_row_reader is process-wide, as the converters pull rows in order
 *     through one reader at a time.
 *  6. Small print. The classifier knows letters of the sizes that 10-point print has at 200 to
 *     300 dpi; a screen image or a low-resolution scan has them 7 to 16 pixels high, too few to
 *     read well. A grey or colour page is therefore enlarged before it is converted (grey values
 *     interpolated, then thresholded, where doubling the converted page would repeat its steps):
 *     a page tagged below 200 dpi by the smallest whole factor that brings it to 250 dpi or more
 *     (72 dpi: 4 times, 96 dpi: 3 times, 150 dpi: twice); a page without a resolution is
 *     converted once as it is and measured: when the median height of its line bands (the runs
 *     of inked rows in 16 narrow strips, about a tenth of the resolution for 10-point print;
 *     a band with a row inked across 3/4 of its strip holds a rule, a table's or a tint's
 *     edge, and a band of dots no wider than it is high holds leaders; neither is a line) is
 *     under 20 pixels, it is enlarged to bands of about 30 pixels and
 *     given the resolution that its bands tell (10 dpi per pixel of band). The enlarged bitmap
 *     (with the resolution times the factor) replaces the page's bitmap as a straightened one
 *     does, so that the page, its zones and its saved image keep one size; the engine is told
 *     the new resolution, and the page record keeps the factor (small_print_factor) until a new
 *     image is loaded. At most 4 times, within the imaging library's largest side and 64 M pixels.
 *     Camera pages are enlarged by their own option. The new pixels are interpolated by cubic
 *     convolution (4 x 4 source pixels, a = -1/2): a stroke a pixel wide keeps steep edges, so the
 *     threshold cuts it near where it was drawn; interpolation between the nearest 2 x 2 pixels
 *     spreads it into a soft ridge that converts bold, closing counters and joining letters. An
 *     enlarged page is not smoothed (note 1): the interpolation has evened out its grain already.
 *  7, 9, 10, 16. Print on coloured bars, the edges of tints, the rules along coloured rows and
 *     print on mid-tone bars are mended after conversion by page_bars.cpp (its notes 7, 9, 10
 *     and 16).
 *  8. Photographs. The adaptive converter turns a photograph's texture into specks and strokes
 *     that zoning takes for print and recognition reads as rows of wrong letters. Before
 *     conversion they are found on the grey values: tiles of about 1/8 inch that are less than
 *     30 % paper (paper: within a fifth of the page's commonest light level) join into regions;
 *     a region at least 0.8 inch each way that fills 60 % of its box and whose grey values spread
 *     over 5 or more of 16 levels (2 % of its pixels each) is continuous tone, where print, a
 *     coloured band or a striped row has two or three levels. The region's box is widened to the
 *     photograph's own edge (its lines beside the box less than half paper) and, after
 *     conversion, filled black: a solid block that zoning types as a picture zone and
 *     recognition never reads (a photograph made bilevel at its own median grey still leaves
 *     specks that zoning reads as text). Print beside the photograph is converted as before;
 *     print on a photograph is part of the picture. The outputs cut their pictures from a copy
 *     of the converted rows in which the photographs, and every picture zone of the page (a
 *     photograph this search missed is converted as print and still zoned a picture), are an
 *     ordered halftone of the page's grey levels, so that all pictures of a page look alike.
 * 11. Hairline print. A bilevel page rendered or thresholded with strokes of one pixel (a
 *     document printed to a bilevel image at 100 to 200 dpi) holds far more ink runs of one pixel
 *     than any print the recogniser knows: 440 to 710 in 1,024 of its runs across the rows, with
 *     140 to 400 of two pixels (its thicker stems), where ordinary print has under 60 of one
 *     pixel. On such strokes zoning takes lines of text for pictures and joins columns across
 *     their gutter, and the classifier splits letters at their hairlines. Such a page (at least
 *     320 in 1,024 of its runs of one pixel and 96 of two, over at least 2,048 runs) is grown by
 *     one pixel rightwards in the working raster, which gives its stems two pixels, the weight of
 *     the print the recogniser reads; the page's own bitmap keeps its strokes. A dithered picture
 *     or a page of specks has runs of one pixel but almost none of two, and is left as it is.
 *     A lone pixel (no ink among its eight neighbours: a scanner's salt noise) is no stroke: it
 *     is neither counted nor grown. Counted, the specks of a page of thin print at 200 dpi (one
 *     pixel in 500 flipped) made it hairline print, and grown they became dashes that
 *     recognition read as hyphens and accents (a page of Greek: 26 of its 110 words right); a
 *     speck left alone is dropped as a speck (97 of 110).
 *     (A bilevel page tagged below 200 dpi takes the grey road of note 14 instead.)
 * 12. Two-level pages. A grey page that came in thresholded or dithered has no grey values left to
 *     find its photographs by (note 8). Such a page (told before it is enlarged) has its converted
 *     rows searched for dense regions of ink and the specks around them
 *     (page_dense_pictures.cpp); those that are not print on a dark panel are filled and kept
 *     with the photographs of note 8. A bilevel page's working raster is searched the same way
 *     (dithered tones apart, which it still holds as dots), after note 11; the outputs' pictures
 *     of its photographs are the page's own pixels.
 * 13. A page thresholded already. A grey or colour file whose every pixel is pure black or pure
 *     white (a page thresholded by a scanner or a converter and stored with more bits) is read as
 *     the bilevel page it is, when it is not enlarged for small print (note 6) and no fixed
 *     threshold is asked: its bitmap is copied as a bilevel one is (note 2, with the hairline
 *     check of note 11). Smoothing and the adaptive converter only thicken its strokes: on pages
 *     of thin serif print thresholded at 200 dpi, a stroke of one pixel came out two or three
 *     wide, joining letters and filling their eyes (characters 63.6 %, where the same pages as
 *     1-bit files read 72.1 %). Below 200 dpi it keeps the grey road, whose enlargement reads
 *     its small print better than the bilevel page's own size.
 * 14. A bilevel page with small print. A 1-bit page that note 6 would enlarge if it were grey
 *     (tagged below 200 dpi, or untagged with line bands under 20 pixels, measured on its own
 *     pixels) takes the grey road: it is expanded to 8-bit grey (black 0, white 255), which
 *     replaces the page's bitmap, and is enlarged and converted as a grey page. Read at its own
 *     size, its letters are 7 to 16 pixels high and read far worse (on 1-bit pages of 100 to
 *     150 dpi, characters 49 %, where the same pages stored as black-and-white grey read 66 %).
 *     Without memory for the grey copy the page is copied as it is. A 1-bit page at 200 dpi or
 *     more, or with bands of 20 pixels or more, is copied as it is (note 2).
 * 15. Two-level print of heavy stems at 100 to 124 dpi. A two-level page (1 bit, or grey or colour
 *     of pure black and white: note 13) tagged 100 to 124 dpi, or untagged with line bands that
 *     tell 100 dpi or more (bands of 10 pixels or more), whose stems are two pixels or more
 *     (fewer than 320 in 1,024 of its ink runs across the rows are of one pixel, note 11's
 *     measure, over at least 2,048 runs), is enlarged twice, not three times. Such print was
 *     thresholded light after the scanner's blur: its stems kept their weight, its hairlines are
 *     gone (an n two stems, a c two arcs, the bars of e and t missing). Tripled, its breaks are
 *     three pixels wide and its stems six; doubled, two and four, and it reads better (on such
 *     pages characters 29.5 % tripled, 38.8 % doubled at 120 dpi; 21.2 and 24.4 % at 110 dpi,
 *     15.7 and 16.1 % at 100 dpi; words in any order about as before at 100 and 110 dpi, 2.4
 *     points more at 120). Print of one-pixel stems (thresholded from a clean grey page) keeps
 *     three times: doubled it read 4 points worse. An untagged page is held to the same limit:
 *     tripled by its bands, such pages read 31.0 % of characters at 120 dpi; doubled, 39.4 %, as
 *     when tagged.
 * 17. Soft print. A page scanned at 150 to 200 dpi comes softened by the scanner's optics (and
 *     any turning of the page): an edge of print runs over three or four pixels where a rendered
 *     page has it in one or two. Converted as it is, its strokes come out as wide as their blur,
 *     letters touch and counters close (s, e and a filled, rn read m). Such a page is told by its
 *     edges: in windows of four pixels spanning 96 levels or more, the largest step is on average
 *     under 0.65 of the span (worn scans measure 0.55 to 0.59, rendered and photographed pages
 *     0.74 to 0.92, on an enlarged page read on its own grid as well). A soft page whose own
 *     resolution (tagged, or told by its line bands) is under 250 dpi is sharpened on its way
 *     into the converter: each grey value c becomes c + (c - b), where b is c blurred by the
 *     binomial kernel reaching about a pixel and a half each side of the page as it came (2
 *     pixels at its own size, 3 at twice it), clamped to 0 .. 255; the page's bitmap keeps its
 *     own values. At 250 dpi or more the blur is a small share of a stroke and sharpening cost
 *     more than it gave (a striped table at 300 dpi lost 11 points). On worn table pages at 150
 *     to 200 dpi characters went from 86.6 to 88.7 %, on the worn pages of a set of documents
 *     from 83.2 to 83.5 %. A fixed level (threshold asked) and a camera page are converted as
 *     before. A sharpened page that note 1 smooths is smoothed lightly: the centre of the 3 x 3
 *     window weighs as much as its eight neighbours together (248), where other pages give it
 *     half as much (252). Full smoothing spreads again the edges that the sharpening steepened,
 *     so that the narrow gaps of soft print (two l's side by side, i beside l, k beside i) close
 *     and counters fill; no smoothing at all keeps the scan's grain in the edges, which the
 *     recogniser then reads more slowly (a page of 0.57 s took 0.85 s). On three worn pages
 *     tagged 200 dpi, characters read 97.9, 93.7 and 67.9 % fully smoothed, 99.3, 93.7 and 70.7 %
 *     unsmoothed, 99.6, 93.8 and 71.0 % lightly smoothed. A page enlarged by note 6 is not
 *     smoothed anyway.
 * 18. Gaps of soft print. Sharpened or not, the blur of a soft page fills the narrow gaps
 *     between letters and the small counters with mid-grey that the converter's cut (set by the
 *     edges around it, note 1's deviation factor 127) takes for ink: c and l, l and l, f and r,
 *     l and i join (close read dose, from horn, public pubuc), e and a fill. A lower cut (the
 *     deviation factor 80, 0.625 of the deviations) opens them, but it thins the whole page:
 *     serif print loses its hairlines (a page of serif print read 92.5 % of characters at 127,
 *     87.2 % at 64). The blur spans about as many pixels of the page as scanned whatever the
 *     size of the print, so it fills the gaps of small print (lines under 18 pixels high as
 *     scanned: 10-point print at 150 dpi has 16 to 17) and leaves those of larger print open
 *     (at 180 dpi its lines have 19 to 20 pixels, and opening its ridges cost worn table pages
 *     at 180 dpi up to 3.7 words in 100, where the same pages at 150 dpi gained up to 5.9). So a
 *     soft page enlarged twice (150 to 199 dpi as it came, note 6) whose line bands (measured
 *     as note 6 measures them, on its converted rows) are under 2 x 18 pixels is converted at
 *     both cuts, and an ink pixel of the usual cut is made paper only where the
 *     lower cut has paper and the grey is a ridge there: along its row or its column no darker
 *     than any pixel within three pixels each side (a pixel and a half of the page as it came)
 *     and lighter than the two at three. The light middle of a gap or a counter is such a ridge;
 *     a hairline is a valley and the edge of a stem a slope, so the strokes keep their weight.
 *     On the soft pages of a set of documents (colour, 150 dpi, blurred, unevenly lit),
 *     characters and words in any order went from 92.5 / 83.3, 75.8 / 70.8 and 97.5 / 93.9 %
 *     to 93.0 / 83.7, 76.1 / 74.8 and 99.1 / 97.9 %. On the grid of a page not enlarged a
 *     pixel and a half has no such ridge to find: tried with one pixel on soft pages at 200
 *     dpi, it cost a page of serif print 1.6 points of words. Without memory for the second
 *     conversion or the grey values, the page keeps the usual cut (and no error is reported).
 */
#include "app/document/page_binarize.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "app/document/document_state.h"
#include "app/document/grid_regions.h"
#include "app/document/page_bars.h"
#include "app/document/page_dense_pictures.h"
#include "app/document/page_document.h"
#include "app/document/working_image.h"
#include "app/document/zones/zone_set.h"
#include "app/foundation/error_report.h"
#include "app/foundation/shell_services.h"
#include "app/foundation/imageops/skew_bilevel.h"
#include "app/foundation/imageops/skew_grey.h"
#include "app/foundation/memory.h"
#include "app/foundation/progress.h"
#include "app/foundation/raster_buffer.h"
#include "app/foundation/run_state.h"
#include "app/foundation/texts.h"
#include "imaging/binarize.h"
#include "imaging/imaging_error.h"
#include "imaging/shear_rotation.h"

namespace {

constexpr unsigned kProgressTexts = 5120;
enum { TEXT_CONVERTING = 0, TEXT_DETECTING_SKEW = 3, TEXT_DESKEWING = 4 };
enum { PHASE_BINARISATION = 2, PHASE_SKEW_DETECTION = 3, PHASE_STRAIGHTENING = 4 };
constexpr int kStraightLimit = 3;

// Note 6.
constexpr int32_t kSmallPrintResolution = 200;  // tagged pages below this are enlarged
constexpr int32_t kReadingResolution = 250;     // ... to at least this resolution
constexpr int32_t kSmallPrintBand = 20;         // untagged pages whose line bands are lower ...
constexpr int32_t kReadingBand = 30;            // ... are enlarged to about this band height
constexpr int32_t kBandResolution = 10;         // dots per inch per pixel of band height (10-point print)
constexpr int32_t kLongestBand = 120;           // taller bands are pictures or rules, not lines
constexpr size_t kFewestBands = 20;
constexpr int32_t kRuleRow = 75;               // % of a strip's row that a rule inks, at least
constexpr int32_t kLargestEnlargement = 4;
constexpr int64_t kMostEnlargedPixels = 64ll * 1024 * 1024;

// Note 15.
constexpr int32_t kHeavyPrintLowest = 100;  // two-level pages of heavy stems from this resolution ...
constexpr int32_t kHeavyPrintFactor = 2;    // ... are enlarged at most this many times
constexpr long kFewestPrintRuns = 2048;
constexpr long kHairlineOnes = 320;         // one-pixel ink runs in 1,024 from which print is thin

// Note 8.
constexpr int32_t kPhotoTileInches = 8;   // tile side: 1/8 inch
constexpr int32_t kPaperShare = 30;       // % paper under which a tile is no paper
constexpr int32_t kPhotoSide = 80;        // least side of a photograph, 1/100 inch
constexpr int32_t kPhotoFill = 60;        // % of its box that a region's tiles cover
constexpr int32_t kGreyBins = 16;
constexpr int32_t kBinShare = 2;          // % of a region's pixels that make a level count
constexpr int32_t kFewestLevels = 5;      // levels of continuous tone, at least

// Note 17.
constexpr int32_t kEdgeRange = 96;        // levels that a window of four pixels spans across an edge
constexpr int64_t kSharpStep = 650;       // mean largest step (1/1000 of the span) of sharp print
constexpr int64_t kFewestEdgeWindows = 1024;

constexpr int32_t kSharpenReach = 3;      // kernel rows each side, in half pixels of the page as it came
constexpr int32_t kSharpenAmount = 4;     // in quarters of the difference from the blurred value
constexpr int32_t kSharpenedSmoothing = 248;  // centre weight 8: as much as its eight neighbours together

// Note 18.
constexpr int32_t kGapDeviation = 80;     // deviation factor of the lower cut (0.625)
constexpr int32_t kGapFactor = 2;         // the enlargement of the pages whose gaps are opened
constexpr int32_t kGapBand = 18;          // ... when their line bands are lower, in pixels as they came
constexpr int32_t kRidgeReach = 3;        // pixels each side of a ridge, on the page enlarged twice

int32_t g_row_counter = 0;  // note 5

PageRecord *page_at(int32_t n) {
  if (n < 0 || n >= document_state().page_list.page_count || document_state().page_list.pages == nullptr) return nullptr;
  return &document_state().page_list.pages[n];
}

PageRecord *current_page() { return page_at(document_state().page_list.current_page); }

void progress_text(unsigned index) {
  char text[256];
  load_text(kProgressTexts, index, text, sizeof text);
  progress(PROGRESS_SET_TEXT, reinterpret_cast<intptr_t>(text));
}

void report_memory() { report_error(IMAGING_MODULE, IMAGING_SEVERITY_ERROR, IMAGING_ERR_MEMORY); }

/* The converter writes every byte of its work blocks before it reads them (its output it clears
 * itself), so they are taken without clearing: a block of a page's size is not zero-filled. */
void *converter_alloc(size_t size) { return mem_realloc(nullptr, size); }
int converter_free(void *block) {
  mem_free(block);
  return 0;
}

using page_bars::bilevel_row_bytes;

uint32_t colour_class_of(const Bitmap &b) {
  if (b.bits_per_pixel == 8) return 1;
  if (b.bits_per_pixel == 24) return 3;
  return 0;
}

/* The converter's reader of a colour page: each row's grey values as the converter weighs them,
 * read in place from the bitmap, so that the converter takes them as a grey page's rows and no
 * colour row is copied (rows counted as grey_row_reader counts them, note 5). */
int colour_as_grey_reader(void *context, int flag, unsigned char *buffer) {
  auto *source = static_cast<GreyRowSource *>(context);
  g_row_counter = flag == 0 ? 0 : g_row_counter + 1;
  const Bitmap *b = source->bitmap;
  const int32_t row = b->order == BITMAP_ORDER_BOTTOM_UP ? b->height - g_row_counter - 1 : g_row_counter;
  if (row >= 0 && row < b->height)
    binarize_grey_row(b->data + static_cast<size_t>(row) * static_cast<size_t>(b->bytes_per_line), b->width,
                      BINARIZE_BGR, buffer);
  ++source->rows_delivered;
  if (source->rows_delivered % 256 == 0) progress(PROGRESS_SET_POSITION, source->rows_delivered);
  return 0;
}

/* Note 17: whether the print of a grey or colour page is soft: across the edges of its print
 * (windows of four pixels along every other row whose levels span kEdgeRange or more), the
 * largest step between neighbours is on average under kSharpStep thousandths of the span. A
 * page enlarged already is measured on every `stride`-th pixel, the grid it came on. */
bool soft_print(Bitmap &b, int32_t stride) {
  stride = std::max<int32_t>(1, stride);
  if (b.width < 4 * stride || b.height < 1) return false;
  std::vector<uint8_t> raw, row(static_cast<size_t>(b.width));
  int64_t windows = 0, shares = 0;
  bitmap_access_begin(&b);
  for (int32_t y = 0; y < b.height; y += 2 * stride) {
    page_bars::level_row(b, y, raw, row.data(), false);
    for (int32_t x = 0; x + 3 * stride < b.width; x += 2 * stride) {
      const int32_t p0 = row[x], p1 = row[x + stride], p2 = row[x + 2 * stride], p3 = row[x + 3 * stride];
      const int32_t span = std::max({p0, p1, p2, p3}) - std::min({p0, p1, p2, p3});
      if (span < kEdgeRange) continue;
      const int32_t step = std::max({std::abs(p1 - p0), std::abs(p2 - p1), std::abs(p3 - p2)});
      shares += 1000 * step / span;
      ++windows;
    }
  }
  bitmap_access_end(&b);
  return windows >= kFewestEdgeWindows && shares < kSharpStep * windows;
}

/* Note 17: the passes of the sharpening over one row (weighted sums of grey values down, of
 * those sums across, and the sharpened values), built for wider vector instructions as well
 * where the processor has them. Exact in 32 bits unsigned (see SharpenedRows::deliver). */
__attribute__((target_clones("avx2", "default"))) void add_weighted_grey(const uint8_t *__restrict row, uint32_t t,
                                                                          size_t w, uint32_t *__restrict to) {
  for (size_t x = 0; x < w; ++x) to[x] += t * row[x];
}

__attribute__((target_clones("avx2", "default"))) void add_weighted_sums(const uint32_t *__restrict sums, uint32_t t,
                                                                          size_t w, uint32_t *__restrict to) {
  for (size_t x = 0; x < w; ++x) to[x] += t * sums[x];
}

/* The first pass of each direction: it writes its weighted values (with `base` added) where the
 * others add theirs, so that the sums need no clearing first. */
__attribute__((target_clones("avx2", "default"))) void set_weighted_grey(const uint8_t *__restrict row, uint32_t t,
                                                                          size_t w, uint32_t *__restrict to) {
  for (size_t x = 0; x < w; ++x) to[x] = t * row[x];
}

__attribute__((target_clones("avx2", "default"))) void set_weighted_sums(const uint32_t *__restrict sums, uint32_t t,
                                                                          uint32_t base, size_t w,
                                                                          uint32_t *__restrict to) {
  for (size_t x = 0; x < w; ++x) to[x] = base + t * sums[x];
}

__attribute__((target_clones("avx2", "default"))) void sharpen_grey(const uint8_t *__restrict own,
                                                                     const uint32_t *__restrict blurred_sums,
                                                                     int32_t shift, int32_t amount, size_t w,
                                                                     unsigned char *__restrict out) {
  for (size_t x = 0; x < w; ++x) {
    const int32_t c = own[x], blurred = static_cast<int32_t>(blurred_sums[x] >> shift);
    out[x] = static_cast<unsigned char>(std::clamp<int32_t>(c + amount * (c - blurred) / 4, 0, 255));
  }
}

/* Note 17: the converter's reader for a page of soft print: the rows of `inner` (grey values,
 * `width` of them) each given back sharpened, c + amount x (c - b) in quarters, where b is c
 * blurred by the binomial kernel of 2 x reach + 1 taps each way. Rows beyond the page's ends
 * repeat its first and last. */
struct SharpenedRows {
  RowReader inner = nullptr;
  void *source = nullptr;
  int32_t width = 0, height = 0, reach = 1, amount = 4;
  int32_t next_in = 0;   // the next row to ask `inner` for
  int32_t next_out = 0;  // the next row to give the converter
  std::vector<uint8_t> ring;       // 2 x reach + 1 rows of grey values, row r at r mod (2 x reach + 1)
  std::vector<uint32_t> taps, down, across;  // the kernel's weights; a row blurred down, then across

  SharpenedRows(RowReader r, void *s, int32_t w, int32_t h, int32_t reach_, int32_t amount_)
      : inner(r), source(s), width(w), height(h), reach(reach_), amount(amount_) {
    ring.resize(static_cast<size_t>(2 * reach + 1) * static_cast<size_t>(width));
    down.resize(static_cast<size_t>(width + 2 * reach));
    across.resize(static_cast<size_t>(width));
    taps.assign(1, 1);
    for (int32_t k = 0; k < 2 * reach; ++k) {  // binomial weights: each row of Pascal's triangle from the last
      std::vector<uint32_t> next(taps.size() + 1, 0);
      for (size_t i = 0; i < taps.size(); ++i) next[i] += taps[i], next[i + 1] += taps[i];
      taps.swap(next);
    }
  }
  uint8_t *slot(int32_t r) { return &ring[static_cast<size_t>(r % (2 * reach + 1)) * static_cast<size_t>(width)]; }
  void read_through(int32_t last) {
    for (; next_in <= std::min(last, height - 1); ++next_in) inner(source, next_in == 0 ? 0 : 1, slot(next_in));
  }
  void deliver(unsigned char *buffer) {
    const int32_t y = next_out++;
    if (y >= height) {
      inner(source, 1, buffer);
      return;
    }
    read_through(y + reach);
    // Blurred down into `down` (the row's ends repeated `reach` times beyond it), then across
    // into `across`, each pass a loop over consecutive pixels. The weights sum to 2^(2 x reach)
    // each way; with reach up to 6 a sum stays under 255 x 2^24, within 32 bits unsigned.
    const size_t w = static_cast<size_t>(width), r = static_cast<size_t>(reach);
    for (int32_t k = -reach; k <= reach; ++k) {
      const uint8_t *row = slot(std::clamp<int32_t>(y + k, 0, height - 1));
      const uint32_t t = taps[static_cast<size_t>(k + reach)];
      if (k == -reach) set_weighted_grey(row, t, w, &down[r]);
      else add_weighted_grey(row, t, w, &down[r]);
    }
    for (size_t k = 0; k < r; ++k) down[k] = down[r], down[r + w + k] = down[r + w - 1];
    // Rounded to nearest: half the weights' sum starts every pixel's sum across.
    set_weighted_sums(&down[0], taps[0], uint32_t{1} << (4 * reach - 1), w, across.data());
    for (size_t k = 1; k <= 2 * r; ++k) add_weighted_sums(&down[k], taps[k], w, across.data());
    sharpen_grey(slot(y), across.data(), 4 * reach, amount, w, buffer);
  }
};

int sharpened_reader(void *context, int flag, unsigned char *buffer) {
  auto *rows = static_cast<SharpenedRows *>(context);
  if (flag == 0) rows->next_in = rows->next_out = 0;
  rows->deliver(buffer);
  return 0;
}

/* The converted rows of a grey or colour page, or NULL after a report; `soft`: its print is
 * sharpened on the way (note 17); `deviation` (0 to 255), when given, the converter's deviation
 * factor in place of the page's own, for a second cut of the page whose failure is not reported
 * (note 18). */
unsigned char *convert_grey(PageRecord &page, int32_t n, int32_t smoothing, int32_t threshold, bool soft = false,
                            int32_t deviation = -1) {
  Bitmap &b = page.bitmap;
  const int32_t row_bytes = bilevel_row_bytes(b.width);
  // Not cleared here: both converters clear their output before they draw it.
  auto *out = static_cast<unsigned char *>(mem_realloc(nullptr, static_cast<size_t>(row_bytes) * static_cast<size_t>(b.height)));
  if (out == nullptr) {
    if (deviation < 0) report_memory();
    return nullptr;
  }
  // A colour page is delivered as its grey values (colour_as_grey_reader), converted as a grey one.
  const bool colour = page.colour_class == 3 && b.bits_per_pixel == 24;
  const int kind = colour || page.colour_class != 3 ? BINARIZE_GREY : BINARIZE_BGR;
  RowReader reader = colour ? colour_as_grey_reader : grey_row_reader;
  GreyRowSource grey_source{&b, b.width * static_cast<int32_t>(page.colour_class), 0};
  void *source = &grey_source;
  std::unique_ptr<SharpenedRows> sharpened;
  if (soft && threshold < 0 && kind == BINARIZE_GREY) {
    const int32_t factor = std::max<int32_t>(1, page.small_print_factor);
    try {
      sharpened = std::make_unique<SharpenedRows>(reader, source, b.width, b.height, (factor * kSharpenReach + 1) / 2,
                                                   kSharpenAmount);
      reader = sharpened_reader;
      source = sharpened.get();
    } catch (const std::bad_alloc &) {
      sharpened.reset();  // without memory for the rows, the page is converted as it is
    }
  }
  bitmap_access_begin(&b);
  progress(PROGRESS_SET_RANGE, 2 * b.height);
  int result = -1;
  if (threshold < 0) {
    BinarizeContext *context = binarize_create(converter_alloc, converter_free, reader);
    if (context != nullptr) {
      const BinarizeParameters p = page_binarize_parameters(n, smoothing);
      // A sharpened page is smoothed lightly (note 17): full smoothing would spread the edges again.
      binarize_set_smoothing(context, sharpened != nullptr && p.smoothing != 0 ? kSharpenedSmoothing : p.smoothing);
      binarize_set_edge_threshold(context, p.edge_threshold);
      binarize_set_contrast_threshold(context, p.contrast_threshold);
      binarize_set_deviation_factor(context, deviation >= 0 ? deviation : p.deviation_factor);
      binarize_set_threshold_floor(context, p.threshold_floor);
      binarize_set_default_threshold(context, p.default_threshold);
      binarize_set_grey_cap(context, p.grey_cap);
      result = binarize_image(context, source, kind, b.width, 0, b.width, 0, b.height, out);
      binarize_destroy(context);
    }
  } else {
    result = binarize_fixed(smoothing, threshold, converter_alloc, converter_free, reader, source, kind,
                            b.width, 0, b.width, 0, b.height, out);
  }
  bitmap_access_end(&b);
  if (result != 0) {
    mem_free(out);
    if (deviation < 0) report_memory();
    return nullptr;
  }
  return out;
}

/* Whether the inked columns of a band `high` rows high (`mask`, `bytes` bytes, leftmost pixel in
 * the most significant bit) are a row of dots: three runs or more, gaps of up to a quarter of the
 * band's height between ink counted as ink, none of them wider than the band is high (a stop is
 * about as wide as it is high; a word, its letters' gaps closed, and a page number of two figures
 * beside the last dots are wider than their line is high). */
bool dotted_band(const unsigned char *mask, int32_t bytes, int32_t high) {
  const int32_t bridge = high / 4;
  int32_t runs = 0, start = -1, last = -1;
  for (int32_t x = 0; x < 8 * bytes; ++x) {
    if ((mask[x / 8] & (0x80u >> (x % 8))) == 0) continue;
    if (start < 0 || x - last - 1 > bridge) {
      start = x;
      ++runs;
    }
    last = x;
    if (last - start + 1 > high) return false;
  }
  return runs >= 3;
}

/* Median height of the bands of inked rows in narrow strips of a converted page: about the height
 * of a line of print (ascenders to descenders) where the page holds text. 0 when too few bands
 * were seen to tell. A band that has a row inked across kRuleRow % of the strip or more holds a
 * rule (a table's rules between its rows, the edge of a tinted row), whose height is its
 * thickness and its slant, not a line's: it is not counted. Nor is a row of dots (dotted_band):
 * the leaders of a table of contents or an index, whose bands are a full stop high. Counted, the
 * leaders of a contents page at 180 dpi set its bands' median at 5 pixels, and the page was read
 * four times larger, as if at 50 dpi. */
int32_t median_line_band(const unsigned char *rows, int32_t width, int32_t height) {
  const int32_t row_bytes = bilevel_row_bytes(width);
  const int32_t strip_bytes = std::max<int32_t>(4, row_bytes / 16);
  std::vector<int32_t> bands;
  std::vector<unsigned char> columns(static_cast<size_t>(strip_bytes));  // the band's inked columns
  for (int32_t s0 = 0; s0 < row_bytes; s0 += strip_bytes) {
    const int32_t s1 = std::min(row_bytes, s0 + strip_bytes);
    const int32_t rule_ink = kRuleRow * 8 * (s1 - s0) / 100;
    int32_t run = 0;
    bool rule = false;
    for (int32_t y = 0; y <= height; ++y) {
      int32_t ink = 0;
      if (y < height) {
        const unsigned char *row = rows + static_cast<size_t>(y) * row_bytes;
        for (int32_t i = s0; i < s1; ++i) {
          ink += __builtin_popcount(row[i]);
          columns[static_cast<size_t>(i - s0)] |= row[i];
        }
      }
      if (ink > 0) {
        ++run;
        rule = rule || ink >= rule_ink;
        continue;
      }
      if (run >= 3 && run <= kLongestBand && !rule && !dotted_band(columns.data(), s1 - s0, run))
        bands.push_back(run);
      if (run > 0) std::fill(columns.begin(), columns.end(), 0);
      run = 0;
      rule = false;
    }
  }
  if (bands.size() < kFewestBands) return 0;
  std::nth_element(bands.begin(), bands.begin() + static_cast<std::ptrdiff_t>(bands.size() / 2), bands.end());
  return bands[bands.size() / 2];
}

bool heavy_two_level_print(const Bitmap &b);

/* Note 6: `factor` within 1 to 4 times and within the largest bitmap. */
int32_t limited_enlargement(const Bitmap &b, int32_t factor) {
  factor = std::clamp<int32_t>(factor, 1, kLargestEnlargement);
  while (factor > 1 && (static_cast<int64_t>(b.width) * factor > IMAGING_MAX_SIDE ||
                        static_cast<int64_t>(b.height) * factor > IMAGING_MAX_SIDE ||
                        static_cast<int64_t>(b.width) * b.height * factor * factor > kMostEnlargedPixels))
    --factor;
  return factor;
}

/* Note 15: `factor` lowered to kHeavyPrintFactor for two-level print of heavy stems at
 * `resolution` (tagged, or told by the line bands) from kHeavyPrintLowest. */
int32_t heavy_print_limit(const Bitmap &b, int32_t resolution, int32_t factor) {
  if (factor > kHeavyPrintFactor && resolution >= kHeavyPrintLowest && heavy_two_level_print(b)) return kHeavyPrintFactor;
  return factor;
}

/* Note 6: how many times larger page n's grey or colour bitmap is read; 1 when as it is. A page
 * without a resolution is measured by a first conversion of its own. */
int32_t enlargement_of(PageRecord &page, int32_t n, int32_t smoothing, int32_t threshold, int32_t *resolution) {
  const Bitmap &b = page.bitmap;
  int32_t factor = 1;
  if (page.camera_enlarged) return 1;
  if (b.x_res > 0) {
    if (b.x_res < kSmallPrintResolution) factor = heavy_print_limit(b, b.x_res, (kReadingResolution + b.x_res - 1) / b.x_res);
    *resolution = b.x_res;
  } else {
    unsigned char *rows = convert_grey(page, n, smoothing, threshold);
    if (rows == nullptr) return 1;
    const int32_t band = median_line_band(rows, b.width, b.height);
    mem_free(rows);
    *resolution = band > 0 ? kBandResolution * band : 0;
    if (band > 0 && band < kSmallPrintBand) factor = heavy_print_limit(b, *resolution, (kReadingBand + band / 2) / band);
  }
  return limited_enlargement(b, factor);
}

/* Note 6: one source row interpolated across for new pixel k of each run of `factor`: sample m
 * of `to` (m = j x channels + c, new pixel j x factor + k) from `padded`, the source row with its
 * edge pixels repeated, starting at the first of its four taps. Exact in 32 bits: a sum reaches
 * at most 255 x 5,120. Built for wider vector instructions as well where the processor has them. */
__attribute__((target_clones("avx2", "default"))) void across_taps(const uint8_t *padded, int32_t n, int32_t channels,
                                                                   const int32_t *weights, int32_t *to) {
  const int32_t w0 = weights[0], w1 = weights[1], w2 = weights[2], w3 = weights[3];
  const uint8_t *p1 = padded + channels, *p2 = p1 + channels, *p3 = p2 + channels;
  for (int32_t m = 0; m < n; ++m) to[m] = w0 * padded[m] + w1 * p1[m] + w2 * p2[m] + w3 * p3[m];
}

/* Note 6: new samples from four rows interpolated across, weighted down by `weights`: the sum
 * rounded to the nearest level (in 1/2^24) and clamped. The sum needs up to 2^33, so each row's
 * values come split into their high parts (value >> 8, `h0` .. `h3`) and low bytes (`l0` ..
 * `l3`), whose weighted sums fit 32 bits; (sum + 2^23) >> 24 is then (high sum + 2^15 + (low sum
 * >> 8)) >> 16, exactly. */
__attribute__((target_clones("avx2", "default"))) void down_taps(
    const int32_t *__restrict h0, const int32_t *__restrict h1, const int32_t *__restrict h2,
    const int32_t *__restrict h3, const int32_t *__restrict l0, const int32_t *__restrict l1,
    const int32_t *__restrict l2, const int32_t *__restrict l3, int32_t n, const int32_t *__restrict weights,
    uint8_t *__restrict to) {
  const int32_t w0 = weights[0], w1 = weights[1], w2 = weights[2], w3 = weights[3];
  for (int32_t m = 0; m < n; ++m) {
    const int32_t high = w0 * h0[m] + w1 * h1[m] + w2 * h2[m] + w3 * h3[m];
    const int32_t low = w0 * l0[m] + w1 * l1[m] + w2 * l2[m] + w3 * l3[m];
    const int32_t v = (high + 32768 + (low >> 8)) >> 16;
    to[m] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
  }
}

/* Note 6: a row interpolated across woven from its `factor` planes of n samples (new pixel
 * j x factor + k from samples j x channels .. of plane k) and split for down_taps into its high
 * parts and low bytes, for the factors and channels of a page at their own speed. */
template <int32_t Factor, int32_t Channels>
void weave_fixed(const int32_t *planes, int32_t n, int32_t *high, int32_t *low) {
  const int32_t pixels = n / Channels;
  for (int32_t j = 0; j < pixels; ++j)
    for (int32_t k = 0; k < Factor; ++k)
      for (int32_t c = 0; c < Channels; ++c) {
        const int32_t v = planes[static_cast<size_t>(k) * n + j * Channels + c];
        high[(j * Factor + k) * Channels + c] = v >> 8;
        low[(j * Factor + k) * Channels + c] = v & 255;
      }
}

void weave_planes(const int32_t *planes, int32_t n, int32_t factor, int32_t channels, int32_t *high, int32_t *low) {
  switch (factor * 4 + channels) {
    case 2 * 4 + 1: return weave_fixed<2, 1>(planes, n, high, low);
    case 3 * 4 + 1: return weave_fixed<3, 1>(planes, n, high, low);
    case 4 * 4 + 1: return weave_fixed<4, 1>(planes, n, high, low);
    case 2 * 4 + 3: return weave_fixed<2, 3>(planes, n, high, low);
    case 3 * 4 + 3: return weave_fixed<3, 3>(planes, n, high, low);
    case 4 * 4 + 3: return weave_fixed<4, 3>(planes, n, high, low);
    default: break;
  }
  const int32_t pixels = n / channels;
  for (int32_t j = 0; j < pixels; ++j)
    for (int32_t k = 0; k < factor; ++k)
      for (int32_t c = 0; c < channels; ++c) {
        const int32_t v = planes[static_cast<size_t>(k) * n + j * channels + c];
        high[(j * factor + k) * channels + c] = v >> 8;
        low[(j * factor + k) * channels + c] = v & 255;
      }
}

/* The bitmap `factor` times larger, each pixel interpolated from the 4 x 4 source pixels around
 * it by the cubic convolution kernel (a = -1/2; note 6). False when there is no memory for it. */
bool enlarge_bitmap(const Bitmap &from, int32_t factor, Bitmap *to) {
  const int32_t channels = from.bits_per_pixel == 24 ? 3 : 1;
  bitmap_init(to);
  // Not cleared: every pixel of every row is written below (a page-sized clearing for nothing).
  if (bitmap_create_uncleared(to, from.width * factor, from.height * factor, channels == 3 ? 24 : 8) != IMAGING_OK)
    return false;
  if (channels == 1) bitmap_set_palette(to, 0, 256, from.palette);
  const int32_t w = from.width, h = from.height;
  auto source_row = [&from](int32_t y) {
    const int32_t r = from.order == BITMAP_ORDER_BOTTOM_UP ? from.height - 1 - y : y;
    return from.data + static_cast<size_t>(r) * static_cast<size_t>(from.bytes_per_line);
  };
  // New pixel k of each run of `factor` lies at (k + 0.5) / factor - 0.5 in the source: between
  // source pixels first[k] + 1 and first[k] + 2, weighted in 1/4096 (each four sum to 4096).
  // first[k] is -2 or -1 pixels from the run's source pixel.
  constexpr int32_t kOne = 4096, kPad = 2;
  std::vector<int32_t> weights(static_cast<size_t>(factor) * 4), first(static_cast<size_t>(factor));
  for (int32_t k = 0; k < factor; ++k) {
    const double position = (k + 0.5) / factor - 0.5;
    const double base = std::floor(position), t = position - base;
    first[static_cast<size_t>(k)] = static_cast<int32_t>(base) - 1;
    int32_t *wk = &weights[static_cast<size_t>(k) * 4];
    int32_t sum = 0;
    for (int i = 0; i < 4; ++i) {
      const double d = std::fabs(t - (i - 1));
      const double v = d <= 1 ? (1.5 * d - 2.5) * d * d + 1 : d < 2 ? ((-0.5 * d + 2.5) * d - 4) * d + 2 : 0;
      sum += wk[i] = static_cast<int32_t>(std::lround(v * kOne));
    }
    wk[1] += kOne - sum;
  }
  // The kernel is separable and its sums are exact in integers, so the page is interpolated
  // across first (each source row once), then down (each new row from four of those rows). A row
  // is interpolated across for each k apart, sample m of plane k giving new pixel j x factor + k
  // (m = j x channels + c), so that the pass runs over consecutive samples; the planes are then
  // woven into the new row's order and split for down_taps, once for each source row (each is
  // read for 4 x factor new rows), so that the pass down runs over consecutive samples as well
  // and writes the new row as it is.
  const int32_t n = w * channels, wide = factor * n;
  std::vector<uint8_t> padded(static_cast<size_t>(w + 2 * kPad) * channels);
  std::vector<int32_t> planes(static_cast<size_t>(factor) * n);
  // Four source rows interpolated across, in slots by row number modulo 4: the rows an output
  // row needs rise with it, so each source row is interpolated once.
  std::vector<int32_t> across(static_cast<size_t>(8) * wide);  // slot s: its high parts, then its low bytes
  auto high_row = [&](int32_t slot) { return &across[static_cast<size_t>(2 * slot) * wide]; };
  auto low_row = [&](int32_t slot) { return &across[static_cast<size_t>(2 * slot + 1) * wide]; };
  int32_t held[4] = {-1, -1, -1, -1};
  auto across_row = [&](int32_t sy) {
    const int32_t slot = sy & 3;
    if (held[slot] == sy) return slot;
    held[slot] = sy;
    const unsigned char *r = source_row(sy);
    // The edge pixels repeated kPad times beyond the row's ends: the taps clamped at the edges.
    std::memcpy(&padded[static_cast<size_t>(kPad) * channels], r, static_cast<size_t>(n));
    for (int32_t k = 0; k < kPad; ++k)
      for (int32_t c = 0; c < channels; ++c) {
        padded[static_cast<size_t>(k) * channels + c] = r[c];
        padded[static_cast<size_t>(kPad + w + k) * channels + c] = r[static_cast<size_t>(w - 1) * channels + c];
      }
    for (int32_t k = 0; k < factor; ++k)
      across_taps(&padded[static_cast<size_t>(kPad + first[static_cast<size_t>(k)]) * channels], n, channels,
                  &weights[static_cast<size_t>(k) * 4], &planes[static_cast<size_t>(k) * n]);
    weave_planes(planes.data(), n, factor, channels, high_row(slot), low_row(slot));
    return slot;
  };
  for (int32_t y = 0; y < to->height; ++y) {
    const int32_t ky = y % factor, by = y / factor + first[static_cast<size_t>(ky)];
    int32_t slots[4];
    for (int i = 0; i < 4; ++i) slots[i] = across_row(std::clamp<int32_t>(by + i, 0, h - 1));
    down_taps(high_row(slots[0]), high_row(slots[1]), high_row(slots[2]), high_row(slots[3]), low_row(slots[0]),
              low_row(slots[1]), low_row(slots[2]), low_row(slots[3]), wide, &weights[static_cast<size_t>(ky) * 4],
              to->data + static_cast<size_t>(y) * static_cast<size_t>(to->bytes_per_line));
  }
  return true;
}

/* Note 6: page n's bitmap made `factor` times larger, its resolution with it; false (the page
 * as it was) when there is no memory for it. */
bool enlarge_page(PageRecord &page, int32_t n, int32_t factor, int32_t resolution) {
  Bitmap larger;
  if (!enlarge_bitmap(page.bitmap, factor, &larger)) {
    bitmap_free_image(&larger);
    return false;
  }
  larger.x_res = larger.y_res = resolution * factor;
  bitmap_free_image(&page.bitmap);
  page.bitmap = larger;
  page.small_print_factor = static_cast<uint8_t>(factor);
  page.image_saved = 0;
  page_free_gdi_bitmap(n);
  if (resolution > 0) page.requested_resolution = resolution * factor;
  return true;
}

/* Note 8: a photograph's box on the page, right and bottom excluded. */
struct PhotoBox {
  int32_t left, top, right, bottom;
};

/* The counts of a row's grey levels added to four tables, a pixel in turn to each, so that a run
 * of equal levels does not wait on one counter. */
void count_levels(const uint8_t *g, size_t total, int64_t (&part)[4][256]) {
  const size_t fours = total / 4 * 4;
  for (size_t i = 0; i < fours; i += 4) ++part[0][g[i]], ++part[1][g[i + 1]], ++part[2][g[i + 2]], ++part[3][g[i + 3]];
  for (size_t i = fours; i < total; ++i) ++part[0][g[i]];
}

/* The grey values (black 0) of a grey or colour page, row after row: width x height bytes, each
 * written once (the block is not cleared first). With `levels`, the counts of the page's grey
 * levels as well, each row counted while it is fresh in the cache. Throws std::bad_alloc. */
std::unique_ptr<uint8_t[]> page_grey(Bitmap &b, int64_t (*levels)[256] = nullptr) {
  std::unique_ptr<uint8_t[]> grey(new uint8_t[static_cast<size_t>(b.width) * static_cast<size_t>(b.height)]);
  std::vector<uint8_t> raw;
  int64_t part[4][256] = {};
  bitmap_access_begin(&b);
  for (int32_t y = 0; y < b.height; ++y) {
    uint8_t *row = &grey[static_cast<size_t>(y) * b.width];
    page_bars::level_row(b, y, raw, row, false);
    if (levels != nullptr) count_levels(row, static_cast<size_t>(b.width), part);
  }
  bitmap_access_end(&b);
  if (levels != nullptr)
    for (int32_t v = 0; v < 256; ++v) (*levels)[v] = part[0][v] + part[1][v] + part[2][v] + part[3][v];
  return grey;
}

/* Note 8: the photographs of a grey or colour page, given its grey values (page_grey) and the
 * counts of its levels (count_levels). `resolution` 0: 300 dpi. */
std::vector<PhotoBox> find_photographs(const Bitmap &b, const uint8_t *grey, const int64_t levels[256],
                                       int32_t resolution) {
  std::vector<PhotoBox> found;
  const int32_t dpi = resolution > 0 ? resolution : 300;
  const int32_t side = std::max<int32_t>(8, dpi / kPhotoTileInches);
  const int32_t tw = b.width / side, th = b.height / side;
  const int32_t least = dpi * kPhotoSide / 100;
  if (tw < 2 || th < 2 || b.width < least || b.height < least) return found;
  // The page's paper level: the commonest level of the light half.
  int32_t paper_level = 255;
  for (int32_t v = 128; v < 256; ++v)
    if (levels[v] > levels[paper_level]) paper_level = v;
  const int32_t paper = paper_level * 4 / 5;
  const uint8_t paper_byte = static_cast<uint8_t>(paper);  // 102 to 204
  auto at = [&](int32_t x, int32_t y) { return grey[static_cast<size_t>(y) * b.width + x]; };
  // Tiles: no paper (1) or paper (0), and the grey histograms of those that are no paper.
  std::vector<uint8_t> tile(static_cast<size_t>(tw) * th, 0);
  std::vector<int32_t> bins(static_cast<size_t>(tw) * th * kGreyBins, 0);
  // Row by row through each band of tiles, each row's pixels tile by tile: first the paper of
  // every tile, then the histograms of the tiles that are no paper (only those join regions).
  // The histograms are counted in four parts, pixels in turn (as the page's levels are), and
  // summed at the band's end.
  std::vector<int32_t> light(static_cast<size_t>(tw));
  std::vector<int32_t> parts(static_cast<size_t>(tw) * 4 * kGreyBins);
  for (int32_t ty = 0; ty < th; ++ty) {
    std::fill(light.begin(), light.end(), 0);
    for (int32_t y = ty * side; y < (ty + 1) * side; ++y) {
      const uint8_t *row = &grey[static_cast<size_t>(y) * b.width];
      for (int32_t tx = 0; tx < tw; ++tx) {
        const uint8_t *p = row + static_cast<size_t>(tx) * side;
        // Counted in a byte, up to 255 pixels at a time, so that the compares and the count run
        // as vector instructions on a byte a pixel.
        int32_t n = 0;
        for (int32_t k0 = 0; k0 < side; k0 += 255) {
          const int32_t k1 = std::min(side, k0 + 255);
          uint8_t count = 0;
          for (int32_t k = k0; k < k1; ++k) count = static_cast<uint8_t>(count + (p[k] >= paper_byte ? 1 : 0));
          n += count;
        }
        light[static_cast<size_t>(tx)] += n;
      }
    }
    bool any = false;
    for (int32_t tx = 0; tx < tw; ++tx) {
      const bool no_paper = 100 * light[static_cast<size_t>(tx)] < kPaperShare * side * side;
      tile[static_cast<size_t>(ty) * tw + tx] = no_paper ? 1 : 0;
      any = any || no_paper;
    }
    if (!any) continue;
    std::fill(parts.begin(), parts.end(), 0);
    for (int32_t y = ty * side; y < (ty + 1) * side; ++y) {
      const uint8_t *row = &grey[static_cast<size_t>(y) * b.width];
      for (int32_t tx = 0; tx < tw; ++tx) {
        if (tile[static_cast<size_t>(ty) * tw + tx] == 0) continue;
        int32_t *h = &parts[static_cast<size_t>(tx) * 4 * kGreyBins];
        const uint8_t *p = row + static_cast<size_t>(tx) * side;
        int32_t k = 0;
        for (; k + 4 <= side; k += 4) {
          ++h[p[k] * kGreyBins / 256];
          ++h[kGreyBins + p[k + 1] * kGreyBins / 256];
          ++h[2 * kGreyBins + p[k + 2] * kGreyBins / 256];
          ++h[3 * kGreyBins + p[k + 3] * kGreyBins / 256];
        }
        for (; k < side; ++k) ++h[p[k] * kGreyBins / 256];
      }
    }
    for (int32_t tx = 0; tx < tw; ++tx) {
      if (tile[static_cast<size_t>(ty) * tw + tx] == 0) continue;
      int32_t *h = &bins[(static_cast<size_t>(ty) * tw + tx) * kGreyBins];
      const int32_t *part = &parts[static_cast<size_t>(tx) * 4 * kGreyBins];
      for (int32_t v = 0; v < kGreyBins; ++v)
        h[v] = part[v] + part[kGreyBins + v] + part[2 * kGreyBins + v] + part[3 * kGreyBins + v];
    }
  }
  // Share of paper in the pixels of one line of the page, in %.
  auto row_paper = [&](int32_t y, int32_t x0, int32_t x1) {
    int32_t n = 0;
    for (int32_t x = x0; x < x1; ++x) n += at(x, y) >= paper ? 1 : 0;
    return 100 * n / std::max<int32_t>(1, x1 - x0);
  };
  auto column_paper = [&](int32_t x, int32_t y0, int32_t y1) {
    int32_t n = 0;
    for (int32_t y = y0; y < y1; ++y) n += at(x, y) >= paper ? 1 : 0;
    return 100 * n / std::max<int32_t>(1, y1 - y0);
  };
  std::vector<int32_t> stack;
  for (int32_t start = 0; start < tw * th; ++start) {
    if (tile[static_cast<size_t>(start)] != 1) continue;
    int32_t l = tw, r = -1, t = th, bt = -1, count = 0;
    int64_t region[kGreyBins] = {};
    tile[static_cast<size_t>(start)] = 2;
    grid_regions::grow_region(
        tw, th, start, stack,
        [&](int32_t j) {
          uint8_t &d = tile[static_cast<size_t>(j)];
          if (d != 1) return false;
          d = 2;
          return true;
        },
        [&](int32_t tx, int32_t ty) {
          l = std::min(l, tx), r = std::max(r, tx), t = std::min(t, ty), bt = std::max(bt, ty);
          ++count;
          const size_t i = static_cast<size_t>(ty) * tw + tx;
          for (int32_t k = 0; k < kGreyBins; ++k) region[k] += bins[i * kGreyBins + k];
        });
    const int32_t bw = r - l + 1, bh = bt - t + 1;
    if (bw * side < least || bh * side < least || 100 * count < kPhotoFill * bw * bh) continue;
    const int64_t pixels = static_cast<int64_t>(count) * side * side;
    int32_t spread = 0;
    for (int64_t n : region) spread += 100 * n >= kBinShare * pixels ? 1 : 0;
    if (spread < kFewestLevels) continue;
    // Out to the photograph's own edges: the lines beside the box that are less than half paper.
    PhotoBox box{l * side, t * side, (r + 1) * side, (bt + 1) * side};
    for (int32_t k = 0; k < side && box.top > 0 && row_paper(box.top - 1, box.left, box.right) < 50; ++k) --box.top;
    for (int32_t k = 0; k < side && box.bottom < b.height && row_paper(box.bottom, box.left, box.right) < 50; ++k)
      ++box.bottom;
    for (int32_t k = 0; k < side && box.left > 0 && column_paper(box.left - 1, box.top, box.bottom) < 50; ++k)
      --box.left;
    for (int32_t k = 0; k < side && box.right < b.width && column_paper(box.right, box.top, box.bottom) < 50; ++k)
      ++box.right;
    found.push_back(box);
  }
  return found;
}

/* Note 8: the photographs' boxes filled black in the converted rows. */
void fill_photographs(int32_t width, const std::vector<PhotoBox> &boxes, unsigned char *rows, int32_t row_bytes) {
  for (const PhotoBox &box : boxes)
    for (int32_t y = box.top; y < box.bottom; ++y) {
      unsigned char *out = rows + static_cast<size_t>(y) * row_bytes;
      for (int32_t x = box.left; x < box.right; ++x) out[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
    }
}

/* Note 8: the boxes kept with the raster they were filled in, for the outputs' pictures. */
void remember_photographs(int32_t page, const RasterBuffer *raster, const std::vector<PhotoBox> &boxes) {
  PhotographBoxes &kept = document_state().photographs;
  kept.page = page;
  kept.width = raster_width(raster), kept.height = raster_height(raster);
  kept.count = 0;
  for (const PhotoBox &box : boxes) {
    if (kept.count == DOCUMENT_PHOTOGRAPHS) break;
    int32_t *k = kept.boxes[kept.count++];
    k[0] = box.left, k[1] = box.top, k[2] = box.right, k[3] = box.bottom;
  }
}

bool copy_bilevel(PageRecord &page, int32_t n);
void clear_past_width(unsigned char *row, int32_t width, int32_t bytes);

/* Note 13: every pixel of a grey or colour bitmap pure black or pure white. */
bool black_and_white_only(const Bitmap &b) {
  if ((b.bits_per_pixel != 8 && b.bits_per_pixel != 24) || b.data == nullptr) return false;
  bool pure[256] = {};
  if (b.bits_per_pixel == 8) {
    for (int32_t i = 0; i < b.palette_size && i < 256; ++i) {
      const BitmapRgb &e = b.palette[i];
      pure[i] = e.red == e.green && e.green == e.blue && (e.red == 0 || e.red == 255);
    }
  } else {
    pure[0] = pure[255] = true;
  }
  const size_t used = static_cast<size_t>(b.width) * (b.bits_per_pixel / 8);
  for (int32_t y = 0; y < b.height; ++y) {
    const unsigned char *row = b.data + static_cast<size_t>(y) * static_cast<size_t>(b.bytes_per_line);
    if (b.bits_per_pixel == 8) {
      for (size_t x = 0; x < used; ++x)
        if (!pure[row[x]]) return false;
    } else {
      for (size_t x = 0; x < used; x += 3)
        if (!pure[row[x]] || row[x + 1] != row[x] || row[x + 2] != row[x]) return false;
    }
  }
  return true;
}

/* Note 2: whether palette entry 0 of a bilevel bitmap is darker than entry 1 (its bit 0 black). */
bool zero_is_black(const Bitmap &b) {
  BitmapRgb entries[2] = {};
  bitmap_get_palette(&b, 0, 2, entries);
  return entries[0].red + entries[0].green + entries[0].blue < entries[1].red + entries[1].green + entries[1].blue;
}

/* Note 15: a two-level page (1 bit, or grey or colour of pure black and white) whose print has
 * stems of two pixels or more. */
bool heavy_two_level_print(const Bitmap &b) {
  const bool bilevel = b.bits_per_pixel == 1;
  if (b.data == nullptr || (!bilevel && !black_and_white_only(b))) return false;
  const unsigned black_bit = bilevel && zero_is_black(b) ? 0u : 1u;
  const int32_t step = b.bits_per_pixel / 8;
  auto ink = [&](const unsigned char *row, int32_t x) {
    if (bilevel) return ((row[x / 8] >> (7 - x % 8)) & 1u) == black_bit;
    const unsigned char v = row[static_cast<size_t>(x) * step];
    return (step == 1 && v < b.palette_size ? b.palette[v].red : v) == 0;
  };
  long runs = 0, ones = 0;
  for (int32_t y = 0; y < b.height; ++y) {
    const unsigned char *row = b.data + static_cast<size_t>(y) * static_cast<size_t>(b.bytes_per_line);
    for (int32_t x = 0; x < b.width;) {
      if (!ink(row, x)) {
        ++x;
        continue;
      }
      const int32_t start = x;
      while (x < b.width && ink(row, x)) ++x;
      ++runs;
      if (x - start == 1) ++ones;
    }
  }
  return runs >= kFewestPrintRuns && 1024 * ones < kHairlineOnes * runs;
}

/* Note 14: how many times larger a bilevel page is read (note 6 on its own pixels: a tagged page
 * by its resolution, an untagged one by its line bands); 1 when as it is. No page at 200 dpi or
 * more is enlarged. */
int32_t bilevel_enlargement(const Bitmap &b, int32_t *resolution) {
  if (b.x_res > 0) {
    *resolution = b.x_res;
    if (b.x_res >= kSmallPrintResolution) return 1;
    return limited_enlargement(b, heavy_print_limit(b, b.x_res, (kReadingResolution + b.x_res - 1) / b.x_res));
  }
  const int32_t row_bytes = bilevel_row_bytes(b.width), used = (b.width + 7) / 8;
  std::vector<unsigned char> rows(static_cast<size_t>(row_bytes) * static_cast<size_t>(b.height), 0);
  const unsigned char flip = zero_is_black(b) ? 0xFF : 0x00;
  for (int32_t y = 0; y < b.height; ++y) {
    const int32_t from = b.order == BITMAP_ORDER_BOTTOM_UP ? b.height - 1 - y : y;
    const unsigned char *in = b.data + static_cast<size_t>(from) * static_cast<size_t>(b.bytes_per_line);
    unsigned char *out = &rows[static_cast<size_t>(y) * static_cast<size_t>(row_bytes)];
    for (int32_t i = 0; i < used; ++i) out[i] = static_cast<unsigned char>(in[i] ^ flip);
    clear_past_width(out, b.width, row_bytes);
  }
  const int32_t band = median_line_band(rows.data(), b.width, b.height);
  *resolution = band > 0 ? kBandResolution * band : 0;
  if (band <= 0 || band >= kSmallPrintBand) return 1;
  return limited_enlargement(b, heavy_print_limit(b, *resolution, (kReadingBand + band / 2) / band));
}

/* Note 14: a bilevel bitmap as an 8-bit grey one (black 0, white 255) of the same size and
 * resolution; false when there is no memory for it. */
bool bilevel_as_grey(const Bitmap &from, Bitmap *to) {
  bitmap_init(to);
  if (bitmap_create_uncleared(to, from.width, from.height, 0) != IMAGING_OK) return false;  // every pixel written
  to->x_res = from.x_res, to->y_res = from.y_res;
  const unsigned black = zero_is_black(from) ? 0u : 1u;
  for (int32_t y = 0; y < from.height; ++y) {
    const int32_t r = from.order == BITMAP_ORDER_BOTTOM_UP ? from.height - 1 - y : y;
    const unsigned char *in = from.data + static_cast<size_t>(r) * static_cast<size_t>(from.bytes_per_line);
    unsigned char *out = to->data + static_cast<size_t>(y) * static_cast<size_t>(to->bytes_per_line);
    for (int32_t x = 0; x < from.width; ++x) out[x] = ((in[x / 8] >> (7 - x % 8)) & 1u) == black ? 0 : 255;
  }
  return true;
}

/* Note 18: the ink pixels of `rows` (the usual cut) that are paper in `lower` (the lower cut)
 * and lie on a ridge of the grey values `grey` (along the row or the column, no darker than any
 * pixel within `reach` each side and lighter than the two at `reach`) made paper. */
void open_soft_gaps(const uint8_t *grey, int32_t width, int32_t height, int32_t reach, const unsigned char *lower,
                    unsigned char *rows) {
  const int32_t row_bytes = bilevel_row_bytes(width);
  const auto w = static_cast<size_t>(width);
  for (int32_t y = 0; y < height; ++y) {
    unsigned char *row = rows + static_cast<size_t>(y) * row_bytes;
    const unsigned char *low = lower + static_cast<size_t>(y) * row_bytes;
    const uint8_t *g = grey + static_cast<size_t>(y) * w;
    for (int32_t i = 0; i < row_bytes; ++i) {
      const unsigned char candidates = static_cast<unsigned char>(row[i] & ~low[i]);
      for (int32_t bit = 0; candidates != 0 && bit < 8; ++bit) {
        if ((candidates & (0x80u >> bit)) == 0) continue;
        const int32_t x = 8 * i + bit;
        if (x >= width) break;
        const int32_t c = g[x];
        auto ridge = [&](int32_t step, int32_t room_before, int32_t room_after) {
          if (room_before < reach || room_after < reach) return false;
          for (int32_t k = 1; k <= reach; ++k)
            if (g[-k * step + x] > c || g[k * step + x] > c) return false;
          return g[-reach * step + x] < c && g[reach * step + x] < c;
        };
        const auto across = static_cast<int32_t>(w);
        if (ridge(1, x, width - 1 - x) || ridge(across, y, height - 1 - y))
          row[i] &= static_cast<unsigned char>(~(0x80u >> bit));
      }
    }
  }
}

/* Grey or colour page into a new working raster; false after a report. `known_factor` > 0: the
 * enlargement decided already (note 14), with the resolution it was decided by. */
bool binarize_grey(PageRecord &page, int32_t n, int32_t smoothing, int32_t threshold, int32_t known_factor = 0,
                   int32_t known_resolution = 0) {
  progress(PROGRESS_CREATE_BAR, 0);
  progress_text(TEXT_CONVERTING);
  dpe_set_phase(PHASE_BINARISATION);
  // Note 12: told on the page as it came in. A page that is enlarged is told before; one that is
  // not, from the grey values read below for the photographs' search.
  bool two_level = false, two_level_known = false;
  auto tell_two_level = [&]() {
    try {
      two_level = page_dense_pictures::two_level_page(page.bitmap);
    } catch (const std::bad_alloc &) {
      two_level = false;
    }
    two_level_known = true;
  };
  int32_t resolution = known_resolution;
  const int32_t factor = known_factor > 0 ? known_factor : enlargement_of(page, n, smoothing, threshold, &resolution);
  // Note 17: told on the page before it is enlarged (or, enlarged already, on its own grid).
  bool soft = false;
  const int32_t own_resolution = resolution / std::max<int32_t>(1, page.small_print_factor);
  if (known_factor == 0 && threshold < 0 && !page.camera_enlarged && own_resolution > 0 &&
      own_resolution < kReadingResolution) {
    try {
      soft = soft_print(page.bitmap, page.small_print_factor);
    } catch (const std::bad_alloc &) {
      soft = false;
    }
  }
  if (factor > 1) {
    tell_two_level();
    if (!enlarge_page(page, n, factor, resolution)) report_memory();
  }
  if (page.small_print_factor <= 1 && !page.camera_enlarged && threshold < 0 && black_and_white_only(page.bitmap)) {
    const bool copied = copy_bilevel(page, n);  // note 13
    progress(PROGRESS_CLOSE, 0);
    return copied;
  }
  Bitmap &b = page.bitmap;
  // Converted before the grey values below are read: the converter's own copy of the page's grey
  // rows is freed by then, and they take its memory instead of as much fresh memory.
  unsigned char *rows = convert_grey(page, n, smoothing, threshold, soft);
  // Note 18: the lower cut of a soft page enlarged twice, for its gaps (opened once its grey
  // values are read below).
  unsigned char *lower = nullptr;
  if (rows != nullptr && soft && page.small_print_factor == kGapFactor) {
    int32_t band = 0;
    try {
      band = median_line_band(rows, b.width, b.height);
    } catch (const std::bad_alloc &) {
      band = 0;  // without memory for the measurement, the page keeps the usual cut
    }
    if (band > 0 && band < kGapBand * kGapFactor)
      lower = convert_grey(page, n, smoothing, threshold, soft, kGapDeviation);
  }
  // The page's grey values, read once for the photographs' search and the faint marks' check.
  std::unique_ptr<uint8_t[]> grey;
  std::vector<PhotoBox> photographs;
  if (rows != nullptr) {
    try {
      int64_t levels[256];
      grey = page_grey(b, &levels);
      if (!two_level_known) {
        two_level = page_dense_pictures::two_level_levels(levels);
        two_level_known = true;
      }
      if (lower != nullptr) open_soft_gaps(grey.get(), b.width, b.height, kRidgeReach, lower, rows);
      photographs = find_photographs(b, grey.get(), levels, b.x_res);
    } catch (const std::bad_alloc &) {
      photographs.clear();  // without memory for the search, no photograph is filled
    }
    if (!two_level_known) tell_two_level();
  }
  if (lower != nullptr) mem_free(lower);
  std::vector<page_bars::BarBox> bars;
  bool ok = false;
  if (rows != nullptr) {
    try {
      if (grey == nullptr) grey = page_grey(b);
      page_bars::clear_faint_marks(rows, b.width, b.height, grey.get(), b.x_res);
    } catch (const std::bad_alloc &) {
      // without memory for the measurement, the marks stay as converted
    }
    try {
      page_bars::invert_dark_bands(rows, b.width, b.height, b.x_res, &b, &bars);
    } catch (const std::bad_alloc &) {
      // without memory for the bars' measurement, they stay as converted
    }
    try {
      page_bars::print_on_tints(rows, b.width, b.height, grey.get(), b.x_res, &b, &bars);
    } catch (const std::bad_alloc &) {
      // without memory for the measurement, mid-tone bars stay as converted
    }
    grey.reset();  // read no further: the measurements below take its memory
    try {
      page_bars::clear_row_rules(rows, b.width, b.height, b.x_res, bars);
    } catch (const std::bad_alloc &) {
      // without memory for the rules' measurement, they stay as converted
    }
    try {
      page_bars::clear_vertical_rules(rows, b.width, b.height, b.x_res);
      page_bars::clear_lone_dashes(rows, b.width, b.height, b.x_res);
      page_bars::clear_hugging_rules(rows, b.width, b.height, b.x_res);
    } catch (const std::bad_alloc &) {
      // without memory for the measurement, worn rules stay as converted
    }
    if (two_level) {
      try {
        for (const auto &d : page_dense_pictures::find_dense_pictures(rows, b.width, b.height, bilevel_row_bytes(b.width), b.x_res,
                                                                      false))
          photographs.push_back(PhotoBox{d.left, d.top, d.right, d.bottom});
      } catch (const std::bad_alloc &) {
        // without memory for the search, the page's dense regions stay as converted
      }
    }
    fill_photographs(b.width, photographs, rows, bilevel_row_bytes(b.width));
    const int32_t row_bytes = bilevel_row_bytes(b.width);
    document_state().working_raster = raster_create(b.x_res, b.width, b.height, row_bytes);
    if (document_state().working_raster == nullptr) {
      report_memory();
    } else {
      remember_photographs(n, document_state().working_raster, photographs);
      for (int32_t y = 0; y < b.height; ++y) raster_put_row(document_state().working_raster, y, rows + static_cast<size_t>(y) * row_bytes);
      ok = true;
    }
    mem_free(rows);
  }
  progress(PROGRESS_CLOSE, 0);
  return ok;
}

/* Bits past the width stay white, as in a bitmap the converter makes. */
void clear_past_width(unsigned char *row, int32_t width, int32_t bytes) {
  const int32_t used = (width + 7) / 8;
  if (width % 8 != 0) row[used - 1] &= static_cast<unsigned char>(0xFF00u >> (width % 8));
  if (bytes > used) std::memset(row + used, 0, static_cast<size_t>(bytes - used));
}

/* Note 11: the pixels of byte i of a row that are ink with no ink among their eight neighbours
 * (above and below may be null: white rows past the page's edge). */
unsigned lone_pixels(const unsigned char *above, const unsigned char *row, const unsigned char *below, int32_t i,
                     int32_t used) {
  auto spread = [&](const unsigned char *r) -> unsigned {
    if (r == nullptr) return 0u;
    const unsigned b = r[i], before = i > 0 ? r[i - 1] & 1u : 0u, next = i + 1 < used ? r[i + 1] : 0u;
    return (b | (b >> 1) | (before << 7) | ((b << 1) & 0xFFu) | (next >> 7)) & 0xFFu;
  };
  const unsigned b = row[i], before = i > 0 ? row[i - 1] & 1u : 0u, next = i + 1 < used ? row[i + 1] : 0u;
  const unsigned beside = ((b >> 1) | (before << 7) | ((b << 1) & 0xFFu) | (next >> 7)) & 0xFFu;
  return b & ~beside & ~spread(above) & ~spread(below) & 0xFFu;
}

/* Note 11: runs of ink across the rows, and those of one and of two pixels, counted a byte at a
 * time (bit 7 is the leftmost pixel, bit 1 black). A lone pixel is a speck, not a stroke: it is
 * not counted. */
bool hairline_print(RasterBuffer *raster) {
  constexpr long kMinimumRuns = 2048, kHairlineOnes = 320, kHairlineTwos = 96;
  const int32_t width = raster_width(raster), height = raster_height(raster), used = (width + 7) / 8;
  long runs = 0, ones = 0, twos = 0;
  for (int32_t y = 0; y < height; ++y) {
    const unsigned char *row = raster_row(raster, y);
    const unsigned char *above = y > 0 ? raster_row(raster, y - 1) : nullptr;
    const unsigned char *below = y + 1 < height ? raster_row(raster, y + 1) : nullptr;
    for (int32_t i = 0; i < used; ++i) {
      const unsigned b = row[i];
      if (b == 0) continue;
      const unsigned before = i > 0 ? row[i - 1] & 1u : 0u, next = i + 1 < used ? row[i + 1] : 0u;
      const unsigned left = (b >> 1) | (before << 7), right = ((b << 1) & 0xFFu) | (next >> 7);
      const unsigned second = ((b << 2) & 0xFFu) | (next >> 6);  // the pixel two to the right
      const unsigned starts = b & ~left & ~lone_pixels(above, row, below, i, used) & 0xFFu;
      runs += __builtin_popcount(starts);
      ones += __builtin_popcount(starts & ~right & 0xFFu);
      twos += __builtin_popcount(starts & right & ~second & 0xFFu);
    }
  }
  return runs >= kMinimumRuns && 1024 * ones >= kHairlineOnes * runs && 1024 * twos >= kHairlineTwos * runs;
}

/* Note 11: every black pixel but a lone one blackens the pixel right of it (each row read as it
 * was, the row above as it was before it grew). A lone speck grown would be a dash that
 * recognition reads as a hyphen or an accent, where alone it is dropped as a speck. */
void grow_rightwards(RasterBuffer *raster) {
  const int32_t width = raster_width(raster), height = raster_height(raster), used = (width + 7) / 8;
  std::vector<unsigned char> above(static_cast<size_t>(used)), here(static_cast<size_t>(used)),
      grows(static_cast<size_t>(used));
  for (int32_t y = 0; y < height; ++y) {
    unsigned char *row = raster_row(raster, y);
    const unsigned char *below = y + 1 < height ? raster_row(raster, y + 1) : nullptr;
    std::memcpy(here.data(), row, static_cast<size_t>(used));
    for (int32_t i = 0; i < used; ++i)
      grows[static_cast<size_t>(i)] = static_cast<unsigned char>(
          here[static_cast<size_t>(i)] & ~lone_pixels(y > 0 ? above.data() : nullptr, here.data(), below, i, used));
    for (int32_t i = 0; i < used; ++i) {
      const unsigned before = i > 0 ? grows[static_cast<size_t>(i - 1)] & 1u : 0u;
      row[i] = static_cast<unsigned char>(here[static_cast<size_t>(i)] | (grows[static_cast<size_t>(i)] >> 1) | (before << 7));
    }
    clear_past_width(row, width, used);
    above.swap(here);
  }
}

/* Note 14: a bilevel page into a new working raster, copied as it is or, when its print is small,
 * expanded to grey and enlarged and converted as a grey page; false after a report. */
bool binarize_bilevel(PageRecord &page, int32_t n, int32_t smoothing, int32_t threshold) {
  if (page.camera_enlarged || page.bitmap.bits_per_pixel != 1) return copy_bilevel(page, n);
  int32_t resolution = 0, factor = 1;
  try {
    factor = bilevel_enlargement(page.bitmap, &resolution);
  } catch (const std::bad_alloc &) {
    factor = 1;  // without memory for the measurement, the page is read at its own size
  }
  if (factor <= 1) return copy_bilevel(page, n);
  Bitmap grey;
  if (!bilevel_as_grey(page.bitmap, &grey)) {
    bitmap_free_image(&grey);
    report_memory();
    return copy_bilevel(page, n);
  }
  bitmap_free_image(&page.bitmap);
  page.bitmap = grey;
  page.colour_class = 1;
  page.image_saved = 0;
  page_free_gdi_bitmap(n);
  return binarize_grey(page, n, smoothing, threshold, factor, resolution);
}

/* Note 2. */
bool copy_bilevel(PageRecord &page, int32_t n) {
  Bitmap local;
  bitmap_init(&local);
  const int32_t made = page.bitmap.bits_per_pixel == 1 ? bitmap_copy(&local, &page.bitmap)
                                                       : bitmap_to_bilevel(&local, &page.bitmap);
  if (made != IMAGING_OK) {
    report_memory();
    return false;
  }
  document_state().working_raster = raster_create(local.x_res, local.width, local.height, local.bytes_per_line);
  if (document_state().working_raster == nullptr) {
    bitmap_free_image(&local);
    report_memory();
    return false;
  }
  BitmapRgb entries[2] = {};
  bitmap_get_palette(&local, 0, 2, entries);
  const int dark0 = entries[0].red + entries[0].green + entries[0].blue;
  const int dark1 = entries[1].red + entries[1].green + entries[1].blue;
  const bool invert = dark0 < dark1;
  for (int32_t y = 0; y < local.height; ++y) {
    const int32_t from = local.order == BITMAP_ORDER_BOTTOM_UP ? local.height - 1 - y : y;
    unsigned char *row = raster_row(document_state().working_raster, y);
    std::memcpy(row, local.data + static_cast<size_t>(from) * local.bytes_per_line,
                static_cast<size_t>(local.bytes_per_line));
    if (invert) {
      for (int32_t i = 0; i < local.bytes_per_line; ++i) row[i] = static_cast<unsigned char>(~row[i]);
      clear_past_width(row, local.width, local.bytes_per_line);
    }
  }
  bitmap_free_image(&local);
  RasterBuffer *raster = document_state().working_raster;
  if (hairline_print(raster)) grow_rightwards(raster);  // note 11
  // Note 12: the photographs of a bilevel page, filled in the working raster.
  std::vector<PhotoBox> photographs;
  try {
    for (const auto &d : page_dense_pictures::find_dense_pictures(raster_row(raster, 0), raster_width(raster),
                                                                  raster_height(raster), raster_stride(raster),
                                                                  page_resolution(raster), true))
      photographs.push_back(PhotoBox{d.left, d.top, d.right, d.bottom});
  } catch (const std::bad_alloc &) {
    photographs.clear();  // without memory for the search, the page's dense regions stay as they are
  }
  fill_photographs(raster_width(raster), photographs, raster_row(raster, 0), raster_stride(raster));
  remember_photographs(n, raster, photographs);
  return true;
}

int engine_takes_working_raster() {
  EngineSetParam set_param = document_engine_set_param();
  EngineSession *session = document_engine_session();
  if (set_param == nullptr || session == nullptr) return 0;
  return set_param(session, ENGINE_KEY_PAGE, raster_row(document_state().working_raster, 0), raster_width(document_state().working_raster),
                   raster_height(document_state().working_raster), raster_stride(document_state().working_raster), ENGINE_KEY_RESOLUTION,
                   page_resolution(document_state().working_raster), 0);
}

}  // namespace

extern "C" BinarizeParameters page_binarize_parameters(int32_t n, int32_t smoothing) {
  BinarizeParameters p{0, 40, 32, 127, 96, 127, 0};
  const PageRecord *page = page_at(n);
  if (page != nullptr && page->camera_enlarged) {
    p.deviation_factor = 64;
    p.threshold_floor = 48;
    p.default_threshold = 0;
    return p;
  }
  // Not on a page enlarged for small print: the interpolation has already evened out its grain,
  // and smoothing blurs its strokes further (note 6).
  if (smoothing != 0 && page != nullptr && page->small_print_factor <= 1 && page->bitmap.x_res > 150)
    p.smoothing = 252;
  return p;
}

extern "C" int page_binarize(int32_t n, int32_t smoothing, int32_t threshold) {
  document_state().photographs = PhotographBoxes{-1, 0, 0, 0, {}};
  if (document_state().working_raster != nullptr) {
    raster_destroy(document_state().working_raster);
    document_state().working_raster = nullptr;
  }
  PageRecord *page = page_at(n);
  if (page == nullptr || !page->bitmap.allocated || page->bitmap.data == nullptr) return -1;
  page->colour_class = colour_class_of(page->bitmap);
  const bool made = page->colour_class != 0 ? binarize_grey(*page, n, smoothing, threshold) : binarize_bilevel(*page, n, smoothing, threshold);
  if (!made) return -1;  // note 3
  return engine_takes_working_raster();
}

extern "C" int grey_row_reader(void *context, int flag, unsigned char *buffer) {
  auto *source = static_cast<GreyRowSource *>(context);
  g_row_counter = flag == 0 ? 0 : g_row_counter + 1;
  const Bitmap *b = source->bitmap;
  const int32_t row = b->order == BITMAP_ORDER_BOTTOM_UP ? b->height - g_row_counter - 1 : g_row_counter;
  bitmap_get_row(b, buffer, row, source->bytes_per_row);
  ++source->rows_delivered;
  if (source->rows_delivered % 256 == 0) progress(PROGRESS_SET_POSITION, source->rows_delivered);
  return 0;
}

extern "C" void deskew_progress(int32_t position, int32_t range) {
  if (position == 0) progress(PROGRESS_SET_RANGE, range);
  progress(PROGRESS_SET_POSITION, position);
}

extern "C" int deskew_colour_page(void) {
  PageRecord *page = current_page();
  if (page == nullptr || !page->bitmap.allocated || page->bitmap.data == nullptr) return -1;
  const uint32_t k = page->colour_class;
  if (k != 1 && k != 3) return -1;
  Bitmap &b = page->bitmap;
  progress_text(TEXT_DETECTING_SKEW);
  dpe_set_phase(PHASE_SKEW_DETECTION);
  GreyRowSource source{&b, b.width * static_cast<int32_t>(k), 0};
  bitmap_access_begin(&b);
  progress(PROGRESS_SET_RANGE, 2 * b.height);
  int32_t slope = 0, scale = 0;
  const int detected = detect_skew_grey(grey_row_reader, &source, k == 3 ? GREY_KIND_BGR : GREY_KIND_GREY, b.height,
                                        b.width, &slope, &scale);
  bitmap_access_end(&b);
  if (detected < 0) return detected;
  if (slope == 0 || (scale == SKEW_SCALE && slope >= -kStraightLimit && slope <= kStraightLimit)) return 0;

  int32_t height = 0, width = 0;
  if (rotation_output_size(slope, scale, b.height, b.width, &height, &width) < 0) return 0;
  progress_text(TEXT_DESKEWING);
  progress(PROGRESS_SET_POSITION, 0);
  dpe_set_phase(PHASE_STRAIGHTENING);

  const size_t row_bytes = static_cast<size_t>(b.width) * k;
  const size_t new_row_bytes = static_cast<size_t>(width) * k;
  auto *buffer = static_cast<unsigned char *>(mem_alloc(new_row_bytes * static_cast<size_t>(height)));
  if (buffer == nullptr) return -1;
  for (int32_t y = 0; y < b.height; ++y) {
    const int32_t from = b.order == BITMAP_ORDER_BOTTOM_UP ? b.height - 1 - y : y;
    bitmap_get_row(&b, buffer + static_cast<size_t>(y) * row_bytes, from, static_cast<int32_t>(row_bytes));
  }
  if (rotate_by_shears(slope, scale, static_cast<int32_t>(k), buffer, b.height, b.width, height, width,
                       deskew_progress) != 0) {
    mem_free(buffer);
    return -1;
  }
  // Note 4.
  Bitmap fresh;
  bitmap_init(&fresh);
  if (bitmap_create(&fresh, width, height, k == 3 ? 24 : 0) != IMAGING_OK) {
    mem_free(buffer);
    return -1;
  }
  fresh.x_res = fresh.y_res = b.x_res;
  for (int32_t y = 0; y < height; ++y) {
    bitmap_put_row(&fresh, buffer + static_cast<size_t>(y) * new_row_bytes, y, static_cast<int32_t>(new_row_bytes));
  }
  mem_free(buffer);
  bitmap_free_image(&b);
  b = fresh;
  page->image_saved = 0;
  page_free_gdi_bitmap(document_state().page_list.current_page);
  page->deskewed = 1;
  return 1;
}

extern "C" int deskew_bilevel_page(void) {
  PageRecord *page = current_page();
  if (document_state().working_raster == nullptr || !raster_is_valid(document_state().working_raster)) return -1;
  progress_text(TEXT_DETECTING_SKEW);
  dpe_set_phase(PHASE_SKEW_DETECTION);
  RasterBuffer *old = document_state().working_raster;
  int32_t slope = 0, scale = 0, height = 0, width = 0;
  if (detect_skew_bilevel(raster_row(old, 0), raster_height(old), raster_width(old), raster_stride(old), &slope,
                          &scale, &height, &width) != 0) {
    return -1;
  }
  if (slope == 0) return 0;
  dpe_set_phase(PHASE_STRAIGHTENING);
  RasterBuffer *straight = raster_create(page_resolution(old), width, height, bilevel_row_bytes(width));
  if (straight == nullptr) return -2;
  if (deskew_bilevel(slope, scale, raster_row(old, 0), raster_height(old), raster_width(old), raster_stride(old),
                     raster_row(straight, 0), height, width, raster_stride(straight), deskew_progress) != 0) {
    raster_destroy(straight);
    return -3;
  }
  raster_destroy(old);
  document_state().working_raster = straight;
  if (page != nullptr) page->deskewed = 1;
  return 1;
}

namespace {

/* A picture's box on the raster: left, top, right, bottom, right and bottom excluded. */
using PictureBox = std::array<int32_t, 4>;

/* Note 8: the boxes the outputs draw from the page: the photographs kept for this raster, and
 * the page's picture zones (a photograph that the search of note 8 missed, say one with large
 * light parts, is converted as print is and zoning still types it a picture; an output shows it as
 * it shows the others). */
std::vector<PictureBox> picture_boxes(const RasterBuffer *raster) {
  std::vector<PictureBox> boxes;
  const PhotographBoxes &kept = document_state().photographs;
  if (kept.page == document_state().page_list.current_page && kept.width == raster_width(raster) &&
      kept.height == raster_height(raster))
    for (int32_t k = 0; k < kept.count; ++k)
      boxes.push_back({kept.boxes[k][0], kept.boxes[k][1], kept.boxes[k][2], kept.boxes[k][3]});
  const Layout *layout = current_layout();
  if (layout == nullptr) return boxes;
  for (int32_t n = 0; n < layout->window_count && n < LAYOUT_MAX_WINDOWS; ++n) {
    if ((layout->windows[n].flags & WINDOW_KIND_GRAPHIC) == 0) continue;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    if (zone_bounds(n, &left, &top, &right, &bottom) == 0 && right > left && bottom > top)
      boxes.push_back({left, top, right, bottom});
  }
  return boxes;
}

/* Note 12: a bilevel page's own pixels inside each box (bit 1 black, as copy_bilevel reads its
 * palette). */
int bilevel_photographs(const Bitmap &b, const std::vector<PictureBox> &boxes, unsigned char *rows, int32_t stride) {
  BitmapRgb entries[2] = {};
  bitmap_get_palette(const_cast<Bitmap *>(&b), 0, 2, entries);
  const unsigned invert = entries[0].red + entries[0].green + entries[0].blue <
                                  entries[1].red + entries[1].green + entries[1].blue
                              ? 1u
                              : 0u;
  bitmap_access_begin(const_cast<Bitmap *>(&b));
  for (const PictureBox &box : boxes) {
    const int32_t left = std::max<int32_t>(0, box[0]), right = std::min<int32_t>(b.width, box[2]);
    for (int32_t y = std::max<int32_t>(0, box[1]); y < std::min<int32_t>(b.height, box[3]); ++y) {
      const int32_t from = b.order == BITMAP_ORDER_BOTTOM_UP ? b.height - 1 - y : y;
      const unsigned char *in = b.data + static_cast<size_t>(from) * b.bytes_per_line;
      unsigned char *out = rows + static_cast<size_t>(y) * stride;
      for (int32_t x = left; x < right; ++x) {
        const unsigned char bit = static_cast<unsigned char>(0x80 >> (x % 8));
        if ((((in[x / 8] >> (7 - x % 8)) & 1u) ^ invert) != 0) out[x / 8] |= bit;
        else out[x / 8] &= static_cast<unsigned char>(~bit);
      }
    }
  }
  bitmap_access_end(const_cast<Bitmap *>(&b));
  return static_cast<int>(boxes.size());
}

}  // namespace

/* Note 8: an 8 x 8 ordered dither of the page's grey levels inside each picture box. */
extern "C" int page_photographs_halftone(const RasterBuffer *raster, unsigned char *rows, int32_t stride) {
  static constexpr uint8_t kBayer[8][8] = {{0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
                                           {12, 44, 4, 36, 14, 46, 6, 38},  {60, 28, 52, 20, 62, 30, 54, 22},
                                           {3, 35, 11, 43, 1, 33, 9, 41},   {51, 19, 59, 27, 49, 17, 57, 25},
                                           {15, 47, 7, 39, 13, 45, 5, 37},  {63, 31, 55, 23, 61, 29, 53, 21}};
  const PageRecord *page = page_at(document_state().page_list.current_page);
  if (raster == nullptr || rows == nullptr || page == nullptr) return 0;
  const Bitmap &b = page->bitmap;
  if (!b.allocated || b.data == nullptr || (b.bits_per_pixel != 1 && b.bits_per_pixel != 8 && b.bits_per_pixel != 24) ||
      b.width != raster_width(raster) || b.height != raster_height(raster) || stride < bilevel_row_bytes(b.width))
    return 0;
  const std::vector<PictureBox> boxes = picture_boxes(raster);
  if (boxes.empty()) return 0;
  if (b.bits_per_pixel == 1) return bilevel_photographs(b, boxes, rows, stride);
  std::vector<uint8_t> raw, grey;
  bitmap_access_begin(const_cast<Bitmap *>(&b));
  for (const PictureBox &box : boxes) {
    const int32_t left = std::max<int32_t>(0, box[0]), right = std::min<int32_t>(b.width, box[2]);
    for (int32_t y = std::max<int32_t>(0, box[1]); y < std::min<int32_t>(b.height, box[3]); ++y) {
      page_bars::read_level_row(b, y, raw, grey, false);
      unsigned char *out = rows + static_cast<size_t>(y) * stride;
      for (int32_t x = left; x < right; ++x) {
        const unsigned char bit = static_cast<unsigned char>(0x80 >> (x % 8));
        if (grey[static_cast<size_t>(x)] < kBayer[y & 7][x & 7] * 4 + 2) out[x / 8] |= bit;
        else out[x / 8] &= static_cast<unsigned char>(~bit);
      }
    }
  }
  bitmap_access_end(const_cast<Bitmap *>(&b));
  return static_cast<int>(boxes.size());
}

const unsigned char *page_picture_rows(RasterBuffer *raster, std::vector<unsigned char> *copy) {
  copy->clear();
  if (raster == nullptr) return nullptr;
  const unsigned char *rows = raster_row(raster, 0);
  const int32_t stride = raster_stride(raster), height = raster_height(raster);
  if (rows == nullptr || stride <= 0 || height <= 0 || picture_boxes(raster).empty()) return rows;
  copy->assign(rows, rows + static_cast<size_t>(stride) * height);
  if (page_photographs_halftone(raster, copy->data(), stride) == 0) {
    copy->clear();
    return rows;
  }
  return copy->data();
}
