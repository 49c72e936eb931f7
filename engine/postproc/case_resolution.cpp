/*
 * case_resolution.cpp: the case of a line's twin cells.
 *
 *   line_resolve_case, line_case_evidence, line_single_cell_votes, line_case_by_votes,
 *   line_single_fix, line_to_small, line_to_capitals, text_twins_to_small,
 *   text_twins_to_capitals, text_twins_allowed, entry_twins_allowed, line_scan_codes,
 *   text_shaped_like_a, text_shaped_like_A, word_letters_or_marks, line_all_marked,
 *   cell_case_by_stats, cell_case_by_stats_single, text_has_cyrillic_only
 *
 * Notes
 *  1. Evidence of the anchors: a capital letter that is not the line's first letter makes the
 *     whole line capitals; anchors of two scripts (or of a script the line could be rewritten
 *     into) leave the line as it is.
 *  2. Votes: each twin cell goes the way its shape's votes go. When some cell went to capitals
 *     and every small one had capital votes too, the line is capitals; when some went small and
 *     none was voted capital only, the line is small. Otherwise the two readings are measured and
 *     the better fitting one stays (capitals on a tie).
 */
#include "engine/postproc/case_resolution.h"

#include "engine/postproc/code_predicates.h"
#include "engine/postproc/line_class.h"
#include "engine/postproc/line_decisions.h"
#include "engine/postproc/line_util.h"
#include "engine/postproc/position_fit.h"
#include "engine/postproc/pp_services.h"

using namespace lineutil;

namespace {

// A cell without a candidate list reports 0 and 0, which line_case_by_votes takes as a tie and
// line_single_cell_votes as small.
void votes_selected(PpSession *s, const LineCell &c, int *lower, int *upper) {
  CandidateList *l = list_of(c);
  *lower = l != nullptr ? altrow_w24_selected(s, l) : 0;
  *upper = l != nullptr ? altrow_w32_selected(s, l) : 0;
}

// Class 32 passes even without a twin; classes 0, 128, 256 and 512 need an allowed twin, and any
// other class is refused.
bool twins_class_ok(PpSession *s, uint16_t c) {
  const int k = class_of(s, c);
  if (k == 32) return true;
  return (k == 0 || k == 128 || k == 256 || k == 512) && allowed_twin(s, c) != 0;
}

bool group_with_kind(PpSession *s, uint16_t c) { return (code_variant_head(s, c) & 0x0F) != 0; }

bool all_capital_letters(PpSession *s, const uint16_t *t) {
  return t != nullptr && t[0] != 0 && ustr_all_letters(s, t) != 0 && ustr_all_upper(s, t) != 0;
}

}  // namespace

extern "C" {

// One listed letter is enough, so a mixed text answers 1 at the first hit. A text of 1040 and 1057
// alone, which look like Latin A and C, answers 0. The small codes are the listed capitals plus
// 32, for example 1041 and 1073.
int text_has_cyrillic_only(PpSession *, const uint16_t *t) {
  for (; t != nullptr && *t != 0; ++t) {
    const uint16_t c = *t;
    if (c == 1041 || (c >= 1046 && c <= 1049) || c == 1051 || c == 1055 || c == 1060 || (c >= 1063 && c <= 1065) ||
        (c >= 1069 && c <= 1071) || c == 1073 || (c >= 1078 && c <= 1081) || c == 1083 || c == 1087 || c == 1092 ||
        (c >= 1095 && c <= 1097) || (c >= 1101 && c <= 1103))
      return 1;
  }
  return 0;
}

// Rewrites in place, code for code, so the length stays the same; a code without an allowed twin
// is kept.
void text_twins_to_small(PpSession *s, uint16_t *t) {
  for (; t != nullptr && *t != 0; ++t)
    if (allowed_twin(s, *t) != 0) *t = allowed_lower(s, *t);
}

void text_twins_to_capitals(PpSession *s, uint16_t *t) {
  for (; t != nullptr && *t != 0; ++t)
    if (allowed_twin(s, *t) != 0) *t = allowed_upper(s, *t);
}

// Changes texts only, not the chosen alternatives or position classes, which is why
// line_case_by_votes runs line_decide_cells after it before measuring the fit.
void line_to_small(PpSession *s, LineRecord *line) {
  for (int i = 0; i < cells_of(line); ++i)
    if (cell_twin(line->cells[i])) text_twins_to_small(s, line->cells[i].text);
}

void line_to_capitals(PpSession *s, LineRecord *line) {
  for (int i = 0; i < cells_of(line); ++i)
    if (cell_twin(line->cells[i])) text_twins_to_capitals(s, line->cells[i].text);
}

int text_twins_allowed(PpSession *s, const uint16_t *t) {
  for (int i = ustr_len(t) - 1; i >= 0; --i)
    if (!twins_class_ok(s, t[i])) return 0;
  return 1;
}

// Looser than text_twins_allowed: a code refused by class still passes when the cell has a variant
// twin at that text position. An empty text passes.
int entry_twins_allowed(PpSession *s, LineCell *cell) {
  if (cell == nullptr) return 0;
  for (int i = ustr_len(cell->text) - 1; i >= 0; --i)
    if (!twins_class_ok(s, cell->text[i]) && alt_code_has_variant_twin(s, cell, i) == 0) return 0;
  return 1;
}

// Answers 1 for capitals, 2 for leaving the line alone and 0 for no evidence. The scan ends at the
// first decisive anchor, so a later anchor of another script cannot revoke a 1.
int line_case_evidence(PpSession *s, LineRecord *line) {  // note 1
  int letters = 0;
  bool latin = false, other = false;
  for (int i = 0; i < cells_of(line); ++i) {
    const LineCell &c = line->cells[i];
    if (is_separator(c) || !cell_anchor(c)) continue;
    const int script = text_script_verdict(s, c.text);
    if (script < 2) latin = true;
    else if ((script & 1) != 0) return 2;
    else other = true;
    if (latin && other) return 2;
    for (const uint16_t *t = c.text; *t != 0; ++t) {
      if (!is_letter(s, *t)) continue;
      // The count runs across cells but takes in anchor letters only. Anchors "R" and "D" answer 1
      // at the "D", "R" and "d" answer 0, and twin cells in front of the "R" do not make it a
      // second letter.
      ++letters;
      if (is_upper(s, *t) && letters >= 2) return 1;
    }
  }
  return 0;
}

int line_single_cell_votes(PpSession *s, LineRecord *line) {
  if (cells_of(line) != 1) return 2;
  int lower = 0, upper = 0;
  votes_selected(s, line->cells[0], &lower, &upper);
  // A single lower-case vote is enough for small: 3 capital votes against 1 small vote answer 2,
  // and so does a shape without votes.
  return upper > 0 && lower == 0 ? 1 : 2;
}

void line_case_by_votes(PpSession *s, LineRecord *line, int g) {  // note 2
  int to_capitals = 0, small_no_upper = 0, to_small = 0, capitals_no_lower = 0;
  for (int i = 0; i < cells_of(line); ++i) {
    LineCell &c = line->cells[i];
    if (!cell_twin(c)) continue;
    // A fixed cell ends the vote without a decision for the whole line; cells already visited keep
    // the case their own votes gave them.
    if (cell_fixed(c)) return;
    int lower = 0, upper = 0;
    votes_selected(s, c, &lower, &upper);
    line->per_cell_a[i] = static_cast<int16_t>(lower);
    line->per_cell_b[i] = static_cast<int16_t>(upper);
    if (upper < lower) {
      text_twins_to_small(s, c.text);
      ++to_small;
      if (upper == 0) ++small_no_upper;
    } else if (upper > lower) {
      text_twins_to_capitals(s, c.text);
      ++to_capitals;
      if (lower == 0) ++capitals_no_lower;
    }
  }
  // With votes written lower/upper, cells of 0/3 and 2/1 give to_capitals 1 and small_no_upper 0,
  // so the second cell is overruled and the line becomes capitals.
  if (small_no_upper == 0 && to_capitals > 0) {
    line_to_capitals(s, line);
    return;
  }
  // Votes of 3/0 and 1/2 arrive here: the first cell blocks capitals, and the second had a small
  // vote, so it gives way and the line becomes small.
  if (to_small > 0 && capitals_no_lower == 0) {
    line_to_small(s, line);
    return;
  }
  // Left over are contradictions such as 3/0 beside 0/3, and lines where each twin cell tied. The
  // small reading is measured first, and a misfit of 0 keeps it without trying capitals.
  line_to_small(s, line);
  line_decide_cells(s, line, g, 0);
  const int b = line_box_jitter(s, line);
  if (b == 0) return;
  line_to_capitals(s, line);
  // The cells must be decided again after the rewrite, or the second measurement would still rest
  // on the small reading.
  line_decide_cells(s, line, g, 0);
  const int c = line_box_jitter(s, line);
  if (c > b) line_to_small(s, line);
}

// Anchor evidence outranks votes, and votes are consulted only when it answers 0. *applied is
// cleared on the multi-cell vote path alone; the earlier returns leave the caller's value
// untouched.
void line_resolve_case(PpSession *s, LineRecord *line, int g, int *applied) {
  if (line == nullptr || rec_of(s) == nullptr) return;
  const int e = line_case_evidence(s, line);
  if (e == 1) {
    line_to_capitals(s, line);
    return;
  }
  if (e == 2) return;
  if (cells_of(line) == 1) {
    const int v = line_single_cell_votes(s, line);
    if (v == 1) line_to_capitals(s, line);
    else if (v == 2) line_to_small(s, line);
    return;
  }
  line_case_by_votes(s, line, g);
  if (applied != nullptr) *applied = 0;
}

// Looks for one telling pair in a line of twins without anchors: two neighbours whose boxes show
// no step at top or bottom although their readings expect different tops. The answer 1 means that
// the case was resolved again, not that a text changed.
int line_single_fix(PpSession *s, int g, LineRecord *line) {
  if (line == nullptr) return 0;
  if ((line->line_flags & LINE_TWIN_CELLS) == 0 || (line->line_flags & LINE_ANCHOR_CELLS) != 0) return 0;
  int recorded = 0, even = 0;
  for (int i = 0; i + 1 < cells_of(line); ++i) {
    const LineCell &a = line->cells[i];
    const LineCell &b = line->cells[i + 1];
    if (!cell_twin(a) && !cell_twin(b)) continue;
    if (step_sign(a.top_relative, b.top_relative) != 0 || step_sign(a.bottom_offset, b.bottom_offset) != 0) continue;
    // Expected top steps of 3 and 1 differ by 2 and count as a contradiction; 3 and 2 count as
    // even, and one even pair is enough to prevent the fix.
    if (iabs(a.expected_top_step - b.expected_top_step) < 2) ++even;
    else ++recorded;
  }
  if (recorded == 1 && even == 0) {
    int applied = 0;
    line_resolve_case(s, line, g, &applied);
    return 1;
  }
  return 0;
}

int text_shaped_like_a(PpSession *s, const uint16_t *t, int g) {
  if (t == nullptr || t[0] == 0 || (form_of(s, t[0]) & ~0x1000) == 32) return 0;
  const int top = text_min_posclass(s, t, 0, g), bottom = text_min_posclass(s, t, 1, g);
  return iabs(posclass_bottom(s, g, 97) - bottom) <= 1 && iabs(posclass_top(s, g, 97) - top) <= 1 ? 1 : 0;
}

int text_shaped_like_A(PpSession *s, const uint16_t *t, int g) {
  if (t == nullptr || t[0] == 0 || (form_of(s, t[0]) & ~0x1000) == 32) return 0;
  const int top = text_min_posclass(s, t, 0, g), bottom = text_min_posclass(s, t, 1, g);
  const int ta = posclass_top(s, g, 65);
  // The two top tests together mean that top may exceed the class of "A" by at most 1 and may lie
  // below it by any amount: if "A" had class 5, tops 6 and 2 would pass and 7 would fail.
  return iabs(posclass_bottom(s, g, 65) - bottom) <= 1 && (iabs(ta - top) <= 1 || ta - top > 1) ? 1 : 0;
}

// A height of 0 means not found yet. The record is not cleared here, so heights the caller leaves
// in it count as found.
int line_scan_codes(PpSession *s, LineEntry *entry, int mode, HeightVoteRecord *result) {
  const PpSessionRecord *r = rec_of(s);
  if (r == nullptr || entry == nullptr || result == nullptr) return 0;
  const int g = entry->geometry;
  uint16_t t[PP_CHAR_TEXT] = {0};
  bool failed = false, done = false, first = true;
  for_each_char(s, entry, [&](uint16_t n) {
    uint16_t attr = 0;
    if (pp_char_read(r->result_tables, n, t, &attr) != 0) {
      failed = true;
      return false;
    }
    // Until both heights are known, a later capital-shaped character discards the capital height
    // found before it, while the first small height stays. The very first character has nothing to
    // discard, even if it is skipped below.
    const bool after_first = !first;
    first = false;
    // 1, 2.
    if (text_is(t, {48}) || text_is(t, {48, 48})) return true;
    if (mode == 1 && t[0] != 0 && t[1] == 0 &&
        (t[0] == 112 || t[0] == 121 || t[0] == 1088 || t[0] == 1090 || t[0] == 1118))
      return true;
    // 3.
    if (after_first && result->capital_height != 0 && text_shaped_like_A(s, t, g) != 0) result->capital_height = 0;
    // 4.
    bool small = false;
    // Small is tried first, so a character that fits both shapes fills the small height while that
    // is still missing.
    if (result->small_height == 0 && text_shaped_like_a(s, t, g) != 0) small = true;
    else if (!(result->capital_height == 0 && text_shaped_like_A(s, t, g) != 0)) return true;
    // 5.
    int16_t box[4] = {0, 0, 0, 0};
    // A missing box skips this one character, whereas a failed text read ends the scan with 0.
    if (pp_services()->char_box(r->result_tables, n, box) < 0) return true;
    if (small) {
      result->small_height = box[3] - box[1];
      result->small_top = box[1];
    } else {
      result->capital_height = box[3] - box[1];
      result->capital_top = box[1];
    }
    result->bottom = box[3];
    if (result->small_height != 0 && result->capital_height != 0) {
      ustr_copy_max(result->text, t, PP_CELL_TEXT);
      done = true;
      return false;
    }
    return true;
  });
  if (failed) return 0;
  if (done) return 1;
  if (result->small_height == 0 && result->capital_height == 0) return 0;
  // With just one height found, the text is that of the last character read, which need not be the
  // one measured.
  ustr_copy_max(result->text, t, PP_CELL_TEXT);
  return 1;
}

// Cells that are not purely letters are neutral: "A", "-", "B" answer 1, "A", "b" answer 0, and a
// line without a capital cell answers 0.
int word_letters_or_marks(PpSession *s, LineRecord *line) {
  const int n = cells_of(line);
  if (n < 2) return 0;
  bool capital = false;
  for (int i = 0; i < n; ++i) {
    const uint16_t *t = line->cells[i].text;
    if (all_capital_letters(s, t)) capital = true;
    else if (ustr_all_letters(s, t) != 0) return 0;
  }
  return capital ? 1 : 0;
}

int line_all_marked(PpSession *, LineRecord *line) {
  const int n = cells_of(line);
  if (n <= 1) return 1;
  for (int i = 0; i < n; ++i) {
    const LineCell &c = line->cells[i];
    if (!cell_twin(c) || cell_fixed(c) || cell_anchor(c)) return 0;
  }
  return 1;
}

// Compares the votes of the chosen alternative, not of the whole shape; equal votes leave the text
// alone.
void cell_case_by_stats(PpSession *s, LineRecord *line) {
  LineCell *c = cur_cell(line);
  if (c == nullptr || text_twins_allowed(s, c->text) == 0) return;
  CandidateList *l = list_of(*c);
  if (l == nullptr) return;
  const int lower = altrow_w24(s, l, c->chosen_alternative), upper = altrow_w32(s, l, c->chosen_alternative);
  if (lower < upper) ustr_map_table2(s, c->text);
  else if (lower > upper) ustr_map_table1(s, c->text);
}

void cell_case_by_stats_single(PpSession *s, LineRecord *line, CandidateList *l) {
  LineCell *c = cur_cell(line);
  if (c == nullptr || l == nullptr || c->text[0] == 0 || c->text[1] != 0) return;
  const uint16_t x = c->text[0];
  if (allowed_twin(s, x) == 0 || group_with_kind(s, x)) return;
  const int lower = altrow_w24(s, l, c->chosen_alternative), upper = altrow_w32(s, l, c->chosen_alternative);
  if (upper > lower) c->text[0] = allowed_upper(s, x);
  else if (upper < lower) c->text[0] = allowed_lower(s, x);
}

}  // extern "C"
