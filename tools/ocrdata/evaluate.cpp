/*
 * evaluate.cpp: loading, classifying and measuring with the engine's code.
 *
 *   load_blob, prepare_for, fold, held_out_images, classify, measure, compared_shapes, walk_work,
 *   code_text
 *
 * Notes
 *  1. The loader reads through file services; here they serve one byte buffer at a time (the
 *     loader opens, reads and closes before it returns), so the buffer is a process-wide pointer.
 *  2. A reading is right when its folded first code equals the folded truth: the post-processor
 *     decides case by position, script by the page, and the stroke among its bar variants, so the
 *     classifier is not asked to. The same holds for the size twins of the decision tables (comma
 *     and apostrophe, the period read as an apostrophe, the digit 3 as the Cyrillic ze): the
 *     post-processor turns a reading into its twin by its place on the line, so a reading whose
 *     twin is the truth is right.
 *  3. Accented letters are counted apart when the classifier composes them: the render is taken
 *     apart by the accent pass and the tables compose the body's label with one of the marks to
 *     the letter. They must read as the exact letter (only case twins and look-alikes folded).
 */
#include "tools/ocrdata/evaluate.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "engine/recognition/bit_planes.h"
#include "engine/recognition/char_tables.h"
#include "engine/recognition/glyph_normalize.h"
#include "engine/recognition/group_scoring.h"
#include "tools/ocrdata/collect.h"

namespace ocrdata {
namespace {

const std::vector<uint8_t> *g_blob = nullptr;  // note 1
long g_at = 0;

int blob_open(int, int, const char *) { return g_blob != nullptr ? 1 : 0; }
int blob_close(int) { return 0; }
long blob_read(int, void *buffer, long count) {
  const long left = static_cast<long>(g_blob->size()) - g_at;
  const long n = std::max(0L, std::min(count, left));
  std::memcpy(buffer, g_blob->data() + g_at, static_cast<size_t>(n));
  g_at += n;
  return n;
}

// The plain letters and digits of the script (no accented letters, no signs).
bool letter_or_digit_code(uint16_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 913 && c <= 969) ||
         (c >= 1040 && c <= 1103);
}

}  // namespace

const std::vector<int> kHeldOutSizes = {22, 30, 42, 58};
const std::vector<int> kHeldOutReportSizes = {22, 30, 42, 50, 58};

OcrData *load_blob(const std::vector<uint8_t> &blob) {
  g_blob = &blob;
  g_at = 0;
  OcrData *set = ocrdata_load("OCRDATA", blob_open, blob_close, blob_read);
  g_blob = nullptr;
  if (set != nullptr && ocrdata_lock(set) != 0) {
    ocrdata_free(set);
    return nullptr;
  }
  return set;
}

bool prepare_for(OcrData *set, std::vector<uint8_t> &allowed) {
  if (set == nullptr || allowed.size() != CODE_TABLE_SIZE) return false;
  if (ocrdata_prepare(set, allowed.data()) != 0) return false;
  if (ocrdata_lock(set) != 0) return false;  // prepare leaves the set as it found it
  return allowed_prepare(allowed.data()) == 0;
}

uint16_t size_twin(uint16_t code) {
  switch (code) {
    case ',': return '\'';
    case '\'': return ',';
    case '.': return '\'';
    case '3': return 1079;
    default: return 0;
  }
}

bool reads_as(uint16_t reading, uint16_t truth) {
  const uint16_t t = fold(truth);
  if (fold(reading) == t) return true;
  const uint16_t twin = size_twin(reading);
  return twin != 0 && fold(twin) == t;
}

uint16_t fold(uint16_t code) {
  static const uint16_t kVariantOf[13] = {0, 0, 0, 1074, 1075, 1076, 1080, 1081, 1087, 1090, 1107, 0, 0};
  if (code >= 3 && code <= 10) code = kVariantOf[code];
  if (code == 976) code = 946;
  if (code == 981) code = 966;
  if (code == 1016) code = 951;
  if (code == 1017) code = 942;
  if (code == 1018) code = 967;
  code = canon_code(code);
  // The bars: the stroke (code 1) and the members of its variant group in the decision tables,
  // the digit one among them; the post-processor settles them from the words around.
  if (code == 1 || code == '1' || is_bar_code(code)) return 1;
  if (code == '0' || code == 'O' || code == 'o' || code == 176) return 'o';
  if (code == '_') return '-';
  return code;
}

std::vector<TestImage> held_out_images(int resource, const std::vector<FaceInfo> &faces, const std::vector<int> &sizes,
                                       int step) {
  const int bit = resource == RES_GREEK ? SCRIPT_BIT_GREEK : resource == RES_CYRILLIC ? SCRIPT_BIT_CYRILLIC : SCRIPT_BIT_LATIN;
  const auto glyphs = repertoire(resource);
  std::vector<TestImage> out;
  PieceSplitter splitter(0);
  long counter = 0;
  for (const FaceInfo &face : faces) {
    if (!face.held_out || !(face.scripts & bit)) continue;
    GlyphSource src;
    if (!src.open(face.path)) continue;
    for (const SourceGlyph &g : glyphs) {
      if (g.codes.size() != 1 || !src.has(g.code_point)) continue;
      const uint16_t code = g.codes[0];
      // A script's own letters, digits and marks: the Latin letters of the Greek and Cyrillic
      // data are measured with LATIN.
      if (resource != RES_LATIN && code < 128 && !(code >= '0' && code <= '9')) continue;
      for (int em : sizes)
        for (const Variant &v : kHeldOutVariants) {
          if (step > 1 && counter++ % step != 0) continue;
          BitImage im = prepare_image(src.render(g.code_point, em, v, face.bold));
          if (im.empty()) continue;
          if (splitter.pieces(im).size() != 1) continue;
          TestImage t;
          AccentSplit split;  // note 3
          t.accented = code != ';' && code != 'i' && code != 'j' && accent_plan(code, false).base != 0 &&
                       split_accent(im, &split) && accent_plan(code, is_plain_bar(split.body)).composed;
          t.image = std::move(im);
          t.truth = code;
          t.em = em;
          t.letter_or_digit = letter_or_digit_code(code);
          t.face = face.family;
          t.italic = face.italic;
          t.measured = std::find(kHeldOutSizes.begin(), kHeldOutSizes.end(), em) != kHeldOutSizes.end();
          out.push_back(std::move(t));
        }
    }
  }
  return out;
}

ClassifierResult classify(OcrData *set, const BitImage &im, const ClassifyOptions &opt) {
  ClassifierSettings s{};
  s.flags = static_cast<uint16_t>(opt.flags);
  s.budget = static_cast<uint16_t>(opt.budget);
  s.resolution = static_cast<uint16_t>(opt.resolution);
  ClassifierResult r;
  classifier_result_clear(&r);
  if (classify_char(set, &s, 30, 24, im.data(), im.h, im.w, &r) != 0) classifier_result_clear(&r);
  return r;
}

Accuracy measure(OcrData *set, const std::vector<TestImage> &images, const ClassifyOptions &opt) {
  Accuracy a;
  for (const TestImage &t : images) {
    const ClassifierResult r = classify(set, t.image, opt);
    const uint16_t truth = fold(t.truth);
    const uint16_t first = r.count > 0 ? fold(r.codes[r.slot[0]]) : 0;
    const bool single = r.count > 0 && r.codes[r.slot[0] + 1] == 0;
    bool in3 = false;
    for (int i = 0; i < std::min(3, r.count); ++i) in3 = in3 || (reads_as(r.codes[r.slot[i]], t.truth) && r.codes[r.slot[i] + 1] == 0);
    const bool right = single && reads_as(r.codes[r.slot[0]], t.truth);
    const bool exact = single && canon_code(r.codes[r.slot[0]]) == canon_code(t.truth);
    if (t.letter_or_digit && (t.em == 42 || t.em == 50)) {
      ++a.letters_10_12;
      a.letters_10_12_right += right;
      if (!right) ++a.confusions_10_12[{truth, first}];
    }
    a.first.push_back(first);
    std::vector<uint16_t> tied;
    for (int i = 0; i < r.count && r.score[i] == r.score[0]; ++i) tied.push_back(fold(r.codes[r.slot[i]]));
    a.tied.push_back(std::move(tied));
    if (!t.measured) continue;
    ++a.total;
    a.top1 += right;
    a.top3 += in3;
    a.none += r.count == 0;
    if (t.accented) {
      ++a.accented;
      a.accented_right += exact;
    }
    if (!right) ++a.confusions[{truth, first}];
    ++a.per_truth[truth].first;
    a.per_truth[truth].second += right;
    for (const std::string &key : {t.face + (t.italic ? " italic" : ""), "em " + std::to_string(t.em)}) {
      ++a.per_render[key].first;
      a.per_render[key].second += right;
    }
  }
  return a;
}

Agreement agreement(const Accuracy &a, const Accuracy &b) {
  Agreement out;
  const size_t n = std::min(a.first.size(), b.first.size());
  if (n == 0) return out;
  long same = 0, tied = 0;
  for (size_t i = 0; i < n; ++i) {
    same += a.first[i] == b.first[i];
    const auto &best = a.tied[i];
    tied += a.first[i] == b.first[i] || std::find(best.begin(), best.end(), b.first[i]) != best.end();
  }
  out.same = 100.0 * static_cast<double>(same) / static_cast<double>(n);
  out.tied = 100.0 * static_cast<double>(tied) / static_cast<double>(n);
  return out;
}

std::string code_text(uint16_t code) {
  if (code < 32 || code == 976 || code == 981 || (code >= 1016 && code <= 1018)) return "#" + std::to_string(code);
  std::string s;
  if (code < 0x80) s.push_back(static_cast<char>(code));
  else {
    s.push_back(static_cast<char>(0xC0 | (code >> 6)));
    s.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
  return s;
}

std::string Accuracy::summary() const {
  std::ostringstream o;
  o.setf(std::ios::fixed);
  o.precision(2);
  o << total << " images: top-1 " << share(top1, total) << " %, top-3 " << share(top3, total) << " %, no reading "
    << share(none, total) << " %; accented letters " << share(accented_right, accented) << " % of " << accented
    << "; plain letters and digits at 10 and 12 pt (300 dpi) " << share(letters_10_12_right, letters_10_12) << " % of "
    << letters_10_12;
  return o.str();
}

namespace {

std::string worst_of(const std::map<std::pair<uint16_t, uint16_t>, long> &confusions, int n) {
  std::vector<std::pair<long, std::pair<uint16_t, uint16_t>>> v;
  for (const auto &[k, c] : confusions) v.push_back({-c, k});
  std::sort(v.begin(), v.end());
  std::ostringstream o;
  for (int i = 0; i < n && i < static_cast<int>(v.size()); ++i)
    o << (i ? ", " : "") << code_text(v[i].second.first) << "->" << (v[i].second.second ? code_text(v[i].second.second) : "(none)")
      << " " << -v[i].first;
  return o.str();
}

}  // namespace

std::string Accuracy::worst(int n) const { return worst_of(confusions, n); }
std::string Accuracy::worst_10_12(int n) const { return worst_of(confusions_10_12, n); }

namespace {

// The cost vector of an image in each whole-character group it fits at grid 30 x 24, with the
// group's tree.
template <typename F>
void for_each_group_costs(OcrData *set, const BitImage &im, F f) {
  const int groups = ocrdata_group_count(set);
  for (int g = 0; g < groups; ++g) {
    ShapeGroup *group = ocrdata_group(set, g);
    if ((group->flags & ~3) != 0 || !group_fits(im.h, im.w, 30, 24, group) || im.h > 4 * group->height ||
        im.w > 4 * group->width)
      continue;
    const int H = group->height, W = group->width;
    std::vector<uint32_t> planes(4 * H, 0);
    if (normalise_to_group(im.data(), im.h, im.w, planes.data(), H, W) != 0) continue;
    plane_solid_3x3(planes.data(), H, W, planes.data() + 2 * H);
    plane_solid_pairs(planes.data(), H, W, planes.data() + 3 * H);
    std::vector<int32_t> costs(2 * H * W);
    group_costs(planes.data(), H, W, costs.data());
    GroupTree *tree = group_tree(group->data);
    if (tree != nullptr) f(tree, costs);
  }
}

}  // namespace

WalkWork walk_work(OcrData *set, const BitImage &im, int budget) {
  WalkWork work;
  for_each_group_costs(set, im, [&](GroupTree *t, const std::vector<int32_t> &costs) {
    auto cost_of = [&](int v) {
      int c = 0;
      for (uint32_t s = t->step_first[v]; s < t->step_first[v + 1]; ++s) c += costs[t->steps[s]];
      return c;
    };
    auto words_of = [&](int v) {  // nonzero 64-bit words of the node's position mask
      long words = 0;
      int last = -1;
      for (uint32_t s = t->step_first[v]; s < t->step_first[v + 1]; ++s)
        if (t->steps[s] / 64 != last) last = t->steps[s] / 64, ++words;
      return words;
    };
    // Depth first from the root: open a family, cost its enabled children, go into those that fit.
    std::vector<std::pair<int, int>> open{{t->node_count - 1, 0}};  // (node, its score)
    while (!open.empty()) {
      const auto [v, score] = open.back();
      open.pop_back();
      ++work.families;
      long words = 0;
      for (int c = t->nodes[v].first_child; c != -1 && t->nodes[c].parent == v; c = t->nodes[c].next) {
        if (t->enable[c] == 0) continue;
        ++work.costed;
        words += words_of(c);
        const int s = score + cost_of(c);
        if (s > budget) continue;
        if (t->nodes[c].first_child == -1) ++work.listed;
        else open.push_back({c, s});
      }
      work.lines += (words + 6) / 7;
    }
  });
  return work;
}

long compared_shapes(OcrData *set, const BitImage &im, int budget) {
  long total = 0;
  for_each_group_costs(set, im, [&](GroupTree *tree, const std::vector<int32_t> &costs) {
    std::vector<int32_t> walk(1 + 2 * tree->leaf_count);
    const int n = group_tree_walk(tree, costs.data(), budget, walk.data());
    if (n > 0) total += n;
  });
  return total;
}

}  // namespace ocrdata
