/*
 * word_passes.cpp: the per-line word passes and the lone-slash step of the line step.
 *
 *   line_run_word_passes, line_prepare_geometry, line_choose_geometry_by_position,
 *   line_positions_for_geometry, line_position_cost, geometry_excludes_cells,
 *   line_take_lexcell_texts, cell_take_position_word, cell_score_alternatives,
 *   cell_alt_context_score, cell_pair_geometry, pair_score_adjust, alt_scores_even,
 *   alts_normalise, cell_count_pair_fit, text_pairs_fit, pair_exempt, word_fix_slash,
 *   line_clear_marks
 *
 * Notes
 *  1. Geometry source: each source (the recognition data's geometry records, then the session's
 *     own tables) is scored by how far the class steps of the cells' first alternatives lie from
 *     the measured steps between neighbouring cells; a source that cannot place the line's
 *     letters (no class for I and l alike, the dotless i or l with caron, Greek alpha in a Greek
 *     session, or an alternative it excludes) is not tried. The cheapest source wins, the first
 *     on a tie; with none tried the session's own tables stay.
 *  2. Context score of an alternative: the distance between the position classes of the pair
 *     (cell, neighbour) and the measured steps, on both sides; a doubtful pair that the best
 *     split reads better scores lower. Neighbours of the same shape do not score each other.
 *  3. The scores of one cell's alternatives are made relative to the best of them and added to
 *     the shape's context scores; the shape's scores are then made relative again, so the best
 *     alternative of a shape always stands at 0.
 *  4. Pair fit: the alternative with the last code of the previous cell before it and the first
 *     code of the next cell after it must read as plausible pairs (the pair table, digits,
 *     punctuation, and pairs that marks and letters always form).
 */
#include "engine/postproc/word_passes.h"

#include <algorithm>
#include <cstring>

#include "engine/lexicon/lex_cells.h"
#include "engine/lexicon/lex_load.h"
#include "engine/lexicon/lex_scripts.h"
#include "engine/lexicon/word_lists.h"
#include "engine/postproc/case_resolution.h"
#include "engine/postproc/cell_geometry.h"
#include "engine/postproc/code_predicates.h"
#include "engine/postproc/line_class.h"
#include "engine/postproc/line_decisions.h"
#include "engine/postproc/line_prep.h"
#include "engine/postproc/line_step.h"
#include "engine/postproc/line_util.h"
#include "engine/postproc/page_pass_deps.h"
#include "engine/postproc/position_fit.h"
#include "engine/postproc/pp_passes.h"

using namespace lineutil;

namespace {

// The score of an alternative that was not tried. The minimum searches and the additions to the
// shape's statistics pass over it, so it must stay above real scores.
constexpr int kNoScore = 0x7FFF;

// The mask keeps the index within 0 .. 7, the same range alt_of and position_word allow.
int tried_alternative(const LineCell &c) { return c.chosen_alternative & 7; }

// The answer points into the dictionary cell itself, so it is good only as long as that cell is.
// Null when the position has no dictionary cell.
const LexAlternative *alt_of(LineRecord *rec, int i, int k) {
  const LexCell *cell = lexcell_at(rec, i);
  return cell != nullptr ? &cell->alt[k & 7] : nullptr;
}

// A position without a dictionary cell answers 0: both classes 0, no flag and the exclusion bit
// clear, so such a cell does not rule out a geometry source.
uint32_t position_word(LineRecord *rec, int i, int k, int g) {
  const LexCell *cell = lexcell_at(rec, i);
  return cell != nullptr ? lexcell_position_word(cell, k & 7, g) : 0;
}

// The head of the cell's trial order, or alternative 0 when there is no dictionary cell or its
// trial list is empty.
int first_to_try(LineRecord *rec, int i) {
  const LexCell *cell = lexcell_at(rec, i);
  return cell != nullptr && cell->trial_len > 0 ? cell->trial[0] & 7 : 0;
}

// The cell takes alternative k's text (in the line's script when the line class asks for it).
void take_text(PpSession *s, LineEntry *entry, LineRecord *rec, int i, int k) {
  const LexAlternative *a = alt_of(rec, i, k);
  if (a == nullptr) return;
  LineCell &c = rec->cells[i];
  ustr_copy_max(c.text, a->codes, PP_CELL_TEXT);
  const int klass = entry_line_class(entry);
  if (klass != 1) {
    uint16_t t[PP_CELL_TEXT];
    // The conversion runs on a copy, so when text_to_script answers 0 the cell keeps the
    // alternative's own codes.
    ustr_copy_max(t, c.text, PP_CELL_TEXT);
    if (text_to_script(s, line_class_script(klass), t) != 0) ustr_copy_max(c.text, t, PP_CELL_TEXT);
  }
}

// The codes are the double quote, apostrophe, opening parenthesis, hyphen, opening bracket,
// opening brace, and the inverted exclamation and question marks.
bool is_opening_mark(uint16_t c) {
  return c == 34 || c == 39 || c == 40 || c == 45 || c == 91 || c == 123 || c == 161 || c == 191;
}

bool is_currency(PpSession *s, uint16_t c) {
  const uint16_t t[] = {c, 0};
  return ustr_is_currency(s, t) != 0;
}

// An empty list answers true, since no alternative contradicts it.
bool all_letters_list(PpSession *s, CandidateList *l) {
  for (int k = 0; k < cand_count(l); ++k)
    if (ustr_all_letters(s, cand_alt_string_quiet(s, l, k)) == 0) return false;
  return true;
}

int one_line(PpSession *s, LineEntry *entry, LineRecord *rec) {
  // 1, 2.
  if ((entry->decision_flags & 0x8000) != 0 || (entry->layout_flags & 0x10) != 0) return 0;
  // The order matters from here on. The cells must be loaded before a geometry is chosen, and the
  // geometry must stand before the texts are taken, because the cells' classes are read from the
  // position words of that geometry.
  line_load_cells(s, entry, rec);
  rec->entry_number = entry->number;
  // 3 - 6.
  line_prepare_geometry(s, entry, rec);
  line_take_lexcell_texts(s, entry, rec);
  line_clear_marks(rec);
  // rec->cur is the cursor by which the cell steps find the cell to work on. It moves over the
  // line here and is put back afterwards for the caller.
  const int16_t saved = rec->cur;
  for (int i = 0; i < cells_of(rec); ++i) {
    rec->cur = static_cast<int16_t>(i);
    cell_score_alternatives(s, entry, rec);
  }
  rec->cur = saved;
  return 0;
}

}  // namespace

extern "C" {

void cell_take_position_word(LineCell *c, uint32_t w) {
  if (c == nullptr) return;
  cell_put_classes(*c, static_cast<int>((w >> 9) & 0xFF), static_cast<int>((w >> 17) & 0xFF));
  // Each bit is set or cleared, not only set, so nothing of the previously taken alternative's
  // flags remains in these positions.
  auto put = [](uint32_t &field, uint32_t bit, bool on) { field = on ? field | bit : field & ~bit; };
  put(c->flags, 0x10, (w & 0x01) != 0);
  put(c->flags3, 0x4, (w & 0x02) != 0);
  put(c->flags, 0x2, (w & 0x04) != 0);
  put(c->decision, 1u << 31, (w & 0x08) != 0);
  put(c->decision, 1u << 30, (w & 0x10) != 0);
  put(c->flags, 0x4, (w & 0x20) != 0);
  put(c->flags, 0x8, (w & 0x40) != 0);
  put(c->flags2, 1u << 29, (w & 0x80) != 0);
}

// Only the alternative each cell would try first is asked, and separators are passed over. One
// excluded alternative is enough to reject the source for the whole line.
int geometry_excludes_cells(PpSession *, LineRecord *rec, int g) {
  for (int i = 0; i < cells_of(rec); ++i) {
    if (is_separator(rec->cells[i])) continue;
    if ((position_word(rec, i, first_to_try(rec, i), g) & 0x100) != 0) return 1;
  }
  return 0;
}

void line_positions_for_geometry(PpSession *, LineRecord *rec, int g) {
  const int n = cells_of(rec);
  for (int i = 0; i < n; ++i) {
    LineCell &c = rec->cells[i];
    const uint32_t w = position_word(rec, i, first_to_try(rec, i), g);
    // For the moment the two step fields hold the cell's own classes. The second loop turns them
    // into differences.
    c.expected_top_step = static_cast<int16_t>((w >> 9) & 0xFF);
    c.expected_bottom_step = static_cast<int16_t>((w >> 17) & 0xFF);
  }
  // Working from left to right in place is sound because cell i + 1 still holds its plain class
  // when cell i is computed. Top classes 5, 3, 3 become steps 2, 0, and the last cell keeps its
  // class 3, which is no step; line_position_cost stops before that cell.
  for (int i = 0; i + 1 < n; ++i) {
    rec->cells[i].expected_top_step = static_cast<int16_t>(rec->cells[i].expected_top_step - rec->cells[i + 1].expected_top_step);
    rec->cells[i].expected_bottom_step =
        static_cast<int16_t>(rec->cells[i].expected_bottom_step - rec->cells[i + 1].expected_bottom_step);
  }
}

// Sums, over neighbouring cells, how far the measured top and bottom steps lie from the expected
// ones. line_positions_for_geometry must have filled the expected steps for the same source first.
// A line of one cell costs 0.
int line_position_cost(PpSession *, LineRecord *rec) {
  int cost = 0;
  for (int i = 0; i + 1 < cells_of(rec); ++i) {
    const LineCell &c = rec->cells[i];
    if (is_separator(c)) continue;
    cost += iabs(c.measured_top_step - c.expected_top_step) + iabs(c.measured_bottom_step - c.expected_bottom_step);
  }
  return cost;
}

int line_choose_geometry_by_position(PpSession *s, LineEntry *, LineRecord *rec) {
  const PpSessionRecord *r = rec_of(s);
  if (r == nullptr) return 0;
  const int n = r->geometry_count;
  // Index n stands for the session's own tables, the indexes below it for the geometry records.
  // Starting with best = n makes the own tables the answer when the loop rejects every source.
  int best = n, best_cost = 0x7FFFFFFF;
  for (int j = 0; j <= n; ++j) {
    // 913 and 945 are the Greek capital and small alpha; a missing top class for either one rules
    // the source out in a Greek session.
    if (r->language == 17 && (posclass_top(s, j, 913) == POSCLASS_NONE || posclass_top(s, j, 945) == POSCLASS_NONE))
      continue;
    // The dotless i (305) and the l with caron (318) count only when the session allows them, so a
    // source without them still serves other sessions.
    if (allowed(s, 305) && posclass_top(s, j, 305) == POSCLASS_NONE) continue;
    if (allowed(s, 318) && posclass_top(s, j, 318) == POSCLASS_NONE) continue;
    if (posclass_top(s, j, 73) != posclass_top(s, j, 108)) continue;
    if (geometry_excludes_cells(s, rec, j) != 0) continue;
    // This overwrites the expected steps in the cells on each round. After the loop they belong to
    // the last source measured, which need not be the winner, so they must not be read as the
    // chosen geometry's steps.
    line_positions_for_geometry(s, rec, j);
    const int cost = line_position_cost(s, rec);
    // The strict comparison keeps the earlier source on equal cost: costs 6, 4, 4 choose index 1.
    if (cost < best_cost) {
      best_cost = cost;
      best = j;
    }
  }
  return best;
}

int line_prepare_geometry(PpSession *s, LineEntry *entry, LineRecord *rec) {
  if (entry == nullptr || rec == nullptr) return 0;
  // Without dictionary cells there are no position words to compare, so the line falls back to
  // geometry 0 and is not measured.
  if (line_load_lexcells(s, rec, 0) == 0) {
    entry->geometry = 0;
    return 0;
  }
  // The trial lengths and measurements come before the choice of geometry, which depends on the
  // first alternative to try in each cell and on the measured steps.
  line_set_trial_lengths(s, rec, 0, 0x4008);
  line_read_boxes(s, rec);
  line_word_extents(rec);
  line_norm_stats(rec);
  line_measure(s, rec);
  // Only a line of class 1 has its geometry chosen by position. Other classes keep the index the
  // entry already carries.
  if (entry_line_class(entry) == 1)
    entry->geometry = static_cast<uint8_t>(line_choose_geometry_by_position(s, entry, rec));
  return entry->geometry;
}

void line_take_lexcell_texts(PpSession *s, LineEntry *entry, LineRecord *rec) {
  const int g = entry_geometry(s, entry);
  const int16_t saved = rec->cur;
  for (int i = 0; i < cells_of(rec); ++i) {
    LineCell &c = rec->cells[i];
    CandidateList *l = list_of(c);
    // A cell without a candidate list keeps its text, classes and flags as loaded.
    if (l == nullptr) continue;
    const int k = first_to_try(rec, i);
    c.chosen_alternative = static_cast<uint16_t>(k);
    take_text(s, entry, rec, i, k);
    // The cursor has to point at this cell before cell_case_by_stats, which is given only the
    // record and not the cell.
    rec->cur = static_cast<int16_t>(i);
    cell_case_by_stats(s, rec);
    cell_take_position_word(&c, position_word(rec, i, k, g));
    const LexAlternative *a = alt_of(rec, i, k);
    // Bit 0x4000 of the alternative is mirrored into bit 25 of the second cell flags, cleared as
    // well as set.
    if (a != nullptr) c.flags2 = (a->flags & 0x4000u) != 0 ? c.flags2 | (1u << 25) : c.flags2 & ~(1u << 25);
  }
  rec->cur = saved;
}

void line_clear_marks(LineRecord *rec) {
  for (int i = 0; i < cells_of(rec); ++i) {
    LineCell &c = rec->cells[i];
    LexCell *cell = lexcell_at(rec, i);
    if (cell != nullptr) cell->trial_pos = 0;
    c.kind = 0;
    c.word_flags = 0;
  }
}

// Answers non-zero for a pair that needs no look-up in the pair table: 255 in general, 128 for a
// doubled apostrophe, comma or full stop. text_pairs_fit only tests for non-zero.
int pair_exempt(PpSession *s, uint16_t a, uint16_t b) {
  if (a == '/' || b == '/') return 255;
  if (is_opening_mark(a) && is_letter(s, b)) return 255;
  if (is_digit(s, a) && is_currency(s, b)) return 255;
  if (a == '\'') {
    const int type = lex_current_dictionary_type(s);
    if ((type == 1 || type == 6) && allowed_lower(s, b) == 's') return 255;
  }
  if ((a == '(' || a == '/' || a == '[') && is_letter(s, b)) return 255;
  // A letter followed by a closing or joining mark, as in "a)" or "a-", is accepted. The order
  // counts: "a(" is not covered by this rule.
  if (is_letter(s, a) && (b == 34 || b == '\'' || b == ')' || b == ',' || b == '-' || b == '.' || b == '/' ||
                          b == ']' || b == '}'))
    return 255;
  // This has to stand before the comma rule, which would otherwise answer 255 for ",," instead of
  // 128.
  if (a == b && (a == '\'' || a == ',' || a == '.')) return 128;
  if (a == ',' || b == ',') return 255;
  return 0;
}

int text_pairs_fit(PpSession *s, const uint16_t *t, LineRecord *rec) {
  const int n = ustr_len(t);
  // An empty text or a single code forms no pair, so it fits.
  if (n < 2) return 1;
  auto alnum = [&](uint16_t c) { return is_letter(s, c) || is_digit(s, c); };
  // Two codes of which the second is neither letter nor digit fit at once, as in "a?", without a
  // look at the pair table.
  if (n <= 2 && !alnum(t[1])) return 1;
  const PpSessionRecord *r = rec_of(s);
  // With the Cyrillic option set, the last cell of the line gets a leniency: its two-code text
  // passes when the codes after the first in t are neither letters nor digits.
  if (r != nullptr && r->cyrillic_option != 0 && rec != nullptr && rec->cur == cells_of(rec) - 1 &&
      ustr_len(rec->cells[rec->cur].text) == 2 && !alnum(t[1]) && (n < 3 || !alnum(t[2])))
    return 1;
  for (int i = 0; i + 1 < n; ++i) {
    const uint16_t a = t[i], b = t[i + 1];
    if (pair_exempt(s, a, b) != 0) continue;
    if (is_letter(s, a) && is_letter(s, b)) {
      if (a == CODE_DOTLESS_I || b == CODE_DOTLESS_I) {
        bool found = false;
        for (uint16_t stroke : {uint16_t{'I'}, uint16_t{'l'}}) {
          const uint16_t pair[2] = {a == CODE_DOTLESS_I ? stroke : a, b == CODE_DOTLESS_I ? stroke : b};
          int misses = 0;
          found = found || (pair_table_score(s, pair, &misses) > 0 && misses == 0);
        }
        if (!found) return 0;
        continue;
      }
      const uint16_t pair[2] = {a, b};
      int misses = 0;
      // A letter pair fits only with a positive score and no miss. The first pair that fails
      // settles the answer for the whole text.
      if (pair_table_score(s, pair, &misses) <= 0 || misses != 0) return 0;
      continue;
    }
    if (is_digit(s, a) && is_digit(s, b)) continue;
    // From here the pair is neither two letters nor two digits. In the first two pairs that is
    // refused outright: in "ab1" the pair "b1" stands at i = 1, so the text does not fit even when
    // "ab" does.
    if (i <= 1) return 0;
    if (is_digit(s, a) && is_currency(s, b)) continue;
    if ((attr_of(s, a) & 0x02) != 0 && (attr_of(s, b) & 0x02) != 0) continue;
    return 0;
  }
  return 1;
}

void cell_count_pair_fit(PpSession *s, LineRecord *rec) {
  const PpSessionRecord *r = rec_of(s);
  LineCell *c = cur_cell(rec);
  CandidateList *l = c != nullptr ? list_of(*c) : nullptr;
  // Without the pair table, or on a line of a single cell, nothing is counted, so the statistics
  // stay as they are.
  if (r == nullptr || l == nullptr || (r->flags & PPF_PAIR_TABLE) == 0 || cells_of(rec) < 2) return;
  const int i = rec->cur;
  // Room for one code of the previous cell, the cell's own text, one code of the next cell and the
  // closing zero. The copy loop's limit keeps the last two places free.
  uint16_t t[PP_CELL_TEXT + 4] = {0};
  int n = 0;
  if (i > 0) {
    const int len = ustr_len(rec->cells[i - 1].text);
    if (len > 0) t[n++] = rec->cells[i - 1].text[len - 1];
  }
  for (const uint16_t *p = c->text; *p != 0 && n < PP_CELL_TEXT + 1; ++p) t[n++] = *p;
  t[n] = 0;
  // The test sees the previous cell's last code too: a cell "<" after a cell ending in "<" gives
  // "<<" and is judged as the single quotation mark 171. It must run before the next cell's code
  // is added, or the comparison would fail.
  if (text_is(t, {'<', '<'})) text_set1(t, 171);
  else if (text_is(t, {'>', '>'})) text_set1(t, 187);
  n = ustr_len(t);
  if (i + 1 < cells_of(rec) && rec->cells[i + 1].text[0] != 0) t[n++] = rec->cells[i + 1].text[0];
  t[n] = 0;
  // The count goes to the alternative selected in the list, so the caller must select the
  // alternative being tried before calling.
  if (n >= 2 && text_pairs_fit(s, t, rec) != 0) altrow_w0_op(s, l, FOP_ADD, cand_selected(l), 1);
}

void pair_score_adjust(PpSession *, LineRecord *rec, int *left, int right, int *state) {
  if (rec == nullptr || left == nullptr || state == nullptr) return;
  const int i = rec->cur, n = cells_of(rec);
  // A negative state means undecided. The left score must exceed the right by more than 10: left
  // 25 with right 14 qualifies, left 24 does not. The cell also needs a neighbour on both sides.
  if (*state < 0 && right + 10 < *left && i > 0 && i + 1 < n) {
    const LexAlternative *prev = alt_of(rec, i - 1, tried_alternative(rec->cells[i - 1]));
    const LexAlternative *own = alt_of(rec, i, tried_alternative(rec->cells[i]));
    if (prev != nullptr && own != nullptr && (prev->flags & 0x18u) != 0 && (own->flags & 0x200u) == 0) *state = 1;
  }
  // The first call settles the state at 1 or 0, and later calls with the same state follow it. At
  // 1 the left score is dropped for each further alternative too, which keeps the alternatives of
  // one cell comparable.
  if (*state == 1) *left = 0;
  else *state = 0;
}

int cell_pair_geometry(PpSession *s, LineEntry *entry, LineRecord *rec, int i, AltTryRecord *record) {
  const int n = cells_of(rec);
  if (i < 0 || i + 1 >= n) return 0;
  LineCell &a = rec->cells[i], &b = rec->cells[i + 1];
  const int g = entry_geometry(s, entry);
  const int ka = tried_alternative(a), kb = tried_alternative(b);
  // The trial readings below overwrite texts and may change classes, so both cells are saved here
  // and restored before returning. An early return added in between would have to restore them and
  // the cursor.
  cell_save_geometry(&a);
  cell_save_geometry(&b);
  const int16_t saved_cur = rec->cur;
  // The pair as the dictionary cells read it first, with the size check.
  take_text(s, entry, rec, i, first_to_try(rec, i));
  take_text(s, entry, rec, i + 1, first_to_try(rec, i + 1));
  rec->cur = static_cast<int16_t>(i);
  const LexAlternative *la = alt_of(rec, i, ka), *lb = alt_of(rec, i + 1, kb);
  const CellReading ra{static_cast<uint16_t>(la != nullptr ? la->flags & 0xFFFF : 0)};
  const CellReading rb{static_cast<uint16_t>(lb != nullptr ? lb->flags & 0xFFFF : 0)};
  cells_check_scaled_size(s, rec, list_of(a), list_of(b), &ra, &rb, ka, kb);
  // Note 2.
  const uint32_t f = position_word(rec, i, ka, g), e = position_word(rec, i + 1, kb, g);
  // Next class minus own class plus the measured step is 0 when the measurement equals the
  // expected step (own minus next). Bottom classes 2 and 5 with a measured step of -3 give 5 - 2 -
  // 3 = 0.
  const int gb = static_cast<int>((e >> 17) & 0xFF) - static_cast<int>((f >> 17) & 0xFF) + a.measured_bottom_step;
  const int ht = static_cast<int>((e >> 9) & 0xFF) - static_cast<int>((f >> 9) & 0xFF) + a.measured_top_step;
  int score = iabs(gb) + iabs(ht);
  // A perfect fit cannot be improved, so the search for a better split is left out.
  if (score != 0) {
    take_text(s, entry, rec, i, ka);
    take_text(s, entry, rec, i + 1, kb);
    // Noted before cell_best_split, so that a change of the first cell's case by the split can be
    // recognised afterwards.
    const bool capitals = ustr_all_upper(s, a.text) != 0;
    int tie = 0;
    if (cell_best_split(s, rec, g, &tie) > 0) {
      // The same distance again, this time from the classes the cells hold after the split rather
      // than from the alternatives' position words.
      const int second = iabs(cell_bottom_class(b) - cell_bottom_class(a) + a.measured_bottom_step) +
                         iabs(cell_top_class(b) - cell_top_class(a) + a.measured_top_step);
      if (second < score) {
        if (tie == 0 && (ustr_all_upper(s, a.text) != 0) != capitals && record != nullptr) {
          ++record->case_changes;
          // The score before the improvement is recorded, so this must come before score is
          // replaced. alts_normalise later adds the sum to the alternative's case tally.
          record->case_score += score;
        }
        score = second;
      }
    }
  }
  rec->cur = saved_cur;
  cell_restore_geometry(&a);
  cell_restore_geometry(&b);
  return score;
}

int cell_alt_context_score(PpSession *s, LineEntry *entry, LineRecord *rec, AltTryRecord *record, int *state) {
  LineCell *c = cur_cell(rec);
  if (c == nullptr || record == nullptr) return 0;
  const int i = rec->cur, n = cells_of(rec);
  record->case_changes = 0;
  record->case_score = 0;
  // The flag marks an apostrophe or a comma, the alternatives whose scores alt_scores_even may
  // bring to one value.
  if (text_is(c->text, {'\''}) || text_is(c->text, {','})) record->flags |= 1;
  int left = 0, right = 0;
  // A neighbour with the same entry is the same shape. Its reading would change together with this
  // cell's, so it gives no independent evidence.
  const bool prev_other = i > 0 && rec->cells[i - 1].entry != c->entry && !is_separator(rec->cells[i - 1]);
  if (prev_other) {
    left = cell_pair_geometry(s, entry, rec, i - 1, record);
    // The cursor steps back to the left cell of the pair for the degree trial and must return to
    // i, since pair_score_adjust reads it.
    rec->cur = static_cast<int16_t>(i - 1);
    cell_try_degree(s, entry, rec, 1);
    rec->cur = static_cast<int16_t>(i);
  }
  if (i + 1 < n && rec->cells[i + 1].entry != c->entry && !is_separator(rec->cells[i + 1])) {
    right = cell_pair_geometry(s, entry, rec, i, record);
    cell_try_degree_b(s, entry, rec, 1);
  }
  pair_score_adjust(s, rec, &left, right, state);
  if (n != 4 && i == n - 1 && prev_other) cell_try_degree(s, entry, rec, 1);
  rec->cur = static_cast<int16_t>(i);
  return left + right;
}

// Only records with flag bit 0 that were really tried take part; other alternatives keep their
// scores.
void alt_scores_even(AltTryRecord *records, int count) {
  if (records == nullptr) return;
  int minimum = kNoScore, minima = 0;
  for (int k = 0; k < count; ++k) {
    if ((records[k].flags & 1) == 0 || records[k].score == kNoScore) continue;
    if (records[k].score < minimum) {
      minimum = records[k].score;
      ++minima;
    }
  }
  if (minima < 2) return;
  for (int k = 0; k < count; ++k)
    if ((records[k].flags & 1) != 0 && records[k].score != kNoScore) records[k].score = minimum;
}

void alts_normalise(PpSession *s, CandidateList *l, AltTryRecord *records, LineRecord *, int count) {
  if (l == nullptr || records == nullptr) return;
  // The bound protects the values array below, which has one place for each possible alternative.
  count = std::clamp(count, 0, static_cast<int>(CAND_MAX_ALTERNATIVES));
  // Note 3.
  int minimum = kNoScore;
  for (int k = 0; k < count; ++k)
    if (records[k].score != kNoScore) minimum = std::min(minimum, static_cast<int>(records[k].score));
  int values[CAND_MAX_ALTERNATIVES];
  int smallest = kNoScore;
  for (int k = 0; k < count; ++k) {
    if (records[k].score != kNoScore) {
      // Scores 12 and 7 add 5 and 0, so a cell contributes only differences between alternatives
      // and a generally poor fit does not weigh on the shape.
      cand_w546_op(l, FOP_ADD, k, records[k].score - minimum);
      if (records[k].case_changes != 0) tally_w16_op(s, l, FOP_ADD, k, records[k].case_score);
    }
    // Read after the addition, so that the smallest value is taken from the updated totals,
    // including those of alternatives not tried for this cell.
    values[k] = cand_w546(l, k);
    if (values[k] != kNoScore) smallest = std::min(smallest, values[k]);
  }
  // Totals 9 and 4 become 5 and 0. A total of kNoScore is written back unchanged, so it keeps
  // meaning that there is no score.
  for (int k = 0; k < count; ++k)
    cand_w546_op(l, FOP_SET, k, values[k] == kNoScore ? kNoScore : values[k] - smallest);
}

void cell_score_alternatives(PpSession *s, LineEntry *entry, LineRecord *rec) {
  PpSessionRecord *r = rec_of(s);
  LineCell *c = cur_cell(rec);
  CandidateList *l = c != nullptr ? list_of(*c) : nullptr;
  LexCell *cell = lexcell_at(rec, rec != nullptr ? rec->cur : -1);
  // With fewer than two alternatives there is nothing to compare, and the shape's statistics stay
  // untouched.
  if (r == nullptr || l == nullptr || cell == nullptr || cand_count(l) < 2 || entry == nullptr) return;
  const int i = rec->cur;
  const int g = entry_geometry(s, entry);
  const bool rederive = r->language == 30 || (r->flags & PPF_FALLBACK_LEXICON) != 0;
  uint16_t saved_text[PP_CELL_TEXT];
  text_copy(saved_text, c->text);
  // 1.
  bool keep = false;
  // Decision bit 30 set without cell flag 0x2 in the selected alternative's word keeps the word
  // flags from being derived again during the trials.
  if (rederive) {
    const uint32_t w = position_word(rec, i, cand_selected(l), g);
    keep = (w & 0x10) != 0 && (w & 0x04) == 0;
    if (r->language == 30 && (w & 0x10) == 0 && text_is(c->text, {'i'})) keep = true;
  }
  // 2.
  if (entry_line_class(entry) != 1) {
    // The switch is on only for the conversion of the line to its script and is cleared straight
    // after, so it does not affect later steps.
    r->letters_switch = (entry->layout_flags & 0x20) == 0 && all_letters_list(s, l) ? 1 : 0;
    line_copy_texts(s, rec);
    line_to_script(s, line_class_script(entry_line_class(entry)), rec);
    r->letters_switch = 0;
  }
  // 3, 4.
  const int tries = std::min((cell->flags & LEXCELL_SHORT_TRIAL) != 0 ? cand_count(l) : cell->trial_len,
                             static_cast<int>(CAND_MAX_ALTERNATIVES));
  AltTryRecord records[CAND_MAX_ALTERNATIVES];
  // Each record starts as not tried. Alternatives the loop does not reach therefore stay out of
  // the normalising.
  for (AltTryRecord &t : records) t = AltTryRecord{kNoScore, 0, 0, 0, 0, 0};
  const int selected = cand_selected(l);
  // One state serves all trials of this cell: the first alternative tried decides whether the left
  // score counts for the rest.
  int state = -1;
  for (int k = 0; k < tries; ++k) {
    // With the short-trial flag the list's own order is used, otherwise the dictionary cell's
    // trial order. An index beyond the list is skipped.
    const int alt = ((cell->flags & LEXCELL_SHORT_TRIAL) != 0 ? k : cell->trial[k]) & 7;
    if (alt >= cand_count(l)) continue;
    cell->trial_pos = static_cast<uint16_t>(k);
    // List selection, chosen alternative and text are set together before scoring, because the
    // scoring steps read the alternative from each of these places.
    cand_set_selected(l, FOP_SET, alt);
    c->chosen_alternative = static_cast<uint16_t>(alt);
    take_text(s, entry, rec, i, alt);
    // The record is filed under the alternative's number, not the trial's: with the trial order 2,
    // 0 the first round fills records[2]. alts_normalise relies on this index.
    AltTryRecord &t = records[alt];
    t.alternative = static_cast<uint16_t>(alt);
    t.flags = 0;
    t.score = cell_alt_context_score(s, entry, rec, &t, &state);
    cell_count_pair_fit(s, rec);
    if (rederive && !keep) cell_word_flags(s, c);
  }
  // 5.
  alt_scores_even(records, CAND_MAX_ALTERNATIVES);
  // The trials moved the list's selection, which is put back before the totals are updated. The
  // cell's own text follows at the end.
  cand_set_selected(l, FOP_SET, selected);
  if (cells_of(rec) > 1) alts_normalise(s, l, records, rec, cand_count(l));
  c->chosen_alternative = static_cast<uint16_t>(first_to_try(rec, i));
  text_copy(c->text, saved_text);
}

int line_run_word_passes(PpSession *s, LineEntry *entry, LineRecord *rec) {
  PpSessionRecord *r = rec_of(s);
  if (r == nullptr || entry == nullptr || rec == nullptr) return -1;
  // Slot 0 means the entry has no sub-lines. Other values count from 1, hence the subtraction when
  // the side slot is taken.
  if (entry->sub_slot == 0) return one_line(s, entry, rec);
  if (r->side == nullptr || entry->sub_slot > PP_SIDE_SLOTS) return 0;
  SideSlot &slot = r->side[entry->sub_slot - 1];
  if (slot.entries == nullptr || slot.count <= 0) return 0;
  auto *subs = static_cast<LineEntry *>(s->module->table.lock(&slot.entries));
  if (subs == nullptr) return -1;
  int result = 0;
  // A negative result ends the loop through its condition instead of a return, so the unlock below
  // is still reached.
  for (int k = 0; k < slot.count && result >= 0; ++k) {
    if (subs[k].items == 0) continue;
    // A sub-line that names another slot has sub-lines of its own. One that names its parent's
    // slot is handled as a plain line, which keeps the call from descending into the same slot
    // again.
    result = subs[k].sub_slot != 0 && subs[k].sub_slot != entry->sub_slot ? line_run_word_passes(s, &subs[k], rec)
                                                                         : one_line(s, &subs[k], rec);
  }
  s->module->table.unlock(&slot.entries);
  return result < 0 ? result : 0;
}

int word_fix_slash(PpSession *s, LineRecord *rec, LineEntry *entry) {
  if (entry == nullptr || rec == nullptr || entry->items == 0) return 0;
  // An entry that ends its text line or its block has no continuation to merge with.
  if ((entry->layout_flags & (LINE_ENDS_TEXT_LINE | LINE_LAST_OF_BLOCK)) != 0) return 0;
  LineEntry *next = entry_next(s, entry, 1);
  if (next == nullptr || next->items == 0 || lex_has_dictionary_type(s, 137) == 0) return 0;
  line_load_cells(s, entry, rec);
  if (line_load_best(s, rec) != 0) return 0;
  if (rec->cell_count != 1 || !text_is(rec->cells[0].text, {'/'})) return 0;
  // The next line is loaded into the same record, so the test of the first line must be finished
  // by now. Afterwards the record no longer holds the cells of entry.
  line_load_cells(s, next, rec);
  if (line_load_best(s, rec) == 0 && rec->cell_count == 1 && text_is(rec->cells[0].text, {'/'}))
    line_entries_merge(s, entry, next);
  // The answer is 1 once the first line is a lone slash, whether or not the next line was merged
  // with it.
  return 1;
}

}  // extern "C"
