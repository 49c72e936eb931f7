/*
 * alt_choice.cpp: the page's choice of every shape's reading.
 *
 *   page and shape:  shapes_choose_alternatives, shape_choose_alternative, shape_decide
 *   rules:           alts_rule_cascade (the opening tests P1 to P5, then rules 1 to 52)
 *   weights:         alts_keep_first_pass, alts_support_weight, alts_mean_weight,
 *                    alts_score_weight_half, alts_score_weight_eighth, alts_stat_weight_restore
 *   relation:        alts_variant_relation
 *
 * Notes
 *  1. Notation (as in alt_rows.h): T, S, U are the first three rows of the ranked table, F the
 *     row of the recogniser's first reading (alternative 0); text X is the string of row X's
 *     alternative, text(k) that of alternative k; gap(X, Y) the difference of two rows' scores.
 *  2. A shape is evaluated twice. The first evaluation runs with a fixed statistics weight; its
 *     decision already changes the list. Unless the first decision is to stand (a short list, or
 *     a reading the dictionary confirms or that needs no help), the weights of support, mean,
 *     score and statistics are adapted to what the first table shows and the shape is evaluated
 *     and decided again; that decision replaces the first.
 *  3. The rules of the cascade each correct one known confusion of the recogniser in favour of
 *     its first reading or of the runner-up (a "J" read as "]", a "%" as "0/0", "5" for "s",
 *     Cyrillic letters for Latin ones ...). The first rule that holds names the choice; rule
 *     order matters.
 *  4. Two one-code alternatives are related when the confusion group of one lists the other; the
 *     relation carries the group's priority byte (bits 8 to 15), with bit 0 when the first
 *     alternative's group lists the second.
 *  5. Digits stand on the baseline at one height, and the brackets of one side reach as high and
 *     as low as each other, so the position evidence (support) cannot tell them apart; on pages
 *     of figures it still ranked a "0" above the "8" that the recogniser read best ("148,312"
 *     read "140,312"), and "{" above "(". Between two digits, or two brackets of one side, the
 *     recogniser's first reading is kept unless the mean evidence favours the other (opening
 *     test P5).
 */
#include "engine/postproc/alt_choice.h"

#include "engine/lexicon/lex_cells.h"
#include "engine/postproc/alt_rows.h"
#include "engine/postproc/candidate_sets.h"
#include "engine/postproc/char_codes.h"
#include "engine/postproc/code_predicates.h"
#include "engine/postproc/pp_services.h"
#include "engine/recognition/char_tables.h"

using namespace lineutil;
using altrows::AltRows;
using namespace charcodes;

namespace {

bool letters(const AltEval &e) { return (e.flags_a & ALTA_LETTERS) != 0; }
bool strokes(const AltEval &e) { return (e.flags_a & ALTA_STROKES) != 0; }
bool symbols(const AltEval &e) { return (e.flags_a & ALTA_SYMBOLS) != 0; }
bool no_mean(const AltEval &e) { return e.mean == -1; }
bool mean_none_or_255(const AltEval &e) { return e.mean == -1 || e.mean == 255; }
bool begins(const uint16_t *t, uint16_t c) { return t != nullptr && t[0] == c; }
// The test t[0] != 0 comes before t[1] is read, so an empty text is never read past its
// terminator.
bool begins2(const uint16_t *t, uint16_t a, uint16_t b) { return t != nullptr && t[0] == a && t[0] != 0 && t[1] == b; }

// The members of a code's confusion group (its allowed members), by its slots.
int confusion_members(PpSession *s, uint16_t code, uint16_t *out, int room, int *flag_byte) {
  // A group is a run of words in block3 starting at e: a head word, then its slots, then the
  // members. An index of 0, or one with bit 15 set, means the code has no group. Codes from
  // PP_CODES up are refused before they can index the table.
  const PpSessionRecord *r = rec_of(s);
  if (r == nullptr || r->confusion_index == nullptr || r->block3 == nullptr || code >= PP_CODES) return 0;
  const uint32_t e = r->confusion_index[code];
  if (e == 0 || (e & 0x8000) != 0) return 0;
  const uint32_t words = r->block3_words;
  if (e >= words) return 0;
  // The low byte of the head is the slot count, the high byte the priority. With e = 100 and head
  // 0x0203 there are 3 slots at words 101 to 103, the group must fit in 2 + 2 * 3 = 8 words
  // (block3_words at least 108), and the flag is 0x0200.
  const uint16_t head = r->block3[e];
  const int m = head & 0xFF;
  if (e + 2u + 2u * static_cast<uint32_t>(m) > words) return 0;
  // Written as soon as the head is accepted, before a member is read, so the caller gets the byte
  // even from a group without usable members. The earlier returns leave it untouched.
  if (flag_byte != nullptr) *flag_byte = head & 0xFF00;
  int n = 0;
  for (int j = 0; j < m && n < room; ++j) {
    // Slots are offsets from e, not from the start of block3: slot 4 in a group at 100 names word
    // 104. A zero slot ends the list early, while a slot that points past the block is skipped and
    // the next one is tried.
    const uint16_t slot = r->block3[e + 1 + j];
    if (slot == 0) break;
    if (e + slot >= words) continue;
    out[n++] = r->block3[e + slot];
  }
  return n;
}

bool group_lists(PpSession *s, uint16_t of, uint16_t member, int *flag_byte) {
  // Up to 16 members are compared; a member behind the sixteenth counts as not listed.
  uint16_t m[16];
  const int n = confusion_members(s, of, m, 16, flag_byte);
  for (int i = 0; i < n; ++i)
    if (m[i] == member) return true;
  return false;
}

// The session's tuning words that the second evaluation changes.
struct Weights {
  // Copies of param_a[2] to param_a[5], in this order: the weights of score, mean, support and
  // statistics, so a[k] belongs to param_a[k + 2]. No destructor puts them back: each way out of
  // the caller has to call restore(), or the changed weights would carry over to the next shape.
  PpSessionRecord *r;
  uint16_t a[4];
  explicit Weights(PpSessionRecord *rec) : r(rec) { std::copy(r->param_a + 2, r->param_a + 6, a); }
  void restore() const { std::copy(a, a + 4, r->param_a + 2); }
};

bool is_quote_like(const AltEval &e) { return (e.flags_a & (ALTA_TWO_COMMAS | ALTA_QUOTE)) != 0; }
bool is_guillemets(const AltEval &e) { return (e.flags_a & ALTA_GUILLEMETS) != 0; }

// Rule 17: the full stop on top with a hyphen among the next two.
int rule_stop_hyphen(const AltRows &v) {
  // Returns the hyphen's alternative number, or -1 when the rule does not hold. The test of v.n
  // stands first because U is a real row only from three rows on.
  const AltEval &T = v.T(), &S = v.S(), &U = v.U();
  if (v.n <= 2 || cand_occurrences(v.l) > 4 || T.length != 1 || S.length != 1 || U.length != 1) return -1;
  if (ustr_len(v.text(T)) != 1 || ustr_len(v.text(S)) != 1 || ustr_len(v.text(U)) != 1) return -1;
  const AltEval *rows[3] = {&T, &S, &U};
  int stop = -1, hyphen = -1;
  for (int i = 0; i < 3; ++i) {
    if (stop < 0 && v.is(*rows[i], '.')) stop = i;
    if (hyphen < 0 && v.is(*rows[i], '-')) hyphen = i;
  }
  // The stop must be the top row itself. H is then the hyphen's row and O the remaining one: with
  // ".", "x", "-" the hyphen is row 2 and O is row 1; with ".", "-", "x" it is row 1 and O is row
  // 2.
  if (stop != 0 || hyphen < 1) return -1;
  const AltEval &H = *rows[hyphen], &O = *rows[hyphen == 1 ? 2 : 1];
  // The hyphen wins when neither other row has less support than it, the dictionary gives the stop
  // nothing and the hyphen something, and the stop's own score is above 102. If O is ranked above
  // the hyphen, it must have no dictionary value either, or it would be the better rival.
  if (T.support < H.support || O.support < H.support || T.dict_value != 0) return -1;
  if (hyphen == 2 && O.dict_value != 0) return -1;
  if (H.dict_value <= 0 || T.score <= 102) return -1;
  return H.alt;
}

// Rule 38: a full stop on top with a comma and an apostrophe below it.
int rule_stop_marks(const AltRows &v) {
  const PpSessionRecord *r = rec_of(v.s);
  // Needs option15, three rows and a shape that occurs at most once. The three top rows must each
  // be one code, and together be exactly the stop, the comma and the apostrophe.
  const AltEval &T = v.T(), &S = v.S(), &U = v.U();
  if (r->option15 == 0 || v.n <= 2 || cand_occurrences(v.l) > 1) return -1;
  const AltEval *rows[3] = {&T, &S, &U};
  const AltEval *comma = nullptr;
  bool stop = false, apostrophe = false;
  for (const AltEval *e : rows) {
    if (ustr_len(v.text(*e)) != 1) return -1;
    stop = stop || v.is(*e, '.');
    apostrophe = apostrophe || v.is(*e, '\'');
    if (v.is(*e, ',')) comma = e;
  }
  if (!stop || !apostrophe || comma == nullptr) return -1;
  if (!v.is(T, '.') || T.alt != 0 || T.support < comma->support) return -1;
  // S is required to be alternative 1, so the returned 1 is S's reading. The stop yields when the
  // comma has no more support than it and S scores less than 10 above it: with T.score 30, S may
  // have up to 39.
  if (S.alt != 1 || !(v.is(S, ',') || v.is(S, '\'')) || S.score >= T.score + 10) return -1;
  return 1;
}

// A text holding both "e" and "c" satisfies neither this test nor the next one, so rules 27 and 29
// act on a pair of texts only where one has the "e" and the other the "c".
bool has_e_not_c(const uint16_t *t) { return text_has(t, 'e') && !text_has(t, 'c') && !text_has(t, 'C'); }
bool has_c_not_e(const uint16_t *t) { return (text_has(t, 'c') || text_has(t, 'C')) && !text_has(t, 'e'); }

// The Latin "b" counts as well, since the soft sign may have been read as either; rules 32 and 33
// use this for the left half of a split yeru.
bool b_soft(uint16_t c) { return c == 'b' || c == kCyrCapitalSoftSign || c == kCyrSmallSoftSign; }

// An alternative whose string is the one code c, -1 when none.
int find1(const AltRows &v, uint16_t c) {
  // The result is an alternative number and not a row of the ranked table; with duplicates the
  // lowest number is returned.
  for (int k = 0; k < v.n; ++k)
    if (v.is_of(k, c)) return k;
  return -1;
}

// Note 5: the kind of a one-code reading that the position evidence cannot split: 1 a digit, 2 an
// opening bracket, 3 a closing one; 0 anything else.
int evidence_blind_kind(const uint16_t *t) {
  // Null, empty and longer texts give 0, and the caller rejects kind 0, so two readings that are
  // neither digits nor brackets never count as being of one kind.
  if (t == nullptr || t[0] == 0 || t[1] != 0) return 0;
  if (t[0] >= '0' && t[0] <= '9') return 1;
  if (t[0] == '(' || t[0] == '[' || t[0] == '{') return 2;
  if (t[0] == ')' || t[0] == ']' || t[0] == '}') return 3;
  return 0;
}

// Note 5: true when the recogniser's first reading is to stay against the top-ranked one.
bool rule_first_of_its_kind(const AltRows &v, const AltEval &T, const AltEval &F) {
  // A smaller score is the better one here, as is a smaller mean. With F "8" scoring 0 and T "0"
  // scoring 20, the "8" stays if it has no mean, or one no greater than T's. If F has mean 5 and T
  // none, 5 <= -1 fails and T stands. "(" against ")" are kinds 2 and 3 and are left to the
  // ranking.
  const int kind = evidence_blind_kind(v.text(F));
  return T.alt != 0 && kind != 0 && evidence_blind_kind(v.text(T)) == kind && F.score < T.score &&
         (F.mean < 0 || F.mean <= T.mean);
}

// The dictionary-count rule (rule 48).
int rule_dictionary_count(const AltRows &v) {
  const PpSessionRecord *r = rec_of(v.s);
  const AltEval &T = v.T(), &S = v.S(), &F = v.F();
  const bool trk = r->language == 30;
  const bool weak = (r->flags & PPF_FALLBACK_LEXICON) != 0;
  const bool both_l = v.fold(v.first_of(1)) == 'l' && v.fold(v.first_of(0)) == 'l';
  bool all_255 = true;
  // With 255 in every row the mean cannot separate the readings, and test 1 lets the smaller
  // tally8 do so. When its exception for two readings in "l" applies it returns -1 at once, so
  // test 3 is not tried either.
  for (int i = 0; i < v.n; ++i) all_255 = all_255 && v.row(i).mean == 255;
  // 1.
  if (T.alt == 0 && S.tally8 < T.tally8 && T.support >= S.support &&
      AltRows::gap(T, S) < tune_t_symbol_gap(v.s) * (r->option15 + 1) && all_255)
    return trk && T.length == 1 && both_l ? -1 : S.alt;
  // 2.
  if (T.alt != 0) {
    // Both ways out of this block return, so test 3 is reached only with the first reading on top.
    // The dotless i is an exception under language 30: a top row with less support than F is then
    // kept although F has the smaller tally8.
    const bool dotless = v.is(T, kSmallDotlessI) || v.is(F, kSmallDotlessI);
    if (F.tally8 < T.tally8 && letters(T) && letters(F) && T.length == F.length && (trk || weak) &&
        !(trk && T.support < F.support && dotless))
      return 0;
    return -1;
  }
  // 3.
  if (no_mean(T) && S.tally8 < T.tally8 && letters(T) && letters(S) && T.support >= S.support &&
      T.length == S.length && (trk || weak) && (T.length > 1 || AltRows::gap(T, S) <= tune_t_score_gap_wide(v.s)))
    return S.alt;
  return -1;
}

// ---- the groups of the cascade (note 3) ----

// What every rule of the cascade reads: the ranked rows, their texts and the session's options.
struct Cascade {
  // References and text pointers into the table and list of one call; a Cascade must not outlive
  // alts_rule_cascade. U is meaningful only when n is above 2, so rules that read it test the row
  // count first.
  PpSession *s;
  CandidateList *l;
  const PpSessionRecord *r;
  const AltRows &v;
  int n;
  const AltEval &T, &S, &U, &F;
  const uint16_t *tT, *tS, *t0, *t1;
  int gap_t, wide, occ;
  bool weak, cyr, opt15;
  // Score differences of the top row to the second row and to the first reading. tl1 says that T
  // has length 1, talt that the top row is not the recogniser's first reading; without talt, a
  // rule answering 0 would merely confirm the ranking.
  int gapTS, gapTF;
  bool tl1, talt;
};

constexpr int kNoRule = -1;  // no rule of a group holds; a choice is never negative

bool is_zero_o(uint16_t c) { return c == '0' || c == 'O' || c == 'o'; }

// P1 to P5: a "%" read as "0/0", the dotless i, stops and commas without mean evidence, the weak
// dictionary's acute and stroke pairs, and the first reading of a digit or bracket (note 5).
int cascade_opening_tests(const Cascade &c) {
  // P1 accepts a zero, "O" or "o" on either side of the slash, so "o/0" turns into "%" as well,
  // provided "%" is the second row and one of the two rows has hits.
  const AltRows &v = c.v;
  const AltEval &T = c.T, &S = c.S;
  // P1.
  if (T.length == 3 && (T.hits != 0 || S.hits != 0) && ustr_len(c.tT) == 3 && is_zero_o(c.tT[0]) && c.tT[1] == '/' &&
      is_zero_o(c.tT[2]) && v.is(S, '%'))
    return S.alt;
  // P2.
  if (v.is(T, kSmallDotlessI)) {
    // The selection and mark are set here for class 11 because shape_decide changes the class to 2
    // once a rule has held. In the second evaluation of the same shape this branch is therefore
    // not taken again.
    if (c.weak && cand_class(c.l) == 11) {
      cand_set_selected(c.l, FOP_SET, T.alt);
      cand_set_mark(c.l, FOP_SET, 0);
    }
    // The choice equals the ranking's, but returning it matters: it ends the cascade, so no later
    // rule can replace the dotless i.
    return T.alt;
  }
  // P3.
  if (v.is(T, '.') && mean_none_or_255(T) && T.tally54 < T.tally55 && S.tally45 >= T.tally45 &&
      (no_mean(T) || S.mean < T.mean) && T.tally56 < T.tally55)
    return S.alt;
  // The mirror of the stop's test: tally54 and tally55 change places, and the second row must also
  // be a stroke. When T has a mean it is 255 here, so S.mean < T.mean asks for any smaller value,
  // and a second row without a mean (-1) passes too.
  if (v.is(T, ',') && mean_none_or_255(T) && T.tally55 < T.tally54 && S.tally45 >= T.tally45 && strokes(S) &&
      (no_mean(T) || S.mean < T.mean) && T.tally56 < T.tally54)
    return S.alt;
  // P4.
  if (c.weak) {
    // Capital and small i with acute look alike, so the word answer and tally8 are added for each
    // and the smaller sum wins: 0 + 2 for S beats 1 + 3 for T. Equal sums leave the top row in
    // place.
    const bool acute = (v.is(T, kSmallIAcute) && v.is(S, kCapitalIAcute)) ||
                       (v.is(T, kCapitalIAcute) && v.is(S, kSmallIAcute));
    if (c.talt && acute &&
        cand_alt_is_word(c.s, c.l, S.alt) + S.tally8 < cand_alt_is_word(c.s, c.l, T.alt) + T.tally8)
      return S.alt;
    // A stroke that is a letter is preferred to a stroke that is not, if their scores are closer
    // than half the wide gap, the letter has the smaller tally8 and the shape occurs fewer than
    // five times. Language 30 adds a further condition on the order of the alternatives or a
    // missing mean.
    if (letters(S) && strokes(S) && strokes(T) && !letters(T) && c.gapTS < c.wide / 2 && S.tally8 < T.tally8 &&
        c.occ < 5 && (c.r->language != 30 || T.alt > S.alt || no_mean(T)))
      return S.alt;
  }
  // P5.
  if (rule_first_of_its_kind(v, T, c.F)) return 0;
  return kNoRule;
}

// Rules 1 to 5: brackets read for "J", a capital first reading, a backslash, "%" and "@".
int cascade_brackets_and_signs(const Cascade &c) {
  // Rule 1 has two halves: a "J" stays against "]", and a first reading that is itself a square
  // bracket stays if it has a mean below 255 and scores under the gap. Both want the top reading
  // to have a non-zero cand_w498, or, in the second half, to be a symbol.
  const AltRows &v = c.v;
  const AltEval &T = c.T, &S = c.S, &F = c.F;
  const CandidateList *l = c.l;
  // 1.
  if (c.talt && ((text_is(c.t0, {'J'}) && v.is(T, ']') && cand_w498(l, T.alt) != 0) ||
                 ((v.is(F, '[') || v.is(F, ']')) && v.mean_below_255(F) && F.score < c.gap_t &&
                  (cand_w498(l, T.alt) != 0 || symbols(T)))))
    return 0;
  // 2.
  if (c.talt && !(F.mean == 255 && T.mean == 0 && T.support < F.support) && ustr_len(c.t0) == 1 && v.upper(c.t0[0]) &&
      c.t0[0] != 'I' && cand_score(l, 0) == 0) {
    // Only the first alternative after 0 that has a non-zero tally is compared; the break stops
    // the search even when it is too close. With a gap of 20 and scores 0 and 25 the capital
    // stays; with 0 and 15 the rule does not hold, whatever stands further down.
    for (int i = 1; i < c.n; ++i) {
      if (tally_w45(c.s, c.l, i) == 0) continue;
      if (iabs(cand_score(l, i) - cand_score(l, 0)) > c.gap_t) return 0;
      break;
    }
  }
  // 3.
  if (c.talt && T.length > 1 && begins(c.tT, '\\') && S.length == 1 && letters(S) &&
      c.gapTS > tune_t_score_near(c.s) && S.alt < T.alt)
    return 0;
  // 4, 5.
  if (text_is(c.t0, {'%'}) && tally_w45(c.s, c.l, 0) != 0) return 0;
  // Unlike "%", which needs a non-zero tally, "@" is kept without further evidence. Neither rule
  // asks for talt, so both also end the cascade when the first reading is on top already.
  if (text_is(c.t0, {'@'})) return 0;
  return kNoRule;
}

// Rules 6 to 16: letters of one stroke or loop read as each other or as marks ("q", "i", "!",
// "j", "l", "L", "//", brackets and "/").
int cascade_letter_shapes(const Cascade &c) {
  // Rule 6 answers T.alt: "Q" is already on top of "Q." and has the smaller mean, and naming it
  // keeps the later rules from moving it.
  const AltRows &v = c.v;
  const AltEval &T = c.T, &S = c.S, &F = c.F;
  const CandidateList *l = c.l;
  const uint16_t *tT = c.tT, *tS = c.tS, *t0 = c.t0;
  const bool tl1 = c.tl1, talt = c.talt;
  // 6.
  if (talt && v.is(T, 'Q') && text_is(tS, {'Q', '.'}) && T.mean < S.mean) return T.alt;
  // 7.
  if (tl1 && talt && v.fold(t0[0]) == 'q' && c.gapTF > c.gap_t && v.fold(tT[0]) == 'q') return 0;
  // 8.
  if (tl1 && talt && !strokes(T) && strokes(F) && begins(tT, 'i') && T.dict_value < F.dict_value &&
      !(F.hits < T.hits && T.mean < F.mean))
    return 0;
  // 9.
  if (tl1 && talt && v.fold(tT[0]) == kSmallIDiaeresis && begins(t0, 'i') && no_mean(T) && c.gapTF > c.gap_t) return 0;
  // 10.
  if (tl1 && talt && c.gapTF < c.gap_t && v.has_mean(T) && v.has_mean(F) && begins(tT, '!') && begins(t0, ')'))
    return 0;
  // 11.
  if (tl1 && talt && v.fold(t0[0]) == 'j' && begins(tT, '1') && T.support >= F.support && c.gapTF > c.gap_t) return 0;
  if (tl1 && begins(tT, 'i') && T.alt == 0 && c.occ == 1 && begins(tS, 'j') && cand_w448(l, 0) == 0 &&
      cand_w448(l, S.alt) > 8)
    return 1;
  // 12.
  if (T.length == 2 && ustr_len(tT) == 2 && tT[0] == 'l' && v.upper(tT[1])) {
    // "l" before a capital is taken as a misread "L": for "lA" the list is searched for "LA". The
    // loop has no break, so the highest-numbered match is chosen; without one the cascade goes on.
    int last = -1;
    for (int k = 0; k < c.n; ++k)
      if (text_is(v.text_of(k), {'L', tT[1]})) last = k;
    if (last >= 0) return last;
  }
  // 13.
  if (F.length == 2 && cand_score2(l, 0) > 128 && begins2(t0, 'l', 'l') && v.has_mean(F) && T.mean >= F.mean &&
      begins2(tT, '/', '/') && talt)
    return 0;
  // 14.
  if (T.length == 3 && allowed(c.s, kSmallACircumflex) && T.alt == 0 && S.length == 1 &&
      text_is(tT, {'(', kSmallACircumflex, ')'}) && begins(tS, '@'))
    return S.alt;
  // 15.
  static const uint16_t kParens[] = {'(', ')', 0};
  // The pair "()" may stand anywhere in the top reading; an empty pair of parentheses is enough to
  // return to the first reading.
  if (talt && ustr_str(tT, kParens) != nullptr) return 0;
  // 16.
  if (cand_score2(l, 0) > 64 && (text_is(t0, {CODE_DOTLESS_I}) || text_is(t0, {'I'}) || text_is(t0, {'l'})) &&
      ustr_len(tT) == 1 && talt && v.mean_below_255(F) && v.is(T, '/') && (no_mean(T) || T.mean >= 255))
    return 0;
  return kNoRule;
}

// Rules 17 to 30: a stop over a hyphen, and pairs of letters and digits that share a shape ("5"
// and "s", "B" and "s" or "8", "L" and "1." or "l", "H" and "f", "e" and "c", "c" and "o").
int cascade_shared_shapes(const Cascade &c) {
  const AltRows &v = c.v;
  const AltEval &T = c.T, &S = c.S, &F = c.F;
  const CandidateList *l = c.l;
  PpSession *s = c.s;
  const uint16_t *tT = c.tT, *tS = c.tS, *t0 = c.t0;
  const bool tl1 = c.tl1, talt = c.talt;
  const int occ = c.occ;
  // 17.
  if (const int h = rule_stop_hyphen(v); h >= 0) return h;
  // 18.
  if (text_is(t0, {kSmallTCaron}) && text_is(tT, {'t', '\''}) && F.mean < 255) return 0;
  // 19.
  if (S.alt == 0 && T.alt == 1 && S.mean == 255 && T.mean < 130 && occ < 6 && cand_mean(l, 1) < 3 && tl1 &&
      S.length == 1 && S.score < T.score && T.score - S.score < 30 && begins(tT, '5') && begins(tS, 's'))
    return 0;
  // 20.
  if (S.alt == 0 && talt && tl1 && S.length == 1 && begins(tT, 'B') && begins(tS, 's') && no_mean(T) && no_mean(S) &&
      T.support != S.support)
    return 0;
  // 21.
  if (S.alt == 0 && talt && T.length == 2 && S.length == 1 && text_is(tT, {'.', '.'}) && v.is(S, ':')) return 0;
  // 22.
  if (c.opt15 && T.alt == 0 && S.alt == 1 && ustr_len(tT) == 1 && ustr_len(tS) == 1 && v.is(T, '(') &&
      v.is(S, '\'') && S.support < T.support)
    return 1;
  // 23.
  {
    // Rule 23 works where no row has mean evidence and the two scores are equal, so that only the
    // make-up of the texts can decide.
    bool any_mean = false;
    for (int i = 0; i < c.n; ++i) any_mean = any_mean || v.has_mean(v.row(i));
    bool s_letter = false;
    // The dotless i, "I" and "l" do not count as letters here because they share their shape with
    // the digit 1. A second row made of these alone proves nothing about being a word.
    for (const uint16_t *p = tS; *p != 0; ++p)
      s_letter = s_letter || (is_letter(s, *p) && *p != CODE_DOTLESS_I && *p != 'I' && *p != 'l');
    // Example: "c0de" over "code" at equal scores. Both have length 4, the top one mixes letters
    // and a digit, the second has no digit and a clear letter, so the rule holds.
    if (!any_mean && T.length > 3 && T.length == S.length && ustr_has_letter(s, tT) && ustr_has_digit(s, tT) &&
        !ustr_has_digit(s, tS) && s_letter && T.score == S.score)
      return 1;
  }
  // 24, 25.
  if (talt && v.is(T, 'L') && text_is(t0, {'1', '.'})) return 0;
  // Here "f" is the first reading and "H" the one ranked above it. Each text must hold one of the
  // two letters without the other, otherwise the difference lies elsewhere in the reading.
  if (talt && text_has(tT, 'H') && !text_has(tT, 'f') && text_has(t0, 'f') && !text_has(t0, 'H') && T.length > 1 &&
      v.has_mean(T) && v.has_mean(F))
    return 0;
  // 26.
  if (tl1 && talt && begins(t0, 'L') && begins(tT, 'l') && (F.stat0 > T.stat0 || (F.stat0 == T.stat0 && F.stat0 != 0)))
    return 0;
  // 27.
  if (talt && ((has_e_not_c(tT) && has_c_not_e(t0) && T.length > 1 && T.stat0 < F.stat0 && T.length == F.length &&
                no_mean(T) && no_mean(F) && T.support >= F.support) ||
               (has_c_not_e(tT) && has_e_not_c(t0) && T.stat0 < F.stat0 && no_mean(T) && no_mean(F) && T.length > 1 &&
                T.length == F.length && F.support < T.support)))
    return 0;
  // 28, 29.
  if (talt && v.is(T, 'c') && v.is(S, 'o') && S.alt < T.alt && S.score < T.score + 10) return S.alt;
  // Rule 27 compares the top row with the first reading; this one compares it with the second row
  // and relies on support alone. The margin is 64: with T.support 200, S needs less than 136.
  if (talt && ((has_e_not_c(tT) && has_c_not_e(tS)) || (has_c_not_e(tT) && has_e_not_c(tS))) &&
      S.support < T.support - 64)
    return S.alt;
  // 30.
  if (tl1 && occ < 4 && talt && v.mean_below_255(F) && begins(t0, 'B') && begins(tT, '8') && F.score == 0 &&
      F.support == T.support && c.gapTF > 10)
    return 0;
  return kNoRule;
}

// Rules 31 to 42: Cyrillic letters read as Latin ones or digits, single codes far behind the
// first reading, and the stop, comma and apostrophe of one mark.
int cascade_scripts_and_marks(const Cascade &c) {
  const AltRows &v = c.v;
  const AltEval &T = c.T, &S = c.S, &U = c.U, &F = c.F;
  const uint16_t *tT = c.tT, *tS = c.tS, *t0 = c.t0;
  const bool tl1 = c.tl1, talt = c.talt;
  const int occ = c.occ, gapTF = c.gapTF;
  // 31 to 33.
  if (c.cyr) {
    // The Cyrillic rules run only with the Cyrillic option on. For the "6" there must be no mean
    // evidence, since a mean could settle the matter by itself.
    if (talt && begins(tT, '6') && text_is(t0, {kCyrSmallBe}) && no_mean(T)) return 0;
    const int yery = find1(v, kCyrSmallYeru);
    // A yeru can fall apart into a soft sign and a stroke. If the first reading is such a pair,
    // for example "b1" or "bI", and the list also holds the single yeru, that alternative's number
    // is returned.
    if (T.alt == 0 && no_mean(T) && yery >= 0 && ustr_len(t0) == 2 && b_soft(t0[0])) {
      if (t0[1] == '1') return yery;
      if (t0[1] == CODE_DOTLESS_I || t0[1] == 'I' || t0[1] == 'i') return yery;
    }
  }
  // 34 to 37.
  if (tl1 && S.length == 1 && talt && begins(tS, '>') && begins(tT, 'i') && T.score - S.score > 40 &&
      T.support >= S.support)
    return 0;
  if (tl1 && occ < 4 && talt && begins(t0, '?') && begins(tT, '7') && F.score < 10 && F.support == T.support &&
      gapTF > 40)
    return 0;
  if (tl1 && occ < 4 && talt && begins(t0, '8') && begins(tT, 's') && F.score == 0 && F.support == T.support &&
      gapTF > 40)
    return 0;
  // In contrast to the two rules before it, equal support is not enough: the stop must have
  // strictly less support than the "o", and 20 points of score distance suffice.
  if (tl1 && occ < 4 && talt && begins(t0, '.') && begins(tT, 'o') && F.score == 0 && F.support < T.support &&
      gapTF > 20)
    return 0;
  // 38, 39.
  if (const int k = rule_stop_marks(v); k >= 0) return k;
  // The counterpart of rule 38 for sessions without option15. The order has to be exactly
  // apostrophe, stop, comma, with the stop as alternative 0; it is restored if it has less support
  // and no higher a score.
  if (!c.opt15 && c.n >= 3 && ustr_len(tT) == 1 && ustr_len(tS) == 1 && ustr_len(v.text(U)) == 1 && v.is(T, '\'') &&
      v.is(S, '.') && v.is(U, ',') && S.alt == 0 && T.alt == 1 && S.support < T.support && T.score >= S.score)
    return 0;
  // 40, 41.
  const bool s_b = (v.is(S, kCyrSmallVe) || v.is(S, 'B')) && S.alt < T.alt;
  if (talt && (v.is(T, kCyrSmallA) || v.is(T, 'a')) && no_mean(T) && s_b) return 0;
  if (talt && (v.is(T, kCyrSmallIe) || v.is(T, 'e')) && no_mean(T) && s_b) return 0;
  // 42.
  if (talt && ustr_len(tT) >= 2 && c.cyr && ustr_script(tT) != 3 && ustr_script(tS) == 3 && no_mean(T) &&
      S.alt < T.alt)
    return 0;
  return kNoRule;
}

// Rules 43 to 52: the confusion-group relation, the dictionary's counts and words, "$" for "s",
// Greek letters read as Latin ones, and strokes against "/".
int cascade_relations_and_words(const Cascade &c) {
  // Rule 43 looks at alternative 1, not at a ranked row: if the list's second reading splits the
  // letter into a stroke and "<", as in "l<", this supports the "k" of the first reading.
  const AltRows &v = c.v;
  const AltEval &T = c.T, &S = c.S, &F = c.F;
  PpSession *s = c.s;
  CandidateList *l = c.l;
  const PpSessionRecord *r = c.r;
  const uint16_t *tT = c.tT, *tS = c.tS, *t0 = c.t0, *t1 = c.t1;
  const bool tl1 = c.tl1, talt = c.talt, opt15 = c.opt15;
  const int gap_t = c.gap_t, gapTF = c.gapTF, occ = c.occ;
  // 43.
  if (talt && (begins(t0, 'k') || begins(t0, 'K')) && ustr_len(t1) >= 2 &&
      (t1[0] == CODE_DOTLESS_I || t1[0] == '1' || t1[0] == 'I' || t1[0] == 'l') && t1[1] == '<')
    return 0;
  // 44.
  if (tl1 && talt && begins(t0, 'h') && begins(tT, 'n') && v.has_mean(F) && T.mean >= F.mean) return 0;
  // 45.
  if (talt && symbols(T) && v.is(F, '/') && F.score == 0 &&
      !(v.is(T, '\'') && gapTF < 4 * gap_t && T.support < F.support))
    return 0;
  // 46.
  if (talt) {
    // Bit 0x400 comes from the priority byte of the confusion group. Such a relation returns the
    // first reading unless everything in the inner test speaks for T at once: less support, more
    // hits, a clearly higher dictionary value and combined values over 64 apart. One failed
    // condition is enough for the first reading to win.
    if ((alts_variant_relation(s, l, 0, T.alt) & 0x400) != 0 && T.score != F.score &&
        !(F.score < T.score && T.support < F.support && F.score > 0 && iabs(F.combined - T.combined) > 64 &&
          F.hits < T.hits && F.dict_value < T.dict_value && T.dict_value > tune_t_value_score(s) + 2))
      return 0;
  } else if ((alts_variant_relation(s, l, T.alt, S.alt) & 0x400) != 0 && S.score < T.score) {
    // With the first reading on top, the relation is taken between the two top rows instead, and
    // the second one must have the smaller score to replace it.
    return S.alt;
  }
  // 47.
  if (!(r->language == 30 && T.alt < S.alt) && tl1 && T.alt == 0 && v.fold(t1[0]) == 'l' && v.fold(t0[0]) == 'l' &&
      S.tally8 < T.tally8 && T.score < S.score && S.score - T.score < 2 * gap_t)
    return occ > 10 && iabs(static_cast<int>(T.tally8) - static_cast<int>(S.tally8)) <= 2 ? 0 : 1;
  // 48.
  if (const int k = rule_dictionary_count(v); k >= 0) return k;
  // 49.
  if ((opt15 || talt) && T.length > 1 && (T.flags_a & ALTA_WORD) != 0 && letters(T) && letters(F) &&
      !(talt && (F.flags_a & ALTA_WORD) != 0) && (opt15 || F.length == T.length)) {
    // With option15 the top reading itself is compared with the second row, otherwise the first
    // reading is.
    const int k = opt15 ? T.alt : 0;
    // Equality under folding means that the two texts differ at most in what folding removes, such
    // as capitals; the second row's spelling is then taken. If they differ otherwise, language 30
    // or the fallback dictionary returns to a first reading of two codes or more, and the
    // remaining cases go on to rule 50.
    if (ustr_cmp_folded(s, v.text_of(k), tS) == 0) return S.alt;
    if ((r->language == 30 || c.weak) && F.length >= 2) return 0;
  }
  // 50.
  if (talt && text_is(t0, {'$'}) && v.fold(tS[0]) == 's' && gapTF > gap_t && F.support < T.support) return 0;
  // 51.
  if (r->language == 17) {
    if (text_is(t0, {kGreekSmallIotaTonos}) && no_mean(F)) return 0;
    // The tonos reading is taken over "i" when the recogniser's "i" has no useful mean, and S must
    // not be alternative 0, which is the "i" itself.
    if (text_is(t0, {'i'}) && mean_none_or_255(F) && S.alt != 0 && v.is(S, kGreekSmallIotaTonos)) return S.alt;
    if (T.combined == S.combined && v.is(T, 'n') && v.is(S, kGreekSmallPi)) return S.alt;
  }
  // 52.
  if ((strokes(T) && v.is(S, '/')) || (v.is(T, '/') && strokes(S))) {
    // One of the two rows is the stroke and the other the slash; the names make the thresholds
    // independent of which is on top.
    const AltEval &stroke = strokes(T) ? T : S, &slash = strokes(T) ? S : T;
    const int b = cand_score2(l, stroke.alt), a = cand_score2(l, slash.alt);
    // A stroke in second place wins when its score2 is below 128. A slash in second place wins
    // when the stroke has at least 128 and the slash over 153: stroke 140 and slash 160 give the
    // slash, but stroke 170 and slash 160 do so only if the slash is the earlier alternative.
    if ((b < 128 && strokes(S)) || (b >= 128 && a > 153 && (b <= 153 || T.alt > S.alt) && v.is(S, '/'))) return S.alt;
  }
  return kNoRule;
}

}  // namespace

extern "C" {

/* ---- the relation of two alternatives (note 4) ---- */

int alts_variant_relation(PpSession *s, CandidateList *l, int a, int b) {
  // Only readings of exactly one code can be related; a missing, empty or longer text gives 0.
  const uint16_t *ta = cand_alt_string_quiet(s, l, a), *tb = cand_alt_string_quiet(s, l, b);
  if (ta == nullptr || tb == nullptr || ta[0] == 0 || ta[1] != 0 || tb[0] == 0 || tb[1] != 0) return 0;
  int flag = 0;
  // The order of a and b matters for bit 0. If a's group has priority 0x04 and lists b, the result
  // is 0x0401; if only b's group lists a, it is that group's byte alone, for example 0x0400.
  // Callers test bits 8 to 10 and so accept either direction.
  if (group_lists(s, ta[0], tb[0], &flag)) return flag | 0x001;
  flag = 0;
  if (group_lists(s, tb[0], ta[0], &flag)) return flag;
  return 0;
}

/* ---- weights of the second evaluation (note 2) ---- */

int alts_keep_first_pass(PpSession *s, CandidateList *l, AltEvalTable *table, int n) {
  // Answers 1 when the first decision stands. shape_choose_alternative admits neither class 10 nor
  // class 3, so finding one of them here means that the first decision has just set it.
  const AltRows v{s, l, table, n};
  const AltEval &T = v.T(), &S = v.S();
  const int klass = cand_class(l);
  if (klass == 10) return 1;
  // For class 3 a low dictionary value on top, or a second row below the value threshold, closes
  // the matter. A single row with a higher value is evaluated again, and two strong rows go on to
  // the general test below.
  if (klass == 3) {
    if (T.dict_value <= tune_t_value_low(s)) return 1;
    if (n <= 1) return 0;
    if (S.dict_value < tune_t_value_score(s)) return 1;
  }
  // Outside those classes the first pass stands for a first reading of letters that is still on
  // top, has no hits, scores low and leads the second row by at least the score gap.
  return n > 1 && T.alt == 0 && letters(T) && alts_hit_count(s, l) == 0 && T.score <= tune_t_value_score(s) &&
                 AltRows::gap(T, S) >= tune_t_score_gap(s)
             ? 1
             : 0;
}

int alts_support_weight(PpSession *s, CandidateList *l, AltEvalTable *table, int n, int w) {
  const PpSessionRecord *r = rec_of(s);
  const AltRows v{s, l, table, n};
  const AltEval &T = v.T(), &S = v.S();
  // The parts below are tried in order and the first that applies returns. The answer is either w,
  // the session's own weight, a fraction or multiple of it, or a fixed 127, 255 or 382, so moving
  // a part changes the result for shapes that satisfy several.
  const int gap = AltRows::gap(T, S), gap_t = tune_t_score_gap(s);
  if (n >= 2) {
    // 1.
    if (is_guillemets(T) && is_quote_like(S)) return 382;
    // 2.
    bool weaker_before = false;
    // True when an earlier alternative has less support than the top row, that is, when the
    // ranking passed over a reading that position favours.
    for (int i = 0; i < n; ++i)
      weaker_before = weaker_before || (v.row(i).alt < T.alt && v.row(i).support < T.support);
    if (T.alt != 0 && !v.is(T, '.') && weaker_before) {
      // Allowed readings and guillemets get 127 at once if they are quote marks, commas or
      // apostrophes. Otherwise a support share below 1024 keeps w; for readings that are not
      // allowed the gap must also be under twice the score gap.
      if ((T.flags_b & ALTB_ALLOWED) != 0 || is_guillemets(T)) {
        if ((T.flags_a & (ALTA_QUOTE | ALTA_APOSTROPHE | ALTA_COMMA | ALTA_GUILLEMETS)) != 0) return 127;
        if (T.support_share < 1024) return w;
      } else if (T.support_share < 1024 && gap < 2 * gap_t) {
        return w;
      }
      // A top row that the dictionary prefers clearly, with the scores still close, keeps w; what
      // is left of this part gets 127.
      if (T.dict_value > S.dict_value && T.dict_value > tune_t_value_score(s) && gap < gap_t) return w;
      return 127;
    }
    // 3.
    if (v.is(T, '.')) {
      // Support -1 is accepted beside a support greater than S's; a plain comparison would fail
      // for it.
      if ((T.support > S.support || T.support == -1) && mean_none_or_255(T)) return 127;
      if (T.tally54 < T.tally55 && T.tally45 < S.tally45 && (no_mean(T) || T.mean > S.mean) && T.tally56 < T.tally55)
        return 127;
    }
    // 4.
    const int r2 = alts_variant_relation(s, l, 0, T.alt != 0 ? T.alt : S.alt);
    if ((letters(T) && letters(S)) || (r2 & 0x200) != 0) {
      const bool yv = (v.is(T, 'y') || v.is(T, 'v')) && (v.is(S, 'y') || v.is(S, 'v'));
      const bool o6 = (v.is(T, kSmallOAcute) || v.is(T, '6')) && (v.is(S, kSmallOAcute) || v.is(S, '6'));
      // For "y" against "v", and "6" against the o with acute, a smaller mean in the second row is
      // trusted over position, and support counts a quarter: a weight of 100 becomes 25.
      if ((yv || o6) && v.has_mean(S) && S.mean < T.mean) return w / 4;
      // Past this line T has more support than S, which the tests that follow in this part take
      // for granted.
      if (T.support <= S.support) return w;
      if ((r2 & 0x200) != 0 && (r->option15 == 0 || no_mean(T) || T.mean > S.mean)) {
        // Two findings further down keep w instead of 255: a dotless i with an apostrophe that
        // comes later in the list than both top rows, and, for a stroke over "!", another stroke
        // with no more support than S.
        for (int i = 2; i < n; ++i) {
          const AltEval &e = v.row(i);
          if (begins2(v.text(e), CODE_DOTLESS_I, '\'') && v.text(e)[2] == 0 && e.alt > T.alt && e.alt > S.alt) return w;
        }
        if (n > 2 && strokes(T) && v.is(S, '!'))
          for (int i = 2; i < n; ++i)
            if (strokes(v.row(i)) && v.row(i).support <= S.support) return w;
        return 255;
      }
      if (T.length > 1 && S.length == 1 && letters(T) && letters(S) && T.alt < S.alt && gap > 2 * gap_t &&
          v.has_mean(T) && T.mean < S.mean && T.support_share < 1024)
        return w;
    }
    // 5.
    if (v.is(T, '.') && (no_mean(T) || T.mean >= S.mean) && T.support > S.support) {
      // Looks for a small letter that the stop may have displaced. "s" and "m" in second place
      // count directly; otherwise, if S.mean is below 255, all lower rows are searched for "s",
      // "a", "m" or "e" with less support than the stop and a mean of their own.
      bool letter_below = v.is(S, 's') || v.is(S, 'm');
      if (!letter_below && S.mean < 255)
        for (int i = 1; i < n; ++i) {
          const AltEval &e = v.row(i);
          if ((v.is(e, 's') || v.is(e, 'a') || v.is(e, 'm') || v.is(e, 'e')) && e.support < T.support && v.has_mean(e))
            letter_below = true;
        }
      if (letter_below) return 127;
    }
    // 6.
    if (v.is(T, 'a') && T.support != -1 && T.support > S.support &&
        (no_mean(T) || (T.score > S.score && gap > 2 * gap_t)))
      return 127;
  }
  // 7.
  if ((T.flags_a & ALTA_SEL_ONE) != 0 && (v.is(S, 'I') || v.is(S, 'i')) && T.score > 0 && T.support <= S.support &&
      (no_mean(T) || T.mean > S.mean))
    return w / 4;
  // Support counts double for a one-code stroke over an apostrophe that has less support and a
  // mean below 255.
  if (strokes(T) && ustr_len(v.text(T)) == 1 && v.is(S, '\'') && S.mean < 255 && S.support < T.support && T.score > 0)
    return 2 * w;
  return w;
}

int alts_mean_weight(PpSession *s, CandidateList *l, AltEvalTable *table, int n, int w, int *related) {
  const PpSessionRecord *r = rec_of(s);
  const AltRows v{s, l, table, n};
  const AltEval &T = v.T(), &S = v.S();
  // With the fallback dictionary the weight stays as it is and related keeps the caller's 0.
  if ((r->flags & PPF_FALLBACK_LEXICON) != 0) return w;
  // 2.
  if (n > 1 && T.alt != 0) {
    const int rel = alts_variant_relation(s, l, 0, T.alt);
    // Either of the bits 0x100 and 0x200 marks the pair as related. The caller hands this on to
    // the score and statistics weights, so this function has to run before them.
    if ((rel & 0x300) != 0 && related != nullptr) *related = 1;
    if ((rel & 0x100) != 0) {
      if (!letters(T) && letters(S) && S.mean == 255) {
        const int hits = cand_w432(l, T.alt), occ = cand_occurrences(l);
        // Half the weight, scaled by the share of occurrences with hits: w = 100, 3 hits and 4
        // occurrences give 300 / 8 = 37, and hits in all of them give 50. The test of occ also
        // prevents a division by zero.
        if (hits != 0 && occ != 0 && iabs(T.combined - S.combined) > tune_t_value_gap(s)) return w * hits / (2 * occ);
        return w / 2;
      }
      return S.score < T.score ? w / 3 : w / 2;
    }
  }
  // 3.
  if (v.is(T, 's') && n > 1 && (S.flags_a & ALTA_DIGITS) != 0) {
    // An "s" that precedes the digit in the recogniser's list gets 32 more. One that comes after
    // it is reduced: to a third if the digit has the better score and a mean below 255 and the "s"
    // has a mean, otherwise to half.
    if (T.alt < S.alt) return w + 32;
    return S.score < T.score && S.mean < 255 && v.has_mean(T) ? w / 3 : w / 2;
  }
  // 4.
  if (v.is(T, '6') && v.is(S, kSmallOAcute) && T.alt < S.alt) return w + 32;
  // 5.
  return altrow_w124(s, l) >= cand_occurrences(l) ? (2 * w) & 0xFF : w;
}

int alts_score_weight_half(PpSession *s, CandidateList *l, AltEvalTable *table, int n, int related) {
  const PpSessionRecord *r = rec_of(s);
  const AltRows v{s, l, table, n};
  const AltEval &T = v.T(), &S = v.S(), &U = v.U();
  if ((r->flags & PPF_FALLBACK_LEXICON) != 0 || related != 0 || n < 2) return 0;
  const int gap_t = tune_t_score_gap(s), gap = AltRows::gap(T, S);
  int m = 2000;
  // m becomes the smallest score of all rows. If one reading scored below the gap, the recogniser
  // was sure of something and its score keeps the full weight.
  for (int i = 0; i < n; ++i) m = std::min(m, v.row(i).score);
  // 1, 2.
  if (m < gap_t) return 0;
  constexpr uint32_t kMarks = ALTA_ENDS_HYPHEN | ALTA_FULL_STOP | ALTA_COMMA | ALTA_APOSTROPHE | ALTA_GUILLEMETS;
  if ((T.flags_a & kMarks) != 0 && T.support < S.support) return 0;
  if (is_guillemets(T) && is_quote_like(S)) return 0;
  // 3.
  constexpr uint32_t kSMarks = ALTA_ENDS_HYPHEN | ALTA_FULL_STOP | ALTA_COMMA | ALTA_APOSTROPHE | ALTA_TWO_COMMAS;
  // For a mark in second place that has more support than T, halving is allowed only if both
  // scores exceed 160 and the third row offers a usable mean with still less support.
  if ((S.flags_a & kSMarks) != 0 && n > 2 && T.support < S.support)
    return T.score > 160 && S.score > 160 && mean_none_or_255(T) && v.mean_below_255(U) && U.support < S.support &&
                   v.mean_below_255(S)
               ? 1
               : 0;
  // 4, 5, 6.
  if (T.length <= 1) return 1;
  // A longer letter reading that is the earlier alternative, has the smaller mean and lies far
  // from a single letter keeps the full score weight; alts_support_weight protects the same kind
  // of pair.
  if (m < 2 * gap_t && S.length == 1 && letters(T) && letters(S) && T.alt < S.alt && gap > 2 * gap_t &&
      v.has_mean(T) && T.mean < S.mean && T.support_share < 1024)
    return 0;
  if (T.length > 1 && letters(T) != letters(S) && (T.tally54 != 0 || T.tally55 != 0)) return 0;
  return 1;
}

int alts_score_weight_eighth(PpSession *s, CandidateList *l, AltEvalTable *table, int n) {
  const PpSessionRecord *r = rec_of(s);
  const AltRows v{s, l, table, n};
  const AltEval &T = v.T(), &S = v.S();
  // Only a full stop on top with a positive score qualifies. Dividing by 8 lets position and mean
  // lift a reading whose score is far worse than the stop's.
  if ((r->flags & PPF_FALLBACK_LEXICON) != 0 || !v.is(T, '.') || T.score <= 0) return 0;
  if (v.is(S, 'o')) return 0;
  constexpr uint32_t kTexts = ALTA_LETTERS | ALTA_APOSTROPHE | ALTA_COMMA | ALTA_ENDS_HYPHEN;
  for (int i = 0; i < n; ++i) {
    const AltEval &e = v.row(i);
    // One such row is enough: a letter, comma, apostrophe or final hyphen with less support than
    // the stop, a mean below 255 and a score beyond the stop's by more than the far threshold.
    if ((e.flags_a & kTexts) != 0 && e.support < T.support && v.mean_below_255(e) &&
        e.score > T.score + tune_t_score_far(s))
      return 1;
  }
  return 0;
}

int alts_stat_weight_restore(PpSession *s, CandidateList *l, AltEvalTable *table, int n, int related) {
  const PpSessionRecord *r = rec_of(s);
  const AltRows v{s, l, table, n};
  const AltEval &T = v.T(), &S = v.S();
  // Restoring the session's statistics weight makes sense only if the pair table exists and
  // statistics were added to this list. The top row must be something other than letters or a
  // stroke, with letters second.
  if ((r->flags & PPF_PAIR_TABLE) == 0 || (cand_flags(l) & CAND_FLAG_STAT_ADDED) == 0 || related != 0 || strokes(T) ||
      n < 2 || letters(T) || !letters(S))
    return 0;
  if (T.length == 1 && (T.flags_a & ALTA_DIGITS) != 0 && T.support <= S.support) return 0;
  const int d = iabs(S.combined - T.combined);
  // The two rows must be closer than 64 in their combined values. If T has more support, the
  // answer is 1 except for a first reading with a single hit and a usable mean; if it has not,
  // only a top reading of several codes gets 1.
  if (T.support > S.support && d < 64)
    return T.alt == 0 && alts_hit_count(s, l) == 1 && v.mean_below_255(T) ? 0 : 1;
  return d < 64 && T.length > 1 ? 1 : 0;
}

/* ---- the cascade (note 3) ---- */

int alts_rule_cascade(PpSession *s, CandidateList *l, AltEvalTable *table, int n, int *choice) {
  const PpSessionRecord *r = rec_of(s);
  // With one row there is nothing to choose between, and S would not be a ranked row. Whenever 0
  // is returned, *choice is left as it was.
  if (r == nullptr || l == nullptr || table == nullptr || n <= 1) return 0;
  const AltRows v{s, l, table, n};
  const AltEval &T = v.T(), &S = v.S(), &F = v.F();
  // The initialiser is positional: the values must follow the order of Cascade's members. Several
  // neighbours share a type, so swapping two of them would compile and silently change the rules.
  const Cascade c{s,
                  l,
                  r,
                  v,
                  n,
                  T,
                  S,
                  v.U(),
                  F,
                  v.text(T),
                  v.text(S),
                  v.text_of(0),
                  v.text_of(1),
                  tune_t_score_gap(s),
                  tune_t_score_gap_wide(s),
                  cand_occurrences(l),
                  (r->flags & PPF_FALLBACK_LEXICON) != 0,
                  r->cyrillic_option != 0,
                  r->option15 != 0,
                  AltRows::gap(T, S),
                  AltRows::gap(T, F),
                  T.length == 1,
                  T.alt != 0};
  // The groups in their order: the first rule that holds names the choice.
  static int (*const kGroups[])(const Cascade &) = {cascade_opening_tests,   cascade_brackets_and_signs,
                                                   cascade_letter_shapes,   cascade_shared_shapes,
                                                   cascade_scripts_and_marks, cascade_relations_and_words};
  for (auto group : kGroups) {
    const int k = group(c);
    if (k != kNoRule) {
      *choice = k;
      return 1;
    }
  }
  return 0;
}

/* ---- one shape ---- */

int shape_decide(PpSession *s, CandidateList *l, AltEvalTable *table) {
  const int n = alteval_evaluate(s, l, table);
  // No rows: the list has not been given a choice, and the caller takes 0 as the sign to skip the
  // second evaluation.
  if (n == 0) return 0;
  int k = 0;
  if (alts_rule_cascade(s, l, table, n, &k)) {
    // A rule's choice is final for this evaluation: class 2, an empty shortlist and the chosen
    // alternative. The candidate set is built only when no rule holds.
    cand_class_op(l, FOP_SET, 2);
    cand_set_shortlist_len(l, FOP_SET, 0);
    cand_set_selected(l, FOP_SET, k);
    return n;
  }
  int32_t set[ALT_SET_MAX] = {};
  const int size = alts_candidate_set(s, l, table, set, n);
  // A set of at most one reading may be settled by alts_keep_single; if that declines, even such a
  // small set goes through alts_apply_set.
  if (size <= 1 && alts_keep_single(s, l, table, n)) return n;
  alts_apply_set(s, l, table, set, size);
  return n;
}

int shape_choose_alternative(PpSession *s, CandidateList *l, uint16_t *counter) {
  PpSessionRecord *r = rec_of(s);
  if (r == nullptr || l == nullptr) return 0;
  // 1.
  const int klass = cand_class(l);
  // Shapes of other classes are left as they are and do not count as evaluated.
  if (klass != 2 && klass != 11 && klass != 12 && klass != 64 && klass != 129 && klass != 130) return 0;
  if ((r->flags & PPF_FALLBACK_LEXICON) != 0 && (r->flags & PPF_CELL_DISPATCH) == 0) return 0;
  // 2.
  const Weights saved(r);
  // The first evaluation's fixed statistics weight. It overwrites param_a[5], so the session's
  // weights have to be copied before this line, and later code must read them from saved.
  r->param_a[5] = 10;
  AltEvalTable table;
  const int n = shape_decide(s, l, &table);
  if (n == 0) {
    saved.restore();
    return 1;
  }
  // 3.
  if (counter != nullptr && *counter < 0xFFFF) ++*counter;
  if (alts_keep_first_pass(s, l, &table, n)) {
    saved.restore();
    return 0;
  }
  // 4.
  int related = 0;
  // All weights are derived from the table of the first evaluation, which the second shape_decide
  // overwrites, so they must be complete before it runs. The mean weight comes before score and
  // statistics because it sets related.
  const int w_support = alts_support_weight(s, l, &table, n, saved.a[2]);
  const int w_mean = alts_mean_weight(s, l, &table, n, saved.a[1], &related);
  int w_score = saved.a[0];
  // At most one reduction applies, and halving is asked first: a score weight of 80 becomes 40 or
  // 10, never 5.
  if (alts_score_weight_half(s, l, &table, n, related)) w_score /= 2;
  else if (alts_score_weight_eighth(s, l, &table, n)) w_score /= 8;
  const int w_stat = alts_stat_weight_restore(s, l, &table, n, related) ? saved.a[3] : 10;
  r->param_a[2] = static_cast<uint16_t>(w_score);
  // Clamped before the cast, since a value outside 16 bits would otherwise wrap into an unrelated
  // weight.
  r->param_a[3] = static_cast<uint16_t>(std::clamp(w_mean, 0, 0xFFFF));
  r->param_a[4] = static_cast<uint16_t>(std::clamp(w_support, 0, 0xFFFF));
  r->param_a[5] = static_cast<uint16_t>(w_stat);
  // 5.
  shape_decide(s, l, &table);
  // Restored only after the second decision, which reads the adapted weights; the next shape then
  // starts from the session's own.
  saved.restore();
  return 0;
}

int shapes_choose_alternatives(PpSession *s, uint16_t *evaluated) {
  PpSessionRecord *r = rec_of(s);
  uint16_t counter = 0;
  // Cleared before the session is checked, so the caller reads 0 and not an old count when -1 is
  // returned.
  if (evaluated != nullptr) *evaluated = 0;
  if (r == nullptr) return -1;
  // 1.
  r->param_b[18] = 6;
  const PpServices *svc = pp_services();
  int shapes = 0;
  if (svc->shapebase_count(&shapes) != 0 || shapes < 0) return -1;
  // 2.
  int sum = 0;
  for (int i = 0; i < shapes; ++i) {
    int id = -1;
    // A failed index ends the whole page with -1. The shapes already decided keep their choices,
    // *evaluated reports how many were evaluated so far, and pass_counter does not advance.
    if (svc->shape_index_at(i, &id) != 0 || id < 0) {
      if (evaluated != nullptr) *evaluated = counter;
      return -1;
    }
    CandidateList *l = cand_get(id);
    // A shape without a candidate list is passed over and does not make the page fail.
    if (l == nullptr) continue;
    sum += shape_choose_alternative(s, l, &counter);
    // Runs after the choice, so that the cell is filled from the decided list, and also for shapes
    // that shape_choose_alternative left alone.
    shape_to_lexcell(s, l, lexcell_of(s, id));
  }
  // 3.
  r->pass_counter += 4;
  if (evaluated != nullptr) *evaluated = counter;
  // The number of shapes whose evaluation gave no rows; 0 means that none came out empty.
  return sum;
}

}  // extern "C"
