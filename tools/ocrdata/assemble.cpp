/*
 * assemble.cpp: deduplication, placement table, geometry records and packing.
 *
 *   dedup_distance, select_shapes, PlacementTable, put_on_frame, script_geometry, assemble_resource
 *
 * Notes
 *  1. Deduplication distances grow with the group's size class: 0 for groups of at most 12 x 12,
 *     1 up to 20 x 16, 2 above; one more for the direct-pass groups, whose whole-cell shapes vary
 *     more. A label is read by the summed votes of all its shapes near the image, so near-copies
 *     of one label multiply its votes: the accent marks of nine rows are thinned at 2 (the carons
 *     and breves of many letters, and the rings, outvoted closer marks of other kinds), and in
 *     the whole-character groups the labels of one share (accented letters kept whole, signs,
 *     note 4) at two more than the group's distance, so that the many near-copies of an accented
 *     letter's whole shapes no longer outvote the plain letter or sign that matches better. The
 *     plain letters keep the group's distance: their near-copies are what reads them at small
 *     sizes (thinned more, plain letters at 10 and 12 pt lost more than a point). Lists of one
 *     label in one group are independent, so they are thinned in parallel and put back in
 *     candidate order.
 *  2. Geometry is measured on the unhinted outline in 1/100 em: E1 the top of the ink above the
 *     baseline, E2 the bottom below it (positive downward), W the ink width (at least 1). The
 *     post-processor turns the tops and bottoms into position classes on a frame of 16 units
 *     spanning the largest top and the largest bottom of a record; the decision data's classes
 *     lie on a frame whose unit is a ninth of the capital height, 12 units above the baseline
 *     and 4 below it (capitals 3 at the top, the baseline 4 at the bottom). Each record is put
 *     on that frame (put_on_frame): entry 0, which no code string holds and which has no width,
 *     carries the frame's top and bottom, and no glyph reaches beyond them (a few accented
 *     capitals lose a unit or two of their tops). Left alone, a record's frame runs from its
 *     tallest accented capital to its deepest descender, so its baseline came a class above the
 *     decision data's and the descenders and the comma a class off. The glyphs' own tops and
 *     bottoms are kept as measured: the classifier's aspect, pair and case checks read them, and
 *     moving the x-height letters, 't' or the full stop and comma onto the decision data's
 *     classes cost it more than the post-processor gained.
 *  4. A group's cap is shared by its labels by weight: the plain letters and digits of the three
 *     scripts, which the classifier has to read from their whole images (a weak whole reading lets
 *     the accent decomposition compose an accented letter from their parts), get five shares,
 *     accented letters kept whole, marks and symbols one. In the whole-character groups of 30 rows
 *     (kind 0 and the direct pass) what a label does not use of its share goes to the others by
 *     weight: labels in order of size over weight, each taking the least of its list and its share
 *     of what is left. Accent marks keep fixed shares (more marks of a kind blur the marks apart),
 *     and so do the small and wide groups (the blob stays under its budget).
 *  5. An accent mark is read only through the composition it makes, which no later step undoes, so
 *     a mark bitmap that several marks share (a breve, a tilde and a caron of three pixels by six
 *     scale to the same group image) is kept only under the mark that most candidates give it.
 *  6. Scanned-print shapes (damaged renders, collect.cpp note 6) are thinned after the clean ones
 *     of their label: thinning is greedy in list order, so every clean shape that the distance
 *     and the cap leave is kept, and a damaged one only where no kept shape lies near it (the
 *     damaged shapes vary more and would otherwise take much of a label's share).
 *  7. The screen of the damaged shapes (ScanScreen) works in two passes. The clean candidates are
 *     selected first, as if there were no others. Each damaged candidate is then measured against
 *     the clean shapes kept in its group: its own label's nearest (at most the distance at which
 *     shapes still vote) and, with the counting stopped there, whether any other label's shape
 *     lies as near or within the margin. Candidates are measured in parallel; the survivors of a
 *     label are then taken in candidate order, each only apart from the shapes of its label
 *     already kept and while the label's budget lasts, so the result does not depend on threads.
 *  3. The common table keeps, per code, the range of the accent's left edge, right edge and width
 *     (in 32nds of the image width) over the renders taken apart, without the outermost 2 % of
 *     them on either side (a few odd renders would open the range to any mark), widened by 2. A
 *     code that stands for a measured code (or that a measured code stands for) shares its record,
 *     because the classifier looks the ranges up for the code after the page's allowed characters
 *     replaced it.
 */
#include "tools/ocrdata/assemble.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <thread>
#include <unordered_map>

#include "engine/recognition/bit_planes.h"
#include "engine/recognition/char_tables.h"
#include "engine/recognition/group_scoring.h"
#include "tools/ocrdata/glyph_source.h"
#include "tools/ocrdata/labels.h"
#include "tools/ocrpack/ref_tree.h"

namespace ocrdata {

namespace {

// Note 4: the plain letters and digits get five shares of a group, other labels one.
int label_weight(const Codes &label) {
  if (label.size() != 1) return 1;
  const uint16_t c = label[0];
  const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == 1 ||
                     (c >= 913 && c <= 969) || (c >= 1040 && c <= 1103) || (c >= 3 && c <= 9);
  return plain ? 5 : 1;
}

}  // namespace

int dedup_distance(const GroupDef &g, const Codes &label) {
  if (g.kind == KIND_ACCENT && g.H == 9) return 2;
  int d = (g.H <= 12 && g.W <= 12) ? 0 : (g.H <= 20 && g.W <= 16) ? 1 : 2;
  if (g.kind == KIND_WHOLE && label_weight(label) == 1) d += 2;
  return g.kind == KIND_DIRECT ? d + 1 : d;
}

namespace {

// Runs f(i) for i in [0, n) on `threads` threads.
template <typename F>
void parallel_for(int n, int threads, F f) {
  std::atomic<int> next{0};
  std::vector<std::thread> pool;
  for (int t = 0; t < std::max(1, std::min(threads, n)); ++t)
    pool.emplace_back([&] {
      for (int i = next++; i < n; i = next++) f(i);
    });
  for (auto &th : pool) th.join();
}

// A candidate with its planes (bitmap and second plane, H words each) and joined class byte.
struct Item {
  int index;
  uint8_t class_byte;
  std::vector<uint32_t> planes;
};

// Two shapes (planes of H rows each) within the thinning distance d: equal bitmaps for 0, else
// the masked mismatch at no offset.
bool near_copy(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b, int H, int d) {
  return d == 0 ? std::equal(a.begin(), a.begin() + H, b.begin())
                : plane_mismatch(a.data(), b.data(), H, OFFSET_NONE, d + 1, nullptr) <= d;
}

// The planes (bitmap and second plane) of a candidate in its group.
std::vector<uint32_t> planes_of(const Candidate &c, const GroupDef &g) {
  std::vector<uint32_t> planes(2 * g.H, 0);
  std::copy(c.rows.begin(), c.rows.end(), planes.begin());
  if (g.H >= 2) plane_second(planes.data(), g.H, g.W, planes.data() + g.H);
  return planes;
}

// Greedy thinning in order (note 1): an item within distance d of a kept item of the list joins
// it (class bytes joined), else it is kept.
std::vector<Item> thin(std::vector<Item> items, int H, int d) {
  std::vector<Item> kept;
  for (Item &it : items) {
    bool joined = false;
    for (Item &k : kept) {
      if (near_copy(it.planes, k.planes, H, d)) {
        k.class_byte |= it.class_byte;
        joined = true;
        break;
      }
    }
    if (!joined) kept.push_back(std::move(it));
  }
  return kept;
}

// Note 5: candidates of the accent groups whose bitmap more candidates of another mark share.
std::vector<bool> outvoted_marks(const ResourcePlan &plan, const std::vector<Candidate> &candidates) {
  std::vector<bool> out(candidates.size(), false);
  std::unordered_map<std::string, std::map<Codes, int>> votes;
  auto key = [&](const Candidate &c) {
    std::string k(reinterpret_cast<const char *>(&c.group), sizeof c.group);
    k.append(reinterpret_cast<const char *>(c.rows.data()), c.rows.size() * 4);
    return k;
  };
  for (const Candidate &c : candidates)
    if (plan.groups[c.group].kind == KIND_ACCENT) ++votes[key(c)][c.label];
  for (size_t i = 0; i < candidates.size(); ++i) {
    const Candidate &c = candidates[i];
    if (plan.groups[c.group].kind != KIND_ACCENT) continue;
    const auto &v = votes[key(c)];
    const int own = v.at(c.label);
    for (const auto &[label, n] : v)
      if (n > own) out[i] = true;
  }
  return out;
}

}  // namespace

int group_cap(const GroupDef &g) {
  if (g.kind == KIND_ACCENT) return 2400;
  if (g.kind == KIND_WIDE) return 500;
  if (g.H < 30) return g.kind == KIND_DIRECT ? 300 : 1500;
  const int whole[4] = {16000, 5000, 7000, 3000}, direct[4] = {1500, 500, 800, 500};
  const int i = g.W == 24 ? 0 : g.W == 32 ? 1 : g.W == 16 ? 2 : 3;
  return g.kind == KIND_DIRECT ? direct[i] : whole[i];
}

int shape_distance(const uint32_t *image, const uint32_t *reference, int H, int W, int limit) {
  if (limit <= 0) return 0;
  int best = plane_mismatch(image, reference, H, OFFSET_NONE, limit, nullptr);
  if (best < 0 || best > limit) best = limit;
  if (2 * W > H && 2 * H > W)
    for (int offset = OFFSET_DOWN; offset <= OFFSET_UP_LEFT && best > 1; ++offset) {
      const int d = plane_mismatch(image, reference, H, offset, best - 1, nullptr);
      if (d >= 0 && d + 1 < best) best = d + 1;
    }
  return best;
}

namespace {

using GroupPicks = std::vector<std::vector<std::pair<int, uint8_t>>>;  // per group: (candidate, class byte)

// The selection of notes 1, 4, 5 and 6 among the candidates that `use` marks.
GroupPicks select_indices(const ResourcePlan &plan, const std::vector<Candidate> &candidates,
                          const std::vector<bool> &use, int threads) {
  // Lists per (group, label), in candidate order, without exact repeats (class bytes joined).
  const std::vector<bool> outvoted = outvoted_marks(plan, candidates);
  std::map<std::pair<int, Codes>, std::vector<int>> lists;
  for (size_t i = 0; i < candidates.size(); ++i)
    if (use[i] && !outvoted[i]) lists[{candidates[i].group, candidates[i].label}].push_back(static_cast<int>(i));
  // Note 6: clean renders first, so that thinning keeps them and a scanned-print shape only where
  // no kept shape of its label lies near it.
  for (auto &entry : lists)
    std::stable_partition(entry.second.begin(), entry.second.end(), [&](int i) { return !candidates[i].scanned; });
  std::vector<std::pair<int, const std::vector<int> *>> work;  // (group, list)
  for (const auto &entry : lists) work.push_back({entry.first.first, &entry.second});
  std::vector<std::vector<Item>> result(work.size());
  parallel_for(static_cast<int>(work.size()), threads, [&](int w) {
    const GroupDef &g = plan.groups[work[w].first];
    const int H = g.H;
    std::vector<Item> items;
    std::unordered_map<std::string, size_t> seen;
    for (int i : *work[w].second) {
      const Candidate &c = candidates[i];
      const std::string key(reinterpret_cast<const char *>(c.rows.data()), c.rows.size() * 4);
      const auto it = seen.find(key);
      if (it != seen.end()) {
        items[it->second].class_byte |= c.class_byte;
        continue;
      }
      seen.emplace(key, items.size());
      items.push_back(Item{i, c.class_byte, planes_of(c, g)});
    }
    result[w] = thin(std::move(items), H, dedup_distance(g, candidates[work[w].second->front()].label));
  });

  // Shares (note 4): at least 8 shapes a label. In the whole-character groups of 30 rows the
  // labels whose thinned list fits its share keep it whole and what they leave of the cap is
  // shared again among the others by weight.
  std::vector<int> caps(work.size(), 0);
  for (size_t gi = 0; gi < plan.groups.size(); ++gi) {
    std::vector<int> members;
    for (size_t w = 0; w < work.size(); ++w)
      if (work[w].first == static_cast<int>(gi)) members.push_back(static_cast<int>(w));
    auto weight = [&](int w) { return label_weight(candidates[work[w].second->front()].label); };
    long left = group_cap(plan.groups[gi]), weights = 0;
    for (int w : members) weights += weight(w);
    const GroupDef &gd = plan.groups[gi];
    if (gd.kind == KIND_ACCENT || gd.kind == KIND_WIDE || gd.H < 30) {
      for (int w : members) caps[w] = std::max(8, static_cast<int>(left * weight(w) / std::max(1L, weights)));
      continue;
    }
    // Ascending size per weight (ties: list order), so that the lists that fit go first.
    std::stable_sort(members.begin(), members.end(), [&](int a, int b) {
      return static_cast<long>(result[a].size()) * weight(b) < static_cast<long>(result[b].size()) * weight(a);
    });
    for (int w : members) {
      const int share = std::max(8, static_cast<int>(left * weight(w) / std::max(1L, weights)));
      caps[w] = std::min(share, static_cast<int>(result[w].size()));
      left = std::max(0L, left - caps[w]);
      weights -= weight(w);
    }
  }
  parallel_for(static_cast<int>(work.size()), threads, [&](int w) {
    const GroupDef &g = plan.groups[work[w].first];
    int d = dedup_distance(g, candidates[work[w].second->front()].label);
    std::vector<Item> kept = std::move(result[w]);
    while (static_cast<int>(kept.size()) > caps[w] && d < 64) kept = thin(std::move(kept), g.H, ++d);
    result[w] = std::move(kept);
  });

  GroupPicks per_group(plan.groups.size());
  for (size_t w = 0; w < work.size(); ++w)
    for (const Item &it : result[w]) per_group[work[w].first].push_back({it.index, it.class_byte});
  return per_group;
}

// Note 7: which damaged candidates pass the screen against the clean picks (per candidate).
std::vector<char> screen_damaged(const ResourcePlan &plan, const std::vector<Candidate> &candidates,
                                 const ScanScreen &screen, int threads, const GroupPicks &picks) {
  std::map<Codes, int> label_ids;
  auto id_of = [&](const Codes &label) { return label_ids.emplace(label, static_cast<int>(label_ids.size())).first->second; };
  struct Reference {
    int label;
    std::vector<uint32_t> planes;
  };
  std::vector<std::vector<Reference>> refs(plan.groups.size());
  for (size_t g = 0; g < plan.groups.size(); ++g)
    for (const auto &[index, cls] : picks[g])
      refs[g].push_back({id_of(candidates[index].label), planes_of(candidates[index], plan.groups[g])});
  std::vector<int> damaged, label_of;
  for (size_t i = 0; i < candidates.size(); ++i)
    if (candidates[i].scanned) {
      damaged.push_back(static_cast<int>(i));
      label_of.push_back(id_of(candidates[i].label));
    }
  std::vector<char> passes(candidates.size(), 0);
  const int most = static_cast<int>(GROUP_MAX_DISTANCE);  // shapes this far never vote
  parallel_for(static_cast<int>(damaged.size()), threads, [&](int k) {
    const Candidate &c = candidates[damaged[k]];
    const GroupDef &g = plan.groups[c.group];
    const std::vector<uint32_t> planes = planes_of(c, g);
    int own = most;
    for (const Reference &r : refs[c.group])
      if (r.label == label_of[k]) own = std::min(own, shape_distance(planes.data(), r.planes.data(), g.H, g.W, own));
    const int limit = std::min(most, own + screen.margin + 1);
    for (const Reference &r : refs[c.group])
      if (r.label != label_of[k] && shape_distance(planes.data(), r.planes.data(), g.H, g.W, limit) < limit) return;
    passes[damaged[k]] = 1;
  });
  return passes;
}

// Note 7: the screened candidates added on top of the picks in candidate order, each apart from
// the shapes of its label already kept, at most `budget` a label and group.
void add_on_top(const ResourcePlan &plan, const std::vector<Candidate> &candidates, const std::vector<char> &passes,
                int budget, GroupPicks &picks) {
  std::map<std::pair<int, Codes>, std::vector<std::vector<uint32_t>>> taken;
  for (size_t g = 0; g < plan.groups.size(); ++g)
    for (const auto &[index, cls] : picks[g])
      taken[{static_cast<int>(g), candidates[index].label}].push_back(planes_of(candidates[index], plan.groups[g]));
  std::map<std::pair<int, Codes>, int> added;
  for (size_t i = 0; i < candidates.size(); ++i) {
    if (!passes[i]) continue;
    const Candidate &c = candidates[i];
    const GroupDef &g = plan.groups[c.group];
    int &n = added[{c.group, c.label}];
    if (n >= budget) continue;
    const int d = dedup_distance(g, c.label);
    std::vector<uint32_t> planes = planes_of(c, g);
    auto &mine = taken[{c.group, c.label}];
    if (std::any_of(mine.begin(), mine.end(), [&](const std::vector<uint32_t> &m) { return near_copy(planes, m, g.H, d); }))
      continue;
    mine.push_back(std::move(planes));
    picks[c.group].push_back({static_cast<int>(i), c.class_byte});
    ++n;
  }
}

}  // namespace

std::vector<std::vector<Candidate>> select_shapes(const ResourcePlan &plan, const std::vector<Candidate> &candidates,
                                                  int threads, SelectStats *stats, const ScanScreen &screen) {
  SelectStats st;
  std::vector<bool> use(candidates.size(), true);
  for (size_t i = 0; i < candidates.size(); ++i) {
    st.scanned += candidates[i].scanned;
    if (screen.on && candidates[i].scanned) use[i] = false;
  }
  GroupPicks per_group = select_indices(plan, candidates, use, threads);
  if (screen.on) {
    const std::vector<char> passes = screen_damaged(plan, candidates, screen, threads, per_group);
    if (screen.budget > 0) {
      add_on_top(plan, candidates, passes, screen.budget, per_group);
    } else {  // within the caps: the clean candidates and the screened ones selected together
      for (size_t i = 0; i < candidates.size(); ++i) use[i] = use[i] || passes[i];
      per_group = select_indices(plan, candidates, use, threads);
    }
  }
  std::vector<std::vector<Candidate>> out(plan.groups.size());
  st.candidates = static_cast<long>(candidates.size());
  for (size_t g = 0; g < plan.groups.size(); ++g) {
    auto &v = per_group[g];
    std::sort(v.begin(), v.end());
    std::unordered_map<std::string, Codes> bitmaps;
    for (const auto &[index, cls] : v) {
      Candidate c = candidates[index];
      c.class_byte = cls;
      st.scanned_kept += c.scanned;
      const std::string key(reinterpret_cast<const char *>(c.rows.data()), c.rows.size() * 4);
      const auto it = bitmaps.find(key);
      if (it != bitmaps.end() && it->second != c.label) ++st.same_bitmap_other_label;
      else bitmaps.emplace(key, c.label);
      out[g].push_back(std::move(c));
    }
    st.kept += static_cast<long>(out[g].size());
  }
  if (stats != nullptr) *stats = st;
  return out;
}

PlacementTable::PlacementTable() : values_(CODE_TABLE_SIZE * 3) {}

void PlacementTable::add(const Placement &p) {
  if (p.code >= CODE_TABLE_SIZE) return;
  values_[p.code * 3].push_back(p.left);
  values_[p.code * 3 + 1].push_back(p.right);
  values_[p.code * 3 + 2].push_back(p.width);
}

std::vector<uint8_t> PlacementTable::bytes() const {
  std::vector<uint8_t> out(CODE_TABLE_SIZE * 6, 0);
  std::vector<int> low(CODE_TABLE_SIZE * 3, 0), high(CODE_TABLE_SIZE * 3, 0);
  std::vector<bool> seen_(CODE_TABLE_SIZE, false);
  for (int c = 0; c < CODE_TABLE_SIZE; ++c)
    for (int k = 0; k < 3; ++k) {
      std::vector<int> v = values_[c * 3 + k];
      if (v.empty()) continue;
      std::sort(v.begin(), v.end());
      const size_t cut = v.size() / 50;  // note 3: the outermost 2 % on either side
      low[c * 3 + k] = v[cut];
      high[c * 3 + k] = v[v.size() - 1 - cut];
      seen_[c] = true;
    }
  auto put = [&](int code, int from) {
    for (int k = 0; k < 3; ++k) {
      out[code * 6 + 2 * k] = static_cast<uint8_t>(static_cast<int8_t>(std::clamp(low[from * 3 + k] - 2, -128, 127)));
      out[code * 6 + 2 * k + 1] = static_cast<uint8_t>(static_cast<int8_t>(std::clamp(high[from * 3 + k] + 2, -128, 127)));
    }
  };
  std::vector<bool> filled(CODE_TABLE_SIZE, false);
  for (int c = 0; c < CODE_TABLE_SIZE; ++c)
    if (seen_[c]) {
      put(c, c);
      filled[c] = true;
    }
  int count = 0;
  const CodePair *eq = char_table(TABLE_EQUIVALENCES, &count);
  for (int i = 0; i < count; ++i) {  // note 3
    const int a = eq[i].first, b = eq[i].second;
    if (seen_[a] && !filled[b]) {
      put(b, a);
      filled[b] = true;
    } else if (seen_[b] && !filled[a]) {
      put(a, b);
      filled[a] = true;
    }
  }
  if (seen_[1081]) std::copy(out.begin() + 1081 * 6, out.begin() + 1081 * 6 + 6, out.begin() + 7 * 6);
  return out;
}

// Note 2: one record put on the decision data's frame.
void put_on_frame(GeometrySet &geo, int r, int cap_height) {
  const double unit = cap_height / 9.0;
  const int top = static_cast<int>(std::lround(12 * unit)), bottom = static_cast<int>(std::lround(4 * unit));
  for (int code = 1; code < CODE_TABLE_SIZE; ++code) {
    geo.e1(r, code) = static_cast<int8_t>(std::min<int>(geo.e1(r, code), top));
    geo.e2(r, code) = static_cast<int8_t>(std::min<int>(geo.e2(r, code), bottom));
  }
  geo.e1(r, 0) = static_cast<int8_t>(top);
  geo.e2(r, 0) = static_cast<int8_t>(bottom);
  geo.width(r, 0) = 0;
}

GeometrySet script_geometry(int resource, const std::vector<FaceInfo> &faces, std::string *error) {
  static const char *const kRecordFamilies[7] = {"Liberation Serif", "Liberation Sans", "DejaVu Sans", "DejaVu Serif",
                                                 "Liberation Mono", "Nimbus Sans Narrow", "URW Bookman"};
  GeometrySet geo;
  geo.count = 7;
  geo.table.assign(7 * 3840, 0);
  auto find_face = [&](const char *family) -> const FaceInfo * {
    for (const FaceInfo &f : faces)
      if (!f.held_out && !f.bold && !f.italic && f.family == family) return &f;
    return nullptr;
  };
  // The codes to fill: 33..383 and the script's own range; never the internal codes.
  std::vector<uint16_t> codes;
  for (int c = 33; c <= 383; ++c) codes.push_back(static_cast<uint16_t>(c));
  if (resource == RES_GREEK)
    for (int c = 880; c <= 1023; ++c) codes.push_back(static_cast<uint16_t>(c));
  if (resource == RES_CYRILLIC)
    for (int c = 1024; c <= 1119; ++c) codes.push_back(static_cast<uint16_t>(c));
  std::vector<bool> in_repertoire(CODE_TABLE_SIZE, false);
  for (const SourceGlyph &g : repertoire(resource))
    for (uint16_t c : g.codes)
      if (c < CODE_TABLE_SIZE) in_repertoire[c] = true;

  struct Box {
    bool ok = false;
    int e1 = 0, e2 = 0, w = 0;
  };
  auto measure = [&](GlyphSource &src, uint16_t code) {  // note 2
    Box b;
    const unsigned cp = unicode_of(code);
    long x0, y0, x1, y1;
    int upem = 0;
    if (cp == 0 || code == 976 || !src.outline_box(cp, &x0, &y0, &x1, &y1, &upem) || upem <= 0) return b;
    b.ok = true;
    b.e1 = std::clamp(static_cast<int>(std::lround(100.0 * y1 / upem)), -127, 127);
    b.e2 = std::clamp(static_cast<int>(std::lround(-100.0 * y0 / upem)), -127, 127);
    b.w = std::clamp(static_cast<int>(std::lround(100.0 * (x1 - x0) / upem)), 1, 127);
    return b;
  };
  GlyphSource fallback0, fallback1;
  const FaceInfo *f0 = find_face(kRecordFamilies[0]), *f2 = find_face(kRecordFamilies[2]);
  if (f0 == nullptr || f2 == nullptr || !fallback0.open(f0->path) || !fallback1.open(f2->path)) {
    if (error) *error = "the geometry faces Liberation Serif and DejaVu Sans are missing";
    return GeometrySet();
  }
  for (int r = 0; r < 7; ++r) {
    const FaceInfo *face = find_face(kRecordFamilies[r]);
    GlyphSource src;
    if (face == nullptr || !src.open(face->path)) {
      if (error) *error = std::string("geometry face missing: ") + kRecordFamilies[r];
      return GeometrySet();
    }
    for (uint16_t code : codes) {
      Box b = measure(src, code);
      if (!b.ok && in_repertoire[code]) b = measure(fallback0, code);
      if (!b.ok && in_repertoire[code]) b = measure(fallback1, code);
      if (!b.ok) continue;
      geo.e1(r, code) = static_cast<int8_t>(b.e1);
      geo.e2(r, code) = static_cast<int8_t>(b.e2);
      geo.width(r, code) = static_cast<int8_t>(b.w);
    }
    const Box cap = measure(src, 'H');
    if (!cap.ok || cap.e1 <= 0) {
      if (error) *error = std::string("geometry face without H: ") + kRecordFamilies[r];
      return GeometrySet();
    }
    put_on_frame(geo, r, cap.e1);
  }
  return geo;
}

bool assemble_resource(int resource, const ResourcePlan &plan, const std::vector<std::vector<Candidate>> &kept,
                       const std::vector<uint8_t> &common, const GeometrySet &geometry, bool clustered,
                       BuiltResource &out, std::string *error) {
  out = BuiltResource();
  ocrpack::Container &c = out.container;
  for (uint8_t flags : plan.section_flags) {
    ocrpack::Section s;
    s.group_flags = flags;
    c.sections.push_back(s);
  }
  for (size_t g = 0; g < plan.groups.size(); ++g) {
    const GroupDef &def = plan.groups[g];
    if (kept[g].empty()) continue;
    std::vector<ocrpack::Shape> shapes;
    std::map<Codes, int> labels;
    for (const Candidate &cand : kept[g]) {
      ocrpack::Shape s;
      s.text = notation_of(cand.label);
      if (s.text.empty()) {
        if (error) *error = std::string(resource_name(resource)) + ": a label cannot be stored";
        return false;
      }
      s.width = def.W;
      s.height = def.H;
      s.rows = cand.rows;
      s.class_byte = cand.class_byte;
      shapes.push_back(std::move(s));
      labels[cand.label]++;
    }
    if (labels.size() > 500) {
      if (error) *error = std::string(resource_name(resource)) + ": a group has more than 500 labels";
      return false;
    }
    ocrpack::Section &s = c.sections[def.section];
    s.trees.push_back(clustered ? ocrpack::reference_tree(shapes, def.H, def.W) : ocrpack::flat_tree(static_cast<int>(shapes.size())));
    for (auto &shape : shapes) {
      s.shapes.push_back(std::move(shape));
      out.group_of_shape.push_back(static_cast<int>(g));
    }
    out.notes.push_back(std::to_string(def.H) + "x" + std::to_string(def.W) + " kind " + std::to_string(def.kind) + ": " +
                        std::to_string(kept[g].size()) + " shapes, " + std::to_string(labels.size()) + " labels, " +
                        std::to_string(s.trees.back().nodes.size()) + " nodes");
  }
  // Empty sections are not written: the section count says how many there are.
  std::vector<ocrpack::Section> sections;
  for (auto &s : c.sections)
    if (!s.shapes.empty()) {
      if (s.shapes.size() > 32767) {
        if (error) *error = std::string(resource_name(resource)) + ": a section has more than 32,767 records";
        return false;
      }
      sections.push_back(std::move(s));
    }
  c.sections = std::move(sections);
  c.tables = plan.tables;
  c.version = plan.version;
  c.trailer.assign(static_cast<size_t>(plan.tables) * 1280, 0);
  std::copy(common.begin(), common.begin() + std::min<size_t>(common.size(), 7680), c.trailer.begin());
  for (size_t i = 0; i < geometry.table.size() && 7680 + i < c.trailer.size(); ++i)
    c.trailer[7680 + i] = static_cast<uint8_t>(geometry.table[i]);
  return ocrpack::pack(c, out.blob, nullptr, error);
}

}  // namespace ocrdata
