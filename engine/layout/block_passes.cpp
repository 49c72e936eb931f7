/*
 * block_passes.cpp: the block passes of area analysis.
 *
 *   blocks_reanalyse, blocks_collect_members, blocks_drop_stray_marks, block_members_by_top,
 *   frame_text_measure
 *
 * Notes
 *  1. Frames analysed again. A frame of rule lines was found in the reduced image, before there
 *     were text blocks. Its inside is now grouped into text blocks of its own (type 11 members of
 *     the frame, which becomes type 15). A frame with few rule crossings (fewer than 8) must also
 *     look like a text frame to stay: tall enough (nine character sizes) and ragged enough for its
 *     area; otherwise it is dissolved, its components are free for the block finding of the whole
 *     area, and its rules belong to no frame.
 *  2. White-on-black areas take the components inside them as members: the white letters that
 *     the white-on-black passes inserted. A component that a block already holds (a frame's text
 *     block reached over it first) is left where it is: taking it would join two member chains.
 *  3. Stray marks. A rule piece or mark (class 3) goes with the line of its base component. One
 *     whose base belongs to no block, or to a block that is not a sibling under the same frame,
 *     cannot follow it and is dropped; its base becomes an ordinary component again. Two top-level
 *     blocks are not siblings: they share no frame whose cells could bring them together.
 */
#include "engine/layout/block_passes.h"

#include <algorithm>

#include "engine/layout/analysis_passes.h"
#include "engine/layout/layout_errors.h"
#include "engine/layout/layout_records.h"
#include "engine/layout/line_structure.h"
#include "engine/layout/pass_codes.h"
#include "engine/layout/pass_util.h"
#include "engine/layout/rule_lines.h"

using layout_internal::block;
using layout_internal::box_inside;
using layout_internal::clamp16;
using layout_internal::comp;
using layout_internal::gap;
using layout_internal::rec;
using layout_internal::WorkArray;

namespace {

struct TopIndex {
  int16_t top, index;
};

bool aligned(const LayoutComponent *outer, const LayoutComponent *inner) {
  return outer->left < inner->left + 8 && inner->right - 8 < outer->right;
}

void grow_box(LayoutComponent *to, const LayoutComponent *from) {
  to->left = std::min(to->left, from->left);
  to->right = std::max(to->right, from->right);
  to->top = std::min(to->top, from->top);
  to->bottom = std::max(to->bottom, from->bottom);
}

// Puts member block m at the head of compound block `to`'s chain.
void push_member(RecordPool *blocks, int to, int m) {
  LayoutComponent *t = block(blocks, to);
  LayoutComponent *b = block(blocks, m);
  b->next_sibling = t->first_member;
  b->parent = static_cast<int16_t>(to);
  t->first_member = static_cast<int16_t>(m);
  if (t->last_member < 0) t->last_member = static_cast<int16_t>(m);
  ++t->member_count;
}

// The rules of a dissolved frame belong to no frame.
void release_rules(RecordPool *rules, int frame) {
  if (rules == nullptr) return;
  for (int r = pool_first(rules); r >= 0; r = pool_next(rules, r)) {
    RuleLine *l = rec<RuleLine>(rules, r);
    if (l->frame == frame) l->frame = -1;
  }
}

// Frame f is dissolved (note 1): its member blocks and it leave the pool, their components are free.
void dissolve_frame(RecordPool *blocks, int f, RecordPool *components, RecordPool *horizontal, RecordPool *vertical) {
  int guard = pool_high_water(blocks);
  for (int m = block(blocks, f)->first_member; m >= 0 && guard-- > 0;) {
    const int next = block(blocks, m)->next_sibling;
    int members = pool_high_water(components);
    for (int c = block(blocks, m)->first_member; c >= 0 && members-- > 0;) {
      AreaComponent *a = comp(components, c);
      const int after = a->next_member;
      a->owner = -1;
      a->next_member = -1;
      c = after;
    }
    pool_unlink(blocks, m);
    m = next;
  }
  pool_unlink(blocks, f);
  release_rules(horizontal, f);
  release_rules(vertical, f);
}

}  // namespace

extern "C" {

int block_members_by_top(const AnalysisContext *context, RecordPool *blocks, int index, RecordPool *components) {
  if (context == nullptr || context->ops == nullptr || blocks == nullptr || components == nullptr || index < 0) {
    return -1;
  }
  WorkArray<TopIndex> order(context->ops);
  int64_t heights = 0;
  int guard = pool_high_water(components);
  for (int m = block(blocks, index)->first_member; m >= 0 && guard-- > 0; m = comp(components, m)->next_member) {
    const AreaComponent *c = comp(components, m);
    if (!order.push(TopIndex{c->top, static_cast<int16_t>(m)})) return layout_error(LAYOUT_ERR_MEMORY);
    heights += c->bottom - c->top;
  }
  if (order.size() == 0) return 0;
  std::sort(order.begin(), order.end(), [](const TopIndex &x, const TopIndex &y) {
    return x.top != y.top ? x.top < y.top : x.index < y.index;
  });
  LayoutComponent *b = block(blocks, index);
  b->size = clamp16(heights / static_cast<int64_t>(order.size()));
  b->first_member = order[0].index;
  b->last_member = order[order.size() - 1].index;
  for (size_t i = 0; i < order.size(); ++i) {
    comp(components, order[i].index)->next_member = i + 1 < order.size() ? order[i + 1].index : -1;
  }
  return 0;
}

int frame_text_measure(const MemCallbacks *ops, const RecordPool *blocks, int frame, int64_t *out_measure) {
  if (ops == nullptr || blocks == nullptr || frame < 0 || out_measure == nullptr) return -1;
  *out_measure = 0;
  const LayoutComponent f = *block(blocks, frame);
  const int width = f.right - f.left, height = f.bottom - f.top;
  if (width <= 0 || height <= 0) return 0;
  WorkArray<int16_t> leaves(ops);
  WorkArray<int32_t> profile(ops);
  int guard = pool_high_water(blocks);
  for (int m = f.first_member; m >= 0 && guard-- > 0; m = block(blocks, m)->next_sibling) {
    if (!leaves.push(static_cast<int16_t>(m))) return layout_error(LAYOUT_ERR_MEMORY);
  }
  if (!profile.resize(static_cast<size_t>(width))) return layout_error(LAYOUT_ERR_MEMORY);
  std::stable_sort(leaves.begin(), leaves.end(),
                   [&](int16_t x, int16_t y) { return block(blocks, x)->top < block(blocks, y)->top; });
  // The profile: each leaf's span reaches down to the next leaf below it that it touches across.
  for (size_t i = 0; i < leaves.size(); ++i) {
    const LayoutComponent *l = block(blocks, leaves[i]);
    int left = l->left, right = l->right, top = l->top, bottom = l->bottom;
    for (size_t j = i + 1; j < leaves.size(); ++j) {
      const LayoutComponent *n = block(blocks, leaves[j]);
      if (n->top > f.bottom) break;
      if (gap(l->left, l->right, n->left, n->right) != 0) continue;
      const int ul = std::min(l->left, n->left), ur = std::max(l->right, n->right);
      const int ut = std::min(l->top, n->top), ub = std::max(l->bottom, n->bottom);
      bool clear = true;
      for (size_t k = 0; k < leaves.size() && clear; ++k) {
        if (k == i || k == j) continue;
        const LayoutComponent *o = block(blocks, leaves[k]);
        clear = !(o->left < ur && ul < o->right && o->top < ub && ut < o->bottom);
      }
      if (clear && n->top > top) {
        left = ul;
        right = ur;
        bottom = n->top;
      }
      break;
    }
    for (int x = std::max(left, static_cast<int>(f.left)); x < std::min(right, static_cast<int>(f.right)); ++x) {
      profile[x - f.left] += bottom - top;
    }
  }
  // The swings of the profile after its first rise.
  size_t i = 0;
  while (i + 1 < profile.size() && profile[i + 1] >= profile[i]) ++i;
  int64_t sum = 0;
  int direction = -1;
  int32_t low = profile[i], high = profile[i];
  for (size_t j = i + 1; j < profile.size(); ++j) {
    const bool turn = direction < 0 ? profile[j] > profile[j - 1] : profile[j] < profile[j - 1];
    if (turn) {
      sum += static_cast<int64_t>(high - low) * (high - low);
      low = high = profile[j - 1];
      direction = -direction;
    }
    low = std::min(low, profile[j]);
    high = std::max(high, profile[j]);
  }
  if (direction > 0) sum += static_cast<int64_t>(high - low) * (high - low);
  *out_measure = sum / height;
  return 0;
}

int blocks_reanalyse(const AnalysisContext *context, int char_height, RecordPool *blocks, RecordPool *components,
                     RecordPool *horizontal_rules, RecordPool *vertical_rules) {
  if (context == nullptr || context->ops == nullptr || context->settings == nullptr || blocks == nullptr ||
      components == nullptr || horizontal_rules == nullptr || vertical_rules == nullptr) {
    return -1;
  }
  const MemCallbacks *ops = context->ops;
  // 1. The inside of every frame grouped again (note 1).
  WorkArray<int16_t> frames(ops);
  for (int b = pool_first(blocks); b >= 0; b = pool_next(blocks, b)) {
    const LayoutComponent *k = block(blocks, b);
    if (k->type == (BLOCK_TEXT | BLOCK_TABLE | BLOCK_RULED) && k->parent == -1 && !frames.push(static_cast<int16_t>(b))) {
      return layout_error(LAYOUT_ERR_MEMORY);
    }
  }
  for (int16_t f : frames) {
    const LayoutComponent box = *block(blocks, f);
    const int left = box.left - 4, right = box.right + 4, top = box.top - 4, bottom = box.bottom + 4;
    if (layout_find_blocks(context, blocks, components, left, right, top, bottom, char_height, 1, 1) != 0) {
      return layout_error(LAYOUT_ERR_BLOCKS);
    }
    LayoutComponent *frame = block(blocks, f);
    frame->type = static_cast<int16_t>(frame->type | BLOCK_COMPOUND);
    frame->first_member = frame->last_member = -1;
    frame->member_count = 0;
    frame->size = 0;
    int64_t weighted = 0, counts = 0;
    for (int b = pool_first(blocks); b >= 0; b = pool_next(blocks, b)) {
      LayoutComponent *t = block(blocks, b);
      if (t->type != BLOCK_TEXT || t->left < left || t->right > right || t->top < top || t->bottom > bottom) continue;
      frame = block(blocks, f);
      if (frame->last_member < 0) frame->first_member = static_cast<int16_t>(b);
      else block(blocks, frame->last_member)->next_sibling = static_cast<int16_t>(b);
      frame->last_member = static_cast<int16_t>(b);
      ++frame->member_count;
      grow_box(frame, t);
      t->type = BLOCK_TEXT | BLOCK_TABLE | BLOCK_COMPOUND;
      t->parent = f;
      t->next_sibling = -1;
      t->vertical = 0;
      if (block_members_by_top(context, blocks, b, components) != 0) return layout_error(PASS_ERR_MEMBER_ORDER);
      t = block(blocks, b);
      weighted += static_cast<int64_t>(t->member_count) * t->size;
      counts += t->member_count;
    }
    if (counts > 0) block(blocks, f)->size = clamp16(weighted / counts);
  }
  // 2. Frames with few crossings must look like text frames to stay.
  for (int b = pool_first(blocks); b >= 0;) {
    const LayoutComponent k = *block(blocks, b);
    const int next = k.next;
    if (k.type == (BLOCK_TEXT | BLOCK_TABLE | BLOCK_RULED | BLOCK_COMPOUND) && k.parent == -1 && k.sum_pixels < 8) {
      int64_t m = 0;
      if (frame_text_measure(ops, blocks, b, &m) != 0) return layout_error(PASS_ERR_RAGGEDNESS);
      const int64_t h = k.bottom - k.top, area = h * (k.right - k.left), s = k.size;
      const bool keep = h >= 9 * s && 19 * s * m >= area && (17 * s * m >= area || k.member_count >= 16);
      if (!keep) dissolve_frame(blocks, b, components, horizontal_rules, vertical_rules);
    }
    b = next;
  }
  // 3. The rules in order again.
  if (rules_sort(ops, horizontal_rules) != 0 || rules_sort(ops, vertical_rules) != 0) {
    return layout_error(PASS_ERR_RULE_SORT);
  }
  return 0;
}

int blocks_collect_members(const AnalysisContext *context, RecordPool *blocks, RecordPool *components) {
  if (context == nullptr || context->ops == nullptr || blocks == nullptr || components == nullptr) return -1;
  const int16_t kInverse = BLOCK_TEXT | BLOCK_RULED;
  const int16_t kFrame = BLOCK_TEXT | BLOCK_TABLE | BLOCK_RULED | BLOCK_COMPOUND;
  // 1. The components inside each white-on-black area (note 2).
  for (int b = pool_first(blocks); b >= 0; b = pool_next(blocks, b)) {
    if (block(blocks, b)->type != kInverse) continue;
    const LayoutComponent box = *block(blocks, b);
    int last = block(blocks, b)->last_member;
    for (int c = pool_first(components); c >= 0; c = pool_next(components, c)) {
      AreaComponent *a = comp(components, c);
      if (a->owner != -1 || !box_inside(a, &box)) continue;
      a->owner = static_cast<int16_t>(b);
      a->next_member = -1;
      LayoutComponent *k = block(blocks, b);
      if (last < 0) k->first_member = static_cast<int16_t>(c);
      else comp(components, last)->next_member = static_cast<int16_t>(c);
      last = c;
      k->last_member = static_cast<int16_t>(c);
      ++k->member_count;
      k->sum_runs += a->run_count;
      k->sum_splits += a->split_count;
      k->sum_pixels += a->pixel_count;
      k->sum_perimeters += a->perimeter;
    }
    if (block_members_by_top(context, blocks, b, components) != 0) return layout_error(PASS_ERR_MEMBER_ORDER);
  }
  // 2. White-on-black areas just above or below a frame join it.
  for (int f = pool_first(blocks); f >= 0; f = pool_next(blocks, f)) {
    if (block(blocks, f)->type != kFrame || block(blocks, f)->parent != -1) continue;
    for (int a = pool_first(blocks); a >= 0; a = pool_next(blocks, a)) {
      LayoutComponent *area = block(blocks, a);
      LayoutComponent *frame = block(blocks, f);
      if (area->type != kInverse || area->parent != -1 || !aligned(frame, area) ||
          gap(frame->top, frame->bottom, area->top, area->bottom) >= 8) {
        continue;
      }
      grow_box(frame, area);
      area->type = kFrame;
      push_member(blocks, f, a);
    }
  }
  // 3. Frames just above or below one another and aligned are one frame.
  for (bool merged = true; merged;) {
    merged = false;
    for (int x = pool_first(blocks); x >= 0; x = pool_next(blocks, x)) {
      if (block(blocks, x)->type != kFrame || block(blocks, x)->parent != -1) continue;
      for (int y = pool_next(blocks, x); y >= 0;) {
        const int next = pool_next(blocks, y);
        LayoutComponent *first = block(blocks, x);
        const LayoutComponent *second = block(blocks, y);
        if (second->type == kFrame && second->parent == -1 && aligned(first, second) &&
            gap(first->top, first->bottom, second->top, second->bottom) < 8) {
          grow_box(first, second);
          int guard = pool_high_water(blocks);
          for (int m = second->first_member; m >= 0 && guard-- > 0;) {
            const int after = block(blocks, m)->next_sibling;
            push_member(blocks, x, m);
            m = after;
          }
          pool_unlink(blocks, y);
          merged = true;
        }
        y = next;
      }
    }
  }
  return 0;
}

int blocks_drop_stray_marks(RecordPool *blocks, RecordPool *components) {
  if (blocks == nullptr || components == nullptr) return -1;
  const int live_blocks = pool_high_water(blocks);
  for (int b = pool_first(blocks); b >= 0; b = pool_next(blocks, b)) {
    const LayoutComponent *k = block(blocks, b);
    if ((k->type & BLOCK_TABLE) && k->parent == -1) continue;
    // The chain must be as long as the block says.
    int length = 0;
    int guard = pool_high_water(components);
    for (int m = k->first_member; m >= 0 && guard-- > 0; m = comp(components, m)->next_member) ++length;
    if (guard < 0 || length != k->member_count) return -1;
    const int parent = k->parent;
    int previous = -1;
    for (int m = k->first_member; m >= 0;) {
      AreaComponent *c = comp(components, m);
      const int next = c->next_member;
      if (c->component_class == COMPONENT_ATTACHED) {
        const int base = c->attached_to;
        if (base < 0) return -1;
        const int owner = comp(components, base)->owner;
        const bool sibling = owner >= 0 && owner < live_blocks && parent != -1 && block(blocks, owner)->parent == parent;
        if (owner < 0 || (owner != b && !sibling)) {
          // Note 3: the mark cannot follow its base.
          LayoutComponent *kb = block(blocks, b);
          if (previous < 0) kb->first_member = static_cast<int16_t>(next);
          else comp(components, previous)->next_member = static_cast<int16_t>(next);
          if (kb->last_member == m) kb->last_member = static_cast<int16_t>(previous);
          --kb->member_count;
          pool_unlink(components, m);
          comp(components, base)->component_class = COMPONENT_ORDINARY;
          m = next;
          continue;
        }
      }
      previous = m;
      m = next;
    }
  }
  return 0;
}

}  // extern "C"
