/*
 * narrow_pairs_tools.h: private helpers shared by the passes that mend touching letters on the
 * chosen path (narrow_pairs.cpp, broad_cells.cpp); not a public interface. The notes named are
 * those of narrow_pairs.cpp and broad_cells.cpp, numbered across both.
 *
 *   Step, Split, Chain        a cell of the chosen path, a new cut, a chain of cells over cuts
 *   SmallLetters              where a word's small letters of x-height stand
 *   PathWords                 whether the dictionary holds a word made of the path's readings
 *   small_letter, capital_letter, plain_letter, narrow_letter, pair_lookalike, folded, text_of
 *                             kinds of letters and readings
 *   put_first, unlink_newest, read_part_in_full, read_parts_in_full, split_along, split_cell,
 *   lattice_chains, undo_split
 *                             the lattice's cells and cuts made, read and taken away
 *   broad_cells               notes 13 to 28: a broad cell's letters read poorly (broad_cells.cpp)
 *   span_may_make_word, kAnyLetter
 *                             notes 28 and 29: whether any letters read in a span may make a word
 */
#ifndef QUILLORA_ENGINE_RECOGNITION_NARROW_PAIRS_TOOLS_H
#define QUILLORA_ENGINE_RECOGNITION_NARROW_PAIRS_TOOLS_H

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/interface/engine_error.h"
#include "engine/recognition/candidate_record.h"
#include "engine/recognition/cell_images.h"
#include "engine/recognition/char_tables.h"
#include "engine/recognition/narrow_pairs.h"
#include "engine/recognition/word_path.h"

namespace narrow_pairs_tools {

inline int fail(int code) {
  engine_error(MOD_SHAPES, SEV_ERROR, code);
  return -1;
}

inline bool small_letter(int c) { return c >= 'a' && c <= 'z'; }

inline bool capital_letter(int c) { return c >= 'A' && c <= 'Z'; }

inline bool plain_letter(int c) { return small_letter(c) || capital_letter(c); }

// Note 2: a small letter narrow enough to touch its neighbour and read as one letter with it.
inline bool narrow_letter(const std::u16string &t) {
  return t.size() == 1 && t[0] < 0x80 && std::strchr("fijlrt", static_cast<char>(t[0])) != nullptr;
}

// Note 10: a reading that may stand for touching narrow letters: letters (accented ones too) or
// figures, and not one stroke (a narrow letter, I or 1), which holds no pair.
inline bool pair_lookalike(const std::u16string &t) {
  if (t.empty()) return false;
  for (char16_t x : t)
    if (!plain_letter(x) && !(x >= '0' && x <= '9') && !(x >= 0xC0 && x <= 0x17F && x != 0xD7 && x != 0xF7))
      return false;
  return t.size() > 1 || (!narrow_letter(t) && t[0] != 'I' && t[0] != '1');
}

// A letter's base letter, small: accents and case set aside.
inline char16_t folded(char16_t x) {
  static const char16_t kBase[] = u"aaaaaaaceeeeiiiidnooooo/ouuuuyts";  // U+00C0 .. U+00DF
  if (x >= 'A' && x <= 'Z') return static_cast<char16_t>(x - 'A' + 'a');
  if (x >= 0xC0 && x <= 0xDF) return kBase[x - 0xC0];
  if (x >= 0xE0 && x <= 0xFE) return kBase[x - 0xE0];
  if (x == 0xFF) return 'y';
  return x;
}

inline std::u16string text_of(const CharCell *c, int k) {
  std::u16string t;
  const uint16_t *s = candidates_string(&c->candidates, k);
  for (int i = 0; s != nullptr && s[i] != 0; ++i) t += static_cast<char16_t>(s[i]);
  return t;
}

// A cell of the chosen path and where its text lies in the word's text.
struct Step {
  int from, to, cell;
  size_t at, length;
};

struct Split {
  int cut = -1, left = -1, right = -1, from = -1;
};

// Note 10: a chain of cells from a suspect cell's left cut to its right cut, over cuts inside it.
using Chain = std::vector<int>;

// Notes 20 and 22: where a word's small letters of x-height stand. A cell's ink stays at their
// height when its top lies no more than a sixth of the line's band of small letters above the
// band's top and its foot as little below the band (an l, an I or a 1 reaches the ascenders, in
// some faces little more than a third of the band above it), and, where the word holds small
// letters of x-height read surely, its top no more than an eighth of their height above the
// median of their tops: a line of tall letters may take their ascenders into its band. Where
// the word holds no such letters but holds tall ones read surely (capitals, b d f h k), a cell
// whose top comes within a sixth of their height of the median of their tops reaches the tall
// letters and not the small ones: the "ll" of "Mill" alone on its line fills the band as the M
// does, while the halves of a broken n stand a third of the M's height below its top.
struct SmallLetters {
  int band_top = 0, band_bottom = 0;
  int reach = 0;
  bool measured = false;
  int small_top = 0, slack = 0;
  bool tall_measured = false;
  int tall_top = 0, tall_slack = 0;
  bool band() const { return band_bottom > band_top; }
  bool holds(const CharCell *c) const {
    return band() && band_top - c->top < reach && c->bottom - band_bottom < reach &&
           (measured ? c->top >= small_top - slack : !tall_measured || c->top > tall_top + tall_slack);
  }
};

// Puts reading k of a cell first, at the cell's best score (the others keep their order).
void put_first(CharCell *c, int k);

// Note 4: takes a cell out of the chain of its left cut, where it is the newest.
void unlink_newest(RecordPool *cuts, RecordPool *cells, int cut, int cell);

// The chains read only plain-letter readings of the new parts, so the parts are first read without
// the mark passes (the accent decomposition, most of a part's cost), through an UnmarkedContext.
// Only a part that could join a chain, its unmarked best scoring `most` or better, is read again
// in full before the chains are read, so that the cells a chain takes, and every reading the
// chains weigh, are what a full reading gives.
int read_part_in_full(const SegmentContext *ctx, RecordPool *cuts, RecordPool *cells, int cell, int most);

int read_parts_in_full(const SegmentContext *ctx, RecordPool *cuts, RecordPool *cells,
                       const std::vector<Split> &splits, size_t from, int most);

// The cell from cut k to cut e split along a cut path (columns of its image, one pair a mapped
// row); the new cut goes before the first cut of the cell that lies right of it. Both parts are
// recognised and the split is added to *out. 0, or -1 after reporting.
int split_along(const SegmentContext *ctx, RecordPool *cuts, RecordPool *cells, int k, int e, const CutImage &cell,
                const int16_t *cut_left, const int16_t *cut_right, std::vector<Split> *out);

// Note 2: the cell from cut k to cut e cut along its NARROW_PAIR_CUTS cheapest paths, both parts
// of each cut recognised; the splits are added to *out. Answers 0, or -1 after reporting.
int split_cell(const SegmentContext *ctx, RecordPool *cuts, RecordPool *cells, int k, int e, std::vector<Split> *out,
               int tries = NARROW_PAIR_CUTS, int known_tries = 0);

// Note 10: the chains the lattice holds from cut k to cut e, the cell `self` (from k to e) not
// among them: at least `fewest` cells (two, or one across a span of two path cells), at most
// NARROW_CHAIN_CELLS, `limit` in all, found in the order of the cuts and of each cut's cells.
void lattice_chains(RecordPool *cuts, RecordPool *cells, int k, int e, int self, std::vector<Chain> *out,
                    size_t limit = NARROW_CHAINS, size_t fewest = 2);

void undo_split(RecordPool *cuts, RecordPool *cells, int k, const Split &s);

// Whether the dictionary holds a word made of the path's readings: 1, 0, or -1 after a failed
// look-up. `made` for a word made of other readings: one the dictionary holds only capitalised is
// not made with a small initial ("barbour" of "Barbour"), as in the dictionary's word choice.
// `quoted` for a word made with an apostrophe, looked up past an opening quote (note 26).
struct PathWords {
  const SegmentContext *ctx;
  const LexiconCalls *lex;
  int operator()(const std::u16string &whole, bool made = true, bool quoted = false) const;
};

// Note 28 (broad_cells.cpp): whether the word `around` may be a dictionary word once its codes
// from `at` (`length` of them) read other letters: false when a code the dictionary's core keeps
// whatever the span reads is no ASCII letter or inner apostrophe, or a capital after the core's
// first code stands beside a small letter; an opening quote of any form may stand before the core.
// A code kAnyLetter in `around` stands for a letter of either case (note 29).
constexpr char16_t kAnyLetter = 0xE000;
bool span_may_make_word(const std::u16string &around, size_t at, size_t length);

// Notes 13 to 28 (broad_cells.cpp): a broad cell of the word on `steps` whose letters read poorly,
// mended by cutting it again. Answers 1 when the path changed, 0, or -1 after reporting.
int broad_cells(const SegmentContext *ctx, RecordPool *cuts, RecordPool *cells, const std::vector<Step> &steps,
                const std::u16string &text, const SmallLetters &small, const PathWords &is_word, bool held = false);

}  // namespace narrow_pairs_tools

#endif
