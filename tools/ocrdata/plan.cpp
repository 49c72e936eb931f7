/*
 * plan.cpp: sections, groups and the routing of images to groups.
 *
 *   resource_plan, groups_for, wide_grid
 *
 * Notes
 *  1. The sizes follow from the classifier's size tests at its grids: 30-row groups of width
 *     24, 32, 16 and 12 take every image at most 2.1 times as wide as high down to about ten rows;
 *     10-row groups take the small ones (a grid of three times the group's height); accent groups
 *     are sized for the grid 9 x 12, wide groups for the grids 24 x 30, 24 x 24, 12 x 24 and 6 x 12
 *     of the wide path.
 *  2. The size test is the classifier's (group_fits, and group_fits_degraded for degraded print),
 *     so an image reaches exactly the groups that it reaches at run time.
 *  3. The accent marks have no group of three rows by eight columns. The scorer compares an image
 *     of three rows on its first two rows, where the second planes leave next to nothing, so
 *     every mark of a three-row group matches every other at distance 0; merged with the
 *     readings of the nine-row groups, those ties wiped out what the nine-row groups had told
 *     apart. Every mark that 3 x 8 would take (at most four rows, at least five columns) also
 *     reaches 9 x 16 or 9 x 12. Marks of at most three rows by four columns reach no nine-row
 *     group, so 3 x 4 and 3 x 2 stay.
 */
#include "tools/ocrdata/plan.h"

#include "engine/recognition/classifier.h"
#include "tools/ocrdata/labels.h"

namespace ocrdata {

ResourcePlan resource_plan(int resource) {
  ResourcePlan p;
  auto section = [&](int kind, std::initializer_list<std::pair<int, int>> sizes) {
    const int s = static_cast<int>(p.section_flags.size());
    p.section_flags.push_back(static_cast<uint8_t>(kind));
    for (const auto &hw : sizes) p.groups.push_back({s, kind, hw.first, hw.second});
  };
  const auto big = {std::pair{30, 24}, std::pair{30, 32}, std::pair{30, 16}, std::pair{30, 12}};
  const auto small = {std::pair{10, 16}, std::pair{10, 8}, std::pair{10, 4}};
  const auto both = {std::pair{30, 24}, std::pair{30, 32}, std::pair{30, 16}, std::pair{30, 12},
                     std::pair{10, 16}, std::pair{10, 8}, std::pair{10, 4}};
  switch (resource) {
    case RES_E13B:
      section(KIND_WHOLE, both);
      section(KIND_DIRECT, both);
      p.tables = 9;
      p.version = '1';
      break;
    case RES_CMC7:
      section(KIND_WHOLE, both);
      p.tables = 9;
      p.version = '1';
      break;
    default:
      section(KIND_WHOLE, big);
      section(KIND_WHOLE, small);
      section(KIND_ACCENT, {{9, 16}, {9, 12}, {9, 8}, {9, 4}, {3, 4}, {3, 2}});  // note 3
      section(KIND_WIDE, {{24, 30}, {12, 24}, {6, 12}, {8, 30}, {4, 24}, {2, 12}});
      section(KIND_DIRECT, both);
      break;
  }
  return p;
}

std::vector<int> groups_for(const ResourcePlan &plan, int kind, int h, int w, int grid_h, int grid_w) {
  std::vector<int> out;
  for (size_t i = 0; i < plan.groups.size(); ++i) {
    const GroupDef &g = plan.groups[i];
    if (g.kind != kind) continue;
    ShapeGroup sg{};
    sg.flags = static_cast<uint16_t>(g.kind);
    sg.height = static_cast<int16_t>(g.H);
    sg.width = static_cast<int16_t>(g.W);
    const bool fits = group_fits(h, w, grid_h, grid_w, &sg) || group_fits_degraded(h, w, grid_h, grid_w, &sg);
    if (fits && h <= 4 * g.H && w <= 4 * g.W) out.push_back(static_cast<int>(i));
  }
  return out;
}

void wide_grid(int h, int w, int *grid_h, int *grid_w, int *pieces) {
  int a = 12, b = 24;
  if (2 * h > 3 * a) a = 2 * a;
  else if (2 * h <= a) {
    a /= 2;
    b /= 2;
  }
  *grid_h = a;
  *grid_w = b;
  const int span = b + b / 2;
  *pieces = (w + span - 1) / span;
}

}  // namespace ocrdata
