/*
 * lex_credit.cpp: credits of the alternatives that the words found by the line search read.
 *
 *   lex_credit_hits, lex_credit_words (with overrides_sure_reading), word_alt_value, lexalt_credit,
 *   line_word_core_length, line_credit_single_cell, line_credit_cells
 *
 * Notes
 *  1. The word store holds per reading a length byte, a tag byte (0x80 a dictionary walk, 0x20 a
 *     clean number reading) and one choice byte per cell. Readings are credited in the order of
 *     their value (0 when read from first alternatives), each with the bonus (largest value -
 *     its value), so readings from better alternatives weigh more.
 *  2. A word's core drops leading and trailing symbols and hyphens (a trailing % stays); a core
 *     shorter than the shortest creditable word credits its one letter cell's tally instead.
 *  3. Sure capitals. A capitalised word (a capital, then small letters) is often a name or a
 *     spelling the word list lacks. A reading whose one change of letter (a change of case
 *     aside) puts, in its capital read surely (first alternative kSureScore or better),
 *     another letter kFarBehind or more behind is not credited: else a shape read H surely with
 *     B behind it went to B over its page, as "Hill" credits "Bill" and "Harbour" only
 *     "Barbour". Strokes (I, l, i, 1) and a letter's other case are left to the dictionary.
 */
#include "engine/lexicon/lex_credit.h"

#include <algorithm>

#include "engine/lexicon/lex_case.h"
#include "engine/lexicon/lex_codes.h"
#include "engine/lexicon/lex_numbers.h"
#include "engine/postproc/cand.h"
#include "engine/postproc/line_text.h"
#include "engine/postproc/ustr.h"

namespace {

constexpr int kMaxWords = PP_WORDS_PER_LINE + 2;

struct Collected {
  int value;
  uint32_t at;  // position of the length byte in the store
};

int isqrt(int v) {
  int r = 0;
  while ((r + 1) * (r + 1) <= v) ++r;
  return r;
}

bool french_quq(PpSession *s, LineRecord *rec) {
  const WordDictionary *d = lex_current(s);
  if (d == nullptr || d->type != 3) return false;
  const int n = line_build_text(rec);
  const uint16_t *t = rec->line_text;
  return n > 3 && t[n - 4] == 113 && t[n - 3] == 117 && t[n - 2] == 39 && t[n - 1] == 39;
}

bool trailing(const LexAlternative &a) { return (a.flags & LEXALT_TRAILING) != 0; }

const LexAlternative *chosen(LineRecord *rec, int k) {
  const LexCell *cell = lexcell_at(rec, k);
  return cell != nullptr ? &cell->alt[rec->cells[k].chosen_alternative & 7] : nullptr;
}

// Marks the cells holding the first `lead` and the last `tail` codes of the line text.
void mark_stripped(PpSession *s, LineRecord *rec, int lead, int tail) {
  LexState *st = lex_state(s);
  const int n = rec->cell_count < PP_LINE_CELLS ? rec->cell_count : PP_LINE_CELLS;
  int seen = 0;
  for (int k = 0; k < n && seen < lead; ++k) {
    if (rec->cells[k].entry == PP_NO_ENTRY) continue;
    const int len = ustr_len(rec->cells[k].text);
    if (len > 0) st->search_mark[k] = 1;
    seen += len;
  }
  seen = 0;
  for (int k = n - 1; k >= 0 && seen < tail; --k) {
    if (rec->cells[k].entry == PP_NO_ENTRY) continue;
    const int len = ustr_len(rec->cells[k].text);
    if (len > 0) st->search_mark[k] = 1;
    seen += len;
  }
}

// Note 3.
constexpr int kSureScore = 10;
constexpr int kFarBehind = 24;

bool capital_code(uint16_t c) { return (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7); }
bool small_code(uint16_t c) { return (c >= 'a' && c <= 'z') || (c >= 0xDF && c <= 0xFF && c != 0xF7); }

// A letter in either case as its small one.
uint16_t folded_letter(uint16_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ? static_cast<uint16_t>(c + 32) : c;
}

// Whether alternative b only puts a's one letter in the other case.
bool other_case(const LexAlternative &a, const LexAlternative &b) {
  return a.code_count == 1 && b.code_count == 1 && folded_letter(a.codes[0]) == folded_letter(b.codes[0]);
}

// Whether two alternatives are single letters of distinct shapes: not the same letter in
// another case, and not strokes (I, l, i, 1), whose readings the dictionary rightly decides.
bool distinct_letters(const LexAlternative &a, const LexAlternative &b) {
  if (a.code_count != 1 || b.code_count != 1 || other_case(a, b)) return false;
  auto letter = [](uint16_t c) { return capital_code(c) || small_code(c); };
  auto stroke = [](uint16_t c) { return c == 'i' || c == 'l' || c == '1' || c == '|'; };
  const uint16_t x = folded_letter(a.codes[0]), y = folded_letter(b.codes[0]);
  return letter(a.codes[0]) && letter(b.codes[0]) && !stroke(x) && !stroke(y);
}

// Whether the word's first readings are a capital in cell `at`, the first cell with a letter,
// and small letters after it (marks may close the word).
bool capitalised_at(LineRecord *rec, int n, int at) {
  bool seen_capital = false, closed = false;
  for (int k = 0; k < n; ++k) {
    const LexCell *cell = lexcell_at(rec, k);
    if (rec->cells[k].entry == PP_NO_ENTRY || cell == nullptr || cell->count == 0) continue;
    const LexAlternative &a = cell->alt[0];
    for (int c = 0; c < a.code_count && c < LEX_ALT_CODES; ++c) {
      const uint16_t code = a.codes[c];
      if (!seen_capital) {
        if (!capital_code(code)) {
          if (small_code(code)) return false;
          continue;  // a leading mark
        }
        if (k != at || c != 0 || a.code_count != 1) return false;
        seen_capital = true;
      } else if (small_code(code)) {
        if (closed) return false;
      } else {
        if (capital_code(code)) return false;
        closed = true;
      }
    }
  }
  return seen_capital;
}

// Note 3: whether a reading (choice bytes per cell) puts, as its one change of letter, a far
// alternative in the surely read capital of a capitalised word.
bool overrides_sure_reading(LineRecord *rec, const uint8_t *choice, int length) {
  const int n = std::min({length, static_cast<int>(rec->cell_count), static_cast<int>(PP_LINE_CELLS)});
  int changed = 0, far = -1;
  for (int k = 0; k < n; ++k) {
    const int i = choice[k] & 7;
    const LexCell *cell = lexcell_at(rec, k);
    if (i == 0 || rec->cells[k].entry == PP_NO_ENTRY || cell == nullptr || i >= cell->count) continue;
    if (other_case(cell->alt[0], cell->alt[i])) continue;  // the case is left to the case passes
    ++changed;
    const CandidateList *l = cand_get(rec->cells[k].entry);
    if (l == nullptr || i >= cand_count(l)) continue;
    const int first = cand_score(l, 0);
    if (distinct_letters(cell->alt[0], cell->alt[i]) && first <= kSureScore &&
        cand_score(l, i) - first >= kFarBehind)
      far = k;
  }
  if (far < 0) return false;
  return changed == 1 && capitalised_at(rec, n, far);
}

}  // namespace

extern "C" {

int word_alt_value(const uint8_t *choice, int n) {
  if (choice == nullptr || n <= 0) return 0;
  int sum = 0;
  for (int i = 0; i < n; ++i) sum += (choice[i] & 7) * (choice[i] & 7);
  return isqrt(sum / n) % 64;
}

void lexalt_credit(PpSession *s, LineRecord *rec, LexAlternative *a, int index, int bonus) {
  LexState *st = lex_state(s);
  if (st == nullptr || a == nullptr || st->credit == 0) return;
  if ((a->flags & (LEXALT_CREDITED | LEXALT_CREDIT_CLEAR)) != 0) return;
  a->flags = (a->flags | LEXALT_CREDITED) & ~LEXALT_CREDIT_CLEAR;
  if (rec->cur < 0 || rec->cur >= PP_LINE_CELLS) return;
  CandidateList *l = cand_get(rec->cells[rec->cur].entry);
  if (l == nullptr) return;
  cand_w432_op(l, FOP_ADD, index, 1);
  cand_w448_op(l, FOP_ADD, index, bonus + rec->cell_count);
  cand_w474_op(l, FOP_ADD, index, 1);
}

int line_word_core_length(PpSession *s, LineRecord *rec) {
  const int n = line_build_text(rec);
  const uint16_t *t = rec->line_text;
  if (n >= 64) return 1;
  bool stops = n > 0, hyphens = n > 0;
  for (int i = 0; i < n; ++i) {
    stops = stops && t[i] == 46;
    hyphens = hyphens && t[i] == 45;
  }
  const WordDictionary *d = lex_current(s);
  if (stops || hyphens || (d != nullptr && d->type == 137)) return n;
  int lead = 0;
  while (lead < n && t[lead] != 93 && (lexc_is_symbol(s, t[lead]) || t[lead] == 45)) ++lead;
  int tail = 0;
  while (n - tail > lead) {
    const unsigned c = t[n - 1 - tail];
    if (c == 37) break;
    if (!lexc_is_symbol(s, c) && c != 45) break;
    ++tail;
  }
  mark_stripped(s, rec, lead, tail);
  return n - lead - tail;
}

void line_credit_single_cell(PpSession *s, LineRecord *rec) {
  LexState *st = lex_state(s);
  const int n = rec->cell_count < PP_LINE_CELLS ? rec->cell_count : PP_LINE_CELLS;
  int found = -1;
  for (int k = 0; k < n; ++k) {
    if (st->search_mark[k] != 0) continue;
    if (found >= 0) return;
    found = k;
  }
  if (found < 0) return;
  CandidateList *l = cand_get(rec->cells[found].entry);
  if (l != nullptr) tally_w45_add(s, l, rec->cells[found].chosen_alternative & 7, 1);
}

void line_credit_cells(PpSession *s, LineRecord *rec, int bonus) {
  const int n = rec->cell_count < PP_LINE_CELLS ? rec->cell_count : PP_LINE_CELLS;
  if (n == 1) bonus = 0;
  for (int k = 0; k < n; ++k) {
    rec->cur = static_cast<int16_t>(k);
    LexCell *cell = lexcell_at(rec, k);
    const int index = rec->cells[k].chosen_alternative & 7;
    LexAlternative &a = cell->alt[index];
    lexalt_credit(s, rec, &a, index, bonus);
    if (!trailing(a)) continue;
    const LexAlternative *next = k + 1 < n ? chosen(rec, k + 1) : nullptr;
    if (k + 1 < n && (next == nullptr || !trailing(*next))) continue;
    for (int i = 0; i < cell->count && i < LEX_CELL_ALTERNATIVES; ++i)
      if (trailing(cell->alt[i])) lexalt_credit(s, rec, &cell->alt[i], i, bonus);
  }
}

int lex_credit_words(PpSession *s, LineEntry *, LineRecord *rec) {
  PpSessionRecord *r = s->record;
  if (r->store == nullptr) return 0;
  Collected words[kMaxWords];
  int count = 0;
  for (uint32_t at = 0; at + 2 <= r->store_length && count < kMaxWords;) {
    const int length = r->store[at];
    const int tag = r->store[at + 1];
    if (at + 2 + static_cast<uint32_t>(length) > r->store_length) break;
    if ((tag & 0xA0) != 0) words[count++] = {word_alt_value(r->store + at + 2, length), at};
    at += 2 + static_cast<uint32_t>(length);
  }
  if (count == 0) return 0;
  if (!(count == 2 && words[0].value == words[1].value))
    std::sort(words, words + count, [](const Collected &a, const Collected &b) { return a.value < b.value; });
  const int largest = words[count - 1].value;
  bool case_stats_done = false;
  for (int i = 0; i < count; ++i) {
    const uint8_t *w = r->store + words[i].at;
    const int length = w[0], tag = w[1];
    if ((tag & 0x20) == 0 && overrides_sure_reading(rec, w + 2, length)) continue;
    const int bonus = largest - words[i].value;
    int same_text = 0;
    line_apply_choice_bytes(s, words[i].value, rec, w + 2, std::min(length, rec->cell_count), &same_text);
    if ((tag & 0x20) != 0) {
      lex_number_mark_line(s, rec, bonus);
      continue;
    }
    if (french_quq(s, rec)) continue;
    // A text of 64 codes or more counts as creditable whatever its core.
    const int core = line_word_core_length(s, rec);
    if (ustr_len(rec->line_text) < 64 && core < r->param_a[0] + 1) {
      line_credit_single_cell(s, rec);
      continue;
    }
    line_credit_cells(s, rec, bonus);
    if (same_text != 0 && !case_stats_done) {
      lex_case_stats(s, rec);
      case_stats_done = true;
    }
  }
  return 0;
}

void lex_credit_hits(PpSession *s, LineEntry *e, LineRecord *rec) {
  const LexState *st = lex_state(s);
  if (s == nullptr || rec == nullptr || st == nullptr || st->credit == 0 || s->record->store_words == 0) return;
  lex_credit_words(s, e, rec);
}

}  // extern "C"
