/*
 * narrow_pairs.cpp: two touching narrow letters read as one letter, mended by the word.
 *
 *   line_small_band, narrow_pair_suspect, path_split_narrow_pairs
 *
 * Notes
 *  1. The band of the small letters is where a line's ink is densest: every letter has ink
 *     there, while only the ascenders and capitals reach above it and only the descenders below.
 *     Rows holding a quarter of the fullest row's ink or more belong to it; the longest run of
 *     such rows is the band (a run of ascender rows of a line of capitals is shorter).
 *  2. A letter of x-height only (a c e m n o r s u v w x z) whose ink reaches a third of the
 *     band above or below it is out of place: an "ll" or "il" that reads u, n or o. Such a cell is
 *     cut along its NARROW_PAIR_CUTS cheapest paths of least ink (cut_paths.h), and the parts of
 *     each cut are recognised like any cell. The parts' readings of letters scoring
 *     NARROW_PIECE_SCORE or better together, one of them a narrow small letter (f i j l r t), are
 *     tried in place of the cell's text, cheapest pair first (a capital W reaches the ascender
 *     line too, and its halves read "E" and "w"); the first that makes the word a dictionary
 *     word, printed small after its first letter (or all capitals), is taken. So "I" and "1",
 *     which a stroke reads as well as "l", never come into a word of small letters.
 *  3. The word's own text need not be a non-word: "will" with its "ll" read "n" is "win", a
 *     word, but the geometry says the "n" is two letters; only a dictionary word made of parts
 *     that read well replaces it.
 *  4. Cuts that are not taken leave the lattice as it was: their cells and the cuts are unlinked.
 *  5. A touching "rn" reads as m, at x-height like the m itself, and the page's shape base then
 *     knows the pair as an m, so that segmentation never cuts it. An m is cut the same way when
 *     the word is no dictionary word ("moming"); the parts must then make one. Where no cut shows
 *     the pair (the r's arm runs into the n), the m is read "rn" whole when that makes the word,
 *     as the shape base already offers "rn" beside every m it stores.
 *  6. A cell over cuts of its own (a piece segmentation cut and then merged again, as it does with
 *     every m) first brings the pairs of cells over those cuts that the lattice holds; new cuts
 *     are made only when none of them makes a word, which keeps the pass's cost to a few cells.
 *  7. The dictionary is asked about the word's core, without the marks before and after it: a stop
 *     or a quote around it is no part of the word ("moming." is "morning."). A core of anything
 *     but letters (an apostrophe inside) is no word: a figure read as a letter ("1.5" read "1+s")
 *     must not make one.
 *  8. A capital read after a small letter in a word the dictionary does not hold is tried the
 *     same way: touching narrow letters read as B, H, D or U ("wiB" for "will", "wIB" too).
 *  9. A stroke read as a capital I after a small letter is an l or an i nearly always: in heavy
 *     print the l's serifs spread to both sides. Where the word is no dictionary word, the first
 *     such I of a cell is read l, then i, when that makes one: the cell gains the reading as a
 *     variant, put first at its best score, the I behind it one worse ("stilI" is "still"). A cut
 *     pair's word may need it in one other cell ("wI" and a cut "ll" make "will").
 */
#include "engine/recognition/narrow_pairs.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/interface/engine_error.h"
#include "engine/recognition/candidate_record.h"
#include "engine/recognition/cell_images.h"
#include "engine/recognition/char_tables.h"
#include "engine/recognition/segmentation_steps.h"
#include "engine/recognition/word_path.h"

namespace {

int fail(int code) {
  engine_error(MOD_SHAPES, SEV_ERROR, code);
  return -1;
}


constexpr char kSmallOnly[] = "acemnorsuvwxz";

bool small_letter(int c) { return c >= 'a' && c <= 'z'; }
bool capital_letter(int c) { return c >= 'A' && c <= 'Z'; }
bool plain_letter(int c) { return small_letter(c) || capital_letter(c); }

// Whether r and n may be read (a language without them keeps its m).
bool rn_allowed() {
  uint16_t r[2] = {'r', 0}, n[2] = {'n', 0};
  return ustr_make_allowed(r) == 1 && ustr_make_allowed(n) == 1 && r[0] == 'r' && n[0] == 'n';
}

// Note 2: a small letter narrow enough to touch its neighbour and read as one letter with it.
bool narrow_letter(const std::u16string &t) {
  return t.size() == 1 && t[0] < 0x80 && std::strchr("fijlrt", static_cast<char>(t[0])) != nullptr;
}

// The one code of a cell's best reading, 0 when it has none or several.
int single_code(const CharCell *c) {
  if (c->candidates.count <= 0) return 0;
  const uint16_t *s = candidates_string(&c->candidates, 0);
  return s != nullptr && s[0] != 0 && s[1] == 0 ? s[0] : 0;
}

std::u16string text_of(const CharCell *c, int k) {
  std::u16string t;
  const uint16_t *s = candidates_string(&c->candidates, k);
  for (int i = 0; s != nullptr && s[i] != 0; ++i) t += static_cast<char16_t>(s[i]);
  return t;
}

// Note 2: a word as printed: capitals only first, or all of its letters.
bool printed_case(const std::u16string &w) {
  size_t capitals = 0, letters = 0;
  bool inner_capital = false;
  for (size_t i = 0; i < w.size(); ++i) {
    if (capital_letter(w[i])) {
      ++capitals;
      inner_capital = inner_capital || i > 0;
    }
    letters += plain_letter(w[i]) ? 1 : 0;
  }
  return !inner_capital || capitals == letters;
}

// Note 9: where the first capital I of w[from, to) lies when it follows a small letter, else npos.
size_t inner_i(const std::u16string &w, size_t from, size_t to) {
  const int at = narrow_inner_i(reinterpret_cast<const uint16_t *>(w.data()), static_cast<int>(w.size()),
                                static_cast<int>(std::min(from, w.size())), static_cast<int>(std::min(to, w.size())));
  return at < 0 ? std::u16string::npos : static_cast<size_t>(at);
}

constexpr char16_t kInnerIReadings[] = {'l', 'i'};

// A cell of the chosen path and where its text lies in the word's text.
struct Step {
  int from, to, cell;
  size_t at, length;
};

// A part's readings that may stand in a word: plain letters scoring NARROW_PIECE_SCORE or better.
std::vector<int> part_readings(const CharCell *c) {
  std::vector<int> out;
  for (int k = 0; k < c->candidates.count; ++k) {
    if (c->candidates.score[k] > NARROW_PIECE_SCORE) continue;
    const std::u16string t = text_of(c, k);
    if (!t.empty() && std::all_of(t.begin(), t.end(), [](char16_t x) { return plain_letter(x); })) out.push_back(k);
  }
  return out;
}

// Puts reading k of a cell first, at the cell's best score (the others keep their order).
void put_first(CharCell *c, int k) {
  if (k <= 0) return;
  candidates_put_first(&c->candidates, k);
  c->score = static_cast<int16_t>(c->candidates.score[0]);
}

// Note 9: the cell reads its first I as `to`, the variant put first. Whether it could.
bool read_inner_i(CharCell *c, char16_t to) {
  static const uint16_t kI[] = {'I', 0};
  const uint16_t rep[] = {static_cast<uint16_t>(to), 0};
  std::u16string want = text_of(c, 0);
  const size_t at = want.find(u'I');
  if (at == std::u16string::npos) return false;
  want[at] = to;
  cell_add_rn_variant(&c->candidates, kI, rep);
  for (int k = 1; k < c->candidates.count; ++k)
    if (text_of(c, k) == want) {
      put_first(c, k);
      // The I behind it scores worse, so that no later merge of equal scores brings it back.
      if (c->candidates.count > 1 && c->candidates.score[1] <= c->candidates.score[0])
        c->candidates.score[1] = std::min(254, c->candidates.score[0] + 1);
      return true;
    }
  return false;
}

// Note 4: takes a cell out of the chain of its left cut, where it is the newest.
void unlink_newest(RecordPool *cuts, RecordPool *cells, int cut, int cell) {
  CutRecord *k = cut_at(cuts, cut);
  if (k->first_cell == cell) {
    k->first_cell = cell_at(cells, cell)->next_at_cut;
    --k->cell_count;
  }
  pool_unlink(cells, cell);
}

struct Split {
  int cut = -1, left = -1, right = -1;
};

// Note 2: the cell from cut k to cut e cut along its NARROW_PAIR_CUTS cheapest paths, both parts
// of each cut recognised; the splits are added to *out. Answers 0, or -1 after reporting.
int split_cell(const SegmentContext *ctx, RecordPool *cuts, RecordPool *cells, int k, int e, std::vector<Split> *out) {
  const int span = cell_span_width(cuts, k, e);
  ServiceBuffer<uint32_t> image(ctx->mem, static_cast<size_t>(ctx->rows) * image_words(span));
  if (image.get() == nullptr) return fail(LR_ERR_MEMORY);
  int width = 0, origin = 0;
  const int rc = cell_image_cut(ctx->mem, nullptr, ctx->image, ctx->rows, ctx->words_per_row, cuts, k, e, nullptr,
                                image.get(), &width, &origin);
  if (rc < 0) return fail(LR_ERR_CELL_IMAGE);
  if (rc == 1) return 0;
  int top = 0, bottom = 0;
  if (image_rows_extent(image.get(), ctx->rows, width, &top, &bottom) != 0) return 0;
  const int min_part = cut_min_part(ctx->char_height);
  const int ink_rows = bottom - top;
  if (width <= 2 * min_part || ink_rows <= 0 || ink_rows > LINE_MAX_ROWS) return 0;
  const ScopedCutMap held(ctx->mem, cut_map_build(ctx->mem, ctx->slant,
                                                  image.get() + static_cast<size_t>(top) * image_words(width), ink_rows,
                                                  width, ctx->char_height, min_part));
  CutMap *map = held.get();
  if (map == nullptr) return fail(LR_ERR_CUT_MAP);
  int16_t left[LINE_MAX_ROWS], right[LINE_MAX_ROWS], cut_left[LINE_MAX_ROWS], cut_right[LINE_MAX_ROWS];
  for (int i = 0; i < ink_rows; ++i) {
    left[i] = 0;
    right[i] = static_cast<int16_t>(width);
  }
  for (int tried = 0; tried < NARROW_PAIR_CUTS; ++tried) {
    int le = 0, re = 0;
    if (cut_map_find(map, 0, left, width, right, &le, cut_left, &re, cut_right) != 1) break;
    // The new cut goes before the first cut of the cell that lies right of it; one that falls on
    // a cut the cell holds already adds nothing.
    int left_max = 0;
    for (int i = 0; i < ink_rows; ++i) left_max = std::max<int>(left_max, cut_left[i]);
    int before = e;
    bool known = false;
    for (int m = pool_next(cuts, k); m != -1 && m != e && !known; m = pool_next(cuts, m)) {
      known = std::abs(cut_at(cuts, m)->left_edge - (origin + left_max)) <= 1;
      if (cut_at(cuts, m)->left_edge > origin + left_max) {
        before = m;
        break;
      }
    }
    if (known) continue;
    Split x;
    if (cell_split_at_path(ctx, cuts, cells, k, before, e, top, bottom, origin, cut_left, cut_right, &x.cut, &x.left,
                           &x.right) != 0)
      return -1;
    out->push_back(x);
  }
  return 0;
}

void undo_split(RecordPool *cuts, RecordPool *cells, int k, const Split &s) {
  unlink_newest(cuts, cells, s.cut, s.right);
  unlink_newest(cuts, cells, k, s.left);
  pool_unlink(cuts, s.cut);
}

}  // namespace

extern "C" {

int line_small_band(const uint32_t *image, int rows, int words_per_row, int *top, int *bottom) {
  if (image == nullptr || top == nullptr || bottom == nullptr || rows <= 0 || words_per_row <= 0) return -1;
  std::vector<int> ink(rows, 0);
  int fullest = 0;
  for (int y = 0; y < rows; ++y) {
    const uint32_t *row = image + static_cast<size_t>(y) * words_per_row;
    for (int i = 0; i < words_per_row; ++i) ink[y] += __builtin_popcount(row[i]);
    fullest = std::max(fullest, ink[y]);
  }
  if (fullest == 0) return -1;
  int best = 0, best_start = 0;
  for (int y = 0; y < rows;) {
    if (4 * ink[y] < fullest) {
      ++y;
      continue;
    }
    const int start = y;
    while (y < rows && 4 * ink[y] >= fullest) ++y;
    if (y - start > best) {
      best = y - start;
      best_start = start;
    }
  }
  *top = best_start;
  *bottom = best_start + best;
  return 0;
}

int narrow_inner_i(const uint16_t *text, int length, int from, int to) {
  if (text == nullptr || length < 0) return -1;
  for (int x = std::max(from, 1); x < std::min(to, length); ++x)
    if (text[x] == 'I') return small_letter(text[x - 1]) ? x : -1;
  return -1;
}

int narrow_pair_suspect(int code, int top, int bottom, int band_top, int band_bottom) {
  const int band = band_bottom - band_top;
  if (code <= 0 || code > 0x7F || std::strchr(kSmallOnly, code) == nullptr || band <= 0 || bottom <= top) return 0;
  const int reach = (band + 2) / 3;
  return band_top - top >= reach || bottom - band_bottom >= reach ? 1 : 0;
}

int path_split_narrow_pairs(const SegmentContext *ctx, RecordPool *cuts, RecordPool *cells) {
  if (ctx == nullptr || cuts == nullptr || cells == nullptr) return -1;
  if (ctx->lexicon == nullptr || ctx->image == nullptr) return 0;
  const LexiconCalls *lex = word_path_lexicon();
  // The chosen path, its text and the suspect cells.
  std::vector<Step> steps;
  std::u16string text;
  int guard = pool_count(cuts);
  for (int k = pool_first(cuts); k != -1 && guard-- >= 0;) {
    const int e = cut_at(cuts, k)->path_next;
    if (e == -1) break;
    const int cell = cell_to(cuts, cells, k, e);
    if (cell == -1) return 0;
    const CharCell *c = cell_at(cells, cell);
    if (!cell_is_noise(c)) {
      if (c->candidates.count <= 0) return 0;
      const std::u16string t = text_of(c, 0);
      steps.push_back({k, e, cell, text.size(), t.size()});
      text += t;
    }
    k = e;
  }
  if (steps.empty() || text.size() >= WORD_CHOICE_MAX_CODES) return 0;
  if (!std::any_of(text.begin(), text.end(), [](char16_t x) { return small_letter(x); })) return 0;
  auto is_word = [&](const std::u16string &whole) {
    // Note 7: the word's core, without its leading and trailing marks.
    auto mark = [](char16_t x) { return !plain_letter(x) && !(x >= '0' && x <= '9') && x < 0x80; };
    size_t a = 0, b = whole.size();
    while (a < b && mark(whole[a])) ++a;
    while (b > a && mark(whole[b - 1])) --b;
    const std::u16string w = whole.substr(a, b - a);
    for (size_t x = 0; x < w.size(); ++x)
      if (!plain_letter(w[x]) && !(w[x] == '\'' && x > 0 && x + 1 < w.size())) return 0;
    if (w.empty() || !printed_case(w)) return 0;
    uint16_t codes[WORD_CHOICE_MAX_CODES + 1] = {};
    std::copy(w.begin(), w.end(), codes);
    uint8_t score = 255;
    const int matched = lex->lookup(ctx->lexicon, codes, &score);
    if (matched < 0) return -1;
    return matched == static_cast<int>(w.size()) ? 1 : 0;
  };
  int band_top = 0, band_bottom = 0;
  bool band = false;
  int known = -2;  // whether the word's own text is a dictionary word; -2 not asked yet
  std::vector<size_t> suspects;
  for (size_t i = 0; i < steps.size() && suspects.size() < NARROW_PAIR_CELLS; ++i) {
    const CharCell *c = cell_at(cells, steps[i].cell);
    const int code = single_code(c);
    // Note 8: a capital after a small letter, where touching narrow letters often read B, H or U.
    // Note 9: or after an inner I ("wIB").
    const size_t at = steps[i].at;
    const bool inner_capital = capital_letter(code) && at > 0 &&
                               (small_letter(text[at - 1]) ||
                                (text[at - 1] == 'I' && inner_i(text, 0, at) != std::u16string::npos));
    if (code == 0 || code > 0x7F || (std::strchr(kSmallOnly, code) == nullptr && !inner_capital)) continue;
    if (!band) {
      if (line_small_band(ctx->image, ctx->rows, ctx->words_per_row, &band_top, &band_bottom) != 0) return 0;
      band = true;
    }
    bool suspect = narrow_pair_suspect(code, c->top, c->bottom, band_top, band_bottom) == 1;
    if (!suspect && (code == 'm' || inner_capital)) {
      // Notes 5 and 8: in a word the dictionary does not hold.
      if (known == -2) {
        if (lex->ready(ctx->lexicon) != 1) return 0;
        known = is_word(text);
        if (known < 0) return fail(LR_ERR_DICT_LOOKUP);
      }
      suspect = known == 0;
    }

    if (suspect) suspects.push_back(i);
  }
  if (lex->ready(ctx->lexicon) != 1) return 0;
  for (size_t i : suspects) {
    const Step &s = steps[i];
    // Note 6: the splits the lattice holds already, and new cuts.
    std::vector<Split> splits;
    for (int m = pool_next(cuts, s.from); m != -1 && m != s.to; m = pool_next(cuts, m)) {
      Split x{m, cell_to(cuts, cells, s.from, m), cell_to(cuts, cells, m, s.to)};
      if (x.left != -1 && x.right != -1) splits.push_back(x);
    }
    // Note 2: pairs of the parts' readings, cheapest first; the index of the pair taken among
    // `pairs`, -1 for none, -2 after a failed look-up.
    struct Pair {
      int cost;
      size_t split;
      int j, k;
    };
    std::vector<Pair> pairs;
    // Note 9: the step whose inner I the word taken needs read otherwise, and that reading.
    size_t other = steps.size();
    char16_t other_reading = 0;
    auto word_with = [&](const std::u16string &parts) {
      const std::u16string w = text.substr(0, s.at) + parts + text.substr(s.at + s.length);
      int found = is_word(w);
      for (size_t j = 0; found == 0 && j < steps.size(); ++j) {
        if (j == i) continue;
        const size_t from = j < i ? steps[j].at : steps[j].at + parts.size() - s.length;
        const size_t x = inner_i(w, from, from + steps[j].length);
        if (x == std::u16string::npos) continue;
        for (char16_t r : kInnerIReadings) {
          std::u16string v = w;
          v[x] = r;
          found = is_word(v);
          if (found != 0) {
            other = j;
            other_reading = r;
            break;
          }
        }
      }
      return found;
    };
    auto choose = [&](size_t first) {
      pairs.clear();
      for (size_t x = first; x < splits.size(); ++x) {
        const CharCell *a = cell_at(cells, splits[x].left), *b = cell_at(cells, splits[x].right);
        if (cell_is_noise(a) || cell_is_noise(b)) continue;
        for (int j : part_readings(a))
          for (int k : part_readings(b))
            if ((narrow_letter(text_of(a, j)) || narrow_letter(text_of(b, k))) &&
                a->candidates.score[j] + b->candidates.score[k] <= NARROW_PIECE_SCORE)
              pairs.push_back({a->candidates.score[j] + b->candidates.score[k], x, j, k});
      }
      std::stable_sort(pairs.begin(), pairs.end(), [](const Pair &x, const Pair &y) { return x.cost < y.cost; });
      for (size_t p = 0; p < pairs.size(); ++p) {
        const CharCell *a = cell_at(cells, splits[pairs[p].split].left);
        const CharCell *b = cell_at(cells, splits[pairs[p].split].right);
        const int found = word_with(text_of(a, pairs[p].j) + text_of(b, pairs[p].k));
        if (found != 0) return found < 0 ? -2 : static_cast<int>(p);
      }
      return -1;
    };
    // The lattice's own splits first; new cuts only when they make no word.
    const size_t held = splits.size();
    int taken = choose(0);
    if (taken == -1) {
      if (split_cell(ctx, cuts, cells, s.from, s.to, &splits) != 0) return -1;
      if (splits.size() > held) taken = choose(held);
    }
    if (taken == -2) return fail(LR_ERR_DICT_LOOKUP);
    // Note 5: an m read as a whole "rn" where no cut shows the pair.
    if (taken < 0 && single_code(cell_at(cells, s.cell)) == 'm' && rn_allowed()) {
      const int found = is_word(text.substr(0, s.at) + u"rn" + text.substr(s.at + s.length));
      if (found < 0) return fail(LR_ERR_DICT_LOOKUP);
      if (found == 1) {
        static const uint16_t kM[] = {'m', 0}, kRn[] = {'r', 'n', 0};
        CharCell *c = cell_at(cells, s.cell);
        cell_add_rn_variant(&c->candidates, kM, kRn);
        int rn = -1;
        for (int k = 0; k < c->candidates.count && rn < 0; ++k)
          if (text_of(c, k) == u"rn") rn = k;
        if (rn > 0) {
          for (size_t x = splits.size(); x-- > held;) undo_split(cuts, cells, s.from, splits[x]);
          put_first(c, rn);
          return 1;
        }
      }
    }
    // Note 4: the new cuts not taken leave the lattice, newest first.
    for (size_t x = splits.size(); x-- > held;)
      if (taken < 0 || x != pairs[taken].split) undo_split(cuts, cells, s.from, splits[x]);
    if (taken < 0) continue;
    const Split &x = splits[pairs[taken].split];
    put_first(cell_at(cells, x.left), pairs[taken].j);
    put_first(cell_at(cells, x.right), pairs[taken].k);
    cut_at(cuts, s.from)->path_next = static_cast<int16_t>(x.cut);
    cut_at(cuts, x.cut)->path_next = static_cast<int16_t>(s.to);
    if (other < steps.size()) read_inner_i(cell_at(cells, steps[other].cell), other_reading);
    return 1;
  }
  // Note 9: an inner I read l or i where that alone makes the word.
  for (const Step &s : steps) {
    const size_t x = inner_i(text, s.at, s.at + s.length);
    if (x == std::u16string::npos) continue;
    if (known == -2) {
      known = is_word(text);
      if (known < 0) return fail(LR_ERR_DICT_LOOKUP);
    }
    if (known != 0) return 0;
    for (char16_t r : kInnerIReadings) {
      std::u16string v = text;
      v[x] = r;
      const int found = is_word(v);
      if (found < 0) return fail(LR_ERR_DICT_LOOKUP);
      if (found == 1) return read_inner_i(cell_at(cells, s.cell), r) ? 1 : 0;
    }
  }
  return 0;
}

}  // extern "C"
