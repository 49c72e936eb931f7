/*
 * cell_marks.cpp: raised and lowered characters next to a neighbour, and the degree pass of a
 * decided line.
 *
 *   cell_position_marks, cell_mark_raised_lowered, line_fix_degree, degree_too_large
 *
 * Notes
 *  1. Raised and lowered: a one-code cell is compared with the neighbour that the backward
 *     context walk settles on (a digit or letter reading before it). Only a neighbour of normal
 *     letter depth (its lowest bottom class is that of "a") that is clearly taller than the cell
 *     counts: taller by more than half the size tolerance when the neighbour is an x-height form
 *     and the cell is not, else by more than one and a half tolerances. The cell is lowered when
 *     its top lies in the neighbour's lower half and its bottom below the neighbour's bottom, and
 *     raised when its bottom lies above the neighbour's middle and its top not below the
 *     neighbour's top. The marks are the cell's link kind (second cell flags 0x40000 raised,
 *     0x80000 lowered); the line entry's decision flags take 0x40 or 0x80 so that the line's
 *     neighbour links are mended around such cells before the cell dispatch.
 *  2. The measures compared are those of the loaded line in 128ths of the word (tops, heights and
 *     bottom offsets after line_norm_stats).
 *  3. Degree pass (lines whose layout flags have 0x400): a round cell whose shape the page has
 *     already read as the degree sign, and whose dictionary cell tries the degree sign first,
 *     becomes "°" when that reading fits the previous cell better than "o" and "O" (or, failing
 *     that, the next cell), unless it is as large as a digit: about the value of the last "1"
 *     (within 2), or more than 60 % of the value of the last "3" or "9", or larger. The values are
 *     the cells' scaled values; a value of 0 or below was never taken, so such a digit sets no
 *     limit. The pass tests without tallying: it runs again at every decision of the line.
 */
#include <cstdint>

#include "engine/lexicon/lex_cells.h"
#include "engine/postproc/cand.h"
#include "engine/postproc/cell_geometry.h"
#include "engine/postproc/code_predicates.h"
#include "engine/postproc/line_context.h"
#include "engine/postproc/line_decisions.h"
#include "engine/postproc/line_deps.h"
#include "engine/postproc/line_util.h"
#include "engine/postproc/pp_passes.h"

using namespace lineutil;

namespace {

constexpr uint32_t kRaised = 0x40000, kLowered = 0x80000;
constexpr uint32_t kLineRaised = 0x40, kLineLowered = 0x80;
constexpr uint16_t kDegree = 176;

bool one_code(const uint16_t *t) { return t != nullptr && t[0] != 0 && t[1] == 0; }

// The dictionary cell's first alternative to try reads the degree sign. The line's copy decides
// when it has a trial list; otherwise the shape's own cell.
bool tries_degree_first(PpSession *s, LineRecord *rec, int i) {
  const LexCell *cell = lexcell_at(rec, i);
  if (cell == nullptr || cell->trial_len == 0) cell = lexcell_of(s, rec->cells[i].entry);
  if (cell == nullptr || cell->trial_len == 0) return false;
  const LexAlternative &a = cell->alt[cell->trial[0] & 7];
  return a.codes[0] == kDegree && a.codes[1] == 0;
}

// The current cell against the neighbour n (note 1).
void cell_mark_raised_lowered(PpSession *s, LineRecord *rec, LineEntry *entry, const LineCell *n) {
  LineCell *c = cur_cell(rec);
  if (c == nullptr || n == nullptr) return;
  const int g = entry_geometry(s, entry);
  const int u = tol_of(s);
  const int a = text_min_posclass(s, n->text, 0, g);
  const int b = posclass_top(s, g, 65);
  const int own = text_min_posclass(s, c->text, 0, g);
  const int margin = a > b + 1 && own <= b + 1 ? u / 2 : 3 * u / 2;
  if (line_posclass_like_a(s, entry, n->text) == 0 || n->cell_height - c->cell_height <= margin) return;
  if (c->top_relative >= n->top_relative + n->cell_height / 2 && c->bottom_offset + u / 2 < n->bottom_offset) {
    c->flags2 = (c->flags2 | kLowered) & ~kRaised;
    if (entry != nullptr) entry->decision_flags |= kLineLowered;
  } else if (c->bottom_offset >= n->bottom_offset + n->cell_height / 2 && n->top_relative >= c->top_relative) {
    c->flags2 = (c->flags2 | kRaised) & ~kLowered;
    if (entry != nullptr) entry->decision_flags |= kLineRaised;
  }
}

// The cell is as large as a digit (note 3): a is the last "1", b the last "3" or "9" (0 none).
bool degree_too_large(const LineCell &cell, int a, int b) {
  const int v = cell.scaled_value;
  if (a > 0 && iabs(v - a) <= 2) return true;
  return b > 0 && (v >= b || (b / 2 + v * 100) / b > 60);
}

}  // namespace

extern "C" {

void cell_position_marks(PpSession *s, LineRecord *rec, LineEntry *entry) {
  if (s == nullptr || rec == nullptr) return;
  const int16_t saved = rec->cur;
  for (int i = 0; i < cells_of(rec); ++i) {
    LineCell &c = rec->cells[i];
    if (is_separator(c) || !one_code(c.text)) continue;
    rec->cur = static_cast<int16_t>(i);
    cell_link_neighbours(s, rec);
    if (rec->previous_cell == nullptr) continue;
    const int m = line_match_back(s, rec, i);
    if (m == 1 || m == 8) cell_mark_raised_lowered(s, rec, entry, rec->previous_cell);
  }
  rec->cur = saved;
}

void line_fix_degree(PpSession *s, LineEntry *entry, LineRecord *rec) {  // note 3
  if (s == nullptr || entry == nullptr || rec == nullptr || (entry->layout_flags & 0x400u) == 0) return;
  const int n = cells_of(rec);
  const int16_t saved = rec->cur;
  int a = 0, b = 0;
  for (int i = 0; i < n; ++i) {
    LineCell &c = rec->cells[i];
    if (is_separator(c)) continue;
    if (text_is(c.text, {49})) a = c.scaled_value;
    if (text_is(c.text, {51}) || text_is(c.text, {57})) b = c.scaled_value;
    CandidateList *l = list_of(c);
    if (l == nullptr || cand_punct_tally(s, l, kDegree) == 0 || !tries_degree_first(s, rec, i)) continue;
    rec->cur = static_cast<int16_t>(i);
    const bool fits = (i > 0 && cell_try_degree(s, entry, rec, 0) == 1) ||
                      (i + 1 < n && cell_try_degree_b(s, entry, rec, 0) == 1);
    if (fits && !degree_too_large(c, a, b)) c.text[0] = kDegree;
  }
  rec->cur = saved;
}

}  // extern "C"
