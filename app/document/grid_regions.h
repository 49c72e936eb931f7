/*
 * grid_regions.h: the 4-connected region of a grid (pixels or tiles) grown from one cell, as the
 * page steps that find bars, photographs and letters' counters walk them.
 *
 *   grow_region   visit every cell of the region that `joins` lets in, the start first
 *
 * Cells are numbered y * width + x. The caller marks the start taken before the walk; `joins(i)`
 * is asked once for each neighbour of a visited cell and both marks the cell and answers whether
 * it belongs, so no cell is visited twice. The order of visits is a depth-first one.
 */
#ifndef QUILLORA_APP_DOCUMENT_GRID_REGIONS_H
#define QUILLORA_APP_DOCUMENT_GRID_REGIONS_H

#include <stdint.h>

#include <vector>

namespace grid_regions {

template <class Joins, class Visit>
void grow_region(int32_t width, int32_t height, int32_t start, std::vector<int32_t> &stack, Joins joins,
                 Visit visit) {
  stack.assign(1, start);
  while (!stack.empty()) {
    const int32_t i = stack.back();
    stack.pop_back();
    const int32_t x = i % width, y = i / width;
    visit(x, y);
    const int32_t next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
    for (const auto &n : next) {
      if (n[0] < 0 || n[1] < 0 || n[0] >= width || n[1] >= height) continue;
      const int32_t j = n[1] * width + n[0];
      if (joins(j)) stack.push_back(j);
    }
  }
}

}  // namespace grid_regions

#endif
