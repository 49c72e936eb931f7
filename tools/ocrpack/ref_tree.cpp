/*
 * ref_tree.cpp: reference trees clustered by solid pixels.
 *
 *   solid_sets, solid_distance, reference_tree (Builder: k-medoids and pivot splits, programs)
 *
 * Notes
 *  1. Clustering is top-down: a node with few members gets them as leaves, a larger one is split
 *     into up to eight clusters by k-medoids over the solid-set distance (seeds farthest-first from
 *     the first member, at most five rounds, ties to the lower index), a large one by pivots where
 *     asked (note 5), and each cluster is built the same way. A split that cannot separate its
 *     members (all alike) cuts them by order.
 *  2. The medoid of a large cluster is chosen among a fixed, evenly spaced sample of its members
 *     and judged on another such sample: the exact choice costs the square of the cluster's size,
 *     and the tree stays correct whatever the medoids are (only how well it prunes depends on it).
 *  3. A node's program holds positions solid in every member that the path above has not listed,
 *     ranked by how many members of the node's siblings are solid of the other colour there (the
 *     positions that tell the node from its siblings); positions no sibling contradicts are left
 *     out. At most 96 positions for an internal node, 24 for a leaf.
 *  4. Numbers: leaves keep 0 .. k - 1, internal nodes are numbered in post-order after them, so
 *     the root is last and every parent follows its children (the page preparation enables
 *     parents by one pass in number order).
 *  5. Pivot splits (TreeOptions::pivot_over; off by default). A k-medoids cluster of hundreds or
 *     thousands of shapes of many letters has almost no position solid in all of its members, so
 *     the top two or three levels of the large groups get empty programs: a walk enters every one
 *     of them and counts all their children before anything is pruned. A node of more than
 *     `pivot_over` members can instead be cut one cluster at a time: the members solid at a pivot
 *     position (solid black, or solid white) go into the cluster, the rest stay for the next cut,
 *     and what is left after fan_out - 1 cuts is the last cluster, so every cluster but the last
 *     has a program. The pivot is chosen among the positions whose cut lies nearest an even share
 *     of what is left (the tree stays balanced and shallow) by what its cluster's program could
 *     prune: the positions solid in all of the cluster's members, each counting the other members
 *     solid of the other colour there, the best few summed. Any split keeps the guarantee, which
 *     rests on the programs alone. Measured on the LATIN data: above 64 members the walks of the
 *     held-out renders open a quarter fewer families, read a third fewer mask lines and list a
 *     quarter fewer shapes, and the engine reads the real-document pages a fifth faster; above
 *     1,024 members a sixth fewer families and a tenth faster. But the pivot clusters prune
 *     damaged and thresholded print whose strokes lie off the pivots' positions: above 1,024
 *     members the degraded page set lost 1.3 points of characters and 2.4 of words, the magazine
 *     scans 0.8 and 1.6, the thresholded pages 1.1 (shorter pivot programs, or pivots drawn from
 *     5 x 5 blocks, kept the losses or lost the gain), so the default trees do not use them.
 */
#include "tools/ocrpack/ref_tree.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <numeric>

namespace ocrpack {
namespace {

struct Builder {
  const int H, W, P, words, k;
  const TreeOptions &opt;
  std::vector<SolidSets> solid;
  std::vector<SolidSets> leaf_solid;  // the sets that leaf programs are drawn from

  struct Node {
    std::vector<int> members;   // shape indexes, ascending
    std::vector<int> children;  // node indexes
    int parent = -1;
    int number = -1;
    std::vector<int> program;   // positions, ascending
  };
  std::vector<Node> nodes;

  Builder(int h, int w, int shapes, const TreeOptions &o)
      : H(h), W(w), P(h * w), words((h * w + 63) / 64), k(shapes), opt(o) {}

  int distance(int a, int b) const { return solid_distance(solid[a], solid[b]); }

  // The member of `from` whose summed distance to the members of `judges` is least (note 2).
  int medoid_of(const std::vector<int> &cluster) const {
    const size_t n = cluster.size();
    auto sample = [&](size_t limit) {
      std::vector<int> out;
      if (n <= limit) return cluster;
      for (size_t i = 0; i < limit; ++i) out.push_back(cluster[i * n / limit]);
      return out;
    };
    const std::vector<int> from = sample(32), judges = sample(128);
    int best = from[0];
    long best_sum = -1;
    for (int x : from) {
      long sum = 0;
      for (int y : judges) sum += distance(x, y);
      if (best_sum < 0 || sum < best_sum) {
        best_sum = sum;
        best = x;
      }
    }
    return best;
  }

  // Whether shape x is solid at program index q: solid black for q < P, solid white at q - P.
  bool solid_at(int x, int q) const {
    const auto &bits = q < P ? solid[x].black : solid[x].white;
    const int p = q < P ? q : q - P;
    return ((bits[p / 64] >> (p % 64)) & 1) != 0;
  }

  // Adds the solid sets of shape x to per-position counts (solid black first P, solid white next).
  void count_solid(int x, std::vector<int> &n) const {
    for (int i = 0; i < words; ++i) {
      for (uint64_t b = solid[x].black[i]; b != 0; b &= b - 1) ++n[i * 64 + __builtin_ctzll(b)];
      for (uint64_t b = solid[x].white[i]; b != 0; b &= b - 1) ++n[P + i * 64 + __builtin_ctzll(b)];
    }
  }

  // Note 5: the cut of `rest` into the members solid at a pivot and the others. `count` holds the
  // solid counts of `rest`; false when no position cuts it.
  bool pivot_cut(std::vector<int> &rest, int parts_left, std::vector<int> &in) const {
    const int n = static_cast<int>(rest.size());
    const int target = n / parts_left;
    std::vector<int> count(2 * P, 0);
    for (int x : rest) count_solid(x, count);
    std::vector<std::pair<int, int>> near;  // (distance from the target size, program index)
    for (int q = 0; q < 2 * P; ++q)
      if (count[q] > 0 && count[q] < n) near.push_back({std::abs(count[q] - target), q});
    if (near.empty()) return false;
    std::sort(near.begin(), near.end());
    if (near.size() > static_cast<size_t>(opt.pivot_candidates)) near.resize(opt.pivot_candidates);
    int best = near[0].second;
    long best_score = std::numeric_limits<long>::min();
    std::vector<int> own(2 * P);
    std::vector<uint64_t> black(words), white(words);
    std::vector<int> against;
    for (const auto &[gap, q] : near) {
      std::fill(own.begin(), own.end(), 0);
      std::fill(black.begin(), black.end(), ~0ull);
      std::fill(white.begin(), white.end(), ~0ull);
      for (int x : rest)
        if (solid_at(x, q)) {
          count_solid(x, own);
          for (int i = 0; i < words; ++i) black[i] &= solid[x].black[i], white[i] &= solid[x].white[i];
        }
      // Per position the cut's members share: the other members solid of the other colour there.
      against.clear();
      for (int i = 0; i < words; ++i) {
        for (uint64_t b = black[i]; b != 0; b &= b - 1) {
          const int p = i * 64 + __builtin_ctzll(b);
          if (p < P) against.push_back(count[P + p] - own[P + p]);
        }
        for (uint64_t b = white[i]; b != 0; b &= b - 1) {
          const int p = i * 64 + __builtin_ctzll(b);
          if (p < P) against.push_back(count[p] - own[p]);
        }
      }
      const size_t top = std::min(against.size(), static_cast<size_t>(opt.pivot_positions));
      std::partial_sort(against.begin(), against.begin() + static_cast<long>(top), against.end(), std::greater<int>());
      long score = 0;
      for (size_t i = 0; i < top; ++i) score += against[i];
      score = score * 1000 - static_cast<long>(gap) * 1000 / std::max(1, target);  // ties: nearer the target
      if (score > best_score) {
        best_score = score;
        best = q;
      }
    }
    std::vector<int> out;
    in.clear();
    for (int x : rest) (solid_at(x, best) ? in : out).push_back(x);
    rest = std::move(out);
    return true;
  }

  // Note 5: up to fan_out clusters, each but the last sharing a solid pivot position.
  std::vector<std::vector<int>> pivot_split(const std::vector<int> &members) const {
    std::vector<int> rest = members;
    std::vector<std::vector<int>> out;
    const int parts = std::min(opt.fan_out, static_cast<int>(members.size()));
    for (int part = 0; part + 1 < parts && rest.size() > 1; ++part) {
      std::vector<int> in;
      if (!pivot_cut(rest, parts - part, in)) break;
      out.push_back(std::move(in));
    }
    if (!rest.empty()) out.push_back(std::move(rest));
    return out;
  }

  std::vector<std::vector<int>> split(const std::vector<int> &members) const {
    if (opt.pivot_over >= 0 && static_cast<int>(members.size()) > opt.pivot_over) {  // note 5
      auto out = pivot_split(members);
      if (out.size() > 1) return out;
    }
    const int m = static_cast<int>(members.size());
    const int parts = std::min(opt.fan_out, m);
    std::vector<int> medoids{members[0]};
    std::vector<int> nearest(m);
    for (int i = 0; i < m; ++i) nearest[i] = distance(members[i], members[0]);
    while (static_cast<int>(medoids.size()) < parts) {
      int far = -1, far_d = -1;
      for (int i = 0; i < m; ++i)
        if (nearest[i] > far_d) {
          far_d = nearest[i];
          far = i;
        }
      if (far_d <= 0) break;  // every member equals a seed
      medoids.push_back(members[far]);
      for (int i = 0; i < m; ++i) nearest[i] = std::min(nearest[i], distance(members[i], members[far]));
    }
    const int c_count = static_cast<int>(medoids.size());
    std::vector<std::vector<int>> clusters;
    for (int round = 0; round < opt.rounds; ++round) {
      clusters.assign(c_count, {});
      for (int x : members) {
        int best = 0, best_d = 1 << 30;
        for (int c = 0; c < c_count; ++c) {
          const int d = distance(x, medoids[c]);
          if (d < best_d) {
            best_d = d;
            best = c;
          }
        }
        clusters[best].push_back(x);
      }
      bool moved = false;
      for (int c = 0; c < c_count; ++c) {
        if (clusters[c].empty()) continue;
        const int next = medoid_of(clusters[c]);
        moved = moved || next != medoids[c];
        medoids[c] = next;
      }
      if (!moved) break;
    }
    std::vector<std::vector<int>> out;
    for (auto &c : clusters)
      if (!c.empty()) out.push_back(std::move(c));
    return out;
  }

  int build(const std::vector<int> &members) {
    Node node;
    node.members = members;
    if (static_cast<int>(members.size()) <= opt.leaf_children) {
      node.children = members;  // leaf node i is shape i
    } else {
      auto clusters = split(members);
      if (clusters.size() == 1) {  // note 1: alike shapes, cut by order
        clusters.clear();
        const size_t step = static_cast<size_t>(opt.leaf_children);
        for (size_t i = 0; i < members.size(); i += step)
          clusters.emplace_back(members.begin() + i, members.begin() + std::min(members.size(), i + step));
      }
      for (auto &c : clusters) node.children.push_back(c.size() == 1 ? c[0] : build(c));
    }
    nodes.push_back(std::move(node));
    const int index = static_cast<int>(nodes.size()) - 1;
    for (int c : nodes[index].children) nodes[c].parent = index;
    return index;
  }

  // Counts per position of the members solid black (first P) and solid white (next P).
  std::vector<int> counts(const Node &node) const {
    std::vector<int> n(2 * P, 0);
    for (int x : node.members)
      for (int i = 0; i < words; ++i) {
        for (uint64_t b = solid[x].black[i]; b != 0; b &= b - 1) ++n[i * 64 + __builtin_ctzll(b)];
        for (uint64_t b = solid[x].white[i]; b != 0; b &= b - 1) ++n[P + i * 64 + __builtin_ctzll(b)];
      }
    return n;
  }

  std::vector<int> leaf_counts(int x) const {
    std::vector<int> n(2 * P, 0);
    for (int i = 0; i < words; ++i) {
      for (uint64_t b = leaf_solid[x].black[i]; b != 0; b &= b - 1) ++n[i * 64 + __builtin_ctzll(b)];
      for (uint64_t b = leaf_solid[x].white[i]; b != 0; b &= b - 1) ++n[P + i * 64 + __builtin_ctzll(b)];
    }
    return n;
  }

  // Programs of the children of v (note 3), then of their subtrees.
  void programs(int v, std::vector<uint8_t> &listed) {
    const Node &parent = nodes[v];
    std::vector<std::vector<int>> child_counts;
    std::vector<int> total(2 * P, 0);
    for (int c : parent.children) {
      child_counts.push_back(counts(nodes[c]));
      for (int p = 0; p < 2 * P; ++p) total[p] += child_counts.back()[p];
    }
    for (size_t ci = 0; ci < parent.children.size(); ++ci) {
      const int c = parent.children[ci];
      Node &node = nodes[c];
      const bool leaf = node.children.empty();
      const std::vector<int> own = leaf && !leaf_solid.empty() ? leaf_counts(node.members[0]) : child_counts[ci];
      const int members = static_cast<int>(node.members.size());
      std::vector<std::pair<int, int>> ranked;  // (-score, program index)
      for (int p = 0; p < P; ++p) {
        if (own[p] == members && !listed[p]) {  // solid black in all: white-side index p
          const int score = total[P + p] - own[P + p];
          if (score > 0) ranked.push_back({-score, p});
        }
        if (own[P + p] == members && !listed[P + p]) {  // solid white in all: black-side index
          const int score = total[p] - own[p];
          if (score > 0) ranked.push_back({-score, P + p});
        }
      }
      std::sort(ranked.begin(), ranked.end());
      const size_t room = static_cast<size_t>(node.children.empty() ? opt.leaf_program : opt.internal_program);
      if (ranked.size() > room) ranked.resize(room);
      for (const auto &r : ranked) node.program.push_back(r.second);
      std::sort(node.program.begin(), node.program.end());
    }
    for (int c : parent.children) {
      if (nodes[c].children.empty()) continue;
      for (int p : nodes[c].program) listed[p] = 1;
      programs(c, listed);
      for (int p : nodes[c].program) listed[p] = 0;
    }
  }
};

}  // namespace

SolidSets solid_sets(const std::vector<uint32_t> &rows, int H, int W, int radius, int white_radius) {
  if (white_radius < 0) white_radius = radius;
  const int P = H * W, words = (P + 63) / 64;
  SolidSets s{std::vector<uint64_t>(words, 0), std::vector<uint64_t>(words, 0)};
  if (H < 1 || W < 1 || W > 32 || radius < 0 || rows.size() < static_cast<size_t>(H)) return s;
  const uint32_t mask = W == 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> W);
  auto row = [&](int r) -> uint32_t { return r >= 0 && r < H ? rows[r] & mask : 0u; };
  for (int r = 0; r < H; ++r) {
    // AND and OR of the rows r - radius .. r + radius (rows outside the box are white), then of
    // the columns within the radius (pixels outside the box are white: 0 shifted in).
    uint32_t all = mask, any = 0;
    for (int d = -radius; d <= radius; ++d) all &= row(r + d);
    for (int d = -white_radius; d <= white_radius; ++d) any |= row(r + d);
    uint32_t black = all, near = any;
    for (int d = 1; d <= radius; ++d) black &= (all << d) & (all >> d);
    for (int d = 1; d <= white_radius; ++d) near |= (any << d) | (any >> d);
    // Shifts bring in white from outside the box, so no block reaching past an edge is black.
    const uint32_t white = ~near & mask;
    for (int c = 0; c < W; ++c) {
      const int p = r * W + c;
      const uint32_t b = 0x80000000u >> c;
      if (black & b) s.black[p / 64] |= uint64_t{1} << (p % 64);
      if (white & b) s.white[p / 64] |= uint64_t{1} << (p % 64);
    }
  }
  return s;
}

int solid_distance(const SolidSets &a, const SolidSets &b) {
  int d = 0;
  const size_t n = std::min(a.black.size(), b.black.size());
  for (size_t i = 0; i < n; ++i)
    d += __builtin_popcountll(a.black[i] ^ b.black[i]) + __builtin_popcountll(a.white[i] ^ b.white[i]);
  return d;
}

Tree reference_tree(const std::vector<Shape> &shapes, int H, int W, const TreeOptions &options) {
  const int k = static_cast<int>(shapes.size());
  if (H < 1 || W < 1 || W > 32 || H * W > 16 * 254) return Tree{};
  for (const Shape &s : shapes)
    if (s.height != H || s.width != W || s.rows.size() != static_cast<size_t>(H)) return Tree{};
  if (k <= options.flat_up_to) return flat_tree(k);
  const TreeOptions &opt = options;

  Builder b(H, W, k, opt);
  for (const Shape &s : shapes) b.solid.push_back(solid_sets(s.rows, H, W, opt.solid_radius, opt.white_radius));
  if (opt.leaf_radius >= 0)
    for (const Shape &s : shapes) b.leaf_solid.push_back(solid_sets(s.rows, H, W, opt.leaf_radius));
  for (int i = 0; i < k; ++i) b.nodes.push_back(Builder::Node{{i}, {}, -1, i, {}});
  std::vector<int> all(k);
  std::iota(all.begin(), all.end(), 0);
  const int root = b.build(all);

  // Note 4: post-order numbers for the internal nodes.
  int next_number = k;
  std::function<void(int)> number = [&](int v) {
    for (int c : b.nodes[v].children)
      if (c >= k) number(c);
    b.nodes[v].number = next_number++;
  };
  number(root);

  std::vector<uint8_t> listed(2 * static_cast<size_t>(H) * W, 0);
  b.programs(root, listed);

  const int n = static_cast<int>(b.nodes.size());
  Tree tree;
  tree.nodes.resize(n);
  tree.program.push_back(255);  // the shared empty program at offset 0
  // next: the next sibling, else the parent's next.
  std::vector<int> next_of(n, -1);
  std::function<void(int, int)> link = [&](int v, int after) {
    next_of[v] = after;
    const auto &children = b.nodes[v].children;
    for (size_t i = 0; i < children.size(); ++i)
      link(children[i], i + 1 < children.size() ? children[i + 1] : after);
  };
  link(root, -1);
  for (int v = 0; v < n; ++v) {
    const Builder::Node &node = b.nodes[v];
    TreeNode &t = tree.nodes[node.number];
    t.first_child = node.children.empty() ? -1 : static_cast<int16_t>(b.nodes[node.children[0]].number);
    t.parent = node.parent < 0 ? -1 : static_cast<int16_t>(b.nodes[node.parent].number);
    t.next = next_of[v] < 0 ? -1 : static_cast<int16_t>(b.nodes[next_of[v]].number);
    if (!node.program.empty()) {
      t.offset = static_cast<uint32_t>(tree.program.size());
      const auto bytes = encode_program(node.program);
      tree.program.insert(tree.program.end(), bytes.begin(), bytes.end());
    }
  }
  return tree;
}

}  // namespace ocrpack
