/*
 * tree_walk.cpp: the budgeted walk of a group's reference tree, and the walk order it reads.
 *
 *   tree_walk_order, group_tree_walk, group_tree_walk_planes, group_tree_walk_planes_any_order,
 *   group_tree_walk_counts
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
 *  5. Position masks. The classifier's costs take three values: 4 where a position meets the
 *     solid inside of the image's ink or paper, 1 where it meets a solid pair only, 0 elsewhere.
 *     Where the processor has 512-bit vectors (their bits counted by the processor where it can,
     else a byte at a time by table: wide_count.h), each node of the walk order
 *     also keeps its positions as a mask of 2 x positions bits (position p at bit 63 - p % 64 of
 *     word p / 64, padded to whole vectors) in the walk block behind the nodes, and the costs of
 *     an image become two masks of the same form; a node then costs 4 x the count of its
 *     positions in the first plus the count in the second, a few vector steps without a branch
 *     where a list of steps costs a load for every position (on degraded print a node lists
 *     about 40 positions and a walk enters some 1,800 nodes). Scores and pruning are the same.
 *  6. Walking by families. Entering a node meets every one of its children, so the mask walk
 *     counts the costs of a node's whole family when it enters the node (the root's family at the
 *     start), notes which children fit the budget it leaves as bits (64 children a chunk), and then
 *     goes only through those, depth first with a stack of families, in walk order. The counts of
 *     a family wait neither on one another nor on a budget branch, and the children pruned are
 *     never visited, where the walk in walk order held a branch on the whole chain of loads, bit
 *     counts and sums at every node it met. The masks lie family by family (WalkNode: slot,
 *     family, children), so that a family is read forward. The walk lists the same leaves with the
 *     same scores in the same order when each node's parent is the node whose subtree holds it
 *     most closely, as the data builder makes them; a tree of another shape, or deeper than
 *     kMaxDepth, keeps no masks and walks by costs.
 *  7. The walk by families waits on memory more than it counts: the families it enters lie far
 *     apart in the walk block, and the trees of one image's groups do not stay in the cache
 *     between images. So what it reads of a child it takes (its leaf, family and children) lies
 *     by slot beside its siblings' (SlotNode) instead of in the walk order, where siblings stand a
 *     subtree apart; the costs a chunk counts stay on its frame, so that the walk writes nothing
 *     into the tree; and when a family has more than one child to take, the first masks of the
 *     next one's family are fetched before the walk goes down the first one's subtree. On the
 *     degraded pages the walk takes about a fifth less time, with the same leaves and scores.
 *     The slot records of a family are fetched with its masks too, so that they are in the
 *     cache once its count tells which children to take.
 *  8. Families hold at most eight children on the page data (most of them five to eight), so a
 *     chunk is counted eight children at a time and their costs compared with the budget in one
 *     step: the word sums of children 0-3 and 4-7 share one vector, each child's in 16 bits of
 *     every 64-bit word, and one reduction of that vector gives the eight costs side by side,
 *     where each child's own reduction and compare used to follow its count. The costs are exact
 *     (no 16-bit field carries), so the walk lists the same leaves with the same scores.
 *  9. Packed masks. A node names some twenty positions of the 1,440 or 1,920 a large group has, and
 *     they cluster: about five of a mask's 24 or 32 words hold a bit, and a fifth of the nodes name
 *     none. A family's masks (8 children x K lines) were most of the bytes a walk reads, and a
 *     walk of a large group reads more than the cache keeps between images. So where a tree needs
 *     one to four vectors a node and no family has more than eight children (all the groups of
 *     the page data but a few small ones), the nonzero words of a family's nodes are kept in
 *     64-byte lines of seven: byte i of a line's word 0 holds the word number of word i (bits
 *     0-4) and the place in its family of the node it belongs to (bits 5-7). A family's words
 *     follow one another in slot order on lines of its own, the words of its children sharing
 *     lines (a node of nine words and one of five take two lines, not three; a node without
 *     positions takes none), and the larger slot records (LevelSlot) say where a family's lines
 *     start and how many there are (note 10).
 *     The count permutes the image's cost masks to the line's word numbers, so one line costs
 *     about what one vector of the plain masks did; each word adds into its node's 16-bit fields
 *     of note 8. The walk reads about a third of the bytes, with the same leaves and scores.
 * 10. Walking by levels. The walk by families took each passing child in turn, with a branch on
 *     whether it is a leaf and whether its family has more to take, and went down into a family
 *     as soon as its count was known, so each family's lines were waited for before the next
 *     count could start; on the real-document pages a walk of a large group meets some 250
 *     families and 460 passing children, and the branches and waits took most of its time. The
 *     walk of packed masks therefore counts the families in the order their parents are found
 *     (breadth first): a queue holds the slot and score of every passing child that has children,
 *     and a family's count appends its passing children that have children to the queue, and its
 *     passing leaves (rank and score) to a list, each with one compress of the family's eight
 *     lanes and no branch on a child. The families still to count are known some places ahead,
 *     so their records and lines are fetched before their turn. A leaf's rank is its place among
 *     the leaves in walk order, which is depth first: the list is set as bits by rank and read
 *     in order, so the walk lists the same leaves with the same scores in the same order. The
 *     slot records (LevelSlot) say where a family's lines start, how many there are, and which
 *     children are leaves and which have children; each slot's rank and each rank's leaf follow
 *     them in the walk block.
 * 11. Costs that need not be exact. A walk compares a node's cost only with the budget left, at
 *     most its budget, and keeps the cost only where it fits. So a walk with a budget below 255
 *     adds a family's costs without carry, each child's in a byte that stays at 255 once it gets
 *     there (one vector for the eight children, where exact costs take two of 16-bit fields), and
 *     a walk with a budget below 4 (the page settings' budgets are 2 and 3) gives every word
 *     that meets a position of cost 4 the cost 255 (a bit test, where the exact cost counts the
 *     bits): such a node never fits, and a node that fits still has its exact cost. A budget of
 *     255 keeps the exact costs.
 * 12. Where the lines take the masks (one to four vectors a node, no family above eight
 *     children), the plain masks of note 5 are never laid out: each slot's mask is made from its
 *     node's positions when the packing reads it (once to count the lines, once to fill them).
 *     The plain masks were a block of 2 x positions bits a node, zero-filled, paged in and
 *     dropped again on each group's first walk of every run (about 6 MB on a page of print: a
 *     large group of 14,000 ordered nodes alone took 2.7 MB); on the real-document pages the
 *     zero-filling and the clearing of fresh pages took about 1.7 % fewer of the samples, the
 *     ordering itself a fifth more. (The work arrays, all written before they are read, are no
 *     longer zero-filled either.) A tree whose node names a position twice, or none at all, or
 *     that finds memory short there, walks by costs, which lists the same leaves with the same
 *     scores.
 * 13. Any order. Putting the leaves of a walk by levels back into walk order (their ranks set as
 *     bits, then read in order) took about an eighth of the walk's time on the real-document
 *     pages, where a walk lists some 180 leaves. The group vote reads the list only through
 *     minima and sums (its distances, cutoff, best offset and votes come out the same in any
 *     order), so group_tree_walk_planes_any_order lists the leaves as their families were
 *     counted, with the same scores.
 * 14. Where the lines take the masks, the packing reads each node's positions where loading put
 *     them, and the tree keeps no copy of them in walk order: only the walk by costs read it,
 *     which such a tree takes only when the walk by levels finds memory short (and callers
 *     that ask for costs), and the walk by links lists the same leaves with the same scores.
 *     The copy was about a third of what a tree's order kept (two bytes a position, some
 *     twenty positions a node), made and paged in for each group a page reads.
 */
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
// GCC 12's vector headers build their undefined registers from themselves (`__Y = __Y`), which
// its uninitialised-use check reports wherever the conversions and shifts below are inlined; the
// reports lie in the header's own lines, so they are silenced for that header alone.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#include "engine/recognition/ocr_data.h"
#include "engine/recognition/wide_count.h"

namespace {

constexpr int kMaxMaskVectors = 2 * OCR_MAX_HEIGHT * OCR_MAX_WIDTH / 512;

// Note 5: whether the masks are kept, and whether the processor counts their bits itself.
const bool kWideVectors = wide_vectors();
bool g_wide_counts = wide_count_instruction();

void drop_order(GroupTree *t) {
  hblock_free(t->walk);
  hblock_free(t->walk_steps);
  t->walk = nullptr;
  t->walk_steps = nullptr;
  t->walk_handle = t->walk_steps_handle = nullptr;
  t->walk_count = -1;
  t->walk_mask_vectors = 0;
  t->walk_lines = 0;
}

// Note 5: where the masks start in the walk block, behind `count` + 1 nodes (a whole number of
// 64-byte lines from the block's start).
size_t mask_offset(int count) { return (sizeof(WalkNode) * (static_cast<size_t>(count) + 1) + 63) / 64 * 64; }

const uint64_t *walk_masks(const GroupTree *t) {
  const auto *block = reinterpret_cast<const unsigned char *>(t->walk);
  return reinterpret_cast<const uint64_t *>(block + mask_offset(t->walk_count));
}

// Note 6: a family's children still to take: the chunk's passing children as bits, where the
// chunk starts, how many children follow it, and the score of their parent.
struct Frame {
  uint64_t pass;
  uint32_t base, rest;
  int32_t score, unused;
  uint8_t cost[64];  // the chunk's costs (those above 255 as 255), by child
};

// Note 6: the deepest tree walked by families (one frame a level); deeper trees walk by costs.
constexpr int kMaxDepth = 64;

// Note 7: what the walk by families reads of the node in a slot.
struct SlotNode {
  int16_t leaf;       // the leaf's node, or -1
  uint16_t family;    // its children's first slot
  uint16_t children;
};

// Note 7: behind the masks of `vectors` vectors a node, one SlotNode a slot.
SlotNode *slot_nodes(GroupTree *t, int vectors) {
  auto *block = reinterpret_cast<unsigned char *>(t->walk);
  return reinterpret_cast<SlotNode *>(block + mask_offset(t->walk_count) +
                                      sizeof(uint64_t) * 8 * static_cast<size_t>(vectors) * t->walk_count);
}
size_t extra_bytes(int count) { return sizeof(SlotNode) * static_cast<size_t>(count); }

// Note 10: what the walk by levels reads of an inner node's family, by the node's slot (the
// root's behind the last slot).
struct LevelSlot {
  uint32_t first_line;  // where its children's lines start
  uint16_t family;      // its children's first slot
  uint16_t lines;       // its children's lines
  uint8_t children;     // at most kLineFamily
  uint8_t leaves;       // which children are leaves, as bits
  uint8_t inner;        // which children have children of their own, as bits
  uint8_t unused;
};

// Note 9: the largest family the lines serve, and the words a line holds.
constexpr int kLineFamily = 8;
constexpr int kLineWords = 7;

// Note 10: the entries read past a family's last slot rank by one vector load.
constexpr int kRankPad = 16;

// Note 9: the lines behind the nodes; note 10: the slot records behind the lines, each slot's
// leaf rank behind them (kRankPad more), and each rank's leaf behind those.
const uint64_t *packed_lines(const GroupTree *t) {
  const auto *block = reinterpret_cast<const unsigned char *>(t->walk);
  return reinterpret_cast<const uint64_t *>(block + mask_offset(t->walk_count));
}
size_t level_slots_at(int count, int lines) { return mask_offset(count) + 64 * static_cast<size_t>(lines); }
size_t ranks_at(int count, int lines) {
  return level_slots_at(count, lines) + sizeof(LevelSlot) * (static_cast<size_t>(count) + 1);
}
size_t rank_leaves_at(int count, int lines) {
  return ranks_at(count, lines) + sizeof(uint16_t) * (static_cast<size_t>(count) + kRankPad);
}
const LevelSlot *level_slots(const GroupTree *t) {
  return reinterpret_cast<const LevelSlot *>(reinterpret_cast<const unsigned char *>(t->walk) +
                                             level_slots_at(t->walk_count, t->walk_lines));
}
const uint16_t *leaf_ranks(const GroupTree *t) {
  return reinterpret_cast<const uint16_t *>(reinterpret_cast<const unsigned char *>(t->walk) +
                                            ranks_at(t->walk_count, t->walk_lines));
}
const int16_t *rank_leaves(const GroupTree *t) {
  return reinterpret_cast<const int16_t *>(reinterpret_cast<const unsigned char *>(t->walk) +
                                           rank_leaves_at(t->walk_count, t->walk_lines));
}

// Note 5: the mask vectors a tree's positions need (0: none kept).
int mask_vectors(const GroupTree *t) {
  const long long bits = 2LL * t->positions;
  if (!kWideVectors || t->positions < 1 || bits > 512LL * kMaxMaskVectors) return 0;
  return static_cast<int>((bits + 511) / 512);
}

// Sets bit p of a mask of note 5; false when it was set already.
inline bool mask_set(uint64_t *mask, unsigned p) {
  const uint64_t bit = 1ull << (63 - (p & 63));
  const bool fresh = (mask[p >> 6] & bit) == 0;
  mask[p >> 6] |= bit;
  return fresh;
}

// Puts the W pixels of an image row (pixel c at bit 31 - c) at positions from..from + W - 1.
inline void mask_put_row(uint64_t *mask, unsigned from, int W, uint32_t row) {
  const uint64_t v = static_cast<uint64_t>(row) << 32;
  const unsigned b = from & 63;
  mask[from >> 6] |= v >> b;
  if (b + static_cast<unsigned>(W) > 64) mask[(from >> 6) + 1] |= v << (64 - b);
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

// Notes 2, 4: the walk in walk order. cost(p, left) answers what the node at walk position p
// costs, or any value above `left`, the budget its parent leaves, where it is pruned.
template <typename NodeCost>
__attribute__((always_inline)) inline int walk_in_order(GroupTree *tree, int budget, int32_t *results,
                                                        const NodeCost &cost) {
  const WalkNode *walk = tree->walk;
  uint8_t *score = tree->score;
  score[0] = 0;
  int count = 0;
  for (int p = 0; p < tree->walk_count;) {
    const WalkNode &v = walk[p];
    const int left = budget - score[v.parent];
    const int c = cost(p, left);
    if (c > left) {
      p = v.skip;
      continue;
    }
    const int s = score[v.parent] + c;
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

// Note 5: the costs of the node whose mask is `m` (K vectors) by 64-bit word, each at most
// K x 256 (the two cost masks never share a bit).
template <int K, bool kInstruction>
QUILLORA_WIDE_TARGET __attribute__((always_inline)) inline __m512i mask_sums(const uint64_t *m, const __m512i *f,
                                                                           const __m512i *o) {
  __m512i sum = _mm512_setzero_si512();
  for (int k = 0; k < K; ++k) {
    const __m512i x = _mm512_loadu_si512(m + 8 * k);
    // The zero-masked forms: gcc 12 warns of the plain forms' undefined source.
    const __m512i fours = _mm512_maskz_slli_epi64(0xFF, wide_count_epi64<kInstruction>(_mm512_and_si512(x, f[k])), 2);
    sum = _mm512_add_epi64(sum, _mm512_add_epi64(fours, wide_count_epi64<kInstruction>(_mm512_and_si512(x, o[k]))));
  }
  return sum;
}

// Note 8: the costs of the n (1..8) nodes whose masks follow one another from `m`, node j's in
// 64-bit word j (0 for j >= n), exact. Nodes 0-3 and 4-7 share a vector, a node's word sums in
// 16 bits of each word (none carries: a node's words total at most 8 x K x 256 < 65,536).
template <int K, bool kInstruction>
QUILLORA_WIDE_TARGET __attribute__((always_inline)) inline __m512i node_costs(const uint64_t *m, int n,
                                                                            const __m512i *f, const __m512i *o) {
  __m512i low = mask_sums<K, kInstruction>(m, f, o), high = _mm512_setzero_si512();
  for (int j = 1; j < n && j < 4; ++j)
    low = _mm512_add_epi64(low,
                           _mm512_maskz_slli_epi64(0xFF, (mask_sums<K, kInstruction>(m + 8 * K * j, f, o)), 16 * j));
  for (int j = 4; j < n; ++j)
    high = _mm512_add_epi64(
        high, _mm512_maskz_slli_epi64(0xFF, (mask_sums<K, kInstruction>(m + 8 * K * j, f, o)), 16 * (j - 4)));
  // The eight words of both added: each 128-bit lane's pairs, then the lanes.
  const __m512i pairs =
      _mm512_add_epi64(_mm512_maskz_unpacklo_epi64(0xFF, low, high), _mm512_maskz_unpackhi_epi64(0xFF, low, high));
  const __m256i half =
      _mm256_add_epi64(_mm512_maskz_extracti64x4_epi64(0xF, pairs, 0), _mm512_maskz_extracti64x4_epi64(0xF, pairs, 1));
  const __m128i sums = _mm_add_epi64(_mm256_castsi256_si128(half), _mm256_extracti128_si256(half, 1));
  return _mm512_maskz_cvtepu16_epi64(0xFF, sums);
}

// Note 6: the costs of children base .. base + n - 1 (n <= 64) into `cost` (those above 255 as
// 255), and which of them cost no more than `left`, as bits.
template <int K, bool kInstruction>
QUILLORA_WIDE_TARGET __attribute__((always_inline)) inline uint64_t chunk_costs(uint32_t base, int n, int left,
                                                                              const uint64_t *masks, const __m512i *f,
                                                                              const __m512i *o, uint8_t *cost) {
  const uint64_t *m = masks + static_cast<size_t>(8 * K) * base;
  const __m512i budget = _mm512_set1_epi64(left);
  uint64_t pass = 0;
  for (int g = 0; g < n; g += 8) {
    const int count = n - g < 8 ? n - g : 8;
    const __m512i c = node_costs<K, kInstruction>(m + 8 * K * g, count, f, o);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(cost + g), _mm512_maskz_cvtusepi64_epi8(0xFF, c));
    const __mmask8 fits = _mm512_mask_cmple_epu64_mask(static_cast<__mmask8>((1u << count) - 1), c, budget);
    pass |= static_cast<uint64_t>(fits) << g;
  }
  return pass;
}

// Note 7: the first masks of a family fetched into the cache ahead of its count.
template <int K>
inline void fetch_family(const uint64_t *masks, const SlotNode *slots, uint32_t family, int children) {
  _mm_prefetch(reinterpret_cast<const char *>(slots + family), _MM_HINT_T0);
  const auto *m = reinterpret_cast<const char *>(masks + static_cast<size_t>(8 * K) * family);
  const int lines = K * (children < 4 ? children : 4);
  for (int j = 0; j < lines; ++j) _mm_prefetch(m + 64 * j, _MM_HINT_T0);
}

// Note 6: a family's first chunk (up to 64 children) counted into `top`, their parent scoring
// `score`.
template <int K, bool kInstruction>
QUILLORA_WIDE_TARGET __attribute__((always_inline)) inline void open_family(Frame &top, uint32_t family, int children,
                                                                          int score, int budget, const uint64_t *masks,
                                                                          const __m512i *f, const __m512i *o) {
  const int n = children < 64 ? children : 64;
  top.pass = chunk_costs<K, kInstruction>(family, n, budget - score, masks, f, o, top.cost);
  top.base = family;
  top.rest = static_cast<uint32_t>(children - n);
  top.score = score;
}

// Notes 2, 4, 6: the walk with the costs of the masks, K vectors a node; `four` and `one` are
// the image's cost masks. Flattened: the counts are inlined into the walk, which has the vectors.
template <int K, bool kInstruction>
QUILLORA_WIDE_TARGET __attribute__((flatten)) int walk_by_masks(GroupTree *tree, const uint64_t *four,
                                                                const uint64_t *one, int budget, int32_t *results) {
  __m512i f[K], o[K];
  for (int k = 0; k < K; ++k) {
    f[k] = _mm512_loadu_si512(four + 8 * k);
    o[k] = _mm512_loadu_si512(one + 8 * k);
  }
  const WalkNode *walk = tree->walk;
  const uint64_t *masks = walk_masks(tree);
  const SlotNode *slots = slot_nodes(tree, K);
  Frame stack[kMaxDepth];
  int depth = 0, listed = 0;
  const WalkNode &root = walk[tree->walk_count];
  open_family<K, kInstruction>(stack[depth++], root.family, root.children, 0, budget, masks, f, o);
  while (depth > 0) {
    Frame &top = stack[depth - 1];
    if (top.pass == 0) {
      if (top.rest == 0) {
        --depth;
        continue;
      }
      const int n = top.rest < 64 ? static_cast<int>(top.rest) : 64;
      top.base += 64;
      top.rest -= static_cast<uint32_t>(n);
      top.pass = chunk_costs<K, kInstruction>(top.base, n, budget - top.score, masks, f, o, top.cost);
      continue;
    }
    const int j = __builtin_ctzll(top.pass);
    top.pass &= top.pass - 1;
    if (top.pass != 0) {
      // Note 7: the next passing sibling's family is counted after this node's subtree.
      const SlotNode &next = slots[top.base + static_cast<uint32_t>(__builtin_ctzll(top.pass))];
      if (next.children > 0) fetch_family<K>(masks, slots, next.family, next.children);
    }
    const SlotNode &v = slots[top.base + static_cast<uint32_t>(j)];
    const int s = top.score + top.cost[j];
    if (v.leaf >= 0) {
      results[1 + 2 * listed] = v.leaf;
      results[2 + 2 * listed] = s;
      ++listed;
    } else if (v.children > 0) {
      _mm_prefetch(reinterpret_cast<const char *>(slots + v.family), _MM_HINT_T0);
      open_family<K, kInstruction>(stack[depth++], v.family, v.children, s, budget, masks, f, o);
    }
  }
  results[0] = listed;
  return listed;
}

// Note 11: how a walk by levels counts a family's costs, by its budget.
enum CostForm {
  kExactCosts,      // any budget
  kSaturatedCosts,  // budgets below 255: a cost above 254 may read as 255
  kCostsBelowFour   // budgets below 4: a node meeting a position of cost 4 reads as 255
};

// Notes 9 and 11: the costs of a family's children (at most eight) from their `lines` lines, child
// j's in 32-bit lane j (0 in the other lanes), in the given form.
template <int K, bool kInstruction, CostForm kForm>
QUILLORA_WIDE_TARGET __attribute__((always_inline)) inline __m512i line_costs(const uint64_t *line, int lines,
                                                                            const __m512i *f, const __m512i *o) {
  static_assert(K >= 1 && K <= 4, "word numbers below 32");
  __m512i low = _mm512_setzero_si512(), high = _mm512_setzero_si512();
  for (int l = 0; l < lines; ++l, line += 8) {
    const __m512i x = _mm512_loadu_si512(line);
    // Byte i of word 0 says whose word i is: its number (bits 0-4) picks the cost masks' word (the
    // permutes read no higher bit), its child's place (bits 5-7) the field it adds into. Word 0
    // itself counts nothing.
    const __m512i at = _mm512_cvtepu8_epi64(_mm512_castsi512_si128(x));
    __m512i fw, ow;
    if constexpr (K == 1) {
      fw = _mm512_permutexvar_epi64(at, f[0]);
      ow = _mm512_permutexvar_epi64(at, o[0]);
    } else {
      fw = _mm512_permutex2var_epi64(f[0], at, f[1]);
      ow = _mm512_permutex2var_epi64(o[0], at, o[1]);
    }
    if constexpr (K >= 3) {
      const __mmask8 upper = _mm512_test_epi64_mask(at, _mm512_set1_epi64(16));
      if constexpr (K == 3) {
        fw = _mm512_mask_permutexvar_epi64(fw, upper, at, f[2]);
        ow = _mm512_mask_permutexvar_epi64(ow, upper, at, o[2]);
      } else {
        fw = _mm512_mask_mov_epi64(fw, upper, _mm512_permutex2var_epi64(f[2], at, f[3]));
        ow = _mm512_mask_mov_epi64(ow, upper, _mm512_permutex2var_epi64(o[2], at, o[3]));
      }
    }
    const __m512i ones = wide_count_epi64<kInstruction>(_mm512_and_si512(x, ow));
    // Note 11: a word's cost (at most 255) goes into its child's byte of every 64-bit word (8 x
    // place up: bits 5-7 of its byte, two places down), added without carry, so that a byte
    // stays at 255 once its child's cost reaches it.
    const __m512i byte_at = _mm512_and_si512(_mm512_srli_epi64(at, 2), _mm512_set1_epi64(0x38));
    if constexpr (kForm == kCostsBelowFour) {
      // A word meeting a position of cost 4 costs 255, any other one its count of cost 1.
      const __m512i sum = _mm512_mask_mov_epi64(ones, _mm512_test_epi64_mask(x, fw), _mm512_set1_epi64(255));
      low = _mm512_adds_epu8(low, _mm512_maskz_sllv_epi64(0xFE, sum, byte_at));
      continue;
    }
    const __m512i fours = wide_count_epi64<kInstruction>(_mm512_and_si512(x, fw));
    if constexpr (kForm == kSaturatedCosts) {
      // A word's cost (at most 256) as at most 255.
      const __m512i sum = _mm512_min_epu64(_mm512_maskz_add_epi64(0xFE, _mm512_slli_epi64(fours, 2), ones),
                                           _mm512_set1_epi64(255));
      low = _mm512_adds_epu8(low, _mm512_sllv_epi64(sum, byte_at));
    } else {
      const __m512i sum =
          _mm512_add_epi64(_mm512_maskz_slli_epi64(0xFE, fours, 2), _mm512_maskz_mov_epi64(0xFE, ones));
      // Note 8: into each word's child's 16-bit fields (16 x (place & 3) up: bits 5-6 of its
      // byte, one place down); children 0-3 in `low`, 4-7 in `high` (bit 7).
      const __m512i moved =
          _mm512_sllv_epi64(sum, _mm512_and_si512(_mm512_srli_epi64(at, 1), _mm512_set1_epi64(0x30)));
      const __mmask8 last_four = _mm512_test_epi64_mask(at, _mm512_set1_epi64(0x80));
      low = _mm512_mask_add_epi64(low, static_cast<__mmask8>(~last_four), low, moved);
      high = _mm512_mask_add_epi64(high, last_four, high, moved);
    }
  }
  if constexpr (kForm != kExactCosts) {
    // The eight words' bytes added (without carry) into every word.
    low = _mm512_adds_epu8(low, _mm512_maskz_shuffle_i64x2(0xFF, low, low, 0x4E));
    low = _mm512_adds_epu8(low, _mm512_maskz_shuffle_i64x2(0xFF, low, low, 0xB1));
    low = _mm512_adds_epu8(low, _mm512_maskz_shuffle_epi32(0xFFFF, low, _MM_PERM_BADC));
    return _mm512_maskz_cvtepu8_epi32(0xFF, _mm512_castsi512_si128(low));
  } else {
    const __m512i pairs =
        _mm512_add_epi64(_mm512_maskz_unpacklo_epi64(0xFF, low, high), _mm512_maskz_unpackhi_epi64(0xFF, low, high));
    const __m256i half = _mm256_add_epi64(_mm512_maskz_extracti64x4_epi64(0xF, pairs, 0),
                                          _mm512_maskz_extracti64x4_epi64(0xF, pairs, 1));
    const __m128i sums = _mm_add_epi64(_mm256_castsi256_si128(half), _mm256_extracti128_si256(half, 1));
    return _mm512_maskz_cvtepu16_epi32(0xFF, _mm256_castsi128_si256(sums));
  }
}

// Note 10: this thread's room for a walk by levels: the queue of inner nodes to count (slot and
// score), the leaves found (rank and score), and the leaves' ranks as bits (kept clear between
// walks) with their scores by rank.
struct LevelRoom {
  uint32_t *queue = nullptr, *found = nullptr;
  uint64_t *bits = nullptr;
  uint8_t *score = nullptr;
  size_t nodes = 0, leaves = 0;
  ~LevelRoom() { release(); }
  void release() {
    delete[] queue;
    delete[] found;
    delete[] bits;
    delete[] score;
    queue = found = nullptr;
    bits = nullptr;
    score = nullptr;
    nodes = leaves = 0;
  }
};

// Room for `nodes` nodes and `leaves` leaves (vector stores write up to 16 entries past the last
// one); null when memory is short.
LevelRoom *level_room(size_t nodes, size_t leaves) {
  thread_local LevelRoom room;
  if (nodes <= room.nodes && leaves <= room.leaves) return &room;
  nodes = std::max(nodes, room.nodes);
  leaves = std::max(leaves, room.leaves);
  room.release();
  room.queue = new (std::nothrow) uint32_t[nodes + 16];
  room.found = new (std::nothrow) uint32_t[leaves + 16];
  room.bits = new (std::nothrow) uint64_t[leaves / 64 + 1]();
  room.score = new (std::nothrow) uint8_t[leaves];
  if (room.queue == nullptr || room.found == nullptr || room.bits == nullptr || room.score == nullptr) {
    room.release();
    return nullptr;
  }
  room.nodes = nodes;
  room.leaves = leaves;
  return &room;
}

// A family's first two lines fetched into the cache ahead of its count (the processor fetches
// the lines that follow once they are read; fetching them all took more time than it saved).
inline void fetch_family_lines(const uint64_t *lines, const LevelSlot &v) {
  const auto *m = reinterpret_cast<const char *>(lines + 8 * static_cast<size_t>(v.first_line));
  if (v.lines > 0) _mm_prefetch(m, _MM_HINT_T0);
  if (v.lines > 1) _mm_prefetch(m + 64, _MM_HINT_T0);
}

// Notes 9 and 10: the walk by levels with the costs of the packed masks, K vectors a node; `four`
// and `one` are the image's cost masks. TREE_WALK_NO_MASKS when there is no room for it.
template <int K, bool kInstruction, CostForm kForm, bool kOrdered>
QUILLORA_WIDE_TARGET __attribute__((flatten)) int walk_by_levels(GroupTree *tree, const uint64_t *four,
                                                                 const uint64_t *one, int budget, int32_t *results) {
  const int count = tree->walk_count;
  // A leaf's rank is below the walk order's count, whatever the tree's own count of leaves says.
  LevelRoom *room = level_room(static_cast<size_t>(count) + 1, static_cast<size_t>(count) + 1);
  if (room == nullptr) return TREE_WALK_NO_MASKS;
  __m512i f[K], o[K];
  for (int k = 0; k < K; ++k) {
    f[k] = _mm512_loadu_si512(four + 8 * k);
    o[k] = _mm512_loadu_si512(one + 8 * k);
  }
  const uint64_t *lines = packed_lines(tree);
  const LevelSlot *slots = level_slots(tree);
  const uint16_t *rank = leaf_ranks(tree);
  uint32_t *queue = room->queue, *found = room->found;
  const __m512i lane = _mm512_set_epi32(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  // The queue: slot (bits 0-15) and score (bits 16-23) of every inner node entered, in the order
  // they are met, the root first.
  queue[0] = static_cast<uint32_t>(count);
  uint32_t queued = 1, listed = 0;
  for (uint32_t i = 0; i < queued; ++i) {
    // The records of the nodes some places ahead, and the lines of nearer ones, into the cache.
    if (i + 8 < queued) _mm_prefetch(reinterpret_cast<const char *>(slots + (queue[i + 8] & 0xFFFF)), _MM_HINT_T0);
    if (i + 3 < queued) fetch_family_lines(lines, slots[queue[i + 3] & 0xFFFF]);
    const LevelSlot &v = slots[queue[i] & 0xFFFF];
    const int score = static_cast<int>(queue[i] >> 16);
    const uint64_t *first = lines + 8 * static_cast<size_t>(v.first_line);
    const __m512i cost = line_costs<K, kInstruction, kForm>(first, v.lines, f, o);
    const __mmask16 pass = _mm512_mask_cmple_epu32_mask(static_cast<__mmask16>(v.leaves | v.inner), cost,
                                                        _mm512_set1_epi32(budget - score));
    // Passing children's scores in bits 16-23 (no more than the budget), beside their slots for
    // the queue and their ranks for the list of leaves.
    const __m512i scored = _mm512_slli_epi32(_mm512_add_epi32(cost, _mm512_set1_epi32(score)), 16);
    const __mmask16 inner = pass & v.inner, leaves = pass & v.leaves;
    const __m512i slot = _mm512_add_epi32(lane, _mm512_set1_epi32(v.family));
    _mm512_storeu_si512(queue + queued, _mm512_maskz_compress_epi32(inner, _mm512_or_si512(slot, scored)));
    queued += static_cast<uint32_t>(__builtin_popcount(inner));
    const __m128i family_ranks = _mm_loadu_si128(reinterpret_cast<const __m128i *>(rank + v.family));
    const __m512i ranks = _mm512_maskz_cvtepu16_epi32(0xFF, _mm256_castsi128_si256(family_ranks));
    _mm512_storeu_si512(found + listed, _mm512_maskz_compress_epi32(leaves, _mm512_or_si512(ranks, scored)));
    listed += static_cast<uint32_t>(__builtin_popcount(leaves));
  }
  const int16_t *leaf = rank_leaves(tree);
  if constexpr (!kOrdered) {
    // Note 13: the leaves in the order their families were counted.
    for (uint32_t k = 0; k < listed; ++k) {
      results[1 + 2 * k] = leaf[found[k] & 0xFFFF];
      results[2 + 2 * k] = static_cast<int32_t>(found[k] >> 16);
    }
    results[0] = static_cast<int32_t>(listed);
    return static_cast<int>(listed);
  }
  // The leaves in walk order: their ranks as bits, read in order (and cleared) from the lowest
  // word that holds one to the highest.
  uint64_t *bits = room->bits;
  uint8_t *scores = room->score;
  uint32_t low = 0xFFFF, high = 0;
  for (uint32_t k = 0; k < listed; ++k) {
    const uint32_t r = found[k] & 0xFFFF;
    bits[r >> 6] |= 1ull << (r & 63);
    scores[r] = static_cast<uint8_t>(found[k] >> 16);
    low = std::min(low, r);
    high = std::max(high, r);
  }
  int out = 0;
  for (uint32_t w = low >> 6; listed > 0 && w <= high >> 6; ++w) {
    uint64_t x = bits[w];
    bits[w] = 0;
    while (x != 0) {
      const uint32_t r = 64 * w + static_cast<uint32_t>(__builtin_ctzll(x));
      results[1 + 2 * out] = leaf[r];
      results[2 + 2 * out] = scores[r];
      ++out;
      x &= x - 1;
    }
  }
  results[0] = out;
  return out;
}

// Note 11: the walk by levels in the cheapest form of costs its budget allows.
template <int K, bool kInstruction, bool kOrdered>
int walk_by_levels_for(GroupTree *tree, const uint64_t *four, const uint64_t *one, int budget, int32_t *results) {
  if (budget < 4) return walk_by_levels<K, kInstruction, kCostsBelowFour, kOrdered>(tree, four, one, budget, results);
  if (budget < 255)
    return walk_by_levels<K, kInstruction, kSaturatedCosts, kOrdered>(tree, four, one, budget, results);
  return walk_by_levels<K, kInstruction, kExactCosts, kOrdered>(tree, four, one, budget, results);
}

// Note 12: a slot's mask as the packing reads it: which of its words are nonzero, as bits of
// `used` (word w at bit w), and those words in that order; words null where the node names a
// position twice.
struct SlotWords {
  const uint64_t *words;
  uint32_t used;
};

// Note 9: the masks of a tree with `vectors` vectors a node packed into lines, in a new walk block
// that takes the old one's place; `slots` says what each slot holds, and mask(s) answers slot s's
// words (SlotWords). Answers 1 when packed; 0 when the tree keeps its walk block (a family too
// large, no node naming a position, memory short); -1 for a position named twice.
template <typename SlotMask>
int pack_masks(GroupTree *t, int vectors, const SlotNode *slots, const SlotMask &mask) {
  const int count = t->walk_count;
  if (vectors < 1 || vectors > 4 || count < 1) return 0;
  const WalkNode &root = t->walk[count];
  if (root.children > kLineFamily) return 0;
  for (int s = 0; s < count; ++s)
    if (slots[s].children > kLineFamily) return 0;
  // Each family's nonzero words in slot order, kLineWords a line, from a line of its own:
  // `line[f]` is where the family whose first slot is f starts (`count`: the end), `place` each
  // slot's place in its family, `starts` which slots begin a family.
  const size_t n = static_cast<size_t>(count) + 1;
  auto *line = static_cast<uint32_t *>(hblock_alloc(sizeof(uint32_t) * n));
  auto *place = static_cast<uint8_t *>(hblock_alloc(n));
  auto *starts = static_cast<uint8_t *>(hblock_alloc(n));
  auto release = [&](int answer) {
    hblock_free(line);
    hblock_free(place);
    hblock_free(starts);
    return answer;
  };
  if (line == nullptr || place == nullptr || starts == nullptr) return release(0);
  auto mark = [&](uint16_t family, uint16_t children) {
    if (children == 0) return;
    starts[family] = 1;
    for (int j = 0; j < children; ++j) place[family + j] = static_cast<uint8_t>(j);
  };
  mark(root.family, root.children);
  for (int s = 0; s < count; ++s) mark(slots[s].family, slots[s].children);
  // Families take consecutive slots, so a family runs from a start to the next start.
  uint32_t lines = 0, held = 0;
  for (int s = 0; s < count; ++s) {
    if (starts[s] != 0) {
      lines += (held + kLineWords - 1) / kLineWords;
      held = 0;
    }
    line[s] = lines;
    const SlotWords m = mask(s);
    if (m.words == nullptr) return release(-1);
    held += static_cast<uint32_t>(__builtin_popcount(m.used));
  }
  lines += (held + kLineWords - 1) / kLineWords;
  line[count] = lines;
  // No node names a position: no lines (the walk keeps what it had).
  if (lines == 0) return release(0);
  const size_t nodes = mask_offset(count);
  auto *block = static_cast<unsigned char *>(
      hblock_alloc(rank_leaves_at(count, static_cast<int>(lines)) + sizeof(int16_t) * static_cast<size_t>(count)));
  if (block == nullptr) return release(0);
  std::memcpy(block, t->walk, sizeof(WalkNode) * (static_cast<size_t>(count) + 1));
  auto *out = reinterpret_cast<uint64_t *>(block + nodes);
  uint64_t *at = out;
  size_t next = 0;  // the line a family's next word opens
  int i = kLineWords;
  for (int s = 0; s < count; ++s) {
    if (starts[s] != 0) {  // a family starts on a line of its own
      next = line[s];
      i = kLineWords;
    }
    const SlotWords node = mask(s);
    const uint64_t *word = node.words;
    for (uint32_t used = node.used; used != 0; used &= used - 1) {
      const auto w = static_cast<size_t>(__builtin_ctz(used));
      const uint64_t m = *word++;
      if (i == kLineWords) {
        at = out + 8 * next++;
        i = 0;
      }
      ++i;
      at[0] |= static_cast<uint64_t>(w | static_cast<size_t>(place[s]) << 5) << (8 * i);
      at[i] = m;
    }
  }
  // Note 10: a family's lines run from its first slot's line to the line after its last word
  // (the next family's start, or the end); which of its children are leaves, and which have
  // children; each leaf's rank among the leaves in walk order, and each rank's leaf.
  auto *records = reinterpret_cast<LevelSlot *>(block + level_slots_at(count, static_cast<int>(lines)));
  auto *ranks = reinterpret_cast<uint16_t *>(block + ranks_at(count, static_cast<int>(lines)));
  auto *leaves = reinterpret_cast<int16_t *>(block + rank_leaves_at(count, static_cast<int>(lines)));
  auto record = [&](uint16_t family, uint16_t children) {
    LevelSlot r{};
    if (children == 0) return r;
    r.first_line = line[family];
    r.family = family;
    r.lines = static_cast<uint16_t>(line[family + children] - line[family]);
    r.children = static_cast<uint8_t>(children);
    for (int j = 0; j < children; ++j) {
      if (slots[family + j].leaf >= 0) r.leaves |= static_cast<uint8_t>(1u << j);
      else if (slots[family + j].children > 0) r.inner |= static_cast<uint8_t>(1u << j);
    }
    return r;
  };
  for (int s = 0; s < count; ++s) records[s] = record(slots[s].family, slots[s].children);
  records[count] = record(root.family, root.children);
  for (int p = 0, r = 0; p < count; ++p) {
    const WalkNode &w = t->walk[p];
    if (w.leaf < 0) continue;
    ranks[w.slot] = static_cast<uint16_t>(r);
    leaves[r++] = w.leaf;
  }
  hblock_free(t->walk);
  t->walk = reinterpret_cast<WalkNode *>(block);
  t->walk_lines = static_cast<int32_t>(lines);
  return release(1);
}

// The walk by lines or by masks of note 5, K vectors a node.
template <bool kInstruction, bool kOrdered>
int walk_planes(GroupTree *tree, int K, const uint64_t *four, const uint64_t *one, int budget, int32_t *results) {
  if (tree->walk_lines > 0) {
    switch (K) {
      case 1: return walk_by_levels_for<1, kInstruction, kOrdered>(tree, four, one, budget, results);
      case 2: return walk_by_levels_for<2, kInstruction, kOrdered>(tree, four, one, budget, results);
      case 3: return walk_by_levels_for<3, kInstruction, kOrdered>(tree, four, one, budget, results);
      case 4: return walk_by_levels_for<4, kInstruction, kOrdered>(tree, four, one, budget, results);
      default: return TREE_WALK_NO_MASKS;
    }
  }
  switch (K) {
    case 1: return walk_by_masks<1, kInstruction>(tree, four, one, budget, results);
    case 2: return walk_by_masks<2, kInstruction>(tree, four, one, budget, results);
    case 3: return walk_by_masks<3, kInstruction>(tree, four, one, budget, results);
    case 4: return walk_by_masks<4, kInstruction>(tree, four, one, budget, results);
    case 5: return walk_by_masks<5, kInstruction>(tree, four, one, budget, results);
    case 6: return walk_by_masks<6, kInstruction>(tree, four, one, budget, results);
    case 7: return walk_by_masks<7, kInstruction>(tree, four, one, budget, results);
    default: return walk_by_masks<8, kInstruction>(tree, four, one, budget, results);
  }
}

}  // namespace

extern "C" {

int tree_walk_order(GroupTree *t) {
  if (t == nullptr) return -1;
  // The order is no longer pending once it is made (or found impossible): a reader that sees the
  // flag clear (group_tree, from another thread) finds the order whole.
  struct Made {
    GroupTree *t;
    ~Made() { __atomic_store_n(&t->walk_pending, 0, __ATOMIC_RELEASE); }
  } made{t};
  drop_order(t);
  const int n = t->node_count;
  if (n < 1 || n > 32767) return -1;
  // Every entry of the work arrays is written before it is read.
  auto *work = static_cast<int32_t *>(hblock_alloc_uncleared(sizeof(int32_t) * 6 * static_cast<size_t>(n)));
  if (work == nullptr) return -1;
  int32_t *order = work, *position = work + n, *first = work + 2 * n, *ends = work + 3 * n, *skip = work + 4 * n;
  // Reused once the skips are made: the children a family holds, by parent (0 the root, else 1 +
  // the parent's walk position), then where each family starts.
  int32_t *children = ends, *family = first;
  const int root = n - 1;
  int count = 0;
  bool usable = walk_sequence(t, order, position, first, &count);
  // Skips, nesting (a stack of open subtree ends) and parents.
  size_t steps = 0;
  int open = 0;
  // Note 6: whether each node's parent is the node whose subtree holds it most closely (`opened`,
  // beside `ends`: the walk positions of the open subtrees), as walking by families needs.
  bool nested = true;
  int32_t *opened = work + 5 * n;
  for (int p = 0; usable && p < count; ++p) {
    const TreeNode &v = t->nodes[order[p]];
    const int behind = first_enabled(t, v.next, first);
    const int s = behind == -1 ? count : position[behind];
    while (open > 0 && ends[open - 1] <= p) --open;
    if (s <= p || (open > 0 && s > ends[open - 1])) {
      usable = false;
      break;
    }
    const int holder = open > 0 ? opened[open - 1] : -1;
    if (holder != (v.parent == root ? -1 : position[v.parent])) nested = false;
    opened[open] = p;
    ends[open++] = s;
    if (open > kMaxDepth) nested = false;
    skip[p] = s;
    if (v.parent != root) {
      const int q = v.parent >= 0 && v.parent < n ? position[v.parent] : -1;
      if (q < 0 || q >= p || p >= skip[q]) usable = false;
    }
    steps += t->step_first[order[p] + 1] - t->step_first[order[p]];
  }
  const int vectors = nested ? mask_vectors(t) : 0;
  const size_t mask_words = static_cast<size_t>(vectors) * 8;
  // Note 12: whether the masks go straight into lines (every family small enough for them).
  bool packed = usable && vectors >= 1 && vectors <= 4;
  if (usable) {
    // Note 6: the families, the root's first, then by their parent's walk position.
    for (int q = 0; q <= count; ++q) children[q] = 0;
    for (int p = 0; p < count; ++p) ++children[t->nodes[order[p]].parent == root ? 0 : position[t->nodes[order[p]].parent] + 1];
    for (int q = 0, at = 0; q <= count; ++q) family[q] = at, at += children[q];
    for (int q = 0; packed && q <= count; ++q) packed = children[q] <= kLineFamily;
    const size_t masks_bytes =
        packed || vectors == 0 ? 0 : sizeof(uint64_t) * mask_words * count + extra_bytes(count);
    t->walk = static_cast<WalkNode *>(hblock_alloc(mask_offset(count) + masks_bytes));
    // Note 14: a tree whose masks go into lines keeps no copy of its positions.
    t->walk_steps = packed ? nullptr : static_cast<uint16_t *>(hblock_alloc(sizeof(uint16_t) * (steps > 0 ? steps : 1)));
    usable = t->walk != nullptr && (packed || t->walk_steps != nullptr);
  }
  if (usable) {
    uint32_t at = 0;
    for (int p = 0; p < count; ++p) {
      const int node = order[p];
      const TreeNode &v = t->nodes[node];
      const uint32_t length = t->step_first[node + 1] - t->step_first[node];
      if (t->walk_steps != nullptr) std::memcpy(t->walk_steps + at, t->steps + t->step_first[node], sizeof(uint16_t) * length);
      WalkNode &w = t->walk[p];
      w.first_step = at;
      w.skip = static_cast<uint16_t>(skip[p]);
      w.parent = static_cast<uint16_t>(v.parent == root ? 0 : position[v.parent] + 1);
      w.leaf = static_cast<int16_t>(v.first_child == -1 ? node : -1);
      w.family = static_cast<uint16_t>(family[p + 1]);
      w.children = static_cast<uint16_t>(children[p + 1]);
      at += length;
    }
    // Slots in walk order within each family (the starts in `family` move on as they are taken;
    // the root's family starts at 0).
    for (int p = 0; p < count; ++p) t->walk[p].slot = static_cast<uint16_t>(family[t->walk[p].parent]++);
    t->walk[count] = WalkNode{at, 0, 0, -1, 0, 0, static_cast<uint16_t>(children[0])};
    t->walk_count = count;
    t->walk_mask_vectors = vectors;
    if (packed) {
      // Note 12: each slot's mask made from its node's positions, in walk order (the order the
      // positions lie in), and kept as its nonzero words for the packing. The bits of one word
      // are gathered in a register while the positions stay in that word (they mostly run in
      // order), and only the words met are written: a node costs its positions, not its
      // 8 x vectors words. A position named twice meets its own bit, in the register or in the
      // word it is added to.
      struct Kept {
        uint32_t first;  // its first word in `pool`, or UINT32_MAX for a position named twice
        uint32_t used;
      };
      auto *slots = static_cast<SlotNode *>(hblock_alloc_uncleared(extra_bytes(count)));
      auto *kept = static_cast<Kept *>(hblock_alloc_uncleared(sizeof(Kept) * static_cast<size_t>(count)));
      // A node keeps at most one word for each of its positions.
      auto *pool = static_cast<uint64_t *>(hblock_alloc_uncleared(sizeof(uint64_t) * (steps > 0 ? steps : 1)));
      int answer = 0;
      if (slots != nullptr && kept != nullptr && pool != nullptr) {
        uint64_t mask[8 * 4];
        uint32_t taken = 0;
        for (int p = 0; p < count; ++p) {
          const WalkNode &w = t->walk[p];
          slots[w.slot] = SlotNode{w.leaf, w.family, w.children};
          const int node = order[p];
          const uint16_t *at = t->steps + t->step_first[node], *end = t->steps + t->step_first[node + 1];
          uint32_t used = 0;
          unsigned word = 0;
          uint64_t bits = 0;
          bool twice = false;
          auto put = [&] {
            if (bits == 0) return;
            const uint32_t flag = 1u << word;
            if ((used & flag) != 0) {
              twice |= (mask[word] & bits) != 0;
              mask[word] |= bits;
            } else {
              mask[word] = bits;
            }
            used |= flag;
          };
          for (; at < end; ++at) {
            const unsigned q = *at;
            if (q >> 6 != word) {
              put();
              word = q >> 6;
              bits = 0;
            }
            const uint64_t bit = 1ull << (63 - (q & 63));
            twice |= (bits & bit) != 0;
            bits |= bit;
          }
          put();
          kept[w.slot] = Kept{twice ? UINT32_MAX : taken, used};
          for (uint32_t u = used; u != 0; u &= u - 1) pool[taken++] = mask[__builtin_ctz(u)];
        }
        answer = pack_masks(t, vectors, slots, [&](int slot) {
          const Kept k = kept[slot];
          return SlotWords{k.first == UINT32_MAX ? nullptr : pool + k.first, k.used};
        });
      }
      hblock_free(slots);
      hblock_free(kept);
      hblock_free(pool);
      // A position named twice, no position at all, or memory short: the walk goes by costs,
      // which lists the same leaves with the same scores, and reads the positions in walk order
      // (without room for them, by links).
      if (answer != 1) {
        t->walk_mask_vectors = 0;
        t->walk_steps = static_cast<uint16_t *>(hblock_alloc_uncleared(sizeof(uint16_t) * (steps > 0 ? steps : 1)));
        if (t->walk_steps == nullptr) drop_order(t);
        for (int p = 0; t->walk_steps != nullptr && p < count; ++p) {
          const int node = order[p];
          std::memcpy(t->walk_steps + t->walk[p].first_step, t->steps + t->step_first[node],
                      sizeof(uint16_t) * (t->step_first[node + 1] - t->step_first[node]));
        }
      }
    } else if (vectors > 0) {
      SlotNode *slots = slot_nodes(t, vectors);
      for (int p = 0; p < count; ++p) {
        const WalkNode &w = t->walk[p];
        slots[w.slot] = SlotNode{w.leaf, w.family, w.children};
      }
      // Note 5 (the block came zero-filled).
      auto *masks = reinterpret_cast<uint64_t *>(reinterpret_cast<unsigned char *>(t->walk) + mask_offset(count));
      // A program may name a position twice, which counts its cost twice: such a tree keeps no masks.
      for (int p = 0; p < count && t->walk_mask_vectors > 0; ++p)
        for (uint32_t k = t->walk[p].first_step; k < t->walk[p + 1].first_step; ++k)
          if (!mask_set(masks + mask_words * t->walk[p].slot, t->walk_steps[k])) t->walk_mask_vectors = 0;
    }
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
  // Note 14: a tree whose positions are kept only as lines is walked by links here.
  if (tree->walk_count >= 0 && tree->walk_steps != nullptr) {
    const WalkNode *walk = tree->walk;
    const uint16_t *steps = tree->walk_steps;
    return walk_in_order(tree, budget, results, [&](int p, int left) {
      const long long c = remaining(left, steps + walk[p].first_step, steps + walk[p + 1].first_step);
      return c < 0 ? left + 1 : static_cast<int>(left - c);
    });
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

namespace {

// The walk of group_tree_walk_planes, its leaves in walk order or (kOrdered false) in any order.
template <bool kOrdered>
int walk_planes_of(GroupTree *tree, const uint32_t *planes, int H, int W, int budget, int32_t *results) {
  if (tree == nullptr || planes == nullptr || results == nullptr || budget < 0 || budget > 255 || H < 1 || W < 1 ||
      W > OCR_MAX_WIDTH || H > OCR_MAX_HEIGHT || H * W != tree->positions)
    return -1;
  const int K = tree->walk_count >= 0 ? tree->walk_mask_vectors : 0;
  if (K < 1 || K > kMaxMaskVectors) return TREE_WALK_NO_MASKS;
  // The costs of group_costs as two masks: 4 (a solid 3 x 3 plane bit), else 1 (a solid pair),
  // on white pixels in the first half of the positions and on black ones in the second.
  uint64_t four[8 * kMaxMaskVectors] = {}, one[8 * kMaxMaskVectors] = {};
  const uint32_t keep = W == 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> W);
  const uint32_t *ink = planes, *solid = planes + 2 * H, *pairs = planes + 3 * H;
  for (int r = 0; r < H; ++r) {
    const uint32_t s4 = solid[r] & keep, s1 = pairs[r] & ~solid[r] & keep, black = ink[r];
    const unsigned white_at = static_cast<unsigned>(r * W), black_at = static_cast<unsigned>((H + r) * W);
    mask_put_row(four, white_at, W, s4 & ~black);
    mask_put_row(one, white_at, W, s1 & ~black);
    mask_put_row(four, black_at, W, s4 & black);
    mask_put_row(one, black_at, W, s1 & black);
  }
  return g_wide_counts ? walk_planes<true, kOrdered>(tree, K, four, one, budget, results)
                       : walk_planes<false, kOrdered>(tree, K, four, one, budget, results);
}

}  // namespace

extern "C" {

int group_tree_walk_planes(GroupTree *tree, const uint32_t *planes, int H, int W, int budget, int32_t *results) {
  return walk_planes_of<true>(tree, planes, H, W, budget, results);
}

int group_tree_walk_planes_any_order(GroupTree *tree, const uint32_t *planes, int H, int W, int budget,
                                     int32_t *results) {
  return walk_planes_of<false>(tree, planes, H, W, budget, results);
}

int group_tree_walk_counts(int instruction) {
  if (instruction == -1) instruction = wide_count_instruction() ? 1 : 0;
  if (instruction != 0 && instruction != 1) return -1;
  if (instruction == 1 && !wide_count_instruction()) return -1;
  g_wide_counts = instruction == 1;
  return instruction;
}

}  // extern "C"
