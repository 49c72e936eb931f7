/*
 * position_fit.cpp: fitting same-shape cells to the measured steps, pair readings and errors.
 *
 *   line_fit_cells, cell_fit_step, cell_fit_twin, cell_to_twin, line_mark_case_cells,
 *   line_vote_case_cell, cell_fit_pair, cell_best_split, pair_reading_diff, step_sign,
 *   cell_prev_pair_error, cell_next_pair_error, cell_error_with_next, cell_error_with_prev,
 *   cell_alts_next_errors, cell_alts_prev_errors, cell_score_alts_next, cell_score_alts_prev,
 *   cell_measure_next, text_to_twins, text_min_top_twinned, text_min_bottom_twinned,
 *   texts_same_bottom_class, text_mixed_case_word
 *
 * Notes
 *  1. The fit walks the word run from the anchor cell outward, first toward the start, then
 *     toward the end. Each twin-capable cell p is compared with the last accepted cell s: the
 *     error of p's reading is |B(p) + m - B(s)| + |A(p) + f - A(s)| (classes A top, B bottom; f
 *     and m the measured top and bottom steps from s to p); the twin reading has its own error.
 *     The better reading stays; an accepted cell becomes the next anchor.
 *  2. Two cells with the same bottom class ("o" beside "x") are put on one baseline before they
 *     are compared, when option 15 asks for it; the shift is undone when p keeps its reading.
 *  3. Pair readings: 0 as read, 1 the first cell twinned, 2 the second twinned, 3 both. Two
 *     letters of one case whose classes differ by one count as level.
 */
#include "engine/postproc/position_fit.h"

#include "engine/postproc/anchor_choice.h"
#include "engine/postproc/case_resolution.h"
#include "engine/postproc/code_predicates.h"
#include "engine/postproc/line_decisions.h"
#include "engine/postproc/line_prep.h"
#include "engine/postproc/line_util.h"

using namespace lineutil;

namespace {

// Decides, for letters whose capital and small forms share a shape, which form fits the measured
// height and baseline steps between neighbouring cells. The run fit marks likely anchors, chooses
// one and walks outward from it, and each accepted cell becomes the anchor for the next. The pair
// functions instead try four twinned and untwinned readings of two adjacent cells, and the error
// functions rate a cell or its alternatives against a neighbour. They share state through the line
// record: the current index, the anchor index, the two scratch texts and the neighbour links.
// Steps are stored on the first cell of a pair, so they must be measured before marking or pair
// scoring.
constexpr uint32_t kAnchor = 1u << 31;

int own_geometry(PpSession *s) {
  const PpSessionRecord *r = rec_of(s);
  return r != nullptr ? r->geometry_count : 0;
}

void take_classes(PpSession *s, LineCell &c, int g) {
  cell_put_classes(c, text_min_posclass(s, c.text, 0, g), text_min_posclass(s, c.text, 1, g));
}

// Whether text t is twinned in a pair reading: not for a fixed cell or a cell a rule settled.
bool may_twin(const LineCell &c) { return !cell_fixed(c) && (c.word_flags & 0x2000) == 0; }

// Writes one of the four readings into the line's scratch texts and leaves the cells alone. A cell
// that may not twin is copied as it stands, so if the first cell is fixed, readings 0 and 1 give
// the same texts.
void build_reading(PpSession *s, LineRecord *line, int reading) {
  LineCell &c = line->cells[line->cur];
  LineCell &n = line->cells[line->cur + 1];
  text_copy(line->text_a, c.text);
  text_copy(line->text_b, n.text);
  if ((reading == 1 || reading == 3) && may_twin(c)) text_to_twins(s, line->text_a);
  if ((reading == 2 || reading == 3) && may_twin(n)) text_to_twins(s, line->text_b);
}

// Copies the scratch texts back into both cells and derives their classes again from the new
// letters. It applies whatever was built last, so the chosen reading must be rebuilt just before
// this call.
void apply_reading(PpSession *s, LineRecord *line, int g) {
  LineCell &c = line->cells[line->cur];
  LineCell &n = line->cells[line->cur + 1];
  text_copy(c.text, line->text_a);
  text_copy(n.text, line->text_b);
  take_classes(s, c, g);
  take_classes(s, n, g);
}

bool has_pair(const LineRecord *line) {
  const int n = cells_of(line);
  return line != nullptr && line->cur >= 0 && line->cur + 1 < n;
}

// w is the sign of the measured top step; as, ap and d are the top classes of the anchor, the cell
// and its twin. A twin stepping in the measured direction wins at once. Otherwise distances are
// compared only when no step was measured or both readings step the same way, and equality favours
// the twin. With w = -1, as = 2, ap = 4, d = 1 the twin steps the wrong way and the answer is
// false.
bool twin_top_closer(int w, int as, int ap, int d) {
  if (w == sign_of(as - d)) return true;
  if (w == 0 || sign_of(as - d) == sign_of(as - ap)) return iabs(as - ap) >= iabs(as - d);
  return false;
}

// A small capital beside a small letter made small by the shape's own height.
bool cell_lower_by_height(PpSession *s, LineCell &sc, LineCell &p, int g) {
  if ((p.flags & 0x08) == 0 || (sc.flags & 0x08) != 0) return false;
  if (!ustr_all_lower(s, sc.text) || !ustr_all_upper(s, p.text) || sc.text[0] == 0 || p.text[0] == 0) return false;
  CandidateList *ls = list_of(sc);
  CandidateList *lp = list_of(p);
  if (ls == nullptr || lp == nullptr) return false;
  const int h = cand_height(ls);
  const int v = cand_value_scaled(lp, p.chosen_alternative);
  // Guards the division below. With h = 40 and v = 36 the shortfall is 4 * 255 / 40 = 25, so p is
  // twinned only if the parameter is above 25; a value larger than h passes outright.
  if (h == 0) return false;
  if (h - v < 0 || (h - v) * 255 / h < param_a(s, 1)) {
    cell_to_twin(s, &p, g);
    if (!ustr_all_lower(s, p.text)) cell_to_twin(s, &p, g);
    return true;
  }
  return false;
}

// The error of the neighbour pair ending at cell i (steps of cell i), zeroed parts as the
// previous-pair error asks.
int prev_pair_error_of(const LineCell &p) {
  // A part counts as zero when its error is smaller than both the measured and the expected step,
  // meaning same direction and similar size. Measured 10 against expected 8 gives 2, which is
  // dropped; 10 against 4 gives 6, which is not below 4 and stays.
  int g = iabs(p.measured_top_step - p.expected_top_step);
  if (g < iabs(p.measured_top_step) && g < iabs(p.expected_top_step)) g = 0;
  const int h = iabs(p.measured_bottom_step - p.expected_bottom_step);
  if (h < iabs(p.measured_bottom_step) && h < iabs(p.expected_bottom_step)) return g;
  return g + h;
}

// Puts each alternative's string into the current cell in turn and records the error that the
// callback computes for it. An answer of 0 means no record was written, so callers must test it
// before reading the array.
template <typename ErrorFn>
int alts_errors(PpSession *s, LineEntry *entry, LineRecord *line, AltTryRecord *records, bool next, ErrorFn error) {
  LineCell *c = cur_cell(line);
  if (c == nullptr || records == nullptr || cell_link_neighbours(s, line) == 0) return 0;
  if ((next ? line->next_cell : line->previous_cell) == nullptr) return 0;
  CandidateList *l = list_of(*c);
  if (l == nullptr) return 0;
  uint16_t kept[PP_CELL_TEXT];
  text_copy(kept, c->text);
  // The cap matches the size of the callers' record arrays; they pass the same bounded count on to
  // the normalising step.
  const int count = std::min(cand_count(l), static_cast<int>(CAND_MAX_ALTERNATIVES));
  for (int k = 0; k < count; ++k) {
    text_copy(c->text, cand_alt_string_quiet(s, l, k));
    AltTryRecord &rec = records[k];
    rec = AltTryRecord{};
    rec.score = error(s, entry, line);
    rec.alternative = static_cast<uint16_t>(k);
  }
  // The callback reads the cell's text, so the trial strings had to be written into the cell
  // itself; the text from before the trials goes back here.
  text_copy(c->text, kept);
  return 1;
}

}  // namespace

extern "C" {

// Integer division truncates toward zero, so differences from -14 to 14 count as level: 114
// against 100 gives 0, 115 against 100 gives 1, and 85 against 100 gives -1.
int step_sign(int a, int b) { return sign_of((a - b) / 15); }

/* ---- twin readings ---- */

void text_to_twins(PpSession *s, uint16_t *t) {
  // Works in place and keeps the length: a character without an allowed twin stays as it is, and a
  // null text is left alone.
  for (; t != nullptr && *t != 0; ++t) {
    const uint16_t w = allowed_twin(s, *t);
    if (w != 0) *t = w;
  }
}

// Twins a local copy, so the fit can ask what class the twin would have before committing the cell
// to it.
int text_min_top_twinned(PpSession *s, const uint16_t *t, int g) {
  uint16_t twins[PP_CELL_TEXT];
  text_copy(twins, t);
  text_to_twins(s, twins);
  return text_min_posclass(s, twins, 0, g);
}

int text_min_bottom_twinned(PpSession *s, const uint16_t *t, int g) {
  uint16_t twins[PP_CELL_TEXT];
  text_copy(twins, t);
  text_to_twins(s, twins);
  return text_min_posclass(s, twins, 1, g);
}

int texts_same_bottom_class(PpSession *s, const uint16_t *a, const uint16_t *b, int g) {
  // An empty or null text has nothing to contradict the other, so it counts as the same class.
  if (a == nullptr || b == nullptr || a[0] == 0 || b[0] == 0) return 1;
  for (uint16_t first : {a[0], b[0]}) {
    const uint16_t f = lower_of(s, first);
    // A text starting with one of these three letters, in either case, is never treated as level,
    // whatever its class says.
    if (f == 1076 || f == 1081 || f == 1094) return 0;
  }
  const int la = ustr_len(a), lb = ustr_len(b);
  for (int i = 0; i < std::max(la, lb); ++i) {
    // The shorter text is filled out with its own first character, so "ab" against "x" compares a
    // with x and then b with x.
    const uint16_t x = i < la ? a[i] : a[0];
    const uint16_t y = i < lb ? b[i] : b[0];
    if (posclass_bottom(s, g, x) != posclass_bottom(s, g, y)) return 0;
  }
  return 1;
}

// Answers 1 only if every character has an allowed twin and both cases occur. "aB" qualifies, "AB"
// does not, and one character without a twin rules the word out.
int text_mixed_case_word(PpSession *s, const uint16_t *t) {
  if (ustr_len(t) < 2) return 0;
  bool upper = false, lower = false;
  for (; *t != 0; ++t) {
    if (allowed_twin(s, *t) == 0) return 0;
    upper = upper || is_upper(s, *t);
    lower = lower || is_lower(s, *t);
  }
  return upper && lower ? 1 : 0;
}

// Changes the text first and then refreshes the word flags that depend on it. The geometry
// argument is unused, so a caller that needs particular classes stores them itself with
// cell_put_classes.
void cell_to_twin(PpSession *s, LineCell *cell, int) {
  if (cell == nullptr) return;
  text_to_twins(s, cell->text);
  cell_word_flags(s, cell);
}

// Adds weight to the selected alternative of the cell's shape: capitals go to one counter, small
// letters to the other, and mixed or caseless text to neither. It reads the current text, so a
// cell must be twinned before it votes.
void line_vote_case_cell(PpSession *s, LineRecord *line) {
  const PpSessionRecord *r = rec_of(s);
  LineCell *c = cur_cell(line);
  if (r == nullptr || c == nullptr || is_separator(*c)) return;
  if ((line->line_flags & 0x08) != 0 || (r->flags & PPF_FALLBACK_LEXICON) != 0 || r->cyrillic_option != 0) return;
  if (!cell_twin(*c) && r->language == 30) return;
  int upper = 0, lower = 0;
  text_count_case(s, c->text, &upper, &lower);
  CandidateList *l = cand_get(c->entry);
  if (l == nullptr) return;
  // The weight is the three-bit field at bits 6 to 8 of the line flags, so it ranges from 0 to 7.
  const int weight = static_cast<int>((line->line_flags >> 6) & 7);
  if (upper > 0 && lower == 0) altrow_w32_selected_add(s, l, weight);
  else if (upper == 0 && lower > 0) altrow_w24_selected_add(s, l, weight);
}

/* ---- the fit (note 1) ---- */

int cell_fit_twin(PpSession *s, LineRecord *line, int g) {
  // Answers 1 when the current cell is accepted and may serve as the next anchor, 0 when it may
  // not. An answer of 0 does not mean the text is unchanged, as some paths twin the cell and still
  // refuse it as an anchor.
  LineCell *pp = cur_cell(line);
  LineCell *sp = cell_at(line, line != nullptr ? line->anchor : -1);
  const PpSessionRecord *r = rec_of(s);
  if (pp == nullptr || sp == nullptr || r == nullptr) return 0;
  LineCell &p = *pp;
  LineCell &sc = *sp;
  // 1.
  if (cell_fixed(p) || text_mixed_case_word(s, p.text) != 0) return 0;
  // A rule has already settled this cell, so it is accepted as an anchor without being measured.
  if ((p.word_flags & 0x2000) != 0) return 1;
  // 2. Tops kept; an accented capital beside a caron letter may share the smaller top.
  const int16_t s_top = sc.top_relative, p_top = p.top_relative;
  // The tops were saved before this call because it may change both cells; finish puts them back
  // on every later return. Where undo is needed it must run before finish, since undo restores the
  // top as it was after sharing and finish restores the original.
  int shared = 0;
  cells_share_top(s, &sc, &p, &shared);
  auto finish = [&](int answer) {
    if (shared != 0) {
      sc.top_relative = s_top;
      p.top_relative = p_top;
    }
    return answer;
  };
  // 3. Bottom alignment (note 2); "undo" puts p back.
  bool aligned = false;
  int16_t p_bottom = p.bottom_offset, p_top_before_align = p.top_relative;
  if (r->option15 != 0 && texts_same_bottom_class(s, sc.text, p.text, g) != 0) {
    const int d = sc.bottom_offset - p.bottom_offset;
    // Moving the bottom by d moves the top by the opposite amount, and the shift is skipped if the
    // top would go negative. With bottoms 12 and 10, d is 2: p's bottom becomes 12 and a top of 30
    // becomes 28.
    if (d != 0 && p.top_relative - d >= 0) {
      p.bottom_offset = sc.bottom_offset;
      p.top_relative = static_cast<int16_t>(p.top_relative - d);
      aligned = true;
    }
  }
  auto undo = [&]() {
    if (aligned) {
      p.bottom_offset = p_bottom;
      p.top_relative = p_top_before_align;
      aligned = false;
    }
  };
  // 4 - 6.
  const int f = measure_step(s, sc.top_relative, p.top_relative);
  const int div = param_a(s, 1);
  // A second estimate of the top step, in units of the parameter; a zero parameter gives 0 instead
  // of a division by zero.
  const int q = div != 0 ? (sc.top_relative - p.top_relative) / div : 0;
  const int m = measure_step(s, sc.bottom_offset, p.bottom_offset);
  const int as = cell_top_class(sc), bs = cell_bottom_class(sc);
  const int ap = cell_top_class(p), bp = cell_bottom_class(p);
  const bool t_flag = text_has(sc.text, 116) && sc.top_relative <= p.top_relative && as <= ap;
  // The error of the reading as it stands. With as = 3, ap = 1, f = 2 and level bottoms it is |1 +
  // 2 - 3| = 0, while a twin of top class 3 would score 2, so the reading stays.
  const int u = iabs(bp + m - bs) + iabs(ap + f - as);
  const int w = sign_of(f), v = sign_of(m);
  const int d_top = text_min_top_twinned(s, p.text, g);
  const int e_bottom = text_min_bottom_twinned(s, p.text, g);
  auto take_twin = [&](int top, int bottom) {
    cell_put_classes(p, top, bottom);
    cell_to_twin(s, &p, g);
  };

  if (w != 0 || v != 0) {
    // 7.
    const int j = iabs(e_bottom + m - bs) + iabs(d_top + f - as);
    // The present reading is kept only if it beats the twin and both step directions agree with
    // its classes. If it wins on error but a direction disagrees, control falls through to the
    // refusal at the end of this branch.
    if (w == sign_of(as - ap) && j > u && v == sign_of(bs - bp)) {
      undo();
      return finish(1);
    }
    bool tie_path = j == u;
    if (j < u) {
      // 7.2.1: a twin that is not clearly nearer the anchor's top is judged as a tie.
      if (!twin_top_closer(w, as, ap, d_top) && iabs(d_top - as + q) >= iabs(ap - as + q) && line->cur != 0) {
        const bool y_like = text_is(p.text, {'y'}) || text_is(p.text, {'Y'}) || m == 0;
        if (w <= 1 && f <= 1 && j <= 1 && y_like) {
          // With j = 1, a single "y" of error 2 becomes a tie, since 2 <= j + 1; with error 3 it
          // does not, and the twin goes ahead.
          if ((ustr_len(p.text) > 1 || u <= j + 1) && u <= 5) tie_path = true;
        } else if (u <= 5) {
          tie_path = true;
        }
      }
      if (!tie_path) {
        // 7.2.2
        if (p.text[0] == 'y' && sc.text[0] == 't' && iabs(bp + m - bs) < iabs(e_bottom + m - bs)) return finish(0);
        // 7.2.3
        if (text_has(sc.text, 116) && t_flag && sc.top_relative - p.top_relative < 1 && as - d_top >= 0) {
          undo();
          return finish(1);
        }
        // 7.2.4
        take_twin(d_top, e_bottom);
        // The vote comes after the twinning because it counts the case of the new text, and it is
        // cast only when the bottom step also points the way the twin's class does.
        if (v == sign_of(bs - e_bottom)) line_vote_case_cell(s, line);
        undo();
        return finish(1);
      }
    }
    if (tie_path) {
      // 7.3
      if (cell_lower_by_height(s, sc, p, g)) return finish(0);
      if (r->option15 == 0 && !t_flag) {
        // The tie is broken by the coarse step q, and the twin must be strictly nearer. With as =
        // 3 and q = -1, a twin of class 4 gives 0 and an own class of 2 gives 2, so the twin is
        // taken.
        if (iabs(d_top + q - as) >= iabs(ap + q - as)) return finish(0);
        if (text_is(p.text, {'p'}) && is_lower(s, sc.text[0]) && q < 0) {
          undo();
          return finish(1);
        }
        take_twin(d_top, e_bottom);
      } else if (cell_twin_by_neighbour(s, line, g) != 0) {
        cell_put_classes(p, d_top, e_bottom);
      } else if (r->option15 == 0) {
        return finish(0);
      }
      undo();
      return finish(1);
    }
    return finish(0);
  }
  // 8. No step measured.
  if (t_flag || (ap == as && bp == bs)) {
    undo();
    return finish(1);
  }
  if (iabs(m + e_bottom - bs) + iabs(f + d_top - as) < u || d_top == as) {
    // With no step measured the two cells are level, so p takes the anchor's classes and not those
    // looked up for the twin.
    cell_put_classes(p, as, bs);
    cell_to_twin(s, &p, g);
    // The twin stays either way, but a twin whose bottom class is below the anchor's neither votes
    // nor becomes the next anchor.
    if (e_bottom >= bs) {
      line_vote_case_cell(s, line);
      undo();
      return finish(1);
    }
    undo();
    return finish(0);
  }
  return finish(0);
}

int cell_fit_step(PpSession *s, LineRecord *line, int g) {
  LineCell *c = cur_cell(line);
  if (c == nullptr || is_separator(*c)) return 0;
  // A fixed cell is never refitted; it becomes the anchor if it carries the anchor mark or flag
  // 0x04, and is otherwise passed over.
  if (cell_fixed(*c) && (cell_anchor(*c) || (c->flags & 0x04) != 0)) {
    line->anchor = line->cur;
    return 1;
  }
  if (cell_twin(*c) && cell_fit_twin(s, line, g) == 1) {
    line->anchor = line->cur;
    return 1;
  }
  return 0;
}

// Marks cells whose case agrees with the top steps between neighbours, for line_choose_anchor to
// use. The answer, 3 when the run already holds an anchor that has no twin and 4 otherwise, is
// handed to that function as its kind.
int line_mark_case_cells(PpSession *s, LineRecord *line) {
  const int n = cells_of(line);
  if (line == nullptr) return 4;
  const int from = std::clamp<int>(line->word_start, 0, n), to = std::clamp<int>(line->word_end, 0, n);
  for (int i = from; i < to; ++i)
    if (cell_anchor(line->cells[i]) && !cell_twin(line->cells[i])) return 3;
  int twins = 0;
  for (int i = from; i < to; ++i) {
    // One cell without a twin stops the marking for the whole run, and at least two twin cells are
    // needed.
    if (!cell_twin(line->cells[i])) return 4;
    ++twins;
  }
  if (twins < 2) return 4;
  for (int i = from; i + 1 < to; ++i) {
    LineCell &a = line->cells[i];
    LineCell &b = line->cells[i + 1];
    int up = 0, lo = 0;
    const bool b_letters = ustr_symbols_no_letter(s, b.text) == 0;
    // The sign of the step tells which cell of the pair is tested as small and which as capital. A
    // small letter on its expected side is marked and ends the search; a capital is marked and the
    // search goes on.
    if (a.measured_top_step < 0) {
      text_count_case(s, b.text, &up, &lo);
      if (b_letters && up < lo) {
        b.decision |= kAnchor;
        break;
      }
      text_count_case(s, a.text, &up, &lo);
      if (up > lo) a.decision |= kAnchor;
    } else if (a.measured_top_step > 0) {
      text_count_case(s, a.text, &up, &lo);
      if (b_letters && up < lo) {
        a.decision |= kAnchor;
        break;
      }
      text_count_case(s, b.text, &up, &lo);
      if (up > lo) b.decision |= kAnchor;
    }
  }
  return 4;
}

// Answers 7 when at least one cell was counted, by the anchor choice or by the walks, and 0
// otherwise. The run is word_start up to but not including word_end.
int line_fit_cells(PpSession *s, LineRecord *line, int g, LineCell **out, int option) {
  if (out != nullptr) *out = nullptr;
  if (line == nullptr || rec_of(s) == nullptr) return 0;
  int count = 0;
  const int k = line_mark_case_cells(s, line);
  const int d = line_choose_anchor(s, line, k, &count, g, option);
  line->anchor = static_cast<int16_t>(d);
  if (d < 0) return 0;
  const int n = cells_of(line);
  const int from = std::clamp<int>(line->word_start, 0, n), to = std::clamp<int>(line->word_end, 0, n);
  // Walks away from the anchor so that each cell is compared with the nearest accepted one. For a
  // run 2 to 7 with anchor 4 the order is 3, 2, then 5, 6.
  for (int i = std::min(d, to) - 1; i >= from; --i) {
    line->cur = static_cast<int16_t>(i);
    count += cell_fit_step(s, line, g);
  }
  // The first walk moved the anchor toward the start, so it is set back to the chosen cell before
  // the walk toward the end.
  line->anchor = static_cast<int16_t>(d);
  for (int i = std::max(d + 1, from); i < to; ++i) {
    line->cur = static_cast<int16_t>(i);
    count += cell_fit_step(s, line, g);
  }
  if (count > 0) return 7;
  // Nothing was accepted, so the start is moved past the end: a word_end of 7 gives a word_start
  // of 8.
  line->word_start = line->word_end + 1;
  return 0;
}

/* ---- pair readings (note 3) ---- */

int pair_reading_diff(PpSession *s, LineRecord *line, int reading, int kind, int g, int *diff) {
  // Answers the sign of the first cell's class minus the second's under the given reading, for
  // tops with kind 0 and bottoms with kind 1, and stores the plain difference. It overwrites the
  // scratch texts on each call.
  if (!has_pair(line)) {
    if (diff != nullptr) *diff = 0;
    return 0;
  }
  build_reading(s, line, reading);
  int x = text_min_posclass(s, line->text_a, kind, g);
  const int y = text_min_posclass(s, line->text_b, kind, g);
  const bool both_small = ustr_all_lower(s, line->text_a) && ustr_all_lower(s, line->text_b);
  const bool both_capital = ustr_all_upper(s, line->text_a) && ustr_all_upper(s, line->text_b);
  // Classes 3 and 2 count as level if both texts are small or both are capital; with one of each,
  // the difference of 1 stands.
  if ((both_small || both_capital) && iabs(x - y) == 1) x = y;
  const int d = x - y;
  if (diff != nullptr) *diff = d;
  return sign_of(d);
}

// Looks for a reading whose class steps have the same signs as the measured ones and applies it,
// answering 0 with the cells untouched if none is chosen. A nonzero keep_first examines all four
// readings instead of stopping at the second match.
int cell_fit_pair(PpSession *s, LineRecord *line, int g, int keep_first, int *count, int *state) {
  if (!has_pair(line) || state == nullptr) return 0;
  LineCell &c = line->cells[line->cur];
  LineCell &n = line->cells[line->cur + 1];
  if (!cell_twin(c) && !cell_twin(n)) return 0;
  // 1.
  const int sc = step_sign(c.top_relative, n.top_relative);
  const int sb = step_sign(c.bottom_offset, n.bottom_offset);
  if (sc == 0 && sb == 0 && keep_first == 0) return 0;
  // 2.
  const bool negative_on_entry = *state < 0;
  const int own = own_geometry(s);
  int first = -1, best = -1, best_error = 0x7FFF, qualifying = 0;
  bool stopped = false;
  for (int r = 0; r < 4; ++r) {
    if (!negative_on_entry) pair_reading_diff(s, line, r, 1, own, state);
    int diff = 0;
    const int l = pair_reading_diff(s, line, r, 1, g, &diff);
    const int tp = pair_reading_diff(s, line, r, 0, g, &diff);
    // The second alternative relaxes the bottom test: if the bottoms are level in the session's
    // own geometry, the bottom signs may differ by one while the tops must still match.
    const bool qualifies = (sc == tp && sb == l) || (!negative_on_entry && *state == 0 && sc == tp && iabs(sb - l) < 2);
    if (!qualifies) continue;
    // By now diff holds the top difference, because the second call overwrote the bottom one;
    // swapping the two calls would compare the wrong step.
    const int error = iabs(c.measured_top_step - diff);
    if (first < 0) first = r;
    if (error < best_error) {
      best_error = error;
      best = r;
    }
    ++qualifying;
    if (count != nullptr) ++*count;
    if (keep_first == 0 && qualifying == 2) {
      stopped = true;
      break;
    }
  }
  // 3.
  if (first < 0) return 0;
  // Two matching readings are ambiguous when both cells can twin, so nothing is changed. When only
  // one can, the first match is used.
  if (keep_first == 0 && stopped && cell_twin(c) == cell_twin(n)) return 0;
  // 4.
  int chosen = first;
  if (!negative_on_entry) {
    // The smallest top error counts only when all four readings match, which needs keep_first, as
    // the loop otherwise stops at two. The state is then computed again, since the loop left it at
    // the last reading tried.
    chosen = qualifying == 4 ? best : first;
    pair_reading_diff(s, line, chosen, 1, own, state);
  }
  build_reading(s, line, chosen);
  apply_reading(s, line, g);
  return 1;
}

// Applies the reading with the smallest combined top and bottom error, even on a tie. Errors 3, 1,
// 1, 4 choose reading 1, the lowest index, and set the tie flag.
int cell_best_split(PpSession *s, LineRecord *line, int g, int *tie) {
  if (tie != nullptr) *tie = 0;
  if (!has_pair(line)) return 0;
  LineCell &c = line->cells[line->cur];
  LineCell &n = line->cells[line->cur + 1];
  if (!cell_twin(c) && !cell_twin(n)) return 0;
  int e[4];
  for (int r = 0; r < 4; ++r) {
    int bottom = 0, top = 0;
    pair_reading_diff(s, line, r, 1, g, &bottom);
    pair_reading_diff(s, line, r, 0, g, &top);
    e[r] = iabs(c.measured_bottom_step - bottom) + iabs(c.measured_top_step - top);
  }
  int r = 0;
  for (int k = 1; k < 4; ++k)
    if (e[k] < e[r]) r = k;
  int occurrences = 0;
  for (int k = 0; k < 4; ++k) occurrences += e[k] == e[r] ? 1 : 0;
  if (tie != nullptr) *tie = occurrences > 1 ? 1 : 0;
  build_reading(s, line, r);
  apply_reading(s, line, g);
  return 1;
}

/* ---- pair errors ---- */

int cell_next_pair_error(PpSession *s, LineRecord *line) {
  // Answers -1 when there is no next cell, so a caller must not take a negative value for a small
  // error. The neighbour links are refreshed before they are read.
  LineCell *c = cur_cell(line);
  if (c == nullptr || cell_link_neighbours(s, line) == 0 || line->next_cell == nullptr) return -1;
  return iabs(c->measured_top_step - c->expected_top_step) + iabs(c->measured_bottom_step - c->expected_bottom_step);
}

int cell_prev_pair_error(PpSession *s, LineRecord *line) {
  LineCell *c = cur_cell(line);
  if (c == nullptr || cell_link_neighbours(s, line) == 0 || line->previous_cell == nullptr) return -1;
  // The steps between two cells are stored on the first of them, so the previous cell is the one
  // to examine.
  return prev_pair_error_of(*line->previous_cell);
}

int cell_error_with_next(PpSession *s, LineEntry *entry, LineRecord *line) {
  if (cur_cell(line) == nullptr) return -1;
  // The order matters: the cell is decided from its present text, then the class steps are
  // renewed, and only then is the error read.
  cell_decide(s, line, entry_geometry(s, entry), 0);
  cell_class_steps(s, line, line->cur);
  return cell_next_pair_error(s, line);
}

int cell_error_with_prev(PpSession *s, LineEntry *entry, LineRecord *line) {
  if (cur_cell(line) == nullptr) return -1;
  cell_decide(s, line, entry_geometry(s, entry), 0);
  // The pair starts one cell earlier, so that cell's steps are renewed after the current cell has
  // been decided.
  cell_class_steps(s, line, line->cur - 1);
  return cell_prev_pair_error(s, line);
}

int cell_alts_next_errors(PpSession *s, LineEntry *entry, LineRecord *line, AltTryRecord *records) {
  return alts_errors(s, entry, line, records, true, cell_error_with_next);
}

int cell_alts_prev_errors(PpSession *s, LineEntry *entry, LineRecord *line, AltTryRecord *records) {
  return alts_errors(s, entry, line, records, false, cell_error_with_prev);
}

void cell_score_alts_next(PpSession *s, LineEntry *entry, LineRecord *line) {
  AltTryRecord records[CAND_MAX_ALTERNATIVES];
  LineCell *c = cur_cell(line);
  // A zero answer leaves the records unfilled, so they must not reach the normalising step.
  if (c == nullptr || cell_alts_next_errors(s, entry, line, records) == 0) return;
  CandidateList *l = list_of(*c);
  alts_normalise(s, l, records, line, std::min(cand_count(l), static_cast<int>(CAND_MAX_ALTERNATIVES)));
}

void cell_score_alts_prev(PpSession *s, LineEntry *entry, LineRecord *line) {
  AltTryRecord records[CAND_MAX_ALTERNATIVES];
  LineCell *c = cur_cell(line);
  if (c == nullptr || cell_alts_prev_errors(s, entry, line, records) == 0) return;
  CandidateList *l = list_of(*c);
  alts_normalise(s, l, records, line, std::min(cand_count(l), static_cast<int>(CAND_MAX_ALTERNATIVES)));
}

// Stores the steps to the following cell on the current one; the last cell of the line has no pair
// and keeps its old values.
void cell_measure_next(PpSession *s, LineRecord *line) {
  LineCell *c = cur_cell(line);
  if (c == nullptr || line->cur + 1 >= cells_of(line)) return;
  const LineCell &n = line->cells[line->cur + 1];
  c->measured_top_step = static_cast<int16_t>(measure_step(s, c->top_relative, n.top_relative));
  c->measured_bottom_step = static_cast<int16_t>(measure_step(s, c->bottom_offset, n.bottom_offset));
}

}  // extern "C"
