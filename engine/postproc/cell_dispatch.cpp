/*
 * cell_dispatch.cpp: the cell dispatch of a line and its common decisions.
 *
 *   line_dispatch_cells, cell_first_test, cell_comma_or_apostrophe, cell_quote_test,
 *   cell_spread_choice, cell_set_choice, cell_choice_offered, line_height_steps,
 *   line_case_pass_forward, line_case_pass_backward, cell_case_settle, cell_case_from_neighbour,
 *   cell_set_case, cell_prev_pair_misfit, cell_own_pair_misfit, cell_misfit_against_prev,
 *   cell_misfit_against_next
 *
 * Notes
 *  1. A misfit says how far a reading X of the cell misses the steps measured against a
 *     neighbour: |A(X) + measured step - class of the neighbour| for the top and the bottom.
 *     A stroke ("1", "I", "l") whose misfit as a comma or an apostrophe is the smallest of the
 *     three readings becomes that mark; equal smallest misfits decide nothing.
 *  2. Every cell of the line that has the same shape takes a decision made on one of them.
 *  3. Closing case passes: a size-only cell left open takes its case from a neighbour whose case
 *     is known, by how their heights compare (height steps in units of the size tolerance).
 */
#include "engine/postproc/cell_dispatch.h"

#include "engine/postproc/code_predicates.h"
#include "engine/postproc/degree_rule.h"
#include "engine/postproc/descender_rules.h"
#include "engine/postproc/line_class.h"
#include "engine/postproc/line_decisions.h"
#include "engine/postproc/line_deps.h"
#include "engine/postproc/line_util.h"
#include "engine/postproc/position_pairs.h"
#include "engine/postproc/pp_passes.h"
#include "engine/postproc/size_case_rules.h"
#include "engine/postproc/stroke_rules.h"

using namespace lineutil;

namespace {

// A missing table or a code outside it reads as no mark bits, so has_mark4 never stops on such a
// code.
int mark_class(PpSession *s, uint16_t c) {
  const PpSessionRecord *r = rec_of(s);
  return r != nullptr && r->codes != nullptr && c < PP_CODES ? r->codes->mark[c] : 0;
}

bool has_mark4(PpSession *s, const uint16_t *t) {
  for (; *t != 0; ++t)
    if ((mark_class(s, *t) & 0x04) != 0) return true;
  return false;
}

// A part of the previous-pair misfit counts as 0 when it is smaller than both its operands.
int zeroed(int a, int b) {
  // Operands 3 and 4 differ by 1, less than either, and count as 0. Operands 0 and 1 also differ
  // by 1 but keep it, since nothing is smaller than the 0.
  const int d = iabs(a - b);
  return d < iabs(a) && d < iabs(b) ? 0 : d;
}

// Must run while the old choice is still in the cell, because the vote goes to the alternative
// about to be replaced. A single code whose variant head has bit 0x8000 and a non-zero low nibble
// gets no vote.
void tally_before_decision(PpSession *s, CandidateList *l, int chosen) {
  const uint16_t *t = cand_alt_string_quiet(s, l, chosen);
  if (t != nullptr && t[0] != 0 && t[1] == 0) {
    const int head = code_variant_head(s, t[0]);
    if ((head & 0x8000) != 0 && (head & 0x0F) != 0) return;
  }
  tally_w8_add(s, l, chosen, 1);
}

// Decides the current cell as the punctuation x (note 1); found is the alternative number.
void decide_mark(PpSession *s, LineEntry *entry, LineRecord *line, CandidateList *l, uint16_t x, int found,
                 uint16_t class_code, const uint16_t *alternative, bool tally_mark) {
  LineCell &c = line->cells[line->cur];
  const int g = entry_geometry(s, entry);
  text_set1(c.text, x);
  c.decided_code = x;
  c.first_test_alternative = static_cast<uint8_t>(found);
  // The classes come from class_code, not from x: a quote judged against its next neighbour is
  // stored with the classes of the apostrophe it was measured as.
  cell_put_classes(c, posclass_top(s, g, class_code), posclass_bottom(s, g, class_code));
  c.replace_marks[0] = 1;
  tally_before_decision(s, l, c.chosen_alternative);
  // cand_find counts from 1 and answers 0 for not found, while chosen_alternative counts from 0: a
  // hit at 3 gives choice 2 and end 3. first_test_alternative keeps the number counted from 1.
  const int k = cand_find(s, l, alternative);
  c.chosen_alternative = static_cast<uint16_t>(k > 0 ? k - 1 : 0);
  c.alternative_end = static_cast<uint16_t>(c.chosen_alternative + 1);
  if (tally_mark) cand_punct_tally_add(s, l, x, 1);
  // Comes last because it copies the text, class bits and alternative number set above to the
  // other cells of the same shape.
  cell_spread_choice(s, line);
}

// 0 the first reading, 1 the second, 2 the third is the smallest alone; -1 a tie.
int smallest_of(int l0, int g, int i) {
  if (l0 < g && l0 < i) return 0;
  if (g < l0 && g < i) return 1;
  if (i < l0 && i < g) return 2;
  return -1;
}

// Limits which cells may start a closing case pass; the inner loops of the passes then visit any
// cell that is not a separator.
bool qualifies(const LineCell &c) {
  return !is_separator(c) && c.word_flags == 32 && (c.flags & 0x10u) == 0;
}

}  // namespace

extern "C" {

/* ---- misfits (note 1) ---- */

int cell_prev_pair_misfit(PpSession *s, LineRecord *line) {
  // The steps between two cells are stored in the left one, so this pair is read from the previous
  // cell. -1 means there is no such pair, which callers must keep apart from 0, a perfect fit.
  if (cur_cell(line) == nullptr || cell_link_neighbours(s, line) == 0 || line->previous_cell == nullptr) return -1;
  const LineCell &p = *line->previous_cell;
  return zeroed(p.measured_top_step, p.expected_top_step) + zeroed(p.measured_bottom_step, p.expected_bottom_step);
}

int cell_own_pair_misfit(PpSession *s, LineRecord *line) {
  const LineCell *c = cur_cell(line);
  if (c == nullptr || cell_link_neighbours(s, line) == 0 || line->next_cell == nullptr) return -1;
  // Unlike the previous-pair misfit, small differences are not forgiven here: a measured step of 3
  // against an expected 4 counts as 1.
  return iabs(c->measured_top_step - c->expected_top_step) + iabs(c->measured_bottom_step - c->expected_bottom_step);
}

int cell_misfit_against_prev(PpSession *s, LineEntry *entry, LineRecord *line, uint16_t x) {
  if (cur_cell(line) == nullptr || line->cur < 1) return -1;
  const LineCell &p = line->previous_cell != nullptr ? *line->previous_cell : line->cells[line->cur - 1];
  const int g = entry_geometry(s, entry);
  // The measured step should equal the neighbour's class minus that of x. With a neighbour of
  // class 4, a step of 3 and x of class 1, the part is |1 + 3 - 4| = 0.
  return iabs(posclass_top(s, g, x) + p.measured_top_step - cell_top_class(p)) +
         iabs(posclass_bottom(s, g, x) + p.measured_bottom_step - cell_bottom_class(p));
}

int cell_misfit_against_next(PpSession *s, LineEntry *entry, LineRecord *line, uint16_t x) {
  const LineCell *c = cur_cell(line);
  if (c == nullptr || line->cur + 1 >= cells_of(line)) return -1;
  const LineCell &n = line->next_cell != nullptr ? *line->next_cell : line->cells[line->cur + 1];
  const int g = entry_geometry(s, entry);
  // The signs turn round because the current cell is now the left one: a step of 2 with x of class
  // 5 and a neighbour of class 3 gives |2 - 5 + 3| = 0.
  return iabs(c->measured_top_step - posclass_top(s, g, x) + cell_top_class(n)) +
         iabs(c->measured_bottom_step - posclass_bottom(s, g, x) + cell_bottom_class(n));
}

/* ---- first test ---- */

int cell_quote_test(PpSession *s, LineEntry *entry, LineRecord *line, CandidateList *l) {
  // An answer of 1 means settled, including the case where the stroke stays as it is; 0 lets the
  // dispatcher go on to its other rules.
  LineCell *c = cur_cell(line);
  if (c == nullptr || l == nullptr) return 0;
  static const uint16_t kQuote[] = {34, 0}, kTwo[] = {39, 39, 0};
  // 1.
  const uint16_t *found_text = kQuote;
  int q = cand_find(s, l, kQuote);
  if (q == 0) {
    q = cand_find(s, l, kTwo);
    found_text = kTwo;
  }
  if (q == 0) return 0;
  // 2 - 5.
  const int p = cell_prev_pair_misfit(s, line);
  const int o = cell_own_pair_misfit(s, line);
  uint16_t class_code = 34;
  // The previous neighbour decides whenever there is one; the next is asked only when p is -1. A
  // stroke misfit of 3 against a quote misfit of 1 goes on to the decision, and 3 against 5 keeps
  // the stroke.
  if (p > 0) {
    const int g = cell_misfit_against_prev(s, entry, line, 34);
    if (g > p) return 1;
    if (g == p) return 0;
  } else if (p == 0) {
    return 1;
  } else {
    if (o < 0) return 0;
    if (o == 0) return 1;
    const int g = cell_misfit_against_next(s, entry, line, 39);
    if (g > o) return 1;
    if (g == o) return 0;
    class_code = 39;
  }
  // 6.
  decide_mark(s, entry, line, l, 34, q, class_code, found_text, false);
  // decide_mark was told not to tally, so the quote is counted once, here.
  cand_punct_tally_add(s, l, 34, 1);
  return 1;
}

int cell_comma_or_apostrophe(PpSession *s, LineEntry *entry, LineRecord *line, CandidateList *l) {
  LineCell *c = cur_cell(line);
  if (c == nullptr || l == nullptr) return 0;
  static const uint16_t kComma[] = {44, 0}, kApostrophe[] = {39, 0};
  // 1.
  const int comma = cand_find(s, l, kComma), apostrophe = cand_find(s, l, kApostrophe);
  // The comparison needs both marks among the alternatives; with one missing, only the quote
  // remains to be tested.
  if (comma == 0 || apostrophe == 0) return cell_quote_test(s, entry, line, l);
  // 2.
  const int p = cell_prev_pair_misfit(s, line);
  const int o = cell_own_pair_misfit(s, line);
  // The flag affects the apostrophe alone: it is tallied when the previous neighbour decided it
  // but not when the next one did, while a comma is tallied in both cases.
  auto decide = [&](int which, bool step3) {
    if (which == 1) decide_mark(s, entry, line, l, 44, comma, 44, kComma, true);
    else decide_mark(s, entry, line, l, 39, apostrophe, 39, kApostrophe, step3);
    return 1;
  };
  // 3.
  if (p > 0) {
    // Misfits of 3 for the stroke, 1 for the comma and 4 for the apostrophe pick the comma; 3, 1
    // and 1 are a tie and leave the cell to the other rules.
    const int which = smallest_of(p, cell_misfit_against_prev(s, entry, line, 44),
                                  cell_misfit_against_prev(s, entry, line, 39));
    if (which == 0) return 1;
    if (which < 0) return 0;
    return decide(which, true);
  }
  // 4.
  if (p == 0) {
    if (o < 0) return 1;
    // A perfect fit against a neighbour with the same text is not accepted as proof, so the next
    // neighbour is measured as well.
    if (line->previous_cell != nullptr && ustr_cmp(c->text, line->previous_cell->text) != 0) return 1;
  }
  // 5.
  if (o < 0) return 0;
  if (o == 0) return 1;
  const int which = smallest_of(o, cell_misfit_against_next(s, entry, line, 44),
                                cell_misfit_against_next(s, entry, line, 39));
  if (which == 0) return 1;
  if (which < 0) return 0;
  return decide(which, false);
}

int cell_first_test(PpSession *s, LineEntry *entry, LineRecord *line, CandidateList *l) {
  const PpSessionRecord *r = rec_of(s);
  LineCell *c = cur_cell(line);
  // The misfits need a neighbour, so a line of one cell has nothing to test.
  if (r == nullptr || c == nullptr || cells_of(line) < 2) return 0;
  if (ustr_stroke_prefix(s, c->text) != 0 ||
      ((r->flags & PPF_FALLBACK_LEXICON) != 0 && text_is(c->text, {921})))
    return cell_comma_or_apostrophe(s, entry, line, l);
  return 0;
}

/* ---- decisions ---- */

void cell_spread_choice(PpSession *s, LineRecord *line) {  // note 2
  LineCell *c = cur_cell(line);
  if (c == nullptr) return;
  cell_kind_settle(*c);
  c->flags2 &= ~(1u << 25);
  c->flags &= ~0x300u;
  c->first_test_mark = 0;
  // Bits 14 to 29 of decision, two fields of eight bits, are handed on; the other bits of each
  // receiving cell stay its own.
  const uint32_t classes = (0xFFu << 14) | (0xFFu << 22);
  for (int i = 0; i < cells_of(line); ++i) {
    if (i == line->cur) continue;
    LineCell &o = line->cells[i];
    if (o.entry != c->entry) continue;
    text_copy(o.text, c->text);
    o.decision = (o.decision & ~classes) | (c->decision & classes);
    o.first_test_alternative = c->first_test_alternative;
  }
  // The vote is added once per decision, however many cells of the line share the shape.
  if (!is_separator(*c)) tally_w25_add_by_id(s, c->entry, c->chosen_alternative, 1);
}

int cell_choice_offered(PpSession *s, LineRecord *line, CandidateList *l, int code) {
  const LineCell *c = cur_cell(line);
  if (c == nullptr) return 0;
  // Code 176, the degree sign, is accepted without being among the alternatives.
  if (code == 176) return 1;
  uint16_t copy[PP_CELL_TEXT];
  int i = 0;
  // Only marked positions are replaced: the text "1l" with its second position marked and code 73
  // becomes "1I", and that whole text must be an alternative.
  for (; c->text[i] != 0 && i < PP_CELL_TEXT - 1; ++i) copy[i] = c->replace_marks[i] != 0 ? static_cast<uint16_t>(code) : c->text[i];
  copy[i] = 0;
  return l != nullptr && cand_find(s, l, copy) != 0 ? 1 : 0;
}

// Records a decision without touching the text. When the low two line flags equal 1 the
// alternatives are not consulted; a refusal returns 0 and changes nothing.
int cell_set_choice(PpSession *s, LineRecord *line, CandidateList *l, int code, int kind) {
  LineCell *c = cur_cell(line);
  if (c == nullptr) return 0;
  if ((line->line_flags & 3u) != 1 && cell_choice_offered(s, line, l, code) == 0) return 0;
  c->decided_code = static_cast<uint16_t>(code);
  c->flags2 = (c->flags2 & ~(3u << 16)) | ((static_cast<uint32_t>(kind) & 3u) << 16);
  line->decided_mark = 1;
  return 1;
}

/* ---- closing case passes (note 3) ---- */

int line_height_steps(PpSession *s, LineRecord *line) {
  if (line == nullptr) return 0;
  const int tol = tol_of(s);
  for (int i = 0; i < cells_of(line); ++i) {
    line->cur = static_cast<int16_t>(i);
    if (cell_link_neighbours(s, line) == 0) break;
    LineCell &c = line->cells[i];
    const int h = static_cast<uint16_t>(c.cell_height);
    if (tol == 0) continue;
    if (line->previous_cell != nullptr)
      c.prev_height_step = static_cast<int16_t>((h - static_cast<uint16_t>(line->previous_cell->cell_height)) / tol);
    if (line->next_cell != nullptr)
      c.next_height_step = static_cast<int16_t>((h - static_cast<uint16_t>(line->next_cell->cell_height)) / tol);
  }
  return 0;
}

int cell_set_case(PpSession *s, LineRecord *line, int capital) {
  LineCell *c = cur_cell(line);
  if (c == nullptr) return capital;
  for (uint16_t *t = c->text; *t != 0; ++t) *t = capital != 0 ? allowed_upper(s, *t) : allowed_lower(s, *t);
  cell_set_case_state(*c, capital != 0 ? 1 : 2);
  return capital;
}

int cell_case_from_neighbour(PpSession *s, LineRecord *line) {
  LineCell *c = cur_cell(line);
  if (c == nullptr || cell_link_neighbours(s, line) == 0) return 4;
  const LineCell *p = line->previous_cell;
  const LineCell *n = line->next_cell;
  if (p != nullptr && (cell_case_state(*p) == 1 || cell_case_state(*p) == 2)) {
    // At step 0 the cell takes the neighbour's case. Next to a capital it turns small only when at
    // least one step lower, and next to a small letter it turns capital only when at least one
    // step higher.
    const bool capital = cell_case_state(*p) == 1 ? c->prev_height_step >= 0 : c->prev_height_step > 0;
    return cell_set_case(s, line, capital ? 1 : 0);
  }
  if (n != nullptr && (cell_case_state(*n) == 1 || cell_case_state(*n) == 2)) {
    const bool capital = cell_case_state(*n) == 1 ? c->next_height_step >= 0 : c->next_height_step > 0;
    return cell_set_case(s, line, capital ? 1 : 0);
  }
  return 4;
}

// Only 4 means still open. A cell settled from a neighbour returns its new case, so 0 stands for
// small and not for failure.
int cell_case_settle(PpSession *s, LineRecord *line) {
  const LineCell *c = cur_cell(line);
  if (c == nullptr) return 4;
  switch (cell_case_state(*c)) {
    case 0: return 4;
    case 1: case 2: return 1;
    default: return cell_case_from_neighbour(s, line);
  }
}

int line_case_pass_forward(PpSession *s, LineRecord *line) {
  const int n = cells_of(line);
  for (int i = 0; i < n; ++i) {
    if (!qualifies(line->cells[i])) continue;
    line->cur = static_cast<int16_t>(i);
    if (cell_case_settle(s, line) == 4) continue;
    // Once this cell has a case, the cells before it are tried again from the nearest outwards, so
    // the case can travel back through a run of open cells.
    for (int k = i - 1; k >= 0; --k) {
      if (is_separator(line->cells[k])) continue;
      line->cur = static_cast<int16_t>(k);
      cell_case_settle(s, line);
    }
  }
  return 0;
}

// Runs after the forward pass and starts from the end, giving cells still open another chance with
// the neighbours settled meanwhile. The retry loop here goes from the first cell up to i.
int line_case_pass_backward(PpSession *s, LineRecord *line) {
  const int n = cells_of(line);
  for (int i = n - 1; i >= 0; --i) {
    if (!qualifies(line->cells[i])) continue;
    line->cur = static_cast<int16_t>(i);
    if (cell_case_settle(s, line) == 4) continue;
    for (int k = 0; k < i; ++k) {
      if (is_separator(line->cells[k])) continue;
      line->cur = static_cast<int16_t>(k);
      cell_case_settle(s, line);
    }
  }
  return 0;
}

/* ---- the pass ---- */

int line_dispatch_cells(PpSession *s, LineEntry *entry, LineRecord *line, LineHeightPair *stats, int full) {
  const PpSessionRecord *r = rec_of(s);
  if (r == nullptr || entry == nullptr || line == nullptr) return 0;
  // 1, 2.
  if ((r->flags & PPF_FALLBACK_LEXICON) != 0) line_script_fixed(s, line);
  // The script step above does not depend on this flag and runs even when the dispatch is switched
  // off.
  if ((r->flags & PPF_CELL_DISPATCH) == 0) return 0;
  const int line_class = entry_line_class(entry);
  const int n = cells_of(line);
  int zero = 0, first_tests = 0, cells = 0;
  // 3.
  for (int i = n - 1; i >= 0; --i) {
    line->cur = static_cast<int16_t>(i);
    LineCell &c = line->cells[i];
    if (is_separator(c)) continue;
    ++cells;
    CandidateList *l = cand_get(c.entry);
    if (full != 0) {
      cell_choose_by_context(s, l, line);
      // The rules find their cell through line->cur, so it is set again after a helper that
      // receives the whole line.
      line->cur = static_cast<int16_t>(i);
    }
    if (cell_first_test(s, entry, line, l) == 1) {
      ++first_tests;
      // A settled first test skips the rules below, even when it merely confirmed the stroke.
      continue;
    }
    line->cur = static_cast<int16_t>(i);
    if (has_mark4(s, c.text)) continue;
    int key = c.raw_word_flags;
    // In a full pass, a "/" with word flags 2 is handled by the stroke rules; other cells with
    // these flags are left alone.
    if (key == 2) {
      if (full == 0 || !text_is(c.text, {47})) continue;
      key = 64;
    }
    switch (key) {
      case 0: ++zero; break;
      case 64:
        if (line_class < 2 && full != 0) cell_rules_stroke(s, entry, line, stats);
        break;
      case 8:
        if (r->learning_mode != 0 || full != 0) {
          int keep_open = 0;
          cell_rules_degree(s, entry, line, &keep_open);
        }
        break;
      case 16: case 1024: case 2048: case 8200: break;
      case 32:
        if (line_class < 2) cell_rules_kind32(s, line, stats, entry);
        break;
      case 128: case 256: case 16512:
        if (full != 0) cell_rules_descender_entry(s, entry, l, line);
        break;
      case 512: cell_rules_pairs(s, entry, line); break;
      default:
        if (line_class >= 2 || (c.flags & 0x12u) != 0) break;
        // A negative answer abandons the whole pass, including the cells further left and the
        // closing case passes.
        if (cell_rules_default(s, entry, line) < 0) return -1;
        break;
    }
  }
  // 4.
  if (full != 0) {
    line_build_text(line);
    if (line->line_text[0] != 0) {
      // The steps must be computed before the two passes, which compare heights through them
      // alone.
      line_height_steps(s, line);
      line_case_pass_forward(s, line);
      line_case_pass_backward(s, line);
    }
  }
  // 5, 6.
  if (first_tests > 0 && (r->flags & PPF_FALLBACK_LEXICON) != 0) line_flag_plain(entry, line);
  // Answers 1 when each cell that is not a separator reached key 0. A cell settled by the first
  // test or skipped for its mark is counted in cells but not in zero, so it forces 0; a line of
  // separators alone compares 0 with 0 and answers 1.
  return zero == cells ? 1 : 0;
}

}  // extern "C"
