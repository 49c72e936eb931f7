/*
 * narrow_pairs.cpp: two touching narrow letters read as one letter, mended by the word.
 *
 *   line_small_band, narrow_pair_suspect, path_split_narrow_pairs
 *   the pass in named steps: path_word, lower_small_height_capitals, narrow_suspects,
 *   mend_suspect (suspect_may_make_word, choose_chain_reading, word_with_parts, m_read_rn,
 *   tall_cell_again), inner_i_word, join_strokes, then broad_cells
 *   (notes 13 to 28: broad_cells.cpp; narrow_pairs_tools.h holds the helpers both share)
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
 *     every m) first brings the chains of cells over those cuts that the lattice holds (note 10);
 *     new cuts are made only when none of them makes a word, which keeps the pass's cost to a few
 *     cells.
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
 * 10. The path's refinement merges the cells of a whole piece into one cell whose readings are
 *     only the best few combinations of its cells' ("viII" or "vi11" for "vill", "tfll" for
 *     "till"), and touching narrow letters also read as a letter that reaches the ascender line
 *     by right ("Bshing" for "Fishing", "0" or "d" for "ll", "fl" for "il"). In a word the
 *     dictionary does not hold, a cell read as letters or figures, other than one stroke (a
 *     narrow letter, I, 1), whose ink reaches a third of the band above it, is a suspect too (a
 *     tall cell). Its bottom is not asked: many letters hang below the line, and a pair of narrow
 *     letters seldom does. Tall cells come after the cells of notes 2, 5 and 8, and only once
 *     the dictionary's own choice among the path cells' readings (path_choose_dictionary_word)
 *     made no word. Every suspect's chains over its own cuts (up to NARROW_CHAIN_CELLS cells,
 *     NARROW_CHAINS chains) are tried before new cuts: one reading of each cell, together
 *     scoring NARROW_PIECE_SCORE or better with a narrow small letter among them, cheapest first,
 *     up to NARROW_PAIR_LOOKUPS look-ups. A tall cell's chain must read each cell within
 *     NARROW_CHAIN_MARGIN of its best, and must mend narrow letters: cut the cell into more
 *     letters, or, where the texts differ (accents and case aside), read a narrow letter there.
 *     A tall "tb" read "th", or "ìn" read "in", is left to the later choices, which decide such
 *     words with the whole line in view; taking them here changed the cells the shape base
 *     learns, and like shapes elsewhere on the page read wrong.
 * 11. Beside a tall cell, one stroke read 1, I, a bracket, a bar, a backslash or the bare stroke
 *     code stands for an l as readily as for what it read: the classifier tells these apart by
 *     little more than chance. In a tall cell's chain such a stroke's l (or its I, read l) costs
 *     the stroke's best score, and one such stroke of the word outside the chain may read l
 *     when that makes the word ("stfl|" is "still"). Only tall cells use it: in a word of small
 *     print "an" became "all".
 * 12. A tall cell of several letters whose chains and cuts make no word ("tBe" of "litBe") is
 *     read again through the chain of its cells that spells its own text (t, B, e): the pass runs
 *     once more over that path, where the cells of notes 2, 5 and 8 among them are tried with
 *     their own chains and cuts ("B" after "t" cut into "tl"). Tall cells are not tried there:
 *     the finer path let broad letters make other words ("The" read "Tile"). When the second
 *     pass makes no word, the path goes through the tall cell again.
 * 18. A word read as a short word the dictionary holds only as a letter, an abbreviation or a name
 *     ("fm" for "for", "Mat" for "Mill") is no dictionary word to the pass: where the languages
 *     carry word values, a word of at most three letters that no value table holds
 *     (lex_lookup_rare_short) is tried as any other word no dictionary holds, and a cut or chain
 *     making a word the dictionary holds replaces it. A rare short word read right stays unless
 *     such a word is made. Small print keeps its own test of such words (line_recognition.cpp
 *     note 5): its letters break apart so readily that cuts made other words ("of" read "ot").
 * 20. Light print breaks a letter of x-height at its joins into upright strokes: the "u" of
 *     "harbour" read "l" and "L", neither reaching above the small letters. Two neighbouring path
 *     cells each read as one upright stroke (l, I, 1, L, i, a bar or the bare stroke code) whose
 *     tops lie with the small letters' tops (within a sixth of the band above the band, and within
 *     an eighth of the word's own surely read small letters' height above their median top) are
 *     read as one cell, the lattice's own or a new one, before the broad cells of note 13; its
 *     reading as one small letter of x-height, at BROAD_LETTER_MOST or better, is taken when it
 *     makes the word a dictionary word, the cell kept apart as note 13's parts are. A stroke
 *     reaching the ascenders is an l, I or 1 as read ("call" is not "can"); a band alone may take
 *     in the ascenders of a line of tall letters, so the word's own letters decide where it has
 *     them: its small letters of x-height read surely, or where it has none, its capitals and
 *     b d f h k read surely ("Mill" alone in a table cell, its "ll" as tall as the M, is not "Min").
 * 23. Two narrow letters touching at their feet ("it" of "its", "il" of "Mill") are two upright
 *     strokes side by side, and the classifier reads them as a double quote ('"' at 21, "fl" at
 *     34), which no step above takes for letters: the word reads '"s', a quote and "s". A quote
 *     mark stands above the small letters. A cell read best as a double quote (or two single
 *     quotes) whose ink reaches a third of the band above it, like a tall cell's, and comes down
 *     to within a quarter of the band of its foot is a tall cell of note 10: its chains and cuts
 *     are read, and a chain that makes the word a dictionary word replaces it.
 * 29. As for a broad cell (note 28), a suspect whose chains and cuts can make no dictionary word is
 *     not read through them: the word read with the suspect as any letters, its other cells' I's
 *     (note 9) and, beside a tall cell, its strokes (note 11) as letters of either case, has a
 *     figure, a mark or a letter beyond ASCII inside its core, or a capital after its first code
 *     beside a small letter. A tall cell's first look at the dictionary's own choice (note 10)
 *     is made all the same: it reads the word's other cells too.
 * 30. Light print breaks the hairline arch of an n or h off its stems, and the classifier reads
 *     the two stems with their serifs as H, its n 10 to 70 behind ("encodings" read "eHcodiHgs");
 *     the page's shape base then learns the broken shape as an H and reads later n's H at once.
 *     An H never stands with the small letters: a path cell read best as H whose ink stays at the
 *     small letters' height as note 20 measures it (the word must hold a surely read small letter
 *     of x-height) takes its first reading as a small letter of x-height within
 *     SMALL_HEIGHT_CAPITAL_MARGIN of the H and no worse than BROAD_LETTER_MOST, before any other
 *     step of the pass and whatever the dictionary says: the geometry decides, so the shape base
 *     learns the small letter. Clean print has no such cell: a capital there reaches above the
 *     small letters. Other capitals unlike their small letters (B D F G T) stand at that height
 *     too on the scans, each a few times a page, and reading them as small letters mended no word.
 */
#include "engine/recognition/narrow_pairs.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/interface/engine_error.h"
#include "engine/recognition/bit_count.h"
#include "engine/recognition/candidate_record.h"
#include "engine/recognition/cell_images.h"
#include "engine/recognition/char_tables.h"
#include "engine/recognition/line_recognition.h"
#include "engine/recognition/segmentation_steps.h"
#include "engine/recognition/word_path.h"
#include "engine/recognition/narrow_pairs_tools.h"
#include "engine/recognition/pass_counts.h"

using namespace narrow_pairs_tools;

namespace {

constexpr char kSmallOnly[] = "acemnorsuvwxz";

// Whether r and n may be read (a language without them keeps its m).
bool rn_allowed() {
  uint16_t r[2] = {'r', 0}, n[2] = {'n', 0};
  return ustr_make_allowed(r) == 1 && ustr_make_allowed(n) == 1 && r[0] == 'r' && n[0] == 'n';
}

// Note 10: whether a tall cell's text `cell` read as `parts` mends touching narrow letters: the
// parts hold more letters (a cut), or where the two differ (accents and case aside) the parts
// read a narrow small letter. A tall cell read again with other broad letters ("tb" as "th") or
// without its accents is left to the dictionary's later choices.
bool narrow_mend(const std::u16string &cell, const std::u16string &parts) {
  if (parts.size() != cell.size()) return parts.size() > cell.size();
  bool differs = false;
  for (size_t x = 0; x < cell.size(); ++x) {
    if (folded(cell[x]) == folded(parts[x])) continue;
    if (!narrow_letter(parts.substr(x, 1))) return false;
    differs = true;
  }
  return differs;
}

// Note 2: ink reaching a third of the band's height above or below it.
bool reaches_out(int top, int bottom, int band_top, int band_bottom) {
  const int band = band_bottom - band_top;
  if (band <= 0 || bottom <= top) return false;
  const int reach = (band + 2) / 3;
  return band_top - top >= reach || bottom - band_bottom >= reach;
}

// Note 23: a cell whose best reading is a double quote, which two strokes side by side read as.
bool quote_strokes(const CharCell *c) {
  if (c->candidates.count <= 0) return false;
  const uint16_t *s = candidates_string(&c->candidates, 0);
  if (s == nullptr || s[0] == 0) return false;
  const bool one = s[1] == 0 && (s[0] == '"' || s[0] == 0x201C || s[0] == 0x201D || s[0] == 0x201E);
  const bool two = s[1] != 0 && s[2] == 0 && (s[0] == '\'' || s[0] == 0x2019) && s[0] == s[1];
  return one || two;
}

// Note 23: ink from a third of the band above it down to the band's foot: no quote mark, which
// stands above the small letters, but two tall strokes standing on the line.
bool on_the_line(const CharCell *c, int band_top, int band_bottom) {
  const int band = band_bottom - band_top;
  if (band <= 0) return false;
  return band_top - c->top >= (band + 2) / 3 && band_bottom - c->bottom <= (band + 3) / 4;
}

// The one code of a cell's best reading, 0 when it has none or several.
int single_code(const CharCell *c) {
  if (c->candidates.count <= 0) return 0;
  const uint16_t *s = candidates_string(&c->candidates, 0);
  return s != nullptr && s[0] != 0 && s[1] == 0 ? s[0] : 0;
}

// Note 9: where the first capital I of w[from, to) lies when it follows a small letter, else npos.
size_t inner_i(const std::u16string &w, size_t from, size_t to) {
  const int at = narrow_inner_i(reinterpret_cast<const uint16_t *>(w.data()), static_cast<int>(w.size()),
                                static_cast<int>(std::min(from, w.size())), static_cast<int>(std::min(to, w.size())));
  return at < 0 ? std::u16string::npos : static_cast<size_t>(at);
}

constexpr char16_t kInnerIReadings[] = {'l', 'i'};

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

// Note 11: whether a cell's best reading is one stroke other than an l: 1, I, a bracket, a bar, a
// backslash, or the classifier's code for a bare stroke (1).
bool stroke_cell(const CharCell *c) {
  static const std::u16string kStrokes = u"\u00011I|[]{}!\\\u00A1";
  const std::u16string best = text_of(c, 0);
  return best.size() == 1 && kStrokes.find(best[0]) != std::u16string::npos;
}

// Note 11: the reading of a stroke cell that stands for an l: its l, else its I; -1 for none.
int stroke_l(const CharCell *c) {
  if (!stroke_cell(c)) return -1;
  int capital = -1;
  for (int k = 1; k < c->candidates.count; ++k) {
    const std::u16string t = text_of(c, k);
    if (t == u"l") return k;
    if (t == u"I" && capital < 0) capital = k;
  }
  return capital;
}

// Note 11: what reading k of a chain's cell costs, and the text it stands for: a stroke cell's l
// (or I read l) costs the stroke's best score.
int reading_cost(const CharCell *c, int k) {
  return k > 0 && k == stroke_l(c) ? c->candidates.score[0] : c->candidates.score[k];
}

std::u16string reading_text(const CharCell *c, int k) { return k > 0 && k == stroke_l(c) ? u"l" : text_of(c, k); }

// Note 11: a stroke cell reads l: its l reading put first, or an l made of its I.
bool read_stroke_l(CharCell *c) {
  const int k = stroke_l(c);
  if (k <= 0) return false;
  if (text_of(c, k) == u"l") {
    put_first(c, k);
    return true;
  }
  static const uint16_t kI[] = {'I', 0}, kL[] = {'l', 0};
  cell_add_rn_variant(&c->candidates, kI, kL);
  for (int j = 1; j < c->candidates.count; ++j)
    if (text_of(c, j) == u"l") {
      put_first(c, j);
      return true;
    }
  return false;
}

// Note 2: a way of reading a chain: one reading of each of its cells, the sum of their scores.
struct Option {
  int cost;
  size_t chain;
  std::vector<int> reading;
};

// Note 2: the readings of a chain's cells together scoring NARROW_PIECE_SCORE or better, one of
// them a narrow small letter, each within `margin` of its cell's best, added to *out (chain
// `index`), NARROW_CHAIN_READINGS at most.
void chain_options(RecordPool *cells, const Chain &chain, size_t index, int margin, bool strokes,
                   std::vector<Option> *out) {
  std::vector<std::vector<int>> readings;
  for (int c : chain) {
    const CharCell *cell = cell_at(cells, c);
    std::vector<int> r = part_readings(cell);
    // A stroke's l (note 11) may score worse than a part's readings, or be an I.
    const int l = strokes ? stroke_l(cell) : -1;
    if (l > 0 && std::find(r.begin(), r.end(), l) == r.end()) r.push_back(l);
    if (r.empty()) return;
    readings.push_back(r);
  }
  std::vector<int> pick;
  int found = 0;
  auto walk = [&](auto &&self, size_t q, int cost, bool narrow) -> void {
    if (q == chain.size()) {
      if (narrow && found < NARROW_CHAIN_READINGS) {
        out->push_back({cost, index, pick});
        ++found;
      }
      return;
    }
    const CharCell *c = cell_at(cells, chain[q]);
    for (int k : readings[q]) {
      if (found >= NARROW_CHAIN_READINGS) return;
      const int at = strokes ? reading_cost(c, k) : c->candidates.score[k];
      if (cost + at > NARROW_PIECE_SCORE || at - c->candidates.score[0] > margin) continue;
      pick.push_back(k);
      self(self, q + 1, cost + at, narrow || narrow_letter(strokes ? reading_text(c, k) : text_of(c, k)));
      pick.pop_back();
    }
  };
  walk(walk, 0, 0, false);
}

}  // namespace

namespace narrow_pairs_tools {

// Puts reading k of a cell first, at the cell's best score (the others keep their order).
void put_first(CharCell *c, int k) {
  if (k <= 0) return;
  candidates_put_first(&c->candidates, k);
  c->score = static_cast<int16_t>(c->candidates.score[0]);
}

// Note 4: takes a cell out of the chain of its left cut, where it is the newest.
void unlink_newest(RecordPool *cuts, RecordPool *cells, int cut, int cell) {
  CutRecord *k = cut_at(cuts, cut);
  if (k->first_cell == cell) {
    k->first_cell = cell_at(cells, cell)->next_at_cut;
    --k->cell_count;
  } else {
    // A cell kept since stands before it (note 13): the chain skips it.
    for (int x = k->first_cell; x != -1; x = cell_at(cells, x)->next_at_cut) {
      CharCell *c = cell_at(cells, x);
      if (c->next_at_cut != cell) continue;
      c->next_at_cut = cell_at(cells, cell)->next_at_cut;
      --k->cell_count;
      break;
    }
  }
  pool_unlink(cells, cell);
}

// The chains read only plain-letter readings of the new parts, so the parts are first read without
// the mark passes (the accent decomposition, most of a part's cost), through an UnmarkedContext.
// Only a part that could join a chain, its unmarked best scoring `most` or better, is read again
// in full before the chains are read, so that the cells a chain takes, and every reading the
// chains weigh, are what a full reading gives.
int read_part_in_full(const SegmentContext *ctx, RecordPool *cuts, RecordPool *cells, int cell, int most) {
  if (cell < 0) return 0;
  const CharCell *c = cell_at(cells, cell);
  if (c->candidates.count <= 0 || c->candidates.score[0] > most) return 0;
  int width = 0;
  return cell_recognise(ctx, cuts, cells, cell, 0, cut_span_max_run(cuts, c->left_cut, c->right_cut), &width) < 0
             ? -1
             : 0;
}

int read_parts_in_full(const SegmentContext *ctx, RecordPool *cuts, RecordPool *cells,
                       const std::vector<Split> &splits, size_t from, int most) {
  for (size_t x = from; x < splits.size(); ++x)
    if (read_part_in_full(ctx, cuts, cells, splits[x].left, most) != 0 ||
        read_part_in_full(ctx, cuts, cells, splits[x].right, most) != 0)
      return -1;
  return 0;
}

// The cell from cut k to cut e split along a cut path (columns of its image, one pair a mapped
// row); the new cut goes before the first cut of the cell that lies right of it. Both parts are
// recognised and the split is added to *out. 0, or -1 after reporting.
int split_along(const SegmentContext *ctx, RecordPool *cuts, RecordPool *cells, int k, int e, const CutImage &cell,
                const int16_t *cut_left, const int16_t *cut_right, std::vector<Split> *out) {
  int left_max = 0;
  for (int i = 0; i < cell.bottom - cell.top; ++i) left_max = std::max<int>(left_max, cut_left[i]);
  const int before = cut_right_of(cuts, k, e, cell.origin + left_max);
  Split x;
  x.from = k;
  if (cell_split_at_path(ctx, cuts, cells, k, before, e, cell.top, cell.bottom, cell.origin, cut_left, cut_right,
                         &x.cut, &x.left, &x.right) != 0)
    return -1;
  out->push_back(x);
  return 0;
}

// Note 2: the cell from cut k to cut e cut along its NARROW_PAIR_CUTS cheapest paths, both parts
// of each cut recognised; the splits are added to *out. Answers 0, or -1 after reporting.
int split_cell(const SegmentContext *ctx, RecordPool *cuts, RecordPool *cells, int k, int e, std::vector<Split> *out,
               int tries, int known_tries) {
  const CutImage cell(ctx, cuts, k, e);
  if (cell.ready <= 0) return cell.ready;
  const uint32_t *image = cell.image.get();
  const int width = cell.width, origin = cell.origin, top = cell.top, bottom = cell.bottom, min_part = cell.min_part;
  const int ink_rows = bottom - top;
  const ScopedCutMap held(ctx->mem, cut_map_build(ctx->mem, ctx->slant,
                                                  image + static_cast<size_t>(top) * image_words(width), ink_rows,
                                                  width, ctx->char_height, min_part));
  CutMap *map = held.get();
  if (map == nullptr) return fail(LR_ERR_CUT_MAP);
  int16_t left[LINE_MAX_ROWS], right[LINE_MAX_ROWS], cut_left[LINE_MAX_ROWS], cut_right[LINE_MAX_ROWS];
  for (int i = 0; i < ink_rows; ++i) {
    left[i] = 0;
    right[i] = static_cast<int16_t>(width);
  }
  for (int tried = 0, made = 0; tried < tries + known_tries && made < tries; ++tried) {
    int le = 0, re = 0;
    if (cut_map_find(map, 0, left, width, right, &le, cut_left, &re, cut_right) != 1) break;
    // A cut that falls on a cut the cell holds already adds nothing.
    int left_max = 0;
    for (int i = 0; i < ink_rows; ++i) left_max = std::max<int>(left_max, cut_left[i]);
    bool known = false;
    for (int m = pool_next(cuts, k); m != -1 && m != e && !known; m = pool_next(cuts, m))
      known = std::abs(cut_at(cuts, m)->left_edge - (origin + left_max)) <= 1;
    if (known) continue;
    if (split_along(ctx, cuts, cells, k, e, cell, cut_left, cut_right, out) != 0) return -1;
    ++made;
  }
  return 0;
}

// Note 10: the chains the lattice holds from cut k to cut e, the cell `self` (from k to e) not
// among them: at least `fewest` cells (two, or one across a span of two path cells), at most
// NARROW_CHAIN_CELLS, `limit` in all, found in the order of the cuts and of each cut's cells.
void lattice_chains(RecordPool *cuts, RecordPool *cells, int k, int e, int self, std::vector<Chain> *out,
                    size_t limit, size_t fewest) {
  std::vector<int> inside;  // the cuts after k up to e, in order
  for (int m = pool_next(cuts, k); m != -1; m = pool_next(cuts, m)) {
    inside.push_back(m);
    if (m == e) break;
  }
  if (inside.empty() || inside.back() != e) return;
  Chain chain;
  auto walk = [&](auto &&self_walk, int from) -> void {
    for (int c = cut_at(cuts, from)->first_cell; c != -1 && out->size() < limit;
         c = cell_at(cells, c)->next_at_cut) {
      const CharCell *cell = cell_at(cells, c);
      if (c == self || cell_is_noise(cell) || cell->candidates.count <= 0) continue;
      const int to = cell->right_cut;
      if (std::find(inside.begin(), inside.end(), to) == inside.end()) continue;
      chain.push_back(c);
      if (to == e) {
        if (chain.size() >= fewest) out->push_back(chain);
      } else if (chain.size() < NARROW_CHAIN_CELLS) {
        self_walk(self_walk, to);
      }
      chain.pop_back();
    }
  };
  walk(walk, k);
}

void undo_split(RecordPool *cuts, RecordPool *cells, int k, const Split &s) {
  unlink_newest(cuts, cells, s.cut, s.right);
  unlink_newest(cuts, cells, s.from >= 0 ? s.from : k, s.left);
  pool_unlink(cuts, s.cut);
}

int PathWords::operator()(const std::u16string &whole, bool made, bool quoted) const {
  // Note 7: the word's core, without its leading and trailing marks. Note 26: a word made with
  // an apostrophe is looked up past an opening quote of any form too ("\u00ABIt's").
  size_t from = 0;
  while (quoted && from < whole.size() &&
         (whole[from] == 0xAB || whole[from] == 0x2018 || whole[from] == 0x201C || whole[from] == 0x201E))
    ++from;
  const std::u16string w = dictionary_core(whole.substr(from));
  return w.empty() ? 0 : lexicon_holds_text(lex, ctx->lexicon, w, made ? 1 : 0);
}

}  // namespace narrow_pairs_tools

extern "C" {

int line_small_band(const uint32_t *image, int rows, int words_per_row, int *top, int *bottom) {
  if (image == nullptr || top == nullptr || bottom == nullptr || rows <= 0 || words_per_row <= 0) return -1;
  std::vector<int> ink(rows, 0);
  int fullest = 0;
  for (int y = 0; y < rows; ++y) {
    const uint32_t *row = image + static_cast<size_t>(y) * words_per_row;
    for (int i = 0; i < words_per_row; ++i) ink[y] += bit_count32(row[i]);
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
  if (code <= 0 || code > 0x7F || std::strchr(kSmallOnly, code) == nullptr) return 0;
  return reaches_out(top, bottom, band_top, band_bottom) ? 1 : 0;
}

}  // extern "C"

namespace {

// The small letters' height of the word on `steps`, in the line's band band_top .. band_bottom
// (equal for a line without one: no cell then stays at it).
SmallLetters small_letters(RecordPool *cells, const std::vector<Step> &steps, int band_top, int band_bottom) {
  SmallLetters small;
  small.band_top = band_top;
  small.band_bottom = band_bottom;
  if (!small.band()) return small;
  small.reach = (band_bottom - band_top + 3) / 6;
  std::vector<int> tops, heights;
  for (const Step &st : steps) {
    const CharCell *c = cell_at(cells, st.cell);
    const int code = single_code(c);
    if (code == 0 || code >= 0x80 || std::strchr(kSmallOnly, code) == nullptr ||
        c->candidates.score[0] > BROAD_POOR_SCORE)
      continue;
    tops.push_back(c->top);
    heights.push_back(c->bottom - c->top);
  }
  small.measured = !tops.empty();
  if (!small.measured) {
    std::vector<int> tall_tops, tall_heights;
    for (const Step &st : steps) {
      const CharCell *c = cell_at(cells, st.cell);
      const int code = single_code(c);
      // I and L are left out: an upright stroke reads them as readily as l.
      const bool tall = (code >= 'A' && code <= 'Z' && code != 'I' && code != 'L') ||
                        (code > 0 && code < 0x80 && std::strchr("bdfhk", code) != nullptr);
      if (!tall || c->candidates.score[0] > BROAD_POOR_SCORE) continue;
      tall_tops.push_back(c->top);
      tall_heights.push_back(c->bottom - c->top);
    }
    small.tall_measured = !tall_tops.empty();
    if (small.tall_measured) {
      std::sort(tall_tops.begin(), tall_tops.end());
      std::sort(tall_heights.begin(), tall_heights.end());
      small.tall_top = tall_tops[tall_tops.size() / 2];
      small.tall_slack = std::max(1, tall_heights[tall_heights.size() / 2] / 6);
    }
    return small;
  }
  std::sort(tops.begin(), tops.end());
  std::sort(heights.begin(), heights.end());
  small.small_top = tops[tops.size() / 2];
  small.slack = std::max(1, heights[heights.size() / 2] / 8);
  return small;
}

// Note 20: whether a cell reads one upright stroke: l, I, 1, L, i, a bar or the bare stroke code.
bool upright_stroke(const CharCell *c) {
  static const std::u16string kStrokes = u"\u0001lI1Li|!\u00A1";
  const std::u16string best = text_of(c, 0);
  return best.size() == 1 && kStrokes.find(best[0]) != std::u16string::npos;
}

// Note 20: two neighbouring path cells each read as an upright stroke standing at the small
// letters' height are the halves of one broken letter ("u" of "harbour" read "lL"): the cell
// across both is read, and its reading as a small letter of x-height that makes the word a
// dictionary word is taken. Answers 1 when the path changed, 0, or -1 after reporting.
template <class IsWord>
int join_strokes(const SegmentContext *ctx, RecordPool *cuts, RecordPool *cells, const std::vector<Step> &steps,
                 const std::u16string &text, const SmallLetters &small, IsWord &&is_word) {
  if (!small.band()) return 0;
  auto low_stroke = [&](const CharCell *c) { return upright_stroke(c) && small.holds(c); };
  const UnmarkedContext parts_ctx(ctx);
  for (size_t i = 0; i + 1 < steps.size(); ++i) {
    const CharCell *a = cell_at(cells, steps[i].cell), *b = cell_at(cells, steps[i + 1].cell);
    if (!low_stroke(a) || !low_stroke(b)) continue;
    const int from = steps[i].from, to = steps[i + 1].to;
    if (cell_span_width(cuts, from, to) > ctx->char_height) continue;
    int joined = -1;
    bool made = false;
    for (int c = cut_at(cuts, from)->first_cell; c != -1 && joined < 0; c = cell_at(cells, c)->next_at_cut)
      if (cell_at(cells, c)->right_cut == to && !cell_is_noise(cell_at(cells, c))) joined = c;
    if (joined < 0) {
      joined = cell_make(cells, from, to);
      int got = 0;
      if (joined < 0 ||
          cell_recognise(&parts_ctx.context, cuts, cells, joined, 0, cut_span_max_run(cuts, from, to), &got) < 0)
        return -1;
      cell_link_head(cuts, cells, from, joined);
      if (read_part_in_full(ctx, cuts, cells, joined, BROAD_LETTER_MOST) != 0) return -1;
      made = true;
    }
    CharCell *c = cell_at(cells, joined);
    int taken = -1;
    for (int k = 0; k < c->candidates.count && taken < 0; ++k) {
      if (c->candidates.score[k] > BROAD_LETTER_MOST) break;
      const std::u16string t = text_of(c, k);
      if (t.size() != 1 || t[0] >= 0x80 || std::strchr(kSmallOnly, static_cast<char>(t[0])) == nullptr) continue;
      const size_t at = steps[i].at, length = steps[i].length + steps[i + 1].length;
      const int found = is_word(text.substr(0, at) + t + text.substr(at + length));
      if (found < 0) return fail(LR_ERR_DICT_LOOKUP);
      if (found == 1) taken = k;
    }
    if (taken < 0) {
      if (made) unlink_newest(cuts, cells, from, joined);
      continue;
    }
    put_first(c, taken);
    c->apart = 1;
    cut_at(cuts, from)->path_next = to;
    return 1;
  }
  return 0;
}

// The word of the chosen path as the pass reads it: its cells with their texts, the word's text,
// the dictionary, and what the pass has measured or asked so far.
struct PassWord {
  const SegmentContext *ctx;
  RecordPool *cuts, *cells;
  const SegmentContext *parts;  // the context that reads new parts without the mark passes
  const LexiconCalls *lex;
  std::vector<Step> steps;
  std::u16string text;
  int depth = 0;
  int band_top = 0, band_bottom = 0;
  bool band = false;
  int known = -2;  // whether the word's own text is a dictionary word; -2 not asked yet

  bool small_print() const {
    return ctx->settings != nullptr && (ctx->settings->flags & LINE_MODE_SMALL_PRINT) != 0;
  }
  // Whether the word's own text is a dictionary word: 1, 0, -1 after a failed look-up. Note 18:
  // a short word the word values call rare is none, outside small print.
  int word_known(const PathWords &is_word) const {
    const int held = is_word(text, false);
    return held != 1 || small_print() ? held : lexicon_drop_rare_short(lex, ctx->lexicon, dictionary_core(text), held);
  }
};

// The chosen path's cells that are no noise, each with where its text lies in the word's text;
// false when a cut has no cell or a cell no reading.
bool path_word(RecordPool *cuts, RecordPool *cells, std::vector<Step> *steps, std::u16string *text) {
  int guard = pool_count(cuts);
  for (int k = pool_first(cuts); k != -1 && guard-- >= 0;) {
    const int e = cut_at(cuts, k)->path_next;
    if (e == -1) break;
    const int cell = cell_to(cuts, cells, k, e);
    if (cell == -1) return false;
    const CharCell *c = cell_at(cells, cell);
    if (!cell_is_noise(c)) {
      if (c->candidates.count <= 0) return false;
      const std::u16string t = text_of(c, 0);
      steps->push_back({k, e, cell, text->size(), t.size()});
      *text += t;
    }
    k = e;
  }
  return true;
}

// Notes 2, 5, 8, 10 and 23: the suspect cells of the word, those of notes 2, 5 and 8 first, then
// those of note 10 (tall readings) from *tall_from on, each kind in the word's order (inside a tall
// cell's own chain, note 12, the first kind only). Answers no value to go on, else what the pass
// answers (0, or -1 after reporting).
std::optional<int> narrow_suspects(PassWord &w, const PathWords &is_word, std::vector<size_t> *suspects,
                                   size_t *tall_from) {
  const SegmentContext *ctx = w.ctx;
  const std::u16string &text = w.text;
  std::vector<size_t> tall_suspects;
  for (size_t i = 0; i < w.steps.size() && suspects->size() < NARROW_PAIR_CELLS; ++i) {
    const CharCell *c = cell_at(w.cells, w.steps[i].cell);
    const int code = single_code(c);
    // Note 8: a capital after a small letter, where touching narrow letters often read B, H or U.
    // Note 9: or after an inner I ("wIB").
    const size_t at = w.steps[i].at;
    const bool inner_capital = capital_letter(code) && at > 0 &&
                               (small_letter(text[at - 1]) ||
                                (text[at - 1] == 'I' && inner_i(text, 0, at) != std::u16string::npos));
    const bool small_only = code != 0 && code < 0x80 && std::strchr(kSmallOnly, code) != nullptr;
    // Note 10: any other reading of letters or figures that is not one stroke; such a cell is
    // suspect when its ink reaches the ascenders (its bottom is not asked: descenders are many).
    const bool tall = !small_only && !inner_capital && pair_lookalike(text_of(c, 0));
    // Note 23: two strokes read as a double quote.
    const bool quoted = !small_only && !inner_capital && !tall && quote_strokes(c);
    if (!small_only && !inner_capital && !tall && !quoted) continue;
    if (!w.band) {
      if (line_small_band(ctx->image, ctx->rows, ctx->words_per_row, &w.band_top, &w.band_bottom) != 0) return 0;
      w.band = true;
    }
    bool suspect = small_only && narrow_pair_suspect(code, c->top, c->bottom, w.band_top, w.band_bottom) == 1;
    const bool tall_reach = (tall && reaches_out(c->top, w.band_bottom, w.band_top, w.band_bottom)) ||
                            (quoted && on_the_line(c, w.band_top, w.band_bottom));
    if (!suspect && (code == 'm' || inner_capital || tall_reach)) {
      // Notes 5, 8 and 10: in a word the dictionary does not hold.
      if (w.known == -2) {
        if (w.lex->ready(ctx->lexicon) != 1) return 0;
        w.known = w.word_known(is_word);
        if (w.known < 0) return fail(LR_ERR_DICT_LOOKUP);
      }
      suspect = w.known == 0;
    }
    if (suspect) (tall || quoted ? tall_suspects : *suspects).push_back(i);
  }
  // Note 12: inside a tall cell's own chain only the cells of notes 2, 5 and 8 are tried.
  if (w.depth > 0) tall_suspects.clear();
  if (tall_suspects.size() > NARROW_PAIR_CELLS) tall_suspects.resize(NARROW_PAIR_CELLS);
  *tall_from = suspects->size();
  suspects->insert(suspects->end(), tall_suspects.begin(), tall_suspects.end());
  return std::nullopt;
}

// One suspect cell read through the chains over it: the chains (the lattice's own, then those of
// new cuts), the new cuts, the ways of reading the chains and the other cell the word taken needs
// read otherwise (note 9: its inner I as other_reading; note 11: 0 for a stroke read l).
struct SuspectRead {
  size_t i = 0;
  bool tall_cell = false;
  std::vector<Chain> chains;
  std::vector<Split> splits;
  std::vector<Option> options;
  size_t other = SIZE_MAX;
  char16_t other_reading = 0;
};

// Notes 9 and 11: whether the word with the suspect's parts read `parts` is a dictionary word, as
// it stands, with a stroke beside the parts read l (a tall cell's), or with an inner I of another
// cell read l or i; the other cell is noted in r. 1, 0, or -1 after a failed look-up.
int word_with_parts(const PassWord &w, const PathWords &is_word, SuspectRead &r, const std::u16string &parts) {
  const Step &s = w.steps[r.i];
  const std::u16string word = w.text.substr(0, s.at) + parts + w.text.substr(s.at + s.length);
  int found = is_word(word);
  for (size_t j = 0; found == 0 && j < w.steps.size(); ++j) {
    if (j == r.i) continue;
    const size_t from = j < r.i ? w.steps[j].at : w.steps[j].at + parts.size() - s.length;
    if (r.tall_cell && stroke_l(cell_at(w.cells, w.steps[j].cell)) > 0) {
      // Note 11: a stroke beside the parts read l.
      found = is_word(word.substr(0, from) + u"l" + word.substr(from + w.steps[j].length));
      if (found != 0) {
        r.other = j;
        r.other_reading = 0;
        break;
      }
    }
    const size_t x = inner_i(word, from, from + w.steps[j].length);
    if (x == std::u16string::npos) continue;
    for (char16_t reading : kInnerIReadings) {
      std::u16string v = word;
      v[x] = reading;
      found = is_word(v);
      if (found != 0) {
        r.other = j;
        r.other_reading = reading;
        break;
      }
    }
  }
  return found;
}

// Note 2: the ways of reading the chains from `first` on, cheapest first (a tall cell's chain
// reads its cells nearly as they read best, note 10), tried until one makes a dictionary word
// (NARROW_PAIR_LOOKUPS at most). Answers the index of the reading taken among r.options, -1 for
// none, -2 after a failed look-up.
int choose_chain_reading(const PassWord &w, const PathWords &is_word, SuspectRead &r, size_t first) {
  const Step &s = w.steps[r.i];
  r.options.clear();
  const int margin = r.tall_cell ? NARROW_CHAIN_MARGIN : NARROW_PIECE_SCORE;
  for (size_t x = first; x < r.chains.size(); ++x)
    chain_options(w.cells, r.chains[x], x, margin, r.tall_cell, &r.options);
  std::stable_sort(r.options.begin(), r.options.end(),
                   [](const Option &x, const Option &y) { return x.cost < y.cost; });
  for (size_t p = 0; p < r.options.size() && p < NARROW_PAIR_LOOKUPS; ++p) {
    std::u16string parts;
    const Chain &chain = r.chains[r.options[p].chain];
    for (size_t q = 0; q < chain.size(); ++q) {
      const CharCell *part = cell_at(w.cells, chain[q]);
      parts += r.tall_cell ? reading_text(part, r.options[p].reading[q]) : text_of(part, r.options[p].reading[q]);
    }
    if (r.tall_cell && !narrow_mend(w.text.substr(s.at, s.length), parts)) continue;
    const int found = word_with_parts(w, is_word, r, parts);
    if (found != 0) return found < 0 ? -2 : static_cast<int>(p);
  }
  return -1;
}

// Note 5: an m read as a whole "rn" where no cut shows the pair, when "rn" makes a dictionary
// word: the cell reads "rn" first and the new cuts leave the lattice. Answers 1 when it does, 0,
// or -1 after reporting.
int m_read_rn(const PassWord &w, const PathWords &is_word, const SuspectRead &r) {
  const Step &s = w.steps[r.i];
  if (single_code(cell_at(w.cells, s.cell)) != 'm' || !rn_allowed()) return 0;
  const int found = is_word(w.text.substr(0, s.at) + u"rn" + w.text.substr(s.at + s.length));
  if (found < 0) return fail(LR_ERR_DICT_LOOKUP);
  if (found != 1) return 0;
  static const uint16_t kM[] = {'m', 0}, kRn[] = {'r', 'n', 0};
  CharCell *c = cell_at(w.cells, s.cell);
  cell_add_rn_variant(&c->candidates, kM, kRn);
  int rn = -1;
  for (int k = 0; k < c->candidates.count && rn < 0; ++k)
    if (text_of(c, k) == u"rn") rn = k;
  if (rn <= 0) return 0;
  for (size_t x = r.splits.size(); x-- > 0;) undo_split(w.cuts, w.cells, s.from, r.splits[x]);
  put_first(c, rn);
  return 1;
}

int split_pass(const SegmentContext *ctx, RecordPool *cuts, RecordPool *cells, int depth);

// Note 12: a tall cell of several letters whose chains and cuts made no word is read again through
// the lattice's chain (among the first `held`) that spells its own text, where each of its cells is
// a suspect itself; the path is put back when that reads nothing. Answers what the pass inside
// answers when it changed the path or failed, else 0.
int tall_cell_again(const PassWord &w, const SuspectRead &r, size_t held) {
  const Step &s = w.steps[r.i];
  const std::u16string own = w.text.substr(s.at, s.length);
  for (size_t x = 0; x < held; ++x) {
    std::u16string spelt;
    for (int c : r.chains[x]) spelt += text_of(cell_at(w.cells, c), 0);
    if (spelt != own) continue;
    std::vector<int16_t> saved;
    for (int c : r.chains[x]) {
      CutRecord *k = cut_at(w.cuts, cell_at(w.cells, c)->left_cut);
      saved.push_back(k->path_next);
      k->path_next = cell_at(w.cells, c)->right_cut;
    }
    const int again = split_pass(w.ctx, w.cuts, w.cells, w.depth + 1);
    if (again != 0) return again;
    for (size_t q = 0; q < saved.size(); ++q)
      cut_at(w.cuts, cell_at(w.cells, r.chains[x][q])->left_cut)->path_next = saved[q];
    break;
  }
  return 0;
}

// Note 29: whether reading suspect i of the word through its chains or new cuts may make a
// dictionary word, the other cells' I's and, beside a tall cell, their strokes read as any letter.
bool suspect_may_make_word(const PassWord &w, size_t i, bool tall_cell) {
  std::u16string around = w.text;
  for (size_t j = 0; j < w.steps.size(); ++j) {
    if (j == i) continue;
    const Step &o = w.steps[j];
    const bool stroke = tall_cell && stroke_l(cell_at(w.cells, o.cell)) > 0;
    for (size_t x = o.at; x < o.at + o.length && x < around.size(); ++x)
      if (stroke || around[x] == 'I') around[x] = kAnyLetter;
  }
  return span_may_make_word(around, w.steps[i].at, w.steps[i].length);
}

// Notes 2 to 12: suspect cell n (of steps i) read through the chains the lattice holds, then
// through new cuts (note 6); a tall cell's own readings first go to the dictionary's choice
// (note 10, at the first tall cell). The path goes through the chain taken, each part's reading
// first. Answers 1 when the path changed, 0 to try the next suspect, or -1 after reporting.
int mend_suspect(const PassWord &w, const PathWords &is_word, size_t i, bool tall_cell, bool first_tall) {
  const SegmentContext *ctx = w.ctx;
  const Step &s = w.steps[i];
  if (first_tall) {
    // Note 10: the cells' own readings first, as the dictionary's choice takes them.
    const int mode = w.small_print() ? PATH_MODE_SMALL_PRINT : 0;
    const int chose = path_choose_dictionary_word(ctx->lexicon, w.cuts, w.cells, mode, WORD_CHOICE_MARGIN,
                                                  WORD_CHOICE_SHORT_MARGIN);
    if (chose != 0) return chose < 0 ? fail(LR_ERR_DICT_LOOKUP) : 1;
  }
  if (!suspect_may_make_word(w, i, tall_cell)) return 0;  // note 29
  SuspectRead r;
  r.i = i;
  r.tall_cell = tall_cell;
  r.other = w.steps.size();
  // Note 6: the chains the lattice holds already, and new cuts.
  lattice_chains(w.cuts, w.cells, s.from, s.to, s.cell, &r.chains);
  // The lattice's own chains first; new cuts only when they make no word.
  const size_t held = r.chains.size();
  int taken = choose_chain_reading(w, is_word, r, 0);
  if (taken == -1) {
    if (split_cell(w.parts, w.cuts, w.cells, s.from, s.to, &r.splits) != 0 ||
        read_parts_in_full(ctx, w.cuts, w.cells, r.splits, 0, NARROW_PIECE_SCORE) != 0)
      return -1;
    for (const Split &x : r.splits) r.chains.push_back({x.left, x.right});
    if (!r.splits.empty()) taken = choose_chain_reading(w, is_word, r, held);
  }
  if (taken == -2) return fail(LR_ERR_DICT_LOOKUP);
  if (taken < 0) {
    const int rn = m_read_rn(w, is_word, r);
    if (rn != 0) return rn;
  }
  // Note 4: the new cuts not taken leave the lattice, newest first.
  const size_t kept = taken < 0 ? r.chains.size() : r.options[taken].chain;
  for (size_t x = r.splits.size(); x-- > 0;)
    if (held + x != kept) undo_split(w.cuts, w.cells, s.from, r.splits[x]);
  if (taken < 0 && tall_cell && w.depth == 0 && s.length > 1) {
    const int again = tall_cell_again(w, r, held);
    if (again != 0) return again;
  }
  if (taken < 0) return 0;
  // The path goes through the chain taken, each part's reading first.
  const Chain &chain = r.chains[kept];
  for (size_t q = 0; q < chain.size(); ++q) {
    CharCell *part = cell_at(w.cells, chain[q]);
    const int k = r.options[taken].reading[q];
    if (!tall_cell || k != stroke_l(part) || !read_stroke_l(part)) put_first(part, k);
    cut_at(w.cuts, part->left_cut)->path_next = part->right_cut;
  }
  if (r.other < w.steps.size() && r.other_reading == 0) read_stroke_l(cell_at(w.cells, w.steps[r.other].cell));
  else if (r.other < w.steps.size()) read_inner_i(cell_at(w.cells, w.steps[r.other].cell), r.other_reading);
  return 1;
}

// Note 9: an inner I read l or i where that alone makes the word the dictionary does not hold.
// Answers no value to go on, else what the pass answers.
std::optional<int> inner_i_word(PassWord &w, const PathWords &is_word) {
  for (const Step &s : w.steps) {
    const size_t x = inner_i(w.text, s.at, s.at + s.length);
    if (x == std::u16string::npos) continue;
    if (w.known == -2) {
      w.known = w.word_known(is_word);
      if (w.known < 0) return fail(LR_ERR_DICT_LOOKUP);
    }
    if (w.known != 0) return 0;
    for (char16_t r : kInnerIReadings) {
      std::u16string v = w.text;
      v[x] = r;
      const int found = is_word(v);
      if (found < 0) return fail(LR_ERR_DICT_LOOKUP);
      if (found == 1) return read_inner_i(cell_at(w.cells, s.cell), r) ? 1 : 0;
    }
  }
  return std::nullopt;
}

// Note 30: whether `code` is a capital that light print's broken small letters read as (H).
bool broken_letter_capital(int code) { return code == 'H'; }

// Note 30: the word's path cells read best as such a capital while their ink stays at the small
// letters' height take their best reading as a small letter of x-height, where one lies within
// SMALL_HEIGHT_CAPITAL_MARGIN of the capital; the word's steps and text are then read again
// (none are left when the path no longer reads). Answers whether a cell changed.
bool lower_small_height_capitals(PassWord &w) {
  if (std::none_of(w.steps.begin(), w.steps.end(),
                   [&](const Step &st) { return broken_letter_capital(single_code(cell_at(w.cells, st.cell))); }))
    return false;
  if (!w.band) {
    if (line_small_band(w.ctx->image, w.ctx->rows, w.ctx->words_per_row, &w.band_top, &w.band_bottom) != 0)
      return false;
    w.band = true;
  }
  const SmallLetters small = small_letters(w.cells, w.steps, w.band_top, w.band_bottom);
  if (!small.measured) return false;
  bool changed = false;
  for (const Step &st : w.steps) {
    CharCell *c = cell_at(w.cells, st.cell);
    if (!broken_letter_capital(single_code(c)) || !small.holds(c)) continue;
    const int most = std::min<int>(BROAD_LETTER_MOST, c->candidates.score[0] + SMALL_HEIGHT_CAPITAL_MARGIN);
    for (int k = 1; k < c->candidates.count && c->candidates.score[k] <= most; ++k) {
      const std::u16string t = text_of(c, k);
      if (t.size() != 1 || t[0] >= 0x80 || std::strchr(kSmallOnly, static_cast<char>(t[0])) == nullptr) continue;
      put_first(c, k);
      changed = true;
      break;
    }
  }
  if (!changed) return false;
  w.steps.clear();
  w.text.clear();
  w.known = -2;
  if (!path_word(w.cuts, w.cells, &w.steps, &w.text)) w.steps.clear();
  return true;
}

// The pass of path_split_narrow_pairs; `depth` 1 inside a tall cell's own chain (note 12).
int split_pass(const SegmentContext *ctx, RecordPool *cuts, RecordPool *cells, int depth) {
  if (ctx == nullptr || cuts == nullptr || cells == nullptr) return -1;
  if (ctx->lexicon == nullptr || ctx->image == nullptr) return 0;
  const UnmarkedContext parts_ctx(ctx);
  PassWord w{ctx, cuts, cells, &parts_ctx.context, word_path_lexicon(), {}, {}, depth};
  if (!path_word(cuts, cells, &w.steps, &w.text)) return 0;
  if (w.steps.empty() || w.text.size() >= WORD_CHOICE_MAX_CODES) return 0;
  if (!std::any_of(w.text.begin(), w.text.end(), [](char16_t x) { return small_letter(x); })) return 0;
  {
    pass_counts::PassClock clock(pass_counts::PASS_SMALL_HEIGHT_CAPITAL);
    clock.changed(lower_small_height_capitals(w));
    if (w.steps.empty()) return 0;
  }
  const PathWords is_word{ctx, w.lex};
  std::vector<size_t> suspects;
  size_t tall_from = 0;
  if (const std::optional<int> ends = narrow_suspects(w, is_word, &suspects, &tall_from)) return *ends;
  if (w.lex->ready(ctx->lexicon) != 1) return 0;
  for (size_t n = 0; n < suspects.size(); ++n) {
    const int code = single_code(cell_at(cells, w.steps[suspects[n]].cell));
    pass_counts::PassClock clock(n >= tall_from ? pass_counts::PASS_NARROW_TALL
                                 : code == 'm'  ? pass_counts::PASS_NARROW_M
                                 : capital_letter(code) ? pass_counts::PASS_NARROW_CAPITAL
                                                        : pass_counts::PASS_NARROW_SMALL);
    const int mended = mend_suspect(w, is_word, suspects[n], n >= tall_from, n == tall_from);
    clock.changed(mended == 1);
    if (mended != 0) return mended;
  }
  std::optional<int> inner;
  {
    pass_counts::PassClock clock(pass_counts::PASS_INNER_I);
    inner = inner_i_word(w, is_word);
    clock.changed(inner.has_value() && *inner == 1);
  }
  if (inner) return *inner;
  if (depth > 0) return 0;
  if (w.known == -2) {
    w.known = w.word_known(is_word);
    if (w.known < 0) return fail(LR_ERR_DICT_LOOKUP);
  }
  // Note 21: small print's held words with a cell no reading fits.
  if (w.known != 0 && !(w.known == 1 && w.small_print())) return 0;
  if (!w.band && line_small_band(ctx->image, ctx->rows, ctx->words_per_row, &w.band_top, &w.band_bottom) != 0)
    w.band_top = w.band_bottom = 0;
  const SmallLetters small = small_letters(cells, w.steps, w.band_top, w.band_bottom);
  if (w.known == 1) return broad_cells(ctx, cuts, cells, w.steps, w.text, small, is_word, true);
  // Note 20: two strokes at the small letters' height read as one letter.
  int joined = 0;
  {
    pass_counts::PassClock clock(pass_counts::PASS_JOIN_STROKES);
    joined = join_strokes(ctx, cuts, cells, w.steps, w.text, small, is_word);
    clock.changed(joined == 1);
  }
  if (joined != 0) return joined;
  return broad_cells(ctx, cuts, cells, w.steps, w.text, small, is_word);
}

}  // namespace

extern "C" int path_split_narrow_pairs(const SegmentContext *ctx, RecordPool *cuts, RecordPool *cells) {
  return split_pass(ctx, cuts, cells, 0);
}
