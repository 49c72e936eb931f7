/*
 * stroke_rules.cpp: short strokes made punctuation, and the default rule.
 *
 *   cell_rules_stroke, cell_rules_default, cell_try_capital_p, cell_code_cases,
 *   cell_make_punctuation
 *
 * Notes
 *  1. A stroke as tall as the line's tall letters (within tol) is a letter or digit and is left
 *     alone. A short one lying low (its height below its top, in 128ths of the word) is a comma;
 *     one standing high is an apostrophe.
 *  2. The letter height of cell_code_cases is the smaller of the shape's height and the line's
 *     letter height; no pass measures a line letter height, so it counts as 0 and every code's
 *     verdict stays "none" (the default rule then changes no text).
 */
#include "engine/postproc/stroke_rules.h"

#include "engine/postproc/code_predicates.h"
#include "engine/postproc/line_decisions.h"
#include "engine/postproc/line_util.h"
#include "engine/postproc/position_pairs.h"

using namespace lineutil;

namespace {

constexpr int kLineLetterHeight = 0;  // note 2

bool first_is(const LineCell &c, std::initializer_list<uint16_t> codes) {
  for (uint16_t x : codes)
    if (c.text[0] == x) return true;
  return false;
}

// Each expected step is this cell's class minus the class of the cell to its right, so it goes
// stale when either changes. The last cell has no right neighbour and keeps the steps it had.
void recompute_steps(LineRecord *line) {
  const int i = line->cur;
  if (i + 1 >= cells_of(line)) return;
  LineCell &c = line->cells[i];
  const LineCell &n = line->cells[i + 1];
  c.expected_bottom_step = static_cast<int16_t>(cell_bottom_class(c) - cell_bottom_class(n));
  c.expected_top_step = static_cast<int16_t>(cell_top_class(c) - cell_top_class(n));
}

}  // namespace

extern "C" {

// Without a shape, or with neither mark among its alternatives, the cell is left untouched.
void cell_make_punctuation(PpSession *s, LineRecord *line, int p, int set_kind) {
  LineCell *c = cur_cell(line);
  if (c == nullptr) return;
  CandidateList *l = list_of(*c);
  if (l == nullptr) return;
  static const uint16_t kComma[] = {44, 0}, kApostrophe[] = {39, 0};
  const int comma = cand_find(s, l, kComma), apostrophe = cand_find(s, l, kApostrophe);
  // Position 0 means not found. If only the other mark is listed, its position is borrowed while
  // the text still becomes p: for a comma with just an apostrophe at position 3, the chosen
  // alternative is 2, the end is 3 and the text is ",".
  int k = p == 44 ? (comma != 0 ? comma : apostrophe) : (apostrophe != 0 ? apostrophe : comma);
  if (k == 0) return;
  c->first_test_alternative = static_cast<uint8_t>(k);
  c->chosen_alternative = static_cast<uint16_t>(k - 1);
  c->alternative_end = static_cast<uint16_t>(k);
  c->text[0] = static_cast<uint16_t>(p);
  c->decided_code = static_cast<uint16_t>(p);
  if (set_kind != 0) c->flags2 &= ~(3u << 16);
  c->first_test_mark = 1;
  cell_set_kind(*c, 4);
  cand_punct_tally_add(s, l, p, 1);
}

// Returns 1 when the stroke question is closed, even if the cell stays as it was, and 0 when the
// shape is of another class or, with a tall height known, its text is not a stroke code.
int cell_rules_stroke(PpSession *s, LineEntry *, LineRecord *line, LineHeightPair *stats) {  // note 1
  const PpSessionRecord *r = rec_of(s);
  LineCell *c = cur_cell(line);
  if (r == nullptr || c == nullptr) return 0;
  CandidateList *l = list_of(*c);
  // 1.
  const int klass = cand_class(l);
  if (l == nullptr || (klass != 2 && klass != 11)) return 0;
  const int tol = tol_of(s);
  const int h = c->cell_height, top = c->top_relative, b = c->bottom_offset;
  const int tall = stats != nullptr ? stats[LINE_TALL_WORDS].value : 0;
  const int x = stats != nullptr ? stats[LINE_X_WORDS].value : 0;
  const bool last = line->cur == cells_of(line) - 1;
  const bool one_code = c->text[0] != 0 && c->text[1] == 0;
  // 2.
  if (tall != 0) {
    if (h >= tall || iabs(h - tall) <= tol) return 1;
    // This comma keeps the decision kind. With tall 100, a height of 62 passes (62 * 128 / 100 =
    // 79) and 63 does not (80).
    if (((last && text_is(c->text, {47})) || first_is(*c, {'I', 'l'})) && h < top && h * 128 / tall < 80) {
      cell_make_punctuation(s, line, 44, 0);
      return 1;
    }
    // Low "I" and "l", and a low "/" ending the line, were taken above, so the comma below is left
    // for "1" and for a "/" earlier in the line.
    if (first_is(*c, {'/', '1', 'I', 'l'}) && one_code && h * 128 / tall < 80) {
      if (h < top) cell_make_punctuation(s, line, 44, 1);
      else if (b + tol > tol * h / 16) cell_make_punctuation(s, line, 39, 1);
      return 1;
    }
    return 0;
  }
  // 3.
  if (x == 0 || h >= x || iabs(h - x) <= tol) return 1;
  // In language 1 the second-to-last cell is judged by size and position alone; its text is not
  // looked at.
  const bool english_second_to_last = r->language == 1 && line->cur == cells_of(line) - 2;
  if (!english_second_to_last) {
    // With x 60, a height of 42 passes (89) and 43 does not (91). Unlike the tall branch, "1" is
    // not accepted here.
    if (!(last && first_is(*c, {'I', '/', 'l'}) && h * 128 / x < 90)) return 1;
  }
  // A last cell can only become a comma here; the apostrophe is kept for the language 1 case.
  if (h < top) cell_make_punctuation(s, line, 44, 1);
  else if (b > h && english_second_to_last) cell_make_punctuation(s, line, 39, 1);
  return 1;
}

// Works by trial: the "p" is made capital, the cell is decided again, and the change stays only if
// the expected bottom step then equals the measured one.
int cell_try_capital_p(PpSession *s, LineEntry *entry, CandidateList *, LineRecord *line) {
  LineCell *c = cur_cell(line);
  if (c == nullptr) return 0;
  // 1.
  if (c->own_next == 0 || c->expected_bottom_step == c->measured_bottom_step) return 0;
  // 2.
  int ps = 0;
  // Accepts capitals around exactly one "p": "ApB" goes on, while "App" and "ap" end here.
  for (const uint16_t *t = c->text; *t != 0; ++t) {
    if (*t == 'p') ++ps;
    else if (!is_upper(s, *t)) return 0;
  }
  if (ps != 1) return 0;
  // 3.
  uint16_t kept[PP_CELL_TEXT];
  text_copy(kept, c->text);
  for (uint16_t *t = c->text; *t != 0; ++t)
    if (*t == 'p') *t = 'P';
  const int g = entry_geometry(s, entry);
  cell_decide(s, line, g, 0);
  recompute_steps(line);
  // 4.
  if (c->expected_bottom_step == c->measured_bottom_step) return 1;
  // Restoring the text is not enough, since the trial also changed the decision and the steps;
  // both are redone, steps last because they read the cell's classes.
  text_copy(c->text, kept);
  cell_decide(s, line, g, 0);
  recompute_steps(line);
  return 0;
}

int cell_code_cases(PpSession *s, CandidateList *l, LineCell *cell, LineRecord *line, uint8_t *verdicts) {
  if (cell == nullptr || verdicts == nullptr || line == nullptr) return 0;
  // Cleared before the early returns, so a first verdict of 0 tells cell_rules_default that none
  // was given.
  for (int i = 0; i < PP_CELL_TEXT; ++i) verdicts[i] = 0;
  if ((cell->word_flags & ~0x30) != 0 || l == nullptr) return 0;
  uint16_t t[PP_CELL_TEXT];
  text_copy(t, cand_text(s, l));
  const int n = ustr_len(t);
  // In a longer text, one code that has form 0x1000 together with another form bit cancels the
  // test for the whole text.
  if (n > 1) {
    for (int i = 0; i < n; ++i)
      if ((form_of(s, t[i]) & 0x1000) != 0 && (form_of(s, t[i]) & ~0x1000) != 0) return 0;
  }
  const int tol = tol_of(s);
  const int letter = std::min(cand_height(l), kLineLetterHeight);
  const int w = static_cast<uint16_t>(cell->word_height);
  const int xi = cell_reference(line, REF_SMALL, 6);
  const int ti = cell_reference(line, REF_TALL, 6);
  // The neighbouring lines' heights win over the line's own whenever they are set.
  const int x = line->neighbour_x != 0 ? line->neighbour_x : line->x_height;
  const int y = line->neighbour_tall != 0 ? line->neighbour_tall : line->tall_height;
  for (int i = 0; i < n; ++i) {
    verdicts[i] = 1;
    if (class_of(s, t[i]) != 32 || w == 0) continue;
    // Scales the letter height to rounded 128ths of the word height, the unit of cell_height; the
    // line heights further down are compared with the unscaled letter instead.
    const int r = std::min(128, (w / 2 + letter * 128) / w);
    // The difference is taken in 128ths of the reference: r 60 against 64 gives 4 * 128 / 64 = 8.
    // Reference cells are tried before line heights, and small before capital within each pair.
    if (xi >= 0 && line->cells[xi].cell_height != 0 &&
        iabs(r - line->cells[xi].cell_height) * 128 / line->cells[xi].cell_height < tol)
      verdicts[i] = 2;
    else if (ti >= 0 && line->cells[ti].cell_height != 0 &&
             iabs(r - line->cells[ti].cell_height) * 128 / line->cells[ti].cell_height < tol)
      verdicts[i] = 3;
    else if (x > 0 && iabs(x - letter) * 128 / x <= tol)
      verdicts[i] = 2;
    else if (y > 0 && iabs(y - letter) * 128 / y <= tol)
      verdicts[i] = 3;
  }
  return 0;
}

int cell_rules_default(PpSession *s, LineEntry *entry, LineRecord *line) {
  LineCell *c = cur_cell(line);
  if (c == nullptr) return 0;
  CandidateList *l = list_of(*c);
  // 1. Mixed forms.
  if ((c->raw_word_flags & 0x200) != 0 && (c->raw_word_flags & 0x2000) == 0) {
    const uint16_t *pp = nullptr;
    // Only the first "P" or "p" counts; finding one also rules out the cedilla pairs below.
    for (const uint16_t *t = c->text; *t != 0; ++t)
      if (*t == 'P' || *t == 'p') {
        pp = t;
        break;
      }
    if (pp != nullptr) {
      // A "p" with either of these raw flags is tried as a capital only when the shape's text is a
      // word; otherwise it stays as it is.
      if (*pp == 'p' && (c->raw_word_flags & (0x08 | 0x40)) != 0) {
        if (cand_is_word(s, l) != 0) cell_try_capital_p(s, entry, l, line);
      } else {
        cell_decide_p_case(s, entry, line, 112, 80);
      }
    } else if (!cell_fixed(*c)) {
      if (text_has(c->text, 199) || text_has(c->text, 231)) cell_decide_p_case(s, entry, line, 231, 199);
      else if (text_has(c->text, 351) || text_has(c->text, 350)) cell_decide_p_case(s, entry, line, 351, 350);
    }
  }
  // 2. Per-code sizes.
  if (cell_twin(*c) && (c->flags & 0x10u) == 0) {
    uint8_t verdicts[PP_CELL_TEXT];
    if (cell_code_cases(s, l, c, line, verdicts) < 0) return -1;
    if (verdicts[0] != 0) {
      // Verdicts were given by position in the shape's text and are applied at the same position
      // in the cell's text; 0 and 1 leave the code alone.
      for (int i = 0; c->text[i] != 0 && i < PP_CELL_TEXT; ++i) {
        if (verdicts[i] == 2) c->text[i] = allowed_lower(s, c->text[i]);
        else if (verdicts[i] == 3) c->text[i] = allowed_upper(s, c->text[i]);
      }
    }
  }
  return 0;
}

}  // extern "C"
