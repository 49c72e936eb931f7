/*
 * word_patterns.cpp: look-alike corrections of short words on the cell rule pipeline's work
 * text.
 *
 *   rule_if ... rule_apostrophe_i     words after leading symbols
 *   rule_all_slashes ... rule_of      patterns at the text's start and of the line's cells
 *   rule_megabyte1 ... rule_ils       look-alike digits and strokes in fixed words
 *
 * Notes
 *  1. A word rule skips the leading codes that are symbols and tests its pattern at the first
 *     other code only; its answer counts the codes from the text's start up to and including
 *     the last one it may have changed, so that the pipeline hands exactly those back.
 *  2. Reading past the end of the text reads the terminator: every position beyond it is 0.
 */
#include "engine/postproc/word_patterns.h"

#include "engine/lexicon/lex_dictionary.h"
#include "engine/postproc/code_predicates.h"
#include "engine/postproc/line_util.h"
#include "engine/postproc/stroke_slash_rules.h"

using namespace lineutil;

namespace {

// Without a session record this answers 0, which none of the language tests in the rules accept,
// so a rule bound to a language then leaves the text alone.
int language_of(PpSession *s) {
  const PpSessionRecord *r = rec_of(s);
  return r != nullptr ? r->language : 0;
}
bool lang16(PpSession *s) { return language_of(s) == 1 || language_of(s) == 6; }

// Code k of the text, 0 beyond its end (note 2).
uint16_t at(const uint16_t *w, int k) {
  // The walk looks for the terminator instead of indexing w[k] at once, because codes left over
  // behind it must not match a pattern. For the text "a" and k = 3 it stops at i = 1 and w[3] is
  // not read.
  for (int i = 0; i < k; ++i)
    if (w[i] == 0) return 0;
  return w[k];
}

// The terminator is tested first, so a 0 ends a word whatever code_is_symbol would say about it.
bool is_end(PpSession *s, uint16_t c) { return c == 0 || code_is_symbol(s, c) != 0; }
uint16_t low(PpSession *s, uint16_t c) { return lower_of(s, c); }
uint16_t low_or_self(PpSession *s, uint16_t c) { return allowed_lower(s, c); }

// The first position that is not a symbol (note 1).
int word_start(PpSession *s, const uint16_t *w) {
  // A text made of symbols alone stops at the terminator. The caller then reads 0 at the start of
  // its pattern, and no rule matches.
  int i = 0;
  while (w[i] != 0 && code_is_symbol(s, w[i]) != 0) ++i;
  return i;
}

// l + x + end with lower(x) = letter: l becomes I.
int stroke_word(PpSession *s, uint16_t *w, uint16_t first, uint16_t second) {
  // 73 is the code of I, the one code written here, so the word stays as it is when the session
  // does not allow it.
  if (w == nullptr || !lang16(s) || !allowed(s, 73)) return 0;
  const int i = word_start(s, w);
  // The second code is tested against 0 before low sees it. The end test keeps longer words out:
  // "lf" matches, "lfx" does not.
  if (at(w, i) != first || at(w, i + 1) == 0 || low(s, w[i + 1]) != second || !is_end(s, at(w, i + 2))) return 0;
  w[i] = 73;
  // Only position i changed, so the answer stops there: "(lf" has i = 1, becomes "(If" and gives
  // 2.
  return i + 1;
}

// Z, l or S read as the digit 2, 1 or 5 when that digit is allowed; 0 when the code is none.
uint16_t digit_look_alike(PpSession *s, uint16_t c) {
  // The match is on exact case: z, L and s give 0, and so does a code that is already a digit.
  // Callers therefore read 0 as "nothing to replace".
  if (c == 'Z' && allowed(s, '2')) return '2';
  if (c == 'l' && allowed(s, '1')) return '1';
  if (c == 'S' && allowed(s, '5')) return '5';
  return 0;
}

bool some_language_not_type1(PpSession *s) {
  const LexState *st = lex_state(s);
  const PpSessionRecord *r = rec_of(s);
  if (st == nullptr || r == nullptr) return false;
  // The second bound keeps the index inside the slots array if the record counts more dictionaries
  // than there are slots. With no dictionary the answer is false.
  for (int d = 0; d < r->dictionary_count && d < LEX_SLOTS; ++d)
    if (st->slots[d].type != 1) return true;
  return false;
}

bool cell_text_is1(const LineRecord *rec, int i, uint16_t a, uint16_t b = 0) {
  if (rec == nullptr || i >= rec->cell_count || i >= PP_LINE_CELLS) return false;
  const uint16_t *t = rec->cells[i].text;
  // The check on b != 0 is needed because b defaults to 0: without it an empty cell, whose first
  // code is 0, would match when its next code is 0 too.
  return t[1] == 0 && (t[0] == a || (b != 0 && t[0] == b));
}

// The first code of cell i is the end (no such cell counts as the end).
bool cell_is_end(PpSession *s, const LineRecord *rec, int i) {
  if (rec == nullptr || i >= rec->cell_count || i >= PP_LINE_CELLS) return true;
  return is_end(s, rec->cells[i].text[0]);
}

bool stroke_il(uint16_t c) { return c == 'I' || c == 'l'; }

}  // namespace

extern "C" {

// This and the next three differ only in their letters. The first code must match exactly and the
// second in either case, so "lf" and "lF" become "If" and "IF", while "Lf" stays.
int rule_if(PpSession *s, uint16_t *w) { return stroke_word(s, w, 'l', 'f'); }
int rule_it(PpSession *s, uint16_t *w) { return stroke_word(s, w, 'l', 't'); }
int rule_in(PpSession *s, uint16_t *w) { return stroke_word(s, w, 'l', 'n'); }
int rule_j_in(PpSession *s, uint16_t *w) { return stroke_word(s, w, 'J', 'n'); }

// The s is accepted in either case and written small, so "aS" becomes "as". A word that already
// reads "as" also matches and keeps its text, and the answer is still i + 2.
int rule_as(PpSession *s, uint16_t *w) {
  if (w == nullptr || !lang16(s) || !allowed(s, 's')) return 0;
  const int i = word_start(s, w);
  if (at(w, i) != 'a' || at(w, i + 1) == 0 || low(s, w[i + 1]) != 's' || !is_end(s, at(w, i + 2))) return 0;
  w[i + 1] = 's';
  return i + 2;
}

// Both codes are compared exactly, so "iS" becomes "is" while a word in capitals, "IS", is left
// alone.
int rule_is(PpSession *s, uint16_t *w) {
  if (w == nullptr || !lang16(s) || !allowed(s, 's')) return 0;
  const int i = word_start(s, w);
  if (at(w, i) != 'i' || at(w, i + 1) != 'S' || !is_end(s, at(w, i + 2))) return 0;
  w[i + 1] = 's';
  return i + 2;
}

// Both the capital O and the digit 0 count as a misread o after a small t: "tO" and "t0" become
// "to", but "T0" stays.
int rule_to(PpSession *s, uint16_t *w) {
  if (w == nullptr || !lang16(s) || !allowed(s, 'o')) return 0;
  const int i = word_start(s, w);
  if (at(w, i) != 't' || (at(w, i + 1) != 'O' && at(w, i + 1) != '0') || !is_end(s, at(w, i + 2))) return 0;
  w[i + 1] = 'o';
  return i + 2;
}

int rule_oj(PpSession *s, uint16_t *w) {
  if (w == nullptr || !lang16(s) || !allowed(s, 'J')) return 0;
  const int i = word_start(s, w);
  if (at(w, i) != 'O' || at(w, i + 1) != 'j' || !is_end(s, at(w, i + 2))) return 0;
  w[i + 1] = 'J';
  return i + 2;
}

// Three codes are examined but only the 8 is replaced, so the answer is i + 1: "8ut" becomes "But"
// and gives 1.
int rule_but(PpSession *s, uint16_t *w) {
  if (w == nullptr || !lang16(s) || !allowed(s, 'B')) return 0;
  const int i = word_start(s, w);
  if (at(w, i) != '8' || at(w, i + 1) == 0 || at(w, i + 2) == 0 || low_or_self(s, w[i + 1]) != 'u' ||
      low_or_self(s, w[i + 2]) != 't' || !is_end(s, at(w, i + 3)))
    return 0;
  w[i] = 'B';
  return i + 1;
}

// "aIl" becomes "all". There is no allowed test, as the l written at i + 1 is a code the word
// already holds at i + 2.
int rule_a_i_l(PpSession *s, uint16_t *w) {
  if (w == nullptr || !lang16(s)) return 0;
  const int i = word_start(s, w);
  if (at(w, i) != 'a' || at(w, i + 1) != 'I' || at(w, i + 2) != 'l' || !is_end(s, at(w, i + 3))) return 0;
  w[i + 1] = 'l';
  return i + 2;
}

int rule_its(PpSession *s, uint16_t *w) {
  if (w == nullptr || !lang16(s)) return 0;
  const int i = word_start(s, w);
  const uint16_t x = at(w, i), y = at(w, i + 1);
  if (x == 0 || y == 0 || low(s, x) != 'i' || low(s, y) != 't' || at(w, i + 2) != '8' || !is_end(s, at(w, i + 3)))
    return 0;
  // The case of the new s follows the t, not the first letter: "It8" becomes "Its" and "IT8"
  // becomes "ITS".
  if (y == 't' && allowed(s, 's')) w[i + 2] = 's';
  else if (y == 'T' && allowed(s, 'S')) w[i + 2] = 'S';
  return i + 3;
}

int rule_was(PpSession *s, uint16_t *w) {
  if (w == nullptr || !lang16(s)) return 0;
  const int i = word_start(s, w);
  const uint16_t x = at(w, i), y = at(w, i + 1);
  if (x == 0 || y == 0 || (low(s, x) != 'w' && low(s, x) != 'h') || low(s, y) != 'a' || at(w, i + 2) != '8' ||
      !is_end(s, at(w, i + 3)))
    return 0;
  // As in rule_its, the letter before the 8 sets the case: "wa8" becomes "was" and "HA8" becomes
  // "HAS".
  if (y == 'a' && allowed(s, 's')) w[i + 2] = 's';
  else if (y == 'A' && allowed(s, 'S')) w[i + 2] = 'S';
  return i + 3;
}

int rule_an(PpSession *s, uint16_t *w) {
  if (w == nullptr || language_of(s) != 10 || !allowed(s, 'l')) return 0;
  const int i = word_start(s, w);
  if (at(w, i) != 'A' || at(w, i + 1) != 'n' || !is_end(s, at(w, i + 2))) return 0;
  w[i + 1] = 'l';
  return i + 2;
}

// No end is asked for after the apostrophe, since the word goes on there: "I'x" becomes "l'x".
// Only the stroke is replaced, so the count ends with it.
int rule_apostrophe_i(PpSession *s, uint16_t *w) {
  const int lang = language_of(s);
  if (w == nullptr || (lang != 3 && lang != 5 && lang != 43) || !allowed(s, 'l')) return 0;
  const int i = word_start(s, w);
  if (at(w, i) != 'I' || at(w, i + 1) != '\'') return 0;
  w[i] = 'l';
  return i + 1;
}

// The pattern is tested at position 0 without skipping symbols, and the fourth code must be an
// end: "0//" becomes "all", all three codes change, and the answer is 3.
int rule_all_slashes(PpSession *s, uint16_t *w) {
  if (w == nullptr || language_of(s) != 1 || !allowed(s, 'l')) return 0;
  if (at(w, 0) != '0' || at(w, 1) != '/' || at(w, 2) != '/' || !is_end(s, at(w, 3))) return 0;
  w[0] = 'a';
  w[1] = 'l';
  w[2] = 'l';
  return 3;
}

int rule_i_ll(PpSession *s, LineRecord *rec, uint16_t *w) {
  if (w == nullptr || rec == nullptr || !lang16(s) || !allowed(s, 'l') || !allowed(s, 'I')) return 0;
  bool flagged = false;
  // One flagged cell among the first four is enough. The second bound keeps shorter lines from
  // being read past their last cell.
  for (int i = 0; i < 4 && i < cells_of(rec); ++i) flagged = flagged || (rec->cells[i].flags2 & (1u << 25)) != 0;
  if (!flagged || !text_is(w, {'1', '\'', '1', '1'})) return 0;
  w[0] = 'I';
  w[2] = 'l';
  w[3] = 'l';
  return 4;
}

int rule_al(PpSession *s, LineRecord *rec, uint16_t *w) {
  if (w == nullptr || rec == nullptr || !lang16(s) || !allowed(s, 'l') || rec->cell_count != 2) return 0;
  // "AI" may be meant as it stands, so the second cell's candidates must give l as their first
  // stroke before it becomes "Al". The earlier test for exactly two cells makes cells[1] valid
  // here.
  if (!text_is(w, {'A', 'I'}) || cand_first_stroke(s, rec->cells[1].entry) != 'l') return 0;
  w[1] = 'l';
  return 2;
}

// Neither language nor allowed codes are asked here; the exact text and the count of two cells are
// the whole condition. Only the first code is replaced, hence the answer 1.
int rule_yi(PpSession *, LineRecord *rec, uint16_t *w) {
  if (w == nullptr || rec == nullptr || rec->cell_count != 2 || !text_is(w, {1031, 1081})) return 0;
  w[0] = 1111;
  return 1;
}

int rule_two_strokes(PpSession *s, uint16_t *w) {
  // The first code must be l, so "ll" and "lI" become "II", while a text that already starts with
  // "II" gives 0. The answer 1 is a flag here, as two codes are written.
  if (w == nullptr || !allowed(s, 'I') || at(w, 0) != 'l' || !stroke_il(at(w, 1))) return 0;
  w[0] = w[1] = 'I';
  return 1;
}

int rule_three_strokes(PpSession *s, uint16_t *w) {
  if (w == nullptr || !allowed(s, 'I') || !stroke_il(at(w, 0)) || !stroke_il(at(w, 1)) || !stroke_il(at(w, 2)))
    return 0;
  w[0] = w[1] = w[2] = 'I';
  return 1;
}

int rule_numero(PpSession *s, uint16_t *w) {
  if (w == nullptr || !some_language_not_type1(s) || !allowed(s, 176)) return 0;
  const uint16_t a = at(w, 0), b = at(w, 1);
  // The second code may already be 176; such a pair matches as well and stays the same. The n
  // keeps its case.
  if ((a != 'n' && a != 'N') || (b != '0' && b != 'O' && b != 'o' && b != 176)) return 0;
  w[1] = 176;
  return 1;
}

int rule_double_comma(PpSession *s, uint16_t *w) {
  if (w == nullptr || !allowed(s, 34)) return 0;
  const uint16_t a = at(w, 0), b = at(w, 1);
  if ((a != ',' && a != '\'') || (b != ',' && b != '\'')) return 0;
  w[0] = 34;
  // Two marks become one code, so the text has to be ended after it: ",," turns into the single
  // code 34.
  w[1] = 0;
  return 1;
}

int rule_one_apostrophe(PpSession *s, uint16_t *w) {
  if (w == nullptr || !allowed(s, 'l') || at(w, 0) != '1' || at(w, 1) != '\'') return 0;
  w[0] = 'l';
  return 1;
}

int rule_eight_to_b(PpSession *s, const uint16_t *w, const LineEntry *entry) {
  if (w == nullptr) return 0;
  const uint16_t first = w[0];
  const PpSessionRecord *r = rec_of(s);
  // A third code other than 0 also proves that w[1] lies inside the text, which makes the direct
  // reads below valid. Whenever a condition fails the first code itself is answered, not 0.
  if (r == nullptr || first != '8' || at(w, 2) == 0 || !is_letter(s, w[2]) || !allowed(s, 'B')) return first;
  // Any one of these four layout bits keeps the 8. A null entry skips the test and does not block
  // the change.
  if (entry != nullptr && (entry->layout_flags & (0x1000 | 0x400 | 0x100 | 0x10)) != 0) return first;
  const uint16_t second = w[1];
  if ((attr_of(s, second) & 0x80) != 0 && is_letter(s, second) && r->language_group != 0) {
    // Language 3 has an exception: with m as the third code or e as the fourth, the 8 stays.
    if (r->language == 3 && (w[2] == 'm' || at(w, 3) == 'e')) return first;
    return 'B';
  }
  const uint16_t l2 = low(s, second);
  // Without the attribute path, only these four letters after the 8 speak for a B: "8rown" gives
  // B.
  if (l2 == 'h' || l2 == 'r' || l2 == 'w' || l2 == 'y') return 'B';
  return first;
}

int rule_g_to_nine(PpSession *s, const uint16_t *w, LineRecord *rec, const LineEntry *entry) {
  if (w == nullptr) return 0;
  const uint16_t first = w[0];
  if (!text_is(w, {'g'}) || rec == nullptr || cells_of(rec) == 0 || !allowed(s, '9')) return first;
  if (entry != nullptr && (entry->layout_flags & (0x1000 | 0x400 | 0x100 | 0x10)) != 0) return first;
  CandidateList *l = list_of(rec->cells[0]);
  static const uint16_t kNine[] = {'9', 0}, kTwo[] = {2, 0};
  // The shape g alone is not enough: the first cell's candidate list must also hold one of the two
  // texts, otherwise g is answered.
  if (l == nullptr || (cand_find(s, l, kNine) == 0 && cand_find(s, l, kTwo) == 0)) return first;
  return '9';
}

int rule_degree(PpSession *s, LineRecord *rec, uint16_t *w) {
  if (w == nullptr || rec == nullptr || cells_of(rec) == 0 || !allowed(s, 176)) return 0;
  if (!text_is(w, {'0'}) && !text_is(w, {'O'}) && !text_is(w, {'o'})) return 0;
  CandidateList *l = list_of(rec->cells[0]);
  // Code 176 needs more than half of the occurrences, with the half rounded down: of 7 the half is
  // 3, so a tally of 3 is refused and 4 passes.
  if (l == nullptr || cand_punct_tally(s, l, 176) <= cand_occurrences(l) / 2) return 0;
  w[0] = 176;
  // The cell's kind is changed together with the text, and only after every test has passed, so a
  // refused text leaves the record untouched.
  cell_set_kind(rec->cells[0], 4);
  return 1;
}

int rule_co2(PpSession *s, LineRecord *rec, uint16_t *w) {
  if (w == nullptr || rec == nullptr || !allowed(s, 'O') || cells_of(rec) < 3) return 0;
  // Each of the three cells must hold exactly one code, which is what makes cell 1 correspond to
  // w[1] below.
  if (!cell_text_is1(rec, 0, 'c', 'C') || !cell_text_is1(rec, 1, '0') || !cell_text_is1(rec, 2, '2')) return 0;
  // The cell with the 2 must also have link kind 2; a plain "C02" without it keeps its zero.
  if (!cell_is_end(s, rec, 3) || cell_link_kind(rec->cells[2]) != 2) return 0;
  w[1] = 'O';
  return 2;
}

// This is the test of rule_co2 without the leading c. The link kind on the second cell is what
// separates "O2" from an ordinary number 02.
int rule_o2(PpSession *s, LineRecord *rec, uint16_t *w) {
  if (w == nullptr || rec == nullptr || !allowed(s, 'O') || cells_of(rec) < 2) return 0;
  if (!cell_text_is1(rec, 0, '0') || !cell_text_is1(rec, 1, '2') || !cell_is_end(s, rec, 2)) return 0;
  if (cell_link_kind(rec->cells[1]) != 2) return 0;
  w[0] = 'O';
  return 1;
}

int rule_of(PpSession *s, LineRecord *rec, uint16_t *w) {
  if (w == nullptr || rec == nullptr || !lang16(s) || !allowed(s, 'f') || cells_of(rec) < 2) return 0;
  if (!cell_text_is1(rec, 0, 'o') || !cell_text_is1(rec, 1, 'F') || !cell_is_end(s, rec, 2)) return 0;
  w[1] = 'f';
  return 2;
}

int rule_megabyte1(PpSession *s, uint16_t *w) {
  // The tests for 0 come first, so w[0] to w[2] are real codes. The letters match in either case
  // and stay as they are: "ZMB" becomes "2MB".
  if (w == nullptr || at(w, 1) == 0 || at(w, 2) == 0 || low(s, w[1]) != 'm' || low(s, w[2]) != 'b') return 0;
  const uint16_t d = digit_look_alike(s, w[0]);
  if (d == 0) return 0;
  w[0] = d;
  return 1;
}

int rule_megabyte2(PpSession *s, uint16_t *w) {
  if (w == nullptr || at(w, 2) == 0 || at(w, 3) == 0 || low(s, w[2]) != 'm' || low(s, w[3]) != 'b') return 0;
  const uint16_t d0 = digit_look_alike(s, w[0]);
  if (d0 == 0) return 0;
  w[0] = d0;
  const uint16_t d1 = digit_look_alike(s, w[1]);
  // The first code must be a look-alike, the second is replaced only if it is one: "lSMB" and
  // "l5MB" both become "15MB".
  if (d1 != 0) w[1] = d1;
  return 1;
}

int rule_megabyte3(PpSession *s, uint16_t *w) {
  if (w == nullptr || at(w, 3) == 0 || at(w, 4) == 0 || low(s, w[3]) != 'm' || low(s, w[4]) != 'b') return 0;
  if (digit_look_alike(s, w[0]) == 0 || digit_look_alike(s, w[1]) == 0) return 0;
  const uint16_t d2 = digit_look_alike(s, w[2]);
  if (d2 == 0) return 0;
  w[2] = d2;
  return 1;
}

int rule_terminal1(PpSession *s, uint16_t *w) {
  // A fifth code other than 0 means that w[0] to w[4] all lie inside the text, so they can be
  // indexed directly from here on.
  if (w == nullptr || at(w, 4) == 0 || low(s, w[0]) != 'v' || low(s, w[1]) != 't') return 0;
  if (!allowed(s, 'O') || !allowed(s, '1') || !stroke_il(w[2])) return 0;
  if ((w[3] != 'O' && w[3] != '0') || (w[4] != 'O' && w[4] != '0')) return 0;
  // The letters before the number keep their case: "VTlOO" becomes "VT100".
  w[2] = '1';
  w[3] = w[4] = '0';
  return 1;
}

int rule_terminal2(PpSession *s, uint16_t *w) {
  if (w == nullptr || at(w, 4) == 0 || low(s, w[0]) != 'v' || low(s, w[1]) != 't') return 0;
  if (!allowed(s, 'O') || !allowed(s, '2')) return 0;
  // Digits that were read correctly are accepted beside their look-alikes, so "VTZ2O" and "VTZZ0"
  // both become "VT220".
  if ((w[2] != 'Z' && w[2] != '2') || (w[3] != 'Z' && w[3] != '2') || (w[4] != 'O' && w[4] != '0')) return 0;
  w[2] = w[3] = '2';
  w[4] = '0';
  return 1;
}

int rule_os2(PpSession *s, uint16_t *w) {
  if (w == nullptr || at(w, 3) == 0 || !allowed(s, 'O') || !allowed(s, 'S')) return 0;
  if (!(w[0] == '0' || low(s, w[0]) == 'o') || !(w[1] == '5' || low(s, w[1]) == 's')) return 0;
  if (w[2] != '1' && !stroke_il(w[2])) return 0;
  if (!(w[3] == '2' || low(s, w[3]) == 'z') || !is_end(s, at(w, 4))) return 0;
  w[0] = 'O';
  w[1] = 'S';
  w[2] = '/';
  w[3] = '2';
  return 1;
}

int rule_ps2(PpSession *s, uint16_t *w) {
  if (w == nullptr || !allowed(s, '2') || at(w, 3) == 0) return 0;
  // Unlike in rule_os2 the slash must already be there, and only the Z is replaced: "PS/Z" becomes
  // "PS/2".
  if (w[0] != 'P' || (w[1] != 'S' && w[1] != '5') || w[2] != '/' || w[3] != 'Z') return 0;
  w[3] = '2';
  return 1;
}

int rule_109(PpSession *s, uint16_t *w) {
  if (w == nullptr || !lang16(s) || !allowed(s, '1') || !allowed(s, '0') || !allowed(s, '9')) return 0;
  // The exact case separates the number from a word: "lOg" becomes "109", while "log" is kept.
  if (at(w, 0) != 'l' || at(w, 1) != 'O' || at(w, 2) != 'g' || !is_end(s, at(w, 3))) return 0;
  w[0] = '1';
  w[1] = '0';
  w[2] = '9';
  return 1;
}

int rule_iisp(PpSession *s, uint16_t *w) {
  // The first two codes must be exactly l and I, and the letters after them keep their case:
  // "lIsp" becomes "IIsp".
  if (w == nullptr || !allowed(s, 'I') || at(w, 0) != 'l' || at(w, 1) != 'I' || at(w, 3) == 0) return 0;
  if (low(s, w[2]) != 's' || low(s, w[3]) != 'p' || !is_end(s, at(w, 4))) return 0;
  w[0] = w[1] = 'I';
  return 1;
}

int rule_iiicx(PpSession *s, uint16_t *w) {
  if (w == nullptr || !allowed(s, 'I') || at(w, 4) == 0) return 0;
  if (!stroke_il(w[0]) || !stroke_il(w[1]) || !stroke_il(w[2]) || low(s, w[3]) != 'c' || low(s, w[4]) != 'x')
    return 0;
  w[0] = w[1] = w[2] = 'I';
  return 1;
}

int rule_iip(PpSession *s, uint16_t *w) {
  // Finding p at position 2 first shows that w[0] and w[1] are inside the text. "llp" becomes
  // "IIp", but "llps" stays, because an end must follow.
  if (w == nullptr || !allowed(s, 'I') || at(w, 2) != 'p' || !stroke_il(w[0]) || !stroke_il(w[1]) ||
      !is_end(s, at(w, 3)))
    return 0;
  w[0] = w[1] = 'I';
  return 1;
}

int rule_ils(PpSession *s, uint16_t *w) {
  if (w == nullptr || language_of(s) != 3 || !allowed(s, 'I') || !allowed(s, 'l') || !allowed(s, 's')) return 0;
  if (at(w, 2) == 0 || !stroke_il(w[0]) || !stroke_il(w[1]) || low(s, w[2]) != 's') return 0;
  w[0] = 'I';
  w[1] = 'l';
  w[2] = 's';
  return 1;
}

}  // extern "C"
