/*
 * Builds block, component and rule records by hand for layout tests and reads results back as
 * pixel counts and index lists. Blocks come from add_block, then add_member or add_sub_block
 * appends to the chain between first_member and last_member, which block_members later walks for
 * components. Records refer to each other by 16-bit pool index, so indexes and coordinates must
 * fit that range.
 */
#include "engine/layout/tests/analysis_pass_support.h"

#include <algorithm>

namespace layout_test {

int add_block(RecordPool *blocks, int left, int right, int top, int bottom, int type) {
  const int i = pool_take(blocks, POOL_APPEND);
  if (i < 0) return -1;
  LayoutComponent *b = block_at(blocks, i);
  clear_record(b);
  b->left = static_cast<int16_t>(left);
  b->right = static_cast<int16_t>(right);
  b->top = static_cast<int16_t>(top);
  b->bottom = static_cast<int16_t>(bottom);
  b->type = static_cast<int16_t>(type);
  return i;
}

// The run, split, pixel and perimeter counts are added as they stand now, so fill in the component
// before the call. The block's box is not widened.
void add_member(RecordPool *blocks, int b, RecordPool *components, int c) {
  LayoutComponent *k = block_at(blocks, b);
  AreaComponent *a = comp_at(components, c);
  a->owner = static_cast<int16_t>(b);
  a->next_member = -1;
  // A negative last_member means an empty chain.
  if (k->last_member < 0) k->first_member = static_cast<int16_t>(c);
  else comp_at(components, k->last_member)->next_member = static_cast<int16_t>(c);
  k->last_member = static_cast<int16_t>(c);
  ++k->member_count;
  k->sum_runs += a->run_count;
  k->sum_splits += a->split_count;
  k->sum_pixels += a->pixel_count;
  k->sum_perimeters += a->perimeter;
}

// Shares first_member and last_member with add_member but links through next_sibling in the block
// pool, so one block must not mix both kinds. The sums stay unchanged.
void add_sub_block(RecordPool *blocks, int b, int m) {
  LayoutComponent *k = block_at(blocks, b);
  LayoutComponent *s = block_at(blocks, m);
  s->parent = static_cast<int16_t>(b);
  s->next_sibling = -1;
  if (k->last_member < 0) k->first_member = static_cast<int16_t>(m);
  else block_at(blocks, k->last_member)->next_sibling = static_cast<int16_t>(m);
  k->last_member = static_cast<int16_t>(m);
  ++k->member_count;
}

int add_rule(RecordPool *rules, int start, int end, int side_low, int side_high, int frame) {
  const int i = pool_take(rules, POOL_APPEND);
  if (i < 0) return -1;
  RuleLine *r = rule_at(rules, i);
  r->start = static_cast<int16_t>(start);
  r->end = static_cast<int16_t>(end);
  r->side_low = static_cast<int16_t>(side_low);
  r->side_high = static_cast<int16_t>(side_high);
  // Integer midpoint: sides 100 and 103 give 101.
  r->position = static_cast<int16_t>((side_low + side_high) / 2);
  r->frame = static_cast<int16_t>(frame);
  return i;
}

int black_in(const ImageRecord *img, const PixelBox &box) {
  int n = 0;
  // Clipped to the image; right and bottom are exclusive.
  for (int y = std::max(box.top, 0); y < std::min<int>(box.bottom, img->height); ++y) {
    for (int x = std::max(box.left, 0); x < std::min<int>(box.right, img->width); ++x) {
      // The leftmost pixel is the high bit: x = 10 reads byte 1, shifted by 5.
      n += (img->rows[static_cast<size_t>(y) * img->stride + x / 8] >> (7 - x % 8)) & 1;
    }
  }
  return n;
}

int black_in(const ImageRecord *img) { return black_in(img, PixelBox{0, img->width, 0, img->height}); }

std::vector<int> of_class(const RecordPool *components, int component_class) {
  std::vector<int> out;
  for (int i : pool_indexes(components)) {
    if (comp_at(components, i)->component_class == component_class) out.push_back(i);
  }
  return out;
}

std::vector<int> block_members(const RecordPool *blocks, int b, const RecordPool *components) {
  return member_chain(components, block_at(blocks, b)->first_member);
}

}  // namespace layout_test
