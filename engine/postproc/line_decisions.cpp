/*
 * line_decisions.cpp: position classes of cells, measured steps, the line's geometry source and
 * the decisions by line mode.
 *
 *   posclass_top, posclass_bottom, posclass_extra, text_min_posclass
 *   cell_decide, line_decide_cells, cell_class_steps, code_is_case_anchor,
 *   alt_code_has_variant_twin, variant_group_has_twin
 *   measure_step, line_measure, line_top_steps, line_bottom_steps, line_top_class_steps,
 *   line_bottom_class_steps, line_box_jitter
 *   line_choose_geometry, line_clear_anchor_flag, line_mode, line_run_decisions, line_decide_all,
 *   line_redecide, line_copy_lexcells, line_vote_case, text_count_case
 *   line_posclass_like_a, text_posclass_at_least_a, text_top_like_A, texts_differ_posclass,
 *   line_next_cell, line_prev_cell
 *
 * Notes
 *  1. A cell's classes are the lowest classes of its codes. Its twin bit says that some code has
 *     a look-alike of the other size ("o" and "O", "," and "'"); its case-anchor bit that some
 *     letter or digit has a shape that fixes the case. A cell is fixed when its case must not
 *     change: an anchor without a twin, a cell mixing cases, a period with an apostrophe.
 *  2. Steps: for every pair of neighbouring cells the measured step (difference of tops, and of
 *     bottom offsets, in height units) and the class step (difference of the classes). A line
 *     whose measured steps all equal its class steps is consistent with its reading.
 *  3. Geometry: every source of classes is tried on the line; the one whose class steps differ
 *     least from the measured steps (the box jitter) wins, the lower index on a tie. A source
 *     that leaves a cell without a class is not used.
 *  4. Line modes: 5 consistent without twins, 1 consistent with twins and anchors, 6 consistent
 *     with twins only; 0 not consistent without twins, 3 with twins and anchors, 4 with twins
 *     only. Only the modes with twins and a misfit (3, 4, 6) go to the position fitting.
 *  5. A geometry record says which codes its face has (a code it lacks has no class) and how far
 *     the face's Greek and Cyrillic letters reach below the baseline. Its tops, and the bottoms
 *     of its Latin codes, are the face's own measures, not the classes the decision rules were
 *     written for: x-height letters, "t", the full stop and the comma land a class or two off,
 *     which read "s.collins" as "s,collins", "fee" as "tee" and "SONS" as "Sons". So under a
 *     record a code it has takes the decision data's top class, and a Latin code the decision
 *     data's bottom class too; a code the decision data gives no class keeps the record's.
 */
#include "engine/postproc/line_decisions.h"

#include <cstring>

#include "engine/postproc/anchor_choice.h"
#include "engine/postproc/case_resolution.h"
#include "engine/postproc/code_predicates.h"
#include "engine/postproc/line_class.h"
#include "engine/postproc/line_context.h"
#include "engine/postproc/line_deps.h"
#include "engine/postproc/line_prep.h"
#include "engine/postproc/line_step.h"
#include "engine/postproc/line_util.h"
#include "engine/postproc/position_fit.h"
#include "engine/postproc/pp_passes.h"

using namespace lineutil;

namespace {

constexpr uint32_t kTwin = 1u << 30;
constexpr uint32_t kAnchor = 1u << 31;

int geometry_count(PpSession *s) {
  const PpSessionRecord *r = rec_of(s);
  return r != nullptr ? std::max<int>(r->geometry_count, 0) : 0;
}

// The geometry record g of the table the session's selector names, or null.
const uint8_t *geometry_record(PpSession *s, int g) {
  const PpSessionRecord *r = rec_of(s);
  if (r == nullptr || g < 0 || g >= r->geometry_count) return nullptr;
  const uint8_t *table = r->geometry[r->geometry_selector != 0 ? 1 : 0];
  return table != nullptr ? table + static_cast<size_t>(g) * PP_GEOMETRY_BYTES : nullptr;
}

// The last Latin code (note 5).
constexpr uint16_t kLastLatin = 383;

// The byte of code c in the top (kind 0) or bottom (kind 1) table of source g; under a record,
// the decision data's class where note 5 takes it.
int class_byte(PpSession *s, int g, uint16_t c, int kind, bool *own) {
  *own = true;
  const PpSessionRecord *r = rec_of(s);
  if (r == nullptr || c >= PP_CODES) return POSCLASS_NONE;
  const int n = geometry_count(s);
  if (g >= 0 && g < n) {
    const uint8_t *rec = geometry_record(s, g);
    *own = false;
    const int b = rec != nullptr ? static_cast<int>(rec[kind * PP_CODES + c]) : static_cast<int>(POSCLASS_NONE);
    if (b == POSCLASS_NONE || r->codes == nullptr || (kind == 1 && c > kLastLatin)) return b;
    const int decision = kind == 0 ? r->codes->top[c] : r->codes->bottom[c];
    return decision != POSCLASS_NONE ? decision & 0x0F : b;
  }
  if (r->codes == nullptr) return POSCLASS_NONE;
  return kind == 0 ? r->codes->top[c] : r->codes->bottom[c];
}

int cell_count_unclassed(const LineCell &c) {
  return cell_top_class(c) == POSCLASS_NONE || cell_bottom_class(c) == POSCLASS_NONE || (c.flags3 & 0x04) != 0 ? 1
                                                                                                                  : 0;
}

int top_step_of(const LineRecord *line, int i) {
  return cell_top_class(line->cells[i]) - cell_top_class(line->cells[i + 1]);
}
int bottom_step_of(const LineRecord *line, int i) {
  return cell_bottom_class(line->cells[i]) - cell_bottom_class(line->cells[i + 1]);
}

/* A line's cells tried under each source of classes (note 3) without being decided: the codes
 * cell_decide examines are read once, and for a source only the top and bottom classes it would
 * give are made, with the class steps and the box jitter that follow from them. A cell holding
 * a reject is not decided and keeps the classes it has. */
class GeometryTrial {
 public:
  explicit GeometryTrial(LineRecord *line) : line_(line), cells_(cells_of(line)) {
    for (int i = 0; i < cells_; ++i) {
      const LineCell &c = line->cells[i];
      uint16_t *codes = codes_[i];
      text_copy(codes, c.text);
      if (text_is(c.text, {60, 60})) text_set1(codes, 171);
      else if (text_is(c.text, {62, 62})) text_set1(codes, 187);
      reject_[i] = text_has(codes, CODE_REJECT);
      top_[i] = cell_top_class(c);
      bottom_[i] = cell_bottom_class(c);
    }
  }

  // The classes under source g; false when a cell is left without a class.
  bool classify(PpSession *s, int g) {
    for (int i = 0; i < cells_; ++i) {
      if (reject_[i]) {
        if (top_[i] == POSCLASS_NONE || bottom_[i] == POSCLASS_NONE) return false;
        continue;
      }
      int top = POSCLASS_NONE, bottom = POSCLASS_NONE;
      for (const uint16_t *x = codes_[i]; *x != 0; ++x) {
        const int tx = posclass_top(s, g, *x), bx = posclass_bottom(s, g, *x);
        if (tx == POSCLASS_NONE || bx == POSCLASS_NONE) return false;
        top = std::min(top, tx);
        bottom = std::min(bottom, bx);
      }
      trial_top_[i] = top & 0xFF;
      trial_bottom_[i] = bottom & 0xFF;
      if (trial_top_[i] == POSCLASS_NONE || trial_bottom_[i] == POSCLASS_NONE) return false;
    }
    return true;
  }

  // line_box_jitter of the classes made last, the class steps taken as cell_class_steps does.
  int jitter(PpSession *s) const {
    const PpSessionRecord *r = rec_of(s);
    const int greek_step = r->greek_option != 0 ? param_a(s, 9) : -1;
    int sum = 0;
    for (int i = 0; i + 1 < cells_; ++i) {
      const LineCell &c = line_->cells[i];
      if (is_separator(c)) continue;
      int top = top_of(i) - top_of(i + 1);
      if (greek_step >= 0 && iabs(top) == greek_step) top = 0;
      const int bottom = bottom_of(i) - bottom_of(i + 1);
      sum += iabs(c.measured_top_step - static_cast<int16_t>(top)) +
             iabs(c.measured_bottom_step - static_cast<int16_t>(bottom));
    }
    return sum;
  }

 private:
  int top_of(int i) const { return reject_[i] ? top_[i] : trial_top_[i]; }
  int bottom_of(int i) const { return reject_[i] ? bottom_[i] : trial_bottom_[i]; }

  LineRecord *line_;
  int cells_;
  uint16_t codes_[PP_LINE_CELLS][PP_CELL_TEXT];
  bool reject_[PP_LINE_CELLS];
  int top_[PP_LINE_CELLS], bottom_[PP_LINE_CELLS];
  int trial_top_[PP_LINE_CELLS], trial_bottom_[PP_LINE_CELLS];
};

}  // namespace

extern "C" {

/* ---- class lookup ---- */

int posclass_top(PpSession *s, int g, uint16_t code) {
  bool own = false;
  const int b = class_byte(s, g, code, 0, &own);
  return own && b != POSCLASS_NONE ? b & 0x0F : b;
}

int posclass_bottom(PpSession *s, int g, uint16_t code) {
  bool own = false;
  const int b = class_byte(s, g, code, 1, &own);
  return own && b != POSCLASS_NONE ? b & 0x0F : b;
}

int posclass_extra(PpSession *s, int g, uint16_t code, int kind) {
  bool own = false;
  const int b = class_byte(s, g, code, kind == 0 ? 0 : 1, &own);
  return own && b != POSCLASS_NONE ? (b >> 4) & 0x0F : 0;
}

int text_min_posclass(PpSession *s, const uint16_t *t, int kind, int g) {
  if (kind != 0 && kind != 1) return 0;
  int m = POSCLASS_NONE;
  for (; t != nullptr && *t != 0; ++t)
    m = std::min(m, kind == 0 ? posclass_top(s, g, *t) : posclass_bottom(s, g, *t));
  return m;
}

/* ---- cells (note 1) ---- */

int code_is_case_anchor(PpSession *s, uint16_t x, int plus_flag) {
  const PpSessionRecord *r = rec_of(s);
  if (r == nullptr) return 0;
  if ((form_of(s, x) & ~0x1000) == 32) return 0;
  if ((attr_of(s, x) & 0x3C) != 0 || x == 36) return 1;
  return (r->flags & PPF_FALLBACK_LEXICON) != 0 && plus_flag == 1 && x == 43 ? 1 : 0;
}

int variant_group_has_twin(PpSession *s, uint16_t v) {
  const PpSessionRecord *r = rec_of(s);
  if (r == nullptr || r->variant_index == nullptr || r->block3 == nullptr || v >= PP_CODES) return 0;
  const uint32_t at = r->variant_index[v];
  if (at == 0 || at + 1 >= r->block3_words) return 0;
  const int members = r->block3[at + 1];
  for (int i = 0; i < members; ++i) {
    if (at + 2 + i >= r->block3_words) break;
    const uint32_t offset = r->block3[at + 2 + i];
    if (offset == 0 || at + offset >= r->block3_words) continue;
    const uint16_t member = r->block3[at + offset];
    if (member == 0) continue;
    if (member == 305 || allowed_twin(s, member) != 0) return 1;
  }
  return 0;
}

int alt_code_has_variant_twin(PpSession *s, LineCell *cell, int k) {
  if (cell == nullptr || k < 0 || k >= PP_CELL_TEXT || is_separator(*cell)) return 0;
  if (k < ustr_len(cell->text) && cell->text[k] == 48) return 0;
  CandidateList *l = cand_get(cell->entry);
  if (l == nullptr) return 0;
  const uint16_t *alt = cand_alt_string_quiet(s, l, cand_selected(l));
  if (k >= ustr_len(alt)) return 0;
  const uint16_t v = alt[k];
  const int head = code_variant_head(s, v);
  if ((head & 0x8000) != 0 && (head & 0x0F) != 0) return variant_group_has_twin(s, v);
  return 0;
}

void cell_decide(PpSession *s, LineRecord *line, int g, int period_flag) {
  LineCell *cell = cur_cell(line);
  if (cell == nullptr || rec_of(s) == nullptr) return;
  const int n = geometry_count(s);
  // 1.
  cell->flags &= ~(0x02u | 0x04u | 0x10u);
  cell->flags3 &= ~0x04u;
  // 2. Doubled angle brackets read as guillemets.
  uint16_t examined[PP_CELL_TEXT];
  text_copy(examined, cell->text);
  if (text_is(cell->text, {60, 60})) text_set1(examined, 171);
  else if (text_is(cell->text, {62, 62})) text_set1(examined, 187);
  // 3.
  if (text_has(examined, CODE_REJECT)) return;
  // 4.
  cell->decision = (cell->decision & 0x3FFFu) | (0xFFu << 14) | (0xFFu << 22);
  cell->top_nibble_max = 0;
  cell->bottom_nibble_max = 0;
  cell->flags4 &= ~0x10u;
  int periods = 0, apostrophes = 0, twins = 0;
  int case_lower = -1;  // undecided
  bool mixed = false;
  uint32_t w = 0;
  int top = POSCLASS_NONE, bottom = POSCLASS_NONE;
  const bool single_alt = (cell->flags2 & (1u << 29)) != 0;
  const int own_length = ustr_len(cell->text);
  // 5.
  for (int k = 0; examined[k] != 0; ++k) {
    const uint16_t x = examined[k];
    if (x == 46) ++periods;
    if (x == 39) ++apostrophes;
    if (x == 116) cell->flags4 |= 0x10u;
    const int tx = posclass_top(s, g, x), bx = posclass_bottom(s, g, x);
    top = std::min(top, tx);
    bottom = std::min(bottom, bx);
    if (tx == POSCLASS_NONE || bx == POSCLASS_NONE) cell->flags3 |= 0x04u;
    if (g == n) {
      cell->bottom_nibble_max = static_cast<uint16_t>(std::max<int>(cell->bottom_nibble_max, posclass_extra(s, g, x, 1)));
      cell->top_nibble_max = static_cast<uint16_t>(std::max<int>(cell->top_nibble_max, posclass_extra(s, g, x, 0)));
    }
    if ((form_of(s, x) & 0x1000) != 0) cell->flags |= 0x08u;
    else cell->flags &= ~0x08u;
    if (alt_code_has_variant_twin(s, cell, k) != 0) cell->decision |= kTwin;
    else w = static_cast<uint32_t>(code_is_case_anchor(s, x, single_alt ? 1 : 0));
    if (w != 0) cell->decision |= kAnchor;
    if (period_flag != 0 && x == 46 && own_length == 1) {
      cell->decision &= ~kTwin;
      continue;
    }
    if (allowed_twin(s, x) != 0) {
      cell->decision |= kTwin;
      if (x != 39) {
        ++twins;
        const int lower = is_lower(s, x) ? 1 : 0;
        if (case_lower < 0) case_lower = lower;
        else if (lower != case_lower) mixed = true;
      }
    } else if (w == 1) {
      cell->flags |= 0x02u;
    }
  }
  cell_put_classes(*cell, top, bottom);
  if (mixed) cell->flags |= 0x10u;
  // 6.
  if (periods > 0 && apostrophes > 0) cell->flags |= 0x02u;
  if ((cell->decision & kTwin) != 0 && mixed) {
    cell->flags |= 0x02u;
    cell->decision |= kAnchor;
  }
  if (!cell_fixed(*cell) && apostrophes > 0 && twins > 0) cell->flags |= 0x02u;
  if (text_is(cell->text, {89, 44})) cell->flags |= 0x02u;
  // 7.
  if ((cell->decision & kTwin) != 0) line->line_flags |= LINE_TWIN_CELLS;
  if ((cell->decision & kAnchor) != 0) line->line_flags |= LINE_ANCHOR_CELLS;
}

void cell_class_steps(PpSession *s, LineRecord *line, int i) {
  const PpSessionRecord *r = rec_of(s);
  if (r == nullptr || line == nullptr || i < 0 || i + 1 >= cells_of(line)) return;
  int top = top_step_of(line, i);
  if (r->greek_option != 0 && iabs(top) == param_a(s, 9)) top = 0;
  line->cells[i].expected_top_step = static_cast<int16_t>(top);
  line->cells[i].expected_bottom_step = static_cast<int16_t>(bottom_step_of(line, i));
}

int line_decide_cells(PpSession *s, LineRecord *line, int g, int) {
  if (line == nullptr || rec_of(s) == nullptr) return 0;
  const int n = cells_of(line);
  const int16_t kept = line->cur;
  int unclassed = 0;
  for (int i = 0; i < n; ++i) {
    line->cur = static_cast<int16_t>(i);
    const int period = static_cast<int>(lexcell_alternative_flags(&line->cells[i], 0) & 1u);
    cell_decide(s, line, g, period);
    unclassed += cell_count_unclassed(line->cells[i]);
  }
  for (int i = 0; i + 1 < n; ++i) cell_class_steps(s, line, i);
  line->cur = kept;
  return unclassed;
}

/* ---- measuring (note 2) ---- */

int measure_step(PpSession *s, int a, int b) {
  const int unit = param_a(s, 8);
  if (unit == 0) return 0;
  return (static_cast<uint16_t>(a) - static_cast<uint16_t>(b)) / unit;
}

void line_bottom_steps(PpSession *s, LineRecord *line) {
  for (int i = 0; i + 1 < cells_of(line); ++i)
    line->cells[i].measured_bottom_step =
        static_cast<int16_t>(measure_step(s, line->cells[i].bottom_offset, line->cells[i + 1].bottom_offset));
}

void line_top_steps(PpSession *s, LineRecord *line) {
  for (int i = 0; i + 1 < cells_of(line); ++i)
    line->cells[i].measured_top_step =
        static_cast<int16_t>(measure_step(s, line->cells[i].top_relative, line->cells[i + 1].top_relative));
}

void line_top_class_steps(PpSession *, LineRecord *line) {
  for (int i = 0; i + 1 < cells_of(line); ++i) line->cells[i].expected_top_step = static_cast<int16_t>(top_step_of(line, i));
}

void line_bottom_class_steps(PpSession *, LineRecord *line) {
  for (int i = 0; i + 1 < cells_of(line); ++i)
    line->cells[i].expected_bottom_step = static_cast<int16_t>(bottom_step_of(line, i));
}

void line_measure(PpSession *s, LineRecord *line) {
  if (line == nullptr) return;
  line_bottom_steps(s, line);
  line_top_steps(s, line);
}

int line_box_jitter(PpSession *, LineRecord *line) {
  int sum = 0;
  for (int i = 0; i + 1 < cells_of(line); ++i) {
    const LineCell &c = line->cells[i];
    if (is_separator(c)) continue;
    sum += iabs(c.measured_top_step - c.expected_top_step) + iabs(c.measured_bottom_step - c.expected_bottom_step);
  }
  return sum;
}

/* ---- the line ---- */

int line_choose_geometry(PpSession *s, LineRecord *line) {  // note 3
  const PpSessionRecord *r = rec_of(s);
  if (line == nullptr || r == nullptr) return 0;
  line_measure(s, line);
  const int n = geometry_count(s);
  GeometryTrial trial(line);
  int best = 0x7FFF, result = n;
  int chosen_jitter = 0x7FFF;
  for (int g = 0; g <= n; ++g) {
    if (r->language == 17 && (posclass_top(s, g, 913) == POSCLASS_NONE || posclass_top(s, g, 945) == POSCLASS_NONE))
      continue;
    if (allowed(s, 305) && posclass_top(s, g, 305) == POSCLASS_NONE) continue;
    if (!trial.classify(s, g)) continue;
    const int j = trial.jitter(s);
    if (j < best) {
      best = j;
      result = g;
      chosen_jitter = j;
    }
  }
  // A cell's decision depends on nothing an earlier decision left: decided once under the
  // source chosen, the cells are as deciding them under every source and then that one leaves them.
  line_decide_cells(s, line, result, 0);
  line->jitter = chosen_jitter;
  return result;
}

void line_clear_anchor_flag(PpSession *, LineRecord *line) {
  const int n = cells_of(line);
  int counted = 0;
  if (n >= 2) {
    for (int i = 0; i + 1 < n; ++i) {
      LineCell &c = line->cells[i];
      if (cell_link_kind(c) == 2) c.decision &= ~kAnchor;
      else if (cell_anchor(c)) ++counted;
    }
  }
  if (counted == 0) line->line_flags &= ~static_cast<uint32_t>(LINE_ANCHOR_CELLS);
}

int line_mode(PpSession *s, LineRecord *line) {  // note 4
  if (line == nullptr) return 0;
  line_clear_anchor_flag(s, line);
  line_top_class_steps(s, line);
  line_bottom_class_steps(s, line);
  line_top_steps(s, line);
  line_bottom_steps(s, line);
  const int n = cells_of(line);
  bool consistent = n > 0;
  for (int i = 0; consistent && i + 1 < n; ++i) {
    const LineCell &c = line->cells[i];
    consistent = c.measured_top_step == c.expected_top_step && c.measured_bottom_step == c.expected_bottom_step;
  }
  const bool twins = (line->line_flags & LINE_TWIN_CELLS) != 0;
  const bool anchors = (line->line_flags & LINE_ANCHOR_CELLS) != 0;
  if (consistent) return !twins ? 5 : anchors ? 1 : 6;
  return !twins ? 0 : anchors ? 3 : 4;
}

void text_count_case(PpSession *s, const uint16_t *t, int *upper, int *lower) {
  int u = 0, l = 0;
  for (; t != nullptr && *t != 0; ++t) {
    const int a = attr_of(s, *t);
    if ((a & 0x08) != 0) ++u;
    else if ((a & 0x04) != 0) ++l;
  }
  if (upper != nullptr) *upper = u;
  if (lower != nullptr) *lower = l;
}

void line_vote_case(PpSession *s, LineRecord *line) {
  const PpSessionRecord *r = rec_of(s);
  if (r == nullptr || line == nullptr) return;
  const int n = cells_of(line);
  if (r->cyrillic_option != 0) {
    bool low = false, high = false;
    const int from = std::clamp<int>(line->word_start, 0, n), to = std::clamp<int>(line->word_end, 0, n);
    for (int i = from; i < to; ++i) {
      const uint16_t *t = line->cells[i].text;
      if (t[0] == 0 || !ustr_all_letters(s, t)) continue;
      bool all_low = true;
      for (const uint16_t *c = t; *c != 0; ++c) all_low = all_low && *c < 256;
      if (all_low) low = true;
      else high = true;
    }
    if (low && high) return;
  }
  const int weight = static_cast<int>((line->line_flags >> 6) & 7);
  const bool open = (r->flags & PPF_FALLBACK_LEXICON) == 0 && r->language != 30 && r->cyrillic_option == 0;
  for (int i = 0; i < n; ++i) {
    LineCell &c = line->cells[i];
    if (is_separator(c) || !(cell_twin(c) || open)) continue;
    int upper = 0, lower = 0;
    text_count_case(s, c.text, &upper, &lower);
    CandidateList *l = cand_get(c.entry);
    if (l == nullptr) continue;
    if (upper > 0 && lower == 0) altrow_w32_selected_add(s, l, weight);
    else if (upper == 0 && lower > 0) altrow_w24_selected_add(s, l, weight);
  }
}

int line_run_decisions(PpSession *s, LineRecord *line, int g, int *applied, int single_fix, int option) {
  PpSessionRecord *r = rec_of(s);
  if (line == nullptr || r == nullptr) return 0;
  // 1.
  if (applied != nullptr) *applied = 1;
  line->line_flags &= ~static_cast<uint32_t>(LINE_DECISIONS_APPLIED);
  line->word_start = 0;
  line->word_end = line->cell_count;
  line->decision_result = 0;
  const int n = cells_of(line);
  // 2. A line-marked first cell (and the second of a two-cell line) take their case here.
  if (n > 0 && (line->cells[0].flags & 0x400) != 0) {
    cell_single_to_capital(s, line);
    line->cells[0].decision &= ~(kTwin | kAnchor);
    line->cells[0].flags |= 0x04u;
    if (n == 2 && cell_twin(line->cells[1])) {
      cell_single_to_small(s, line, 1);
      line->cells[1].decision &= ~(kTwin | kAnchor);
      line->cells[1].flags |= 0x04u;
    }
  }
  // 3.
  const int mode = line_mode(s, line);
  // 4.
  if (mode == 0) return 0;
  // 5.
  if ((mode == 3 || mode == 4 || mode == 6) && (r->flags & PPF_CELL_DISPATCH) != 0) {
    LineCell *anchor = nullptr;
    const int e = line_fit_cells(s, line, g, &anchor, option);
    if (e == 0) {
      if (!(single_fix != 0 && line_single_fix(s, g, line) != 0)) {
        if (pp_language_group(s) == 0 || r->cyrillic_option != 0) line_resolve_case(s, line, g, applied);
      }
      line->line_flags |= LINE_DECISIONS_APPLIED;
    } else if (e == 7) {
      if ((r->flags & (PPF_FALLBACK_LEXICON | PPF_LEXICON)) != 0 || r->language == 30 || r->cyrillic_option != 0) {
        if ((line_script_fixed(s, line) & 1) != 0) line->line_flags |= LINE_SCRIPT_FIXED;
        else line->line_flags &= ~static_cast<uint32_t>(LINE_SCRIPT_FIXED);
        line_build_text(line);
        if (ustr_has_digit(s, line->line_text) == 0) line_vote_case(s, line);
      }
      if (r->option15 != 0 && r->cyrillic_option != 0) line_script_case_step(s, line);
      line->decision_result = 7;
      return 7;
    }
  }
  // 6.
  if (r->option15 != 0 && r->cyrillic_option != 0) line_script_case_step(s, line);
  line->decision_result = 0;
  return 0;
}

void line_copy_lexcells(PpSession *s, LineEntry *, LineRecord *line) {
  const PpSessionRecord *r = rec_of(s);
  if (r == nullptr || line == nullptr || r->lexcells == nullptr) return;
  for (int i = 0; i < cells_of(line); ++i) {
    LineCell &c = line->cells[i];
    if (is_separator(c) || c.entry >= r->entry_count) continue;
    std::memcpy(c.lexcell, r->lexcells + static_cast<size_t>(c.entry) * PP_LEXCELL_BYTES, PP_LEXCELL_BYTES);
  }
}

void line_decide_all(PpSession *s, LineEntry *entry, LineRecord *line) {
  PpSessionRecord *r = rec_of(s);
  if (r == nullptr || entry == nullptr || line == nullptr) return;
  // 1. The line mark.
  if (cells_of(line) > 0) {
    if (word_is_marked(s, entry) != 0) line->cells[0].flags |= 0x400u;
    else line->cells[0].flags &= ~0x400u;
  }
  // 2.
  if ((r->flags & PPF_LEXICON) != 0) line_update_flags(s, entry, line);
  // 3.
  const int g = line_choose_geometry(s, line);  // the cells decided under g
  entry->geometry = static_cast<uint8_t>(g);
  int applied = 0;
  line_run_decisions(s, line, g, &applied, 0, 0);
  // 4, 5.
  if ((r->flags & PPF_LEXICON) != 0) line_fix_degree(s, entry, line);
  line_decide_cells(s, line, entry->geometry, 0);
}

int line_redecide(PpSession *s, LineEntry *entry, LineRecord *line, int prepare) {
  PpSessionRecord *r = rec_of(s);
  if (r == nullptr || entry == nullptr || line == nullptr) return 0;
  line_copy_lexcells(s, entry, line);
  if (cells_of(line) > 0) {
    if (word_is_marked(s, entry) != 0) line->cells[0].flags |= 0x400u;
    else line->cells[0].flags &= ~0x400u;
  }
  if (prepare != 0) line_prepare(s, entry, line);
  line_update_flags(s, entry, line);
  const int g = line_choose_geometry(s, line);  // the cells decided under g
  entry->geometry = static_cast<uint8_t>(g);
  int applied = 0;
  line_run_decisions(s, line, g, &applied, 0, 0);
  line_fix_degree(s, entry, line);
  return line_decide_cells(s, line, entry->geometry, 0);
}

/* ---- readers ---- */

int line_posclass_like_a(PpSession *s, const LineEntry *entry, const uint16_t *t) {
  const int g = entry_geometry(s, entry);
  return text_min_posclass(s, t, 1, g) == posclass_bottom(s, g, 97) ? 1 : 0;
}

int text_posclass_at_least_a(PpSession *s, const LineEntry *entry, const uint16_t *t) {
  const int g = entry_geometry(s, entry);
  return text_min_posclass(s, t, 1, g) >= posclass_bottom(s, g, 97) ? 1 : 0;
}

int text_top_like_A(PpSession *s, const LineEntry *entry, const uint16_t *t) {
  if (t == nullptr || t[0] == 0) return 0;
  const int g = entry_geometry(s, entry);
  const int a = posclass_top(s, g, 65);
  for (; *t != 0; ++t)
    if (posclass_top(s, g, *t) != a) return 0;
  return 1;
}

int texts_differ_posclass(PpSession *s, int g, const uint16_t *a, const uint16_t *b) {
  return text_min_posclass(s, a, 0, g) != text_min_posclass(s, b, 0, g) ||
                 text_min_posclass(s, a, 1, g) != text_min_posclass(s, b, 1, g)
             ? 1
             : 0;
}

int line_next_cell(const LineRecord *line) { return line != nullptr ? line->cur + 1 : 0; }
int line_prev_cell(const LineRecord *line) { return line != nullptr ? line->cur - 1 : 0; }

}  // extern "C"
