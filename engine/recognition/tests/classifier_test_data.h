// Character images drawn in code and recognition data made from them with the packer, for the
// classifier's tests and benchmark:
//   Image, paint, crop, glyph, accented, beside   drawn letters, accent marks and wide shapes
//   normalised, reference, shape_of_rows           reference shapes by the engine's normalisation
//   at_distance                                    a reference at a chosen scoring distance
//   solid_sets, clustered_tree                     reference trees clustered by solid pixels
#ifndef QUILLORA_ENGINE_RECOGNITION_TESTS_CLASSIFIER_TEST_DATA_H
#define QUILLORA_ENGINE_RECOGNITION_TESTS_CLASSIFIER_TEST_DATA_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "engine/recognition/bit_planes.h"
#include "engine/recognition/glyph_normalize.h"
#include "engine/recognition/group_scoring.h"
#include "tools/ocrpack/ocrpack.h"

namespace ctest {

constexpr double kPi = 3.14159265358979323846;

// A bilevel image: h rows of words() 32-bit words, bit 31 the leftmost pixel.
struct Image {
  int h = 0, w = 0;
  std::vector<uint32_t> bits;
  Image() = default;
  Image(int rows, int cols) : h(rows), w(cols), bits(static_cast<size_t>(rows) * ((cols + 31) / 32), 0) {}
  int words() const { return (w + 31) / 32; }
  bool at(int r, int c) const {
    if (r < 0 || r >= h || c < 0 || c >= w) return false;
    return (bits[r * words() + c / 32] >> (31 - c % 32)) & 1u;
  }
  void set(int r, int c, bool black = true) {
    if (r < 0 || r >= h || c < 0 || c >= w) return;
    const uint32_t bit = 0x80000000u >> (c % 32);
    if (black) bits[r * words() + c / 32] |= bit;
    else bits[r * words() + c / 32] &= ~bit;
  }
  int ink() const {
    int n = 0;
    for (uint32_t v : bits) n += __builtin_popcount(v);
    return n;
  }
  const uint32_t *data() const { return bits.data(); }
};

// An image whose pixel (r, c) is black where f(u, v) holds, u and v the pixel centre in 0..1.
inline Image paint(int h, int w, const std::function<bool(double, double)> &f) {
  Image im(h, w);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c)
      if (f((c + 0.5) / w, (r + 0.5) / h)) im.set(r, c);
  return im;
}

// Cut to the rows and columns that hold black.
inline Image crop(const Image &im) {
  int top = im.h, bottom = -1, left = im.w, right = -1;
  for (int r = 0; r < im.h; ++r)
    for (int c = 0; c < im.w; ++c)
      if (im.at(r, c)) {
        top = std::min(top, r);
        bottom = std::max(bottom, r);
        left = std::min(left, c);
        right = std::max(right, c);
      }
  if (bottom < 0) return Image(1, 1);
  Image out(bottom - top + 1, right - left + 1);
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c)
      if (im.at(r, c)) out.set(r - top, c - left);
  return out;
}

// Glyphs of a few letters and marks, drawn to fill an h x w box, cut to their ink.
//   o c e n l   letters; - = _ ~   wide marks; ' ` . : ^ v   accent marks; # a filled block
inline Image glyph(char g, int h, int w, double stroke = 0.2, double slant = 0.0) {
  auto ring = [stroke](double u, double v, double &angle) {
    const double x = (u - 0.5) / 0.5, y = (v - 0.5) / 0.5;
    const double r = std::sqrt(x * x + y * y);
    angle = std::atan2(-y, x) * 180.0 / kPi;  // counter-clockwise from the right, y up
    return r <= 1.0 && r >= 1.0 - 2 * stroke;
  };
  auto f = [&](double u, double v) -> bool {
    u -= slant * (0.5 - v);  // a positive slant leans the top to the right
    double a = 0;
    switch (g) {
      case 'o': return ring(u, v, a);
      case 'c': return ring(u, v, a) && !(a > -40 && a < 40);
      case 'e':
        return (ring(u, v, a) && !(a > -45 && a < -5)) ||
               (std::fabs(v - 0.5) <= stroke / 2 && u > 0.05 && u < 0.95);
      case 'n':
        return (u < stroke) || (u > 1 - stroke && v > 0.25) ||
               (v < 0.5 && ring(u, v * 1.0 + 0.0, a) && a > 0);
      case 'l': return u > 0.5 - stroke && u < 0.5 + stroke;
      case '#': return true;
      case '-': return v > 0.3 && v < 0.7;
      case '_': return v > 0.6;
      case '=': return v < 0.35 || v > 0.65;
      case '~': return std::fabs(v - (0.5 + 0.35 * std::sin(u * 2 * kPi))) < 0.3;
      case '\'': return std::fabs((1 - v) - u) < 0.35;
      case '`': return std::fabs(v - u) < 0.35;
      case '.': return true;
      case ':': return u < 0.35 || u > 0.65;
      case '^': return std::fabs(v - (1 - 2 * std::fabs(u - 0.5))) < 0.4;
      case 'v': return std::fabs(v - 2 * std::fabs(u - 0.5)) < 0.4;
      default: return false;
    }
  };
  return crop(paint(h, w, f));
}

// An accented letter: the mark centred over the body with `gap` empty rows between.
inline Image accented(const Image &mark, int gap, const Image &body, int mark_left = -1) {
  const int w = std::max(mark.w, body.w);
  Image out(mark.h + gap + body.h, w);
  const int left = mark_left >= 0 ? mark_left : (w - mark.w) / 2;
  for (int r = 0; r < mark.h; ++r)
    for (int c = 0; c < mark.w; ++c)
      if (mark.at(r, c)) out.set(r, left + c);
  for (int r = 0; r < body.h; ++r)
    for (int c = 0; c < body.w; ++c)
      if (body.at(r, c)) out.set(mark.h + gap + r, (w - body.w) / 2 + c);
  return out;
}

// Images side by side with `gap` empty columns, bottom-aligned.
inline Image beside(const std::vector<Image> &parts, int gap) {
  int h = 0, w = 0;
  for (const Image &p : parts) {
    h = std::max(h, p.h);
    w += p.w;
  }
  w += gap * (static_cast<int>(parts.size()) - 1);
  Image out(h, w);
  int x = 0;
  for (const Image &p : parts) {
    for (int r = 0; r < p.h; ++r)
      for (int c = 0; c < p.w; ++c)
        if (p.at(r, c)) out.set(h - p.h + r, x + c);
    x += p.w + gap;
  }
  return out;
}

// The image normalised to H x W by the engine (one word a row).
inline std::vector<uint32_t> normalised(const Image &im, int H, int W) {
  std::vector<uint32_t> out(H, 0);
  if (normalise_to_group(im.data(), im.h, im.w, out.data(), H, W) != 0) out.clear();
  return out;
}

// A reference shape of group H x W: the image as the classifier would normalise it.
inline ocrpack::Shape reference(const std::string &text, const Image &im, int H, int W, uint8_t class_byte = 3) {
  ocrpack::Shape s;
  s.text = text;
  s.width = W;
  s.height = H;
  s.class_byte = class_byte;
  s.rows = normalised(im, H, W);
  return s;
}

// A reference shape from rows already of the group's size.
inline ocrpack::Shape shape_of_rows(const std::string &text, const std::vector<uint32_t> &rows, int H, int W,
                                    uint8_t class_byte = 3) {
  ocrpack::Shape s;
  s.text = text;
  s.width = W;
  s.height = H;
  s.class_byte = class_byte;
  s.rows = rows;
  return s;
}

// A copy of a normalised image (H x W, one word a row) with a block of pixels inverted, chosen so
// that the distance the group scorer finds between the two is `target`: the masked mismatch at
// no offset, with no one-pixel offset doing better (offsets cost one point). The `skip` first
// such blocks are passed over. Empty when no block gives the distance.
inline std::vector<uint32_t> at_distance(const std::vector<uint32_t> &image, int H, int W, int target,
                                         bool degraded = false, int skip = 0) {
  std::vector<uint32_t> planes(2 * H), ref(2 * H);
  std::copy(image.begin(), image.end(), planes.begin());
  if (degraded) plane_second_degraded(planes.data(), H, W, planes.data() + H);
  else plane_second(planes.data(), H, W, planes.data() + H);
  const bool offsets = 2 * W > H && 2 * H > W;
  for (int size = 1; size <= 4; ++size)
    for (int r = 0; r + size <= H; ++r)
      for (int c = 0; c + size <= W; ++c) {
        std::copy(image.begin(), image.end(), ref.begin());
        for (int i = 0; i < size; ++i)
          for (int j = 0; j < size; ++j) ref[r + i] ^= 0x80000000u >> (c + j);
        plane_second(ref.data(), H, W, ref.data() + H);
        if (plane_mismatch(planes.data(), ref.data(), H, OFFSET_NONE, 1000, nullptr) != target) continue;
        bool better = false;
        for (int o = OFFSET_DOWN; offsets && o <= OFFSET_UP_LEFT && !better; ++o)
          better = plane_mismatch(planes.data(), ref.data(), H, o, 1000, nullptr) + 1 < target;
        if (better) continue;
        if (skip-- > 0) continue;
        return std::vector<uint32_t>(ref.begin(), ref.begin() + H);
      }
  return {};
}

// ---- Clustered reference trees -------------------------------------------------------------
//
// Every node's program lists positions that are solid for all shapes below it: the white-side
// index of a pixel whose 3 x 3 block is black in every member (the image must be black there,
// else the walk pays), or the black-side index of a pixel whose 3 x 3 block is white in every
// member. A shape's own image therefore walks to its leaf at no cost.

struct SolidSets {
  std::vector<uint64_t> black, white;  // bit p: position p solid black / white
};

inline SolidSets solid_sets(const std::vector<uint32_t> &rows, int H, int W) {
  const int P = H * W, words = (P + 63) / 64;
  SolidSets s{std::vector<uint64_t>(words, 0), std::vector<uint64_t>(words, 0)};
  auto px = [&](int r, int c) { return r >= 0 && r < H && c >= 0 && c < W && ((rows[r] >> (31 - c)) & 1u); };
  for (int r = 0; r < H; ++r)
    for (int c = 0; c < W; ++c) {
      int black = 0;
      for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc) black += px(r + dr, c + dc);
      const int p = r * W + c;
      if (black == 9) s.black[p / 64] |= uint64_t{1} << (p % 64);
      if (black == 0) s.white[p / 64] |= uint64_t{1} << (p % 64);
    }
  return s;
}

inline int solid_distance(const SolidSets &a, const SolidSets &b) {
  int d = 0;
  for (size_t i = 0; i < a.black.size(); ++i)
    d += __builtin_popcountll(a.black[i] ^ b.black[i]) + __builtin_popcountll(a.white[i] ^ b.white[i]);
  return d;
}

inline ocrpack::Tree clustered_tree(const std::vector<ocrpack::Shape> &shapes, int H, int W) {
  const int k = static_cast<int>(shapes.size()), P = H * W, words = (P + 63) / 64;
  std::vector<SolidSets> solid;
  for (const auto &s : shapes) solid.push_back(solid_sets(s.rows, H, W));

  struct Node {
    std::vector<int> members;
    std::vector<int> children;  // indexes into `nodes`
    int parent = -1;
    int number = -1;
    std::vector<int> program;
  };
  std::vector<Node> nodes;
  // Leaves first: node i is shape i.
  for (int i = 0; i < k; ++i) nodes.push_back(Node{{i}, {}, -1, i, {}});

  // k-medoids split of a member list into up to 8 clusters.
  auto split = [&](const std::vector<int> &members) {
    const int m = static_cast<int>(members.size()), parts = std::min(8, m);
    std::vector<int> medoids{members[0]};
    while (static_cast<int>(medoids.size()) < parts) {
      int far = -1, far_d = -1;
      for (int x : members) {
        int d = 1 << 30;
        for (int c : medoids) d = std::min(d, solid_distance(solid[x], solid[c]));
        if (d > far_d) {
          far_d = d;
          far = x;
        }
      }
      medoids.push_back(far);
    }
    std::vector<std::vector<int>> clusters;
    for (int round = 0; round < 5; ++round) {
      clusters.assign(parts, {});
      for (int x : members) {
        int best = 0, best_d = 1 << 30;
        for (int c = 0; c < parts; ++c) {
          const int d = solid_distance(solid[x], solid[medoids[c]]);
          if (d < best_d) {
            best_d = d;
            best = c;
          }
        }
        clusters[best].push_back(x);
      }
      bool moved = false;
      for (int c = 0; c < parts; ++c) {
        if (clusters[c].empty()) continue;
        int best = clusters[c][0], best_sum = 1 << 30;
        for (int x : clusters[c]) {
          int sum = 0;
          for (int y : clusters[c]) sum += solid_distance(solid[x], solid[y]);
          if (sum < best_sum) {
            best_sum = sum;
            best = x;
          }
        }
        moved = moved || best != medoids[c];
        medoids[c] = best;
      }
      if (!moved) break;
    }
    std::vector<std::vector<int>> out;
    for (auto &c : clusters)
      if (!c.empty()) out.push_back(std::move(c));
    return out;
  };

  // Builds the subtree of `members`; answers its node index.
  std::function<int(const std::vector<int> &)> build = [&](const std::vector<int> &members) -> int {
    Node node;
    node.members = members;
    if (members.size() <= 8) {
      for (int x : members) node.children.push_back(x);
    } else {
      auto clusters = split(members);
      if (clusters.size() == 1) {  // identical shapes: split by order
        clusters.clear();
        for (size_t i = 0; i < members.size(); i += 8)
          clusters.emplace_back(members.begin() + i, members.begin() + std::min(members.size(), i + 8));
      }
      for (auto &c : clusters) node.children.push_back(c.size() == 1 ? c[0] : build(c));
    }
    nodes.push_back(node);
    const int index = static_cast<int>(nodes.size()) - 1;
    for (int c : nodes[index].children) nodes[c].parent = index;
    return index;
  };
  std::vector<int> all(k);
  std::iota(all.begin(), all.end(), 0);
  const int root = build(all);

  // Post-order numbers for the internal nodes (leaves keep 0..k-1), root last.
  int next_number = k;
  std::function<void(int)> number = [&](int v) {
    for (int c : nodes[v].children)
      if (c >= k) number(c);
    nodes[v].number = next_number++;
  };
  number(root);

  // Programs: solid positions of all members, not listed higher up, that tell the node from its
  // siblings (most sibling members of the opposite colour first).
  std::function<void(int, std::vector<uint8_t> &)> programs = [&](int v, std::vector<uint8_t> &listed) {
    const Node &node = nodes[v];
    if (v != root) {
      std::vector<uint64_t> black(words, ~uint64_t{0}), white(words, ~uint64_t{0});
      for (int x : node.members)
        for (int i = 0; i < words; ++i) {
          black[i] &= solid[x].black[i];
          white[i] &= solid[x].white[i];
        }
      std::vector<std::pair<int, int>> candidates;  // (-score, position index)
      for (int p = 0; p < P; ++p) {
        const bool b = (black[p / 64] >> (p % 64)) & 1, w = (white[p / 64] >> (p % 64)) & 1;
        if (!b && !w) continue;
        const int index = b ? p : P + p;  // black solid: white-side index; white solid: black-side
        if (listed[index]) continue;
        int score = 0;
        for (int s : nodes[node.parent].children) {
          if (s == v) continue;
          for (int x : nodes[s].members) {
            const bool opposite = b ? ((solid[x].white[p / 64] >> (p % 64)) & 1) : ((solid[x].black[p / 64] >> (p % 64)) & 1);
            score += opposite;
          }
        }
        if (score > 0) candidates.push_back({-score, index});
      }
      std::sort(candidates.begin(), candidates.end());
      const size_t room = node.children.empty() ? 24 : 96;
      if (candidates.size() > room) candidates.resize(room);
      for (auto &c : candidates) nodes[v].program.push_back(c.second);
      std::sort(nodes[v].program.begin(), nodes[v].program.end());
    }
    for (int p : nodes[v].program) listed[p] = 1;
    for (int c : node.children) programs(c, listed);
    for (int p : nodes[v].program) listed[p] = 0;
  };
  std::vector<uint8_t> listed(2 * P, 0);
  programs(root, listed);

  // The file's node table, in number order.
  const int n = static_cast<int>(nodes.size());
  ocrpack::Tree tree;
  tree.nodes.resize(n);
  tree.program.push_back(255);  // the shared empty program
  std::vector<int> by_number(n);
  for (int v = 0; v < n; ++v) by_number[nodes[v].number] = v;
  std::function<int(int)> next_of = [&](int v) -> int {
    const int parent = nodes[v].parent;
    if (parent < 0) return -1;
    const auto &siblings = nodes[parent].children;
    const auto it = std::find(siblings.begin(), siblings.end(), v);
    if (it + 1 != siblings.end()) return nodes[*(it + 1)].number;
    return next_of(parent);
  };
  for (int v = 0; v < n; ++v) {
    ocrpack::TreeNode &t = tree.nodes[nodes[v].number];
    t.first_child = nodes[v].children.empty() ? -1 : static_cast<int16_t>(nodes[nodes[v].children[0]].number);
    t.parent = nodes[v].parent < 0 ? -1 : static_cast<int16_t>(nodes[nodes[v].parent].number);
    t.next = static_cast<int16_t>(next_of(v));
    if (nodes[v].program.empty()) {
      t.offset = 0;
    } else {
      t.offset = static_cast<uint32_t>(tree.program.size());
      const auto bytes = ocrpack::encode_program(nodes[v].program);
      tree.program.insert(tree.program.end(), bytes.begin(), bytes.end());
    }
  }
  return tree;
}

}  // namespace ctest

#endif
