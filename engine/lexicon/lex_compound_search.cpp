/*
 * lex_compound_search.cpp: the compound word search, which reads a word that no dictionary walk
 * found as two or three dictionary words written together.
 *
 *   word_compound_search, compound_split_from, compound_linking_letter, line_clear_split_marks
 *
 * Notes
 *  1. Marks on the cells: the split mark (bits 0x300000 of the second cell flags, this search
 *     sets 0x100000) on a cell where a further dictionary word begins; the linking-letter bit
 *     (0x8 of the third cell flags) once a linking letter has been tried at a cell; the word-end
 *     mark (bit 0 of the lexicon state's word-end word of a cell) and the two start masks, which
 *     the mask walk leaves; and the two kept-start masks, the start positions at which a split
 *     was made. A mask bit b stands for code position b of the cell's first trial alternative.
 *  2. The search runs the mask walk over the freshly loaded word, then looks for split positions
 *     from the end of the word backwards: a remainder that the mask walk reads as one word from
 *     the position is split off, else the remainder is split further, else a linking letter at
 *     the position is stepped over and the whole word is tried again. Every part keeps at least
 *     3 codes before a split and 3 after it (2 after an apostrophe in Turkish and Estonian), and
 *     a word of more than three parts is refused.
 *  3. The alternatives' split masks are then narrowed to the kept starts, and the link walk reads
 *     the word once more, this time as one compound reading that goes into the word store.
 *  4. Code counts of a cell range clear the split marks and kept-start masks of the range, so a
 *     range counted before a split is tried starts unmarked.
 *  5. Once the store's words have been appended to the entry the store is emptied, so that the
 *     line search, which appends the store after a hit too, does not append them a second time.
 *  6. After a linking letter has moved the split position and the search from the start still
 *     fails, the moved position stays: its bit is cleared in the moved cell, the remaining bits
 *     are tried there, and the cells are walked on from the moved cell backwards.
 *  7. The position after a linking letter becomes a start position of its cell and of the cell's
 *     first trial alternative: the mask walk starts a word at a trial position only where the
 *     alternative's split mask allows it, and the search from the start must be able to read the
 *     next word from there.
 */
#include "engine/lexicon/lex_search_steps.h"

#include <algorithm>

#include "engine/lexicon/lex_cells.h"
#include "engine/lexicon/lex_codes.h"
#include "engine/lexicon/lex_dictionary.h"

namespace {

constexpr uint32_t kSplitMarks = 0x300000;
constexpr uint32_t kSplitMark = 0x100000;
constexpr uint32_t kLinkingTried = 0x8;
constexpr uint32_t kSettled = 0x10000000;
constexpr int kMinWordCodes = 6;

uint16_t bit(int j) { return j >= 0 && j < 16 ? static_cast<uint16_t>(1u << j) : 0; }

int highest_bit(uint16_t m) {
  int b = 15;
  while (b > 0 && (m & bit(b)) == 0) --b;
  return b;
}

// The word's cell count: the sentinel cell at that index must stay inside the record.
int cells_of(const LineRecord *rec) { return std::clamp<int>(rec->cell_count, 0, PP_LINE_CELLS - 1); }

// The first trial alternative of cell k, NULL when its trial list is empty.
const LexAlternative *first_alternative(LineRecord *rec, int k) {
  LexCell *cell = lexcell_at(rec, k);
  if (cell == nullptr || cell->trial_len == 0) return nullptr;
  return &cell->alt[cell->trial[0] & 7];
}

int alternative_length(const LexAlternative *a) {
  if (a == nullptr) return 0;
  return std::min<int>(a->code_count, LEX_ALT_CODES - 1);
}

// The codes of cells from .. to - 1 (note 4).
int code_count(LineRecord *rec, int from, int to) {
  int sum = 0;
  for (int k = std::max(from, 0); k < to && k < PP_LINE_CELLS; ++k) {
    LineCell &c = rec->cells[k];
    sum += alternative_length(first_alternative(rec, k));
    c.flags2 &= ~kSplitMarks;
    c.kept_start[0] = c.kept_start[1] = 0;
  }
  return sum;
}

int split_mark_count(const LineRecord *rec) {
  const int n = cells_of(rec);
  int count = 0;
  for (int k = 0; k < n; ++k)
    if ((rec->cells[k].flags2 & kSplitMarks) != 0) ++count;
  return count;
}

void drop_start(LineRecord *rec, int k, int b) {
  if (k < 0 || k >= PP_LINE_CELLS) return;
  rec->cells[k].start_mask[0] &= static_cast<uint16_t>(~bit(b));
  rec->cells[k].start_mask[1] &= static_cast<uint16_t>(~bit(b));
}

// Makes position b of cell k a place where the mask walk may start a word (note 7).
void open_start(LineRecord *rec, int k, int b) {
  rec->cells[k].start_mask[0] |= bit(b);
  LexCell *cell = lexcell_at(rec, k);
  if (cell != nullptr && cell->trial_len > 0) cell->alt[cell->trial[0] & 7].split_mask[0] |= bit(b);
}

bool is_linking_code(PpSession *s, int type, unsigned c) {
  switch (type) {
    case 2: case 10: return c == 's' || c == 'S';
    case 7: return c == 's' || c == 'S' || (lexc_attr(s, c) & LEXC_VOWEL) != 0;
    case 8: return c == 'S' || c == 'e' || c == 's' || c == 'R';
    case 9: return c == 'S' || c == 'e' || c == 's' || c == 'E';
    case 29: return c == 'n' || c == 'N';
    default: return false;
  }
}

}  // namespace

extern "C" {

void line_clear_split_marks(PpSession *s, LineRecord *rec) {
  if (rec == nullptr) return;
  LexState *st = lex_state(s);
  for (int k = 0; k < PP_LINE_CELLS; ++k) {
    if (st != nullptr) st->word_end[k] = 0;
    rec->cells[k].flags3 &= ~kLinkingTried;
    rec->cells[k].start_mask[0] = 0;
  }
}

int compound_linking_letter(PpSession *s, LineEntry *, LineRecord *rec, int *cell, int *position) {
  const WordDictionary *d = lex_current(s);
  LexState *st = lex_state(s);
  if (d == nullptr || st == nullptr || rec == nullptr || cell == nullptr || position == nullptr) return 0;
  const int i = *cell, b = *position;
  if (i < 0 || i + 1 >= PP_LINE_CELLS) return 0;
  LineCell &c = rec->cells[i];
  if ((c.flags3 & kLinkingTried) != 0) return 0;
  const LexAlternative *a = first_alternative(rec, i);
  const int length = alternative_length(a);
  if (b < 0 || b >= length || !is_linking_code(s, d->type, a->codes[b])) return 0;
  c.flags3 |= kLinkingTried;
  if (b + 1 < length) {
    *position = b + 1;
    open_start(rec, i, b + 1);
    return 1;
  }
  // The linking letter ends the cell's reading: the next word starts with the next cell.
  st->word_end[i] |= 1;
  rec->cells[i + 1].start_mask[0] = 1;
  open_start(rec, i + 1, 0);
  *cell = i + 1;
  *position = 0;
  return 1;
}

int compound_split_from(PpSession *s, LineEntry *e, LineRecord *rec, int start) {
  const WordDictionary *d = lex_current(s);
  LexState *st = lex_state(s);
  if (d == nullptr || st == nullptr || rec == nullptr || d->flag == 0) return 0;
  const int n = cells_of(rec);
  if (start < 0 || start >= n) return 0;
  st->hit_flags = 0;
  for (int i = n - 1; i >= start && i >= 1; --i) {
    if ((st->word_end[i - 1] & 1) == 0 || rec->cells[i].start_mask[0] == 0) continue;
    uint16_t m = rec->cells[i].start_mask[0];
    while (m != 0) {
      int b = highest_bit(m);
      m &= static_cast<uint16_t>(~bit(b));
      const int r = code_count(rec, i, n);
      if (r < 3) {
        // Two codes may stand as the last word in Turkish and Estonian after an apostrophe.
        const LexAlternative *a = first_alternative(rec, i);
        const bool apostrophe = a != nullptr && b < alternative_length(a) && a->codes[b] == 39;
        if (r != 2 || (d->type != 38 && d->type != 30) || i < n - 2 || !apostrophe) continue;
      }
      if (code_count(rec, start, i) < 3) {
        drop_start(rec, i, b);
        return 0;
      }
      int h = lex_search_dictionary_call(s, e, rec, i, LEXS_MASK_WALK | LEXS_LOADED, 0, b);
      if (h == 0) {
        h = compound_split_from(s, e, rec, i);
        if (h == 0 && r > 3 && compound_linking_letter(s, e, rec, &i, &b) != 0) h = compound_split_from(s, e, rec, start);
        if (h == 0) {
          drop_start(rec, i, b);  // note 6
          continue;
        }
      }
      LineCell &c = rec->cells[i];
      c.flags2 = (c.flags2 & ~kSplitMarks) | kSplitMark;
      c.kept_start[0] |= bit(b);
      if ((c.start_mask[1] & bit(b)) != 0) c.kept_start[1] |= bit(b);
      return split_mark_count(rec) > 2 ? 0 : h;
    }
  }
  return 0;
}

int word_compound_search(PpSession *s, LineEntry *e, LineRecord *rec, int start, int search_flags, int store_flags) {
  const WordDictionary *d = lex_current(s);
  if (d == nullptr || rec == nullptr || d->flag == 0) return 0;
  if (e != nullptr && (e->decision_flags & kSettled) != 0) return 0;
  const int n = cells_of(rec);
  if (code_count(rec, 0, n) < kMinWordCodes) return 0;
  line_clear_split_marks(s, rec);
  wordstore_clear(s);
  // The mask walk over the freshly loaded word leaves the start masks and word-end marks.
  const int first = lex_search_dictionary_call(s, e, rec, start, search_flags | LEXS_TRIAL_LIMIT | LEXS_NO_LINE_JOIN,
                                               0, -1);
  if (first < 0) return first;
  if (compound_split_from(s, e, rec, 0) == 0) return 0;
  // Note 3.
  int marks = 0;
  for (int k = 0; k < cells_of(rec); ++k) {
    LineCell &c = rec->cells[k];
    if ((c.flags2 & kSplitMarks) != 0) ++marks;
    LexCell *cell = lexcell_at(rec, k);
    for (int t = 0; t < cell->trial_len && t < 8; ++t) cell->alt[cell->trial[t] & 7].split_mask[0] &= c.kept_start[0];
  }
  if (marks == 0 || marks > 2) return 0;
  wordstore_clear(s);
  const int h = lex_search_dictionary_call(s, e, rec, start, LEXS_LINK_WALK | LEXS_LOADED, 1, 0);
  if (h > 0 && (store_flags & LEXS_FLUSH) != 0) {
    if (wordstore_flush_to(s, e) < 0) return -1;
    wordstore_clear(s);  // note 5
  }
  return h;
}

}  // extern "C"
