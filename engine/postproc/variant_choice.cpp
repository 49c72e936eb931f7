/*
 * variant_choice.cpp: a stroke cell's reading chosen by the letter trigrams of the language.
 *
 *   line_try_variants, line_choose_variants, variant_trigram_score, line_has_letter_triple
 *
 * Notes
 *  1. A line of mixed case, or one with a letter three times running, often holds a stroke read
 *     wrongly inside a word ("fiIm", "wiIl"). Each stroke cell but the first tries the readings
 *     that its shape offers (its short list spelled through the variant groups); each reading is
 *     put in place in the line text and the triples that touch it are scored.
 *  2. A reading that mixes cases or puts a digit beside a letter scores only on a line that is
 *     already of mixed case; when some readings do so and others do not, those that do are
 *     dropped. A reading mixes the cases when the line text is mixed with it and is not without
 *     it: a line that another cell mixes (another stroke still read "I") does not count against
 *     it, so the strokes of "FinaIIy" are read one after the other.
 *  3. The best scored reading is taken, unless the reading the recogniser valued most is still in
 *     play and the scored one has less than an eighth of its value: then the recogniser's.
 *  4. A reading that stands for a dictionary form with a small i ("I" read where the shape also
 *     has "i") is written as it reads, capitals mapped after a capital when the shape reads them
 *     so; its chosen alternative is the one the text stands for, its capital I looked up as the
 *     small i (the case is left to the line's case rules). Any other reading is written only
 *     when it differs from the cell's text by more than case.
 */
#include "engine/postproc/variant_choice.h"

#include <algorithm>

#include "engine/lexicon/word_lists.h"
#include "engine/postproc/cand.h"
#include "engine/postproc/code_predicates.h"
#include "engine/postproc/line_prep.h"
#include "engine/postproc/line_text.h"
#include "engine/postproc/line_util.h"
#include "engine/postproc/page_pass_deps.h"
#include "engine/postproc/word_variants.h"

using namespace lineutil;

namespace {

enum { kLineTextMax = PP_LINE_TEXT - 1 };

bool letter_kind(int k) { return k == 1 || k == 2 || k == 7 || k == 8; }

// Kinds 1 and 2 become their changed forms 7 and 8.
void mark_changed(LineCell &c) {
  const int k = cell_kind(c);
  if (k == 1) cell_set_kind(c, 7);
  else if (k == 2) cell_set_kind(c, 8);
}

uint16_t last_code(const uint16_t *t) {
  const int n = ustr_len(t);
  return n > 0 ? t[n - 1] : 0;
}

// Whether an alternative's code a is read by the text's code t: equal codes, a capital or small i
// for either ("I" read as "i"), or with stems allowed the dotless stroke for "I" and "l".
bool reads_as(uint16_t t, uint16_t a, bool i_forms) {
  if (t == a) return true;
  if (i_forms && (t == 'I' || t == 'i') && (a == 'I' || a == 'i')) return true;
  if ((t == 'l' || (!i_forms && t == 'I')) && a == CODE_DOTLESS_I) return true;
  return false;
}

// Index + 1 of the alternative that the text stands for: the last one equal to it, else the last
// one that reads as it; 0 when none.
int alternative_of(PpSession *s, CandidateList *l, const uint16_t *text, bool i_forms) {
  const int exact = cand_find(s, l, text);
  if (exact > 0) return exact;
  const int n = ustr_len(text);
  for (int k = std::min<int>(cand_count(l), CAND_MAX_ALTERNATIVES) - 1; k >= 0; --k) {
    const uint16_t *a = cand_alt_string_quiet(s, l, k);
    if (a == nullptr || ustr_len(a) != n || n == 0) continue;
    bool match = true;
    for (int i = 0; i < n && match; ++i) match = reads_as(text[i], a[i], i_forms);
    if (match) return k + 1;
  }
  return 0;
}

struct Scored {
  int score = 0;
  bool excluded = false;
  int mixed = 0;
};

}  // namespace

extern "C" {

int line_has_letter_triple(PpSession *s, LineEntry *, const uint16_t *t) {
  const int n = ustr_len(t);
  for (int i = 0; i + 3 < n; ++i)
    if (t[i] == t[i + 1] && t[i] == t[i + 2] && is_letter(s, t[i])) return 1;
  return 0;
}

int variant_trigram_score(PpSession *s, LineRecord *rec, int index, const uint16_t *variant, int *mixed, int form) {
  int dummy = 0;
  if (mixed == nullptr) mixed = &dummy;
  *mixed = 0;
  const LineCell *own = cell_at(rec, index);
  const int length = ustr_len(variant);
  if (s == nullptr || own == nullptr || is_separator(*own) || length == 0) return 0;
  // 1. The line text with the variant in place of the cell's text.
  uint16_t text[PP_LINE_TEXT];
  int n = 0, b = 0;
  auto append = [&](const uint16_t *t) {
    for (int k = 0; k < PP_CELL_TEXT && t[k] != 0 && n < kLineTextMax; ++k) text[n++] = t[k];
  };
  for (int k = 0; k < cells_of(rec); ++k) {
    const LineCell &c = rec->cells[k];
    if (is_separator(c)) continue;
    if (k == index) {
      b = n;
      append(variant);
    } else {
      append(c.text);
    }
  }
  text[n] = 0;
  bool conflict = false;
  {
    const uint16_t before = b > 0 ? text[b - 1] : 0;
    bool letter = false, digit = false, capital = false;
    for (int k = 0; k < length; ++k) {
      letter = letter || is_letter(s, variant[k]);
      digit = digit || is_digit(s, variant[k]);
      capital = capital || is_upper(s, variant[k]);
    }
    conflict = (before != 0 && is_lower(s, before) && capital) || (before != 0 && is_letter(s, before) && digit) ||
               (letter && digit);
  }
  // 2. Note 2: the cases are mixed by the variant when they are not without it.
  bool mixes = false;
  if (form == 0 && !conflict && ustr_mixed_case(s, text) != 0) {
    uint16_t rest[PP_LINE_TEXT];
    const int cut = std::min(b + length, n);
    int m = 0;
    for (int k = 0; k < n; ++k)
      if (k < b || k >= cut) rest[m++] = text[k];
    rest[m] = 0;
    mixes = ustr_mixed_case(s, rest) == 0;
  }
  if (form == 0 && (conflict || mixes)) {
    *mixed = 1;
    if (rec->mixed_case == 0) return 0;
  }
  // 3. The triples from two codes before the variant to two codes after it.
  const int end = std::min(b + length + 2, n);
  int misses = 0, sum = 0;
  for (int i = std::max(b - 2, 0); i < end; ++i) {
    sum += trigram_score(s, text + i, &misses, i + 3 >= n ? 1 : 0);
    if (misses < 0) return 0;
  }
  return sum;
}

int line_choose_variants(PpSession *s, LineEntry *, LineRecord *rec) {
  if (s == nullptr || rec == nullptr) return 0;
  VariantText texts[VARIANT_TEXTS_MAX];
  bool changed = false;
  const int count = cells_of(rec);
  for (int i = 1; i < count; ++i) {
    LineCell &c = rec->cells[i];
    CandidateList *l = list_of(c);
    if (l == nullptr || cand_class(l) == 11) continue;
    // 1. Letter cells with a stroke whose shape is not first of all "I".
    if (!letter_kind(cell_kind(c)) || ustr_count_strokes(c.text) == 0) continue;
    if (text_is(cand_alt_string_quiet(s, l, 0), {'I'})) continue;
    // 2.
    const int n = std::min<int>(cand_variant_texts_checked(s, l, texts), VARIANT_TEXTS_MAX);
    if (n <= 0) continue;
    // 3.
    const LineCell &prev = rec->cells[i - 1];
    const LineCell *next = i + 1 < count ? &rec->cells[i + 1] : nullptr;
    const bool between_capitals = !is_separator(prev) && next != nullptr && !is_separator(*next) &&
                                  is_upper(s, last_code(prev.text)) && is_upper(s, next->text[0]);
    Scored v[VARIANT_TEXTS_MAX];
    int marked = 0;
    for (int k = 0; k < n; ++k) {
      const uint16_t *t = texts[k].text;
      const bool form = texts[k].form != 0;
      v[k].score = variant_trigram_score(s, rec, i, t, &v[k].mixed, form ? 1 : 0);
      const int len = ustr_len(t);
      v[k].excluded = v[k].score == 0 || (form && len == 1 && between_capitals) ||
                      (!form && len >= 2 && ustr_case_break(s, t) != 0);
      marked += v[k].mixed != 0 ? 1 : 0;
    }
    // 4.
    if (marked > 0 && marked < n)
      for (int k = 0; k < n; ++k) v[k].excluded = v[k].excluded || v[k].mixed != 0;
    // 5. Note 3.
    int w = -1, best = -1;
    for (int k = 0; k < n; ++k) {
      if (texts[k].weight > 0 && (w < 0 || texts[k].weight > texts[w].weight)) w = k;
      if (!v[k].excluded && (best < 0 || v[k].score > v[best].score)) best = k;
    }
    if (best < 0) continue;
    int taken = best;
    if (w >= 0 && w != best && !v[w].excluded &&
        static_cast<long long>(texts[best].weight) * 128 / texts[w].weight < 16)
      taken = w;
    const VariantText &t = texts[taken];
    if (t.form != 0) {
      // 6. Note 4.
      int alternative = -1;
      if (i >= 2 && v[taken].mixed == 0 && is_upper(s, prev.text[0])) {
        uint16_t capitals[PP_CELL_TEXT];
        text_copy(capitals, t.text);
        ustr_map_table2(s, capitals);
        if (cand_match_stem_variants(s, l, capitals) != 0) {
          text_copy(c.text, capitals);
          const int k = alternative_of(s, l, c.text, false);
          alternative = k > 0 ? k - 1 : static_cast<int>(c.chosen_alternative);
        }
      }
      if (alternative < 0) {
        // The alternative is looked up with the capital I read as the small i it stands for.
        text_copy(c.text, t.text);
        uint16_t small[PP_CELL_TEXT];
        text_copy(small, t.text);
        cand_match_i_text(s, l, small);
        const int k = alternative_of(s, l, small, true);
        alternative = k > 0 ? k - 1 : 0;
      }
      c.chosen_alternative = static_cast<uint16_t>(alternative);
      c.decided_code = 0;
      mark_changed(c);
      changed = true;
    } else if (ustr_cmp_folded(s, t.text, c.text) != 0) {
      // 7.
      text_copy(c.text, t.text);
      mark_changed(c);
      changed = true;
    }
  }
  // 8.
  if (changed) line_build_text(rec);
  return 0;
}

int line_try_variants(PpSession *s, LineEntry *entry, LineRecord *rec) {
  const PpSessionRecord *r = rec_of(s);
  if (r == nullptr || entry == nullptr || rec == nullptr) return 0;
  if ((entry->layout_flags & (0x100u | 0x400u | 0x20u)) != 0) return 0;
  if ((r->flags & PPF_TRIGRAMS_LOCKED) == 0 && !(cells_of(rec) > 1 && (r->flags & PPF_PAIR_TABLE) != 0)) return 0;
  line_build_text(rec);
  if (ustr_mixed_case(s, rec->line_text) != 0 || line_has_letter_triple(s, entry, rec->line_text) != 0)
    line_choose_variants(s, entry, rec);
  return 0;
}

}  // extern "C"
