/*
 * tree_walk.cpp: the budgeted walk of a group's reference tree, and the walk order it reads.
 *
 *   tree_walk_order, group_tree_walk
 *
 * Notes
 *  1. The walk by links starts at the root's first child. A disabled node is passed over on
 *     arrival (its `next`); an enabled node whose positions cost more than the budget left after
 *     its parent's score is pruned (its `next`, past its subtree); any other node is entered: its
 *     score is set, and the walk goes to its first child, or after a leaf, which it lists, to its
 *     `next`.
 *  2. The walk order. Where the links form subtrees, the nodes a walk enters when nothing is
 *     pruned, in that order, hold every walk: entering a node goes on to the node behind it, and
 *     pruning it jumps to its `skip`, the first node behind its subtree. Their positions are copied
 *     in that order into one array. A walk then reads memory forward, passes a pruned subtree in
 *     one jump and never meets a disabled node; on the page data, whose trees hold about ten
 *     thousand nodes of which some thousands are enabled, the walk by links spent most of its time
 *     waiting for nodes and positions scattered over the tree and passing over disabled nodes.
 *  3. The order is kept only where it answers as the walk by links does for every cost vector and
 *     budget: the root is not met, every node met comes once, every skip lands on a node of the
 *     order further on (or ends it), the subtrees the skips span nest, and each node's parent is
 *     the root or a node whose subtree holds it, so that its score was set by the same walk.
 *     Otherwise (data that passed the loader's checks but has no such shape), and when memory is
 *     short, the walk follows the links.
 *  4. Scores: the walk order keeps the entered nodes' scores in the tree's score array by walk
 *     position (entry 0 the root), the walk by links by node.
 */
#include <cstring>

#include "engine/recognition/ocr_data.h"

namespace {

void drop_order(GroupTree *t) {
  hblock_free(t->walk);
  hblock_free(t->walk_steps);
  t->walk = nullptr;
  t->walk_steps = nullptr;
  t->walk_handle = t->walk_steps_handle = nullptr;
  t->walk_count = -1;
}

// The first enabled node of the `next` chain from `node` (node itself when enabled), -1 at the
// end; `first` caches the answers (-2 not yet known). The chains form no cycle (the loader's check).
int first_enabled(const GroupTree *t, int node, int32_t *first) {
  int at = node;
  while (at != -1 && first[at] == -2 && t->enable[at] == 0) at = t->nodes[at].next;
  const int found = at == -1 ? -1 : first[at] != -2 ? first[at] : at;
  for (int v = node; v != at; v = t->nodes[v].next) first[v] = found;
  if (at != -1) first[at] = found;
  return found;
}

// Note 2, 3: the order into order[0, count) and position[node]; false when it cannot serve.
bool walk_sequence(const GroupTree *t, int32_t *order, int32_t *position, int32_t *first, int *count) {
  const int n = t->node_count, root = n - 1;
  for (int i = 0; i < n; ++i) position[i] = -1, first[i] = -2;
  int k = 0;
  for (int node = first_enabled(t, t->nodes[root].first_child, first); node != -1;) {
    if (node == root || position[node] != -1 || k >= n) return false;
    position[node] = k;
    order[k++] = node;
    const TreeNode &v = t->nodes[node];
    node = first_enabled(t, v.first_child != -1 ? v.first_child : v.next, first);
  }
  *count = k;
  return true;
}

}  // namespace

extern "C" {

int tree_walk_order(GroupTree *t) {
  if (t == nullptr) return -1;
  drop_order(t);
  const int n = t->node_count;
  if (n < 1 || n > 32767) return -1;
  auto *work = static_cast<int32_t *>(hblock_alloc(sizeof(int32_t) * 5 * static_cast<size_t>(n)));
  if (work == nullptr) return -1;
  int32_t *order = work, *position = work + n, *first = work + 2 * n, *ends = work + 3 * n, *skip = work + 4 * n;
  const int root = n - 1;
  int count = 0;
  bool usable = walk_sequence(t, order, position, first, &count);
  // Skips, nesting (a stack of open subtree ends) and parents.
  size_t steps = 0;
  int open = 0;
  for (int p = 0; usable && p < count; ++p) {
    const TreeNode &v = t->nodes[order[p]];
    const int behind = first_enabled(t, v.next, first);
    const int s = behind == -1 ? count : position[behind];
    while (open > 0 && ends[open - 1] <= p) --open;
    if (s <= p || (open > 0 && s > ends[open - 1])) {
      usable = false;
      break;
    }
    ends[open++] = s;
    skip[p] = s;
    if (v.parent != root) {
      const int q = v.parent >= 0 && v.parent < n ? position[v.parent] : -1;
      if (q < 0 || q >= p || p >= skip[q]) usable = false;
    }
    steps += t->step_first[order[p] + 1] - t->step_first[order[p]];
  }
  if (usable) {
    t->walk = static_cast<WalkNode *>(hblock_alloc(sizeof(WalkNode) * (static_cast<size_t>(count) + 1)));
    t->walk_steps = static_cast<uint16_t *>(hblock_alloc(sizeof(uint16_t) * (steps > 0 ? steps : 1)));
    usable = t->walk != nullptr && t->walk_steps != nullptr;
  }
  if (usable) {
    uint32_t at = 0;
    for (int p = 0; p < count; ++p) {
      const int node = order[p];
      const TreeNode &v = t->nodes[node];
      const uint32_t length = t->step_first[node + 1] - t->step_first[node];
      std::memcpy(t->walk_steps + at, t->steps + t->step_first[node], sizeof(uint16_t) * length);
      WalkNode &w = t->walk[p];
      w.first_step = at;
      w.skip = static_cast<uint16_t>(skip[p]);
      w.parent = static_cast<uint16_t>(v.parent == root ? 0 : position[v.parent] + 1);
      w.leaf = static_cast<int16_t>(v.first_child == -1 ? node : -1);
      at += length;
    }
    t->walk[count] = WalkNode{at, 0, 0, -1, 0};
    t->walk_count = count;
    t->walk_handle = hblock_handle(t->walk);
    t->walk_steps_handle = hblock_handle(t->walk_steps);
  } else {
    drop_order(t);
  }
  hblock_free(work);
  return t->walk_count;
}

int group_tree_walk(GroupTree *tree, const int32_t *costs, int budget, int32_t *results) {
  if (tree == nullptr || costs == nullptr || results == nullptr || budget < 0 || budget > 255) return -1;
  int count = 0;
  // Costs are never negative, so the remaining budget only falls: a node is pruned exactly when it
  // is below zero at the end, and looking every fourth position only stops sooner.
  auto remaining = [costs](long long c, const uint16_t *p, const uint16_t *end) {
    while (end - p >= 4 && c >= 0) {
      c -= static_cast<long long>(costs[p[0]]) + costs[p[1]] + costs[p[2]] + costs[p[3]];
      p += 4;
    }
    while (p < end && c >= 0) c -= costs[*p++];
    return c;
  };
  if (tree->walk_count >= 0) {
    // Note 2, 4.
    const WalkNode *walk = tree->walk;
    uint8_t *score = tree->score;
    score[0] = 0;
    for (int p = 0; p < tree->walk_count;) {
      const WalkNode &v = walk[p];
      const long long c = remaining(budget - score[v.parent], tree->walk_steps + v.first_step,
                                    tree->walk_steps + walk[p + 1].first_step);
      if (c < 0) {
        p = v.skip;
        continue;
      }
      const int s = static_cast<int>(budget - c);
      score[p + 1] = static_cast<uint8_t>(s);
      if (v.leaf >= 0) {
        results[1 + 2 * count] = v.leaf;
        results[2 + 2 * count] = s;
        ++count;
      }
      ++p;
    }
    results[0] = count;
    return count;
  }
  // Note 1: the walk by links.
  const TreeNode *nodes = tree->nodes;
  const int root = tree->node_count - 1;
  tree->score[root] = 0;
  int node = nodes[root].first_child;
  while (node != -1) {
    const TreeNode &v = nodes[node];
    if (tree->enable[node] == 0) {
      node = v.next;
      continue;
    }
    const long long c = remaining(budget - tree->score[v.parent], tree->steps + tree->step_first[node],
                                  tree->steps + tree->step_first[node + 1]);
    if (c < 0) {
      node = v.next;
      continue;
    }
    const int score = static_cast<int>(budget - c);
    tree->score[node] = static_cast<uint8_t>(score);
    if (v.first_child != -1) {
      node = v.first_child;
    } else {
      results[1 + 2 * count] = node;
      results[2 + 2 * count] = score;
      ++count;
      node = v.next;
    }
  }
  results[0] = count;
  return count;
}

}  // extern "C"
