/*
 * component_filters.cpp: filters, grouping and estimates over the components of an area.
 *
 *   layout_remove_nested_components, layout_classify_components, layout_drop_dotted_rules,
 *   layout_merge_close_boxes,
 *   pool_sort_by_bottom, components_group_near, components_group_boxes, components_group_small,
 *   components_group_samples, group_add_member, group_add_member_last, layout_char_height,
 *   layout_scan_region_rows
 *
 * Notes
 *  1. Gaps between boxes are signed: the distance between the two ranges, negative when they
 *     overlap. "Within a across and b down or up" means a horizontal gap below a and a vertical
 *     gap below b.
 *  2. Grouping takes the components in store order. A component is tested against each group's
 *     box and then (except for box grouping) against the group's members in chain order (by top)
 *     until a member lies more than b below it. The first group it is near takes it; every
 *     further group it is near is merged into that one (the two member chains are merged by top,
 *     the first group's members first on ties).
 *  3. Noise: a group is noise when its pixels are too few for its size or for its forks and
 *     boundary (thin, branched or speckled ink), by the fixed rules of layout_classify_components.
 *  4. Typical height: three means, the second and third keeping only the items near the one
 *     before, so that specks and tall pictures weigh little.
 *  5. Row scan: components are visited in store order; each unowned one with more than 8 pixels
 *     inside the rectangle opens a provisional line and gathers, pass after pass, the unowned
 *     components that share its middle row and lie close enough across, unless a column gutter
 *     lies between them (column_gutters.h).
 *  6. Dotted rules: a row of at least 12 dots (both sides at most a fiftieth of an inch, at
 *     least 3 pixels), each within four dot sizes of the one before and on the same row (middles
 *     within a pixel), is a dotted rule drawn under table rows or as a leader; its dots are noise,
 *     so that they neither become accents of the letters above and below nor join their lines.
 *     They are found before the noise groups: at 150 dpi a rule lies within the 8 pixels of the
 *     grouping from the rows above and below it, and its hundreds of one-pixel forks would make
 *     the whole table one noise group; marked first, the dots stay out of the groups.
 *  7. Thin ink alone (pixels under two fifths of the boundary) does not make a band of text
 *     noise: a group at least four times as wide as it is high, of at least 16 pieces. Small
 *     print in light toner (7 points at 200 dpi) has strokes of one pixel, and its lines lie
 *     within the grouping distance of each other, so two or three lines form one group whose
 *     ink is all boundary; taken for noise, whole lines of a text zone were lost. Specks and
 *     pictures stay noise by the other rules, or are not bands of pieces.
 *  8. Specks (components of one or two pixels: the flipped pixels of a noisy scan) lie within the
 *     grouping distance of the letters around them. A word that stands apart from the lines
 *     above and below (the last word of a paragraph's longest line) forms a group of its own with
 *     the specks around it, and their many small outlines made the word noise: the word was lost
 *     from its zone. A group found to be noise is judged again without its specks; when the rest
 *     passes, only the specks are noise.
 */
#include "engine/layout/area_components.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <new>
#include <vector>

#include "engine/layout/column_gutters.h"
#include "engine/layout/layout_errors.h"
#include "engine/layout/layout_util.h"

using layout_internal::clamp16;
using layout_internal::gap;
using layout_internal::pool32_free;
using layout_internal::pool_free;
using layout_internal::rec;
using layout_internal::signed_gap;
using layout_internal::WorkArray;

namespace {

enum GroupKind { kNear, kBoxes, kSmall, kSamples };

struct GroupRule {
  GroupKind kind;
  int a, b;
  int n, h, w;
};

bool takes(const GroupRule &rule, const AreaComponent *c) {
  const int h = c->bottom - c->top, w = c->right - c->left;
  switch (rule.kind) {
    case kNear:
      return c->component_class != COMPONENT_NOISE;
    case kBoxes:
      return true;
    case kSmall:
      return c->pixel_count < rule.n || (h < rule.h && w < rule.w);
    case kSamples:
      return c->component_class == COMPONENT_ORDINARY && h < rule.h && w < rule.w;
  }
  return false;
}

bool near_box(const AreaComponent *c, int left, int right, int top, int bottom, int a, int b) {
  return signed_gap(c->left, c->right, left, right) < a && signed_gap(c->top, c->bottom, top, bottom) < b;
}

void add_measures(LayoutComponent *g, const AreaComponent *c) {
  g->sum_runs += c->run_count;
  g->sum_splits += c->split_count;
  g->sum_pixels += c->pixel_count;
  g->sum_perimeters += c->perimeter;
}

void widen(LayoutComponent *g, const AreaComponent *c) {
  g->left = std::min(g->left, c->left);
  g->right = std::max(g->right, c->right);
  g->top = std::min(g->top, c->top);
  g->bottom = std::max(g->bottom, c->bottom);
}

// Merges group `from` into group `into` (note 2) and releases `from`.
void merge_groups(RecordPool *groups, int into, int from, RecordPool *components) {
  LayoutComponent *g = rec<LayoutComponent>(groups, into);
  LayoutComponent *o = rec<LayoutComponent>(groups, from);
  for (int m = o->first_member; m >= 0; m = rec<AreaComponent>(components, m)->next_member) {
    rec<AreaComponent>(components, m)->owner = static_cast<int16_t>(into);
  }
  int a = g->first_member, b = o->first_member;
  int head = -1, tail = -1;
  auto append = [&](int m) {
    if (tail >= 0) rec<AreaComponent>(components, tail)->next_member = static_cast<int16_t>(m);
    else head = m;
    tail = m;
  };
  while (a >= 0 || b >= 0) {
    if (b < 0 || (a >= 0 && rec<AreaComponent>(components, a)->top <= rec<AreaComponent>(components, b)->top)) {
      const int next = rec<AreaComponent>(components, a)->next_member;
      append(a);
      a = next;
    } else {
      const int next = rec<AreaComponent>(components, b)->next_member;
      append(b);
      b = next;
    }
  }
  if (tail >= 0) rec<AreaComponent>(components, tail)->next_member = -1;
  g->first_member = static_cast<int16_t>(head);
  g->last_member = static_cast<int16_t>(tail);
  g->member_count = clamp16(static_cast<long>(g->member_count) + o->member_count);
  g->left = std::min(g->left, o->left);
  g->right = std::max(g->right, o->right);
  g->top = std::min(g->top, o->top);
  g->bottom = std::max(g->bottom, o->bottom);
  g->sum_runs += o->sum_runs;
  g->sum_splits += o->sum_splits;
  g->sum_pixels += o->sum_pixels;
  g->sum_perimeters += o->sum_perimeters;
  pool_unlink(groups, from);
}

// A live group's box, copied out of its record so that the scan over the groups reads one small
// array instead of fetching every record from the pool.
struct GroupBox {
  int id;
  int left, right, top, bottom;
  bool below;  // b or more below a component, while the components come by bottom
};

GroupBox box_of(const RecordPool *groups, int g) {
  const LayoutComponent *grp = rec<LayoutComponent>(groups, g);
  return GroupBox{g, grp->left, grp->right, grp->top, grp->bottom, false};
}

RecordPool *group_components(const MemCallbacks *ops, RecordPool *components, const GroupRule &rule) {
  if (ops == nullptr || components == nullptr) return nullptr;
  RecordPool *groups = pool_create(ops, LAYOUT_POOL_GROWTH, sizeof(LayoutComponent));
  if (groups == nullptr) {
    layout_error(LAYOUT_ERR_POOL);
    return nullptr;
  }
  // The live groups in store order (new groups go to the end, merged ones leave); id -1 marks a
  // group merged away, dropped from the list now and then. While the components come bottom
  // first (as pool_sort_by_bottom leaves them), a group lying b or more below one is near none of
  // the later ones, so its box never changes again and the scan passes it by; a component with a
  // greater bottom ends that.
  std::vector<GroupBox> live;
  try {
    // Never more groups than components: reserved once, so no push below can throw.
    live.reserve(static_cast<size_t>(std::max(pool_count(components), 0)));
  } catch (const std::bad_alloc &) {
    pool_free(groups);
    layout_error(LAYOUT_ERR_POOL);
    return nullptr;
  }
  size_t dead = 0;
  // The live groups before `start` are all merged away or below: the scan begins after them.
  size_t start = 0;
  bool by_bottom = true;
  int last_bottom = INT_MAX;
  for (int c = pool_first(components); c >= 0; c = pool_next(components, c)) {
    const AreaComponent *comp = rec<AreaComponent>(components, c);
    if (!takes(rule, comp)) continue;
    if (by_bottom && comp->bottom > last_bottom) {
      by_bottom = false;
      for (GroupBox &box : live) box.below = false;
      start = 0;
    }
    last_bottom = comp->bottom;
    int target = -1;
    size_t target_at = 0;
    for (size_t k = start; k < live.size(); ++k) {
      GroupBox &box = live[k];
      if (box.id < 0 || box.below) continue;
      if (by_bottom && box.top - comp->bottom >= rule.b) {
        box.below = true;
        continue;
      }
      const int g = box.id;
      bool is_near = near_box(comp, box.left, box.right, box.top, box.bottom, rule.a, rule.b);
      if (is_near && rule.kind != kBoxes) {
        is_near = false;
        for (int m = rec<LayoutComponent>(groups, g)->first_member; m >= 0;) {
          const AreaComponent *mem = rec<AreaComponent>(components, m);
          if (mem->top - comp->bottom > rule.b) break;
          if (m != c && near_box(comp, mem->left, mem->right, mem->top, mem->bottom, rule.a, rule.b)) {
            is_near = true;
            break;
          }
          m = mem->next_member;
        }
      }
      if (is_near) {
        if (target < 0) {
          group_add_member(groups, g, components, c);
          target = g;
          target_at = k;
          live[k] = box_of(groups, g);
        } else if (g != target) {
          merge_groups(groups, target, g, components);
          live[target_at] = box_of(groups, target);
          live[k].id = -1;
          ++dead;
        }
      }
    }
    if (dead > 64 && dead * 2 > live.size()) {
      live.erase(std::remove_if(live.begin(), live.end(), [](const GroupBox &b) { return b.id < 0; }), live.end());
      dead = 0;
      start = 0;
    }
    while (start < live.size() && (live[start].id < 0 || live[start].below)) ++start;
    if (target < 0) {
      const int g = pool_take(groups, POOL_APPEND);
      if (g < 0) {
        pool_free(groups);
        layout_error(LAYOUT_ERR_RECORD);
        return nullptr;
      }
      LayoutComponent *grp = rec<LayoutComponent>(groups, g);
      AreaComponent *cc = rec<AreaComponent>(components, c);
      const int16_t prev = grp->prev, next = grp->next;
      *grp = LayoutComponent{};
      grp->prev = prev;
      grp->next = next;
      grp->left = cc->left;
      grp->right = cc->right;
      grp->top = cc->top;
      grp->bottom = cc->bottom;
      add_measures(grp, cc);
      grp->first_member = grp->last_member = static_cast<int16_t>(c);
      grp->parent = grp->next_sibling = -1;
      grp->member_count = 1;
      cc->owner = static_cast<int16_t>(g);
      cc->next_member = -1;
      live.push_back(box_of(groups, g));
    }
  }
  return groups;
}

void reset_links(RecordPool *components) {
  for (int c = pool_first(components); c >= 0; c = pool_next(components, c)) {
    AreaComponent *a = rec<AreaComponent>(components, c);
    a->owner = -1;
    a->next_member = -1;
  }
}

inline int height_of(const AreaComponent *c) { return c->bottom - c->top; }
inline int width_of(const AreaComponent *c) { return c->right - c->left; }

}  // namespace

extern "C" {

void group_add_member(RecordPool *groups, int group, RecordPool *components, int component) {
  if (groups == nullptr || components == nullptr || group < 0 || component < 0) return;
  LayoutComponent *g = rec<LayoutComponent>(groups, group);
  AreaComponent *c = rec<AreaComponent>(components, component);
  int prev = -1;
  int m = g->first_member;
  while (m >= 0 && rec<AreaComponent>(components, m)->top <= c->top) {
    prev = m;
    m = rec<AreaComponent>(components, m)->next_member;
  }
  c->next_member = static_cast<int16_t>(m);
  if (prev >= 0) rec<AreaComponent>(components, prev)->next_member = static_cast<int16_t>(component);
  else g->first_member = static_cast<int16_t>(component);
  if (m < 0) g->last_member = static_cast<int16_t>(component);
  if (g->member_count == 0) {
    g->left = c->left;
    g->right = c->right;
    g->top = c->top;
    g->bottom = c->bottom;
  } else {
    widen(g, c);
  }
  add_measures(g, c);
  g->member_count = clamp16(static_cast<long>(g->member_count) + 1);
  c->owner = static_cast<int16_t>(group);
}

void group_add_member_last(RecordPool *groups, int group, RecordPool *components, int component) {
  if (groups == nullptr || components == nullptr || group < 0 || component < 0) return;
  LayoutComponent *g = rec<LayoutComponent>(groups, group);
  AreaComponent *c = rec<AreaComponent>(components, component);
  c->next_member = -1;
  if (g->last_member >= 0 && g->member_count > 0) {
    rec<AreaComponent>(components, g->last_member)->next_member = static_cast<int16_t>(component);
  } else {
    g->first_member = static_cast<int16_t>(component);
  }
  g->last_member = static_cast<int16_t>(component);
  if (g->member_count == 0) {
    g->left = c->left;
    g->right = c->right;
    g->top = c->top;
    g->bottom = c->bottom;
  } else {
    widen(g, c);
  }
  add_measures(g, c);
  g->member_count = clamp16(static_cast<long>(g->member_count) + 1);
  c->owner = static_cast<int16_t>(group);
}

RecordPool *components_group_near(const MemCallbacks *ops, RecordPool *components, int a, int b) {
  return group_components(ops, components, GroupRule{kNear, a, b, 0, 0, 0});
}

RecordPool *components_group_boxes(const MemCallbacks *ops, RecordPool *components, int a, int b) {
  return group_components(ops, components, GroupRule{kBoxes, a, b, 0, 0, 0});
}

RecordPool *components_group_small(const MemCallbacks *ops, RecordPool *components, int n, int h, int w, int a,
                                   int b) {
  return group_components(ops, components, GroupRule{kSmall, a, b, n, h, w});
}

RecordPool *components_group_samples(const MemCallbacks *ops, RecordPool *components, int a, int b, int h, int w) {
  return group_components(ops, components, GroupRule{kSamples, a, b, 0, h, w});
}

int layout_remove_nested_components(const AnalysisContext *context, int parity, RecordPool *components,
                                    const RecordPool *mask_blocks) {
  if (context == nullptr || context->settings == nullptr || components == nullptr) return -1;
  const AnalysisSettings *s = context->settings;
  // 1. Components that hold a whole picture-mask block.
  if (mask_blocks != nullptr) {
    for (int k = pool_first(mask_blocks); k >= 0; k = pool_next(mask_blocks, k)) {
      const AreaComponent *blk = rec<AreaComponent>(mask_blocks, k);
      for (int c = pool_first(components); c >= 0;) {
        const AreaComponent *a = rec<AreaComponent>(components, c);
        const int next = a->next;
        if (a->bottom <= blk->top) break;
        if (a->left <= blk->left && blk->right <= a->right && a->top <= blk->top && blk->bottom <= a->bottom) {
          pool_unlink(components, c);
        }
        c = next;
      }
    }
  }
  // Along the text (the component's length) and across it, by parity.
  auto across = [parity](const AreaComponent *c) { return parity == 0 ? height_of(c) : width_of(c); };
  auto along = [parity](const AreaComponent *c) { return parity == 0 ? width_of(c) : height_of(c); };
  // 2. Oversized, then tall and thin.
  for (int c = pool_first(components); c >= 0;) {
    const AreaComponent *a = rec<AreaComponent>(components, c);
    const int next = a->next;
    if (across(a) > s->max_char_size) pool_unlink(components, c);
    c = next;
  }
  for (int c = pool_first(components); c >= 0;) {
    const AreaComponent *a = rec<AreaComponent>(components, c);
    const int next = a->next;
    if (across(a) > 128 && along(a) * 16 < across(a)) pool_unlink(components, c);
    c = next;
  }
  // 3. Frame-like components: many enclosed components of more than 8.
  for (int c = pool_first(components); c >= 0;) {
    const AreaComponent *a = rec<AreaComponent>(components, c);
    const int next = a->next;
    const int64_t big = across(a), small = along(a);
    bool remove = false;
    if (big > 32) {
      int64_t i = 0, l = 0;
      for (int o = next; o >= 0 && !remove; o = pool_next(components, o)) {
        const AreaComponent *b = rec<AreaComponent>(components, o);
        if (b->bottom <= a->top) break;
        if (b->left >= a->left && b->right <= a->right && b->top >= a->top && b->bottom <= a->bottom &&
            across(b) > 8) {
          ++i;
          l += across(b);
          remove = (i > s->enclosed_limit && 3 * l < big * i) || (i > 8 && 4 * small < big * i);
        }
      }
    }
    if (remove) pool_unlink(components, c);
    c = next;
  }
  return 0;
}

int layout_drop_dotted_rules(const AnalysisContext *context, RecordPool *components, int resolution) {
  if (context == nullptr || context->ops == nullptr || components == nullptr) return -1;
  if (components->storage == nullptr) return layout_error(LAYOUT_ERR_NO_STORAGE);
  // Note 6: the dots, by left.
  const int most = std::max(3, resolution / 50);
  WorkArray<int16_t> dots(context->ops);
  for (int c = pool_first(components); c >= 0; c = pool_next(components, c)) {
    const AreaComponent *a = rec<AreaComponent>(components, c);
    if (a->component_class != COMPONENT_ORDINARY || a->right - a->left > most || a->bottom - a->top > most) continue;
    if (!dots.push(static_cast<int16_t>(c))) return layout_error(LAYOUT_ERR_MEMORY);
  }
  std::sort(dots.begin(), dots.end(), [&](int16_t x, int16_t y) {
    return rec<AreaComponent>(components, x)->left < rec<AreaComponent>(components, y)->left;
  });
  WorkArray<uint8_t> taken(context->ops);
  WorkArray<int16_t> chain(context->ops);
  if (!taken.resize(dots.size())) return layout_error(LAYOUT_ERR_MEMORY);
  for (size_t i = 0; i < dots.size(); ++i) {
    if (taken[i] != 0) continue;
    chain.clear();
    size_t at = i;
    bool ok = chain.push(static_cast<int16_t>(i));
    while (ok) {
      const AreaComponent *d = rec<AreaComponent>(components, dots[at]);
      const int middle = d->top + d->bottom;
      size_t next = dots.size();
      for (size_t j = at + 1; j < dots.size(); ++j) {
        const AreaComponent *e = rec<AreaComponent>(components, dots[j]);
        if (e->left > d->right + 4 * most) break;
        if (taken[j] == 0 && e->left >= d->right && std::abs(e->top + e->bottom - middle) <= 2) {
          next = j;
          break;
        }
      }
      if (next == dots.size()) break;
      ok = chain.push(static_cast<int16_t>(next));
      at = next;
    }
    if (!ok) return layout_error(LAYOUT_ERR_MEMORY);
    if (chain.size() < 12) continue;
    for (int16_t k : chain) {
      taken[static_cast<size_t>(k)] = 1;
      rec<AreaComponent>(components, dots[static_cast<size_t>(k)])->component_class = COMPONENT_NOISE;
    }
  }
  return 0;
}

// Note 7: the pieces a band of text must hold to be kept from the thin-ink noise rule.
constexpr int kTextBandMembers = 16;
// Note 8: components of at most this many pixels are specks.
constexpr int kSpeckPixels = 2;

// The measures of a group, whole or without its specks (note 8).
struct GroupMeasures {
  int64_t pixels = 0, splits = 0, perimeters = 0;
  int left = INT_MAX, right = INT_MIN, top = INT_MAX, bottom = INT_MIN, members = 0;
  void add(const AreaComponent *c) {
    pixels += c->pixel_count;
    splits += c->split_count;
    perimeters += c->perimeter;
    left = std::min<int>(left, c->left);
    right = std::max<int>(right, c->right);
    top = std::min<int>(top, c->top);
    bottom = std::max<int>(bottom, c->bottom);
    ++members;
  }
};

// Note 3: the fixed rules.
bool group_is_noise(const GroupMeasures &g, bool asian) {
  const int64_t b = g.pixels, c = g.splits, p = g.perimeters;
  const int64_t h = g.bottom - g.top, w = g.right - g.left;
  const int64_t d = c * (asian ? 12 : 16);
  // Note 7: a band of many character pieces is text, however thin its strokes.
  const bool band = w >= 4 * h && g.members >= kTextBandMembers;
  bool noise = b < 5 || b < 4 * c || (b < 2 * h && h > 128) || (b > 40 && 2 * b < d && 3 * b < p) ||
               (!band && w > 32 && h > 32 && b < d && 5 * b < 2 * p) || (w > 32 && h > 32 && 6 * b < p + 36 * c);
  if (asian) noise = noise || b < 6 || (w < 4 && h < 4);
  return noise;
}

int layout_classify_components(const AnalysisContext *context, RecordPool *components) {
  if (context == nullptr || context->settings == nullptr || components == nullptr) return -1;
  const bool asian = context->settings->asian_path == 1;
  RecordPool *groups = components_group_near(context->ops, components, 8, 8);
  if (groups == nullptr) return layout_error(LAYOUT_ERR_GROUPING);
  for (int g = pool_first(groups); g >= 0; g = pool_next(groups, g)) {
    const LayoutComponent *grp = rec<LayoutComponent>(groups, g);
    GroupMeasures whole;
    whole.pixels = grp->sum_pixels;
    whole.splits = grp->sum_splits;
    whole.perimeters = grp->sum_perimeters;
    whole.left = grp->left;
    whole.right = grp->right;
    whole.top = grp->top;
    whole.bottom = grp->bottom;
    whole.members = grp->member_count;
    if (!group_is_noise(whole, asian)) continue;
    // Note 8: judged again without its specks, the group may keep the rest.
    GroupMeasures rest;
    for (int m = grp->first_member; m >= 0; m = rec<AreaComponent>(components, m)->next_member) {
      const AreaComponent *a = rec<AreaComponent>(components, m);
      if (a->pixel_count > kSpeckPixels) rest.add(a);
    }
    const bool specks_only = rest.members > 0 && rest.members < whole.members && !group_is_noise(rest, asian);
    for (int m = grp->first_member; m >= 0; m = rec<AreaComponent>(components, m)->next_member) {
      AreaComponent *a = rec<AreaComponent>(components, m);
      if (!specks_only || a->pixel_count <= kSpeckPixels) a->component_class = COMPONENT_NOISE;
    }
  }
  pool_free(groups);
  if (asian) {
    reset_links(components);
    groups = components_group_small(context->ops, components, 16, 12, 12, 12, 12);
    if (groups == nullptr) {
      layout_error(LAYOUT_ERR_GROUPING);
      return layout_error(LAYOUT_ERR_SMALL_GROUPS);
    }
    for (int g = pool_first(groups); g >= 0; g = pool_next(groups, g)) {
      const LayoutComponent *grp = rec<LayoutComponent>(groups, g);
      if (grp->member_count <= 8) continue;
      for (int m = grp->first_member; m >= 0; m = rec<AreaComponent>(components, m)->next_member) {
        rec<AreaComponent>(components, m)->component_class = COMPONENT_NOISE;
      }
    }
    pool_free(groups);
  }
  reset_links(components);
  return 0;
}

void layout_merge_close_boxes(RecordPool *components, int a, int b) {
  if (components == nullptr) return;
  bool merged = true;
  while (merged) {
    merged = false;
    for (int c = pool_first(components); c >= 0; c = pool_next(components, c)) {
      if (rec<AreaComponent>(components, c)->component_class != COMPONENT_ORDINARY) continue;
      for (int x = pool_next(components, c); x >= 0;) {
        AreaComponent *cc = rec<AreaComponent>(components, c);
        const AreaComponent *xx = rec<AreaComponent>(components, x);
        if (cc->top - xx->bottom >= b) break;
        const int next = xx->next;
        if (xx->component_class == COMPONENT_ORDINARY && signed_gap(cc->left, cc->right, xx->left, xx->right) < a) {
          cc->left = std::min(cc->left, xx->left);
          cc->right = std::max(cc->right, xx->right);
          cc->top = std::min(cc->top, xx->top);
          cc->bottom = std::max(cc->bottom, xx->bottom);
          cc->run_count = clamp16(static_cast<long>(cc->run_count) + xx->run_count);
          cc->split_count = clamp16(static_cast<long>(cc->split_count) + xx->split_count);
          cc->pixel_count = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(cc->pixel_count) + xx->pixel_count, INT32_MAX));
          cc->perimeter = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(cc->perimeter) + xx->perimeter, INT32_MAX));
          pool_unlink(components, x);
          merged = true;
        }
        x = next;
      }
    }
  }
}

int pool_sort_by_bottom(const MemCallbacks *ops, RecordPool *components) {
  if (ops == nullptr || components == nullptr) return -1;
  WorkArray<int16_t> order(ops);
  for (int c = pool_first(components); c >= 0; c = pool_next(components, c)) {
    if (!order.push(static_cast<int16_t>(c))) return layout_error(LAYOUT_ERR_MEMORY);
  }
  std::stable_sort(order.begin(), order.end(), [&](int16_t x, int16_t y) {
    return rec<AreaComponent>(components, x)->bottom > rec<AreaComponent>(components, y)->bottom;
  });
  pool_clear(components);
  for (int16_t c : order) {
    pool_append(components, c);
    rec<AreaComponent>(components, c)->owner = -1;
  }
  return 0;
}

int layout_char_height(const AnalysisContext *context, RecordPool *components, int left, int right, int top,
                       int bottom, int *out_height) {
  if (context == nullptr || context->settings == nullptr || components == nullptr || out_height == nullptr) return -1;
  RecordPool *groups = components_group_boxes(context->ops, components, 4, 4);
  if (groups == nullptr) return -1;
  WorkArray<int32_t> items(context->ops);
  bool ok = true;
  for (int g = pool_first(groups); g >= 0 && ok; g = pool_next(groups, g)) {
    const LayoutComponent *grp = rec<LayoutComponent>(groups, g);
    const int gh = grp->bottom - grp->top, gw = grp->right - grp->left;
    if (gh > 40 || gw > 40) {
      for (int m = grp->first_member; m >= 0 && ok; m = rec<AreaComponent>(components, m)->next_member) {
        const AreaComponent *c = rec<AreaComponent>(components, m);
        const bool inside = c->left >= left && c->right <= right && c->top >= top && c->bottom <= bottom;
        if (inside && (width_of(c) > 4 || height_of(c) > 4)) ok = items.push(height_of(c));
      }
    } else if (gw > 4 || gh > 4) {
      ok = items.push(gh);
    }
  }
  pool_free(groups);
  reset_links(components);
  if (!ok) return layout_error(LAYOUT_ERR_MEMORY);
  // Note 4: three means.
  auto mean_of = [&](auto keep, int fallback) {
    int64_t sum = 0, n = 0;
    for (int32_t h : items) {
      if (keep(h)) {
        sum += h;
        ++n;
      }
    }
    return n > 0 ? static_cast<int>(sum / n) : fallback;
  };
  const int h1 = mean_of([](int32_t) { return true; }, 0);
  const int h2 = mean_of([&](int32_t h) { return h1 < 2 * h; }, h1);
  const int h3 = mean_of([&](int32_t h) { return h2 < 2 * h && h < 2 * h2; }, h2);
  const int least = context->settings->asian_path == 1 ? 30 : 16;
  *out_height = std::max(h3, least);
  return 0;
}

RecordPool *layout_scan_region_rows(const AnalysisContext *context, RecordPool *components, int left, int right,
                                    int top, int bottom, int size, int p, int q) {
  if (context == nullptr || context->ops == nullptr || components == nullptr) return nullptr;
  if (components->storage == nullptr) {
    layout_error(LAYOUT_ERR_NO_STORAGE);
    return nullptr;
  }
  WorkArray<int16_t> order(context->ops);
  for (int c = pool_first(components); c >= 0; c = pool_next(components, c)) {
    const AreaComponent *a = rec<AreaComponent>(components, c);
    if (a->owner != -1 || a->pixel_count <= 8) continue;
    if (a->left < left || a->right > right || a->top < top || a->bottom > bottom) continue;
    if (!order.push(static_cast<int16_t>(c))) {
      layout_error(LAYOUT_ERR_MEMORY);
      return nullptr;
    }
  }
  RecordPool *lines = pool_create(context->ops, LAYOUT_POOL_GROWTH, sizeof(TextLine));
  if (lines == nullptr) {
    layout_error(LAYOUT_ERR_POOL);
    return nullptr;
  }
  // The rows spanned by the components from each place in the order on: the least top (or
  // bottom) and the greatest bottom (or top) of the rest. A component shares a line's middle row
  // only where its rows and the line's overlap, so a pass over the rest ends as soon as none of
  // them reaches the line's rows: it would add nothing, and the line stays as it is.
  const size_t n = order.size();
  WorkArray<int16_t> rest_low(context->ops), rest_high(context->ops);
  if (!rest_low.resize(n + 1) || !rest_high.resize(n + 1)) {
    pool_free(lines);
    layout_error(LAYOUT_ERR_MEMORY);
    return nullptr;
  }
  rest_low[n] = INT16_MAX;
  rest_high[n] = INT16_MIN;
  for (size_t j = n; j-- > 0;) {
    const AreaComponent *a = rec<AreaComponent>(components, order[j]);
    rest_low[j] = std::min<int16_t>(rest_low[j + 1], std::min(a->top, a->bottom));
    rest_high[j] = std::max<int16_t>(rest_high[j + 1], std::max(a->top, a->bottom));
  }
  const int64_t limit = static_cast<int64_t>(size) * p;
  layout_internal::GutterIndex gutters(context->ops, components);
  for (size_t i = 0; i < order.size(); ++i) {
    const int c = order[i];
    if (rec<AreaComponent>(components, c)->owner != -1) continue;
    const int l = pool_take(lines, POOL_APPEND);
    if (l < 0) {
      pool_free(lines);
      layout_error(LAYOUT_ERR_RECORD);
      return nullptr;
    }
    TextLine *line = rec<TextLine>(lines, l);
    AreaComponent *first = rec<AreaComponent>(components, c);
    const int16_t lp = line->prev, ln = line->next;
    *line = TextLine{};
    line->prev = lp;
    line->next = ln;
    line->left = first->left;
    line->right = first->right;
    line->top = first->top;
    line->bottom = first->bottom;
    line->typical_height = clamp16(size);
    line->largest_height = clamp16(height_of(first));
    line->sum_runs = first->run_count;
    line->sum_splits = first->split_count;
    line->sum_pixels = first->pixel_count;
    line->sum_perimeters = first->perimeter;
    line->block = -1;
    line->first_member = line->last_member = static_cast<int16_t>(c);
    line->prev_line = line->next_line = -1;
    line->member_count = 1;
    first->owner = static_cast<int16_t>(l);
    first->next_member = -1;
    bool added = true;
    while (added) {
      added = false;
      for (size_t j = i + 1; j < n; ++j) {
        TextLine *ln2 = rec<TextLine>(lines, l);
        if (rest_low[j] >= std::max(ln2->top, ln2->bottom) || rest_high[j] <= std::min(ln2->top, ln2->bottom)) break;
        AreaComponent *a = rec<AreaComponent>(components, order[j]);
        if (a->owner != -1) continue;
        const int cm = (a->top + a->bottom) / 2, lm = (ln2->top + ln2->bottom) / 2;
        const bool shares = (ln2->top < cm && cm < ln2->bottom) || (a->top < lm && lm < a->bottom);
        if (!shares) continue;
        const int g = gap(a->left, a->right, ln2->left, ln2->right);
        if (static_cast<int64_t>(q) * g >= limit) continue;
        if (g > 0 && gutters.gutter(size, {ln2->left, ln2->right, ln2->top, ln2->bottom},
                                    {a->left, a->right, a->top, a->bottom}) != 0) {
          continue;  // a column gutter lies between them
        }
        rec<AreaComponent>(components, ln2->last_member)->next_member = order[j];
        ln2->last_member = order[j];
        a->next_member = -1;
        a->owner = static_cast<int16_t>(l);
        ln2->left = std::min(ln2->left, a->left);
        ln2->right = std::max(ln2->right, a->right);
        ln2->top = std::min(ln2->top, a->top);
        ln2->bottom = std::max(ln2->bottom, a->bottom);
        ln2->largest_height = std::max<int16_t>(ln2->largest_height, clamp16(height_of(a)));
        ln2->sum_runs = clamp16(static_cast<long>(ln2->sum_runs) + a->run_count);
        ln2->sum_splits = clamp16(static_cast<long>(ln2->sum_splits) + a->split_count);
        ln2->sum_pixels += a->pixel_count;
        ln2->sum_perimeters += a->perimeter;
        ln2->member_count = clamp16(static_cast<long>(ln2->member_count) + 1);
        added = true;
      }
    }
  }
  // The lines ordered by top.
  WorkArray<int16_t> by_top(context->ops);
  for (int l = pool_first(lines); l >= 0; l = pool_next(lines, l)) {
    if (!by_top.push(static_cast<int16_t>(l))) {
      pool_free(lines);
      layout_error(LAYOUT_ERR_MEMORY);
      layout_error(LAYOUT_ERR_LINE_SORT);
      return nullptr;
    }
  }
  std::stable_sort(by_top.begin(), by_top.end(),
                   [&](int16_t x, int16_t y) { return rec<TextLine>(lines, x)->top < rec<TextLine>(lines, y)->top; });
  pool_clear(lines);
  for (int16_t l : by_top) pool_append(lines, l);
  return lines;
}

}  // extern "C"
