/*
 * table_groups.cpp: tables printed without a full grid, found among the text blocks of an area.
 *
 *   layout_find_table_groups, table_group_raggedness, rules_sort_by_owner
 *   Internals: pairing, raggedness, table groups and their row labels (take_row_labels)
 *
 * Notes
 *  1. Pairing: the two nearest free blocks (text blocks narrower than 1024 or pairing nodes) are
 *     joined under a new pairing node, until no pair is left; a pair is skipped when a third free
 *     block overlaps or touches the box of the two. Only when no pair is found does a second scan
 *     admit wide text blocks, with only blocks other than text and nodes counting as intruders.
 *     The distance of two blocks is their horizontal gap plus how far the later one starts below
 *     the earlier (their vertical gap when it starts higher); the scan of later blocks stops 128
 *     rows below, or below the best distance found so far. A node is placed before its first
 *     member, so that a node always comes before its members in pool order.
 *  2. Raggedness of a node: every text block of its subtree adds, over its columns, the rows from
 *     its top down to the next text block of the subtree below it in its column (when no other text
 *     block lies in between); a table's column gutters make the profile rise and fall. The squares
 *     of the swings of the profile (after its first rise) divided by the node's height measure it.
 *  3. A node becomes a table group when it is at least nine character sizes high and ragged for its
 *     area (v x s x 19 >= A) and either very ragged (v x s x 17 >= A) or holds 16 text blocks or
 *     more in subtrees that do not themselves look like tables. Its subtree is flattened; with more
 *     than five text blocks, or four or five and v x s x 8 >= A, it is a table group, else its
 *     blocks are set free. Other nodes are undone, their member nodes tried again as roots.
 *  4. Row labels. A table's first column of names often stands far left of its figures, each name
 *     a block of its own where the rows are set wide (tinted bands): the pairing joins the names
 *     to one another before it reaches the figures, and the names, read as a column of their
 *     own, came before or after the whole table. Free text blocks of one line (three character
 *     sizes high at most, of two thirds of the table's character size at least: leaders of dots
 *     are no names) on one side of a table group, within its rows, that share half their
 *     rows with a block of the group and have no free block between them and the group, join
 *     it, so that its rows read with their names; three of them at least on that side, fewer is a
 *     note set beside the table. Names of rows set close (a worn scan at 150 dpi) come joined two
 *     or three to a block: a block of up to eight character sizes high counts as names when the
 *     rows of the group's blocks cover 60 % of its rows; a taller one is a column of text. The
 *     labels are looked for again after a column joins: a column of figures that stood between
 *     the group and its names (which it barred from the group) has joined it, and the names
 *     beyond it join next.
 */
#include "engine/layout/table_groups.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "engine/layout/analysis_passes.h"
#include "engine/layout/layout_errors.h"
#include "engine/layout/layout_util.h"

using layout_internal::gap;
using layout_internal::rec;
using layout_internal::signed_gap;
using layout_internal::WorkArray;

namespace {

LayoutComponent *blk(RecordPool *blocks, int i) { return rec<LayoutComponent>(blocks, i); }

int64_t area_of(const LayoutComponent *b) {
  return static_cast<int64_t>(b->right - b->left) * static_cast<int64_t>(b->bottom - b->top);
}

bool touches(const LayoutComponent *k, int left, int right, int top, int bottom) {
  return gap(k->left, k->right, left, right) == 0 && gap(k->top, k->bottom, top, bottom) == 0;
}

bool overlaps(const LayoutComponent *k, int left, int right, int top, int bottom) {
  return signed_gap(k->left, k->right, left, right) < 0 && signed_gap(k->top, k->bottom, top, bottom) < 0;
}

// Whether block k lies in the subtree of `node` (the node itself included).
bool in_subtree(RecordPool *blocks, int k, int node) {
  int guard = pool_high_water(blocks) + 1;
  for (int b = k; b >= 0 && guard-- > 0; b = blk(blocks, b)->parent) {
    if (b == node) return true;
  }
  return false;
}

// The text blocks of a node's subtree, depth first.
bool collect_leaves(RecordPool *blocks, int node, WorkArray<int16_t> &leaves) {
  int guard = pool_high_water(blocks) + 1;
  // An explicit walk: down the first members, along the next siblings, up through the parents.
  int b = blk(blocks, node)->first_member;
  while (b >= 0 && guard-- > 0) {
    const LayoutComponent *k = blk(blocks, b);
    if (k->type == BLOCK_PAIR_NODE && k->first_member >= 0) {
      b = k->first_member;
      continue;
    }
    if (k->type == BLOCK_TEXT && !leaves.push(static_cast<int16_t>(b))) return false;
    // Next: the sibling, or the sibling of the nearest ancestor below the node that has one.
    int up = b;
    while (up >= 0 && up != node && blk(blocks, up)->next_sibling < 0 && guard-- > 0) up = blk(blocks, up)->parent;
    b = up < 0 || up == node ? -1 : blk(blocks, up)->next_sibling;
  }
  return true;
}

class Grouping {
 public:
  Grouping(const AnalysisContext *context, RecordPool *blocks, RecordPool *horizontal, RecordPool *vertical)
      : ops_(context->ops), blocks_(blocks), horizontal_(horizontal), vertical_(vertical) {}

  int run();

 private:
  LayoutComponent *B(int i) const { return blk(blocks_, i); }

  bool pairable(int b, bool first_scan) const {
    const LayoutComponent *k = B(b);
    if (k->parent != -1) return false;
    if (k->type == BLOCK_PAIR_NODE) return true;
    return k->type == BLOCK_TEXT && (!first_scan || k->right - k->left < 1024);
  }
  bool intruded(int p, int q, int left, int right, int top, int bottom, bool first_scan) const;
  void scan(bool first_scan, int64_t *best, int *bp, int *bq) const;
  int make_node(int p, int q);
  void leaf_counts();
  void flatten(int t);
  void free_members(int t);
  void take_rules(int t);
  void group_roots();
  bool take_row_labels(int t);

  const MemCallbacks *ops_;
  RecordPool *blocks_, *horizontal_, *vertical_;
};

bool Grouping::intruded(int p, int q, int left, int right, int top, int bottom, bool first_scan) const {
  for (int k = pool_first(blocks_); k >= 0; k = pool_next(blocks_, k)) {
    if (k == p || k == q) continue;
    const LayoutComponent *b = B(k);
    if (b->parent != -1 || !touches(b, left, right, top, bottom)) continue;
    if (first_scan || (b->type != BLOCK_TEXT && b->type != BLOCK_PAIR_NODE)) return true;
  }
  return false;
}

// One scan for the nearest pair (note 1); *best carries the best distance between scans.
void Grouping::scan(bool first_scan, int64_t *best, int *bp, int *bq) const {
  for (int p = pool_first(blocks_); p >= 0; p = pool_next(blocks_, p)) {
    if (!pairable(p, first_scan)) continue;
    const LayoutComponent P = *B(p);
    for (int q = pool_next(blocks_, p); q >= 0; q = pool_next(blocks_, q)) {
      const LayoutComponent *Q = B(q);
      const int below = Q->top - P.bottom;
      if (below > 128 || below > *best) break;
      if (!pairable(q, first_scan)) continue;
      const int vertical = below >= 0 ? below : gap(P.top, P.bottom, Q->top, Q->bottom);
      const int64_t d = static_cast<int64_t>(gap(P.left, P.right, Q->left, Q->right)) + vertical;
      if (d >= *best) continue;  // the first found wins ties
      const int left = std::min(P.left, Q->left), right = std::max(P.right, Q->right);
      const int top = std::min(P.top, Q->top), bottom = std::max(P.bottom, Q->bottom);
      if (intruded(p, q, left, right, top, bottom, first_scan)) continue;
      *best = d;
      *bp = p;
      *bq = q;
    }
  }
}

int Grouping::make_node(int p, int q) {
  const int n = pool_take(blocks_, p);
  if (n < 0) return layout_error(LAYOUT_ERR_RECORD);
  const LayoutComponent P = *B(p), Q = *B(q);
  LayoutComponent *node = B(n);
  const int16_t prev = node->prev, next = node->next;
  *node = LayoutComponent{};
  node->prev = prev;
  node->next = next;
  node->left = std::min(P.left, Q.left);
  node->right = std::max(P.right, Q.right);
  node->top = std::min(P.top, Q.top);
  node->bottom = std::max(P.bottom, Q.bottom);
  node->first_member = static_cast<int16_t>(p);
  node->last_member = static_cast<int16_t>(q);
  node->member_count = 2;
  node->parent = node->next_sibling = -1;
  node->type = BLOCK_PAIR_NODE;
  B(p)->parent = B(q)->parent = static_cast<int16_t>(n);
  B(p)->next_sibling = static_cast<int16_t>(q);
  B(q)->next_sibling = -1;
  return 0;
}

// Step 3: leaf counts, members before their node.
void Grouping::leaf_counts() {
  for (int n = pool_last(blocks_); n >= 0; n = B(n)->prev) {
    LayoutComponent *node = B(n);
    if (node->type != BLOCK_PAIR_NODE) continue;
    const int64_t v = node->sum_runs, s = node->size, a = area_of(node);
    if (node->bottom - node->top < 9 * s || v * s * 17 < a) {
      int32_t leaves = 0;
      for (int m = node->first_member; m >= 0; m = B(m)->next_sibling) {
        leaves += B(m)->type == BLOCK_PAIR_NODE ? B(m)->sum_splits : 1;
      }
      B(n)->sum_splits = leaves;
    } else {
      node->sum_splits = 1;
    }
  }
}

// Every member node of t is replaced by its own members until only text blocks are left.
void Grouping::flatten(int t) {
  bool again = true;
  while (again) {
    again = false;
    int prev = -1;
    for (int m = B(t)->first_member; m >= 0;) {
      const LayoutComponent node = *B(m);
      if (node.type != BLOCK_PAIR_NODE) {
        B(m)->parent = static_cast<int16_t>(t);
        prev = m;
        m = node.next_sibling;
        continue;
      }
      // Splice the node's members in its place.
      int last = node.first_member;
      for (int k = node.first_member; k >= 0; k = B(k)->next_sibling) {
        B(k)->parent = static_cast<int16_t>(t);
        last = k;
      }
      if (node.first_member >= 0) {
        B(last)->next_sibling = node.next_sibling;
        if (prev >= 0) B(prev)->next_sibling = node.first_member;
        else B(t)->first_member = node.first_member;
      } else {
        if (prev >= 0) B(prev)->next_sibling = node.next_sibling;
        else B(t)->first_member = node.next_sibling;
      }
      pool_unlink(blocks_, m);
      B(t)->member_count = static_cast<int16_t>(B(t)->member_count + 1);
      again = true;
      break;
    }
  }
  int last = -1;
  for (int m = B(t)->first_member; m >= 0; m = B(m)->next_sibling) last = m;
  B(t)->last_member = static_cast<int16_t>(last);
}

// The members of t lose their parent and sibling links; t is released.
void Grouping::free_members(int t) {
  for (int m = B(t)->first_member; m >= 0;) {
    const int next = B(m)->next_sibling;
    B(m)->parent = B(m)->next_sibling = -1;
    m = next;
  }
  pool_unlink(blocks_, t);
}

// The rules inside the table group t get it as their owner.
void Grouping::take_rules(int t) {
  const LayoutComponent g = *B(t);
  if (horizontal_ != nullptr) {
    for (int r = pool_first(horizontal_); r >= 0; r = pool_next(horizontal_, r)) {
      RuleLine *rule = rec<RuleLine>(horizontal_, r);
      if (g.top <= rule->position && rule->position < g.bottom && rule->start >= g.left - g.size &&
          rule->end <= g.right + g.size) {
        rule->frame = static_cast<int16_t>(t);
      }
    }
  }
  if (vertical_ != nullptr) {
    for (int r = pool_first(vertical_); r >= 0; r = pool_next(vertical_, r)) {
      RuleLine *rule = rec<RuleLine>(vertical_, r);
      if (g.left <= rule->position && rule->position < g.right && rule->start >= g.top - g.size &&
          rule->end <= g.bottom + g.size) {
        rule->frame = static_cast<int16_t>(t);
      }
    }
  }
}

// Note 4: the free one-line text blocks beside table group t that stand on its rows join it.
bool Grouping::take_row_labels(int t) {
  const LayoutComponent g = *B(t);
  const int s = std::max<int>(1, g.size);
  // Whether block k stands on a row of the group: a member shares half of k's rows at least.
  auto on_row = [&](const LayoutComponent &k) {
    for (int m = g.first_member; m >= 0; m = B(m)->next_sibling) {
      const LayoutComponent *r = B(m);
      const int shared = std::min(r->bottom, k.bottom) - std::max(r->top, k.top);
      if (2 * shared >= k.bottom - k.top) return true;
    }
    return false;
  };
  // Whether a block of several lines stands on the group's rows: they cover 60 % of its rows.
  auto on_rows = [&](const LayoutComponent &k) {
    const int h = k.bottom - k.top;
    if (h <= 0 || h > 1024) return false;
    std::vector<uint8_t> covered(static_cast<size_t>(h), 0);
    for (int m = g.first_member; m >= 0; m = B(m)->next_sibling) {
      const LayoutComponent *r = B(m);
      for (int y = std::max(r->top, k.top); y < std::min(r->bottom, k.bottom); ++y) covered[static_cast<size_t>(y - k.top)] = 1;
    }
    int n = 0;
    for (uint8_t c : covered) n += c;
    return 10 * n >= 6 * h;
  };
  std::vector<int> labels[2];  // left of the group, right of it
  for (int k = pool_first(blocks_); k >= 0; k = pool_next(blocks_, k)) {
    const LayoutComponent b = *B(k);
    const bool tall = b.bottom - b.top > 3 * s;
    if (k == t || b.parent != -1 || b.type != BLOCK_TEXT || b.bottom - b.top > 8 * s) continue;
    if (3 * b.size < 2 * s) continue;  // a row of dots (leaders) or specks, no name
    if (b.top < g.top - s / 2 || b.bottom > g.bottom + s / 2 || signed_gap(b.left, b.right, g.left, g.right) < 0)
      continue;
    const bool left = b.right <= g.left;
    const int from = left ? b.right : g.right, to = left ? g.left : b.left;
    if (!(tall ? on_rows(b) : on_row(b)) || intruded(k, t, from, to, b.top, b.bottom, true)) continue;
    labels[left ? 0 : 1].push_back(k);
  }
  bool taken = false;
  for (const std::vector<int> &side : labels) {
    if (side.size() < 3) continue;  // a column of labels, not a note beside the table
    taken = true;
    LayoutComponent *group = B(t);
    for (int k : side) {
      LayoutComponent *b = B(k);
      b->parent = static_cast<int16_t>(t);
      b->next_sibling = -1;
      if (group->last_member >= 0) B(group->last_member)->next_sibling = static_cast<int16_t>(k);
      else group->first_member = static_cast<int16_t>(k);
      group->last_member = static_cast<int16_t>(k);
      group->member_count = static_cast<int16_t>(group->member_count + 1);
      group->left = std::min(group->left, b->left);
      group->right = std::max(group->right, b->right);
    }
  }
  return taken;
}

// Step 4: the root nodes in pool order (note 3). Every root taken becomes a table group or is
// released, so the walk starts again from the first block after each: the member nodes set free
// come after their node, and nothing before it changes.
void Grouping::group_roots() {
  for (int t = pool_first(blocks_); t >= 0;) {
    const LayoutComponent node = *B(t);
    if (node.type != BLOCK_PAIR_NODE || node.parent != -1) {
      t = node.next;
      continue;
    }
    const int64_t v = node.sum_runs, s = node.size, a = area_of(&node), h = node.bottom - node.top;
    if (h >= 9 * s && v * s * 19 >= a && (v * s * 17 >= a || node.sum_splits >= 16)) {
      flatten(t);
      const int n = B(t)->member_count;
      if (n > 3 && (n > 5 || 8 * s * v >= a)) {
        LayoutComponent *g = B(t);
        g->type = BLOCK_TABLE_GROUP;
        g->sum_runs = g->sum_splits = g->sum_pixels = g->sum_perimeters = 0;
        int64_t weighted = 0, count = 0;
        for (int m = g->first_member; m >= 0; m = B(m)->next_sibling) {
          weighted += static_cast<int64_t>(B(m)->size) * B(m)->member_count;
          count += B(m)->member_count;
        }
        B(t)->size = static_cast<int16_t>(count > 0 ? weighted / count : 0);
        take_rules(t);
      } else {
        free_members(t);
      }
    } else {
      free_members(t);
    }
    t = pool_first(blocks_);
  }
}

int Grouping::run() {
  // 1. Pairing.
  for (;;) {
    int64_t best = INT64_MAX;
    int p = -1, q = -1;
    scan(true, &best, &p, &q);
    if (p < 0) scan(false, &best, &p, &q);
    if (p < 0) break;
    if (make_node(p, q) != 0) return -1;
  }
  // 2. Raggedness of every node.
  for (int n = pool_first(blocks_); n >= 0; n = pool_next(blocks_, n)) {
    if (B(n)->type != BLOCK_PAIR_NODE) continue;
    int32_t v = 0;
    if (table_group_raggedness(ops_, blocks_, n, &v) != 0) return layout_error(LAYOUT_ERR_RAGGEDNESS);
    B(n)->sum_runs = v;
  }
  // 3. Leaf counts.
  leaf_counts();
  // 4. Table groups, and the row labels beside them once every other node is undone.
  group_roots();
  for (int t = pool_first(blocks_); t >= 0; t = pool_next(blocks_, t)) {
    if (B(t)->type != BLOCK_TABLE_GROUP) continue;
    // A column taken clears the way for the one beyond it (the names beyond a column of figures).
    bool taken = false;
    while (take_row_labels(t)) taken = true;
    if (taken) take_rules(t);
  }
  // 5. Rules by owner.
  for (RecordPool *rules : {horizontal_, vertical_}) {
    if (rules != nullptr && rules_sort_by_owner(ops_, rules) != 0) return layout_error(LAYOUT_ERR_RULE_SORT);
  }
  return 0;
}

}  // namespace

extern "C" {

int table_group_raggedness(const MemCallbacks *ops, RecordPool *blocks, int node, int32_t *out_raggedness) {
  if (ops == nullptr || blocks == nullptr || node < 0 || out_raggedness == nullptr) return -1;
  *out_raggedness = 0;
  const LayoutComponent n = *blk(blocks, node);
  const int width = n.right - n.left, height = n.bottom - n.top;
  WorkArray<int16_t> leaves(ops);
  WorkArray<int32_t> profile(ops);
  if (!collect_leaves(blocks, node, leaves) || !profile.resize(width > 0 ? static_cast<size_t>(width) : 0)) {
    return layout_error(LAYOUT_ERR_MEMORY);
  }
  int64_t weighted = 0, count = 0;
  for (int16_t l : leaves) {
    const LayoutComponent leaf = *blk(blocks, l);
    weighted += static_cast<int64_t>(leaf.size) * leaf.member_count;
    count += leaf.member_count;
    // The span of the leaf: down to the next text block of the subtree below it (note 2).
    int left = leaf.left, right = leaf.right, bottom = leaf.bottom;
    for (int k = pool_next(blocks, l); k >= 0; k = pool_next(blocks, k)) {
      const LayoutComponent *b = blk(blocks, k);
      if (b->top >= n.bottom) break;
      if (b->type != BLOCK_TEXT || !in_subtree(blocks, k, node)) continue;
      if (gap(leaf.left, leaf.right, b->left, b->right) != 0 && b->left != leaf.right) continue;
      const int ul = std::min(leaf.left, b->left), ur = std::max(leaf.right, b->right);
      const int ut = std::min(leaf.top, b->top), ub = std::max(leaf.bottom, b->bottom);
      bool clear = true;
      for (int o = pool_first(blocks); o >= 0 && clear; o = pool_next(blocks, o)) {
        if (o == l || o == k) continue;
        const LayoutComponent *other = blk(blocks, o);
        if (other->type == BLOCK_TEXT && overlaps(other, ul, ur, ut, ub)) clear = false;
      }
      if (clear) {
        left = ul;
        right = ur;
        bottom = b->top;
      }
      break;
    }
    const int rows = std::max(bottom - leaf.top, 0);
    for (int x = std::max(left, static_cast<int>(n.left)); x < std::min(right, static_cast<int>(n.right)); ++x) {
      profile[x - n.left] += rows;
    }
  }
  if (count > 0) blk(blocks, node)->size = static_cast<int16_t>(weighted / count);
  // The swings of the profile after its first rise.
  int64_t sum = 0;
  if (width > 0) {
    int i = 0;
    while (i + 1 < width && profile[i + 1] >= profile[i]) ++i;
    int direction = -1;  // falling from the first peak
    int64_t high = profile[i], low = profile[i];
    for (int j = i + 1; j < width; ++j) {
      if (profile[j] == profile[j - 1]) continue;
      const int step = profile[j] > profile[j - 1] ? 1 : -1;
      if (step != direction) {
        sum += (high - low) * (high - low);
        high = low = profile[j - 1];
        direction = step;
      }
      high = std::max<int64_t>(high, profile[j]);
      low = std::min<int64_t>(low, profile[j]);
    }
    if (direction == 1) sum += (high - low) * (high - low);
  }
  const int64_t v = height > 0 ? sum / height : 0;
  *out_raggedness = static_cast<int32_t>(std::min<int64_t>(v, INT32_MAX));
  return 0;
}

int rules_sort_by_owner(const MemCallbacks *ops, RecordPool *rules) {
  if (ops == nullptr || rules == nullptr) return -1;
  WorkArray<int16_t> order(ops);
  for (int r = pool_first(rules); r >= 0; r = pool_next(rules, r)) {
    if (!order.push(static_cast<int16_t>(r))) return layout_error(LAYOUT_ERR_MEMORY);
  }
  std::stable_sort(order.begin(), order.end(), [&](int16_t x, int16_t y) {
    const RuleLine *a = rec<RuleLine>(rules, x), *b = rec<RuleLine>(rules, y);
    return a->frame != b->frame ? a->frame < b->frame : a->position < b->position;
  });
  pool_clear(rules);
  for (int16_t r : order) pool_append(rules, r);
  return 0;
}

int layout_find_table_groups(const AnalysisContext *context, int, RecordPool *blocks, RecordPool *horizontal_rules,
                             RecordPool *vertical_rules, RecordPool *) {
  if (context == nullptr || context->ops == nullptr || blocks == nullptr) return -1;
  if (blocks->storage == nullptr) return layout_error(LAYOUT_ERR_NO_STORAGE);
  Grouping work(context, blocks, horizontal_rules, vertical_rules);
  return work.run();
}

}  // extern "C"
