/*
 * collect.cpp: rendered glyphs to candidate reference shapes.
 *
 *   PieceSplitter, is_plain_bar, kBuildSizes, route_image, harvest_face
 *
 * Notes
 *  1. The line image of the piece finder keeps its words in reverse order (the last word of a row
 *     holds its leftmost 32 pixels); the image gets two white columns on each side.
 *  2. Routing replays the classifier: the dot rule (h <= 2 and w <= 2) reads no shape; an image
 *     more than 2.1 times as wide as high takes the wide path (the groups of grid 24 x 30 when it
 *     is less than 2.5 times as wide, then the cut into equal pieces at the adjusted grid, each
 *     piece cut to its ink rows); any other image goes to every group of its kind whose size test
 *     it passes, at grid 30 x 24 (accent marks at 9 x 12).
 *  3. An accented letter is taken apart where the classifier would take it apart: the upper band
 *     has an empty row and the image is at most as wide as high (the pre-pass), the split leaves a
 *     light band row (4m <= w), a body starting in the upper half (2t <= h) and an accent of two
 *     rows or more whose columns pass the usability test, and the composition tables compose the
 *     body's label with the accent's type to the letter. Then the body and the accent are stored,
 *     not the whole letter. Of the types that compose, the one whose shape range suits the accent
 *     best is taken (Cyrillic І composes with a dot and with a diaeresis).
 *  4. Cursive Cyrillic forms: an italic face whose в г д и й п т, deslanted by the face's italic
 *     angle, stand more than 40 apart (masked distance at the best one-pixel offset, 30 x 24) from
 *     the upright face's letter has cursive forms; those renders get the internal codes 3 .. 9.
 *     Greek ϐ and ϕ are read as β and φ when the face draws them within 40 of those.
 *  5. The mark of ΰ (a dialytika with a tonos) has no accent type, so no table composes the letter
 *     and it is stored whole. Read as a diaeresis or a tonos, its mark would compose ϋ or ύ at a
 *     sure score and the whole shapes would never be asked. Its split mark is therefore also
 *     stored among the marks, under the acute, which makes no Greek letter: the classifier then
 *     finds that the mark's best reading composes nothing with υ and turns to the whole shapes.
 *  6. On request (HarvestOptions::scan_prints; none by default) the plain letters and digits are
 *     also rendered as scanned print (scan_print.h) at the build sizes each chosen variant covers:
 *     small print damaged and then doubled as the page reader doubles it, print of ordinary size
 *     damaged at its own size. Each render's random draws are seeded by the face, glyph, size and
 *     variant; a render that the damage no longer leaves the glyph's shape (measured against the
 *     clean render) is dropped. By default the damaged renders go to the whole-character groups
 *     only: in the direct-pass groups their broken forms made the pieces of thin print read as
 *     letters. HarvestOptions::scan_groups chooses the groups (a multi-piece damaged render is
 *     never stored).
 *     A damaged bar keeps the label of its clean render: the stroke code when the clean render is
 *     a plain bar (rough edges would otherwise make it an "l" or "I" and read every broken stroke
 *     as a letter), and so does the body of a damaged "i" or "j".
 */
#include "tools/ocrdata/collect.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <unordered_map>

#include "engine/recognition/accents.h"
#include "engine/recognition/bit_planes.h"
#include "engine/recognition/cell_images.h"
#include "engine/recognition/classifier.h"
#include "engine/recognition/glyph_normalize.h"
#include "engine/recognition/group_scoring.h"
#include "engine/recognition/line_pieces.h"
#include "engine/recognition/line_recognition.h"
#include "engine/recognition/segmentation_records.h"
#include "imaging/record_pool.h"

namespace ocrdata {

const int kBuildSizes[11] = {17, 20, 24, 28, 33, 39, 46, 54, 64, 76, 90};

namespace {

size_t mem_alloc(MemBlock *block, size_t size) {
  *block = std::calloc(1, size);
  return *block != nullptr ? size : 0;
}
int mem_free(MemBlock *block) {
  std::free(*block);
  *block = nullptr;
  return 0;
}
size_t mem_realloc(MemBlock *block, size_t size) {
  void *p = std::realloc(*block, size);
  if (p == nullptr) return 0;
  *block = p;
  return size;
}
void *mem_lock(MemBlock *block) { return *block; }
int mem_unlock(MemBlock *) { return 0; }
const MemCallbacks kHeap = {mem_alloc, mem_free, mem_realloc, mem_lock, mem_unlock};

bool letter_or_digit(const Codes &codes) {
  for (uint16_t c : codes) {
    const bool ascii = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    const bool internal = c == 1 || (c >= 3 && c <= 9) || c == 11;
    const bool other = (c >= 192 && c < 1024 && c != 215 && c != 247) || (c > 1024 && c < 1280);
    if (!ascii && !internal && !other) return false;
  }
  return !codes.empty();
}

std::vector<uint32_t> normalised(const BitImage &im, int H, int W) {
  std::vector<uint32_t> out(H, 0);
  if (im.h * im.words() > GLYPH_WORK_WORDS || normalise_to_group(im.data(), im.h, im.w, out.data(), H, W) != 0)
    out.clear();
  return out;
}

void to_groups(const ResourcePlan &plan, int kind, const BitImage &im, int grid_h, int grid_w, const Codes &label,
               uint8_t class_byte, int source, std::vector<Candidate> &out) {
  for (int g : groups_for(plan, kind, im.h, im.w, grid_h, grid_w)) {
    Candidate c;
    c.group = g;
    c.label = label;
    c.rows = normalised(im, plan.groups[g].H, plan.groups[g].W);
    c.class_byte = class_byte;
    c.source = source;
    if (!c.rows.empty()) out.push_back(std::move(c));
  }
}

// The best masked distance of two 30 x 24 images over the nine one-pixel offsets.
int masked_distance(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b) {
  if (a.size() != 30 || b.size() != 30) return 1000;
  std::vector<uint32_t> pa(60), pb(60);
  std::copy(a.begin(), a.end(), pa.begin());
  std::copy(b.begin(), b.end(), pb.begin());
  plane_second(pa.data(), 30, 24, pa.data() + 30);
  plane_second(pb.data(), 30, 24, pb.data() + 30);
  int best = 1000;
  for (int o = OFFSET_NONE; o <= OFFSET_UP_LEFT; ++o) best = std::min(best, plane_mismatch(pa.data(), pb.data(), 30, o, 1000, nullptr));
  return best;
}

// Note 5.
constexpr uint16_t kUpsilonDialytikaTonos = 944;

struct FaceWork {
  const FaceInfo &face;
  const HarvestOptions &opt;
  GlyphSource &src;
  FaceHarvest &out;
  PieceSplitter splitter{0};
  std::map<uint16_t, uint16_t> relabel;  // note 4: per face

  bool decompose(const BitImage &im, uint16_t code, uint8_t cls, int source, const BitImage *clean) {
    if (code == kUpsilonDialytikaTonos) {
      AccentSplit split;
      if (split_accent(im, &split)) route_image(*opt.plan, KIND_ACCENT, split.accent, {mark_code(0)}, 3, source, out.candidates);
      return false;
    }
    if (accent_plan(code, false).base == 0) return false;
    AccentSplit split;
    if (!split_accent(im, &split)) return false;
    AccentSplit clean_split;  // note 6: a damaged render's body is a bar when the clean one's is
    const bool bar = clean == nullptr ? is_plain_bar(split.body)
                                      : split_accent(*clean, &clean_split) && is_plain_bar(clean_split.body);
    const AccentPlan plan = accent_plan(code, bar);
    if (!plan.composed) return false;
    int type = plan.types[0], best = accent_shape_penalty(type, split.accent.h, split.accent.w);
    for (int ty : plan.types) {
      const int p = accent_shape_penalty(ty, split.accent.h, split.accent.w);
      if (p < best) {
        best = p;
        type = ty;
      }
    }
    route_image(*opt.plan, KIND_WHOLE, split.body, {body_label(plan.base, bar)}, cls, source, out.candidates);
    route_image(*opt.plan, KIND_ACCENT, split.accent, {mark_code(type)}, 3, source, out.candidates);
    const int w = im.w;
    out.placements.push_back({code, 32 * split.left / w, 32 * split.right / w, 32 * (split.right - split.left) / w, 0});
    ++out.decomposed;
    return true;
  }

  // `clean_raw`: for a scanned-print render, the glyph's clean render at the same size (note 6);
  // its candidates are marked as scanned, by the variant `k` of kScanPrints.
  void render(const SourceGlyph &g, const BitImage &raw, const BitImage *clean_raw = nullptr, int k = 0) {
    const size_t first = out.candidates.size(), first_placement = out.placements.size();
    route_render(g, raw, clean_raw);
    if (clean_raw == nullptr) return;
    for (size_t i = first_placement; i < out.placements.size(); ++i) out.placements[i].scan_bits = 1u << k;
    auto unwanted = [&](const Candidate &c) {
      const GroupDef &def = opt.plan->groups[c.group];
      const unsigned to = def.kind == KIND_DIRECT                    ? SCAN_TO_DIRECT
                          : def.kind == KIND_WHOLE && def.H < 30     ? SCAN_TO_SMALL
                                                                     : SCAN_TO_LARGE;
      return (opt.scan_groups & to) == 0;
    };
    out.candidates.erase(std::remove_if(out.candidates.begin() + static_cast<long>(first), out.candidates.end(), unwanted),
                         out.candidates.end());
    for (size_t i = first; i < out.candidates.size(); ++i) {
      out.candidates[i].scanned = true;
      out.candidates[i].scan_bits = 1u << k;
    }
  }

  void route_render(const SourceGlyph &g, const BitImage &raw, const BitImage *clean_raw) {
    const BitImage im = prepare_image(raw);
    if (im.empty()) return;
    const BitImage clean = clean_raw != nullptr ? prepare_image(*clean_raw) : BitImage();
    ++out.renders;
    const auto pieces = splitter.pieces(im);
    Codes label = canon(g.codes);
    const uint8_t cls = face.italic ? 2 : 1;
    if (g.codes.size() == 1) {
      const uint16_t c = g.codes[0];
      const auto r = relabel.find(c);
      if (r != relabel.end()) label = {r->second};
      if (is_bar_code(c) && pieces.size() == 1 && is_plain_bar(clean_raw != nullptr ? clean : im)) label = {1};
    }
    if (pieces.size() == 1) {
      const bool accented = g.codes.size() == 1 && (accent_plan(g.codes[0], false).base != 0 || g.codes[0] == kUpsilonDialytikaTonos);
      if (letter_or_digit(g.codes) && (clean_raw == nullptr || (opt.scan_groups & SCAN_TO_DIRECT) != 0))
        route_image(*opt.plan, KIND_DIRECT, im, label, cls, g.code_point, out.candidates);
      if (accented && decompose(im, g.codes[0], cls, g.code_point, clean_raw != nullptr ? &clean : nullptr)) return;
      if (accented) ++out.whole_accented;
      route_image(*opt.plan, KIND_WHOLE, im, label, cls, g.code_point, out.candidates);
    } else if (!pieces.empty() && clean_raw == nullptr) {
      ++out.multi_piece;
      route_image(*opt.plan, KIND_DIRECT, im, label, cls, g.code_point, out.candidates);
    }
  }

  // Note 4.
  void find_variant_forms(const FaceInfo *upright) {
    const Variant &v0 = kBuildVariants[0];
    auto shape = [&](GlyphSource &s, unsigned cp, double shear) {
      return normalised(crop(s.render(cp, 64, v0, face.bold, shear)), 30, 24);
    };
    if (face.italic && upright != nullptr && (face.scripts & SCRIPT_BIT_CYRILLIC)) {
      GlyphSource up;
      if (up.open(upright->path)) {
        const double shear = std::tan(src.italic_angle() * 3.14159265358979 / 180.0);
        for (uint16_t c : {1074, 1075, 1076, 1080, 1081, 1087, 1090}) {
          if (!src.has(c) || !up.has(c)) continue;
          if (masked_distance(shape(src, c, shear), shape(up, c, 0.0)) > 40) relabel[c] = cursive_code(c);
        }
      }
    }
    if (face.scripts & SCRIPT_BIT_GREEK)
      for (const auto &[variant, plain] : {std::pair<uint16_t, uint16_t>{976, 946}, {981, 966}})
        if (src.has(variant) && src.has(plain) && masked_distance(shape(src, variant, 0.0), shape(src, plain, 0.0)) <= 40)
          relabel[variant] = plain;
  }
};

// Candidates equal in group, label and rows are kept once, their class bytes joined.
void drop_repeats(std::vector<Candidate> &cands) {
  std::unordered_map<std::string, size_t> seen;
  std::vector<Candidate> kept;
  kept.reserve(cands.size());
  for (Candidate &c : cands) {
    std::string key(reinterpret_cast<const char *>(&c.group), sizeof c.group);
    key.append(reinterpret_cast<const char *>(c.label.data()), c.label.size() * 2);
    key.push_back('|');
    key.append(reinterpret_cast<const char *>(c.rows.data()), c.rows.size() * 4);
    const auto it = seen.find(key);
    if (it != seen.end()) {  // a shape that a clean render also gives counts as clean
      kept[it->second].class_byte |= c.class_byte;
      kept[it->second].scanned = kept[it->second].scanned && c.scanned;
      kept[it->second].scan_bits = kept[it->second].scanned ? kept[it->second].scan_bits | c.scan_bits : 0;
      continue;
    }
    seen.emplace(std::move(key), kept.size());
    kept.push_back(std::move(c));
  }
  cands.swap(kept);
}

}  // namespace

std::vector<std::pair<int, int>> PieceSplitter::pieces(const BitImage &im) const {
  std::vector<std::pair<int, int>> out;
  if (im.empty()) return out;
  const int pad = 2, width = im.w + 2 * pad, wpr = (width + 31) / 32;
  std::vector<uint32_t> line(static_cast<size_t>(im.h) * wpr, 0);
  for (int r = 0; r < im.h; ++r)
    for (int c = 0; c < im.w; ++c)
      if (im.at(r, c)) {
        const int x = c + pad;  // note 1
        line[static_cast<size_t>(r) * wpr + (wpr - 1 - x / 32)] |= 0x80000000u >> (x % 32);
      }
  RecordPool *pool = pool_create(&kHeap, LINE_POOL_GROWTH, line_piece_record_size(im.h));
  if (pool == nullptr) return out;
  if (line_pieces(&kHeap, union_mode_, line.data(), im.h, wpr, 0, width, pool) == 0)
    for (int p = pool_first(pool); p != -1; p = pool_next(pool, p)) {
      const auto *lp = static_cast<const LinePiece *>(pool_record(pool, p));
      out.push_back({lp->left - pad, lp->right - pad});
    }
  pool_destroy(pool);
  return out;
}

BitImage prepare_image(const BitImage &raw) {
  BitImage im = crop(drop_isolated(raw));
  if (im.empty()) return im;
  // The cleaning of a cell's image by segmentation.
  speck_trim(im.bits.data(), im.h, im.w, 2, 8);
  const int trims[4][2] = {{2, 4}, {3, 6}, {4, 8}, {5, 10}};
  for (const auto &t : trims) bottom_trim(im.bits.data(), im.h, im.w, t[0], t[1]);
  im = crop(im);
  if (im.empty()) return im;
  // Line recognition leaves a cell that is low but too wide unread, and halves one that is too
  // tall or too large.
  if (im.h <= RECOGNISE_SMALL_ROWS && (im.h + 4) * im.words() > CELL_IMAGE_MAX_WORDS) return BitImage();
  while (im.h > RECOGNISE_MAX_ROWS || (im.h + 4) * im.words() > CELL_IMAGE_MAX_WORDS) {
    BitImage half((im.h + 1) / 2, (im.w + 1) / 2);
    if (image_halve(im.data(), im.h, im.w, half.bits.data()) != 0) return BitImage();
    im = std::move(half);
  }
  if (im.h * im.words() > GLYPH_WORK_WORDS) return BitImage();
  return im;
}

bool split_accent(const BitImage &im, AccentSplit *out) {
  const int h = im.h, w = im.w;
  if (im.empty() || w > h || !upper_band_has_gap(im.data(), h, w)) return false;
  int s = 0, t = 0, m = 0;
  if (accent_split(im.data(), h, w, &s, &t, &m) != 0 || 4 * m > w || 2 * t > h || s < 2) return false;
  const BitImage top = sub_image(im, 0, s, 0, w), bottom = sub_image(im, t, h, 0, w);
  int al = 0, ar = 0, bl = 0, br = 0;
  if (top.empty() || bottom.empty() || columns_extent(top.data(), top.h, top.w, &al, &ar) != 0 ||
      columns_extent(bottom.data(), bottom.h, bottom.w, &bl, &br) != 0)
    return false;
  if (!(al < br && 4 * al <= 3 * w && 3 * (w - ar) <= 2 * w)) return false;  // note 3
  out->body = sub_image(im, t, h, bl, br);
  out->accent = sub_image(im, 0, s, al, ar);
  out->left = al;
  out->right = ar;
  return !out->body.empty() && !out->accent.empty();
}

bool is_plain_bar(const BitImage &im) {
  if (im.empty() || im.h < 2) return false;
  std::vector<int> widths;
  for (int r = 0; r < im.h; ++r) {
    int runs = 0, width = 0;
    bool in = false;
    for (int c = 0; c < im.w; ++c) {
      const bool b = im.at(r, c);
      if (b && !in) ++runs;
      width += b;
      in = b;
    }
    if (runs != 1) return false;
    widths.push_back(width);
  }
  std::vector<int> sorted = widths;
  std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
  const int median = sorted[sorted.size() / 2];
  const int slack = std::max(1, median * 15 / 100);
  return std::all_of(widths.begin(), widths.end(), [&](int x) { return std::abs(x - median) <= slack; });
}

void route_image(const ResourcePlan &plan, int kind, const BitImage &im, const Codes &label, uint8_t class_byte,
                 int source, std::vector<Candidate> &out) {
  const int h = im.h, w = im.w;
  if (im.empty() || (h <= 2 && w <= 2)) return;  // the dot rule reads no shape
  if (kind == KIND_WHOLE && 10 * w > 21 * h) {     // note 2: the wide path
    if (2 * w < 5 * h) to_groups(plan, KIND_WIDE, im, 24, 30, label, 3, source, out);
    int a = 0, b = 0, n = 0;
    wide_grid(h, w, &a, &b, &n);
    if (n <= 1) {
      to_groups(plan, KIND_WIDE, im, a, b, label, 3, source, out);
      return;
    }
    const int e = (w + n - 1) / n;
    for (int start = 0; start < w; start += e) {
      // A piece keeps its columns and is cut to the rows that hold its ink.
      const BitImage band = sub_image(im, 0, h, start, std::min(start + e, w));
      auto row_empty = [&](int r) {
        for (int c = 0; c < band.w; ++c)
          if (band.at(r, c)) return false;
        return true;
      };
      int top = 0, bottom = band.h;
      while (top < bottom && row_empty(top)) ++top;
      while (bottom > top && row_empty(bottom - 1)) --bottom;
      if (top == bottom) return;  // an empty piece: the wide path reads nothing
      to_groups(plan, KIND_WIDE, sub_image(band, top, bottom, 0, band.w), a, b, label, 3, source, out);
    }
    return;
  }
  if (kind == KIND_ACCENT) to_groups(plan, kind, im, 9, 12, label, class_byte, source, out);
  else to_groups(plan, kind, im, 30, 24, label, class_byte, source, out);
}

FaceHarvest harvest_face(const FaceInfo &face, const FaceInfo *upright, const HarvestOptions &options) {
  FaceHarvest out;
  GlyphSource src;
  if (options.plan == nullptr || !src.open(face.path)) return out;
  FaceWork work{face, options, src, out, PieceSplitter(0), {}};
  work.find_variant_forms(upright);
  // The scanned-print renders of a glyph at one size, measured against its clean render (note 6).
  auto scan_renders = [&](const SourceGlyph &g, int em, const BitImage &clean) {
    if (clean.empty() || !takes_scan_print(g.code_point)) return;
    for (int k = 0; k < static_cast<int>(std::size(kScanPrints)); ++k) {
      const ScanPrint &v = kScanPrints[k];
      if (((options.scan_prints >> k) & 1u) == 0 || em < v.min_em || em > v.max_em) continue;
      const BitImage im = src.render_scanned(g.code_point, em, v, scan_seed(face.family, face.bold, face.italic, g.code_point, em, k), &clean);
      if (!im.empty()) work.render(g, im, &clean, k);
    }
  };
  for (const SourceGlyph &g : options.glyphs) {
    if (!src.has(g.code_point)) continue;
    for (int i = 0; i < options.size_count; ++i) {
      const int em = options.sizes[i];
      BitImage clean;
      for (const Variant &v : kBuildVariants) {
        if (v.stroke != 0 && em < v.min_em) continue;
        const BitImage im = src.render(g.code_point, em, v, face.bold);
        if (&v == &kBuildVariants[0]) clean = im;
        if (!im.empty()) work.render(g, im);
      }
      scan_renders(g, em, clean);
    }
    // Note 6: sizes below the build's, for the damaged renders alone (the clean render is only
    // their measure).
    if (options.scan_prints != 0 && takes_scan_print(g.code_point))
      for (int em : kScanOnlySizes) scan_renders(g, em, src.render(g.code_point, em, kBuildVariants[0], face.bold));
  }
  // The clean candidates first, in render order as without the damaged ones, so that a damaged
  // shape never displaces a clean one that repeats it.
  std::stable_partition(out.candidates.begin(), out.candidates.end(), [](const Candidate &c) { return !c.scanned; });
  drop_repeats(out.candidates);
  return out;
}

}  // namespace ocrdata
