/*
 * script_rules.cpp: brackets, the conventions of type-137 dictionaries, and Cyrillic words read
 * as Latin look-alikes.
 *
 *   session_has_type137, session_cyrillic_current, rule_degree_slash, rec_bracket_balance,
 *   cell_swap_bracket, rule_137_apostrophe, rule_137_bracket, rule_137_digit, rule_137_hex,
 *   rule_137_semicolon, rule_cyrillic_fixed_word, rule_cyrillic_three, rule_cyrillic_capital_be,
 *   rule_cyrillic_yery, rec_cyrillic_hyphen_fix, text_cyrillic_to_latin, cell_cyrillic_ge_fix,
 *   rec_cyrillic_de_test
 *
 * Notes
 *  1. Brackets at the ends of a line: an opening bracket among the first three codes with only
 *     marks before it, a closing one among the last three with only marks after it. A line that
 *     opens a parenthesis and ends with a brace (or the other way round) gets the brace turned
 *     when the brace's shape also reads the parenthesis closely enough (within 48 score points,
 *     96 for a doubtful shape); otherwise the entry notes the open bracket for the page's
 *     bracket pairing.
 *  2. Hexadecimal tokens of type-137 text: "0x" followed by hex digits, read on the small forms;
 *     the token's O, o and l become 0 and 1.
 *  3. Yery: a soft or hard sign followed by a stroke is the letter yery. The change is written
 *     to the cells only when a neighbouring row of the block gives a reference height (the case
 *     step); the cell that held the dropped stroke gives up one code.
 *  4. The Cyrillic fixed-word rule has no word here: it never changes a line.
 *  5. The hyphen fix makes Latin the part of a word before its hyphen ("Web-сайт" read with
 *     Cyrillic look-alikes). Each letter keeps the case of the one it replaces, except the capital
 *     soft sign, which is the look-alike of a small b and becomes a small b.
 */
#include "engine/postproc/script_rules.h"

#include <algorithm>
#include <cstring>

#include "engine/lexicon/lex_dictionary.h"
#include "engine/lexicon/lex_load.h"
#include "engine/postproc/cell_rules.h"
#include "engine/postproc/code_predicates.h"
#include "engine/postproc/letter_rules.h"
#include "engine/postproc/line_step.h"
#include "engine/postproc/line_util.h"
#include "engine/postproc/pp_module.h"
#include "engine/postproc/pp_passes.h"
#include "engine/postproc/pp_services.h"
#include "engine/recognition/char_tables.h"

using namespace lineutil;

namespace {

bool text_holds(const uint16_t *t, uint16_t c) { return ustr_chr(t, c) != nullptr; }

// Opening code x at the start of the text: its position, -1 none (note 1).
int open_at_start(PpSession *s, const uint16_t *t, uint16_t x) {
  // Looks at no more than three codes and gives up at the first letter or digit. "-(a" gives 1 for
  // the parenthesis, while "a(" gives -1 because a letter stands before it.
  for (int i = 0; i < 3 && t[i] != 0; ++i) {
    if (t[i] == x) return i;
    if (is_letter(s, t[i]) || is_digit(s, t[i])) return -1;
  }
  return -1;
}

// Mirror of open_at_start: walks back over at most the last three codes, so a text of length 5 is
// tested at positions 4, 3 and 2. It answers a text position, or -1 once a letter or digit follows
// the place where x could stand.
int close_at_end(PpSession *s, const uint16_t *t, uint16_t x) {
  const int n = ustr_len(t);
  for (int i = n - 1; i >= 0 && i >= n - 3; --i) {
    if (t[i] == x) return i;
    if (is_letter(s, t[i]) || is_digit(s, t[i])) return -1;
  }
  return -1;
}

// Answers a cell index, not a text position, so the result can go straight to cell_swap_bracket.
// Separators are passed over whatever their text holds.
int first_cell_with(LineRecord *rec, uint16_t x) {
  for (int i = 0; i < cells_of(rec); ++i)
    if (!is_separator(rec->cells[i]) && text_holds(rec->cells[i].text, x)) return i;
  return -1;
}

int last_cell_with(LineRecord *rec, uint16_t x) {
  for (int i = cells_of(rec) - 1; i >= 0; --i)
    if (!is_separator(rec->cells[i]) && text_holds(rec->cells[i].text, x)) return i;
  return -1;
}

// v must fit in four bits: it replaces bits 4 to 7, so 0x5 is stored as 0x50, and a larger value
// would spill into the bits above. A null entry is accepted, which lets rec_bracket_balance run
// without one.
void set_style(LineEntry *entry, uint32_t v) {
  if (entry != nullptr) entry->style_flags = (entry->style_flags & ~0xF0u) | (v << 4);
}

// The shape scores the one-code alternative a at least as well as the one-code alternative b
// (both exist).
bool scores_at_least(PpSession *s, CandidateList *l, uint16_t a, uint16_t b) {
  const uint16_t ta[] = {a, 0}, tb[] = {b, 0};
  // cand_find answers a position counted from 1, with 0 for not found, hence the -1 before each
  // cand_score. A lower score is the better one, and a tie counts in favour of a.
  const int ka = cand_find(s, l, ta), kb = cand_find(s, l, tb);
  return ka != 0 && kb != 0 && cand_score(l, kb - 1) >= cand_score(l, ka - 1);
}

// The first range starts at 33, so it takes in digits and punctuation as well as letters. A count
// made with this test is therefore a count of nearly all visible codes in those ranges.
bool is_latin_or_cyrillic(uint16_t c) { return (c >= 33 && c <= 383) || (c >= 1024 && c < 1152); }

// The mean heights of a row's all-small and all-capital cells (note 3).
void row_case_heights(PpSession *s, LineEntry *row, LineRecord *work, int *lower, int *upper) {
  *lower = *upper = 0;
  // Both results are already 0 here, and callers read 0 as "no height known".
  if (row == nullptr || row->items == 0 || work == nullptr) return;
  // The same work record serves several rows in turn, so it is cleared before each load to keep
  // cells of the previous row out of the means.
  std::memset(static_cast<void *>(work), 0, sizeof *work);
  line_load_cells(s, row, work);
  line_copy_texts(s, work);
  int ls = 0, ln = 0, us = 0, un = 0;
  for (int i = 0; i < cells_of(work); ++i) {
    const LineCell &c = work->cells[i];
    CandidateList *l = list_of(c);
    if (l == nullptr || c.text[0] == 0) continue;
    bool marks = false;
    // One code with form bit 0x1000 is enough to switch the whole cell from cand_height to the
    // scaled value of its first alternative.
    for (const uint16_t *p = c.text; *p != 0; ++p) marks = marks || (form_of(s, *p) & 0x1000) != 0;
    const int h = marks ? cand_value_scaled(l, 0) : cand_height(l);
    // A cell of mixed case, or one without cased codes that satisfies neither test, adds to
    // neither mean.
    if (ustr_all_lower(s, c.text) != 0) {
      ls += h;
      ++ln;
    } else if (ustr_all_upper(s, c.text) != 0) {
      us += h;
      ++un;
    }
  }
  // Adding half the count rounds the mean to the nearest whole number: heights 30 and 31 give (61
  // + 1) / 2 = 31. Without any cell of that case the result stays 0.
  if (ln > 0) *lower = (ls + ln / 2) / ln;
  if (un > 0) *upper = (us + un / 2) / un;
}

// Writes the yery text back over the cells (note 3): pair_cell is the cell that held the sign,
// drop_cell the one that held the dropped stroke.
void yery_distribute(LineRecord *rec, int pair_cell, int drop_cell) {
  // The line text is already one code shorter than the cells together, which still hold their old
  // texts. Each cell takes as many codes as it had, and one cell has to take one fewer so that the
  // codes behind the yery return to their own cells.
  const uint16_t *t = rec->line_text;
  int p = 0;
  bool less_next = false;
  for (int i = 0; i < cells_of(rec); ++i) {
    LineCell &c = rec->cells[i];
    const int own = ustr_len(c.text);
    int len = own;
    if (less_next) {
      len = std::max(len - 1, 0);
      less_next = false;
    }
    // Sign and stroke shared one cell, so that cell itself gives up a code: a cell with 1068 and
    // 73 keeps one place, which receives the yery.
    if (i == pair_cell && drop_cell == pair_cell) {
      len = std::max(len - 1, 0);
    } else if (len > 0) {
      // The end is clamped to the text length, so last is read from inside the text even when the
      // cells ask for more codes than are left.
      const int end = std::min(p + len, ustr_len(t));
      const uint16_t last = end > p ? t[end - 1] : 0;
      if ((last == 1099 || last == 1067) && !text_holds(c.text, last)) {
        // A one-code cell that newly receives the yery keeps its length and passes the loss on.
        // With the sign in one cell and the stroke in the next, the first takes the yery and the
        // second ends up empty.
        if (own == 1) less_next = true;
        else --len;
      }
    }
    int k = 0;
    // Stops at the end of the line text and leaves room for the terminator, so a cell that finds
    // no codes left becomes an empty string.
    for (; k < len && t[p] != 0 && k < PP_CELL_TEXT - 1; ++k) c.text[k] = t[p++];
    c.text[k] = 0;
  }
}

void case_step(PpSession *s, LineRecord *rec, int pair_cell, int drop_cell) {
  // One small letter anywhere in the line is enough to turn all codes with an allowed twin into
  // their small form. Codes are replaced one for one, so the lengths that yery_distribute relies
  // on stay valid.
  if (ustr_has_lower(s, rec->line_text) != 0)
    for (uint16_t *p = rec->line_text; *p != 0; ++p)
      if (allowed_twin(s, *p) != 0) *p = allowed_lower(s, *p);
  yery_distribute(rec, pair_cell, drop_cell);
}

// The neighbouring rows decide whether the yery change reaches the cells (note 3).
void rec_case_from_neighbours(PpSession *s, LineRecord *rec, LineEntry *entry, int pair_cell, int drop_cell) {
  const PpSessionRecord *r = rec_of(s);
  // In learning mode the cells keep their old texts; the change made by rule_cyrillic_yery then
  // stands in the record text alone.
  if (r == nullptr || entry == nullptr || r->learning_mode != 0) return;
  // Work record 1 is overwritten by the neighbouring rows and is released at the end of the
  // function. A return added in between must release it too.
  LineRecord *work = pp_line_record(s, 1);
  if (work == nullptr) return;
  LineEntry *prev = entry_next(s, entry, -1);
  int held_lower = 0, held_upper = 0;
  // Rows above are preferred. The walk upwards stops at the first row of the block without
  // measuring it, so this branch is also closed when the previous row is that first row; the rows
  // below are used instead.
  if ((entry->layout_flags & LINE_FIRST_OF_BLOCK) == 0 && prev != nullptr &&
      (prev->layout_flags & LINE_FIRST_OF_BLOCK) == 0) {
    for (int k = 1; k <= 4; ++k) {
      LineEntry *row = entry_next(s, entry, -k);
      if (row == nullptr || (row->layout_flags & LINE_FIRST_OF_BLOCK) != 0) break;
      int lower = 0, upper = 0;
      row_case_heights(s, row, work, &lower, &upper);
      // The nearest row that yields a small-letter height settles it. The capital height may still
      // be replaced while it lies below the small one: with 20 held for small letters, a capital
      // height of 18 gives way to 30 from the next row, and 30 then stays.
      if (held_lower == 0) held_lower = lower;
      if (upper != 0 && (held_upper == 0 || held_upper < held_lower)) held_upper = upper;
    }
    // The heights themselves are not passed on; having found one of them is what lets the change
    // through to the cells.
    if (held_lower != 0 || held_upper != 0) case_step(s, rec, pair_cell, drop_cell);
  } else if ((entry->layout_flags & LINE_LAST_OF_BLOCK) == 0) {
    for (int k = 1; k <= 4; ++k) {
      LineEntry *row = entry_next(s, entry, k);
      if (row == nullptr) break;
      int lower = 0, upper = 0;
      row_case_heights(s, row, work, &lower, &upper);
      if (held_lower == 0) held_lower = lower;
      if (upper != 0 && (held_upper == 0 || held_upper < held_lower)) held_upper = upper;
      // Tested after measuring, so the last row of the block still contributes, unlike the first
      // row in the upward walk.
      if ((row->layout_flags & LINE_LAST_OF_BLOCK) != 0) break;
    }
    if (held_lower != 0 || held_upper != 0) case_step(s, rec, pair_cell, drop_cell);
  }
  pp_line_record_unlock(s, 1);
}

// The cell that holds position q of the line text (separators give no text), -1 none.
int cell_of_position(LineRecord *rec, int q) {
  // p is the text position at which the current cell begins. With cells "ab", a separator and "c",
  // position 2 is answered with cell 2. Positions past the last cell give -1.
  int p = 0;
  for (int i = 0; i < cells_of(rec); ++i) {
    if (is_separator(rec->cells[i])) continue;
    const int n = ustr_len(rec->cells[i].text);
    if (q < p + n) return i;
    p += n;
  }
  return -1;
}

}  // namespace

extern "C" {

int session_has_type137(PpSession *s) { return lex_has_dictionary_type(s, 137); }

int session_cyrillic_current(PpSession *s) {
  const LexState *st = lex_state(s);
  // The current slot may lie outside the table when no dictionary is being searched; that counts
  // as not Cyrillic.
  if (st == nullptr || st->current < 0 || st->current >= LEX_SLOTS) return 0;
  return st->slots[st->current].cyrillic_option != 0 ? 1 : 0;
}

// After a cell ending in the degree sign (176), turns the first code of the next cell into a slash
// when a zero, O, o or another degree sign follows it and a slash reading exists. Cells "°" and
// "l0" become "°" and "/0" if the second shape has an alternative starting with a slash. The cells
// alone are written; the line text is not rebuilt here.
void rule_degree_slash(PpSession *s, LineRecord *rec) {
  const int n = cells_of(rec);
  for (int i = 0; i + 1 < n; ++i) {
    const LineCell &c = rec->cells[i];
    const int len = ustr_len(c.text);
    if (len == 0 || c.text[len - 1] != 176) continue;
    LineCell &next = rec->cells[i + 1];
    if (next.text[0] == 47 || cell_kind(next) == 4) continue;
    uint16_t y = 0;
    CandidateList *l = nullptr;
    if (next.text[0] != 0 && next.text[1] != 0) {
      y = next.text[1];
      l = list_of(next);
    } else if (i + 2 < n) {
      y = rec->cells[i + 2].text[0];
      l = list_of(rec->cells[i + 2]);
    }
    if (l == nullptr || (y != 48 && y != 79 && y != 111 && y != 176)) continue;
    bool slash = false;
    for (int k = 0; k < cand_count(l) && !slash; ++k) {
      const uint16_t *t = cand_alt_string_quiet(s, l, k);
      slash = t != nullptr && t[0] == 47;
    }
    if (slash && next.text[0] != 0) next.text[0] = 47;
  }
}

int cell_swap_bracket(PpSession *s, LineRecord *rec, int i, uint16_t old_code, uint16_t new_code) {
  LineCell *c = cell_at(rec, i);
  CandidateList *l = c != nullptr ? list_of(*c) : nullptr;
  if (l == nullptr) return 0;
  // Both readings must exist in the candidate list. The positions count from 1, so 0 means missing
  // and the score calls subtract 1.
  const int kn = cand_find_code(s, l, new_code), ko = cand_find_code(s, l, old_code);
  if (kn == 0 || ko == 0) return 0;
  const int sn = cand_score(l, kn - 1), so = cand_score(l, ko - 1), t = cand_score2(l, ko - 1);
  const int limit = t > 128 ? 96 : 48;
  // A better (lower) score for the new code passes at once; otherwise the gap must stay below the
  // limit. With 100 for the old code, 147 is accepted at limit 48 and 148 is refused; at limit 96
  // the new code may score up to 195.
  if (!(sn < so || iabs(sn - so) < limit)) return 0;
  for (uint16_t *p = c->text; *p != 0; ++p)
    if (*p == old_code) {
      *p = new_code;
      break;
    }
  // The line text is rebuilt from the cells so that both show the new bracket to whatever runs
  // next.
  line_build_text(rec);
  return 1;
}

// Answers 1 only when a brace was turned into a parenthesis. Style bits are written where a
// bracket stays unmatched; a balanced line, or one where the swap was tried, leaves them as they
// were.
int rec_bracket_balance(PpSession *s, LineRecord *rec, LineEntry *entry) {
  if (rec == nullptr) return 0;
  const uint16_t *t = rec->line_text;
  // The bracket has to be found both in the text and in a cell that is no separator, which
  // guarantees a valid cell index for the swap.
  auto opens = [&](uint16_t x) { return open_at_start(s, t, x) >= 0 && first_cell_with(rec, x) >= 0; };
  auto closes = [&](uint16_t x) { return close_at_end(s, t, x) >= 0 && last_cell_with(rec, x) >= 0; };
  const bool open_paren = opens(40), close_paren = closes(41);
  if (open_paren && !close_paren) {
    // Once a closing brace is found, the answer is that of the swap. If the scores refuse it, the
    // entry gets no style mark, because the mark is set only when no brace was there to turn.
    if (closes(125)) return cell_swap_bracket(s, rec, last_cell_with(rec, 125), 125, 41);
    set_style(entry, 0x5);
    return 0;
  }
  if (close_paren && !open_paren) {
    if (opens(123)) return cell_swap_bracket(s, rec, first_cell_with(rec, 123), 123, 40);
    set_style(entry, 0x6);
    return 0;
  }
  // Braces are looked at only when the parentheses are both present or both absent, so a line
  // carries at most one of the four marks.
  const bool open_brace = opens(123), close_brace = closes(125);
  if (open_brace && !close_brace) set_style(entry, 0x9);
  else if (close_brace && !open_brace) set_style(entry, 0xA);
  return 0;
}

void rule_137_apostrophe(PpSession *s, LineRecord *rec) {
  static const uint16_t kII[] = {73, 73, 0};
  if (session_has_type137(s) == 0 || rec == nullptr || ustr_str(rec->line_text, kII) == nullptr) return;
  const int n = cells_of(rec);
  for (int i = 0; i + 1 < n; ++i) {
    LineCell &a = rec->cells[i], &b = rec->cells[i + 1];
    CandidateList *la = list_of(a), *lb = list_of(b);
    if (la == nullptr || lb == nullptr || !text_is(a.text, {73}) || !text_is(b.text, {73})) continue;
    // The apostrophe is tried first and wins when both codes would pass.
    for (uint16_t code : {uint16_t{39}, uint16_t{47}}) {
      if (scores_at_least(s, la, code, CODE_DOTLESS_I) && scores_at_least(s, lb, code, CODE_DOTLESS_I)) {
        text_set1(a.text, code);
        text_set1(b.text, code);
        // Skips the second cell of the pair so that it cannot start another one: of three such
        // cells in a row, the first two change and the third stays.
        ++i;
        break;
      }
    }
  }
}

// Reads a capital J as a closing bracket when that exactly explains the missing ones. The answer 1
// says that the line holds an opening bracket, not that a cell was changed.
int rule_137_bracket(PpSession *s, LineRecord *rec) {
  if (session_has_type137(s) == 0 || rec == nullptr || !text_holds(rec->line_text, 91)) return 0;
  const uint16_t *t = rec->line_text;
  int j = 0;
  for (const uint16_t *p = t; *p != 0; ++p) j += *p == 91 ? 1 : 0;
  const uint16_t *start = ustr_chr(t, 91);
  int n = 0, js = 0;
  for (const uint16_t *p = start; *p != 0; ++p) {
    if (*p == 93) ++n;
    if (*p == 74) {
      const uint16_t next = p[1];
      // A J counts as a possible bracket only before the end of the text or one of ) , . ; [ where
      // a closing bracket could plausibly stand.
      if (next == 0 || next == 41 || next == 44 || next == 46 || next == 59 || next == 91) ++js;
    }
  }
  // The candidates must make up the shortfall exactly. "a[i][jJ" has two opening brackets, one
  // closing and one J, so 2 = 1 + 1 holds and the J may change; with a second candidate J the sum
  // fails and the line stays.
  if (n < j && js > 0 && j == n + js) {
    for (int i = 0; i < cells_of(rec); ++i) {
      LineCell &c = rec->cells[i];
      CandidateList *l = list_of(c);
      if (l != nullptr && text_is(c.text, {74}) && scores_at_least(s, l, 93, 74)) text_set1(c.text, 93);
    }
  }
  return 1;
}

// Reads O, o and l as digits between square brackets. The dictionary type is not tested here, so
// choosing the lines is up to the caller.
void rule_137_digit(PpSession *s, LineRecord *rec) {
  if (rec == nullptr) return;
  // Other rules write to the cells without refreshing the line text, so it is rebuilt before the
  // brackets are counted.
  line_build_text(rec);
  int opens = 0, closes = 0;
  for (const uint16_t *p = rec->line_text; *p != 0; ++p) {
    opens += *p == 91 ? 1 : 0;
    closes += *p == 93 ? 1 : 0;
  }
  if (opens != closes) return;
  const int n = cells_of(rec);
  for (int i = 0; i < n; ++i) {
    if (!text_is(rec->cells[i].text, {91})) continue;
    int from = i + 1;
    int j = from;
    for (; j < n; ++j) {
      // A further opening bracket moves the start behind it, so the span examined is the innermost
      // one. In "[a[l]]" held one code to a cell, only the l is looked at and becomes 1.
      if (text_is(rec->cells[j].text, {91})) from = j + 1;
      else if (text_is(rec->cells[j].text, {93})) break;
    }
    if (j >= n) continue;
    bool plain = true;
    // Any other letter marks the content as a name rather than a number and leaves the whole span
    // alone: "[lO]" becomes "[10]", "[lx]" stays.
    for (int k = from; k < j && plain; ++k)
      for (const uint16_t *p = rec->cells[k].text; *p != 0; ++p)
        if (is_letter(s, *p) && *p != 'O' && *p != 'l' && *p != 'o') plain = false;
    if (!plain) continue;
    for (int k = from; k < j; ++k)
      for (uint16_t *p = rec->cells[k].text; *p != 0; ++p) {
        if ((*p == 'O' || *p == 'o') && allowed(s, '0')) *p = '0';
        else if (*p == 'l' && allowed(s, '1')) *p = '1';
      }
    // Goes on behind the closing bracket, since the span up to it is settled.
    i = j;
  }
}

int rule_137_hex(PpSession *s, LineRecord *rec) {
  if (session_has_type137(s) == 0 || rec == nullptr || !allowed(s, '0') || !allowed(s, '1')) return 0;
  uint16_t *t = rec->line_text;
  const int n = ustr_len(t);
  int fixed = 0;
  for (int p = 0; p < n;) {
    // Note 2: the automaton over the small forms.
    int state = 0, last = 0, length = 0;
    // State 1 means an o was read, 2 an x after it, 3 at least one hex digit, l or o after that; a
    // next state of 0 ends the token. "OxlF" runs through 1, 2, 3, 3 with length 4 and becomes
    // "0x1F".
    int q = p;
    for (; q < n; ++q) {
      const uint16_t f = allowed_lower(s, t[q]);
      int next = 0;
      if (f == 'o') next = state == 0 ? 1 : state == 1 ? 0 : 3;
      else if (f == 'x') next = state == 1 ? 2 : 0;
      else if ((f >= 'a' && f <= 'f') || f == 'l' || is_digit(s, f)) next = state >= 2 ? 3 : 0;
      if (next == 0) break;
      state = next;
      last = state;
      length = q - p + 1;
    }
    // The token must not run on into a word: in "oxlazy" the automaton stops at z, which is a
    // letter, so nothing changes.
    const bool stop_ok = q >= n || !is_letter(s, t[q]);
    if (last == 3 && stop_ok) {
      t[p] = '0';
      // Starts behind the x, which keeps its own form. All replacements are one code for one code,
      // so the text can be laid back over the cells by their lengths.
      for (int k = p + 2; k < p + length; ++k) {
        const uint16_t f = allowed_lower(s, t[k]);
        if (f == 'l') t[k] = '1';
        else if (f == 'o') t[k] = '0';
      }
      ++fixed;
      p += length;
    } else {
      ++p;
    }
  }
  if (fixed > 0) cells_distribute_text(s, rec);
  return fixed;
}

// Turns a final j (106) at the end of a text line into a semicolon when some alternative of the
// last cell ends in one. Only the last code is replaced, so the rest of the cell keeps its
// reading, and the line text is not rebuilt here.
int rule_137_semicolon(PpSession *s, LineRecord *rec, LineEntry *entry) {
  if (entry == nullptr || (entry->layout_flags & LINE_ENDS_TEXT_LINE) == 0 || session_has_type137(s) == 0) return 0;
  const int n = cells_of(rec);
  if (n == 0) return 0;
  LineCell &c = rec->cells[n - 1];
  CandidateList *l = list_of(c);
  const int len = ustr_len(c.text);
  if (l == nullptr || len == 0 || c.text[len - 1] != 106 || cand_w432(l, 0) != 0) return 0;
  bool semicolon = false;
  for (int k = 0; k < cand_count(l) && !semicolon; ++k) {
    const uint16_t *a = cand_alt_string_quiet(s, l, k);
    const int m = ustr_len(a);
    semicolon = m > 0 && a[m - 1] == 59;
  }
  if (!semicolon) return 0;
  c.text[len - 1] = 59;
  return 1;
}

int rule_cyrillic_fixed_word(PpSession *, LineRecord *) { return 0; }  // note 4

int rule_cyrillic_three(PpSession *s, LineRecord *rec) {
  if (rec == nullptr || !allowed(s, '3') || session_cyrillic_current(s) == 0) return 0;
  int letters = 0;
  for (const uint16_t *p = rec->line_text; *p != 0; ++p) letters += is_latin_or_cyrillic(*p) ? 1 : 0;
  // The counted range includes digits and punctuation, so the line may hold just one such code. As
  // 1047 lies in that range too, the letter replaced below is that very code.
  if (letters != 1) return 0;
  static const uint16_t kThree[] = {'3', 0}, kZe[] = {1047, 0}, kSmallZe[] = {1079, 0};
  for (int i = 0; i < cells_of(rec); ++i) {
    CandidateList *l = list_of(rec->cells[i]);
    // The first cell with a "3" reading decides for the whole line: if it fails one of the
    // following tests, the function answers 0 without trying later cells.
    if (l == nullptr || cand_find(s, l, kThree) == 0) continue;
    for (int k = 0; k < cand_count(l); ++k)
      if (cand_w432(l, k) != 0) return 0;
    uint16_t *ze = const_cast<uint16_t *>(ustr_chr(rec->line_text, 1047));
    if (ze == nullptr || (cand_find(s, l, kZe) == 0 && cand_find(s, l, kSmallZe) == 0)) return 0;
    *ze = '3';
    cells_distribute_text(s, rec);
    return 1;
  }
  return 0;
}

// A small be (1073) directly before a capital becomes the capital be (1041), and so does the next
// small be after it, whatever follows that one. "бАбаб" becomes "БАБаб": the third be is left, as
// one call handles one such place.
void rule_cyrillic_capital_be(PpSession *s, LineRecord *rec) {
  if (rec == nullptr || !allowed(s, 1041)) return;
  uint16_t *t = rec->line_text;
  for (int i = 0; t[i] != 0; ++i) {
    if (t[i] != 1073 || !is_upper(s, t[i + 1])) continue;
    t[i] = 1041;
    for (int k = i + 1; t[k] != 0; ++k)
      if (t[k] == 1073) {
        t[k] = 1041;
        break;
      }
    cells_distribute_text(s, rec);
    return;
  }
}

int rule_cyrillic_yery(PpSession *s, LineRecord *rec, LineEntry *entry) {
  if (rec == nullptr || entry == nullptr || (entry->layout_flags & 0x100) != 0 || session_cyrillic_current(s) == 0)
    return 0;
  // The order of this table decides, not the place in the line: the first pair that occurs
  // anywhere is used, and one call makes one change.
  static const uint16_t kPairs[][2] = {{1068, 73},  {1066, 73},  {1098, 73}, {1100, 73},
                                       {1068, 108}, {1066, 108}, {1100, 108}};
  uint16_t *t = rec->line_text;
  for (const auto &pair : kPairs) {
    const uint16_t sub[] = {pair[0], pair[1], 0};
    const uint16_t *found = ustr_str(t, sub);
    if (found == nullptr) continue;
    const int q = static_cast<int>(found - t);
    // The cells are looked up before the text is shortened, while text positions still agree with
    // the cell lengths.
    const int pair_cell = cell_of_position(rec, q), drop_cell = cell_of_position(rec, q + 1);
    t[q] = 1099;
    const int n = ustr_len(t);
    // Closes the gap left by the stroke and takes the terminator along: with n = 5 and q = 1,
    // three units move, namely codes 3 and 4 and the terminator.
    std::memmove(t + q + 1, t + q + 2, static_cast<size_t>(n - q - 1) * sizeof(uint16_t));
    uint16_t rest[PP_LINE_TEXT] = {0};
    // The text behind the yery is replaced by its script 3 form when the conversion succeeds;
    // otherwise it stays as it is. The copy is limited to the room left in the line buffer.
    if (ustr_to_script(3, t + q + 1, rest) != 0) ustr_copy_max(t + q + 1, rest, PP_LINE_TEXT - q - 1);
    rec_case_from_neighbours(s, rec, entry, pair_cell, drop_cell);
    // Reports a change of the record text. The cells may still hold the old reading if no
    // neighbouring row gave a height.
    return 1;
  }
  return 0;
}

int text_cyrillic_to_latin(PpSession *s, uint16_t *t, int n) {
  // n must leave room for a terminator, so a length equal to the buffer size is refused.
  if (t == nullptr || n < 0 || n >= PP_LINE_TEXT) return 0;
  uint16_t part[PP_LINE_TEXT] = {0}, latin[PP_LINE_TEXT] = {0};
  for (int i = 0; i < n; ++i) part[i] = t[i] == 1068 ? 98 : t[i];
  // The result must have exactly n codes, because the loop below pairs old and new codes by
  // position. Until this test has passed only local buffers are written, so a failure leaves the
  // text untouched.
  if (pp_services()->to_latin(3, part, latin) == 0 || ustr_len(latin) != n) return 0;
  for (int i = 0; i < n; ++i) {
    uint16_t c = latin[i];
    // Tested before the case checks: 1068 is itself a capital and would otherwise be given a
    // capital result.
    if (t[i] == 1068) c = allowed_lower(s, c);  // note 5
    else if (is_lower(s, t[i])) c = allowed_lower(s, c);
    else if (is_upper(s, t[i])) c = allowed_upper(s, c);
    t[i] = c;
  }
  return 1;
}

void rec_cyrillic_hyphen_fix(PpSession *s, LineRecord *rec) {
  if (rec == nullptr) return;
  uint16_t *t = rec->line_text;
  const uint16_t *hyphen = ustr_chr(t, 45);
  if (hyphen == nullptr) return;
  // Converts everything before the first hyphen of the line, all or nothing; the hyphen and what
  // follows are not touched.
  if (text_cyrillic_to_latin(s, t, static_cast<int>(hyphen - t)) != 0) cells_distribute_text(s, rec);
}

// Replaces the current cell's text when it holds a Latin r (114) by the first alternative of equal
// length that has a Cyrillic ge (1075) and no r. If the script conversion of that alternative
// fails, the answer is 0 and later ones are not tried.
int cell_cyrillic_ge_fix(PpSession *s, LineRecord *rec) {
  LineCell *c = cur_cell(rec);
  CandidateList *l = c != nullptr ? list_of(*c) : nullptr;
  const int len = c != nullptr ? ustr_len(c->text) : 0;
  if (l == nullptr || len < 2 || !text_holds(c->text, 114) || cand_w432(l, 0) != 0) return 0;
  for (int k = 0; k < cand_count(l); ++k) {
    const uint16_t *a = cand_alt_string_quiet(s, l, k);
    if (a == nullptr || text_holds(a, 114) || !text_holds(a, 1075) || ustr_len(a) != len) continue;
    uint16_t out[PP_CELL_TEXT] = {0};
    if (ustr_to_script(3, a, out) == 0) return 0;
    text_copy(c->text, out);
    return 1;
  }
  return 0;
}

// Compares this line's first cell with the previous entry. The first character there that is all
// small letters and free of form bit 0x1000 decides; if none qualifies, the answer is 0.
int rec_cyrillic_de_test(PpSession *s, LineEntry *entry, LineRecord *rec) {
  const PpSessionRecord *r = rec_of(s);
  if (r == nullptr || entry == nullptr || rec == nullptr || cells_of(rec) == 0) return 0;
  if ((entry->layout_flags & (LINE_BEGINS_TEXT_LINE | LINE_FIRST_OF_BLOCK)) != 0) return 0;
  if (!text_holds(rec->line_text, 1076) && !text_holds(rec->line_text, 1044)) return 0;
  LineEntry *prev = entry_next(s, entry, -1);
  if (prev == nullptr) return 0;
  int answer = 0;
  bool failed = false;
  const int top = rec->cells[0].box[1];
  // Returning true goes on to the next character, returning false ends the walk, either on a read
  // failure or once the deciding character has been measured.
  for_each_char(s, prev, [&](uint16_t code) {
    uint16_t text[PP_CHAR_TEXT] = {0}, attr = 0;
    if (pp_char_read(r->result_tables, code, text, &attr) != 0) {
      failed = true;
      return false;
    }
    if (ustr_all_lower(s, text) == 0) return true;
    for (const uint16_t *p = text; *p != 0; ++p)
      if ((form_of(s, *p) & 0x1000) != 0) return true;
    int16_t box[4] = {0, 0, 0, 0};
    pp_services()->char_box(r->result_tables, code, box);
    // Two units of tolerance with a strict comparison: for a top of 200, a value of 201 answers 1
    // and 202 answers 0.
    answer = box[1] < top + 2 ? 1 : 0;
    return false;
  });
  if (failed) {
    pp_error(0xA279);
    return -1;
  }
  return answer;
}

}  // extern "C"
