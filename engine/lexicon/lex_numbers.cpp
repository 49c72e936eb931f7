/*
 * lex_numbers.cpp: number readings of a word and the number statistics of dictionary cells.
 *
 *   lex_number_reading, lex_number_cells, lex_number_alt, lex_number_spell, lex_number_finish,
 *   lex_number_record, lex_number_clean, lex_number_letter_suspect, lex_number_rule,
 *   lex_number_rule_simple, lex_number_rule_full, lex_zero_pound, ustr_number_like,
 *   lex_number_mark_cell, lex_number_mark_alt, lex_number_mark_line, lex_number_stat_alt
 *
 * Notes
 *  1. The search is first-fit: per cell, the alternatives of its second trial list (the numeric
 *     ones) in order, each spelled without letters; the first reading of the whole word that
 *     passes the number rule is recorded (tag 0x60 clean, 0x40 otherwise).
 *  2. The number rule walks the text code by code: an empty bracket pair, a digit followed by an
 *     opening bracket at the end, a third letter that is not a unit, or a code that is neither
 *     letter, digit nor accepted symbol fails it. Units: $ and °, and in the full rule C and F
 *     after a degree sign with only digits, C and F between.
 */
#include "engine/lexicon/lex_numbers.h"

#include "engine/lexicon/lex_codes.h"
#include "engine/lexicon/lex_credit.h"
#include "engine/lexicon/lex_spell.h"
#include "engine/lexicon/lex_walk.h"
#include "engine/postproc/cand.h"
#include "engine/postproc/line_text.h"

namespace {

int text_len(const uint16_t *t) {
  int n = 0;
  while (t[n] != 0) ++n;
  return n;
}

bool accepted_symbol(unsigned c, bool full) {
  return c == 36 || c == 176 || (c >= 34 && c <= 47) || (c >= 59 && c <= 62) || c == 163 || c == 12 ||
         (c >= 91 && c <= 93) || c == 31 || (full && c == 58);
}

// The walk of both rules (note 2): 0 when the text fails, else 1 with the letters and units
// counted.
int walk(PpSession *s, const uint16_t *t, bool full, int *letters, int *units) {
  const int n = text_len(t);
  unsigned w = 0;
  int last_degree = -1;
  for (int i = 0; i < n; ++i) {
    const unsigned x = t[i];
    if ((w == 40 || w == 91 || w == 123) && (x == 41 || x == 93 || x == 125)) return 0;
    if (i == n - 1 && lexc_is_digit(s, w)) {
      if (full ? (x == 40 || x == 91 || x == 123) : (x == 41 || x == 91 || x == 123)) return 0;
    }
    bool unit = x == 36 || x == 176;
    if (full && (x == 67 || x == 70) && last_degree >= 0) {
      unit = true;
      for (int k = last_degree + 1; k < i; ++k)
        if (!lexc_is_digit(s, t[k]) && t[k] != 67 && t[k] != 70) unit = false;
    }
    if (x == 176) last_degree = i;
    if (unit) {
      ++*units;
    } else if (lexc_is_letter(s, x)) {
      if (*letters >= 2) return 0;
      ++*letters;
    } else if (!lexc_is_digit(s, x) && !accepted_symbol(x, full)) {
      return 0;
    }
    w = x;
  }
  return 1;
}

LexCell *cell_at(LineRecord *rec, int k) { return lexcell_at(rec, k); }

LexAlternative *second_current(LexCell *cell) {
  if (cell == nullptr || cell->trial_pos >= cell->trial2_len || cell->trial_pos >= 8) return nullptr;
  return &cell->alt[cell->trial2[cell->trial_pos] & 7];
}

bool stats_on(PpSession *s) {
  const LexState *st = lex_state(s);
  return st != nullptr && st->stats_switch != 0;
}

}  // namespace

extern "C" {

int ustr_number_like(PpSession *s, const uint16_t *text) { return lexc_str_number_like(s, text); }

int lex_zero_pound(PpSession *, const uint16_t *t) { return t != nullptr && t[0] == 48 && t[1] == 163 ? 1 : 0; }

int lex_number_rule_simple(PpSession *s, const uint16_t *t, LineEntry *, int, LineRecord *) {
  if (t == nullptr) return 0;
  if (lexc_str_has(t, 31)) return -1;
  if (t[0] == 0) return 1;
  int letters = 0, units = 0;
  if (!walk(s, t, false, &letters, &units)) return 0;
  return letters > 0 ? 0 : 1;
}

int lex_number_rule_full(PpSession *s, const uint16_t *t, LineEntry *e, int, LineRecord *rec) {
  if (t == nullptr) return 0;
  if (lexc_str_has(t, 31) || lex_zero_pound(s, t)) return 0;
  const int n = text_len(t);
  const PpSessionRecord *r = s->record;
  if ((r->flags & PPF_FALLBACK_LEXICON) != 0 && r->language == 17 && n >= 2 && t[0] == 48 &&
      (t[1] == 49 || t[1] == 44 || t[1] == 39)) {
    bool closing = true;
    for (int i = 2; i < n; ++i) closing = closing && lexc_is_closing_punct(s, t[i]);
    if (closing) return 0;
  }
  if (n == 1) {
    if (lexc_is_letter(s, t[0])) return 0;
    if (rec != nullptr) {
      rec->cur = 0;
      lex_number_mark_cell(s, rec, cell_at(rec, 0));
    }
    return 1;
  }
  if (n == 2 && e != nullptr && e->items == 1 && ((t[0] == 44 && t[1] == 44) || (t[0] == 39 && t[1] == 39))) return 1;
  int letters = 0, units = 0;
  if (!walk(s, t, true, &letters, &units)) return 0;
  if (letters > 0) return 0;
  bool digit = false;
  int non_letters = 0;
  for (int i = 0; i < n; ++i) {
    digit = digit || lexc_is_digit(s, t[i]);
    if (!lexc_is_letter(s, t[i])) ++non_letters;
  }
  return digit || (units == 1 && non_letters > 1) ? 1 : 0;
}

int lex_number_rule(PpSession *s, const uint16_t *t, LineEntry *e, int flag, LineRecord *rec) {
  if (s == nullptr || s->record == nullptr) return 0;
  return s->record->option15 != 0 ? lex_number_rule_simple(s, t, e, flag, rec) : lex_number_rule_full(s, t, e, flag, rec);
}

void lex_number_spell(PpSession *s, uint16_t *out, const LexAlternative *a) {
  if (out == nullptr || a == nullptr) return;
  unsigned sp = a->counter;
  const int n = a->code_count < LEX_ALT_CODES - 1 ? a->code_count : LEX_ALT_CODES - 1;
  for (int j = 0; j < n; ++j) {
    const unsigned v = a->variant_counts[j];
    if (v > 0) {
      out[j] = static_cast<uint16_t>(code_variant_folded(s, a->folded[j], static_cast<int>(sp % v)));
      sp /= v;
    } else {
      out[j] = a->folded[j];
    }
  }
  out[n] = 0;
}

int lex_number_alt(PpSession *s, uint16_t *text, LexAlternative *a) {
  if (text == nullptr || a == nullptr) return 0;
  while (a->counter < a->spelling_count) {
    if ((a->flags & LEXALT_NUMERIC) == 0) {
      ++a->counter;
      continue;
    }
    lex_number_spell(s, text, a);
    ++a->counter;
    bool letter = false;
    for (int i = 0; text[i] != 0; ++i) letter = letter || lexc_is_letter(s, text[i]);
    if (text[0] != 0 && !letter) return 1;
  }
  return 0;
}

int lex_number_record(PpSession *s, LineRecord *rec, int clean) {
  LexState *st = lex_state(s);
  if (st == nullptr || rec == nullptr) return -1;
  const int n = rec->cell_count;
  for (int k = 0; k < n; ++k) {
    LexCell *cell = cell_at(rec, k);
    const LexAlternative *a = second_current(cell);
    const int index = cell->trial_pos < cell->trial2_len ? (cell->trial2[cell->trial_pos] & 7) : 0;
    const unsigned u = a != nullptr ? (a->counter & 0xFF) : 0;
    st->choice[k] = static_cast<uint8_t>(index | (u != 0 ? ((u + 31) % 32) << 3 : 0));
  }
  const int r = wordstore_add(s, st->choice, n, clean ? 0x60 : 0x40);
  return r < 0 ? r : 1;
}

int lex_number_letter_suspect(PpSession *s, LineRecord *rec) {
  const uint16_t *t = rec->line_text;
  if (t[0] == 0) return 1;
  int last_digit = -1;
  for (int i = 0; t[i] != 0; ++i)
    if (lexc_is_digit(s, t[i])) last_digit = i;
  if (last_digit != 0) return 0;
  LexCell *cell = cell_at(rec, 0);
  const int index = cell->trial_pos < cell->trial2_len ? (cell->trial2[cell->trial_pos] & 7) : 0;
  if (index == 0) return 0;
  CandidateList *l = cand_get(rec->cells[0].entry);
  if (l == nullptr) return 0;
  const uint16_t *a0 = cand_alt_string_quiet(s, l, 0);
  return a0 != nullptr && a0[0] != 0 && a0[1] == 0 && lexc_is_letter(s, a0[0]) && a0[0] != 108 ? 1 : 0;
}

int lex_number_clean(PpSession *s, LineRecord *rec) {
  if (!stats_on(s)) return 0;
  const int n = rec->cell_count;
  int moved = 0;
  for (int k = 0; k < n; ++k) {
    LexCell *cell = cell_at(rec, k);
    for (int pos = 0; pos < cell->trial_len; ++pos) {
      const LexAlternative &a = cell->alt[cell->trial[pos] & 7];
      if ((a.flags & LEXALT_NUMERIC) == 0) continue;
      if (pos != 0) {
        const LexAlternative &first = cell->alt[cell->trial[0] & 7];
        const bool excused = a.codes[0] == 49 || (a.codes[0] == 57 && first.codes[0] == 103);
        if (!excused) ++moved;
      }
      break;
    }
  }
  if (moved > n / 2) return 0;
  return lex_number_letter_suspect(s, rec) ? 0 : 1;
}

int lex_number_finish(PpSession *s, LineRecord *rec, LineEntry *e) {
  line_build_text(rec);
  const int r = lex_number_rule(s, rec->line_text, e, 1, rec);
  if (r > 0 && lex_number_record(s, rec, lex_number_clean(s, rec)) < 0) return -1;
  return r;
}

int lex_number_cells(PpSession *s, LineEntry *e, LineRecord *rec, int i) {
  rec->cur = static_cast<int16_t>(i);
  if (i >= rec->cell_count) return lex_number_finish(s, rec, e) != 0 ? 1 : 0;
  LexCell *cell = cell_at(rec, i);
  if (cell == nullptr) return 0;
  for (int pos = 0; pos < cell->trial2_len && pos < 8; ++pos) {
    cell->trial_pos = static_cast<uint16_t>(pos);
    LexAlternative *a = &cell->alt[cell->trial2[pos] & 7];
    a->counter = 0;
    if (lex_number_alt(s, rec->cells[i].text, a)) {
      if (lex_number_cells(s, e, rec, i + 1) == 1) return 1;
      rec->cur = static_cast<int16_t>(i);
    }
  }
  return 0;
}

int lex_number_reading(PpSession *s, LineEntry *e, LineRecord *rec, int f) {
  if (s == nullptr || rec == nullptr) return 0;
  rec->cur = static_cast<int16_t>(f);
  if (f >= rec->cell_count) return 1;
  return lex_number_cells(s, e, rec, f);
}

void lex_number_mark_alt(PpSession *s, LineRecord *rec, LexAlternative *a, int index) {
  if (!stats_on(s) || a == nullptr || (a->flags & (LEXALT_NUMBER_USED | LEXALT_NUMBER_USED2)) != 0) return;
  a->flags = (a->flags | LEXALT_NUMBER_USED) & ~LEXALT_NUMBER_USED2;
  CandidateList *l = cand_get(rec->cells[rec->cur].entry);
  if (l != nullptr) tally_w45_add(s, l, index, 1);
}

void lex_number_mark_cell(PpSession *s, LineRecord *rec, LexCell *cell) {
  if (s == nullptr || cell == nullptr || (s->record->flags & PPF_LEXICON) == 0) return;
  for (int pos = 0; pos < cell->trial_len; ++pos) {
    const int idx = cell->trial[pos] & 7;
    if ((cell->alt[idx].flags & LEXALT_NUMERIC) != 0) lex_number_mark_alt(s, rec, &cell->alt[idx], idx);
  }
}

void lex_number_stat_alt(PpSession *s, LineRecord *rec, LexAlternative *a, int index, int weight) {
  if (!stats_on(s) || a == nullptr || (a->flags & (LEXALT_NUMBER_USED | LEXALT_NUMBER_USED2)) != 0) return;
  if (rec->cell_count == 1 && (a->flags & LEXALT_NUMERIC) != 0 && a->code_count == 1) return;
  a->flags = (a->flags | LEXALT_NUMBER_USED) & ~LEXALT_NUMBER_USED2;
  CandidateList *l = cand_get(rec->cells[rec->cur].entry);
  if (l == nullptr) return;
  cand_w432_op(l, FOP_ADD, index, 1);
  cand_w448_op(l, FOP_ADD, index, weight + rec->cell_count);
  cand_w498_op(l, FOP_ADD, index, 1);
}

void lex_number_mark_line(PpSession *s, LineRecord *rec, int weight) {
  if (!stats_on(s) || rec == nullptr) return;
  for (int k = 0; k < rec->cell_count && k < PP_LINE_CELLS; ++k) {
    rec->cur = static_cast<int16_t>(k);
    LexCell *cell = cell_at(rec, k);
    for (int pos = 0; pos < cell->trial_len; ++pos) {
      const int idx = cell->trial[pos] & 7;
      if ((cell->alt[idx].flags & LEXALT_NUMERIC) != 0) lex_number_stat_alt(s, rec, &cell->alt[idx], idx, weight);
    }
  }
}

}  // extern "C"
