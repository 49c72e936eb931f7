/*
 * letter_rules.cpp: string and cell tests, and letter rules from the rest of the line.
 *
 *   string tests:   code_is_latin_cyrillic, text_latin_cyrillic, ustr_all_8bit, code_is_lower,
 *                   code_is_upper, ustr_ends_lower, ustr_ends_upper, text_last_upper,
 *                   text_first_letter_upper, text_no_letter, text_has_unclassed, ustr_only_symbols,
 *                   ustr_none_flag1, ustr_has_flag4, ustr_is_iota, text_is_*, text_has_slash,
 *                   text_has_yen, text_all_periods, text_all_hyphens, ustr_last_code(_b),
 *                   cell_round_and_degree, texts_apostrophe_comma_pair, entry_alt_score2,
 *                   text_alt0_single_letter, entry_alt_ends_hyphen, line_last_ends_hyphen
 *   positions:      tops_within_one, tops_within_one_g, text_tops_consistent,
 *                   text_tops_consistent_g, tops_all_equal_g
 *   rules:          cell_tally_choice, cell_case_up_by_votes, line_mark_long_runs,
 *                   line_clear_proposals_at_case_change, line_kind_codes, line_key_entry_votes,
 *                   line_small_letters_pass, cell_l_to_L, cell_stroke_pairs,
 *                   line_count_case_letters, cell_tally_case_break, cell_exclamation_before_word,
 *                   line_case_marks, cell_flag_single_alt, line_lexcell_flag_step,
 *                   text_trim_to_letters
 *
 * Notes
 *  1. Key entry votes: in a line of digits a cell of one shape (the key) that reads as letters,
 *     and in a line of letters a key cell that reads as digits, is given the alternative the
 *     caller names; the choice is tallied on the shape.
 *  2. Long runs: seven or more cells of one shape in a row (separators between them do not
 *     break the run) are flagged, so that the later passes treat them as a pattern (a rule of
 *     dashes or dots) rather than as letters.
 *  3. Stroke pairs: "lI" and "Il" follow the case of the rest of the line.
 */
#include "engine/postproc/letter_rules.h"

#include "engine/postproc/code_predicates.h"
#include "engine/postproc/line_decisions.h"
#include "engine/postproc/line_deps.h"
#include "engine/postproc/line_prep.h"
#include "engine/postproc/line_util.h"

using namespace lineutil;

namespace {

bool exactly(const uint16_t *t, uint16_t c) { return t != nullptr && t[0] == c && t[1] == 0; }

int mark_class(PpSession *s, uint16_t c) {
  const PpSessionRecord *r = rec_of(s);
  return r != nullptr && r->codes != nullptr && c < PP_CODES ? r->codes->mark[c] : 0;
}

int base_of(PpSession *s, uint16_t c) {
  const PpSessionRecord *r = rec_of(s);
  return r != nullptr && r->codes != nullptr && c < PP_CODES ? r->codes->base[c] : 0;
}

bool group_with_kind(PpSession *s, uint16_t c) { return (code_variant_head(s, c) & 0x0F) != 0; }

// Answers the length of a text that holds c alone: for c = 46, "..." gives 3 and "..a" gives 0.
// text_all_periods and text_all_hyphens hand this number on, not a plain yes or no.
int text_count(const uint16_t *t, uint16_t c) {
  if (t == nullptr || t[0] == 0) return 0;
  int n = 0;
  for (; *t != 0; ++t) {
    if (*t != c) return 0;
    ++n;
  }
  return n;
}

// The accented size-only codes that text_tops_consistent counts, and the first one's place.
bool tops_counted(PpSession *s, const uint16_t *t, int *counted, int *first, bool *fails) {
  *counted = 0;
  *first = -1;
  *fails = false;
  const int n = ustr_len(t);
  for (int i = 0; i < n; ++i) {
    // One code with this mark bit fails the text as a whole; counted and first then hold just what
    // came before it, so callers have to look at the answer first.
    if ((mark_class(s, t[i]) & 0x01) != 0) {
      *fails = true;
      return false;
    }
    if (base_of(s, t[i]) != 0 && (form_of(s, t[i]) & 0x1000) != 0 && class_of(s, t[i]) == 32) {
      if (*first < 0) *first = i;
      ++*counted;
    }
  }
  return true;
}

int prev_non_separator(LineRecord *line, int i) {
  for (int j = i - 1; j >= 0; --j)
    if (!is_separator(line->cells[j])) return j;
  return -1;
}

int next_non_separator(LineRecord *line, int i) {
  for (int j = i + 1; j < cells_of(line); ++j)
    if (!is_separator(line->cells[j])) return j;
  return -1;
}

// The kind of a text by its two ends.
int text_edge_kind(PpSession *s, const uint16_t *t) {
  // Kinds: 2 letters at both ends, 7 a letter at the front only, 8 at the back only, 0 neither.
  // Code 1 at an end passes for a letter: 1, "a" would be 8 and is turned into 2.
  const int n = ustr_len(t);
  if (n == 0) return 0;
  const bool first = is_letter(s, t[0]), last = is_letter(s, t[n - 1]);
  int kind = 0;
  if (first && !last) kind = 7;
  if ((first && last) || (first && t[n - 1] == 1)) kind = 2;
  if (!first && last) kind = 8;
  if (t[0] == 1 && kind == 8) kind = 2;
  return kind;
}

// cell_tally_choice works on the line's current cell, so cur is moved to cell i for the call and
// put back after it. The end is set to value + 1, a span of that one alternative.
void give_choice(PpSession *s, LineRecord *line, int i, int value) {
  line->cells[i].chosen_alternative = static_cast<uint16_t>(value);
  line->cells[i].alternative_end = static_cast<uint16_t>(value + 1);
  const int16_t kept = line->cur;
  line->cur = static_cast<int16_t>(i);
  cell_tally_choice(s, line);
  line->cur = kept;
}

}  // namespace

extern "C" {

/* ---- string tests ---- */

int code_is_latin_cyrillic(PpSession *, int c) { return (c >= 0 && c <= 383) || (c >= 1025 && c <= 1119) ? 1 : 0; }

// An empty or null text passes, as there is no code in it to fail; the same goes for ustr_all_8bit
// and ustr_none_flag1.
int text_latin_cyrillic(PpSession *s, const uint16_t *t) {
  for (; t != nullptr && *t != 0; ++t)
    if (code_is_latin_cyrillic(s, *t) == 0) return 0;
  return 1;
}

int ustr_all_8bit(PpSession *, const uint16_t *t) {
  for (; t != nullptr && *t != 0; ++t)
    if (*t >= 256) return 0;
  return 1;
}

// The range is tested before the cast to 16 bits; without it 0x10041 would be cut to 0x41 and read
// as "A".
int code_is_lower(PpSession *s, int c) { return c >= 0 && c < 0x10000 && is_lower(s, static_cast<uint16_t>(c)) ? 1 : 0; }
int code_is_upper(PpSession *s, int c) { return c >= 0 && c < 0x10000 && is_upper(s, static_cast<uint16_t>(c)) ? 1 : 0; }

// Needs letters throughout, so "1a" fails here although its last code is small; text_last_upper,
// by contrast, looks at the last code alone.
int ustr_ends_lower(PpSession *s, const uint16_t *t) {
  const int n = ustr_len(t);
  return n > 0 && ustr_all_letters(s, t) != 0 && is_lower(s, t[n - 1]) ? 1 : 0;
}

int ustr_ends_upper(PpSession *s, const uint16_t *t) {
  const int n = ustr_len(t);
  return n > 0 && ustr_all_letters(s, t) != 0 && is_upper(s, t[n - 1]) ? 1 : 0;
}

int text_last_upper(PpSession *s, const uint16_t *t) {
  const int n = ustr_len(t);
  return n > 0 && is_upper(s, t[n - 1]) ? 1 : 0;
}

// Signs in front are passed over: "(Ab" answers for "A". A text with no letter answers 0, the same
// as a small first letter.
int text_first_letter_upper(PpSession *s, const uint16_t *t) {
  for (; t != nullptr && *t != 0; ++t)
    if (is_letter(s, *t)) return is_upper(s, *t) ? 1 : 0;
  return 0;
}

// Not the plain opposite of ustr_has_letter: an empty text answers 0 here too.
int text_no_letter(PpSession *s, const uint16_t *t) { return ustr_len(t) > 0 && ustr_has_letter(s, t) == 0 ? 1 : 0; }

int text_has_unclassed(PpSession *s, const uint16_t *t) {
  for (; t != nullptr && *t != 0; ++t)
    if (attr_of(s, *t) == 0) return 1;
  return 0;
}

int ustr_only_symbols(PpSession *s, const uint16_t *t) {
  if (ustr_len(t) == 0) return 0;
  for (; *t != 0; ++t)
    if ((attr_of(s, *t) & 0x3C) != 0) return 0;
  return 1;
}

int ustr_none_flag1(PpSession *s, const uint16_t *t) {
  for (; t != nullptr && *t != 0; ++t)
    if ((mark_class(s, *t) & 0x01) != 0) return 0;
  return 1;
}

int ustr_has_flag4(PpSession *s, const uint16_t *t) {
  for (; t != nullptr && *t != 0; ++t)
    if ((mark_class(s, *t) & 0x04) != 0) return 1;
  return 0;
}

int ustr_is_iota(PpSession *, const uint16_t *t) { return exactly(t, 921) ? 1 : 0; }
int text_is_quote_pair(PpSession *, const uint16_t *t) { return text_is(t, {39, 39}) || exactly(t, 34) ? 1 : 0; }
int text_is_guillemet_pair(PpSession *, const uint16_t *t) { return text_is(t, {60, 60}) || text_is(t, {62, 62}) ? 1 : 0; }
int text_is_comma_pair(PpSession *, const uint16_t *t) { return text_is(t, {44, 44}) ? 1 : 0; }
int text_has_slash(PpSession *, const uint16_t *t) { return text_has(t, 47) ? 1 : 0; }
int text_has_yen(PpSession *, const uint16_t *t) { return text_has(t, 165) ? 1 : 0; }
int text_is_lbracket(PpSession *, const uint16_t *t) { return exactly(t, 91) ? 1 : 0; }
int text_is_rbracket(PpSession *, const uint16_t *t) { return exactly(t, 93) ? 1 : 0; }
int text_is_l(PpSession *, const uint16_t *t) { return exactly(t, 108) ? 1 : 0; }
int text_is_n(PpSession *, const uint16_t *t) { return exactly(t, 110) ? 1 : 0; }
int text_is_s(PpSession *, const uint16_t *t) { return exactly(t, 115) ? 1 : 0; }
int text_is_m(PpSession *, const uint16_t *t) { return exactly(t, 109) ? 1 : 0; }
int text_is_e(PpSession *, const uint16_t *t) { return exactly(t, 101) ? 1 : 0; }
int text_is_I_or_i(PpSession *, const uint16_t *t) { return exactly(t, 73) || exactly(t, 105) ? 1 : 0; }
int text_all_periods(PpSession *, const uint16_t *t) { return text_count(t, 46); }
int text_all_hyphens(PpSession *, const uint16_t *t) { return text_count(t, 45); }

int ustr_last_code(PpSession *, const uint16_t *t) {
  const int n = ustr_len(t);
  return n > 0 ? t[n - 1] : 0;
}
int ustr_last_code_b(PpSession *s, const uint16_t *t) { return ustr_last_code(s, t); }

// 48, 79, 111 and 176 are "0", "O", "o" and the degree sign. The first code alone is looked at,
// and the answer is 0 for all four when the degree sign is not an allowed code.
int cell_round_and_degree(PpSession *s, LineRecord *line) {
  const LineCell *c = cur_cell(line);
  if (c == nullptr) return 0;
  const uint16_t x = c->text[0];
  return (x == 48 || x == 79 || x == 111 || x == 176) && allowed(s, 176) ? 1 : 0;
}

int texts_apostrophe_comma_pair(PpSession *, const uint16_t *a, const uint16_t *b) {
  return (exactly(a, 39) && exactly(b, 44)) || (exactly(a, 44) && exactly(b, 39)) ? 1 : 0;
}

int entry_alt_score2(PpSession *, int entry, int n) {
  CandidateList *l = entry >= 0 ? cand_get(entry) : nullptr;
  return l != nullptr ? cand_score2(l, n) : 0;
}

// A lone "l" (108) answers 0 although it is a letter, as it can also stand for "1" or "I".
int text_alt0_single_letter(PpSession *s, int entry, int count) {
  if (count <= 0 || entry < 0) return 0;
  CandidateList *l = cand_get(entry);
  if (l == nullptr) return 0;
  const uint16_t *t = cand_alt_string_quiet(s, l, 0);
  return t != nullptr && t[0] != 0 && t[1] == 0 && is_letter(s, t[0]) && t[0] != 108 ? 1 : 0;
}

// For a list of class 2 the text is not asked about; for other classes it has to end with a hyphen
// as well. The answer is whatever cand_find_last_code gives for 45, the hyphen.
int entry_alt_ends_hyphen(PpSession *s, int entry) {
  CandidateList *l = entry >= 0 ? cand_get(entry) : nullptr;
  if (l == nullptr) return 0;
  if (cand_class(l) != 2 && ustr_ends_with_hyphen(s, cand_text(s, l)) == 0) return 0;
  return cand_find_last_code(s, l, 45);
}

int line_last_ends_hyphen(PpSession *s, LineRecord *line) {
  const int n = cells_of(line);
  return n > 0 && !is_separator(line->cells[n - 1]) ? entry_alt_ends_hyphen(s, line->cells[n - 1].entry) : 0;
}

/* ---- position tests ---- */

int tops_within_one_g(PpSession *s, int g, const uint16_t *t, int k) {
  const int n = ustr_len(t);
  if (k < 0 || k >= n) return 1;
  const int ref = posclass_top(s, g, t[k]);
  // One-sided: a code fails if its top value is more than one below that of code k, while larger
  // values pass. With 5 at k, 4 and 9 pass and 3 fails. A k outside the text has already passed
  // above.
  for (int i = 0; i < n; ++i)
    if (i != k && posclass_top(s, g, t[i]) < ref - 1) return 0;
  return 1;
}

int tops_within_one(PpSession *s, const LineEntry *entry, const uint16_t *t, int k) {
  return tops_within_one_g(s, entry_geometry(s, entry), t, k);
}

int tops_all_equal_g(PpSession *s, const uint16_t *t, int g) {
  if (ustr_len(t) == 0) return 1;
  const int first = posclass_top(s, g, t[0]);
  for (const uint16_t *c = t + 1; *c != 0; ++c)
    if (posclass_top(s, g, *c) != first) return 0;
  return 1;
}

// Tops are compared when some but not all codes are counted, with the first counted code as the
// reference. With none or all counted there is nothing to compare and the text passes.
int text_tops_consistent(PpSession *s, const LineEntry *entry, const uint16_t *t) {
  if (ustr_len(t) == 0) return 1;
  int counted = 0, first = -1;
  bool fails = false;
  if (!tops_counted(s, t, &counted, &first, &fails)) return 0;
  if (counted > 0 && counted < ustr_len(t)) return tops_within_one(s, entry, t, first);
  return 1;
}

// Stricter than text_tops_consistent: with none or all codes counted, a text of two or more codes
// must have all its tops equal. It takes the geometry itself instead of an entry.
int text_tops_consistent_g(PpSession *s, const uint16_t *t, int g) {
  const int n = ustr_len(t);
  if (n == 0) return 1;
  int counted = 0, first = -1;
  bool fails = false;
  if (!tops_counted(s, t, &counted, &first, &fails)) return 0;
  if (counted > 0 && counted < n) return tops_within_one_g(s, g, t, first);
  return n == 1 ? 1 : tops_all_equal_g(s, t, g);
}

/* ---- rules ---- */

void cell_tally_choice(PpSession *s, LineRecord *line) {
  LineCell *c = cur_cell(line);
  if (c == nullptr) return;
  CandidateList *l = list_of(*c);
  if (l == nullptr) return;
  const uint16_t *t = cand_alt_string_quiet(s, l, c->chosen_alternative);
  // A choice that is a single code of a variant group with kind bits is not tallied; an
  // alternative of two or more codes goes on to the tally.
  if (t != nullptr && t[0] != 0 && t[1] == 0 && group_with_kind(s, t[0])) return;
  tally_w8_add(s, l, c->chosen_alternative, 1);
}

void cell_case_up_by_votes(PpSession *s, LineRecord *line) {
  LineCell *c = cur_cell(line);
  if (c == nullptr || c->text[0] == 0 || c->text[1] != 0) return;
  if (allowed_twin(s, c->text[0]) == 0 || group_with_kind(s, c->text[0])) return;
  CandidateList *l = list_of(*c);
  if (l == nullptr) return;
  // A tie leaves the text as it is. Both values are read for the chosen alternative and not for
  // the text, so chosen_alternative must be set before the call.
  if (altrow_w32(s, l, c->chosen_alternative) > altrow_w24(s, l, c->chosen_alternative)) ustr_map_table2(s, c->text);
}

int line_mark_long_runs(PpSession *, LineRecord *line) {  // note 2
  const int n = cells_of(line);
  if (n == 0 || line == nullptr) return 0;
  uint16_t run_entry = line->cur >= 0 && line->cur < n ? line->cells[line->cur].entry : line->cells[0].entry;
  int run = 0;
  int extended[PP_LINE_CELLS] = {0};
  line->cells[0].run_number = 0;
  for (int i = 1; i < n; ++i) {
    LineCell &c = line->cells[i];
    if (is_separator(c)) continue;
    if (c.entry == run_entry) {
      ++extended[run];
    } else {
      ++run;
      run_entry = c.entry;
    }
    // Separators are skipped above and keep their old run_number, so the second loop has to skip
    // them as well.
    c.run_number = static_cast<uint16_t>(run);
  }
  bool any = false;
  for (int i = 0; i < n; ++i) {
    LineCell &c = line->cells[i];
    // The first cell of a run is not counted in extended, so seven equal cells give 6 and are
    // flagged; six give 5 and are not. The length is known only when a run has ended, hence the
    // second walk.
    if (is_separator(c) || extended[c.run_number] < 6) continue;
    c.flags2 |= 0x4000000u;
    any = true;
  }
  return any ? 1 : 0;
}

// In "ABc" the small letter after two capitals loses its decision, in "aB" the capital after the
// small one; "Ab" keeps both. Cells without a decision take no part, so they neither break nor
// extend a row of capitals.
void line_clear_proposals_at_case_change(PpSession *s, LineRecord *line) {
  int capitals = 0;
  bool after_small = false;
  for (int i = 0; i < cells_of(line); ++i) {
    LineCell &c = line->cells[i];
    if (is_separator(c) || c.decided_code == 0) continue;
    for (const uint16_t *t = c.text; *t != 0; ++t) {
      if (is_lower(s, *t)) {
        if (capitals > 1) c.decided_code = 0;
        capitals = 0;
        after_small = true;
      } else if (is_upper(s, *t)) {
        if (after_small) c.decided_code = 0;
        ++capitals;
        after_small = false;
      }
    }
  }
}

// Fills per_cell_a and the counts: 1 digits in a key cell, 3 digits elsewhere, 4 letters in a key
// cell, 2 letters elsewhere, 7 and 8 a letter at the front or back only, 0 the rest and
// separators. counts may be null.
void line_kind_codes(PpSession *s, LineRecord *line, int key, KindCounts *counts) {
  KindCounts k{};
  const PpSessionRecord *r = rec_of(s);
  const int n = cells_of(line);
  if (r == nullptr || line == nullptr) {
    if (counts != nullptr) *counts = k;
    return;
  }
  line_build_text(line);
  if (r->language == 30 && line->line_text[0] != 0 && ustr_all_digits(s, line->line_text) != 0) {
    // per_cell_a is not filled on this way out. line_key_entry_votes does not read it then,
    // because letters and digits are both 0 in the counts.
    k.key_digits = n;
    if (counts != nullptr) *counts = k;
    return;
  }
  for (int i = 0; i < n; ++i) {
    const LineCell &c = line->cells[i];
    int kind = 0;
    if (!is_separator(c)) {
      const bool is_key = c.entry == key;
      // Digits are asked for first, so a mixed text such as "a1" counts as digits; the yen sign
      // (165) does too.
      if (ustr_has_digit(s, c.text) != 0 || text_has(c.text, 165)) kind = is_key ? 1 : 3;
      else if (c.text[0] != 0 && ustr_all_letters(s, c.text) != 0) kind = is_key ? 4 : 2;
      else kind = text_edge_kind(s, c.text);
    }
    line->per_cell_a[i] = static_cast<int16_t>(kind);
    switch (kind) {
      case 1: ++k.key_digits; break;
      case 2: ++k.letters; break;
      case 3: ++k.digits; break;
      case 4: ++k.key_letters; break;
      default: break;
    }
  }
  if (counts != nullptr) *counts = k;
}

void line_key_entry_votes(PpSession *s, LineRecord *line, int key, int value) {  // note 1
  const PpSessionRecord *r = rec_of(s);
  if (r == nullptr || line == nullptr) return;
  KindCounts k{};
  line_kind_codes(s, line, key, &k);
  const int n = cells_of(line);
  auto kind = [&](int i) { return i >= 0 && i < n ? line->per_cell_a[i] : -1; };
  // The first branch wins: a line that meets both conditions gets choices for its key cells with
  // digits and none for those with letters.
  if (k.key_digits > 0 && k.letters > 0) {
    for (int i = 0; i < n; ++i) {
      if (kind(i) != 1) continue;
      const int before = kind(i - 1), after = kind(i + 1);
      const bool before_ok = before == 2 || before == 8;
      const bool after_ok = after == 2 || after == 7 || (r->option15 != 0 && after == 0);
      // Kinds 2, 1, 2 give the middle cell the choice; an end cell needs its one neighbour to
      // agree, and a line of one cell gets nothing. The kinds are not refreshed after a choice, so
      // a changed cell does not sway its neighbour: in 2, 1, 1, 2 neither key cell changes.
      if ((i > 0 && i + 1 < n && before_ok && after_ok) || (i == 0 && n > 1 && (after == 2 || after == 7)) ||
          (i == n - 1 && i > 0 && before_ok))
        give_choice(s, line, i, value);
    }
  } else if (k.key_letters > 0 && k.digits > 0) {
    for (int i = 0; i < n; ++i) {
      if (kind(i) != 4) continue;
      const int before = kind(i - 1), after = kind(i + 1);
      if ((i > 0 && i + 1 < n && before == 3 && after == 3) || (i == 0 && n > 1 && after == 3) ||
          (i == n - 1 && i > 0 && before == 3))
        give_choice(s, line, i, value);
    }
  }
}

void cell_l_to_L(PpSession *s, LineRecord *line) {
  LineCell *c = cur_cell(line);
  if (c == nullptr || line->capital_l == 0 || !text_is(c->text, {108}) || cell_kind(*c) == 11) return;
  CandidateList *l = list_of(*c);
  static const uint16_t kL[] = {76, 0};
  if (l != nullptr && cand_find(s, l, kL) != 0) {
    text_set1(c->text, 76);
    c->word_flags |= 0x2000;
  }
}

void line_count_case_letters(PpSession *s, LineRecord *line, int *upper, int *lower) {
  int u = 0, l = 0;
  for (int i = 0; i < cells_of(line); ++i) {
    // The current cell is left out, so the cell being judged has no vote on its own case.
    if (i == line->cur) continue;
    for (const uint16_t *t = line->cells[i].text; *t != 0; ++t) {
      if (is_upper(s, *t)) ++u;
      else if (is_lower(s, *t)) ++l;
    }
  }
  if (upper != nullptr) *upper = u;
  if (lower != nullptr) *lower = l;
}

int cell_stroke_pairs(PpSession *s, LineRecord *line) {  // note 3
  LineCell *c = cur_cell(line);
  if (c == nullptr) return 0;
  CandidateList *l = list_of(*c);
  if (l == nullptr) return 0;
  int u = 0, lo = 0;
  line_count_case_letters(s, line, &u, &lo);
  // An even count decides nothing, and that includes a line with no other letters.
  if (u == lo) return 0;
  auto offers = [&](std::initializer_list<uint16_t> a, std::initializer_list<uint16_t> b) {
    // The zero filling also ends the copied strings, so a list may hold three codes at most.
    uint16_t x[4] = {0, 0, 0, 0}, y[4] = {0, 0, 0, 0};
    std::copy(a.begin(), a.end(), x);
    std::copy(b.begin(), b.end(), y);
    return cand_find(s, l, x) != 0 || (b.size() > 0 && cand_find(s, l, y) != 0);
  };
  bool to_capitals = false, to_small = false;
  if (text_is(c->text, {'l', 'I'})) {
    // With five capitals to one small letter, "lI" becomes "LI" if the list offers "LI" or the
    // form with code 1 in place of the "I". With the counts the other way round it looks for "li"
    // in the same manner and goes to small letters.
    to_capitals = u > lo && offers({'L', 'I'}, {76, 1});
    to_small = u < lo && offers({'l', 'i'}, {1, 105});
  } else if (text_is(c->text, {'I', 'l'})) {
    to_capitals = u > lo && offers({'I', 'L'}, {1, 76});
    to_small = u < lo && offers({'i', 'l'}, {105, 1});
  } else if (text_is(c->text, {'I', 'J'})) {
    to_small = u < lo && offers({'i', 'j'}, {});
  }
  if (to_capitals) {
    ustr_map_table2(s, c->text);
    return 1;
  }
  if (to_small) {
    ustr_map_table1(s, c->text);
    return 1;
  }
  return 0;
}

void line_small_letters_pass(PpSession *s, LineRecord *line) {
  const int n = cells_of(line);
  if (line == nullptr || rec_of(s) == nullptr) return;
  for (int i = 0; i < n; ++i) {
    LineCell &c = line->cells[i];
    if (is_separator(c)) continue;
    // cell_stroke_pairs and cell_l_to_L work on the line's current cell, so cur has to follow i.
    // It is not put back at the end of the pass, so callers cannot count on their old position.
    line->cur = static_cast<int16_t>(i);
    const int p = prev_non_separator(line, i), q = next_non_separator(line, i);
    const bool last = q < 0;
    const bool a = p >= 0 && ustr_ends_lower(s, line->cells[p].text) != 0;
    const bool b = p >= 0 && ustr_ends_upper(s, line->cells[p].text) != 0;
    // d covers a cell between a capital and a small letter, such as the second one in "Alb"; it is
    // treated like a cell after a small letter.
    const bool d = b && !last && ustr_ends_lower(s, line->cells[q].text) != 0;
    if (a || d || ustr_len(c.text) >= 2) {
      uint16_t own[PP_CELL_TEXT];
      text_copy(own, c.text);
      // A text of two or more codes goes to the stroke pairs first and gets the small letter fix
      // if those changed nothing.
      if (ustr_len(c.text) == 1) cell_small_letter_fix(s, line, own);
      else if (cell_stroke_pairs(s, line) == 0) cell_small_letter_fix(s, line, own);
    } else if ((!last && b && !d && is_lower(s, c.text[0])) || (last && b)) {
      // Among capitals: in "HElP" the "l" has a capital before it and no small letter after it, so
      // it may become "L".
      cell_l_to_L(s, line);
    }
  }
}

void cell_tally_case_break(PpSession *s, LineRecord *line) {
  int capitals = 0;
  bool after_small = false;
  for (int i = 0; i < cells_of(line); ++i) {
    for (const uint16_t *t = line->cells[i].text; *t != 0; ++t) {
      // Letters with an allowed twin are passed over: they neither break a row of capitals nor
      // count in it.
      if (!is_letter(s, *t) || allowed_twin(s, *t) != 0) continue;
      const bool lower = is_lower(s, *t), upper = is_upper(s, *t);
      // As in line_clear_proposals_at_case_change, "ABc" breaks at "c" and "aB" at "B", but here
      // the choice is tallied only if the current cell holds that code, and once at most.
      if (i == line->cur && ((lower && capitals > 1) || (upper && after_small))) {
        cell_tally_choice(s, line);
        return;
      }
      if (lower) {
        capitals = 0;
        after_small = true;
      } else if (upper) {
        ++capitals;
        after_small = false;
      }
    }
  }
}

void cell_exclamation_before_word(PpSession *s, LineRecord *line, int i) {
  if (line == nullptr || i < 0 || i + 1 >= cells_of(line)) return;
  if (!text_is(line->cells[i].text, {33})) return;
  const uint16_t *next = line->cells[i + 1].text;
  if (next[0] == 0 || ustr_all_letters(s, next) == 0) return;
  const int16_t kept = line->cur;
  line->cur = static_cast<int16_t>(i);
  cell_tally_choice(s, line);
  line->cur = kept;
}

void line_case_marks(PpSession *s, LineRecord *line) {
  if (cells_of(line) == 0) return;
  LineCell &first = line->cells[0];
  if (first.text[0] != 0 && first.text[1] == 0 && (first.word_flags & 0x80) != 0) {
    // line_next_word and the cell tests below use the line's current cell and word range, so these
    // are saved, set to the start of the line and put back.
    const int16_t cur = line->cur;
    const int32_t start = line->word_start, end = line->word_end;
    line->word_start = 0;
    line_next_word(line);
    line->cur = 0;
    int m = 0;
    // Each group of neighbours found votes +1 or -1 by the comparison that goes with it, except
    // the twins, which can only add; a group not found abstains. The mark needs more than 1: two
    // agreeing votes are enough, two against one give 1 and are not.
    if (cell_find_class16_neighbours(s, line) != 0) m += cell_not_taller(s, line) != 0 ? -1 : 1;
    if (cell_find_class8_64_neighbours(s, line) != 0) m += cell_shorter_than_neighbours(s, line) != 0 ? -1 : 1;
    if (cell_find_class256_neighbours(s, line) != 0) m += cell_not_below_neighbours2(s, line) != 0 ? -1 : 1;
    if (cell_find_twin_neighbours(s, line) != 0 && cell_not_below_neighbours(s, line) == 0) m += 1;
    if (m > 1) first.flags2 |= 0x10000000u;
    line->cur = cur;
    line->word_start = start;
    line->word_end = end;
  }
  // This bit sets the mark without any votes, whatever the block above found.
  if ((first.flags & 0x400) != 0) first.flags2 |= 0x10000000u;
}

void cell_flag_single_alt(PpSession *, LineRecord *line, CandidateList *l) {
  LineCell *c = cur_cell(line);
  if (c != nullptr && l != nullptr && cand_count(l) == 1) c->flags2 |= 0x20000000u;
}

void line_lexcell_flag_step(PpSession *s, LineRecord *line) {
  for (int i = 1; i < cells_of(line); ++i) {
    const LineCell &c = line->cells[i];
    if (!is_separator(c) && (c.flags & 0x100) != 0) line_read_lexcells(s, line, i, 8);
  }
}

// "(ab)" becomes "ab" when just "a" and "b" carry one of the 0x3C bits; signs between them stay,
// so "(a-b)" becomes "a-b". With fewer than two such codes the text is not touched: "(a)" stays.
void text_trim_to_letters(PpSession *s, uint16_t *t, int n) {
  const int length = std::min(ustr_len(t), n);
  int q = -1, r = -1;
  for (int i = 0; i < length; ++i) {
    if ((attr_of(s, t[i]) & 0x3C) == 0) continue;
    if (q < 0) q = i;
    r = i;
  }
  if (q < 0 || r < 0 || q >= r) return;
  const int kept = r - q + 1;
  for (int i = 0; i < kept; ++i) t[i] = t[q + i];
  t[kept] = 0;
}

}  // extern "C"
