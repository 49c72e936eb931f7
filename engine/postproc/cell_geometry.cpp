/*
 * cell_geometry.cpp: degree sign, comma and apostrophe by position, and the size check.
 *
 *   cell_try_degree, cell_try_degree_b, cell_try_comma_apostrophe, list_choose_comma_apostrophe,
 *   cells_check_scaled_size, cell_prev_error, cell_next_error, cell_save_geometry,
 *   cell_restore_geometry
 *
 * Notes
 *  1. A reading fits a neighbour when its classes plus the measured step to the neighbour give
 *     the neighbour's classes; the position error is how far they miss. A round cell is the
 *     degree sign only when that reading misses less than both "o" and "O".
 *  2. A final comma or apostrophe is compared with the cell before it under the session's own
 *     classes; the other mark replaces it only when it misses less.
 */
#include "engine/postproc/cell_geometry.h"

#include "engine/postproc/line_decisions.h"
#include "engine/postproc/line_prep.h"
#include "engine/postproc/line_util.h"
#include "engine/postproc/position_fit.h"

using namespace lineutil;

namespace {

int own_geometry(PpSession *s) {
  const PpSessionRecord *r = rec_of(s);
  return r != nullptr ? r->geometry_count : 0;
}

template <typename ErrorFn>
int try_degree(PpSession *s, LineEntry *entry, LineRecord *line, int tally, ErrorFn error) {
  LineCell *c = cur_cell(line);
  if (c == nullptr || !(text_is(c->text, {48}) || text_is(c->text, {79}) || text_is(c->text, {111}))) return 0;
  const int g = entry_geometry(s, entry);
  cell_save_geometry(c);
  int e[3];
  const uint16_t readings[3] = {111, 176, 79};
  for (int k = 0; k < 3; ++k) {
    text_set1(c->text, readings[k]);
    cell_decide(s, line, g, 0);
    e[k] = error(s, line);
  }
  cell_restore_geometry(c);
  cell_decide(s, line, g, 0);
  if (e[1] < e[0] && e[1] < e[2]) {
    if (tally != 0) cand_punct_tally_add(s, list_of(*c), 176, 1);
    return 1;
  }
  return 0;
}

}  // namespace

extern "C" {

void cell_save_geometry(LineCell *c) {
  if (c == nullptr) return;
  text_copy(c->saved_text, c->text);
  c->saved_top = c->top_relative;
  c->saved_height = c->cell_height;
  c->saved_measured_top = c->measured_top_step;
  c->saved_measured_bottom = c->measured_bottom_step;
}

void cell_restore_geometry(LineCell *c) {
  if (c == nullptr) return;
  text_copy(c->text, c->saved_text);
  c->top_relative = c->saved_top;
  c->cell_height = c->saved_height;
  c->measured_top_step = c->saved_measured_top;
  c->measured_bottom_step = c->saved_measured_bottom;
}

int cell_prev_error(PpSession *, LineRecord *line) {  // note 1
  const LineCell *c = cur_cell(line);
  if (c == nullptr || line->cur < 1 || is_separator(line->cells[line->cur - 1])) return -1;
  const LineCell &p = line->cells[line->cur - 1];
  return iabs(cell_top_class(*c) + p.measured_top_step - cell_top_class(p)) +
         iabs(cell_bottom_class(*c) + p.measured_bottom_step - cell_bottom_class(p));
}

int cell_next_error(PpSession *, LineRecord *line) {
  const LineCell *c = cur_cell(line);
  if (c == nullptr || line->cur + 1 >= cells_of(line) || is_separator(line->cells[line->cur + 1])) return -1;
  const LineCell &n = line->cells[line->cur + 1];
  return iabs(cell_top_class(n) + c->measured_top_step - cell_top_class(*c)) +
         iabs(cell_bottom_class(n) + c->measured_bottom_step - cell_bottom_class(*c));
}

int cell_try_degree(PpSession *s, LineEntry *entry, LineRecord *line, int tally) {
  return try_degree(s, entry, line, tally, cell_prev_error);
}

int cell_try_degree_b(PpSession *s, LineEntry *entry, LineRecord *line, int tally) {
  return try_degree(s, entry, line, tally, cell_next_error);
}

void cell_try_comma_apostrophe(PpSession *s, LineRecord *line) {  // note 2
  LineCell *c = cur_cell(line);
  if (c == nullptr || line->cur < 2) return;
  const int length = ustr_len(c->text);
  if (length == 0 || (c->text[length - 1] != 39 && c->text[length - 1] != 44)) return;
  const int16_t cur = line->cur;
  // 1.
  line_read_boxes(s, line);
  line_word_extents(line);
  cell_norm_stats(line, cur - 1);
  cell_norm_stats(line, cur);
  line->cur = static_cast<int16_t>(cur - 1);
  cell_measure_next(s, line);
  // 2.
  const int n = own_geometry(s);
  cell_decide(s, line, n, 0);
  line->cur = cur;
  uint16_t kept[PP_CELL_TEXT];
  text_copy(kept, c->text);
  const int a = cell_prev_error(s, line);
  // 3.
  c->text[length - 1] = c->text[length - 1] == 39 ? 44 : 39;
  cell_decide(s, line, n, 0);
  const int b = cell_prev_error(s, line);
  if (b >= a) text_copy(c->text, kept);
  // 4.
  line->cur = cur;
}

int list_choose_comma_apostrophe(PpSession *s, CandidateList *l, int *index) {
  if (l == nullptr || index == nullptr) return 0;
  const int a = cand_punct_tally(s, l, 44), b = cand_punct_tally(s, l, 39);
  if (a == 0 && b == 0) return 0;
  static const uint16_t kApostrophe[] = {39, 0}, kComma[] = {44, 0};
  const int ia = cand_find(s, l, kApostrophe), ic = cand_find(s, l, kComma);
  const int limit = cand_score(l, 0) + param_b(s, 20);
  if (b < a && ic != 0) {
    if (cand_score(l, ic - 1) < limit) {
      *index = ic - 1;
      return 1;
    }
  } else if (a < b && ia != 0) {
    if (cand_score(l, ia - 1) < limit) {
      *index = ia - 1;
      return 1;
    }
  }
  return 0;
}

void cells_check_scaled_size(PpSession *s, LineRecord *line, CandidateList *list, CandidateList *next_list,
                             const CellReading *reading, const CellReading *next_reading, int alt, int next_alt) {
  LineCell *c = cur_cell(line);
  if (c == nullptr) return;
  bool changed = false;
  auto check = [&](int i, CandidateList *l, const CellReading *rd, int a) {
    LineCell *cell = cell_at(line, i);
    if (cell == nullptr || l == nullptr || rd == nullptr || (rd->flags & 0x8000) == 0) return;
    const int v = cand_value_scaled(l, a);
    cell->second_scaled_value = static_cast<uint16_t>(v);
    // A value of 0 is an alternative the shape holds no height for: the box stays as measured.
    if (v > 0 && v < cell->shape_height) {
      cell_norm_stats(line, i);
      changed = true;
    }
  };
  check(line->cur, list, reading, alt);
  check(line->cur + 1, next_list, next_reading, next_alt);
  if (changed) cell_measure_next(s, line);
}

}  // extern "C"
