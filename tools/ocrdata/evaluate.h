/*
 * evaluate.h: checking the recognition data with the engine's own loader and classifier.
 *
 *   load_blob              a packed resource loaded by ocrdata_load (through in-memory file
 *                          services) and locked
 *   prepare_for            the set prepared for a script's allowed characters, kept current for
 *                          classifying
 *   fold, reads_as         the reading of a code that counts as right (twins, look-alikes, bars
 *                          1 I l ı Ι І, 0 O o °, - _, variant forms to their letters, size twins)
 *   HeldOutSet             character images rendered from the held-out faces
 *   Accuracy, measure      classify_char over a set: top-1, top-3, by kind of character, the worst
 *                          confusions
 *   compared_shapes        how many reference shapes the tree walks list for an image (the work of
 *                          the distance stage)
 *   WalkWork, walk_work    families opened, children costed, mask lines read and shapes listed by
 *                          the tree walks of an image
 *
 * Classification is what line recognition asks of the classifier: mode 0x1D (accents tried),
 * budget 2, grid 30 x 24, resolution 300, normal print.
 */
#ifndef QUILLORA_TOOLS_OCRDATA_EVALUATE_H
#define QUILLORA_TOOLS_OCRDATA_EVALUATE_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/recognition/classifier.h"
#include "engine/recognition/ocr_data.h"
#include "tools/ocrdata/bitimage.h"
#include "tools/ocrdata/glyph_source.h"
#include "tools/ocrdata/labels.h"

namespace ocrdata {

// Loads and locks; NULL when the loader refuses the bytes. Free with ocrdata_free.
OcrData *load_blob(const std::vector<uint8_t> &blob);

// ocrdata_prepare with the script's allowed table, then that table made current again (the
// preparation releases it) so that the classifier's allowed filter reads it. The table must live
// while the set is used.
bool prepare_for(OcrData *set, std::vector<uint8_t> &allowed);

uint16_t fold(uint16_t code);

// The size twin of a code in the decision tables (0: none): a code the post-processor reads
// instead when the character's place on the line says so.
uint16_t size_twin(uint16_t code);

// A reading counts for the truth: equal after folding, or its size twin is.
bool reads_as(uint16_t reading, uint16_t truth);

struct TestImage {
  BitImage image;
  uint16_t truth = 0;     // the code drawn
  int em = 0;
  bool accented = false;  // a letter the classifier composes from this render's body and accent
  bool letter_or_digit = false;  // a plain letter or digit of the script (not accented)
  std::string face;
  bool italic = false;
  bool measured = true;  // in the held-out sizes; other sizes count only for the plain letters at 10 and 12 pt
};

// The sizes of the held-out measure in pixels an em (8 pt at 200 dpi; 7, 10 and 14 pt at 300 dpi). The plain letters and digits at 10 and 12 pt (300 dpi) are measured at 42 and
// 50 pixels an em; images at 50 count only there.
extern const std::vector<int> kHeldOutSizes;       // 22, 30, 42, 58
extern const std::vector<int> kHeldOutReportSizes;  // the held-out sizes and 50

// Single-piece renders of the resource's single-code repertoire from the held-out faces of its
// script, at the given sizes in the measuring variants. Every `step`-th image only (1: all); a
// glyph gives two images a size, so a step prime to that count samples every size and variant.
std::vector<TestImage> held_out_images(int resource, const std::vector<FaceInfo> &faces, const std::vector<int> &sizes,
                                       int step = 1);

struct ClassifyOptions {
  int flags = 0x1D, budget = 2, resolution = 300;
};

// The classifier's candidates for one image (after its allowed filter), first code of each.
ClassifierResult classify(OcrData *set, const BitImage &im, const ClassifyOptions &opt = ClassifyOptions());

struct Accuracy {
  long total = 0, top1 = 0, top3 = 0, none = 0;
  long accented = 0, accented_right = 0;
  long letters_10_12 = 0, letters_10_12_right = 0;  // plain letters and digits at 42 and 50 pixels an em
  std::map<std::pair<uint16_t, uint16_t>, long> confusions;  // (truth, reading) -> count
  std::map<std::pair<uint16_t, uint16_t>, long> confusions_10_12;  // the same for the plain letters at 10 and 12 pt
  std::vector<uint16_t> first;                               // folded first code per image (0 none)
  std::vector<std::vector<uint16_t>> tied;                   // folded codes scoring as the first, per image
  std::map<uint16_t, std::pair<long, long>> per_truth;       // folded truth -> (images, right)
  std::map<std::string, std::pair<long, long>> per_render;   // "face em-size" -> (images, right)
  double share(long n, long d) const { return d > 0 ? 100.0 * static_cast<double>(n) / static_cast<double>(d) : 0.0; }
  std::string summary() const;
  std::string worst(int n) const;
  std::string worst_10_12(int n) const;
};

Accuracy measure(OcrData *set, const std::vector<TestImage> &images, const ClassifyOptions &opt = ClassifyOptions());

// How often two measures of the same images give the same first reading, in per cent: `same`
// counts equal first readings; `tied` also counts a first reading of `b` that scores as well as
// `a`'s first (a tie at the best score has no one first reading, and which of the tied readings
// comes first follows the order the shapes were compared in).
struct Agreement {
  double same = 0, tied = 0;
};
Agreement agreement(const Accuracy &a, const Accuracy &b);

// The shapes the tree walks of the whole-character groups list for the image (all groups the
// image fits at grid 30 x 24), summed.
long compared_shapes(OcrData *set, const BitImage &im, int budget = 2);

// The work of the tree walks of compared_shapes, as the walk by families does it: a family is
// opened for the root and for every inner node that fits the budget, which costs each of its
// enabled children; `lines` counts the 64-byte lines of seven nonzero mask words a family's
// costs read; `listed` the leaves listed (the shapes the distance stage compares).
struct WalkWork {
  long families = 0, costed = 0, lines = 0, listed = 0;
  WalkWork &operator+=(const WalkWork &o) {
    families += o.families, costed += o.costed, lines += o.lines, listed += o.listed;
    return *this;
  }
};
WalkWork walk_work(OcrData *set, const BitImage &im, int budget = 2);

std::string code_text(uint16_t code);  // UTF-8 of a code, internal codes as #n

}  // namespace ocrdata

#endif
