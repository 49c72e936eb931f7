/*
 * plan.h: the sections and groups of each resource, and which groups an image goes to.
 *
 *   GroupDef, ResourcePlan, resource_plan   sections (group flags) and their groups in order
 *   groups_for                              the groups of a kind that take an image at a grid,
 *                                           by the classifier's own size tests
 *   wide_grid                               the grid of the classifier's wide-image cut
 *
 * LATIN, GREEK and CYRILLIC share one plan of 27 groups in five sections: kind 0 (whole
 * characters) in two sections (30-row and 10-row groups), kind 4 (accent marks), kind 8 (wide
 * shapes) and kind 32 (the direct pass of line recognition). E13B has kind 0 and kind 32, CMC7
 * kind 0 only. A group appears in the data only when it receives shapes.
 */
#ifndef QUILLORA_TOOLS_OCRDATA_PLAN_H
#define QUILLORA_TOOLS_OCRDATA_PLAN_H

#include <cstdint>
#include <vector>

namespace ocrdata {

enum GroupKind { KIND_WHOLE = 0, KIND_ACCENT = 4, KIND_WIDE = 8, KIND_DIRECT = 32 };

struct GroupDef {
  int section = 0;
  int kind = 0;
  int H = 0, W = 0;
};

struct ResourcePlan {
  std::vector<uint8_t> section_flags;  // per section: the group flags (the kind)
  std::vector<GroupDef> groups;        // in section order, then creation order
  int tables = 27;                     // trailer tables
  char version = '0';
};

ResourcePlan resource_plan(int resource);

// The groups of `plan` of `kind` that the classifier would normalise an h x w image to at grid
// (grid_h, grid_w): group_fits or group_fits_degraded, and h <= 4H, w <= 4W. Indexes into
// plan.groups.
std::vector<int> groups_for(const ResourcePlan &plan, int kind, int h, int w, int grid_h, int grid_w);

// The classifier's wide cut: its grid for an image h rows high (from the base grid 12 x 24) and
// the number of equal pieces of a w-column image.
void wide_grid(int h, int w, int *grid_h, int *grid_w, int *pieces);

}  // namespace ocrdata

#endif
