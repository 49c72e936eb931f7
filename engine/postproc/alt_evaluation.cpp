/*
 * alt_evaluation.cpp: rows of evidence for a shape's alternatives and their combined score.
 *
 *   tuning words:  tune_w_score ... tune_t_value_slack
 *   steps:         alteval_collect, alteval_normalise, alteval_rank, alteval_evaluate
 *   pieces:        alteval_fill, alteval_dict_value, alteval_combine, alteval_support_share,
 *                  ustr_all_strokes
 *   after a run:   shape_stats_fill
 *
 * Notes
 *  1. Every piece of evidence becomes a goodness 255 - weight x value / 255 (value 0 best); the
 *     combined score is 255 minus the product of the goodnesses, scaled back to 0..255. Without
 *     any evidence but the recogniser's score the combined score is the weighted score.
 *  2. The dictionary value of an alternative is the mean weight of the dictionary words that read
 *     it. Outside the alternative choice (pass counter not negative) it is raised by the
 *     alternative's own score, so that between equal dictionary evidence the recogniser decides.
 *  3. Normalising brings support, statistics and hits onto 0..255 within the shape: support in
 *     proportion to the best supported alternative (capped by the share of occurrences it
 *     covers), statistics inverted so that the alternative with most votes reads 0, hits as a
 *     share of the occurrences.
 *  4. Marks that stand for each other (apostrophe and comma, the double forms, brackets of one
 *     kind) are given equal evidence before ranking, so that the recogniser's score decides
 *     between them.
 *  5. While the rows are filled the short list is set aside, so that each alternative is read as
 *     itself; the look-alike test (two or more short-listed "a" and "o" make a look-alike list)
 *     is made before that, on the list as it stands.
 */
#include "engine/postproc/alt_evaluation.h"

#include <algorithm>

#include "engine/postproc/cand.h"
#include "engine/postproc/code_predicates.h"
#include "engine/postproc/line_context.h"
#include "engine/postproc/line_util.h"
#include "engine/postproc/pp_services.h"
#include "engine/postproc/word_variants.h"
#include "engine/recognition/char_tables.h"

using namespace lineutil;

namespace {

// Note 6: the recogniser's score up to which its first reading counts as sure, and how far
// behind such a reading a dictionary word's reading may score and still take the word's credit.
constexpr int kSureScore = 10;
// Compared as a difference of scores, where lower is better. With a first score of 4, an
// alternative at 84 still takes the credit (difference 80) and one at 85 does not.
constexpr int kDictionaryReach = 80;

// Alternative 0 is not subject to this limit. alteval_fill (for the hits) and alteval_dict_value
// (for the value) both ask this question, so changing it moves both pieces of evidence together.
bool beyond_dictionary_reach(const CandidateList *l, int i) {
  const int first = cand_score(l, 0);
  return i > 0 && first <= kSureScore && cand_score(l, i) - first > kDictionaryReach;
}

// Caps the list's own count at the array bound, so the loops over table rows and alternatives here
// stay within CAND_MAX_ALTERNATIVES.
int count_of(const CandidateList *l) { return std::min(cand_count(l), static_cast<int>(CAND_MAX_ALTERNATIVES)); }

// Both helpers match the whole text, terminator included, so a flag built on them means the
// reading is exactly that mark and not merely that it contains it. A null text matches nothing.
bool is1(const uint16_t *t, uint16_t c) { return t != nullptr && t[0] == c && t[1] == 0; }
bool is2(const uint16_t *t, uint16_t a, uint16_t b) { return t != nullptr && t[0] == a && t[1] == b && t[2] == 0; }

// Most flags describe t, the text of the alternative being filled. The two ALTA_SEL flags look at
// the selected string instead, so the caller must have selected this alternative first.
uint32_t text_flags_a(PpSession *s, CandidateList *l, const uint16_t *t, const uint16_t *selected) {
  const int n = ustr_len(t);
  uint32_t f = 0;
  if (cand_is_word(s, l)) f |= ALTA_WORD;
  if (n == 1 && code_is_opening_mark(s, t[0])) f |= ALTA_OPENING;
  if (n == 1 && is_closing_punct(s, t[0])) f |= ALTA_CLOSING;
  if (n > 0 && ustr_all_digits(s, t)) f |= ALTA_DIGITS;
  if (ustr_symbols_no_letter(s, t)) f |= ALTA_SYMBOLS;
  if (is1(t, 47)) f |= ALTA_IS_SLASH;
  bool non_alnum = false;
  // One code that is neither letter nor digit is enough to set the flag; an empty text leaves it
  // clear.
  for (int i = 0; i < n; ++i) non_alnum = non_alnum || (!is_letter(s, t[i]) && !is_digit(s, t[i]));
  if (non_alnum) f |= ALTA_NON_ALNUM;
  if (text_has(t, 47)) f |= ALTA_HAS_SLASH;
  if (is1(t, 33)) f |= ALTA_EXCLAMATION;
  if (ustr_has_upper(s, t)) f |= ALTA_HAS_UPPER;
  if (ustr_is_currency(s, t)) f |= ALTA_CURRENCY;
  if (n > 0 && t[n - 1] == 45) f |= ALTA_ENDS_HYPHEN;
  if (is1(t, 46)) f |= ALTA_FULL_STOP;
  if (is1(t, 44)) f |= ALTA_COMMA;
  if (is1(t, 39)) f |= ALTA_APOSTROPHE;
  if (is2(t, 44, 44)) f |= ALTA_TWO_COMMAS;
  if (is2(t, 39, 39) || is1(t, 34)) f |= ALTA_QUOTE;
  if (is2(t, 60, 60) || is2(t, 62, 62)) f |= ALTA_GUILLEMETS;
  if (ustr_all_strokes(t)) f |= ALTA_STROKES;
  if (is1(selected, CODE_DOTLESS_I)) f |= ALTA_SEL_STEM;
  if (is1(t, 73) || is1(t, 105)) f |= ALTA_I_OR_i;
  if (is1(selected, 49)) f |= ALTA_SEL_ONE;
  if (n > 0 && ustr_all_letters(s, t)) f |= ALTA_LETTERS;
  // The Latin capital B and the Cyrillic capital and small Ve share one flag because their shapes
  // are alike. text_flags_b uses it again for the script test.
  if (is1(t, 66) || is1(t, 1042) || is1(t, 1074)) f |= ALTA_B_LIKE;
  if (is1(t, 1079) || is1(t, 1047)) f |= ALTA_ZE;
  if (is1(t, 62)) f |= ALTA_GREATER;
  if (is1(t, 60)) f |= ALTA_LESS;
  if (is1(t, 40)) f |= ALTA_LPAREN;
  if (is1(t, 41)) f |= ALTA_RPAREN;
  if (is1(t, 125)) f |= ALTA_RBRACE;
  return f;
}

uint32_t text_flags_b(PpSession *s, CandidateList *l, const uint16_t *t, uint32_t a) {
  uint32_t f = 0;
  if (is1(t, 123)) f |= ALTB_LBRACE;
  if (is1(t, 91)) f |= ALTB_LBRACKET;
  if (is1(t, 93)) f |= ALTB_RBRACKET;
  // This depends on the list's tally for code 171, the left guillemet, and not on the text t.
  if (cand_punct_tally(s, l, 171) != 0) f |= ALTB_GUILLEMET_TALLY;
  if (is1(t, 111)) f |= ALTB_o;
  if (is1(t, 68)) f |= ALTB_D;
  if (is1(t, 110)) f |= ALTB_n;
  if (is1(t, 115)) f |= ALTB_s;
  if (is1(t, 945)) f |= ALTB_ALPHA;
  if (is1(t, 97)) f |= ALTB_a;
  if (is1(t, 946)) f |= ALTB_BETA;
  if (is1(t, 972)) f |= ALTB_OMICRON_TONOS;
  if (is1(t, 109)) f |= ALTB_m;
  if (is1(t, 101)) f |= ALTB_e;
  if (is1(t, 305)) f |= ALTB_DOTLESS_I;
  // A lone B-like letter is marked as not Latin even when its script is 1, because the shape alone
  // cannot tell the Latin B from the Cyrillic one.
  if (ustr_script(t) != 1 || (a & ALTA_B_LIKE) != 0) f |= ALTB_NOT_LATIN;
  // The check for a first code keeps an empty reading from being marked as upper or lower case.
  if (t != nullptr && t[0] != 0 && ustr_all_upper(s, t)) f |= ALTB_UPPER;
  if (t != nullptr && t[0] != 0 && ustr_all_lower(s, t)) f |= ALTB_LOWER;
  if (ustr_all_allowed(s, t)) f |= ALTB_ALLOWED;
  return f;
}

// The fallback step of the collection: support of all-allowed readings after a first reading that
// is all letters but not all allowed.
void fallback_support(PpSession *s, AltEval &row, int i, int *first) {
  // Does nothing unless the session carries the fallback lexicon flag. It must run after
  // alteval_fill, since it reads the flags and tally16 written there.
  const PpSessionRecord *r = rec_of(s);
  if (r == nullptr || (r->flags & PPF_FALLBACK_LEXICON) == 0) return;
  // The caller keeps first across the rows and visits them in ascending order. The row that sets
  // it gains nothing; only later rows can. With the trigger at row 0, an allowed row 1 with
  // support 3 and tally16 2 ends at 5.
  if (*first < 0) {
    if ((row.flags_a & ALTA_LETTERS) != 0 && (row.flags_b & ALTB_ALLOWED) == 0) *first = i;
    return;
  }
  if ((row.flags_b & ALTB_ALLOWED) != 0) row.support += row.tally16;
}

// Works in two passes over the raw, not yet scaled values: the first gathers the evidence of the
// symbol rows, slash excluded, and the second writes it back. alteval_normalise calls it before
// taking its maxima, so the scaling sees the levelled numbers.
void equalise_marks(AltEval *rows, int n) {  // note 4
  int apostrophe = -1, comma = -1, quote = -1, two_commas = -1;
  int best_mean = 0, best_hits = 0, low = -1, high = -1;
  bool any_mean = false;
  for (int i = 0; i < n; ++i) {
    const AltEval &e = rows[i];
    if ((e.flags_a & ALTA_SYMBOLS) == 0 || (e.flags_a & ALTA_IS_SLASH) != 0) continue;
    if ((e.flags_a & ALTA_APOSTROPHE) != 0) apostrophe = e.support;
    if ((e.flags_a & ALTA_COMMA) != 0) comma = e.support;
    if ((e.flags_a & ALTA_QUOTE) != 0) quote = e.support;
    if ((e.flags_a & ALTA_TWO_COMMAS) != 0) two_commas = e.support;
    // The best mean is sought among the symbol rows passed above, and its hits are kept with it so
    // that both can be handed on together.
    if (!any_mean || e.mean > best_mean) {
      any_mean = true;
      best_mean = e.mean;
      best_hits = e.hits;
    }
    low = low < 0 ? e.support : std::min(low, e.support);
    high = std::max(high, e.support);
  }
  // A pair is levelled only when both partners are present with support of 0 or more. Both then
  // take the smaller support: apostrophe 6 and comma 2 become 2 and 2.
  const bool have_p = apostrophe >= 0 && comma >= 0, have_q = quote >= 0 && two_commas >= 0;
  const int p = std::min(apostrophe, comma), q = std::min(quote, two_commas);
  constexpr uint32_t kMarks = ALTA_APOSTROPHE | ALTA_GUILLEMETS | ALTA_QUOTE | ALTA_TWO_COMMAS | ALTA_COMMA |
                              ALTA_FULL_STOP | ALTA_ENDS_HYPHEN;
  for (int i = 0; i < n; ++i) {
    AltEval &e = rows[i];
    if ((e.flags_a & ALTA_SYMBOLS) == 0 || (e.flags_a & ALTA_IS_SLASH) != 0 || (e.flags_a & kMarks) == 0) continue;
    if (have_p && (e.flags_a & (ALTA_APOSTROPHE | ALTA_COMMA)) != 0) e.support = p;
    if (have_q && (e.flags_a & (ALTA_QUOTE | ALTA_TWO_COMMAS)) != 0) e.support = q;
    // The mean here is still the raw one, where larger is better, so weaker marks are lifted to
    // the best. Hits are only raised, and a list without support leaves the means as they are.
    if (best_mean > 0 && high > 0 && e.mean < best_mean) {
      e.mean = best_mean;
      e.hits = std::max(e.hits, best_hits);
    }
  }
}

// Turns the raw mean, larger is better, into a value where 0 is best, in two steps: scaling to the
// largest mean, then weighting by the share of occurrences hit. With means 40 and 20, hits 8 and 4
// and 10 occurrences, the scaled means are 255 and 128, the shares 204 and 102, and the results 51
// and 204.
void scale_dict(AltEval *rows, int n, int occ) {
  int mm = 0, mh = 0;
  for (int i = 0; i < n; ++i) mm = std::max(mm, static_cast<int>(static_cast<int16_t>(rows[i].mean)));
  if (mm <= 0) return;
  for (int i = 0; i < n; ++i)
    if (rows[i].mean >= 0) rows[i].mean = (rows[i].mean * 255 + mm / 2) / mm;
  for (int i = 0; i < n; ++i) mh = std::max(mh, rows[i].hits);
  if (occ == 0 || mh == 0) return;
  for (int i = 0; i < n; ++i) {
    AltEval &e = rows[i];
    // The cap keeps q at 255 or below. Without it the line below could give a negative mean, which
    // alteval_combine reads as no evidence.
    e.hits = std::min(e.hits, occ);
    const int q = (e.hits * 255 + occ / 2) / occ;
    if (e.mean >= 0) e.mean = 255 - q * e.mean / 255;
  }
}

bool has_c_or_e(const uint16_t *t) { return text_has(t, 99) || text_has(t, 101); }

// Withdraws the statistics of the whole list in two cases: the first two readings both contain c
// or e, or the first reading begins with a closing square bracket, has no dictionary mean, has
// more support than the second and has a stat0 no lower. The value -1 makes alteval_combine skip
// the statistics.
void drop_stats(PpSession *s, CandidateList *l, AltEval *rows, int n) {
  if (n <= 1) return;
  const uint16_t *a0 = cand_alt_string_quiet(s, l, 0), *a1 = cand_alt_string_quiet(s, l, 1);
  const bool ce = has_c_or_e(a0) && has_c_or_e(a1);
  const bool bracket = rows[0].mean == -1 && a0 != nullptr && a0[0] == 93 && rows[1].support < rows[0].support &&
                       rows[0].stat0 >= rows[1].stat0;
  if (!ce && !bracket) return;
  for (int i = 0; i < n; ++i) rows[i].stat0 = rows[i].stat8 = -1;
}

// The angle, round and curly signs, opening and closing alike, form one group here; square
// brackets are not in it. It runs after normalising, so the group takes its smallest mean and
// statistics and its largest hits. Support is left alone.
void equalise_brackets(AltEval *rows, int n) {  // note 4
  auto bracket = [](const AltEval &e) {
    return (e.flags_a & (ALTA_GREATER | ALTA_RPAREN | ALTA_RBRACE | ALTA_LESS | ALTA_LPAREN)) != 0 ||
           (e.flags_b & ALTB_LBRACE) != 0;
  };
  int members = 0, mean = 0, hits = 0, stat0 = 0, stat8 = 0;
  for (int i = 0; i < n; ++i) {
    if (!bracket(rows[i])) continue;
    if (members++ == 0) {
      mean = rows[i].mean, hits = rows[i].hits, stat0 = rows[i].stat0, stat8 = rows[i].stat8;
    } else {
      mean = std::min(mean, rows[i].mean), hits = std::max(hits, rows[i].hits);
      stat0 = std::min(stat0, rows[i].stat0), stat8 = std::min(stat8, rows[i].stat8);
    }
  }
  if (members < 2) return;
  for (int i = 0; i < n; ++i) {
    if (!bracket(rows[i])) continue;
    rows[i].mean = mean, rows[i].hits = hits, rows[i].stat0 = stat0, rows[i].stat8 = stat8;
  }
}

}  // namespace

extern "C" {

/* ---- tuning words ---- */

int tune_w_score(PpSession *s) { return param_a(s, 2); }
// The tuning words are read from the session at the moment of the call and not cached here, so
// weights changed between two evaluations take effect in the next one.
int tune_w_mean(PpSession *s) { return param_a(s, 3); }
int tune_w_support(PpSession *s) { return param_a(s, 4); }
int tune_w_stat(PpSession *s) { return param_a(s, 5); }
int tune_t_score_far(PpSession *s) { return param_a(s, 12); }
int tune_t_value_slack(PpSession *s) { return param_a(s, 28); }
int tune_t_value_gap(PpSession *s) { return param_b(s, 16); }
int tune_t_value_low(PpSession *s) { return param_b(s, 17); }
int tune_t_value_score(PpSession *s) { return param_b(s, 18); }
int tune_t_mean_max(PpSession *s) { return param_b(s, 19); }
int tune_t_score_gap(PpSession *s) { return param_b(s, 20); }
int tune_t_score_gap_wide(PpSession *s) { return param_b(s, 21); }
int tune_t_symbol_gap(PpSession *s) { return param_b(s, 23); }
int tune_t_score_near(PpSession *s) { return param_b(s, 24); }

int ustr_all_strokes(const uint16_t *t) {
  if (t == nullptr || t[0] == 0) return 0;
  for (; *t != 0; ++t)
    if (*t != CODE_DOTLESS_I && *t != 49 && *t != 73 && *t != 108) return 0;
  return 1;
}

/* ---- one row ---- */

void alteval_fill(PpSession *s, CandidateList *l, AltEval *row, int i) {
  // Alternative i must already be selected in the list, because the text, the selected string,
  // stat0 and stat8 are read through the selection while the other values are read by index.
  // alteval_collect sets the selection before calling.
  if (row == nullptr || l == nullptr) return;
  const int f = cand_flags(l);
  const uint16_t *t = cand_text(s, l);
  uint16_t text[CAND_USED_CODE_WORDS];
  ustr_copy_max(text, t, CAND_USED_CODE_WORDS);
  const uint16_t *selected = cand_selected_string(s, l);
  const int n = ustr_len(text);
  row->alt = i;
  row->tally25 = tally_w25(s, l, i);
  row->score = cand_score(l, i);
  row->score_copy = row->score;
  // The value -1 means that the list carries no evidence of this kind, which differs from evidence
  // of value 0. alteval_combine skips negative values, and alteval_normalise uses them to clear
  // its flags.
  row->mean = (f & CAND_FLAG_SUM_ADDED) != 0 ? cand_mean(l, i) : -1;
  if ((f & CAND_FLAG_SUPPORT) != 0) {
    row->support = cand_w546(l, i);
    row->tally16 = tally_w16(s, l, i);
  } else {
    row->support = -1;
  }
  row->stat0 = (f & CAND_FLAG_STAT_ADDED) != 0 ? altrow_w0_selected(s, l) : -1;
  if ((f & 0x04) != 0) {
    const int w8 = altrow_w8_selected(s, l);
    // For a reading of several codes the value is averaged per code, so long readings do not win
    // by length: 90 over three codes gives 30.
    row->stat8 = n > 1 ? w8 / n : w8;
  } else {
    row->stat8 = -1;
  }
  row->stat32 = static_cast<int16_t>(altrow_w32(s, l, i));
  row->stat24 = static_cast<int16_t>(altrow_w24(s, l, i));
  row->tally8 = static_cast<uint16_t>(text_has(selected, CODE_DOTLESS_I) && n > 1 ? 0 : tally_w8(s, l, i));
  row->tally37 = static_cast<int16_t>(tally_w37(s, l, i));
  row->flags_a = text_flags_a(s, l, text, selected);
  row->flags_b = text_flags_b(s, l, text, row->flags_a);
  // An empty reading counts as length 1.
  row->length = std::max(n, 1);
  // The same sum of w432 and tally45 serves as the hit count in alteval_dict_value; keep the two
  // in step.
  row->hits = beyond_dictionary_reach(l, i) ? 0 : cand_w432(l, i) + tally_w45(s, l, i);
  row->tally54 = static_cast<int16_t>(tally_w54(s, l));
  row->tally55 = static_cast<int16_t>(tally_w55(s, l));
  row->tally56 = static_cast<int16_t>(tally_w56(s, l));
  row->tally45 = static_cast<int16_t>(tally_w45(s, l, i));
}

// There are two results. The return value is the dictionary value, raised or not; out receives it
// only when it was raised and is 0 otherwise. alteval_collect uses out for look-alike lists and
// the return value for the others.
int alteval_dict_value(PpSession *s, CandidateList *l, int i, int *out) {  // note 2
  const PpSessionRecord *r = rec_of(s);
  if (out != nullptr) *out = 0;
  if (r == nullptr || l == nullptr) return 0;
  if (beyond_dictionary_reach(l, i)) return 0;
  const int t45 = tally_w45(s, l, i);
  // The tally is added to both hits and sum, so it counts as that many words of weight 1. With 3
  // hits of total weight 30 and a tally of 2, the mean below is (32 + 2) / 5 = 6.
  const int hits = cand_w432(l, i) + t45, sum = cand_w448(l, i) + t45;
  const int occ = cand_occurrences(l);
  // Hits on too small a share of the occurrences count as none: of 100 occurrences, 1 hit gives 2
  // and is dropped, while 2 hits give 5 and pass.
  if (hits == 0 || (occ != 0 && hits * 255 / occ < 5)) return 0;
  const int v = (sum + hits / 2) / hits;
  const int t = tune_t_value_score(s);
  // While the pass counter is negative, the value stays unraised only if the first two scores are
  // close, at most half of the occurrences are hit and the value is under the tuned limit.
  // Otherwise the raise below can apply there too.
  if (r->pass_counter < 0 && cand_count(l) > 0 && cand_score(l, 1) - cand_score(l, 0) < tune_t_score_gap(s) &&
      hits < occ / 2 + 1 && v < t)
    return v;
  if (v < altrow_mean51(s, l)) return v;
  // A better score adds more, up to t. With v 40, score 55 and t 51 the addition is 200 x 51 / 255
  // = 40, giving 80.
  const int raised = v + (255 - cand_score(l, i)) * t / 255;
  if (out != nullptr) *out = raised;
  return raised;
}

// The parameters are score, mean, support, stat0 and the support share; lower results are better.
// With both weights at 255, score 51 and mean 51 combine to 255 - 204 x 204 / 255 = 92. A value of
// 0 leaves the result unchanged, and a negative b, c or d is skipped.
int alteval_combine(PpSession *s, int a, int b, int c, int d, int e) {  // note 1
  const int sc = (a * tune_w_score(s) + 127) / 255;
  int xi = sc;
  if (b >= 0) xi = 255 - ((255 - (tune_w_mean(s) * b + 127) / 255) * (255 - sc)) / 255;
  double x = xi;
  // Support counts only when the best supported alternative covers about an eighth of the
  // occurrences. From here on fractions are kept and cut once at the end, so reordering the steps
  // would change the rounding.
  if (e >= 32 && c >= 0) {
    const double y = 255 - (tune_w_support(s) * c + 127) / 255;
    x = 255 - y * (255 - x) / 255;
  }
  const int w_stat = tune_w_stat(s);
  if (d >= 0 && w_stat != 0) {
    const double z = 255 - (w_stat * d + 127) / 255;
    x = 255 - z * (255 - x) / 255;
  }
  return static_cast<int>(x);
}

// Measured on the list itself and not on the normalised rows. A best support of 5 in 20
// occurrences gives 63, while 2 in 20 gives 25, which is under the limit of 32 in alteval_combine.
// Without occurrences the answer is 0, which switches support off there.
int alteval_support_share(PpSession *, CandidateList *l) {
  const int occ = cand_occurrences(l);
  if (occ == 0) return 0;
  int largest = 0;
  for (int k = 0; k < count_of(l); ++k) largest = std::max(largest, cand_w546(l, k));
  return largest == 0 ? 255 : largest * 255 / occ;
}

/* ---- the three steps ---- */

int alteval_collect(PpSession *s, CandidateList *l, AltEvalTable *table) {
  const PpSessionRecord *r = rec_of(s);
  if (r == nullptr || l == nullptr || table == nullptr) return 0;
  const int n = count_of(l);
  const int f = cand_flags(l);
  // 1, 2. The look-alike test reads the short list, so it runs before the short list is set
  // aside (note 5).
  const int selected = cand_selected(l), short_len = cand_shortlist_len(l);
  const bool lookalike = n > 1 && cand_is_lookalike_list(s, l) != 0;
  // From here until the end of the function the list is in a temporary state. Any new early return
  // in between must first restore the short list length and the selection.
  cand_set_shortlist_len(l, FOP_SET, 0);
  int first = -1;
  if (lookalike) {
    // 2.
    for (int i = 0; i < n; ++i) {
      AltEval &row = table->rows[i];
      // The selection moves to this alternative before the row is filled, because alteval_fill
      // reads through it.
      cand_set_selected(l, FOP_SET, i);
      alteval_fill(s, l, &row, i);
      fallback_support(s, row, i, &first);
      if ((f & CAND_FLAG_SUM_ADDED) != 0) {
        int raised = 0;
        alteval_dict_value(s, l, i, &raised);
        // Only a raised value is stored for a look-alike list; an unraised one is stored as 0. The
        // variant mark and text class are not written in this branch.
        row.dict_value = raised;
      }
    }
  } else {
    // 3.
    for (int i = 0; i < n; ++i) {
      AltEval &row = table->rows[i];
      cand_set_selected(l, FOP_SET, i);
      int has = 0;
      cell_count_variants(s, l, nullptr, &has, 0);
      row.has_variants = has;
      row.text_class = cand_text_class(s, l);
      row.dict_value = alteval_dict_value(s, l, i, nullptr);
      alteval_fill(s, l, &row, i);
      fallback_support(s, row, i, &first);
    }
  }
  // 5.
  if (n > 1) {
    int m = 0;
    for (int i = 0; i < n; ++i) m = std::max(m, table->rows[i].mean);
    // Statistics are dropped when there is some dictionary evidence, but weak, and the recogniser
    // scores the first reading worse than the second by more than the tuned gap.
    if (m > 0 && m < tune_t_mean_max(s) && cand_score(l, 0) - cand_score(l, 1) > tune_t_score_gap(s))
      for (int i = 0; i < n; ++i) table->rows[i].stat0 = table->rows[i].stat8 = -1;
  }
  // 6.
  cand_set_shortlist_len(l, FOP_SET, short_len);
  cand_set_selected(l, FOP_SET, selected);
  return 0;
}

void alteval_normalise(PpSession *s, CandidateList *l, AltEvalTable *table) {  // note 3
  if (l == nullptr || table == nullptr) return;
  AltEval *rows = table->rows;
  const int n = count_of(l);
  if (n == 0) return;
  // The list's flags are kept in full, while f loses the bits whose evidence is -1 in row 0, such
  // as statistics that alteval_collect withdrew. Row 0 can stand for the list because alteval_fill
  // writes -1 by list flags.
  const int full = cand_flags(l);
  int f = full;
  if (rows[0].stat8 == -1) f &= ~0x04;
  if (rows[0].stat0 == -1) f &= ~0x02;
  if (rows[0].support == -1) f &= ~0x10;
  if (rows[0].mean == -1) f &= ~0x08;
  // 1.
  if ((full & 0x10) != 0) equalise_marks(rows, n);
  // 2.
  int ms = 0, m0 = 0, m8 = 0;
  bool symbols = false;
  for (int i = 0; i < n; ++i) {
    if ((f & 0x10) != 0) ms = std::max(ms, rows[i].support);
    if ((f & 0x02) != 0) m0 = std::max(m0, rows[i].stat0);
    if ((f & 0x04) != 0) m8 = std::max(m8, rows[i].stat8);
    symbols = symbols || (rows[i].flags_a & ALTA_SYMBOLS) != 0;
  }
  const int occ = cand_occurrences(l);
  // 3.
  int ceiling = 255;
  // Without symbols and without a dictionary mean, support may reach only the share that the best
  // alternative covers. With best support 5 in 20 occurrences the ceiling is 63, and rows with
  // support 5 and 2 become 63 and 25.
  if (!symbols && (f & 0x10) != 0 && (f & 0x08) == 0) {
    ceiling = ms >= occ || occ == 0 ? 255 : 255 * ms / occ;
  } else if (ms <= 1 && n > 1 && occ > 3 && rows[0].score == 0 && (rows[0].flags_a & ALTA_LETTERS) == 0 &&
             (rows[1].flags_a & ALTA_LETTERS) == 0 && rows[1].score > tune_t_score_gap(s)) {
    // The second case lowers the ceiling for thin support, at most 1 in more than 3 occurrences,
    // when the first score is 0, the second is clearly worse and neither is all letters: 1 in 5
    // gives 51.
    ceiling = 255 * ms / occ;
  }
  // 4.
  if ((f & 0x08) != 0) scale_dict(rows, n, occ);
  // 5.
  if (occ > 0) {
    // This step follows scale_dict, which needs hits as counts, whereas here they become shares of
    // 255. The low value is the smallest count not made up of tally45 alone.
    int low = -1;
    for (int i = 0; i < n; ++i)
      if (rows[i].hits != 0 && rows[i].hits != rows[i].tally45) low = low < 0 ? rows[i].hits : std::min(low, rows[i].hits);
    for (int i = 0; i < n; ++i) {
      AltEval &e = rows[i];
      // Hits that come from tally45 alone, on a row whose mean reads 0, may not exceed that
      // smallest count. With low 6 and 20 occurrences, 9 such hits become 6 and then 76.
      if (low >= 0 && e.hits == e.tally45 && e.hits > low && e.mean == 0) e.hits = low;
      e.hits = std::min(255, e.hits * 255 / occ);
    }
  }
  // 6.
  for (int i = 0; i < n; ++i) {
    AltEval &e = rows[i];
    if (ms != 0) e.support = (ceiling * e.support + ms / 2) / ms;
    else if ((f & 0x10) != 0) e.support = 0;
    // The row with most votes reads 0: with a maximum of 8, a row with 2 gets (6 x 255 + 4) / 8 =
    // 191. A row whose mean reads 0 and whose text class is 32 gets 0 directly. If no row has
    // votes, 0 is written, which has no effect in alteval_combine.
    if (m0 != 0) e.stat0 = e.mean == 0 && e.text_class == 32 ? 0 : ((m0 - e.stat0) * 255 + m0 / 2) / m0;
    else if ((f & 0x02) != 0) e.stat0 = 0;
    if (m8 != 0) e.stat8 = ((m8 - e.stat8) * 255 + m8 / 2) / m8;
    else if ((f & 0x04) != 0) e.stat8 = 0;
  }
}

int alteval_rank(PpSession *s, CandidateList *l, AltEvalTable *table) {
  const PpSessionRecord *r = rec_of(s);
  if (r == nullptr || l == nullptr || table == nullptr) return 0;
  AltEval *rows = table->rows;
  const int n = count_of(l);
  // 1, 2.
  if ((cand_flags(l) & 0x06) != 0) drop_stats(s, l, rows, n);
  // The brackets are levelled after the statistics may have been dropped and before anything is
  // combined, so their scores differ only through the recogniser's score and support.
  equalise_brackets(rows, n);
  // 3.
  const int h = alteval_support_share(s, l);
  if (h > 0 && h < 512)
    for (int i = 0; i < n; ++i)
      if (rows[i].support >= 0) rows[i].support = (h / 2) * rows[i].support / 255;
  // 4.
  for (int i = 0; i < n; ++i) {
    rows[i].support_share = static_cast<int16_t>(h);
    // Uses the support just scaled by the share, and passes the share again as the gate for using
    // support at all.
    rows[i].combined = alteval_combine(s, rows[i].score, rows[i].mean, rows[i].support, rows[i].stat0, h);
  }
  // 5. The Greek adjustment.
  if ((r->flags & PPF_FALLBACK_LEXICON) != 0 && r->language == 17 && n > 1) {
    // Rows 0 and 1 are still alternatives 0 and 1, as the sort has not run. Forcing 255 and 0 puts
    // alternative 1 first, even against a later one that also has 0, because ties go to the lower
    // number.
    const bool beta = (rows[1].flags_b & ALTB_BETA) != 0;
    const bool digits = (rows[0].flags_a & ALTA_DIGITS) != 0 && rows[0].tally8 != 0 &&
                        iabs(rows[0].score - rows[1].score) < tune_t_score_gap(s) &&
                        (rows[1].flags_b & ALTB_OMICRON_TONOS) != 0;
    if (beta || digits) {
      rows[0].combined = 255;
      rows[1].combined = 0;
    }
  }
  // 6. Combined score, then alternative number.
  std::stable_sort(rows, rows + n, [](const AltEval &a, const AltEval &b) {
    // After the sort a row's index is its rank and no longer its alternative number, so readers
    // must take the number from alt. Steps that address rows by alternative belong before this
    // point.
    return a.combined != b.combined ? a.combined < b.combined : a.alt < b.alt;
  });
  return 0;
}

int alteval_evaluate(PpSession *s, CandidateList *l, AltEvalTable *table) {
  if (table == nullptr) return 0;
  *table = AltEvalTable{};
  if (l == nullptr) return 0;
  // The order is fixed: normalising needs the raw rows, and ranking needs values already on the
  // 0..255 scale.
  alteval_collect(s, l, table);
  alteval_normalise(s, l, table);
  alteval_rank(s, l, table);
  return count_of(l);
}

/* ---- after a run ---- */

int shape_stats_fill(PpSession *s) {
  PpSessionRecord *r = rec_of(s);
  if (r == nullptr || r->shape_stats == nullptr) return 0;
  const PpServices *svc = pp_services();
  for (uint32_t i = 0; i < r->shape_stats_count; ++i) {
    int id = -1;
    // An index that cannot be read, or lies outside the array, is skipped, which keeps the write
    // below within the 16 words held for each shape.
    if (svc->shape_index_at(static_cast<int>(i), &id) != 0 || id < 0 || static_cast<uint32_t>(id) >= r->shape_stats_count)
      continue;
    CandidateList *l = cand_get(id);
    if (l == nullptr) continue;
    const int selected = cand_selected(l);
    AltEvalTable table;
    const int n = alteval_evaluate(s, l, &table);
    cand_set_selected(l, FOP_SET, selected);
    // The first eight words hold the combined scores in rank order and the next eight the
    // alternative numbers in the same order. Words beyond the number of alternatives keep what
    // they held before.
    uint16_t *words = r->shape_stats + static_cast<size_t>(id) * 16;
    for (int k = 0; k < n; ++k) {
      words[k] = static_cast<uint16_t>(table.rows[k].combined);
      words[8 + k] = static_cast<uint16_t>(table.rows[k].alt);
    }
  }
  return 0;
}

}  // extern "C"
