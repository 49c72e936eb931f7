/*
 * assemble.h: a resource from its candidate shapes: deduplication, trees, trailer, container.
 *
 *   dedup_distance        how close two shapes of a label in a group may be before one goes
 *   ScanScreen            how damaged (scanned-print) shapes are let in beside the clean ones
 *   shape_distance        the classifier's distance of an image to a reference shape
 *   select_shapes         the kept shapes of every group, in candidate order
 *   PlacementTable        the accent placement ranges (the common table) from measured renders
 *   GeometrySet           the CharGeometry records; put_on_frame: their class frame
 *   BuiltResource, assemble_resource   the packed resource and what it holds, for checks
 *
 * Deduplication works per group and label in candidate order: a candidate is dropped when a kept
 * shape of its label is within the group's distance (the classifier's masked mismatch at no
 * offset: pixels that differ where both second planes are set); its class byte is joined to the
 * kept shape's. A label with more than 300 shapes in a group is thinned with a larger distance.
 */
#ifndef QUILLORA_TOOLS_OCRDATA_ASSEMBLE_H
#define QUILLORA_TOOLS_OCRDATA_ASSEMBLE_H

#include <cstdint>
#include <string>
#include <vector>

#include "tools/ocrdata/collect.h"
#include "tools/ocrdata/plan.h"
#include "tools/ocrpack/ocrpack.h"

namespace ocrdata {

int dedup_distance(const GroupDef &group, const Codes &label);

// The most shapes a group keeps: every label gets an equal share of it (at least 8 shapes) and
// is thinned with growing distances until it fits its share.
int group_cap(const GroupDef &group);

struct SelectStats {
  long candidates = 0, kept = 0, same_bitmap_other_label = 0;
  long scanned = 0, scanned_kept = 0;  // damaged candidates, and those kept
};

// Damaged shapes are blobs that can lie nearer to clean shapes of other labels than to their own,
// and the classifier sums the votes of near shapes, so a damaged shape kept there reads those
// letters as its own. Without a screen, damaged candidates are thinned after the clean ones of
// their label and share its cap. With the screen, the clean shapes are selected first on their
// own, and a damaged candidate passes only when every clean shape of another label in its group
// lies more than `margin` farther from it than the nearest clean shape of its own label (by the
// classifier's distance). With a `budget` the candidates that pass come on top of the clean
// shapes: each kept only apart from the shapes of its label already kept (the group's thinning
// distance), at most `budget` a label and group. Without one (0) they are selected together with
// the clean candidates, after them, within the labels' shares of the group's cap.
struct ScanScreen {
  bool on = false;
  int margin = 0;
  int budget = 0;
};

// The distance by which the classifier compares an image (its bitmap and second plane, H words
// each) with a reference shape of an H x W group: the masked mismatch unshifted and, in groups
// not much taller than wide (2W > H and 2H > W), at the eight one-pixel offsets for one point
// more, the least of them. Counting stops at `limit`: an answer at or above it means "not nearer".
int shape_distance(const uint32_t *image, const uint32_t *reference, int H, int W, int limit);

// Kept shapes per group of the plan (index = group), each group in candidate order.
std::vector<std::vector<Candidate>> select_shapes(const ResourcePlan &plan, const std::vector<Candidate> &candidates,
                                                  int threads, SelectStats *stats, const ScanScreen &screen = ScanScreen());

class PlacementTable {
 public:
  PlacementTable();
  void add(const Placement &p);
  // The 7,680 bytes of the common table: for every measured code (low - 2, high + 2) of the left
  // edge, right edge and width, clamped to -128..127, where low and high leave out the outermost
  // 2 % of the measurements on either side; look-alikes of a measured code share its ranges; the
  // variant code 7 takes the record of й.
  std::vector<uint8_t> bytes() const;

 private:
  std::vector<std::vector<int>> values_;  // per code and quantity (1,280 x 3): every measurement
};

// CharGeometry records: `count` records of three 1,280-byte tables (top above the baseline,
// bottom below it, ink width).
struct GeometrySet {
  int count = 0;
  std::vector<int8_t> table;  // count x 3 x 1,280
  int8_t &e1(int r, int code) { return table[static_cast<size_t>(r) * 3840 + code]; }
  int8_t &e2(int r, int code) { return table[static_cast<size_t>(r) * 3840 + 1280 + code]; }
  int8_t &width(int r, int code) { return table[static_cast<size_t>(r) * 3840 + 2560 + code]; }
};

// Puts record r on the post-processor's frame of position classes (assemble.cpp note 2): entry 0
// (no width) holds the frame's top, 12 ninths of the face's capital height (1/100 em), and its
// bottom, 4 ninths below the baseline; no code's top or bottom reaches beyond them.
void put_on_frame(GeometrySet &geo, int r, int cap_height);

// The seven records of a script (1/100 em from the outlines of the record faces), with missing
// codes of the repertoire filled from Liberation Serif, else DejaVu Sans. `faces` is the manifest.
GeometrySet script_geometry(int resource, const std::vector<FaceInfo> &faces, std::string *error);

struct BuiltResource {
  std::vector<uint8_t> blob;
  ocrpack::Container container;           // what was packed (shapes, trees, trailer)
  std::vector<int> group_of_shape;        // plan group of every shape, in record order
  std::vector<std::string> notes;         // lines for the report
};

// Packs the kept shapes with clustered (or flat) trees and the trailer tables.
bool assemble_resource(int resource, const ResourcePlan &plan, const std::vector<std::vector<Candidate>> &kept,
                       const std::vector<uint8_t> &common, const GeometrySet &geometry, bool clustered,
                       BuiltResource &out, std::string *error);

}  // namespace ocrdata

#endif
