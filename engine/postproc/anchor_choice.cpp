/*
 * anchor_choice.cpp: the anchor cell of a line's case fit and the line case steps.
 *
 *   line_choose_anchor, cell_twin_by_neighbour, cells_share_top, cell_single_to_capital,
 *   cell_single_to_small, line_mixes_scripts, line_script_case_step, text_count_letters,
 *   line_to_capitalised, line_count_case_shapes, text_like_small_a, text_like_capital_a
 *
 * Notes
 *  1. Anchor: a cell whose shape fixes the case (a case anchor that is not twin-capable) is the
 *     best start; then a twin cell whose shape has gathered votes of only one case; then the first
 *     pair of cells whose measured steps single out one reading; then a twin cell whose votes are
 *     nearly all of one case; then any case anchor. The vote weight of the line says how much the
 *     line's own decisions may add to the shapes' votes afterwards (1 only from a certain anchor).
 *  2. In Turkish the strokes "l" and "I" are twins of the dotless i and say nothing about case.
 *  3. Script case step: a line of letters of one script form, under the Cyrillic option, is put
 *     wholly in capitals, wholly in small letters or capitalised, as its twinless letters (whose
 *     case the shapes fix) and the line's first letter say. Digits leave the line alone.
 */
#include "engine/postproc/anchor_choice.h"

#include "engine/postproc/code_predicates.h"
#include "engine/postproc/letter_rules.h"
#include "engine/postproc/line_decisions.h"
#include "engine/postproc/line_util.h"
#include "engine/postproc/position_fit.h"
#include "engine/postproc/pp_services.h"

using namespace lineutil;

namespace {

void set_vote_weight(LineRecord *line, int w) {
  line->line_flags = (line->line_flags & ~(7u << 6)) | (static_cast<uint32_t>(w & 7) << 6);
}

// Turkish strokes are passed over by the vote and pair steps (note 2).
bool turkish_stroke(PpSession *s, const LineCell &c) {
  const PpSessionRecord *r = rec_of(s);
  return r != nullptr && r->language == 30 && cell_twin(c) && (c.text[0] == 108 || c.text[0] == 73);
}

void decide_at(PpSession *s, LineRecord *line, int i, int g) {
  const int16_t kept = line->cur;
  line->cur = static_cast<int16_t>(i);
  cell_decide(s, line, g, 0);
  line->cur = kept;
}

void votes_of(PpSession *s, const LineCell &c, int *small, int *capital) {
  CandidateList *l = list_of(c);
  *small = l != nullptr ? altrow_w24_selected(s, l) : 0;
  *capital = l != nullptr ? altrow_w32_selected(s, l) : 0;
}

int text_like(PpSession *s, const uint16_t *t, int g, uint16_t ref) {
  const int a = text_min_posclass(s, t, 0, g), b = text_min_posclass(s, t, 1, g);
  return iabs(posclass_bottom(s, g, ref) - b) <= 1 && iabs(posclass_top(s, g, ref) - a) <= 1 ? 1 : 0;
}

}  // namespace

extern "C" {

int line_choose_anchor(PpSession *s, LineRecord *line, int k, int *count, int g, int option) {  // note 1
  if (line == nullptr || rec_of(s) == nullptr) return -1;
  // 1.
  if (k != 3 && k != 4) return -1;
  const int n = cells_of(line);
  const int from = std::clamp<int>(line->word_start, 0, n), to = std::clamp<int>(line->word_end, 0, n);
  if (from >= to) return -1;
  auto ordered = [&](int j) { return option == 0 ? to - 1 - j : from + j; };
  const int length = to - from;
  // 2.
  if (k == 3) {
    int found = -1;
    for (int j = 0; j < length && found < 0; ++j) {
      const LineCell &c = line->cells[ordered(j)];
      if (cell_anchor(c) && !cell_twin(c)) found = ordered(j);
    }
    for (int j = 0; j < length && found < 0; ++j)
      if (cell_anchor(line->cells[ordered(j)])) found = ordered(j);
    if (found >= 0) {
      set_vote_weight(line, 1);
      return found;
    }
  }
  // 3. Votes of one case only.
  for (int j = 0; j < length; ++j) {
    const int i = ordered(j);
    LineCell &c = line->cells[i];
    if (!cell_twin(c) || turkish_stroke(s, c)) continue;
    int small = 0, capital = 0;
    votes_of(s, c, &small, &capital);
    if (small > 0 && capital == 0) {
      text_twins_to_small(s, c.text);
      decide_at(s, line, i, g);
      set_vote_weight(line, 0);
      return i;
    }
    if (capital > 0 && small == 0 && ustr_has_upper(s, c.text) != 0) {
      set_vote_weight(line, 0);
      return i;
    }
  }
  // 4. A pair whose steps single out one reading.
  for (int i = to - 2; i >= from; --i) {
    if (turkish_stroke(s, line->cells[i])) continue;
    line->cur = static_cast<int16_t>(i);
    int scratch = 0, state = -1;
    if (cell_fit_pair(s, line, g, cell_anchor(line->cells[i]) ? 1 : 0, &scratch, &state) != 0) {
      if (count != nullptr) ++*count;
      return cell_twin(line->cells[i]) ? i : i + 1;
    }
  }
  // 5. Votes nearly all of one case.
  for (int i = to - 1; i >= from; --i) {
    LineCell &c = line->cells[i];
    if (!cell_twin(c) || turkish_stroke(s, c)) continue;
    int small = 0, capital = 0;
    votes_of(s, c, &small, &capital);
    if (small == 0 || capital == 0) continue;
    if (capital < small && capital * 255 / small <= 2) {
      text_twins_to_small(s, c.text);
      decide_at(s, line, i, g);
      set_vote_weight(line, 0);
      return i;
    }
    if (small < capital && small * 255 / capital <= 2) {
      set_vote_weight(line, 0);
      return i;
    }
  }
  // 6.
  for (int i = to - 1; i >= from; --i) {
    const LineCell &c = line->cells[i];
    if (!cell_anchor(c)) continue;
    if (n <= 4 && c.text[0] == 1091) continue;
    return i;
  }
  return -1;
}

int cell_twin_by_neighbour(PpSession *s, LineRecord *line, int g) {
  LineCell *c = cur_cell(line);
  if (c == nullptr) return 0;
  const int i = line->cur, a = line->anchor, n = cells_of(line);
  if (i > 0 && a < i && is_letter(s, c->text[0])) {
    const int last = ustr_len(line->cells[i - 1].text);
    const uint16_t before = last > 0 ? line->cells[i - 1].text[last - 1] : 0;
    if (!(is_lower(s, before) && is_upper(s, c->text[0]))) return 0;
    cell_to_twin(s, c, g);
    if (is_lower(s, c->text[0])) return 1;
    cell_to_twin(s, c, g);
    return 0;
  }
  if (i + 1 < n && i < a) {
    if (!(is_lower(s, c->text[0]) && is_upper(s, line->cells[i + 1].text[0]))) return 0;
    cell_to_twin(s, c, g);
    if (is_upper(s, c->text[0])) return 1;
    cell_to_twin(s, c, g);
  }
  return 0;
}

void cells_share_top(PpSession *, LineCell *a, LineCell *b, int *shared) {
  if (shared != nullptr) *shared = 0;
  if (a == nullptr || b == nullptr) return;
  if (iabs(a->box[1] - b->box[1]) > 1) return;
  const bool accented = text_has(a->text, 221) || text_has(a->text, 253) || text_has(a->text, 205);
  if (!accented || !(text_has(b->text, 381) || text_has(b->text, 382))) return;
  const int16_t m = std::min(a->top_relative, b->top_relative);
  a->top_relative = m;
  b->top_relative = m;
  if (shared != nullptr) *shared = 1;
}

void cell_single_to_capital(PpSession *s, LineRecord *line) {
  LineCell *c = cell_at(line, 0);
  if (c == nullptr || !cell_twin(*c) || ustr_len(c->text) > 1 || c->text[0] == 0) return;
  c->text[0] = allowed_upper(s, c->text[0]);
}

void cell_single_to_small(PpSession *s, LineRecord *line, int i) {
  LineCell *c = cell_at(line, i);
  if (c == nullptr || !cell_twin(*c) || ustr_len(c->text) > 1 || c->text[0] == 0) return;
  c->text[0] = allowed_lower(s, c->text[0]);
}

int line_mixes_scripts(PpSession *s, LineRecord *line) {
  const PpSessionRecord *r = rec_of(s);
  if (r == nullptr || line == nullptr || r->cyrillic_option == 0) return 0;
  bool low = false, high = false;
  for (int i = 0; i < cells_of(line); ++i) {
    const uint16_t *t = line->cells[i].text;
    if (ustr_all_letters(s, t) == 0) continue;
    if (ustr_all_8bit(s, t) != 0) low = true;
    else high = true;
    if (low && high) return 1;
  }
  return 0;
}

void text_count_letters(PpSession *s, LetterCounters *k, const uint16_t *t) {
  if (k == nullptr) return;
  for (; t != nullptr && *t != 0; ++t) {
    const uint16_t c = *t;
    if (is_digit(s, c)) ++k->digits;
    if (!is_letter(s, c)) continue;
    const bool upper = is_upper(s, c);
    if (k->first_letter == 0) {
      k->first_letter = c;
      if (upper) k->first_upper = c;
    }
    if (allowed_twin(s, c) == 0) {
      if (upper) ++k->twinless_upper;
      else if (is_lower(s, c)) ++k->twinless_lower;
    }
    if (upper) ++k->upper;
    else ++k->other;
  }
}

void line_to_capitalised(PpSession *s, LineRecord *line) {
  if (line == nullptr) return;
  const int n = cells_of(line);
  bool seen = false;
  for (int i = 0; i < n; ++i) {
    LineCell &c = line->cells[i];
    if (seen) {
      if (cell_twin(c)) text_twins_to_small(s, c.text);
      continue;
    }
    int at = -1;
    for (int k = 0; c.text[k] != 0; ++k)
      if (is_letter(s, c.text[k])) {
        at = k;
        break;
      }
    if (at < 0) continue;
    seen = true;
    if (cell_twin(c) && c.text[at + 1] != 0) text_twins_to_small(s, c.text + at + 1);
  }
  line->cur = static_cast<int16_t>(n);
}

void line_script_case_step(PpSession *s, LineRecord *line) {  // note 3
  if (line == nullptr || rec_of(s) == nullptr) return;
  LetterCounters k{};
  for (int i = 0; i < cells_of(line); ++i) text_count_letters(s, &k, line->cells[i].text);
  if (k.digits > 0 || (k.twinless_upper > 0 && k.twinless_lower > 0)) return;
  if (k.first_upper != 0) {
    if (k.upper > k.other && k.twinless_upper > 0) line_to_capitals(s, line);
    else if (k.other > k.upper && k.twinless_upper <= 1) line_to_capitalised(s, line);
    return;
  }
  if (k.other > k.upper && k.twinless_lower > 0) line_to_small(s, line);
}

int text_like_small_a(PpSession *s, const uint16_t *t, int g) { return text_like(s, t, g, 97); }
int text_like_capital_a(PpSession *s, const uint16_t *t, int g) { return text_like(s, t, g, 65); }

int line_count_case_shapes(PpSession *s, LineEntry *entry, int, HeightVoteRecord *rec) {
  const PpSessionRecord *r = rec_of(s);
  if (r == nullptr || entry == nullptr || rec == nullptr) return 0;
  const int g = entry->geometry;
  uint16_t text[PP_CHAR_TEXT] = {0};
  bool failed = false;
  bool done = false;
  for_each_char(s, entry, [&](uint16_t n) {
    uint16_t attr = 0;
    if (pp_char_read(r->result_tables, n, text, &attr) != 0) {
      failed = true;
      return false;
    }
    if (text_is(text, {48}) || text_is(text, {48, 48})) return true;
    int32_t *target = nullptr;
    if (rec->small_height <= 0 && text_like_small_a(s, text, g) != 0) target = &rec->small_height;
    else if (rec->capital_height <= 0 && text_like_capital_a(s, text, g) != 0) target = &rec->capital_height;
    else return true;
    int16_t box[4] = {0, 0, 0, 0};
    if (pp_services()->char_box(r->result_tables, n, box) < 0) return true;
    *target = box[3] - box[1];
    rec->bottom = box[3];
    if (rec->capital_height > 0 && rec->small_height > 0) {
      ustr_copy_max(rec->text, text, PP_CELL_TEXT);
      done = true;
      return false;
    }
    return true;
  });
  if (failed) return 0;
  if (done) return 1;
  if (rec->capital_height <= 0 && rec->small_height <= 0) return 0;
  ustr_copy_max(rec->text, text, PP_CELL_TEXT);
  return 1;
}

}  // extern "C"
