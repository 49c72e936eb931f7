/*
 * descender_rules.cpp: case of descender letters by the shape's votes.
 *
 *   cell_rules_descender_entry, cell_rules_descender, cand_descender_threshold,
 *   cell_hangs_below_small, cell_hangs_below_tall, cell_code_level_with_small, cell_top_near
 *
 * Notes
 *  1. The line adds its evidence to the shape's votes (bottom and top against the neighbours,
 *     the nearest x-height and tall cells); the cell then takes the case the votes gathered so
 *     far favour once they pass the threshold: small when the small votes lead clearly, capital
 *     when the capital votes reach the threshold and lead.
 *  2. Thresholds: a single j, y, J or Y needs 2 votes while the shape is rare (fewer than 4
 *     occurrences), else 4; other shapes need as many votes as they occur, shapes of the classes
 *     that never change case (5, 6, 33, 131) an unreachable count.
 *  3. A "g" of the size and place of a tall cell is the digit 9 when the shape offers it.
 */
#include "engine/postproc/descender_rules.h"

#include "engine/postproc/case_resolution.h"
#include "engine/postproc/code_predicates.h"
#include "engine/postproc/line_util.h"
#include "engine/postproc/position_pairs.h"
#include "engine/postproc/size_case_rules.h"

using namespace lineutil;

extern "C" {

int cell_top_near(PpSession *s, const LineCell *a, const LineCell *b) {
  return a != nullptr && b != nullptr && a->top_relative - b->top_relative <= tol_of(s) ? 1 : 0;
}

int cell_code_level_with_small(PpSession *s, LineRecord *line, int code) {
  const LineCell *c = cur_cell(line);
  const int xi = cell_reference(line, REF_SMALL, 4);
  if (c == nullptr || xi < 0 || !text_has(c->text, static_cast<uint16_t>(code))) return 0;
  return cell_top_near(s, c, &line->cells[xi]);
}

int cell_hangs_below_small(PpSession *s, const LineCell *c, const LineCell *x) {
  if (c == nullptr || x == nullptr) return 0;
  const int tol = tol_of(s);
  const int t = iabs(c->top_relative - x->top_relative);
  if (t > tol) return 0;
  if (x->bottom_offset >= c->bottom_offset) {
    const int b = x->bottom_offset - c->bottom_offset;
    if (b > tol || (t <= 2 && b > tol - 3)) return 1;
  }
  return 0;
}

int cell_hangs_below_tall(PpSession *s, const LineCell *c, const LineCell *t) {
  if (c == nullptr || t == nullptr) return 0;
  const int tol = tol_of(s);
  const int e = c->top_relative - t->top_relative;
  if (iabs(e) <= tol && e < 0) return 0;
  if (!(c->bottom_offset < t->bottom_offset)) return 0;
  const int d = t->bottom_offset - c->bottom_offset;
  return d > tol || (e > tol && d > tol / 2) ? 1 : 0;
}

int cand_descender_threshold(PpSession *s, CandidateList *l) {  // note 2
  if (l == nullptr) return 0x7FFF;
  const int o = cand_occurrences(l);
  switch (cand_class(l)) {
    case 3:
      if (text_is(cand_text(s, l), {106})) return o < 4 ? 4 : o;
      return o * 8 + 2;
    case 5: case 6: case 33: case 131: return 32767;
    default: return o;
  }
}

int cell_rules_descender(PpSession *s, LineEntry *entry, int threshold, LineRecord *line) {  // note 1
  LineCell *c = cur_cell(line);
  if (c == nullptr) return 0;
  CandidateList *l = list_of(*c);
  if (l == nullptr) return 0;
  const int tol = tol_of(s);
  // 1.
  int y_hint = 4;
  cell_link_neighbours(s, line);
  const LineCell *p = line->previous_cell;
  if (p != nullptr && (text_is(c->text, {'y'}) || text_is(c->text, {'Y'})) && text_twins_allowed(s, p->text) == 0) {
    if (ustr_all_class8_64(s, p->text) != 0) y_hint = 3;
    else if (ustr_all_class16(s, p->text) != 0) y_hint = 2;
  }
  // 2.
  if (cell_code_level_with_small(s, line, 'g') != 0) return 0;
  int shift = 0;
  bool settled = false;
  auto undo = [&]() {
    cell_link_neighbours(s, line);
    line_shift_neighbours(line, -shift);
    shift = 0;
  };
  // 3. Bottom evidence.
  if (!text_has(c->text, 81)) {
    const int v = cell_case_evidence(s, entry, line, 0, &shift);
    if (v == 0) {
      cell_vote_small(s, line, 2);
      settled = true;
    } else if (v == 1 && cell_code_level_with_small(s, line, 'y') == 0) {
      settled = true;
    }
  }
  // 4. Top evidence.
  if (!text_has(c->text, 106)) {
    const int w = text_has(c->text, 81) ? 4 : 2;
    const int v = cell_case_evidence(s, entry, line, 1, nullptr);
    if (v == 0) {
      cell_vote_small(s, line, w);
      settled = true;
    } else if (v == 1) {
      cell_vote_capital(s, line, w);
      settled = true;
    }
  }
  // 5. Small reference.
  if (!text_has(c->text, 106)) {
    const int xi = cell_reference(line, REF_SMALL, 5);
    if (xi >= 0) {
      if (cell_hangs_below_small(s, c, &line->cells[xi]) != 0) cell_vote_small(s, line, 1);
      else if (y_hint != 2) cell_vote_capital(s, line, 1);
    }
  }
  // 6. Tall reference.
  const int ti = cell_reference(line, REF_TALL, 5);
  if (ti >= 0) {
    const LineCell &t = line->cells[ti];
    if (text_has(t.text, 81) || text_has(t.text, 106)) {
      if (c->top_relative - t.top_relative < tol) cell_vote_capital(s, line, 1);
    } else if (cell_hangs_below_tall(s, c, &t) != 0) {
      cell_vote_small(s, line, 1);
    } else if (y_hint != 2) {
      cell_vote_capital(s, line, 1);
    }
    if (cell_matches_ref(s, c, &t) != 0) {
      static const uint16_t kNine[] = {57, 0};
      const int k = cand_find(s, l, kNine);
      if (c->text[0] == 'g' && k != 0 && allowed(s, 57)) {  // note 3
        c->text[0] = 57;
        c->chosen_alternative = static_cast<uint16_t>(k - 1);
        c->alternative_end = static_cast<uint16_t>(k);
        c->word_flags |= 0x2000;
        undo();
        return 1;
      }
      if (text_is(c->text, {'y'}) || text_is(c->text, {'Y'})) {
        int out = 0;
        cell_text_to_capital(s, l, 0, line, 0, &out);
      }
      cell_vote_capital(s, line, 1);
    }
  }
  // 7. Decision by the shape's votes.
  const int sv = altrow_w24_selected(s, l), cv = altrow_w32_selected(s, l);
  const int a = threshold;
  if (sv - a / 2 > cv || (sv >= a && sv > cv)) {
    text_copy(c->text, cand_text(s, l));
    if (!settled) c->word_flags |= 0x2000;
    undo();
    return 1;
  }
  if (cv >= a && cv > sv) {
    uint16_t shape_text[PP_CELL_TEXT];
    text_copy(shape_text, cand_text(s, l));
    int out = 0;
    int answer = 0;
    if (text_is(shape_text, {'g'}) || text_is(shape_text, {2}) || text_is(shape_text, {'j'})) {
      text_copy(c->text, shape_text);
      if (!settled) c->word_flags |= 0x2000;
      answer = 1;
    } else if (text_is(shape_text, {253}) || text_is(shape_text, {221})) {
      cell_text_to_capital(s, l, 0, line, 0, &out);
      answer = 1;
    } else if (!text_has(c->text, 116)) {
      cell_text_to_capital(s, l, 0, line, 0, &out);
      answer = 1;
    }
    undo();
    return answer;
  }
  undo();
  return 0;
}

int cell_rules_descender_entry(PpSession *s, LineEntry *entry, CandidateList *l, LineRecord *line) {
  if (l == nullptr) return 0;
  const uint16_t *t = cand_text(s, l);
  int threshold;
  if (text_is(t, {'J'}) || text_is(t, {'Y'}) || text_is(t, {'j'}) || text_is(t, {'y'}))
    threshold = cand_occurrences(l) < 4 ? 2 : 4;
  else
    threshold = cand_descender_threshold(s, l);
  cell_rules_descender(s, entry, threshold, line);
  return 0;
}

}  // extern "C"
