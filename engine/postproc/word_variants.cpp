/*
 * word_variants.cpp: readings of a shape's text over variant groups and short lists.
 *
 *   kinds:     text_kind, text_kind_strict, text_kind_matches
 *   groups:    code_group_kind, code_group_members, code_variants_of_kind,
 *              code_first_upper_variant, code_first_lower_variant, code_first_digit_variant
 *   readings:  cand_position_variant_count, cell_count_variants, cell_variant_text,
 *              cand_has_variants, cand_has_variants32, cand_single_has_variant
 *   lists:     cand_is_lookalike_list, cand_first_is_rule_pair, cand_shortlist_kind,
 *              cand_variant_kind
 *   cells:     cell_choose_dotless_variant, cell_choose_dotless_current, cell_text_replace_code
 *   texts:     cand_variant_texts_checked, cand_match_i_text
 *
 * Notes
 *  1. Readings are numbered in mixed radix: position i of a text with v_i readings takes
 *     n mod v_i, and n / v_i goes on to the next position. A position varies when its code has a
 *     variant group (it reads as any member of the wanted kind) or when the list has a short list
 *     (it reads as any short-listed alternative of the wanted kind).
 *  2. A short list stands for the whole text: its alternatives are whole readings, so a list with
 *     a short list reads as one position even when its selected text has several codes. (Taking
 *     each code as a position would repeat a short-listed reading once per code.)
 *  3. A one-code alternative whose code has a group of kind 1 (the dotless stroke) reads through
 *     its group rather than as itself; with digits wanted any grouped code does.
 */
#include "engine/postproc/word_variants.h"

#include <algorithm>

#include "engine/lexicon/lex_codes.h"
#include "engine/postproc/code_predicates.h"
#include "engine/postproc/line_util.h"
#include "engine/postproc/shortlist_readings.h"

using namespace lineutil;

namespace {

// Punctuation is attribute bit 0x02. The kind functions below treat it as neutral, so it neither
// makes a text a letter text nor spoils one.
bool is_punct(PpSession *s, uint16_t c) { return (attr_of(s, c) & 0x02) != 0; }

// The code as a one-code text.
struct One {
  // The second element stays 0 as the terminator, because text_kind walks a text until it meets a
  // zero code.
  uint16_t t[2];
  explicit One(uint16_t c) : t{c, 0} {}
};

int member_kind(PpSession *s, uint16_t c) {
  const One one(c);
  return text_kind(s, one.t);
}

// Member j (counting from 0) of the code's members whose kind matches; 0 when none.
uint16_t member_of_kind(PpSession *s, uint16_t code, int kind, int j) {
  // j is counted down on matching members alone. With members {a, 1, b}, kind 28 and j = 1, a
  // brings j to 0, 1 is skipped and b is returned. The filter has to stay the same as in
  // code_variants_of_kind, since callers reduce j modulo that count and rely on finding a member.
  uint16_t m[VARIANT_MEMBERS_MAX];
  const int n = code_group_members(s, code, m);
  for (int i = 0; i < n; ++i) {
    if (kind != 0 && member_kind(s, m[i]) != kind) continue;
    if (j-- == 0) return m[i];
  }
  return 0;
}

bool has_shortlist(const CandidateList *l) { return cand_shortlist_len(l) > 0; }

// Short-list entry i as an alternative number inside the list.
int shortlist_alt(const CandidateList *l, int i) {
  const int k = cand_shortlist_at(l, i);
  // Raising the count to at least 1 keeps the clamp bounds in order for an empty list, where an
  // upper bound of -1 would make std::clamp undefined. A stored number outside the list is pulled
  // to its nearest end.
  const int c = std::max(cand_count(l), 1);
  return std::clamp(k, 0, c - 1);
}

bool one_code(const uint16_t *t) { return t != nullptr && t[0] != 0 && t[1] == 0; }

// A one-code alternative that reads through its group (note 3).
bool reads_through_group(PpSession *s, const uint16_t *t, int kind) {
  if (!one_code(t)) return false;
  const int k = code_group_kind(s, t[0]);
  // Groups of other kinds matter here just when digits (32) are wanted. Otherwise such a code is
  // judged as itself.
  return k == 1 || (kind == 32 && k != 0);
}

// Appends codes to the request's buffer at *at, cutting at the room.
void put(VariantRequest *q, int *at, const uint16_t *codes, int n) {
  // The last slot of the room is kept free for the terminator that cell_variant_text writes. Codes
  // that do not fit are dropped without any sign to the caller.
  for (int i = 0; i < n && *at < q->room - 1; ++i) q->out[(*at)++] = codes[i];
}
void put1(VariantRequest *q, int *at, uint16_t c) { put(q, at, &c, 1); }

void take(PpSession *, CandidateList *l, VariantRequest *q, int k) {
  // The choice goes to the list as well as to the request, so producing a reading of a
  // short-listed position is not a read-only operation on the list.
  cand_set_saved_selection(l, FOP_SET, k);
  q->value = cand_w432(l, k);
  q->alternative = k;
  q->taken = 1;
}

// Variant n of one position whose code is b (note 1).
void position_text(PpSession *s, CandidateList *l, uint16_t b, int n, VariantRequest *q, int *at) {
  const int w = q->kind;
  if (has_shortlist(l)) {
    // counted numbers the alternatives that read as themselves and match the wanted kind. With
    // wanted kind 28 and a short list {a, 7, o}, variant 1 is o, because 7 is skipped without
    // being counted.
    int counted = 0;
    for (int i = 0; i < cand_shortlist_len(l); ++i) {
      const int k = shortlist_alt(l, i);
      const uint16_t *t = cand_alt_string_quiet(s, l, k);
      if (reads_through_group(s, t, w)) {
        const int v = code_variants_of_kind(s, t[0], w);
        // The remainder keeps n within the matching members, so member_of_kind finds one here and
        // no zero code is appended.
        if (v > 0) {
          take(s, l, q, k);
          put1(q, at, member_of_kind(s, t[0], w, n % v));
          return;
        }
        // A grouped alternative with no member of the wanted kind is passed over entirely. It must
        // not fall through to the test below, which would read it as itself.
        continue;
      }
      if (!text_kind_matches(s, t, w)) continue;
      if (counted++ == n) {
        take(s, l, q, k);
        put(q, at, t, ustr_len(t));
        return;
      }
    }
  }
  // Reached without a short list, or when no short-listed alternative answered for n. A code with
  // no member of the wanted kind stands for itself, so the position still yields a code.
  const int v = code_variants_of_kind(s, b, w);
  put1(q, at, v > 0 ? member_of_kind(s, b, w, n % v) : b);
}

const uint16_t *selected_text(PpSession *s, CandidateList *l) { return cand_alt_string_quiet(s, l, cand_selected(l)); }

template <typename Test>
int first_member(PpSession *s, uint16_t code, int *index, Test test) {
  uint16_t m[VARIANT_MEMBERS_MAX];
  const int n = code_group_members(s, code, m);
  for (int i = 0; i < n; ++i) {
    if (!test(m[i])) continue;
    // The index is the place among all members of the group, not among those passing the test. It
    // is left unchanged when no member passes, so a caller has to check the returned code first.
    if (index != nullptr) *index = i;
    return m[i];
  }
  return 0;
}

}  // namespace

extern "C" {

/* ---- kinds ---- */

int text_kind(PpSession *s, const uint16_t *t) {
  // One code that is neither letter nor punctuation decides the whole text: letters with a digit
  // give 32, letters with punctuation 28. A null, empty or punctuation-only text gives 0. Letters
  // are tested first, so a code with both attributes counts as a letter.
  bool letter = false, other = false;
  for (; t != nullptr && *t != 0; ++t) {
    if (is_letter(s, *t)) letter = true;
    else if (!is_punct(s, *t)) other = true;  // a digit, or neither letter nor punctuation
  }
  if (other) return 32;
  return letter ? 28 : 0;
}

// Unlike text_kind, this keeps digits apart from unclassified codes: the first code that is not a
// letter, digit or punctuation ends the walk with 0x8000, whatever came before. Otherwise one
// digit is enough for 32, even among letters.
int text_kind_strict(PpSession *s, const uint16_t *t) {
  bool letter = false, digit = false;
  for (; t != nullptr && *t != 0; ++t) {
    if (is_letter(s, *t)) letter = true;
    else if (is_digit(s, *t)) digit = true;
    else if (!is_punct(s, *t)) return 0x8000;
  }
  if (digit) return 32;
  return letter ? 28 : 0;
}

// Kind 0 accepts any text, a null one included, without looking at it.
int text_kind_matches(PpSession *s, const uint16_t *t, int kind) { return kind == 0 || text_kind(s, t) == kind ? 1 : 0; }

/* ---- groups ---- */

int code_group_kind(PpSession *s, uint16_t code) {
  const uint16_t *g = lexc_variant_group(s, code);
  // The kind sits in the low four bits of the group's first word. An answer of 0 covers both a
  // code without a group and a group whose kind bits are 0.
  return g != nullptr ? (g[0] & 0x0F) : 0;
}

// out needs room for VARIANT_MEMBERS_MAX codes. The first zero member ends the group, and no
// terminator is written, so entries from the returned count on keep their former contents.
int code_group_members(PpSession *s, uint16_t code, uint16_t *out) {
  const uint16_t *g = lexc_variant_group(s, code);
  if (g == nullptr || out == nullptr) return 0;
  int n = 0;
  for (int k = 0; k < VARIANT_MEMBERS_MAX; ++k) {
    const unsigned m = lexc_group_member(g, k, nullptr);
    if (m == 0) break;
    out[n++] = static_cast<uint16_t>(m);
  }
  return n;
}

// Applies the same filter as member_of_kind, which makes this count the valid range for its j.
// Kind 0 counts the whole group.
int code_variants_of_kind(PpSession *s, uint16_t code, int kind) {
  uint16_t m[VARIANT_MEMBERS_MAX];
  const int n = code_group_members(s, code, m);
  int count = 0;
  for (int i = 0; i < n; ++i) count += kind == 0 || member_kind(s, m[i]) == kind ? 1 : 0;
  return count;
}

int code_first_upper_variant(PpSession *s, uint16_t code, int *index) {
  return first_member(s, code, index, [s](uint16_t c) { return is_upper(s, c); });
}
int code_first_lower_variant(PpSession *s, uint16_t code, int *index) {
  return first_member(s, code, index, [s](uint16_t c) { return is_lower(s, c); });
}
int code_first_digit_variant(PpSession *s, uint16_t code, int *index) {
  return first_member(s, code, index, [s](uint16_t c) { return is_digit(s, c); });
}

/* ---- readings (notes 1 and 2) ---- */

int variant_count_product(int a, int b) {
  // The product is formed in 64 bits before the cap, since two large int factors could overflow. A
  // result equal to VARIANT_COUNT_MAX may therefore stand for more readings than it says.
  const long long p = static_cast<long long>(a) * b;
  return p > VARIANT_COUNT_MAX ? VARIANT_COUNT_MAX : static_cast<int>(p);
}

// The answer is at least 1, so it can serve as a radix or divisor. Whether the position varies is
// told by has alone: a grouped code with no member of kind w gives a count of 1 with has set to 1.
int cand_position_variant_count(PpSession *s, CandidateList *l, uint16_t b, int w, int *has) {
  if (has != nullptr) *has = 0;
  if (l == nullptr) return 1;
  const PpSessionRecord *r = rec_of(s);
  int count = 0;
  if (has_shortlist(l)) {
    if (has != nullptr) *has = 1;
    for (int i = 0; i < cand_shortlist_len(l); ++i) {
      const uint16_t *t = cand_alt_string_quiet(s, l, shortlist_alt(l, i));
      // An alternative that reads through its group settles the count by itself; what was counted
      // before it is discarded and later entries are not looked at.
      if (reads_through_group(s, t, w)) return std::max(code_variants_of_kind(s, t[0], w), 1);
      count += text_kind_matches(s, t, w);
    }
    return std::max(count, 1);
  }
  // With the Cyrillic option on, these two codes count as fixed even if they have a group. has
  // stays 0, so cell_variant_text copies them unchanged.
  if (r != nullptr && r->cyrillic_option != 0 && (b == 1087 || b == 1055)) return 1;
  if (code_group_kind(s, b) == 0) return 1;
  if (has != nullptr) *has = 1;
  return std::max(code_variants_of_kind(s, b, w), 1);
}

int cell_count_variants(PpSession *s, CandidateList *l, int *count, int *has, int kind) {
  int total = 1, any = 0;
  const uint16_t *t = l != nullptr ? selected_text(s, l) : nullptr;
  if (t != nullptr && t[0] != 0) {
    // A short list makes the whole text one position (note 2), so its first code is passed merely
    // as the fallback code.
    if (t[1] == 0 || has_shortlist(l)) {
      total = cand_position_variant_count(s, l, t[0], kind, &any);
    } else {
      for (; *t != 0; ++t) {
        int h = 0;
        const int v = cand_position_variant_count(s, l, *t, kind, &h);
        // Fixed positions are left out of the product. A text whose positions have 1 (fixed), 2
        // and 3 readings gives 2 * 3 = 6. A missing list or empty text keeps the total at 1 and
        // has at 0.
        if (h != 0) {
          any = 1;
          total = variant_count_product(total, v);
        }
      }
    }
  }
  if (count != nullptr) *count = total;
  if (has != nullptr) *has = any;
  return any;
}

int cand_has_variants(PpSession *s, CandidateList *l) { return cell_count_variants(s, l, nullptr, nullptr, 0); }
int cand_has_variants32(PpSession *s, CandidateList *l) { return cell_count_variants(s, l, nullptr, nullptr, 32); }

int cand_single_has_variant(PpSession *s, CandidateList *l, int w) {
  if (l == nullptr) return 0;
  // A text that reads through its group is judged by the group's members alone. as_itself is true
  // for short-listed alternatives and false for the selected text, so without a short list a plain
  // code offers no variant.
  auto offers = [&](const uint16_t *t, bool as_itself) {
    if (reads_through_group(s, t, w)) return code_variants_of_kind(s, t[0], w) > 0;
    return as_itself && text_kind_matches(s, t, w) != 0;
  };
  if (has_shortlist(l)) {
    for (int i = 0; i < cand_shortlist_len(l); ++i)
      if (offers(cand_alt_string_quiet(s, l, shortlist_alt(l, i)), true)) return 1;
    return 0;
  }
  return offers(selected_text(s, l), false) ? 1 : 0;
}

// Answers 1 in every case, even for an unusable request, so the result says nothing about success.
// For a text of several positions q->n is used up by the divisions; a caller reusing the request
// must set it again.
int cell_variant_text(PpSession *s, CandidateList *l, VariantRequest *q) {
  if (q == nullptr || q->out == nullptr || q->room <= 0) return 1;
  q->value = 0;
  q->alternative = -1;
  q->taken = 0;
  int at = 0;
  // A missing list or empty selected text yields an empty string, with alternative -1 and taken 0
  // showing that nothing was chosen.
  const uint16_t *t = l != nullptr ? selected_text(s, l) : nullptr;
  if (t == nullptr || t[0] == 0) {
    q->out[0] = 0;
    return 1;
  }
  if (t[1] == 0 || has_shortlist(l)) {
    // 1. One position (note 2).
    if (q->placeholder != CODE_REJECT) put1(q, &at, q->placeholder);
    else if (cand_single_has_variant(s, l, q->kind)) position_text(s, l, t[0], q->n, q, &at);
    else put(q, &at, t, has_shortlist(l) ? ustr_len(t) : 1);
  } else {
    // 2. Mixed radix over the positions.
    for (; *t != 0; ++t) {
      int h = 0;
      const int v = cand_position_variant_count(s, l, *t, q->kind, &h);
      if (h == 0) {
        // A fixed code takes no digit of the reading number, matching cell_count_variants, which
        // leaves it out of the product.
        put1(q, &at, *t);
        continue;
      }
      if (q->placeholder != CODE_REJECT) {
        put1(q, &at, q->placeholder);
        continue;
      }
      // The first varying position is the fastest digit. With 2 and 3 readings and n = 5, the
      // first takes 5 % 2 = 1 and passes on 5 / 2 = 2, and the second takes 2 % 3 = 2. Numbers 0
      // to 5 thus reach each combination once.
      const int ni = v > 0 ? q->n % v : 0;
      q->n = v > 0 ? q->n / v : q->n;
      position_text(s, l, *t, ni, q, &at);
    }
  }
  // In range because put stops at room - 1 and the entry test ensures a room of at least 1.
  q->out[at] = 0;
  return 1;
}

/* ---- lists ---- */

int cand_first_is_rule_pair(PpSession *s, CandidateList *l) {
  const PpSessionRecord *r = rec_of(s);
  if (r == nullptr || r->rules == nullptr || l == nullptr || cand_count(l) < 2) return 0;
  const PpRuleRecord *rules = r->rules;
  const uint16_t *first = cand_alt_string_quiet(s, l, 0);
  // The stored count is capped at the table size, so a larger value cannot lead the loop past the
  // rule arrays.
  const int n = std::min<int>(rules->count, PP_RULES_MAX);
  for (int i = 0; i < n; ++i) {
    // A rule takes part when bit 0x8000 of its kind is set and its first side is allowed. The
    // list's first alternative must equal side 0; the reverse order is not tried here, unlike in
    // shortlist_is_rule_pair.
    if ((rules->kind[i] & 0x8000) == 0 || rules->allowed[0][i] == 0) continue;
    if (ustr_cmp(first, rules->strings[0][i]) != 0) continue;
    for (int e = 1; e <= 2; ++e)
      if (rules->allowed[e][i] != 0 && cand_find(s, l, rules->strings[e][i]) != 0) return 1;
  }
  return 0;
}

int cand_is_lookalike_list(PpSession *s, CandidateList *l) {
  const PpSessionRecord *r = rec_of(s);
  if (r == nullptr || l == nullptr) return 0;
  // 1.
  if (cand_first_is_rule_pair(s, l)) return 1;
  // 2.
  const int n = cand_count(l);
  int strokes = 0, ao = 0;
  for (int k = 0; k < n; ++k) {
    const uint16_t *t = cand_alt_string_quiet(s, l, k);
    if (!one_code(t)) continue;
    strokes += t[0] == 49 || t[0] == 73 || t[0] == 108 ? 1 : 0;
    ao += t[0] == 97 || t[0] == 111 ? 1 : 0;
  }
  if (strokes >= 2) return 1;
  // 3.
  if ((r->flags & PPF_FALLBACK_LEXICON) == 0 && ao <= 1) return 0;
  // 4.
  int listed = 0;
  for (int i = 0; i < cand_shortlist_len(l); ++i) {
    const uint16_t *t = cand_alt_string_quiet(s, l, shortlist_alt(l, i));
    listed += one_code(t) && (t[0] == 97 || t[0] == 111) ? 1 : 0;
  }
  // Both outcomes are stored under the list's class, so a negative answer replaces an earlier
  // positive one. The returns above leave the stored value untouched.
  altrow_set_b100(s, l, FOP_SET, cand_class(l), listed >= 2 ? 1 : 0);
  return listed >= 2 ? 1 : 0;
}

// The two answers are not symmetric. Letters tolerate mixed entries, so {a, a1} gives 28, while
// digits must stand alone, so {1, a1} gives 0. Letters together with digits, or an empty short
// list, also give 0.
int cand_shortlist_kind(PpSession *s, CandidateList *l) {
  bool letters = false, digits = false, other = false;
  for (int i = 0; i < cand_shortlist_len(l); ++i) {
    const uint16_t *t = cand_alt_string_quiet(s, l, shortlist_alt(l, i));
    if (t != nullptr && t[0] != 0 && ustr_all_letters(s, t)) letters = true;
    else if (t != nullptr && t[0] != 0 && ustr_all_digits(s, t)) digits = true;
    else other = true;
  }
  if (letters && !digits) return 28;
  if (digits && !letters && !other) return 32;
  return 0;
}

int cand_variant_kind(PpSession *s, CandidateList *l) {
  if (l == nullptr) return 0;
  const int k = cand_shortlist_kind(s, l);
  // A clear short list settles the kind as 28 or 32. The answers 8 (two letters) and 16 (a digit
  // among the first two members) come from the selected text's group instead.
  if (k != 0) return k;
  const uint16_t *t = selected_text(s, l);
  if (t == nullptr || t[0] == 0) return 0;
  if (t[1] != 0 && code_group_kind(s, t[0]) == 0) return 0;
  // Zeroed because code_group_members writes just the members it finds; m[0] and m[1] are read
  // below even when the group has fewer than two.
  uint16_t m[VARIANT_MEMBERS_MAX] = {};
  code_group_members(s, t[0], m);
  const uint16_t m0 = m[0], m1 = m[1];
  if (is_letter(s, m0) && is_letter(s, m1)) return 8;
  if (!is_letter(s, m0) && !is_digit(s, m0)) return 0;
  if (is_digit(s, m1) || (is_letter(s, m1) && is_digit(s, m0))) return 16;
  return 0;
}

/* ---- cells ---- */

void cell_text_replace_code(LineRecord *, uint16_t *text, uint16_t old_code, uint16_t new_code) {
  // The bound on PP_CELL_TEXT ends the walk even for a full buffer without a terminator. The
  // record parameter is unused, which is why callers without a line pass nullptr.
  for (int i = 0; text != nullptr && i < PP_CELL_TEXT && text[i] != 0; ++i)
    if (text[i] == old_code) text[i] = new_code;
}

int cell_choose_dotless_variant(PpSession *s, LineRecord *line, CandidateList *l, int *index, int neighbour_kind) {
  const PpSessionRecord *r = rec_of(s);
  LineCell *c = cur_cell(line);
  if (r == nullptr || c == nullptr || l == nullptr || (c->flags3 & 0x8000000u) != 0) return 0;
  int dummy = 0;
  if (index == nullptr) index = &dummy;
  const uint16_t *cur = cand_string(s, l);
  if (text_has(cur, CODE_DOTLESS_I) && code_group_kind(s, CODE_DOTLESS_I) != 0) {
    // 1.
    if (cell_link_neighbours(s, line) == 0) {
      c->flags |= 0x100u;
      return 0;
    }
    const LineCell *prev = line->previous_cell, *next = line->next_cell;
    uint16_t member = 0;
    // For language 3 the previous cell is not consulted when there is a next one: a following
    // apostrophe (39) selects the small variant, and any other next cell leaves the choice open
    // with member 0.
    if (r->language == 3 && next != nullptr) {
      if (next->text[0] == 39) member = static_cast<uint16_t>(code_first_lower_variant(s, CODE_DOTLESS_I, index));
    } else {
      if (prev == nullptr) {
        c->flags |= 0x100u;
        return 0;
      }
      const int n = ustr_len(prev->text);
      // The neighbour that counts is the last code of the previous cell. An empty text gives 0 in
      // place of a code.
      const uint16_t last = n > 0 ? prev->text[n - 1] : 0;
      if (is_lower(s, last)) {
        member = static_cast<uint16_t>(code_first_lower_variant(s, CODE_DOTLESS_I, index));
      } else if (is_upper(s, last)) {
        // After a capital the variant is normally a capital too. The small one needs both
        // neighbour_kind 8 and a small letter at the start of the next cell.
        const bool small_next = next != nullptr && is_lower(s, next->text[0]);
        member = static_cast<uint16_t>(neighbour_kind == 8 && small_next
                                           ? code_first_lower_variant(s, CODE_DOTLESS_I, index)
                                           : code_first_upper_variant(s, CODE_DOTLESS_I, index));
      } else if (is_digit(s, last)) {
        member = static_cast<uint16_t>(code_first_digit_variant(s, CODE_DOTLESS_I, index));
        if (member != 0) {
          cell_text_replace_code(line, c->text, CODE_DOTLESS_I, member);
          // A digit choice sets 0x200 besides 0x100. The text is already replaced here, so the
          // common replacement below finds nothing left to change.
          c->flags |= 0x300u;
        }
      }
    }
    // Stored even when it is 0, which clears the variant of an earlier choice.
    c->variant_code = member;
    if (member == 0) return 0;
    cell_text_replace_code(line, c->text, CODE_DOTLESS_I, member);
    c->flags |= 0x100u;
    return 1;
  }
  // 2.
  if (one_code(cur) && cur[0] == 2 && code_group_kind(s, 2) != 0) {
    if (cell_link_neighbours(s, line) == 0 || line->previous_cell == nullptr) return 0;
    const LineCell *prev = line->previous_cell;
    const int n = ustr_len(prev->text);
    const uint16_t last = n > 0 ? prev->text[n - 1] : 0;
    uint16_t member = 0;
    if (is_lower(s, last)) member = static_cast<uint16_t>(code_first_lower_variant(s, 2, index));
    else if (is_digit(s, last)) member = static_cast<uint16_t>(code_first_digit_variant(s, 2, index));
    else return 0;
    c->variant_code = member;
    if (member == 0) return 0;
    c->text[0] = member;
    return 1;
  }
  return 0;
}

int cell_choose_dotless_current(PpSession *s, LineRecord *line) {
  if (line == nullptr || cells_of(line) == 0) return 0;
  // Moves the line's current cell to the first one and leaves it there; a caller that needs its
  // old position must save it.
  line->cur = 0;
  LineCell *c = &line->cells[0];
  CandidateList *l = list_of(*c);
  if (l == nullptr || (c->flags & 0x100u) == 0 || (c->flags3 & 0x8000000u) != 0) return 0;
  const uint16_t *cur = cand_string(s, l);
  if (!text_is(cur, {CODE_DOTLESS_I}) || code_group_kind(s, CODE_DOTLESS_I) == 0) return 0;
  if (cell_link_neighbours(s, line) == 0) return 0;
  const LineCell *prev = line->previous_cell, *next = line->next_cell;
  const int pn = prev != nullptr ? ustr_len(prev->text) : 0;
  const bool prev_letter = pn > 0 && is_letter(s, prev->text[pn - 1]);
  uint16_t member = 0;
  uint32_t flag = 0x100u;
  // This test comes first and looks at the first code of the next cell, while the branch below
  // judges by its last code. A letter before the cell rules out this path to the capital variant.
  if (next != nullptr && (attr_of(s, next->text[0]) & 0x40) != 0 && !prev_letter) {
    member = static_cast<uint16_t>(code_first_upper_variant(s, CODE_DOTLESS_I, nullptr));
  } else if (next != nullptr) {
    const int nn = ustr_len(next->text);
    const uint16_t last = nn > 0 ? next->text[nn - 1] : 0;
    if (is_lower(s, last)) member = static_cast<uint16_t>(code_first_lower_variant(s, CODE_DOTLESS_I, nullptr));
    else if (is_upper(s, last)) member = static_cast<uint16_t>(code_first_upper_variant(s, CODE_DOTLESS_I, nullptr));
    else if (is_digit(s, last)) {
      member = static_cast<uint16_t>(code_first_digit_variant(s, CODE_DOTLESS_I, nullptr));
      // Flag 0x100 is already set, being a condition of entry, so adding 0x200 leaves a digit
      // choice with both bits, as in cell_choose_dotless_variant.
      flag = 0x200u;
    }
  }
  c->variant_code = member;
  if (member == 0) return 0;
  c->text[0] = member;
  c->flags |= flag;
  return 1;
}

/* ---- texts for the variant choice by trigrams ---- */

namespace {
// The list's i-variant match of a text; a mixed-case text is tried with its capital I written as
// small i and refused when it stays mixed.
int text_i_variant_check(PpSession *s, CandidateList *l, const uint16_t *text) {
  uint16_t t[PP_CELL_TEXT];
  ustr_copy_max(t, text, PP_CELL_TEXT);
  if (ustr_mixed_case(s, t)) {
    cell_text_replace_code(nullptr, t, 73, 105);
    if (ustr_mixed_case(s, t)) return 0;
  }
  return cand_match_i_variants(s, l, t);
}

// Whether the first two short-list alternatives are the two sides of an active confusion rule.
bool shortlist_is_rule_pair(PpSession *s, CandidateList *l) {
  const PpSessionRecord *r = rec_of(s);
  if (r == nullptr || r->rules == nullptr || cand_shortlist_len(l) < 2) return false;
  const uint16_t *a = cand_alt_string_quiet(s, l, shortlist_alt(l, 0));
  const uint16_t *b = cand_alt_string_quiet(s, l, shortlist_alt(l, 1));
  const PpRuleRecord *rules = r->rules;
  // Only the first two short-list entries are compared, but in either order: a rule with sides x
  // and y accepts both (x, y) and (y, x).
  for (int i = 0; i < std::min<int>(rules->count, PP_RULES_MAX); ++i) {
    if ((rules->kind[i] & 0x8000) == 0) continue;
    for (int e = 1; e <= 2; ++e) {
      if (rules->allowed[e][i] == 0) continue;
      const uint16_t *x = rules->strings[0][i], *y = rules->strings[e][i];
      if ((ustr_cmp(a, x) == 0 && ustr_cmp(b, y) == 0) || (ustr_cmp(a, y) == 0 && ustr_cmp(b, x) == 0)) return true;
    }
  }
  return false;
}
}  // namespace

int cand_variant_texts_checked(PpSession *s, CandidateList *l, VariantText *out) {
  const PpSessionRecord *r = rec_of(s);
  if (r == nullptr || l == nullptr || out == nullptr) return 0;
  // Rule pairs are left out only when the session has a dictionary; without one their readings are
  // listed like any others.
  if (r->dictionary_count > 0 && shortlist_is_rule_pair(s, l)) return 0;
  int total = 0;
  shortlist_reading_count(s, l, &total, nullptr, 0);
  if (total <= 1) return 0;
  int numbers[VARIANT_TEXTS_MAX];
  int n = 0;
  // From VARIANT_TEXTS_MAX readings on, just the first and the last are produced, so the returned
  // count is 2 and not the total. out needs room for VARIANT_TEXTS_MAX entries.
  if (total >= VARIANT_TEXTS_MAX) {
    numbers[n++] = 0;
    numbers[n++] = total - 1;
  } else {
    for (int i = 0; i < total; ++i) numbers[n++] = i;
  }
  for (int i = 0; i < n; ++i) {
    // A fresh request for each reading keeps the results of one from reaching the next.
    // CODE_REJECT means no placeholder, and kind 0 accepts readings of any kind.
    VariantRequest q{out[i].text, PP_CELL_TEXT, numbers[i], CODE_REJECT, 0, 0, -1, 0};
    shortlist_reading_text(s, l, &q);
    out[i].weight = q.value;
    out[i].form = text_i_variant_check(s, l, out[i].text);
  }
  return n;
}

int cand_match_i_text(PpSession *s, CandidateList *l, uint16_t *text) {
  if (text == nullptr) return 0;
  uint16_t small[PP_CELL_TEXT];
  ustr_copy_max(small, text, PP_CELL_TEXT);
  cell_text_replace_code(nullptr, small, 73, 105);
  // The small-i form serves as a test first: if it is still mixed case, the text is refused before
  // any matching.
  if (ustr_mixed_case(s, small)) return 0;
  const int m = cand_match_i_variants(s, l, text);
  // The match itself used the original text; the small-i form is written back only after it
  // succeeded. Replacing code for code keeps the length, so the old length plus the terminator is
  // the right size.
  if (m != 0) ustr_copy_max(text, small, ustr_len(text) + 1);
  return m;
}

}  // extern "C"
