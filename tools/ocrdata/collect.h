/*
 * collect.h: candidate reference shapes from rendered glyphs, by the classifier's own routing.
 *
 *   Candidate, Placement, FaceHarvest   what one face gives: normalised shapes with their group,
 *                                       label and class byte, and accent placements measured
 *   PieceSplitter                       the pieces of an image by line recognition's piece finder
 *   prepare_image                       a rendered glyph cleaned, cut and halved as a cell's image
 *   is_plain_bar                        one stroke of even width (the stroke code's shape)
 *   split_accent                        the body and accent of an image, where the classifier's
 *                                       accent pass would take it apart
 *   harvest_face                        every glyph of a face at every size and variant
 *   route_image                         one prepared image to the groups that would see it
 *
 * An image is treated as the page pipeline would hand it to the classifier: isolated pixels
 * dropped, specks above and below the ink trimmed, cut to its ink, halved while it is too tall or
 * too wide for a cell, split into line pieces. One piece is a whole character: it goes to the
 * whole-character groups (or the wide groups when it is more than 2.1 times as wide as high) and,
 * for letters and digits, to the direct-pass groups; an accented letter that the classifier would
 * take apart gives its body and its accent instead. Several pieces go whole to the direct-pass
 * groups only. Every normalised image is made by the engine's normalise_to_group.
 */
#ifndef QUILLORA_TOOLS_OCRDATA_COLLECT_H
#define QUILLORA_TOOLS_OCRDATA_COLLECT_H

#include <cstdint>
#include <string>
#include <vector>

#include "tools/ocrdata/bitimage.h"
#include "tools/ocrdata/glyph_source.h"
#include "tools/ocrdata/labels.h"
#include "tools/ocrdata/plan.h"

namespace ocrdata {

struct Candidate {
  int group = 0;                 // index into the plan's groups
  Codes label;
  std::vector<uint32_t> rows;    // H words
  uint8_t class_byte = 3;        // 1 upright face, 2 italic face, 3 both or neither
  int source = 0;                // the glyph's code point (for reports)
  bool scanned = false;          // from a scanned-print render (thinned after the clean ones)
  uint32_t scan_bits = 0;        // the scanned-print variants (bits of kScanPrints) that gave it
};

// One accented render taken apart: the accent's columns as the placement table measures them.
struct Placement {
  uint16_t code = 0;
  int left = 0, right = 0, width = 0;  // 32 al / w, 32 ar / w, 32 (ar - al) / w
  uint32_t scan_bits = 0;              // measured on a scanned-print render: its variant (bits of kScanPrints)
};

struct FaceHarvest {
  std::vector<Candidate> candidates;
  std::vector<Placement> placements;
  long renders = 0, decomposed = 0, whole_accented = 0, multi_piece = 0;
};

// The column ranges of the pieces of an image (left to right), by line_pieces with the union mode.
class PieceSplitter {
 public:
  explicit PieceSplitter(int union_mode = 0) : union_mode_(union_mode) {}
  std::vector<std::pair<int, int>> pieces(const BitImage &im) const;

 private:
  int union_mode_;
};

// The image the classifier would see of a rendered glyph, made with line recognition's own
// operations: isolated pixels dropped, speck_trim and the four bottom_trim passes of a cell's
// image, cut to the ink, then image_halve while it has more than 120 rows or does not fit a cell's
// 256 words with four spare rows. Empty when nothing is left, or when a cell of that size stays
// unread (at most 47 rows and too wide).
BitImage prepare_image(const BitImage &raw);

bool is_plain_bar(const BitImage &im);

// Where the classifier's accent pass takes an image apart: the pre-pass holds (an empty row in
// the upper band, no wider than high), the split leaves a light band (4m <= w), the body starts in
// the upper half and the accent part has two rows or more and passes the placement test. Then
// `body` and `accent` are the two parts cut to their ink, and left / right the accent's columns.
struct AccentSplit {
  BitImage body, accent;
  int left = 0, right = 0;
};
bool split_accent(const BitImage &im, AccentSplit *out);

// The sizes (pixels an em) the build renders.
extern const int kBuildSizes[11];

// The groups that scanned-print renders go to: the whole-character groups of 30 rows (with the
// marks and wide shapes a render gives), those of 10 rows, the direct-pass groups.
enum ScanGroups { SCAN_TO_LARGE = 1, SCAN_TO_SMALL = 2, SCAN_TO_DIRECT = 4 };

struct HarvestOptions {
  const ResourcePlan *plan = nullptr;   // the LATIN, GREEK and CYRILLIC plan
  std::vector<SourceGlyph> glyphs;      // union of the repertoires wanted from this face
  const int *sizes = kBuildSizes;
  int size_count = 11;
  unsigned scan_prints = 0;             // bit k: also render kScanPrints[k] (letters and digits)
  unsigned scan_groups = SCAN_TO_LARGE | SCAN_TO_SMALL;  // where those renders go
};

// Renders every glyph of the list that the face has and collects its candidates. Candidates
// repeated exactly within the face are kept once (their class bytes joined), the damaged ones
// after all the clean ones (a damaged shape that repeats a clean one is not kept). `upright` is the
// family's upright face of the same weight when the face is italic (for telling cursive Cyrillic
// forms), else NULL.
FaceHarvest harvest_face(const FaceInfo &face, const FaceInfo *upright, const HarvestOptions &options);

// Routes one prepared single-piece image with its label into `out` (used for drawn shapes too).
// kind: KIND_WHOLE (whole-character path, wide path when wide), KIND_ACCENT, KIND_DIRECT.
void route_image(const ResourcePlan &plan, int kind, const BitImage &im, const Codes &label, uint8_t class_byte,
                 int source, std::vector<Candidate> &out);

}  // namespace ocrdata

#endif
