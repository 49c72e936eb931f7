/*
 * lex_codes.cpp: the code tests of the lexicon.
 *
 *   lexc_attr, lexc_is_letter, lexc_is_digit, lexc_is_alnum, lexc_lower, lexc_upper, lexc_class,
 *   lexc_allowed, lexc_is_closing_punct, lexc_is_opening_punct, lexc_is_opening_mark,
 *   lexc_is_closing_mark, lexc_is_currency, lexc_variant_group, lexc_group_count,
 *   lexc_group_member, lexc_str_*, lexc_text_vertical_fit, lexc_number_like,
 *   lexc_str_number_like, lexc_is_symbol
 *
 * Notes
 *  1. A variant group in block 3: word 0 kind (low 4 bits) and bit 15 active, word 1 the member
 *     count m (at most 6), words 2-7 offset slots (relative to the group) naming the allowed
 *     members, members from word 8. A slot or member of value 0 is skipped.
 *  2. Closing punctuation depends on the type of the dictionary being searched (60 for types 2
 *     and 137, 42 and 47 for 137); opening punctuation on the session's language (62 for 2).
 */
#include "engine/lexicon/lex_codes.h"

#include "engine/lexicon/lex_dictionary.h"

namespace {

// Answers null without a session or record. Callers turn that into a neutral result instead of
// reading a table.
const PpCodeTables *codes_of(PpSession *s) {
  return s != nullptr && s->record != nullptr ? s->record->codes : nullptr;
}

// With no current dictionary the answer is -1, which matches none of the types compared below, so
// the type-dependent codes then fail the test.
int current_type(PpSession *s) {
  const WordDictionary *d = lex_current(s);
  return d != nullptr ? d->type : -1;
}

}  // namespace

extern "C" {

// Only the low byte of the attribute word is kept. A code out of range or a missing table gives 0,
// so letter, digit and alnum tests all fail for it.
int lexc_attr(PpSession *s, unsigned c) {
  const PpCodeTables *t = codes_of(s);
  return t != nullptr && c < PP_CODES ? (t->attr[c] & 0xFF) : 0;
}

int lexc_is_letter(PpSession *s, unsigned c) { return (lexc_attr(s, c) & LEXC_LETTER) != 0; }
int lexc_is_digit(PpSession *s, unsigned c) { return (lexc_attr(s, c) & LEXC_DIGIT) != 0; }
int lexc_is_alnum(PpSession *s, unsigned c) { return (lexc_attr(s, c) & LEXC_ALNUM) != 0; }

unsigned lexc_lower(PpSession *s, unsigned c) {
  const PpCodeTables *t = codes_of(s);
  return t != nullptr && c < PP_CODES ? t->lower[c] : c;
}

unsigned lexc_upper(PpSession *s, unsigned c) {
  const PpCodeTables *t = codes_of(s);
  return t != nullptr && c < PP_CODES ? t->upper[c] : c;
}

int lexc_class(PpSession *s, unsigned c) {
  if (s == nullptr || s->record == nullptr || s->record->form == nullptr || c >= PP_CODES) return 0;
  // Example: a form word 0x1021 gives 0x21 for code 97, but 0x01 for code 913, which lies in
  // neither range below.
  int k = s->record->form[c] & ~0x1000;
  const bool latin = c <= 383, cyrillic = c >= 1025 && c <= 1119;
  if (!latin && !cyrillic) k &= ~0x20;
  return k;
}

// A missing table reads as nothing allowed, which also decides the fallbacks in lexc_number_like
// and lexc_is_symbol.
int lexc_allowed(PpSession *s, unsigned c) {
  if (s == nullptr || s->record == nullptr || s->record->allowed == nullptr || c >= PP_CODES) return 0;
  return s->record->allowed[c] != 0;
}

int lexc_is_closing_punct(PpSession *s, unsigned c) {
  switch (c) {
    case 33: case 34: case 39: case 41: case 44: case 46: case 58: case 59: case 62: case 63: case 93:
    case 125: case 187:
      return 1;
    case 60: {
      const int t = current_type(s);
      return t == 2 || t == 137;
    }
    case 42: case 47:
      return current_type(s) == 137;
    default:
      return 0;
  }
}

int lexc_is_opening_punct(PpSession *s, unsigned c) {
  switch (c) {
    case 34: case 39: case 40: case 45: case 60: case 91: case 123: case 161: case 171: case 191:
      return 1;
    case 62:
      return s != nullptr && s->record != nullptr && s->record->language == 2;
    default:
      return 0;
  }
}

// Narrower than lexc_is_opening_punct: 60, 62 and 171 are left out, and neither session nor
// language matters.
int lexc_is_opening_mark(unsigned c) {
  return c == 34 || c == 39 || c == 40 || c == 45 || c == 91 || c == 123 || c == 161 || c == 191;
}

int lexc_is_closing_mark(unsigned c) { return c == 33 || c == 37 || c == 41 || c == 93 || c == 125; }

int lexc_is_currency(unsigned c) { return c == 12 || c == 36 || c == 37 || c == 162 || c == 163 || c == 165; }

const uint16_t *lexc_variant_group(PpSession *s, unsigned c) {
  if (s == nullptr || s->record == nullptr || c >= PP_CODES) return nullptr;
  const PpSessionRecord *r = s->record;
  if (r->variant_index == nullptr || r->block3 == nullptr) return nullptr;
  const uint32_t v = r->variant_index[c];
  const uint32_t n = r->block3_words;
  // Index 0 means no group. The eight fixed words must lie inside block 3 before g[1] may be read.
  if (v == 0 || v + 8 > n) return nullptr;
  const uint16_t *g = r->block3 + v;
  // Bounds the members as well: with v = 100 and 3 members the block needs at least 111 words.
  // Callers index g[slot] relying on this check.
  if (g[1] > 6 || v + 8 + g[1] > n) return nullptr;
  if ((g[0] & 0x8000) == 0 || (g[0] & 0x0F) == 0) return nullptr;
  return g;
}

int lexc_group_count(const uint16_t *g) {
  if (g == nullptr) return 0;
  const int m = g[1];
  int count = 0;
  for (int j = 0; j < 6; ++j) {
    const unsigned slot = g[2 + j];
    // With m = 3 only slots 8 to 10 name a member; smaller values would point back into the header
    // or the slots themselves.
    if (slot >= 8 && slot < 8u + static_cast<unsigned>(m) && g[slot] != 0) ++count;
  }
  return count;
}

// Applies the same filter as lexc_group_count, so k from 0 to that count less one finds a member,
// in slot order. With slots 9, 0, 8 and non-zero members, k = 0 gives g[9], k = 1 gives g[8], and
// k = 2 gives 0 with g[8] in *last. On a hit *last is left untouched.
unsigned lexc_group_member(const uint16_t *g, int k, unsigned *last) {
  unsigned seen = 0;
  if (g != nullptr) {
    const int m = g[1];
    int i = 0;
    for (int j = 0; j < 6; ++j) {
      const unsigned slot = g[2 + j];
      if (slot < 8 || slot >= 8u + static_cast<unsigned>(m) || g[slot] == 0) continue;
      seen = g[slot];
      if (i++ == k) return seen;
    }
  }
  if (last != nullptr) *last = seen;
  return 0;
}

int lexc_str_has(const uint16_t *t, unsigned c) {
  if (t == nullptr) return 0;
  for (; *t != 0; ++t)
    if (*t == c) return 1;
  return 0;
}

int lexc_str_count(const uint16_t *t, unsigned c) {
  int n = 0;
  if (t != nullptr)
    for (; *t != 0; ++t)
      if (*t == c) ++n;
  return n;
}

// Null and empty text pass, so a caller that needs at least one capital must test for that
// separately. A single digit or mark fails the text.
int lexc_str_all_upper(PpSession *s, const uint16_t *t) {
  if (t == nullptr) return 1;
  for (; *t != 0; ++t)
    if ((lexc_attr(s, *t) & LEXC_UPPER) == 0) return 0;
  return 1;
}

int lexc_str_all_lower(PpSession *s, const uint16_t *t) {
  if (t == nullptr) return 1;
  for (; *t != 0; ++t)
    if ((lexc_attr(s, *t) & LEXC_LOWER) == 0) return 0;
  return 1;
}

// Digits are tolerated but not enough: "12-" passes, while "12", empty text and any text with a
// letter fail.
int lexc_str_symbols_no_letter(PpSession *s, const uint16_t *t) {
  if (t == nullptr) return 0;
  int symbols = 0;
  for (; *t != 0; ++t) {
    const int a = lexc_attr(s, *t);
    if ((a & LEXC_LETTER) != 0) return 0;
    if ((a & LEXC_DIGIT) == 0) ++symbols;
  }
  return symbols > 0;
}

// Tests the codes only, not the order of the numeral, so "IXI" and mixed case pass, as does empty
// text.
int lexc_str_roman(const uint16_t *t) {
  if (t == nullptr) return 1;
  for (; *t != 0; ++t) {
    const unsigned c = *t;
    if (c != 1 && c != 'I' && c != 'V' && c != 'X' && c != 'i' && c != 'v' && c != 'x') return 0;
  }
  return 1;
}

// Null text answers 0, but an empty text or a single code without the mark bit answers 1. The
// first loop also range-checks every code, which the table reads in the second loop depend on.
int lexc_text_vertical_fit(PpSession *s, const uint16_t *t) {
  if (t == nullptr || s == nullptr || s->record == nullptr || s->record->codes == nullptr) return 0;
  const PpCodeTables *c = s->record->codes;
  int n = 0;
  for (const uint16_t *p = t; *p != 0; ++p, ++n)
    if (*p >= PP_CODES || (c->mark[*p] & 0x01) != 0) return 0;
  if (n <= 1) return 1;
  for (int i = 0; i + 1 < n; ++i) {
    const int x = t[i], y = t[i + 1];
    // Each neighbouring pair is tested both ways round, so the order of the two codes does not
    // matter. Low nibbles 9 and 5 add up to 14 and fit; 9 and 6 make 15 and fail the whole text.
    if ((c->bottom[x] & 0x0F) + (c->top[y] & 0x0F) > 14) return 0;
    if ((c->bottom[y] & 0x0F) + (c->top[x] & 0x0F) > 14) return 0;
  }
  return 1;
}

int lexc_number_like(PpSession *s, unsigned c) {
  if (c == 1 || (c >= 34 && c <= 62) || (c >= 91 && c <= 93) || c == 123 || c == 125 || c == 163 || c == 176)
    return 1;
  // The letters O and o count as a possible zero only where the digit 0 is itself allowed.
  if (c == 79 || c == 111) return lexc_allowed(s, 48);
  return 0;
}

int lexc_str_number_like(PpSession *s, const uint16_t *t) {
  if (t == nullptr) return 1;
  for (; *t != 0; ++t)
    if (!lexc_number_like(s, *t)) return 0;
  return 1;
}

int lexc_is_symbol(PpSession *s, unsigned c) {
  if (c == 31) return 0;
  unsigned r = c;
  if (c == 1) r = lexc_allowed(s, 108) ? 108 : lexc_allowed(s, 73) ? 73 : 108;
  else if (c == 2) r = lexc_allowed(s, 103) ? 103 : lexc_allowed(s, 57) ? 57 : 103;
  if (r == 12 || r == 36) return 0;
  // A code out of range has no class bits, so it counts as a symbol here.
  return !lexc_is_alnum(s, r);
}

}  // extern "C"
