/*
 * stroke_slash_rules.cpp: strokes and the solidus.
 *
 *   cand_single_code_index, cand_first_stroke, cand_has_slash, cand_stroke_choice,
 *   cand_slash_class, rule_fixed_word_stroke, rule_single_stroke, rule_single_stem,
 *   rule_stroke_unification, rule_stroke_pairs, rule_strict_strokes, cells_decide_slash,
 *   rule_slash_from_one, rule_slash_run, rule_i_to_small_i, line_single_cell_rules
 *
 * Notes
 *  1. Stroke choice: the four stroke readings of a shape (stem, I, l, 1) are weighed by their
 *     dictionary hit counts; a stem alternative hands its shares of the other readings (number,
 *     word and look-alike credits) to them. The heaviest reading wins, the earlier alternative
 *     on a tie, and a stem answers as I.
 *  2. Slash class: 1 a shape read as "/", 2 a one-stem reading with a confident "/" beside it,
 *     3 the same inside a longer reading, 0 otherwise.
 *  3. A cell becomes "/" by the slash decision only between two neighbours that are no slashes
 *     and that the recogniser did not find doubtful together (their second scores summed stay
 *     within the seventh bound), and not between r and s.
 */
#include "engine/postproc/stroke_slash_rules.h"

#include <algorithm>

#include "engine/postproc/code_predicates.h"
#include "engine/postproc/letter_rules.h"
#include "engine/postproc/line_step.h"
#include "engine/postproc/line_util.h"
#include "engine/postproc/pp_passes.h"
#include "engine/postproc/pp_services.h"

using namespace lineutil;

namespace {

// These codes are readings of one vertical bar. The stem is the neutral one: the rules below test
// for it in a shape's readings but write I, l or 1 into the texts, never the stem itself.
constexpr uint16_t kStem = CODE_DOTLESS_I;
constexpr uint16_t kI = 73, kL = 108, kOne = 49, kSlash = 47;

// The bounds are stored from index 0, so index 6 is the seventh pair. Without a session record the
// bound is 0, and the neighbour test in cells_decide_slash then passes only two zero scores.
int upper_bound7(PpSession *s) {
  const PpSessionRecord *r = rec_of(s);
  return r != nullptr ? r->bounds[6][1] : 0;
}

// Answers 0 without a session record, a value that matches none of the language branches below, so
// only the rules meant for every language still apply.
int language_of(PpSession *s) {
  const PpSessionRecord *r = rec_of(s);
  return r != nullptr ? r->language : 0;
}

bool is_stroke(uint16_t c) { return c == kStem || c == kOne || c == kI || c == kL; }
bool is_i_l_1(uint16_t c) { return c == kOne || c == kI || c == kL; }

// Asks the short list only. A shape with an empty short list offers nothing, even where the
// reading stands among its full alternatives; has_alt1 is the wider test.
bool offers(PpSession *s, const LineCell &c, uint16_t code) {
  return !is_separator(c) && cand_single_code_index(s, c.entry, code) != 0;
}

// A one-code alternative "code" of the shape (any alternative, not only the short list).
bool has_alt1(PpSession *s, CandidateList *l, uint16_t code) {
  const uint16_t t[] = {code, 0};
  return l != nullptr && cand_find(s, l, t) != 0;
}

// The work text from position 2 on is the end or closing marks only.
bool ends_after(PpSession *s, const uint16_t *w, int at) {
  // An empty rest counts as ended. The caller must already know that the codes before position at
  // are not the terminator, otherwise the scan starts beyond the text; both callers check the
  // first two codes first.
  for (int i = at; w[i] != 0; ++i)
    if (code_is_closing_mark(s, w[i]) == 0) return false;
  return true;
}

bool slash_excluded_class(int klass) { return klass == 131 || klass == 6 || klass == 5 || klass == 33; }

// Writes no terminator, so whatever follows the pair stays, such as closing marks in the work
// text. The target must already hold at least two codes.
void set2(uint16_t *w, uint16_t a, uint16_t b) {
  w[0] = a;
  w[1] = b;
}

// Decision of the stroke-pair rules from one string q of the shape; 0 none, else 2.
int decide_from_string(PpSession *s, CandidateList *l, const uint16_t *q, uint16_t *w) {
  static const uint16_t kIl[] = {kI, kL, 0}, kII[] = {kI, kI, 0};
  if (text_is(q, {kI, kI})) {
    // cand_find counts from 1, so 1 means the very first alternative. A string II therefore gives
    // way to Il only when Il leads the list; with Il in second place the answer stays II.
    if (cand_find(s, l, kIl) == 1) set2(w, kI, kL);
    else set2(w, kI, kI);
    return 2;
  }
  // The mirror case: Il and the pairs with a stem in second place answer Il, unless II is the
  // shape's first alternative.
  if (text_is(q, {kI, kL}) || text_is(q, {kI, kStem}) || text_is(q, {kStem, kStem})) {
    if (cand_find(s, l, kII) == 1) set2(w, kI, kI);
    else set2(w, kI, kL);
    return 2;
  }
  if (text_is(q, {kStem, kL})) {
    set2(w, kI, kL);
    return 2;
  }
  return 0;
}

// The first character of the row after entry reads with an apostrophe first.
bool next_row_starts_apostrophe(PpSession *s, LineEntry *entry) {
  const PpSessionRecord *r = rec_of(s);
  // The last line of a block has no following row to consult, so it answers false.
  if (r == nullptr || entry == nullptr || (entry->layout_flags & LINE_LAST_OF_BLOCK) != 0) return false;
  LineEntry *next = entry_next(s, entry, 1);
  if (next == nullptr) return false;
  bool apostrophe = false;
  for_each_char(s, next, [&](uint16_t code) {
    const int shape = pp_services()->char_shape(r->result_tables, code);
    CandidateList *l = shape >= 0 ? cand_get(shape) : nullptr;
    const uint16_t *t = cand_string(s, l);
    // Only the first code of the reading counts, so a shape read as an apostrophe joined to
    // further characters also qualifies.
    apostrophe = t != nullptr && t[0] == 39;
    return false;
  });
  return apostrophe;
}

}  // namespace

extern "C" {

// The answer is the alternative's own number plus one, not its place in the short list, and 0
// means not found. With a short list of 2, 0 and a match on alternative 0 it answers 1. Callers
// can thus compare two answers to see which reading ranks earlier.
int cand_single_code_index(PpSession *s, int entry, uint16_t code) {
  CandidateList *l = entry >= 0 && entry != PP_NO_ENTRY ? cand_get(entry) : nullptr;
  if (l == nullptr) return 0;
  const int n = cand_shortlist_len(l);
  for (int i = 0; i < n; ++i) {
    const int k = cand_shortlist_at(l, i);
    const uint16_t *t = cand_alt_string_quiet(s, l, k);
    if (t != nullptr && t[0] == code && t[1] == 0) return k + 1;
  }
  return 0;
}

int cand_first_stroke(PpSession *s, int entry) {
  CandidateList *l = entry >= 0 && entry != PP_NO_ENTRY ? cand_get(entry) : nullptr;
  const int n = cand_count(l);
  for (int k = 0; k < n; ++k) {
    const uint16_t *t = cand_alt_string_quiet(s, l, k);
    if (t != nullptr && t[0] != 0 && t[1] == 0 && (t[0] == kStem || t[0] == kI || t[0] == kL)) return t[0];
  }
  return 0;
}

// Tests only the first code of each alternative, so a longer reading that begins with a slash
// counts as well.
int cand_has_slash(PpSession *s, int entry) {
  CandidateList *l = entry >= 0 && entry != PP_NO_ENTRY ? cand_get(entry) : nullptr;
  const int n = cand_count(l);
  for (int k = 0; k < n; ++k) {
    const uint16_t *t = cand_alt_string_quiet(s, l, k);
    if (t != nullptr && t[0] == kSlash) return 1;
  }
  return 0;
}

// Works on the cell at the record's cursor, so a caller must set rec->cur first and put it back
// afterwards. A cell without a candidate list answers I.
int cand_stroke_choice(PpSession *s, LineRecord *rec) {
  LineCell *c = cur_cell(rec);
  CandidateList *l = c != nullptr ? list_of(*c) : nullptr;
  if (l == nullptr) return kI;
  struct Item {
    uint16_t code;
    int k;
    int v;
  } items[4] = {{kStem, -1, 0}, {kI, -1, 0}, {kL, -1, 0}, {kOne, -1, 0}};
  for (Item &it : items) {
    const uint16_t t[] = {it.code, 0};
    // Turns the 1-based answer into an index. A reading the shape lacks gets -1 and starts with no
    // hits.
    it.k = cand_find(s, l, t) - 1;
    it.v = it.k >= 0 ? cand_w432(l, it.k) : 0;
  }
  // Note 1.
  if (items[0].k >= 0) {
    const int k = items[0].k;
    const int shares[4] = {0, cand_w474(l, k), cand_w522(l, k), cand_w498(l, k)};
    for (int j = 1; j < 4; ++j) {
      items[j].v += shares[j];
      items[0].v = std::max(items[0].v - shares[j], 0);
    }
  }
  // Two items can share the same k only when the shape has neither reading. The stable sort then
  // keeps the order of the table, so a shape with none of the four readings answers I.
  std::stable_sort(items, items + 4, [](const Item &a, const Item &b) {
    if (a.v != b.v) return a.v > b.v;
    return a.k < b.k;
  });
  return items[0].code == kStem ? kI : items[0].code;
}

int cand_slash_class(PpSession *s, CandidateList *l) {
  if (l == nullptr) return 0;
  const uint16_t *sel = cand_string(s, l);
  if (text_is(sel, {kSlash})) return 1;
  if (cand_find_code(s, l, kSlash) == 0) return 0;
  const int bound = upper_bound7(s);
  // The threshold is two thirds of the bound, rounded up: a bound of 10 gives 22 / 3 = 7, a bound
  // of 9 gives 20 / 3 = 6.
  if (cand_selected_score2(l) < (2 * bound + 2) / 3) return 0;
  int stems = 0;
  for (const uint16_t *p = sel; p != nullptr && *p != 0; ++p) stems += *p == kStem ? 1 : 0;
  // Exactly one stem must stand in the selected reading. With two stems nothing tells which of
  // them would be the slash.
  if (stems != 1) return 0;
  return ustr_len(sel) == 1 ? 2 : 3;
}

int rule_fixed_word_stroke(PpSession *, LineRecord *rec, const uint16_t *word) {
  if (rec == nullptr || word == nullptr || ustr_len(word) != 4) return 0;
  int strokes[4], m = 0;
  for (int i = 0; i < 4; ++i)
    if (word[i] == kI) strokes[m++] = i;
  if (m != 2 || ustr_len(rec->line_text) != 4) return 0;
  for (int i = 0; i < 4; ++i) {
    const uint16_t c = rec->line_text[i];
    if (word[i] == kI ? !(c == kStem || c == kI || c == kL) : c != word[i]) return 0;
  }
  int replaced = 0;
  for (int i = 0; i < cells_of(rec); ++i) {
    LineCell &c = rec->cells[i];
    if (is_separator(c)) continue;
    for (uint16_t *p = c.text; *p != 0; ++p) {
      if (*p != kStem && *p != kI && *p != kL) continue;
      *p = kI;
      if (++replaced >= 2) break;
    }
  }
  // The line text is patched at the same two positions, so it stays in step with the cells without
  // a rebuild.
  rec->line_text[strokes[0]] = kI;
  rec->line_text[strokes[1]] = kI;
  return 1;
}

int rule_single_stroke(PpSession *s, LineRecord *rec, LineEntry *entry) {
  if (cells_of(rec) == 0) return 0;
  LineCell &c = rec->cells[0];
  const int lang = language_of(s);
  // cand_stroke_choice reads the cell at the cursor, so the cursor moves to the first cell for the
  // call and is then restored for the caller.
  const int16_t saved = rec->cur;
  rec->cur = 0;
  const int b = cand_stroke_choice(s, rec);
  rec->cur = saved;
  const bool one = c.text[0] != 0 && c.text[1] == 0;
  if (lang == 1 || lang == 6) {
    if (one && !is_separator(c) && (c.text[0] == kI || c.text[0] == kL) && rec->stem_count == 1 && allowed(s, kI) &&
        cell_kind(c) != 11) {
      text_set1(c.text, kI);
      if (entry != nullptr) entry->layout_flags |= 0x20;
      line_build_text(rec);
      return 1;
    }
    return 0;
  }
  if (lang == 10 && one && !is_digit(s, c.text[0]) && (c.text[0] == kI || c.text[0] == kL) && !is_separator(c) &&
      (b == kOne || b == kL || c.text[0] == kL) && cell_kind(c) != 11 && has_alt1(s, list_of(c), kOne)) {
    text_set1(c.text, kOne);
    line_build_text(rec);
    return 1;
  }
  return 0;
}

int rule_single_stem(PpSession *s, LineRecord *rec) {
  if (cells_of(rec) == 0) return 0;
  LineCell &c = rec->cells[0];
  CandidateList *l = list_of(c);
  if (l == nullptr || (c.text[0] != kI && c.text[0] != kOne)) return 0;
  if (!text_is(cand_string(s, l), {kStem})) return 0;
  if (cand_w474_selected(l) != 0 || cand_w498_selected(l) <= 0) return 0;
  c.text[0] = kOne;
  return 1;
}

// Applies only to lines where every cell counts as a stem. The numbered steps run from special to
// general: the first that settles the line returns, and only what is left reaches the cell-by-cell
// choice in step 5.
int rule_stroke_unification(PpSession *s, LineRecord *rec, LineEntry *entry, uint16_t *work) {
  const int n = cells_of(rec);
  if (rec == nullptr || n == 0 || rec->stem_count != rec->cell_count) return 0;
  const int lang = language_of(s);
  // 1.
  if (n == 1 && rule_single_stem(s, rec) != 0) return 1;
  // 2.
  if (lang == 3 && is_stroke(rec->line_text[0] != 0 ? rec->line_text[1] : 0) && rec->stem_count == 2 && n == 2) {
    LineCell &a = rec->cells[0], &b = rec->cells[1];
    if (a.text[0] == kL || a.text[0] == kOne) {
      // If the first cell cannot be read as I, the whole rule gives up and the later steps do not
      // run either.
      if (!offers(s, a, kI)) return 0;
      a.text[0] = kI;
    }
    if (a.text[0] != 0 && is_stroke(a.text[1])) {
      if (offers(s, a, kL)) a.text[1] = kL;
      else if (offers(s, a, kI)) a.text[1] = kI;
    } else if (is_stroke(b.text[0])) {
      if (offers(s, b, kL)) b.text[0] = kL;
      else if (offers(s, b, kI)) b.text[0] = kI;
    }
    return 1;
  }
  // 3.
  if (lang == 3 && rec->stem_count > 0 && n == 1) {
    LineCell &a = rec->cells[0];
    if (ustr_len(a.text) == 2 && cell_kind(a) != 4 && is_stroke(a.text[0]) && is_stroke(a.text[1])) {
      set2(a.text, kI, kL);
      return 1;
    }
  }
  // 4.
  if (lang == 3 && entry != nullptr && (entry->layout_flags & 0x500) != 0) return 0;
  // 5.
  int changed = 0;
  int last = 0;
  const int16_t saved = rec->cur;
  for (int i = 0; i < n; ++i) {
    LineCell &c = rec->cells[i];
    if (is_separator(c)) continue;
    rec->cur = static_cast<int16_t>(i);
    int b = cand_stroke_choice(s, rec);
    // In languages 1 and 6 a choice of l is replaced by I, so this loop does not write l there.
    if ((lang == 1 || lang == 6) && b == kL) b = kI;
    last = b;
    for (uint16_t *p = c.text; *p != 0; ++p)
      if ((*p == kL || *p == kOne) && *p != b) {
        *p = static_cast<uint16_t>(b);
        ++changed;
      }
  }
  rec->cur = saved;
  // No cell borders are followed in the work text, so all its l and 1 codes take the choice of the
  // last cell handled. With choices l and then I, the text l1 becomes II. These changes add to the
  // count, so one stroke can be counted in its cell and again here.
  if (work != nullptr && last != 0)
    for (uint16_t *p = work; *p != 0; ++p)
      if ((*p == kL || *p == kOne) && *p != last) {
        *p = static_cast<uint16_t>(last);
        ++changed;
      }
  return changed;
}

// Decides a word of two strokes, optionally followed by closing marks, and writes the result to
// the work text only. The answer 2 tells the pipeline how many codes to hand back to the cells.
// One cell may hold both strokes, or two cells one each.
int rule_stroke_pairs(PpSession *s, LineRecord *rec, uint16_t *work) {
  const int lang = language_of(s);
  if ((lang != 3 && lang != 5) || work == nullptr || cells_of(rec) == 0) return 0;
  if (!is_i_l_1(work[0]) || work[0] == 0 || !is_i_l_1(work[1]) || !ends_after(s, work, 2)) return 0;
  LineCell &a = rec->cells[0];
  const int len = ustr_len(a.text);
  if (len >= 3) return 0;
  if (len == 2) {
    CandidateList *l = list_of(a);
    if (l == nullptr) return 0;
    const uint16_t *q = cand_string(s, l);
    if (decide_from_string(s, l, q, work) != 0) return 2;
    // These selected readings settle nothing by themselves, so the other alternatives are tried in
    // order from index 1 and the first that decides wins. Any other reading leaves the pair alone.
    if (text_is(q, {kL, kL}) || text_is(q, {kL, kI}) || text_is(q, {kStem, kI}) || text_is(q, {kL, kStem}) ||
        text_is(q, {kStem, kOne})) {
      for (int k = 1; k < cand_count(l); ++k)
        if (decide_from_string(s, l, cand_alt_string_quiet(s, l, k), work) != 0) return 2;
    }
    return 0;
  }
  if (len != 1 || cells_of(rec) < 2) return 0;
  LineCell &b = rec->cells[1];
  if (is_separator(a) || is_separator(b)) return 0;
  const int s1 = cand_first_stroke(s, a.entry), s2 = cand_first_stroke(s, b.entry);
  if (s1 == 0 || s2 == 0) return 0;
  const bool aI = offers(s, a, kI), bI = offers(s, b, kI), bL = offers(s, b, kL);
  const bool a1 = offers(s, a, kOne), b1 = offers(s, b, kOne);
  if (s1 == kI) {
    if (s2 == kStem || s2 == kL) set2(work, kI, kL);
    else if (s2 == kI) set2(work, kI, kI);
    else return 0;
    return 2;
  }
  if (s1 == kStem) {
    if (s2 == kStem || s2 == kL) set2(work, kI, kL);
    else if (s2 == kI && aI && bL) set2(work, kI, kL);
    else if (s2 == kI && aI && bI) set2(work, kI, kI);
    else return 0;
    return 2;
  }
  if (s1 == kL && s2 == kL) {
    const PpSessionRecord *r = rec_of(s);
    if (aI && bL) {
      const bool earlier = r != nullptr && r->option15 != 0 && a1 && b1 &&
                           cand_single_code_index(s, a.entry, kOne) < cand_single_code_index(s, a.entry, kI) &&
                           cand_single_code_index(s, b.entry, kOne) < cand_single_code_index(s, b.entry, kL);
      if (earlier) set2(work, kOne, kOne);
      else set2(work, kI, kL);
    } else if (aI && bI) {
      set2(work, kI, kI);
    } else if (a1 && b1) {
      set2(work, kOne, kOne);
    } else {
      return 0;
    }
    return 2;
  }
  if (s1 == kL && s2 == kI) {
    if (aI && bL) set2(work, kI, kL);
    else if (aI && bI) set2(work, kI, kI);
    else return 0;
    return 2;
  }
  // The one combination that arrives here is l followed by a stem; it stays undecided.
  return 0;
}

// Handles a pair spread over two cells, then a line of one cell, then a pair read from the first
// shape alone. Only the work text is written, and the answer is the number of codes decided. Step
// 1 belongs to language 3; the later steps also serve language 43.
int rule_strict_strokes(PpSession *s, LineRecord *rec, LineEntry *entry, uint16_t *work) {
  const int lang = language_of(s);
  const int n = cells_of(rec);
  if ((lang != 3 && lang != 43) || work == nullptr || n == 0) return 0;
  const bool pair = ((work[0] == kL && work[1] == kI) || (work[0] == kI && (work[1] == kL || work[1] == kI))) &&
                    ends_after(s, work, 2);
  LineCell &a = rec->cells[0];
  // 1.
  if (lang == 3 && n == 2 && pair && !is_separator(a) && !is_separator(rec->cells[1])) {
    LineCell &b = rec->cells[1];
    const bool aI = offers(s, a, kI), aStem = offers(s, a, kStem), bL = offers(s, b, kL), bStem = offers(s, b, kStem);
    // The order of the tests is the order of preference: Il, then II, then 11. The figures are
    // written only when neither letter pair is supported by the short lists.
    if ((aI && bL) || (aI && bStem) || (aStem && bStem)) {
      set2(work, kI, kL);
      return 2;
    }
    if (aI && offers(s, b, kI)) {
      set2(work, kI, kI);
      return 2;
    }
    if (offers(s, a, kOne) && offers(s, b, kOne)) {
      set2(work, kOne, kOne);
      return 2;
    }
  }
  CandidateList *l = list_of(a);
  // 2.
  if (n == 1 && l != nullptr && work[0] != 0 &&
      (work[0] == kOne || work[0] == kL || (work[0] == kI && cand_count(l) > 1))) {
    // A lone stroke followed by a row that opens with an apostrophe is written l, so that the two
    // rows join as l'.
    if (has_alt1(s, l, kStem) && next_row_starts_apostrophe(s, entry)) {
      work[0] = kL;
      return 1;
    }
    if (cand_count(l) >= 2) {
      const uint16_t *t0 = cand_alt_string_quiet(s, l, 0);
      // The first alternative must have at least as many dictionary hits as the second and a
      // strictly lower score. Equal scores decide nothing.
      if (t0 != nullptr && t0[0] != 0 && t0[1] == 0 && is_i_l_1(t0[0]) && cand_w432(l, 0) >= cand_w432(l, 1) &&
          cand_score(l, 0) < cand_score(l, 1)) {
        work[0] = t0[0] == kOne ? kOne : kL;
        return 1;
      }
    }
  }
  // 3.
  if (l != nullptr && cand_count(l) >= 2 && pair) {
    static const uint16_t kII[] = {kI, kI, 0}, kIl[] = {kI, kL, 0};
    const uint16_t *t0 = cand_alt_string_quiet(s, l, 0);
    // The pair must be the first alternative itself, with a strictly lower score than the
    // runner-up; its mere presence further down the list is not enough.
    if (cand_find(s, l, kII) != 0 && ustr_cmp(t0, kII) == 0 && cand_score(l, 0) < cand_score(l, 1)) {
      set2(work, kI, kI);
      return 2;
    }
    if (cand_find(s, l, kIl) != 0 && ustr_cmp(t0, kIl) == 0 && cand_score(l, 0) < cand_score(l, 1)) {
      set2(work, kI, kL);
      return 2;
    }
  }
  return 0;
}

// Looks for slashes among cells read as 1 by comparing them with the 1 cells that have no slash
// alternative. The answer counts the marked cells, whose flags have changed, even if no text was
// rewritten.
int rule_slash_from_one(PpSession *s, LineRecord *rec, LineEntry *entry) {
  if (entry == nullptr || (entry->layout_flags & 0x400) == 0) return 0;
  const int n = cells_of(rec);
  const int bound = upper_bound7(s);
  int best = -1, m = 0x7FFF, marked = 0;
  bool mark[PP_LINE_CELLS] = {};
  static const uint16_t kSlashText[] = {kSlash, 0};
  for (int i = 0; i < n; ++i) {
    LineCell &c = rec->cells[i];
    CandidateList *l = list_of(c);
    if (l == nullptr || !text_is(c.text, {kOne})) continue;
    if (cand_find(s, l, kSlashText) != 0 && !slash_excluded_class(cand_class(l))) {
      // Marks only a cell that beats every earlier one. Second scores of 40, 60 and 50 mark the
      // first two cells and not the third.
      if (c.score2 > best) {
        best = c.score2;
        mark[i] = true;
        c.flags2 = (c.flags2 & ~(3u << 20)) | (2u << 20);
        ++marked;
      }
    } else if (cand_find(s, l, kSlashText) == 0) {
      m = std::min<int>(m, c.score2);
    }
  }
  const int half = (bound + 1) / 2;
  // m keeps its large start value when no plain 1 was found, and then m < best fails. So the line
  // needs at least one 1 without a slash alternative to serve as the comparison.
  if (marked > 0 && m < best && m < param_a(s, 23) && best >= half) {
    for (int i = 0; i < n; ++i) {
      if (!mark[i]) continue;
      LineCell &c = rec->cells[i];
      if (c.score2 >= half) text_set1(c.text, kSlash);
      cell_set_kind(c, 4);
    }
  }
  return marked;
}

// Classes each shape, then turns a one-code cell into a slash if its neighbours permit. Text is
// changed as the loop runs, so later cells see earlier decisions.
int cells_decide_slash(PpSession *s, LineRecord *rec, LineEntry *entry) {
  if (rec == nullptr || entry == nullptr || (entry->layout_flags & 0x110) != 0) return 0;
  const int n = cells_of(rec);
  const int bound = upper_bound7(s);
  const int16_t saved = rec->cur;
  int changed = 0;
  for (int i = 0; i < n; ++i) {
    LineCell &c = rec->cells[i];
    CandidateList *l = list_of(c);
    if (l == nullptr) continue;
    const int klass = cand_slash_class(s, l);
    // Two bits hold the class, 0 to 3, and a class of 0 clears an old mark. sublines.cpp reads the
    // same bits as piece-end marks, where the value 1 ends a piece, so running this on a line
    // already marked for splitting overwrites those marks.
    c.flags2 = (c.flags2 & ~(3u << 20)) | (static_cast<uint32_t>(klass) << 20);
    if (klass == 0) continue;
    rec->cur = static_cast<int16_t>(i);
    if (cell_link_neighbours(s, rec) == 0) continue;
    int p = line_prev_index(rec), q = line_next_index(rec);
    // With the top decision flag set, a cell with no right neighbour uses the left one for both
    // sides. Its score then counts twice: with a bound of 100, a neighbour at 40 passes (80) and
    // one at 60 does not (120).
    if ((entry->decision_flags & 0x80000000u) != 0 && p >= 0 && q < 0) q = p;
    if (p < 0 || q < 0) continue;
    LineCell &a = rec->cells[p], &b = rec->cells[q];
    CandidateList *la = list_of(a), *lb = list_of(b);
    if (la == nullptr || lb == nullptr) continue;
    // Slash classes of the neighbours as they stand (a later neighbour is classed here too).
    if (cand_slash_class(s, la) != 0 || cand_slash_class(s, lb) != 0) continue;
    // The refreshed scores are stored in the neighbours, clamped to one byte, before the tests
    // that follow. They stay there even if this cell is rejected, and rule_slash_from_one reads
    // them later.
    a.score2 = static_cast<uint8_t>(std::clamp(entry_alt_score2(s, a.entry, cand_selected(la)), 0, 255));
    b.score2 = static_cast<uint8_t>(std::clamp(entry_alt_score2(s, b.entry, cand_selected(lb)), 0, 255));
    // Note 3.
    if (a.score2 + b.score2 > bound) continue;
    if (lower_of(s, a.text[0]) == 'r' && lower_of(s, b.text[0]) == 's') continue;
    if (slash_excluded_class(cand_class(l))) continue;
    // A longer reading keeps its text and carries only the class in its flags.
    if (c.text[0] != 0 && c.text[1] == 0) {
      text_set1(c.text, kSlash);
      cell_set_kind(c, 4);
      ++changed;
    }
  }
  rec->cur = saved;
  // The fallback runs only when this pass wrote no slash. Its result is not passed on, so the
  // function still answers 0 when the fallback rewrites cells.
  if (changed == 0) rule_slash_from_one(s, rec, entry);
  return changed;
}

// Two adjacent slash cells confirm their shapes as slashes, so later one-code cells with either
// shape are rewritten too. If cells 5 and 6 are slashes of shape 7, a later l of shape 7 becomes a
// slash. Only the first such pair is used, the search starts at the second cell, and the line text
// is not rebuilt here.
int rule_slash_run(PpSession *, LineRecord *rec) {
  const int n = cells_of(rec);
  for (int i = 1; i + 1 < n; ++i) {
    LineCell &a = rec->cells[i], &b = rec->cells[i + 1];
    if (!text_is(a.text, {kSlash}) || !text_is(b.text, {kSlash})) continue;
    int changed = 0;
    for (int j = i + 2; j < n; ++j) {
      LineCell &c = rec->cells[j];
      if (is_separator(c) || (c.entry != a.entry && c.entry != b.entry)) continue;
      if (c.text[0] != 0 && c.text[1] == 0 && c.text[0] != kSlash) {
        text_set1(c.text, kSlash);
        ++changed;
      }
    }
    return changed;
  }
  return 0;
}

int rule_i_to_small_i(PpSession *s, LineRecord *rec) {
  if (!allowed(s, 105)) return 0;
  static const uint16_t kSmallI[] = {105, 0};
  int changed = 0;
  for (int i = 1; i < cells_of(rec); ++i) {
    LineCell &c = rec->cells[i];
    CandidateList *l = list_of(c);
    if (l == nullptr || (c.flags2 & (1u << 27)) == 0 || cell_kind(c) == 11 || !text_is(c.text, {kI})) continue;
    if (cand_find(s, l, kSmallI) == 0) continue;
    text_set1(c.text, 105);
    ++changed;
  }
  return changed;
}

// The steps run in order on the one cell and each sees what the previous one wrote. An l that step
// 1 turns into I, for example, no longer matches step 2 and cannot become 1. The line text is
// rebuilt after each change.
void line_single_cell_rules(PpSession *s, LineRecord *rec, LineEntry *entry) {
  if (rec == nullptr || rec->cell_count != 1) return;
  LineCell &c = rec->cells[0];
  CandidateList *l = list_of(c);
  if (l == nullptr || cell_kind(c) == 11) return;
  const int lang = language_of(s);
  auto one = [&] { return c.text[0] != 0 && c.text[1] == 0; };
  // 1.
  if ((lang == 1 || lang == 6) && one() && (c.text[0] == kI || c.text[0] == kL) && rec->stem_count == 1 &&
      allowed(s, kI)) {
    text_set1(c.text, kI);
    if (entry != nullptr) entry->layout_flags |= 0x20;
    line_build_text(rec);
  }
  // 2.
  if (text_is(c.text, {kL}) && has_alt1(s, l, kOne)) {
    text_set1(c.text, kOne);
    line_build_text(rec);
  }
  // 3.
  if (lang == 3 && text_is(c.text, {kI, kI})) {
    static const uint16_t kIl[] = {kI, kL, 0}, kStemL[] = {kStem, kL, 0};
    // A shape read II needs Il or stem and l somewhere among its alternatives, at any rank, to be
    // rewritten as Il.
    if (cand_find(s, l, kIl) != 0 || cand_find(s, l, kStemL) != 0) {
      set2(c.text, kI, kL);
      line_build_text(rec);
    }
  }
  // 4.
  static const uint16_t kVariant6[] = {6, 0};
  if (text_is(c.text, {117}) && cand_find_checked(s, l, kVariant6) != 0) {
    text_set1(c.text, 6);
    line_build_text(rec);
  }
  // 5.
  if ((lang == 1 || lang == 3 || lang == 6) && (text_is(c.text, {111}) || text_is(c.text, {79})) &&
      (rec->line_flags & 0x4000) != 0) {
    // Here a lone o or O becomes a on the strength of the line flag and the language; the shape
    // need not have a among its alternatives.
    text_set1(c.text, 97);
    if (entry != nullptr) entry->layout_flags |= 0x20;
    line_build_text(rec);
  }
}

}  // extern "C"
