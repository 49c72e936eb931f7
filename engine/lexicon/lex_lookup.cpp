/*
 * lex_lookup.cpp: the word lookup of word segmentation.
 *
 *   lex_ready, lex_lookup_word, lex_lookup_small_refused, lex_lookup_match,
 *   lex_lookup_match_possessive, lex_lookup_match_elision, lex_lookup_match_marking,
 *   lex_lookup_compound, lex_lookup_variant, lex_leading_nonalnum, lex_end_alnum,
 *   lex_value_record, lex_lookup_value, lex_lookup_rare_short, lex_lookup_unvalued,
 *   lex_tail_nonalnum, lex_possessive_tail_length, lex_is_roman_ones, lex_match_score
 *
 * Notes
 *  1. The count: the leading codes that are neither letters nor digits, then 1 for every code
 *     matched after the first code of a word, 1 when the string ends at a word end, and the codes
 *     that joins and endings take. A string that is one dictionary word (after its leading
 *     non-letters) reaches exactly its length.
 *  2. Every code is tried in each of its variants (the variant groups of the decision tables and
 *     the language's own rules). A first code that finds no section lets the next variant try
 *     again from no section, so every variant starts its own word.
 *  3. Joins inside a section: a hyphen that no child takes may be skipped when the rest goes on
 *     to a word end from the same node ("e-mail" for "email"), or start a new word after a word
 *     end ("well-known"); a slash only starts a new word after a word end. By type: a possessive
 *     ending after a word end (English), a new word after an elided word ending in an
 *     apostrophe (French, Italian, Catalan, Irish), or a compound of two or three words of at
 *     least three codes each (Germanic and Finno-Ugric types, with the dictionary flag set).
 *  4. Score of a match of m codes, with the length parameters full, knee and step of the
 *     decision tables (8, 4, 32): m >= full gives the best score; below, the score falls from
 *     worst in two straight pieces: 239, 223, 207, 191, 143, 95, 47 for m = 1 to 7.
 *  5. The lookup takes a word whatever its case, but the word lists mark the words they hold only
 *     capitalised (names such as "Barbour" or "Hilda"). The dictionary search checks the first
 *     letter of such a word; the callers that make a word of a reading ask the same check through
 *     lex_lookup_small_refused, so that a small letter shaped unlike its capital ("barbour" for
 *     "harbour", which the American list lacks) makes no word. A possessive ending is taken off
 *     first, as the lookup takes it: "barbour's" for "harbour's" is refused as "barbour" is.
 *  6. The possessive ending also follows a word end whose node has an apostrophe child: "it" and
 *     "he" lead on to "it'll" and "he'd", but no word there goes on with "s", and the walk into
 *     the child alone left "It's" and "he's" two codes short of a match. The longer of the two
 *     counts stands.
 */
#include "engine/lexicon/lex_lookup.h"

#include <algorithm>
#include <cstring>

#include "engine/lexicon/lex_cells.h"
#include "engine/lexicon/lex_codes.h"
#include "engine/lexicon/lex_spell.h"

namespace {

enum class Kind { Plain, Possessive, Elision, Marking };

struct Matcher {
  PpSession *s;
  Kind kind;
  const uint16_t *base = nullptr;  // marking: positions count from here
  uint16_t *marks = nullptr;

  int len(const uint16_t *t) const {
    int n = 0;
    while (t[n] != 0) ++n;
    return n;
  }

  void mark_end(const uint16_t *t, const DictSection *sec, int node) {
    if (kind != Kind::Marking || marks == nullptr || base == nullptr) return;
    if (lex_node_is_end(lex_node_word(sec, node))) marks[(t - base) + 1] |= 1;
  }

  int run(const uint16_t *t, const DictSection *sec, int n, int *k) {
    if (sec != nullptr) {
      const uint16_t here = lex_node_word(sec, n);
      if (t[0] == 0) {
        if (lex_node_is_end(here)) ++*k;
        return *k;
      }
      const int q = lex_tail_nonalnum(s, t);
      if (q > 0 && lex_node_is_end(here)) {
        *k += q + 1;
        return *k;
      }
    }
    const unsigned a = t[0];
    const int v = code_variant_count(s, a, nullptr);
    const int k0 = *k;
    int best = -1;
    const int rest = len(t + (a != 0 ? 1 : 0));
    for (int j = 0; j < v; ++j) {
      *k = k0;
      const unsigned x = lex_lookup_variant(s, a, j);
      if (sec == nullptr) {
        const DictSection *own = lex_section_of(s, x);
        if (own == nullptr || a == 0) continue;
        int kk = *k;
        mark_end(t, own, 0);
        run(t + 1, own, 0, &kk);
        if (kk > best) best = kk;
        continue;
      }
      const uint16_t here = lex_node_word(sec, n);
      int child = a != 0 ? lex_child(sec, n, x) : -1;
      if (child >= 0 && kind == Kind::Elision && lex_node_is_end(here) && lex_node_code(here) == 39) child = -1;
      if (child >= 0) {
        int kk = *k + 1;
        mark_end(t, sec, child);
        run(t + 1, sec, child, &kk);
        // Note 6: an apostrophe that only leads into other words may still start the ending.
        if (kind == Kind::Possessive && lex_node_is_end(here)) {
          const int p = lex_possessive_tail_length(s, t);
          if (p > 0 && *k + p + 1 > kk) kk = *k + p + 1;
        }
        if (kk > best) best = kk;
        continue;
      }
      if (kind == Kind::Elision && lex_node_code(here) == 39) {
        if (lex_node_is_end(here)) {
          int cnt = 0;
          run(t, nullptr, 0, &cnt);
          if (cnt == rest + 1) {
            *k += rest + 2;
            return *k;
          }
        }
        continue;
      }
      if (kind == Kind::Possessive && lex_node_is_end(here)) {
        const int p = lex_possessive_tail_length(s, t);
        if (p > 0) {
          *k += p + 1;
          break;
        }
      }
      if (a == 45) {
        int cnt = 0;
        run(t + 1, sec, n, &cnt);
        if (cnt == rest + 1) {
          *k += rest + 2;
          return *k;
        }
        if (lex_node_is_end(here)) {
          cnt = 0;
          run(t + 1, nullptr, 0, &cnt);
          if (cnt == rest) {
            *k += rest + 2;
            return *k;
          }
        }
      } else if (a == 47 && lex_node_is_end(here)) {
        int cnt = 0;
        run(t + 1, nullptr, 0, &cnt);
        if (cnt == rest) {
          *k += rest + 2;
          return *k;
        }
      }
    }
    if (best >= 0) *k = best;
    return best;
  }
};

Kind kind_of_type(int type) {
  switch (type) {
    case 1: case 6: return Kind::Possessive;
    case 3: case 5: case 43: case 44: return Kind::Elision;
    default: return Kind::Plain;
  }
}

// A lookup of a word with the session's record and tables locked: -1 without host services or
// when the record cannot be locked, 0 for no word, else fn(record).
template <typename Fn>
int locked_lookup(PpSession *s, const uint16_t *word, Fn fn) {
  if (s == nullptr || s->module == nullptr) return -1;
  if (word == nullptr) return 0;
  PpSessionRecord *r = pp_record_lock(s);
  if (r == nullptr) return -1;
  pp_tables_lock(s);
  const int result = fn(r);
  pp_tables_unlock(s);
  pp_record_unlock(s);
  return result;
}

bool compound_type(int type) {
  switch (type) {
    case 2: case 7: case 8: case 10: case 15: case 19: case 20: case 29: case 30: case 32: case 33: case 34:
    case 36: case 38: case 41:
      return true;
    default:
      return false;
  }
}

int split_compound(PpSession *s, const uint16_t *copy, uint16_t *marks, int b, int e) {
  for (int p = e - 1; p >= b; --p) {
    if ((marks[p] & 1) == 0) continue;
    const int j = e - p;
    if (j < 3) {
      marks[p] = 0;
      continue;
    }
    if (p - b < 3) {
      marks[p] = 0;
      return 0;
    }
    marks[p] = 0;
    int cnt = 0;
    lex_lookup_match_marking(s, copy, copy + p, nullptr, 0, &cnt, marks);
    if (cnt >= j) {
      marks[p] = 2;
      return p + cnt;
    }
    const int r = split_compound(s, copy, marks, p, e);  // the rest from p, split further
    if (r != 0) {
      marks[p] = 2;
      return r;
    }
  }
  return 0;
}

}  // namespace

extern "C" {

int lex_leading_nonalnum(PpSession *s, const uint16_t *t) {
  int n = 0;
  while (t[n] != 0 && !lexc_is_alnum(s, t[n])) ++n;
  return n;
}

int lex_end_alnum(PpSession *s, const uint16_t *t) {
  int end = 0;
  for (int i = 0; t[i] != 0; ++i)
    if (lexc_is_alnum(s, t[i])) end = i + 1;
  return end;
}

int lex_tail_nonalnum(PpSession *s, const uint16_t *t) {
  int n = 0;
  for (; t[n] != 0; ++n)
    if (lexc_is_alnum(s, t[n])) return 0;
  return n;
}

int lex_possessive_tail_length(PpSession *s, const uint16_t *t) {
  if (t[0] != 39 || (t[1] != 's' && t[1] != 'S')) return 0;
  int n = 2;
  for (; t[n] != 0; ++n)
    if (!lexc_is_closing_punct(s, t[n])) return 0;
  return n;
}

int lex_is_roman_ones(const uint16_t *s, int i, int r) {
  int ones = 0;
  while (s[i + ones] == 1 || s[i + ones] == 73 || s[i + ones] == 105) ++ones;
  return (r - i == 1 && ones >= 2) || (r - i == 2 && ones >= 3) ? 1 : 0;
}

unsigned lex_lookup_variant(PpSession *s, unsigned a, int j) {
  const uint16_t *g = lexc_variant_group(s, a);
  unsigned last = a;
  if (g != nullptr) {
    unsigned seen = 0;
    const unsigned member = lexc_group_member(g, j, &seen);
    if (member != 0) return member == 80 ? 80 : lexc_lower(s, member);
    if (seen != 0) last = seen;
  }
  const int language = s->record->language;
  if (language == 7 && (a == 'S' || a == 's')) return j > 0 ? 83 : a;
  if (language == 20 && (a == 'P' || a == 'p')) return j > 0 ? 80 : a;
  if (language == 18 && (a == 'n' || a == 'N')) return j == 1 ? 78 : j == 2 ? 65 : a;
  return lexc_lower(s, last);
}

int lex_match_score(PpSession *s, int start, int end) {
  const LexState *st = lex_state(s);
  const int best = st != nullptr ? st->score_best : 0;
  const int worst = st != nullptr ? st->score_worst : 255;
  const PpSessionRecord *r = s->record;
  const int full = r->param_b[17], knee = r->param_b[19], step = r->param_b[25];
  const int m = end - start;
  int v;
  if (m <= 0) v = worst;
  else if (m >= full) v = best;
  else if (m > knee) v = worst - 2 * step - (((full - knee) / 2 - 2 * step + worst) * (m - knee)) / (full - knee);
  else v = knee > 0 ? worst - (knee / 2 + 2 * step * m) / knee : worst;
  return v & 0xFF;
}

int lex_lookup_match(PpSession *s, const uint16_t *t, const DictSection *sec, int node, int *count) {
  Matcher m{s, Kind::Plain};
  return m.run(t, sec, node, count);
}

int lex_lookup_match_possessive(PpSession *s, const uint16_t *t, const DictSection *sec, int node, int *count) {
  Matcher m{s, Kind::Possessive};
  return m.run(t, sec, node, count);
}

int lex_lookup_match_elision(PpSession *s, const uint16_t *t, const DictSection *sec, int node, int *count) {
  Matcher m{s, Kind::Elision};
  return m.run(t, sec, node, count);
}

int lex_lookup_match_marking(PpSession *s, const uint16_t *base, const uint16_t *t, const DictSection *sec, int node,
                             int *count, uint16_t *marks) {
  Matcher m{s, Kind::Marking, base, marks};
  return m.run(t, sec, node, count);
}

int lex_lookup_compound(PpSession *s, const uint16_t *t, int *count) {
  uint16_t copy[LEX_LOOKUP_ROOM];
  uint16_t marks[LEX_LOOKUP_ROOM + 1];
  int len = 0;
  while (t[len] != 0 && len < LEX_LOOKUP_ROOM - 1) {
    copy[len] = t[len];
    ++len;
  }
  copy[len] = 0;
  if (t[len] != 0) return *count;  // beyond the copy's room: no compound
  int tlen = len;
  while (tlen > 0 && !lexc_is_alnum(s, copy[tlen - 1])) copy[--tlen] = 0;
  std::memset(marks, 0, sizeof(uint16_t) * static_cast<size_t>(len + 1));
  const int r = lex_lookup_match_marking(s, copy, copy, nullptr, 0, count, marks);
  if (len < 6 || r == len || r < 2) return r;
  // The split runs over the whole length, so a trailing mark keeps a compound from matching.
  if (split_compound(s, copy, marks, 0, len) == tlen) {
    int splits = 0;
    for (int p = 0; p <= len; ++p) splits += marks[p] == 2;
    if (splits == 1 || splits == 2) return len;
  }
  return r;
}

int lex_ready(PpSession *s) {
  if (s == nullptr || s->module == nullptr) return 0;
  PpSessionRecord *r = pp_record_lock(s);
  if (r == nullptr) return 0;
  const bool trusted = (r->flags & PPF_FALLBACK_LEXICON) == 0;
  pp_record_unlock(s);
  if (trusted) return 1;
  return static_cast<int>(reinterpret_cast<uintptr_t>(s) & 0x7FFFFFFF) | 2;
}

int lex_lookup_word(PpSession *s, const uint16_t *word, uint8_t *score) {
  if (score != nullptr) *score = 255;
  return locked_lookup(s, word, [&](PpSessionRecord *r) {
    int result = 0;
    const WordDictionary *d = lex_current(s);
    if ((r->flags & PPF_FALLBACK_LEXICON) == 0 && r->codes != nullptr) {
      int n = 0;
      while (word[n] != 0) ++n;
      const int i = lex_leading_nonalnum(s, word);
      const int f = lex_end_alnum(s, word);
      if (i == n) {
        result = n;
      } else if (d != nullptr) {
        int count = i;
        int m;
        switch (kind_of_type(d->type)) {
          case Kind::Possessive: m = lex_lookup_match_possessive(s, word + i, nullptr, 0, &count); break;
          case Kind::Elision: m = lex_lookup_match_elision(s, word + i, nullptr, 0, &count); break;
          default: m = lex_lookup_match(s, word + i, nullptr, 0, &count); break;
        }
        if (compound_type(d->type) && d->flag != 0 && m != n) {
          if (lex_is_roman_ones(word, i, m)) {
            if (m < 0) m = 0;
          } else {
            int c2 = i;
            const int c = lex_lookup_compound(s, word + i, &c2);
            if (c > m) m = c;
          }
        }
        if (m != n && lexc_is_digit(s, word[0])) m = -1;
        if (m >= 0) {
          result = m;
          if (score != nullptr)
            *score = static_cast<uint8_t>(f > 0 && f < m ? lex_match_score(s, i, f) : lex_match_score(s, i, m));
        }
      }
    }
    return result;
  });
}

int lex_value_record(const WordDictionary *d, const uint16_t *key) {
  if (d == nullptr || key == nullptr || d->values == nullptr || d->value_records == 0) return 0;
  uint32_t lo = 0, hi = d->value_records;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    const uint16_t *record = d->values + static_cast<size_t>(mid) * (YTR_VALUE_KEY + 1);
    const int c = std::memcmp(key, record, 2 * YTR_VALUE_KEY);
    if (c == 0) return record[YTR_VALUE_KEY];
    if (c < 0) hi = mid;
    else lo = mid + 1;
  }
  return 0;
}

namespace {

// The largest value the session's value tables give the word: its letters after leading marks
// and before trailing ones, folded small. -1 when no dictionary carries values, or the word has no
// letters, more than `most` of them, or a code that is no letter. *first and *letters tell where
// the letters stand.
int largest_value(PpSession *s, PpSessionRecord *r, const uint16_t *word, int most, int *first, int *letters) {
  const LexState *st = lex_state(s);
  if (st == nullptr || st->value_dictionaries == 0) return -1;
  const int i = lex_leading_nonalnum(s, word), f = lex_end_alnum(s, word);
  if (f <= i || f - i > most) return -1;
  uint16_t key[YTR_VALUE_KEY] = {};
  for (int k = i; k < f; ++k) {
    if (!lexc_is_letter(s, word[k])) return -1;
    key[k - i] = static_cast<uint16_t>(lexc_lower(s, word[k]));
  }
  int best = 0;
  for (int d = 0; d < r->dictionary_count && d < LEX_SLOTS; ++d)
    best = std::max(best, lex_value_record(&st->slots[d], key));
  *first = i;
  *letters = f - i;
  return best;
}

}  // namespace

int lex_lookup_value(PpSession *s, const uint16_t *word) {
  return locked_lookup(s, word, [&](PpSessionRecord *r) {
    int first = 0, letters = 0;
    return std::max(0, largest_value(s, r, word, YTR_VALUE_LOOKED_UP, &first, &letters));
  });
}

int lex_lookup_rare_short(PpSession *s, const uint16_t *word) {
  return locked_lookup(s, word, [&](PpSessionRecord *r) {
    int first = 0, letters = 0;
    if (largest_value(s, r, word, LEX_RARE_SHORT_LETTERS, &first, &letters) != 0) return 0;
    // The values come from lists of words written small; the pronoun is listed among the
    // capitalised words, so no table holds it.
    return letters == 1 && word[first] == 'I' ? 0 : 1;
  });
}

int lex_lookup_unvalued(PpSession *s, const uint16_t *word) {
  return locked_lookup(s, word, [&](PpSessionRecord *r) {
    int first = 0, letters = 0;
    if (largest_value(s, r, word, YTR_VALUE_LOOKED_UP, &first, &letters) != 0) return 0;
    return letters == 1 && word[first] == 'I' ? 0 : 1;  // the pronoun, as lex_lookup_rare_short
  });
}

int lex_lookup_small_refused(PpSession *s, const uint16_t *word) {
  return locked_lookup(s, word, [&](PpSessionRecord *r) {
    if ((r->flags & PPF_FALLBACK_LEXICON) != 0 || r->codes == nullptr || lex_current(s) == nullptr) return 0;
    const int i = lex_leading_nonalnum(s, word);
    int f = lex_end_alnum(s, word);
    // A possessive ending follows the name itself (note 5).
    for (int k = i + 1; k < f; ++k)
      if (lex_possessive_tail_length(s, word + k) > 0) f = k;
    // The word's letters as read (each by its first spelling), from its section's root.
    const unsigned first = i < f ? lex_lookup_variant(s, word[i], 0) : 0;
    const DictSection *sec = i < f ? lex_section_of(s, first) : nullptr;
    int node = sec != nullptr ? 0 : -1;
    for (int k = i + 1; k < f && node >= 0; ++k) node = lex_child(sec, node, lex_lookup_variant(s, word[k], 0));
    if (node < 0) return 0;
    const uint16_t w = lex_node_word(sec, node);
    return lex_node_is_end(w) && (w & LEX_MARK_CHECK) != 0 && lex_capital_start_check(s, word[i], first) == 0 ? 1 : 0;
  });
}

}  // extern "C"
