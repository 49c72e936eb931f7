/*
 * scan_print.h: glyph images damaged as a scanner damages print, for the recognition data.
 *
 *   ScanPrint, kScanPrints   the scanned-print variants: optics blur, sensor noise, toner
 *                            threshold, edge noise, and the doubling and growing of small print
 *   keeps_shape              a damaged render that is still the glyph
 *   scan_seed                the seed of one render (face, glyph, size, variant)
 *   scan_damage              coverage to a damaged bilevel image
 *   scale2x                  an image doubled by the page reader's own Scale2x
 *   enlarge_cubic            an image enlarged as page preparation enlarges a low-resolution page
 *   kScanOnlySizes           the sizes below the build's that thresholded print is rendered at
 *   takes_scan_print         the glyphs that get the scanned-print variants
 *
 * A scanned page reaches the classifier blurred by the scanner's optics, with sensor noise, cut at
 * a threshold that is the toner (low: heavy, thick and joined strokes; high: light, thin and
 * broken ones), and with edges that are rough from pixel to pixel (the Kanungo edge noise: a
 * pixel flips with a probability that falls with its distance to the other colour, then a 2 x 2
 * closing). Small print (an x-height of about 16 pixels or less) is read doubled by Scale2x and,
 * when its strokes are thin, grown by one pixel; rough-edged print of ordinary size is grown by
 * one pixel. A grey page cut to two levels by a fixed threshold (a thresholded page of 120 to 200
 * dpi) keeps its stems and loses its hairlines (an n two stems, a c two arcs); below 200 dpi the
 * page reader enlarges such a page before reading it, at 200 dpi it doubles its small print. The
 * variants give the data those images at the sizes where they occur.
 *
 * Every random draw is a hash of the render's seed and the pixel's place, so a render does not
 * depend on the order or the thread in which renders are made: two builds give the same data.
 */
#ifndef QUILLORA_TOOLS_OCRDATA_SCAN_PRINT_H
#define QUILLORA_TOOLS_OCRDATA_SCAN_PRINT_H

#include <cstdint>
#include <string>
#include <vector>

#include "tools/ocrdata/bitimage.h"

namespace ocrdata {

struct ScanPrint {
  int min_em, max_em;    // the sizes (pixels an em) it is rendered at, both included
  double blur;           // sigma of the Gaussian blur of the coverage, pixels (0: none)
  double noise;          // sigma of the Gaussian noise added to the coverage (coverage 0..1)
  double threshold;      // ink where blurred coverage plus noise exceeds it (0..1)
  double edge;           // Kanungo edge noise: flip probability exp(-edge d^2) (0: none)
  bool doubled;          // doubled by Scale2x (small print)
  bool grown;            // then grown by one pixel (the 3 x 3 cross)
  int phase_x, phase_y;  // sub-pixel phase in 64ths of a pixel
  int enlarge = 0;       // enlarged that many times by cubic convolution before doubling (0: not)
};

// Small print at 17 to 33 pixels an em, doubled: worn, heavy toner, light toner (grown); print of
// ordinary size at 33 to 64 pixels an em: worn, light toner (grown), heavy toner; thresholded small
// print (a grey page cut to two levels, its hairlines lost) at 13 to 24 pixels an em enlarged twice
// as a low-resolution page is, and at 20 to 33 pixels an em doubled by Scale2x, each cut light and
// dark.
extern const ScanPrint kScanPrints[10];

// The sizes (pixels an em) below the build's own that thresholded small print is also rendered at.
extern const int kScanOnlySizes[2];

// The seed of one render: the face (family, weight, slant), the code point, the size and the
// variant's index.
uint64_t scan_seed(const std::string &family, bool bold, bool italic, unsigned code_point, int em, int variant);

// A damaged render (before doubling) that is still the glyph of the clean render at its size: its
// ink box within a sixth (at least two pixels) of the clean one's each way, and at least half its ink.
bool keeps_shape(const BitImage &clean, const BitImage &damaged);

// The damaged image of a coverage map (h x w values 0..255, row by row, with a white frame at
// least as wide as the blur reaches): blur, noise, threshold, edge noise and closing, isolated
// pixels dropped as the page pipeline drops them, then doubled and grown as the variant says.
// Cut to its ink; empty when no ink is left, or when `clean` (the glyph's clean render at the same
// size) is given and the damage no longer keeps its shape.
BitImage scan_damage(const std::vector<float> &coverage, int h, int w, const ScanPrint &v, uint64_t seed,
                     const BitImage *clean = nullptr);

// The image twice as large by line recognition's Scale2x.
BitImage scale2x(const BitImage &im);

// The image `factor` times as large as page preparation enlarges a two-level page of low
// resolution: its levels interpolated by cubic convolution, then cut a little darker than half.
BitImage enlarge_cubic(const BitImage &im, int factor);

// The scanned-print variants are rendered for the plain letters and digits (ASCII), which running
// text is made of. Signs, accented letters and ligatures keep their clean renders: a damaged sign
// of a few pixels is a blob that would read every full stop, and damaged plain letters must not
// come to look like accented letters or ligatures in the data.
bool takes_scan_print(unsigned code_point);

}  // namespace ocrdata

#endif
