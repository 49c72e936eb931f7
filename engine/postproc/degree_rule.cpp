/*
 * degree_rule.cpp: the degree sign.
 *
 *   cell_rules_degree, cell_test_degree_sign, cell_neighbours_even, cell_as_big_as_digit,
 *   cell_height_near, cell_make_degree
 *
 * Notes
 *  1. Between two neighbours the ring must follow a digit (or a ring) and come before C, F or c,
 *     and be clearly smaller than the cell before; at the end of a word it must follow a digit,
 *     N, O or n. Votes for and against the degree sign come from how high the ring stands and
 *     how small it is; at least two votes and more for than against make it a degree sign.
 *  2. Outside interactive learning the position classes of the line are asked too (the degree
 *     sign, "o" and "O" each tried against the neighbour).
 *  3. A trailing full stop or comma after the ring is unlinked, so that "25°." is judged as the
 *     end of a word.
 */
#include "engine/postproc/degree_rule.h"

#include "engine/postproc/cell_geometry.h"
#include "engine/postproc/code_predicates.h"
#include "engine/postproc/letter_rules.h"
#include "engine/postproc/line_util.h"
#include "engine/postproc/position_pairs.h"

using namespace lineutil;

namespace {

int own_top(PpSession *s, uint16_t c) {
  const PpSessionRecord *r = rec_of(s);
  return r != nullptr && r->codes != nullptr && c < PP_CODES ? r->codes->top[c] & 0x0F : 0;
}

bool same_tops(PpSession *s, const uint16_t *t) {
  const int first = own_top(s, t[0]);
  for (; *t != 0; ++t)
    if (own_top(s, *t) != first) return false;
  return true;
}

void decide_degree(LineRecord *line, LineCell &c) {
  c.decided_code = 176;
  c.flags2 &= ~(3u << 16);
  line->decided_mark = 1;
}

bool round_first(uint16_t c) { return c == 48 || c == 79 || c == 111; }

}  // namespace

extern "C" {

void cell_make_degree(PpSession *s, LineRecord *line, int allowed_only) {
  LineCell *c = cur_cell(line);
  if (c == nullptr) return;
  if (allowed_only == 0 || allowed(s, 176)) {
    c->text[0] = 176;
    cand_punct_tally_add(s, list_of(*c), 176, 1);
    decide_degree(line, *c);
  }
  if (cell_kind(*c) == 8) cell_set_kind(*c, 4);
  else if (cell_kind(*c) == 2) cell_set_kind(*c, 3);
}

int cell_height_near(PpSession *, const LineCell *cell, int a, int b) {
  if (cell == nullptr || (a == 0 && b == 0)) return 0;
  const int c = cell->cell_height;
  if (a != 0 && iabs(c - a) <= 2) return 1;
  if (b != 0 && (c >= b || (c * 100 + b / 2) / b > 60)) return 1;
  return 0;
}

int cell_as_big_as_digit(PpSession *s, const LineCell *n, const LineCell *cell) {
  if (n == nullptr || n->text[0] == 0 || n->text[1] != 0) return 0;
  switch (n->text[0]) {
    case 48: case 49: return cell_height_near(s, cell, n->cell_height, 0);
    case 51: case 53: case 57: return cell_height_near(s, cell, 0, n->cell_height);
    default: return 0;
  }
}

int cell_neighbours_even(PpSession *s, LineRecord *line) {  // note 3
  if (line == nullptr) return 0;
  const LineCell *p = line->previous_cell;
  const LineCell *n = line->next_cell;
  // 1.
  if (p != nullptr && n != nullptr && p->text[0] != 0 && p->text[1] == 0 && n->text[0] != 0 && n->text[1] == 0 &&
      n->text[0] != 46 && n->text[0] != 44)
    return 1;
  // 2.
  int r = 0;
  if (p != nullptr) {
    if (ustr_len(p->text) >= 2) {
      if (!same_tops(s, p->text)) return 0;
      r = 1;
    } else if (n == nullptr) {
      r = 1;
    }
  }
  if (n != nullptr && (text_is(n->text, {46}) || text_is(n->text, {44}))) {
    line->next_cell = nullptr;
    n = nullptr;
    r = 1;
  }
  // 3.
  if (n != nullptr && ustr_len(n->text) >= 2) return same_tops(s, n->text) ? 1 : 0;
  return r;
}

int cell_test_degree_sign(PpSession *s, LineEntry *entry, LineCell *cell, LineRecord *line, int, int *keep_open) {  // note 1
  const PpSessionRecord *r = rec_of(s);
  if (keep_open != nullptr) *keep_open = 0;
  if (r == nullptr || cell == nullptr || line == nullptr) return 0;
  int keep = 0;
  // 1.
  if (cell_link_neighbours(s, line) == 0) return 0;
  const int tol = tol_of(s);
  const int h = cell->cell_height;
  int yes = 0, no = 0;
  // 2. Between two neighbours.
  if (cell_neighbours_even(s, line) == 1 && line->previous_cell != nullptr && line->next_cell != nullptr &&
      !is_separator(*line->previous_cell) && !is_separator(*line->next_cell)) {
    const LineCell &p = *line->previous_cell;
    const LineCell &n = *line->next_cell;
    if (h > (p.cell_height + 1) / 2 && h > (n.cell_height + 1) / 2) {
      if (cell_as_big_as_digit(s, &p, cell) != 0) keep = 1;
      if (keep_open != nullptr) *keep_open = keep;
      return 0;
    }
    const uint16_t nf = n.text[0], pf = p.text[0];
    if (!((nf == 67 || nf == 70 || nf == 99) && (is_digit(s, pf) || pf == 79 || pf == 111))) return 0;
    if (h >= p.cell_height - tol) return 0;
    yes = 1;
    if (cell->bottom_offset - p.bottom_offset > tol) yes = 2;
    else no = 1;
    const int e = cell->top_relative - p.top_relative;
    if (e < 0 || e <= tol) ++yes;
    else ++no;
    if (h < p.top_relative / 3) ++yes;
  }
  // 3. At the end of a word.
  if (line->previous_cell != nullptr && !is_separator(*line->previous_cell) && line->next_cell == nullptr &&
      cell_neighbours_even(s, line) == 1) {
    const LineCell &p = *line->previous_cell;
    if (ustr_only_symbols(s, p.text) != 0) return 0;
    const int dh = cell->bottom_offset - p.bottom_offset;
    if (is_lower(s, p.text[0])) {
      if (h >= 2 * p.cell_height / 3 || dh < p.cell_height / 2) return 0;
    } else if (is_upper(s, p.text[0])) {
      if (h >= p.cell_height / 2 || dh < p.cell_height / 3) return 0;
    }
    const uint16_t last = static_cast<uint16_t>(ustr_last_code(s, p.text));
    const bool ok = r->learning_mode != 0 ? (last == 78 || last == 110)
                                          : (is_digit(s, last) || last == 78 || last == 79 || last == 110);
    if (!ok) return 0;
    if (h >= p.cell_height - tol) return 0;
    const int g = p.cell_height - tol;
    if (g > 0 && (h * 128 + g / 2) / g >= 100 && p.top_relative - cell->top_relative <= tol / 2) keep = 1;
    ++yes;
    if (dh > tol) ++yes;
    else ++no;
    const int e = cell->top_relative - p.top_relative;
    if (e < 0 || e <= tol) ++yes;
    else ++no;
    if (h < p.top_relative / 3) ++yes;
  }
  // 4. Line context (note 2).
  if (r->learning_mode == 0) {
    const LineCell *p = line->previous_cell;
    const LineCell *n = line->next_cell;
    if (p != nullptr && ustr_only_symbols(s, p->text) == 0 && cell_try_degree(s, entry, line, 1) == 1 &&
        cell_as_big_as_digit(s, p, cell) == 0)
      decide_degree(line, *cell);
    if (n != nullptr && ustr_only_symbols(s, n->text) == 0 && cell_try_degree_b(s, entry, line, 1) == 1)
      decide_degree(line, *cell);
  }
  // 5.
  if (keep_open != nullptr) *keep_open = keep;
  if (yes <= no) return 0;
  if (yes < 2) {
    if (keep_open != nullptr) *keep_open = 0;
    return 0;
  }
  if (keep != 0) return 0;
  cell->flags2 = (cell->flags2 & ~(3u << 18)) | (1u << 18);
  return 1;
}

int cell_rules_degree(PpSession *s, LineEntry *entry, LineRecord *line, int *keep_open) {
  if (keep_open != nullptr) *keep_open = 0;
  LineCell *c = cur_cell(line);
  if (c == nullptr) return 0;
  const uint16_t first = c->text[0];
  // 2.
  if ((round_first(first) || first == 176) && allowed(s, 176)) {
    if (cell_test_degree_sign(s, entry, c, line, 176, keep_open) == 1) {
      cell_make_degree(s, line, 1);
      return 1;
    }
  }
  // 3.
  if (first == 176) return 0;
  // 4. A raised ring after N or a digit.
  const int t_index = cell_reference(line, REF_TALL, 6);
  if (t_index < 0 || !round_first(first) || line->cur == 0) return 0;
  const LineCell &t = line->cells[t_index];
  const uint16_t *prev = line->cells[line->cur - 1].text;
  if (prev[0] == 0) return 0;
  const uint16_t last = static_cast<uint16_t>(ustr_last_code(s, prev));
  if (!(last == 78 || is_digit(s, last))) return 0;
  const int tol = tol_of(s);
  if (!(c->cell_height < 2 * t.cell_height / 3 && c->top_relative - t.top_relative < 3 * tol / 2 &&
        c->bottom_offset > t.bottom_offset + tol))
    return 0;
  const bool keep = keep_open != nullptr && *keep_open != 0;
  if (!keep) {
    cell_make_degree(s, line, 1);
  } else if (cell_kind(*c) == 8) {
    cell_set_kind(*c, 4);
  } else if (cell_kind(*c) == 2) {
    cell_set_kind(*c, 3);
  }
  return 1;
}

}  // extern "C"
