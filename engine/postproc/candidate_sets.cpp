/*
 * candidate_sets.cpp: the plausible readings of a shape and the short list made from them.
 *
 *   alts_candidate_set, alts_pair_set, alts_stroke_set, alts_apply_set, alts_keep_single,
 *   alts_hit_count, alts_top_confirmed, alts_mark_decided, alts_long_set_check,
 *   alts_order_l_one, alts_confusion_match, ustr_stroke_number, ustr_stroke_number_no_I
 *
 * Notes
 *  1. Which builder runs: marks that stand for each other (apostrophe, comma) pair at once; two
 *     rows that no evidence tells apart pair at once; a stroke on top gathers the strokes near it
 *     (the stroke set); anything else looks for a pair that the confusion rules name (the pair
 *     set) and falls back to the stroke set.
 *  2. The pair set keeps two readings when the evidence does not separate them: scores within the
 *     score gap (or dictionary values both high and close), combined scores within 96, both
 *     confirmed by the dictionary, and the two texts the two sides of one confusion rule.
 *  3. The stroke set collects stroke readings ("1", "I", "l", the dotless stroke) that the
 *     dictionary confirmed, up to the first better confirmed letter reading; when that letter
 *     reading holds an "L" and the strokes are about as good, the letter and the strokes are all
 *     kept, so that the line passes decide between "L" and a bar per word; failing that, the
 *     number-like readings of several codes ("l0", "1.").
 *  4. A short list keeps at most four alternatives; a set of two readings longer than two codes
 *     with signs in them is not kept as a short list when the top reading is weak.
 */
#include "engine/postproc/candidate_sets.h"

#include "engine/postproc/alt_rows.h"
#include "engine/postproc/code_predicates.h"
#include "engine/postproc/line_deps.h"
#include "engine/postproc/word_variants.h"

using namespace lineutil;
using altrows::AltRows;

namespace {

int count_of(const CandidateList *l) { return std::min(cand_count(l), static_cast<int>(CAND_MAX_ALTERNATIVES)); }

bool strokes(const AltEval &e) { return (e.flags_a & ALTA_STROKES) != 0; }
bool apostrophe_or_comma(const AltEval &e) { return (e.flags_a & (ALTA_APOSTROPHE | ALTA_COMMA)) != 0; }

bool in_set(const int32_t *set, int size, int v) {
  for (int i = 0; i < size; ++i)
    if (set[i] == v) return true;
  return false;
}

// Adds v unless present or the set holds limit members; answers the new size.
int add(int32_t *set, int size, int v, int limit) {
  if (size >= limit || in_set(set, size, v)) return size;
  set[size] = v;
  return size + 1;
}

bool is_m_or_rn(const uint16_t *t) { return text_is(t, {109}) || text_is(t, {114, 110}); }

bool stroke_number(PpSession *s, const uint16_t *t, bool with_I) {
  bool stroke = false;
  for (; t != nullptr && *t != 0; ++t) {
    const uint16_t c = *t;
    if (c == CODE_DOTLESS_I || c == 48 || c == 49 || c == 79 || c == 108 || c == 111 || (with_I && c == 73)) {
      stroke = true;
      continue;
    }
    if (is_digit(s, c) || c == 12 || c == 36 || c == 39 || c == 44 || c == 46 || c == 163) continue;
    return false;
  }
  return stroke;
}

}  // namespace

extern "C" {

int ustr_stroke_number(PpSession *s, const uint16_t *t) { return stroke_number(s, t, true) ? 1 : 0; }
int ustr_stroke_number_no_I(PpSession *s, const uint16_t *t) { return stroke_number(s, t, false) ? 1 : 0; }

int alts_confusion_match(PpSession *s, int i, const uint16_t *text) {
  const PpSessionRecord *r = rec_of(s);
  if (r == nullptr || r->rules == nullptr || i < 0 || i >= PP_RULES_MAX) return 0;
  for (int e = 0; e < 3; ++e)
    if (r->rules->allowed[e][i] != 0 && ustr_cmp(text, r->rules->strings[e][i]) == 0) return 1;
  return 0;
}

int alts_hit_count(PpSession *s, CandidateList *l) {
  int n = 0;
  for (int k = 0; k < count_of(l); ++k) n += cand_w432(l, k) != 0 || tally_w45(s, l, k) != 0 ? 1 : 0;
  return n;
}

/* ---- building the set (notes 1 to 3) ---- */

int alts_pair_set(PpSession *s, CandidateList *l, AltEvalTable *table, int32_t *set, int n) {
  const PpSessionRecord *r = rec_of(s);
  if (r == nullptr || l == nullptr || table == nullptr || set == nullptr || n < 2) return 0;
  const AltRows v{s, l, table, n};
  const AltEval &T = v.T(), &S = v.S(), &U = v.U();
  const int g = cand_w432(l, T.alt), h = cand_w432(l, S.alt), o = cand_occurrences(l);
  const bool means = (cand_flags(l) & CAND_FLAG_SUM_ADDED) != 0;
  const int gap = AltRows::gap(T, S), gap_t = tune_t_score_gap(s), wide = tune_t_score_gap_wide(s);
  const int low = tune_t_value_low(s), slack = tune_t_value_slack(s);
  const int combined_gap = iabs(T.combined - S.combined);
  // 1.
  bool q = false, rr = false;
  const bool p = !(is_m_or_rn(v.text(T)) && is_m_or_rn(v.text(S)));
  if (p) {
    q = (v.is(T, 'D') || v.is(T, 'o')) && (v.is(S, 'o') || v.is(S, 'D'));
    if (!q && v.is(T, 'c') && v.is(S, 'e') && means && g < (o + 1) / 2 && (o + 1) / 2 < h) q = rr = g < 10 && h > 30;
  } else {
    if (o == 1 && !means) return 0;
    q = true;
  }
  // 2.
  if (gap > gap_t && gap < gap_t + wide) {
    if (combined_gap > 96) return 0;
    if (T.dict_value > low && S.dict_value > low && g >= o / 2 && h >= o / 2) rr = true;
  }
  // 3.
  const bool w = q || rr || S.dict_value + slack >= T.dict_value;
  if (w) {
    if (!q && g == h && h == o && !strokes(T) && T.alt < S.alt) return 0;
    if (S.score < gap_t && gap >= wide) return 0;
  } else {
    if (!strokes(T) && (g != h || o != g) && S.dict_value < slack) return 0;
    if (!strokes(T) && g == h && h == o) return 0;
  }
  // 4.
  if (((T.flags_a & ALTA_DIGITS) != 0 || v.is(T, '!')) && combined_gap < 96 && T.dict_value > tune_t_value_score(s) &&
      S.dict_value > tune_t_value_score(s) && g > o / 2 && h > o / 2 && gap < wide)
    rr = true;
  // 5, 6.
  if (!rr && gap > gap_t) return 0;
  if (combined_gap > 96 || T.mean >= 255 || S.mean >= 255) return 0;
  // 7. The first active rule that both readings match decides.
  const PpRuleRecord *rules = r->rules;
  if (rules == nullptr) return 0;
  const int active = std::min<int>(rules->active, PP_RULES_MAX);
  for (int i = 0; i < active; ++i) {
    if ((rules->kind[i] & 0x8000) == 0) continue;
    if (!alts_confusion_match(s, i, v.text(T)) || !alts_confusion_match(s, i, v.text(S))) continue;
    if (n >= 3 && alts_confusion_match(s, i, v.text(U))) {
      set[0] = 0, set[1] = 1, set[2] = 2;
      return 3;
    }
    const bool ce = v.is(T, 'c') && v.is(S, 'e') && T.support < S.support;
    if ((o >= g + 8 || h >= g || g <= 50 || h > 7) && !ce) {
      set[0] = 0, set[1] = 1;
      return 2;
    }
    return 0;
  }
  return 0;
}

int alts_stroke_set(PpSession *s, CandidateList *l, AltEvalTable *table, int32_t *set, int n, int k) {
  if (l == nullptr || table == nullptr || set == nullptr) return k;
  const AltRows v{s, l, table, n};
  int size = k;
  // 1.
  int i = -1;
  for (int j = 0; j < n; ++j)
    if (!strokes(v.row(j)) && v.has_mean(v.row(j))) {
      i = j;
      break;
    }
  // 2.
  int stems = 0;
  for (int j = 0; j < n; ++j) {
    const AltEval &e = v.row(j);
    if (!strokes(e)) {
      if (j == i && stems == 0 && (v.is(e, 'I') || v.is(e, 'i'))) size = add(set, size, j, 7);
      continue;
    }
    if (!v.has_mean(e)) continue;
    if (i >= 0 && j > i) {
      if (ustr_chr(v.text(v.row(i)), 'L') == nullptr) return k;
      size = add(set, size, i, 7);
      if (AltRows::gap(v.T(), v.S()) >= tune_t_score_gap_wide(s)) return size;
    }
    const int before = size;
    size = add(set, size, j, 7);
    if (size > before && (e.flags_a & ALTA_SEL_STEM) != 0) ++stems;
  }
  // 3.
  if (size > k) return size;
  if (n < 2) return size;
  int z = -1;
  for (int j = 0; j < n; ++j)
    if (!ustr_stroke_number(s, v.text(v.row(j))) && v.has_mean(v.row(j))) {
      z = j;
      break;
    }
  const bool hits = alts_hit_count(s, l) != 0;
  int d = 0, e_count = 0;
  for (int j = 0; j < n; ++j) {
    const AltEval &e = v.row(j);
    const uint16_t *t = v.text(e);
    if (e.length > 1 && v.mean_below_255(e)) {
      if (ustr_stroke_number(s, t)) {
        size = add(set, size, j, ALT_SET_MAX);
        ++d;
        continue;
      }
      if (size == 0) break;
    } else if (e.length > 1) {
      if (lex_has_dictionary_type(s, 3) && d > 0 && text_is(t, {108, 39})) {
        size = add(set, size, j, ALT_SET_MAX);
        continue;
      }
      if (!hits && ustr_stroke_number_no_I(s, t)) {
        size = add(set, size, j, ALT_SET_MAX);
        ++e_count;
        continue;
      }
    }
    if (z >= 0) size = add(set, size, z, ALT_SET_MAX);
  }
  if (e_count > 0) {
    bool zero = false;
    for (int m = 0; m < size; ++m) zero = zero || v.row(set[m]).alt == 0;
    if (!zero) return 0;
  }
  return size;
}

int alts_candidate_set(PpSession *s, CandidateList *l, AltEvalTable *table, int32_t *set, int n) {
  const PpSessionRecord *r = rec_of(s);
  if (r == nullptr || l == nullptr || table == nullptr || set == nullptr || n <= 0) return 0;
  const AltRows v{s, l, table, n};
  const AltEval &T = v.T(), &S = v.S();
  // 1.
  if (apostrophe_or_comma(T)) {
    set[0] = 0;
    for (int j = 1; j < n; ++j)
      if (apostrophe_or_comma(v.row(j))) {
        set[1] = j;
        return 2;
      }
    return 1;
  }
  // 2.
  if (n >= 2 && T.score == S.score && !strokes(T) && !strokes(S) && T.mean == S.mean && T.mean != 255 &&
      T.combined == S.combined && T.support == S.support) {
    set[0] = 0, set[1] = 1;
    return 2;
  }
  // 3.
  if (strokes(T)) {
    set[0] = 0;
    int size = 1;
    if ((T.flags_a & ALTA_SEL_STEM) != 0) return 1;
    const int near = tune_t_score_near(s);
    if ((r->flags & PPF_FALLBACK_LEXICON) == 0) {
      for (int j = 1; j < n; ++j) {
        const AltEval &e = v.row(j);
        if (strokes(e) && e.mean < 255 && e.combined < 255) {
          if (iabs(e.score - T.score) <= near) size = add(set, size, j, ALT_SET_MAX);
        } else if (size == 1 && T.score > 0 && T.mean == 255) {
          size = add(set, size, j, ALT_SET_MAX);
        }
      }
    } else {
      for (int j = 1; j < n; ++j)
        if (strokes(v.row(j)) && iabs(v.row(j).score - T.score) <= near) size = add(set, size, j, ALT_SET_MAX);
      if (size >= 2) {
        // The members become alternative numbers and the rows go into alternative order, so that
        // row positions and alternative numbers agree.
        for (int m = 0; m < size; ++m) set[m] = table->rows[set[m]].alt;
        std::stable_sort(table->rows, table->rows + n, [](const AltEval &a, const AltEval &b) { return a.alt < b.alt; });
        std::sort(set, set + size);
      }
    }
    if (size >= 2) return size;
    return alts_stroke_set(s, l, table, set, n, size);
  }
  // 4.
  const int size = alts_pair_set(s, l, table, set, n);
  if (size >= 2) return size;
  return alts_stroke_set(s, l, table, set, n, size);
}

/* ---- applying the set (note 4) ---- */

int alts_top_confirmed(PpSession *s, CandidateList *l, AltEvalTable *table, int n) {
  const AltRows v{s, l, table, n};
  const AltEval &T = v.T();
  const int occ = cand_occurrences(l);
  const int c = std::max(1, occ / 2);
  const int count = cand_w432(l, T.alt);
  if (n == 1) return count >= c ? 1 : 0;
  if (count < c) return 0;
  if (T.score < tune_t_score_gap(s) || T.alt == 0) return 1;
  if (count < occ) return 0;
  return cand_score(l, 0) != 0 && T.score < tune_t_score_gap_wide(s) ? 1 : 0;
}

int alts_mark_decided(PpSession *s, CandidateList *l) {
  const int klass = cand_class(l);
  if ((klass >= 3 && klass <= 6) || klass == 10 || klass == 131) return 1;
  const int short_len = cand_shortlist_len(l);
  cand_set_shortlist_len(l, FOP_SET, 0);
  int has = 0;
  cell_count_variants(s, l, nullptr, &has, 0);
  if (has == 0) {
    cand_set_shortlist_len(l, FOP_SET, short_len);
    return 0;
  }
  cand_class_op(l, FOP_SET, 4);
  altrow_set_b100(s, l, FOP_SET, 10, 0);
  return 1;
}

int alts_long_set_check(PpSession *s, CandidateList *l, AltEvalTable *table, const int32_t *set, int n) {
  const AltRows v{s, l, table, n};
  const AltEval &X = v.row(set[0]), &Y = v.row(set[1]);
  const AltEval &T = v.T(), &S = v.S();
  const int xl = ustr_len(v.text(X)), yl = ustr_len(v.text(Y));
  const bool signs = (X.flags_a & ~0x7Fu) != 0 || (Y.flags_a & ~0x7Fu) != 0;
  // 1, 2.
  if (xl > 2 && yl > 2 && signs && T.score >= 85) return 1;
  if (xl > 3 && yl > 3 && signs) {
    if (X.alt != 0 && v.mean_below_255(X) && cand_occurrences(l) < 10 && X.score < 32) cand_set_selected(l, FOP_SET, X.alt);
    return 1;
  }
  // 3.
  if ((xl < 5 || yl < 5) && (xl < 4 || yl < 4 || (v.has_mean(X) && T.score < 85))) {
    const bool folds_l = ustr_len(v.text_of(0)) == 1 && ustr_len(v.text_of(1)) == 1 && v.fold(v.first_of(0)) == 'l' &&
                         v.fold(v.first_of(1)) == 'l';
    if (T.alt < S.alt && T.length == 1 && T.alt == 0 && S.tally8 >= T.tally8 && folds_l) return 1;
    if (!(S.alt < T.alt)) return 0;
    if (T.length == 1 && S.length > 1 && v.first(T) == 'n' && T.support < S.support && !v.has_mean(T) && !v.has_mean(S)) {
      cand_set_selected(l, FOP_SET, T.alt);
      return 1;
    }
    return 0;
  }
  // 4.
  return 1;
}

void alts_order_l_one(PpSession *s, CandidateList *l, AltEvalTable *table, int32_t *set, int size) {
  if (size != 2) return;
  const AltRows v{s, l, table, std::min(count_of(l), static_cast<int>(CAND_MAX_ALTERNATIVES))};
  const AltEval &a = v.row(set[0]), &b = v.row(set[1]);
  if (a.alt != 1 || b.alt != 0 || a.score != b.score || !v.mean_below_255(a) || !v.mean_below_255(b)) return;
  if (v.is_of(1, 'l') && v.is_of(0, '1')) std::swap(set[0], set[1]);
}

void alts_apply_set(PpSession *s, CandidateList *l, AltEvalTable *table, const int32_t *set_in, int size) {
  if (l == nullptr || table == nullptr) return;
  const int n = count_of(l);
  const AltRows v{s, l, table, n};
  const AltEval &T = v.T();
  // 1.
  if (size < 2) {
    cand_set_selected(l, FOP_SET, T.alt);
    if (alts_top_confirmed(s, l, table, n) && (T.flags_a & (ALTA_SYMBOLS | ALTA_DIGITS)) == 0 &&
        !alts_mark_decided(s, l))
      cand_class_op(l, FOP_SET, 3);
    return;
  }
  // 2.
  int32_t set[ALT_SET_MAX];
  const int m = std::min(size, static_cast<int>(ALT_SET_MAX));
  std::copy(set_in, set_in + m, set);
  if (alts_long_set_check(s, l, table, set, n)) return;
  alts_order_l_one(s, l, table, set, m);
  uint8_t alts[CAND_SHORTLIST_MAX];
  const int k = std::min(m, static_cast<int>(CAND_SHORTLIST_MAX));
  int ao = 0;
  for (int i = 0; i < k; ++i) {
    alts[i] = static_cast<uint8_t>(v.row(set[i]).alt);
    ao += v.is_of(alts[i], 'a') || v.is_of(alts[i], 'o') ? 1 : 0;
  }
  cand_set_shortlist(l, alts, k);
  cand_class_op(l, FOP_SET, 10);
  altrow_set_b100(s, l, FOP_SET, 10, ao >= 2 ? 1 : 0);
  cand_set_selected(l, FOP_SET, alts[0]);
}

int alts_keep_single(PpSession *s, CandidateList *l, AltEvalTable *table, int n) {
  if (n != 1 || l == nullptr || table == nullptr) return 0;
  const AltRows v{s, l, table, n};
  const AltEval &T = v.T();
  if ((cand_flags(l) & CAND_FLAG_SUM_ADDED) == 0 || (T.flags_a & ALTA_LETTERS) == 0 || alts_hit_count(s, l) == 0 ||
      cand_w432(l, T.alt) < cand_occurrences(l) || T.score >= tune_t_score_gap(s))
    return 0;
  cand_set_selected(l, FOP_SET, T.alt);
  if (!alts_mark_decided(s, l)) cand_class_op(l, FOP_SET, 3);
  return 1;
}

}  // extern "C"
