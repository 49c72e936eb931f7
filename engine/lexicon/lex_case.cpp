/*
 * lex_case.cpp: case checks of dictionary cells.
 *
 *   lex_case_byte, lex_same_text_flag, lex_case_stats, lex_case_conflict, lex_case_next,
 *   lex_case_prev, line_fix_single_case, cell_case_twin
 *
 * Letters whose cases differ only by size (class 64: small-shaped or tall-shaped by case) and
 * letters of one size (16 small-shaped, 8 tall-shaped) give each alternative a case byte; a
 * cell whose alternatives repeat one text (in both cases) is counted against its neighbours.
 */
#include "engine/lexicon/lex_case.h"

#include "engine/lexicon/lex_codes.h"
#include "engine/postproc/cand.h"
#include "engine/postproc/ustr.h"

namespace {

// Finds letters whose case disagrees with their neighbours, in two separate ways. lex_case_stats
// works on shape bits (1 small, 2 tall, 16 not a letter): it moves rec->cur along the line,
// lex_case_conflict searches from there, and a conflict adds to the tally of the chosen
// alternative. line_fix_single_case works on the text and swaps a letter for its twin from
// cell_case_twin. Both leave rec->cur changed.
int chosen_case(LineRecord *rec, int k) {
  LexCell *cell = lexcell_at(rec, k);
  if (cell == nullptr) return 0;
  const int a = rec->cells[k].chosen_alternative & 7;
  return cell->alt[a].case_byte;
}

bool repeated(LineRecord *rec, int k) {
  const LexCell *cell = lexcell_at(rec, k);
  return cell != nullptr && (cell->flags & LEXCELL_SAME_TEXT) != 0;
}

// Keeps loops inside the cells array when the count exceeds it.
int cells_of(const LineRecord *rec) { return rec->cell_count < PP_LINE_CELLS ? rec->cell_count : PP_LINE_CELLS; }

bool single(const uint16_t *t) { return t[0] != 0 && t[1] == 0; }

}  // namespace

extern "C" {

// The first non-letter returns 16 at once and drops the bits gathered so far. This 16 is a result,
// unlike class 16, which sets bit 1; a class 16 letter and a class 8 letter together give 3.
int lex_case_byte(PpSession *s, const uint16_t *codes) {
  int b = 0;
  if (codes == nullptr) return 0;
  for (int i = 0; codes[i] != 0; ++i) {
    const unsigned c = codes[i];
    if (!lexc_is_letter(s, c)) return 16;
    const int klass = lexc_class(s, c);
    if (klass == 16) b |= 1;
    else if (klass == 8) b |= 2;
    else if (klass == 64) b |= (lexc_attr(s, c) & LEXC_UPPER) != 0 ? 2 : 1;
  }
  return b;
}

int lex_same_text_flag(PpSession *s, const LexCell *cell, int count) {
  if (cell == nullptr) return 0;
  // Only alternative 0 is compared with the others, ignoring case.
  for (int i = 1; i < count && i < LEX_CELL_ALTERNATIVES; ++i)
    if (ustr_cmp_folded(s, cell->alt[i].codes, cell->alt[0].codes) == 0) return 1;
  return 0;
}

// Looks right for a tall letter: 2 and 3 both count, 0 and 1 are passed over, and a non-letter
// ends the search.
int lex_case_next(LineRecord *rec) {
  for (int k = rec->cur + 1; k < cells_of(rec); ++k) {
    if (repeated(rec, k)) continue;
    const int y = chosen_case(rec, k);
    if ((y & 2) != 0 && y != 16) return 1;
    if (y == 16) return 0;
  }
  return 0;
}

// Looks left for a cell that is purely small (1); 2 and 3 are passed over.
int lex_case_prev(LineRecord *rec) {
  for (int k = rec->cur - 1; k >= 0; --k) {
    if (repeated(rec, k)) continue;
    const int y = chosen_case(rec, k);
    if (y == 16) return 0;
    if (y == 1) return 1;
  }
  return 0;
}

// A small cell conflicts with a tall one after it, a tall cell with a small one before it. Mixed
// cells (3) never conflict.
int lex_case_conflict(PpSession *, LineRecord *rec) {
  const int b = chosen_case(rec, rec->cur);
  if (b == 1) return lex_case_next(rec);
  if (b == 2) return lex_case_prev(rec);
  return 0;
}

void lex_case_stats(PpSession *s, LineRecord *rec) {
  if (s == nullptr || rec == nullptr) return;
  for (int k = 0; k < cells_of(rec); ++k) {
    rec->cur = static_cast<int16_t>(k);
    if (!repeated(rec, k) || !lex_case_conflict(s, rec)) continue;
    CandidateList *l = cand_get(rec->cells[k].entry);
    if (l != nullptr) tally_w8_add(s, l, rec->cells[k].chosen_alternative & 7, 1);
  }
}

unsigned cell_case_twin(PpSession *s, LineCell *cell) {
  if (cell == nullptr) return 0;
  static const unsigned kTwins[][2] = {{73, 105}, {74, 106}, {76, 108}, {81, 113}, {1031, 1111}};
  const unsigned c = cell->text[0];
  unsigned twin = 0;
  for (const auto &t : kTwins) {
    if (c == t[0]) twin = t[1];
    if (c == t[1]) twin = t[0];
  }
  if (twin == 0) return 0;
  // Set as soon as the code has a twin, even when the list lacks that reading and 0 is returned.
  cell->flags |= 0x20;
  CandidateList *l = cand_get(cell->entry);
  const uint16_t text[2] = {static_cast<uint16_t>(twin), 0};
  return l != nullptr && cand_find(s, l, text) >= 0 ? twin : 0;
}

int line_fix_single_case(PpSession *s, LineRecord *rec) {
  if (s == nullptr || rec == nullptr || cells_of(rec) <= 1) return 0;
  static const uint16_t kEmpty[1] = {0};
  int changed = 0;
  const int n = cells_of(rec);
  for (int i = 0; i < n; ++i) {
    rec->cur = static_cast<int16_t>(i);
    LineCell &cell = rec->cells[i];
    if (!single(cell.text)) continue;
    const unsigned t = cell_case_twin(s, &cell);
    if (t == 0) continue;
    const int a = lexc_attr(s, cell.text[0]);
    // Cells are corrected from left to right, so prev already holds any change made in this pass.
    const uint16_t *prev = i > 0 ? rec->cells[i - 1].text : kEmpty;
    const uint16_t *next = i + 1 < n ? rec->cells[i + 1].text : kEmpty;
    bool change = false;
    // The first cell has only its right neighbour to go by: "i" before "N" becomes "I" if the list
    // offers it.
    if (i == 0) change = (a & LEXC_LOWER) != 0 && (lexc_attr(s, next[0]) & LEXC_UPPER) != 0;
    else if ((a & LEXC_UPPER) != 0) change = lexc_str_all_lower(s, prev) != 0;
    else if ((a & LEXC_LOWER) != 0) change = lexc_str_all_upper(s, prev) != 0 && lexc_str_all_upper(s, next) != 0;
    if (change) {
      cell.text[0] = static_cast<uint16_t>(t);
      ++changed;
    }
  }
  return changed;
}

}  // extern "C"
