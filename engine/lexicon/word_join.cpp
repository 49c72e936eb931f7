/*
 * word_join.cpp: words hyphenated across lines.
 *
 *   lexcell_mark_hyphen_ends, word_join_prepare, word_join_search
 *
 * Notes
 *  1. A word whose line entry ends its text line (and not its block) with a hyphen is read as one
 *     word with the first word of the next entry: the hyphen-ended alternatives of the word's last
 *     dictionary cell take the wildcard code 27 and the next entry's characters become new cells
 *     of the line record behind it. The typed walk's open-end matcher takes the codes before the
 *     wildcard and goes on with the next cell from the node they reached.
 *  2. Marking: an alternative with exactly one hyphen whose folded codes end in it is kept. A lone
 *     hyphen turns into the wildcard ("sum" "-" / "mer" reads "summer"); a longer reading ending
 *     in a hyphen keeps it and has the wildcard appended, so that it joins only a dictionary
 *     word written with the hyphen ("self-" / "made" reads "self-made"). A
 *     kept alternative reads as ending in a hyphen (0x100) and no longer as holding one (0x80),
 *     moves to the front of the trial list, and only the kept ones stay in it. The wildcard
 *     position has no variants, so that every spelling writes it; a reading of 15 codes has no
 *     room for an appended wildcard and is not kept.
 *  3. The joined entries may hold fewer than 54 items together. The first new cell loses its
 *     joiner marks (apostrophe, slash, hyphen, hyphen end) in the alternatives it tries: the
 *     next line starts a word's rest, not a joined word.
 *  4. A join that finds nothing leaves the record as it was: the last cell's dictionary cell, the
 *     cell after the word (the sentinel of the word's own search) and the cell count are put
 *     back, so that the searches after it see the word they read.
 *  5. A continuation that is an initial (one letter and a full stop, in one cell or two) is no
 *     rest of a word and gives no reading. The test reads the shapes' own first readings: the
 *     load of the joined cells has already taken the full stop off a last cell "J." as a trailer.
 */
#include <algorithm>
#include <cstring>

#include "engine/lexicon/lex_cells.h"
#include "engine/lexicon/lex_codes.h"
#include "engine/lexicon/lex_search_steps.h"
#include "engine/lexicon/lex_walk.h"
#include "engine/postproc/final_word_passes.h"
#include "engine/postproc/line_step.h"
#include "engine/postproc/page_pass_deps.h"

namespace {

constexpr uint16_t kWildcard = 27;
constexpr uint16_t kHyphen = 45;
constexpr int kMaxCodes = LEX_ALT_CODES - 1;
constexpr uint32_t kJoinerMarks = LEXALT_APOSTROPHE | LEXALT_SLASH | LEXALT_HYPHEN | LEXALT_ENDS_HYPHEN;
constexpr uint32_t kSpellingsMax = 0xFFFE;

int folded_length(const LexAlternative &a) {
  int n = 0;
  while (n < kMaxCodes && a.folded[n] != 0) ++n;
  return n;
}

// Note 2: the product of the variant counts left (a position without variants counts 1).
void recount_spellings(LexAlternative &a) {
  uint32_t spellings = 1;
  for (int k = 0; k < a.code_count && k < LEX_ALT_CODES; ++k)
    if (a.variant_counts[k] > 0) spellings = std::min<uint32_t>(spellings * a.variant_counts[k], kSpellingsMax);
  a.spelling_count = static_cast<uint16_t>(spellings);
}

// Writes the wildcard into a kept alternative (note 2); false when it is not kept.
bool mark_alternative(LexAlternative &a) {
  if ((a.flags & LEXALT_HYPHEN) == 0) return false;
  const int n = folded_length(a);
  if (n == 0) return false;
  const bool ends = (a.flags & LEXALT_ENDS_HYPHEN) != 0;
  if (!ends && a.folded[n - 1] != kHyphen) return false;
  const bool script = (a.flags & LEXALT_NO_SCRIPT) == 0 && a.script[0] != 0;
  int at = n - 1;
  if (ends) {
    if (n >= kMaxCodes) return false;  // no room behind the hyphen
    at = n;
    a.folded[n + 1] = 0;
    if (script) a.script[n + 1] = 0;
  }
  a.folded[at] = kWildcard;
  if (script) a.script[at] = kWildcard;
  a.variant_counts[at] = 0;
  a.code_count = static_cast<uint8_t>(std::max<int>(a.code_count, at + 1));
  recount_spellings(a);
  a.counter = 0;
  a.flags = (a.flags | LEXALT_ENDS_HYPHEN) & ~static_cast<uint32_t>(LEXALT_HYPHEN);
  return true;
}

// The first reading of the shape in the record's cell k, as the shape gives it (the word's load
// strips a last cell's full stop from the copy in the record; note 5).
const uint16_t *first_text(PpSession *s, LineRecord *rec, int k) {
  const LexCell *c = lexcell_of(s, rec->cells[k].entry);
  return c != nullptr && c->trial_len > 0 ? c->alt[c->trial[0] & 7].codes : nullptr;
}

// Note 5: the cells from c to the end are one letter (not one of the bars 1, l, I and the
// dotless i) and a full stop.
bool initial_at(PpSession *s, LineRecord *rec, int c) {
  auto letter = [&](unsigned x) { return lexc_is_letter(s, x) && x != 1 && x != 49 && x != 73 && x != 108; };
  const int m = rec->cell_count - c;
  if (m == 1) {
    const uint16_t *t = first_text(s, rec, c);
    return t != nullptr && letter(t[0]) && t[1] == 46 && t[2] == 0;
  }
  if (m == 2) {
    const uint16_t *a = first_text(s, rec, c), *b = first_text(s, rec, c + 1);
    return a != nullptr && b != nullptr && letter(a[0]) && a[1] == 0 && b[0] == 46 && b[1] == 0;
  }
  return false;
}

// What a join changes in the record, kept to put back (note 4).
struct JoinUndo {
  int32_t count = 0;
  LexCell last{};
  LineCell after{};
};

void undo(LineRecord *rec, const JoinUndo &u) {
  rec->cell_count = u.count;
  std::memcpy(lexcell_at(rec, u.count - 1), &u.last, sizeof u.last);
  std::memcpy(static_cast<void *>(&rec->cells[u.count]), &u.after, sizeof u.after);
}

// The joined cells (notes 1, 3): true when they were loaded; otherwise the record is as it was.
bool join_cells(PpSession *s, LineEntry *e, LineRecord *rec, JoinUndo &u) {
  if (s == nullptr || s->record == nullptr || e == nullptr || rec == nullptr) return false;
  if ((e->layout_flags & LINE_ENDS_TEXT_LINE) == 0 || (e->layout_flags & LINE_LAST_OF_BLOCK) != 0) return false;
  LineEntry *next = entry_next(s, e, 1);
  if (next == nullptr || next->items == 0 || e->items + next->items >= PP_LINE_ITEMS_MAX) return false;
  const int c = rec->cell_count;
  if (c <= 0 || c >= PP_LINE_CELLS) return false;
  LexCell *last = lexcell_at(rec, c - 1);
  u.count = c;
  std::memcpy(&u.last, last, sizeof u.last);
  std::memcpy(&u.after, static_cast<const void *>(&rec->cells[c]), sizeof u.after);
  if (lexcell_mark_hyphen_ends(s, last) == 0) return false;
  line_append_entry_cells(s, next, rec);
  if (rec->cell_count <= c || line_load_lexcells(s, rec, c) == 0) {
    undo(rec, u);
    return false;
  }
  return true;
}

void clear_joiner_marks_at(LineRecord *rec, int c) {
  LexCell *cell = lexcell_at(rec, c);
  const int n = std::min<int>(cell->trial_len, LEX_CELL_ALTERNATIVES);
  for (int i = 0; i < n; ++i) cell->alt[cell->trial[i] & 7].flags &= ~kJoinerMarks;
}

}  // namespace

extern "C" {

int lexcell_mark_hyphen_ends(PpSession *, LexCell *cell) {
  if (cell == nullptr) return 0;
  const int n = std::min<int>(cell->trial_len, LEX_CELL_ALTERNATIVES);
  int kept = 0;
  for (int i = 0; i < n; ++i) {
    if (!mark_alternative(cell->alt[cell->trial[i] & 7])) continue;
    std::swap(cell->trial[kept], cell->trial[i]);
    ++kept;
  }
  if (kept > 0) cell->trial_len = static_cast<uint8_t>(kept);
  return kept;
}

int word_join_prepare(PpSession *s, LineEntry *e, LineRecord *rec) {
  JoinUndo u;
  if (!join_cells(s, e, rec, u)) return 0;
  clear_joiner_marks_at(rec, u.count);
  return 1;
}

int word_join_search(PpSession *s, LineEntry *e, LineRecord *rec, int start) {
  JoinUndo u;
  if (!join_cells(s, e, rec, u)) return 0;
  if (initial_at(s, rec, u.count)) {
    undo(rec, u);
    return 0;
  }
  clear_joiner_marks_at(rec, u.count);
  const int h = lex_walk_by_type(s, rec, start);
  if (h == -2) return 1;  // the word store filled up with the joined word's readings
  if (h <= 0) undo(rec, u);
  return h;
}

}  // extern "C"
