/*
 * code_predicates.cpp: questions about code strings and single codes, and cell neighbours.
 *
 *   class bits:     ustr_has_digit, ustr_has_letter, ustr_has_lower, ustr_has_upper,
 *                   ustr_all_upper, ustr_all_lower, ustr_all_letters, ustr_all_digits,
 *                   ustr_all_punct, ustr_has_symbol, ustr_symbols_no_letter,
 *                   ustr_letter_then_digit, ustr_capitalised, ustr_case_break, ustr_mixed_case,
 *                   ustr_last_is_letter, ustr_marks_then_letters, ustr_letters_then_marks,
 *                   code_is_opening_mark, code_is_closing_mark
 *   code classes:   ustr_all_class16, ustr_all_class8_64, ustr_all_class256, text_all_code_class,
 *                   ustr_all_allowed,
 *                   ustr_count_kind1_codes, ustr_class_union, ustr_map_table1, ustr_map_table2,
 *                   codes_pick_allowed, code_resolve_stroke, code_is_symbol,
 *                   code_variant_head, code_variant_representative
 *   single codes:   ustr_is_* , ustr_has_at/stem/j/J/I/l, ustr_ends_with_hyphen, code_is_stroke,
 *                   ustr_stroke_prefix
 *   lists:          cand_all_letters, cand_has_symbol, cand_symbols_no_letter
 *   cells:          cell_link_neighbours, cell_find_class16_neighbours,
 *                   cell_find_class8_64_neighbours, cell_find_class256_neighbours,
 *                   cell_find_twin_neighbours, cell_not_taller, cell_shorter_than_neighbours,
 *                   cell_not_below_neighbours, cell_not_below_neighbours2, line_prev_index,
 *                   line_next_index
 *
 * Notes
 *  1. Mixed case: counts of capitals and small letters since the last hyphen or solidus; a small
 *     letter after two capitals, or a capital after a small letter, mixes the cases, except a
 *     capital after an elided article or pronoun in French (l'A, d'E ...).
 *  2. Class union: a size-only letter with one or two hyphens around it keeps the size-only
 *     class; otherwise the classes of every code are joined, a code of a variant group standing
 *     for its group's representative, and "t" adding 0x4000.
 *  3. Neighbour search: the slot ends with the matching cell farthest from the current cell in
 *     the word run (the scan does not stop at the first match).
 *  4. Size comparisons are in 128ths of the neighbour's height (or of the word height for the
 *     tops); T is the size tolerance. The next neighbour is looked at before the previous one.
 */
#include "engine/postproc/code_predicates.h"

#include "engine/postproc/case_resolution.h"
#include "engine/postproc/line_deps.h"
#include "engine/postproc/line_util.h"
#include "engine/postproc/pp_passes.h"

using namespace lineutil;

namespace {

// Null and empty texts answer true, so the ustr_all_* questions built on this also answer 1 for a
// cell without text. A caller that needs at least one code has to test for it separately.
template <typename Pred>
bool all_of(const uint16_t *t, Pred p) {
  for (; t != nullptr && *t != 0; ++t)
    if (!p(*t)) return false;
  return true;
}

// Null and empty texts answer false here, the opposite of all_of.
template <typename Pred>
bool any_of(const uint16_t *t, Pred p) {
  for (; t != nullptr && *t != 0; ++t)
    if (p(*t)) return true;
  return false;
}

// The second code is read only after the first has matched a non-zero c, so an empty text is not
// read past its terminator.
bool exactly(const uint16_t *t, uint16_t c) { return t != nullptr && t[0] == c && t[1] == 0; }

// The block-3 word index of a code's variant group, 0 when none.
uint32_t variant_at(PpSession *s, uint16_t c) {
  const PpSessionRecord *r = rec_of(s);
  // The index 0 stands for "no group", so every failed check can share that answer. The test on v
  // + 1 guarantees that both the head word and the word after it can be read; callers that go
  // further into the group must check their own bounds.
  if (r == nullptr || r->variant_index == nullptr || r->block3 == nullptr || c >= PP_CODES) return 0;
  const uint32_t v = r->variant_index[c];
  return v != 0 && v + 1 < r->block3_words ? v : 0;
}

// The -1 for an empty text lies outside the 16-bit code range, so it cannot be confused with a
// real last code.
int last_code(const uint16_t *t) {
  const int n = ustr_len(t);
  return n > 0 ? t[n - 1] : -1;
}

bool letter(PpSession *s, uint16_t c) { return is_letter(s, c); }

// Neighbour search of note 3 with a text test.
template <typename Test>
int find_neighbours(PpSession *s, LineRecord *line, Test test) {
  // Both slots are cleared before anything can fail, so a search without a match does not leave
  // the neighbours of an earlier call for the comparisons below.
  line->previous_cell = nullptr;
  line->next_cell = nullptr;
  LineCell *cur = cur_cell(line);
  if (cur == nullptr) return 0;
  const int n = cells_of(line);
  // The word bounds are clamped to 0..n, which keeps the scans inside the cells in use. word_end
  // is exclusive.
  const int first = std::clamp<int>(line->word_start, 0, n);
  const int end = std::clamp<int>(line->word_end, 0, n);
  // The scan runs outwards from the current cell and each match overwrites the slot, which is how
  // the farthest match wins. Adding a break would turn this into a nearest-neighbour search.
  for (int i = line->cur - 1; i >= first; --i) {
    LineCell &c = line->cells[i];
    // Cells that share the current cell's entry are passed over, so a cell is not compared with
    // another part of its own entry.
    if (c.entry != cur->entry && test(c.text)) line->previous_cell = &c;
  }
  for (int i = line->cur + 1; i < end; ++i) {
    LineCell &c = line->cells[i];
    if (c.entry != cur->entry && test(c.text)) line->next_cell = &c;
  }
  return line->previous_cell != nullptr || line->next_cell != nullptr ? 1 : 0;
}

// The neighbours in the slots, next first (note 4).
template <typename Fn>
bool every_neighbour(LineRecord *line, Fn fn) {
  // Empty slots are skipped, so a cell without neighbours passes. The first neighbour that fails
  // ends the check.
  for (const LineCell *n : {line->next_cell, line->previous_cell})
    if (n != nullptr && !fn(*n)) return false;
  return true;
}

// Adding half of w rounds to the nearest 128th: a top of 7 in a word height of 30 gives (896 + 15)
// / 30 = 30. The word height must not be zero; not_below checks that before calling.
int scaled_top(const LineCell &c) {
  const int w = static_cast<uint16_t>(c.word_height);
  return (c.top_relative * 128 + w / 2) / w;
}

// Answers 0 when the current cell's scaled top is smaller than a neighbour's by more than the
// tolerance. With a tolerance of 10 and a top of 20, a neighbour at 30 passes and one at 31 fails.
// A missing current cell or missing neighbours answer 1.
int not_below(PpSession *s, LineRecord *line) {
  const LineCell *cur = cur_cell(line);
  if (cur == nullptr) return 1;
  const int t = tol_of(s);
  return every_neighbour(line, [&](const LineCell &n) {
           // A zero word height gives no scale to compare on, so such a neighbour counts as
           // passing; this also keeps scaled_top from dividing by zero.
           if (n.word_height == 0 || cur->word_height == 0) return true;
           return !(scaled_top(*cur) + t < scaled_top(n));
         })
             ? 1
             : 0;
}

}  // namespace

extern "C" {

/* ---- class bits ---- */

int ustr_has_digit(PpSession *s, const uint16_t *t) { return any_of(t, [s](uint16_t c) { return is_digit(s, c); }); }
int ustr_has_letter(PpSession *s, const uint16_t *t) { return any_of(t, [s](uint16_t c) { return letter(s, c); }); }
int ustr_has_lower(PpSession *s, const uint16_t *t) { return any_of(t, [s](uint16_t c) { return is_lower(s, c); }); }
int ustr_has_upper(PpSession *s, const uint16_t *t) { return any_of(t, [s](uint16_t c) { return is_upper(s, c); }); }
int ustr_all_upper(PpSession *s, const uint16_t *t) { return all_of(t, [s](uint16_t c) { return is_upper(s, c); }); }
int ustr_all_lower(PpSession *s, const uint16_t *t) { return all_of(t, [s](uint16_t c) { return is_lower(s, c); }); }
int ustr_all_letters(PpSession *s, const uint16_t *t) { return all_of(t, [s](uint16_t c) { return letter(s, c); }); }
int ustr_all_digits(PpSession *s, const uint16_t *t) { return all_of(t, [s](uint16_t c) { return is_digit(s, c); }); }
int ustr_all_punct(PpSession *s, const uint16_t *t) {
  return all_of(t, [s](uint16_t c) { return (attr_of(s, c) & 0x02) != 0; });
}
// A symbol here is a code with none of the attribute bits 0x3C. The same mask serves
// code_is_symbol, which in addition resolves strokes and exempts the codes 12 and 36.
int ustr_has_symbol(PpSession *s, const uint16_t *t) {
  return any_of(t, [s](uint16_t c) { return (attr_of(s, c) & 0x3C) == 0; });
}

// Symbol means here neither letter nor digit, a wider test than the attribute mask of
// ustr_has_symbol. "12%" answers 1, "12" answers 0 for want of a symbol, and "a%" answers 0 at its
// letter.
int ustr_symbols_no_letter(PpSession *s, const uint16_t *t) {
  bool symbol = false;
  for (; t != nullptr && *t != 0; ++t) {
    if (letter(s, *t)) return 0;
    if (!is_digit(s, *t)) symbol = true;
  }
  return symbol ? 1 : 0;
}

// The digit need not follow the letter directly: "a-1" answers 1, while "1a" answers 0.
int ustr_letter_then_digit(PpSession *s, const uint16_t *t) {
  bool seen_letter = false;
  for (; t != nullptr && *t != 0; ++t) {
    if (seen_letter && is_digit(s, *t)) return 1;
    if (letter(s, *t)) seen_letter = true;
  }
  return 0;
}

// Non-letters are ignored, so "(Ab" counts as capitalised. At least one later letter must be
// something other than a capital: "A" and "AB" both answer 0.
int ustr_capitalised(PpSession *s, const uint16_t *t) {
  bool first = true;
  for (; t != nullptr && *t != 0; ++t) {
    if (!letter(s, *t)) continue;
    if (first) {
      if (!is_upper(s, *t)) return 0;
      first = false;
    } else if (!is_upper(s, *t)) {
      return 1;
    }
  }
  return 0;
}

// Any code that is not a small letter makes the break, including digits and punctuation, so "a."
// answers 1 as well as "aB".
int ustr_case_break(PpSession *s, const uint16_t *t) {
  for (; t != nullptr && t[0] != 0 && t[1] != 0; ++t)
    if (is_lower(s, t[0]) && !is_lower(s, t[1])) return 1;
  return 0;
}

int ustr_mixed_case(PpSession *s, const uint16_t *t) {  // note 1
  const PpSessionRecord *r = rec_of(s);
  int upper = 0, lower = 0;
  int before1 = 0, before2 = 0;  // the code just before, and the one before that
  for (; t != nullptr && *t != 0; ++t) {
    const uint16_t c = *t;
    // A hyphen or solidus starts a new part with its own case pattern. The two remembered codes
    // are cleared too, so an elision cannot reach across it.
    if (c == 45 || c == 47) {
      upper = lower = 0;
      before1 = before2 = 0;
      continue;
    }
    if (is_lower(s, c)) {
      // One capital before small letters is an ordinary initial, so "Abc" passes while "ABc"
      // answers 1. Codes without case leave the counts alone: in "A.Bc" the c also meets two
      // capitals.
      if (upper >= 2) return 1;
      ++lower;
    } else if (is_upper(s, c)) {
      if (lower > 0) {
        bool elision = false;
        // The elision needs an apostrophe directly before the capital and one of the listed
        // letters before that, in either case, because the letter is lowered first. In "l'Ami" the
        // A finds ' and l, so it is accepted.
        if (r != nullptr && r->language == 3 && before1 == 39 && before2 != 0) {
          const uint16_t m = lower_of(s, static_cast<uint16_t>(before2));
          elision = m == 'c' || m == 'd' || m == 'j' || m == 'l' || m == 'm' || m == 'n' || m == 's' || m == 't';
        }
        if (!elision) return 1;
        // The counts restart so that the capital is judged as the initial of a new word; it is
        // then counted below. In "d'ABc" the c therefore still finds two capitals and answers 1.
        upper = lower = 0;
      }
      ++upper;
    }
    // The shift comes after the tests, so that they see the codes before c and not c itself.
    before2 = before1;
    before1 = c;
  }
  return 0;
}

int ustr_last_is_letter(PpSession *s, const uint16_t *t) {
  const int c = last_code(t);
  return c >= 0 && letter(s, static_cast<uint16_t>(c)) ? 1 : 0;
}

// The quotation mark 34 and the apostrophe 39 are also closing marks; which role they play follows
// from their position in the text. The hyphen 45 is accepted on the opening side and not on the
// closing side.
int code_is_opening_mark(PpSession *s, uint16_t c) {
  const PpSessionRecord *r = rec_of(s);
  switch (c) {
    case 34: case 39: case 40: case 45: case 60: case 91: case 123: case 161: case 171: case 191: return 1;
    case 62: return r != nullptr && r->language == 2 ? 1 : 0;
    default: return 0;
  }
}

int code_is_closing_mark(PpSession *s, uint16_t c) {
  switch (c) {
    case 33: case 34: case 39: case 41: case 44: case 46: case 58: case 59: case 62: case 63: case 93: case 125:
    case 187: return 1;
    // These marks depend on the type of the current dictionary, not on the record's language as
    // the opening marks do, so the answer for the same code can change when the dictionary
    // changes.
    case 42: case 47: return lex_current_dictionary_type(s) == 137 ? 1 : 0;
    case 60: {
      const int type = lex_current_dictionary_type(s);
      return type == 2 || type == 137 ? 1 : 0;
    }
    default: return 0;
  }
}

// Once a letter has been seen, any non-letter fails: "(ab" answers 1 and "ab(" answers 0. Either
// part may be missing, so marks alone, letters alone and an empty text answer 1.
int ustr_marks_then_letters(PpSession *s, const uint16_t *t) {
  bool letters = false;
  for (; t != nullptr && *t != 0; ++t) {
    if (letter(s, *t)) letters = true;
    else if (letters || !code_is_opening_mark(s, *t)) return 0;
  }
  return 1;
}

// The mirror of ustr_marks_then_letters: "ab)." answers 1, "a.b" answers 0 because a letter
// follows a mark. An empty text or marks alone answer 1.
int ustr_letters_then_marks(PpSession *s, const uint16_t *t) {
  bool marks = false;
  for (; t != nullptr && *t != 0; ++t) {
    if (letter(s, *t)) {
      if (marks) return 0;
    } else if (code_is_closing_mark(s, *t)) {
      marks = true;
    } else {
      return 0;
    }
  }
  return 1;
}

/* ---- code classes ---- */

int ustr_all_class16(PpSession *s, const uint16_t *t) { return all_of(t, [s](uint16_t c) { return class_of(s, c) == 16; }); }
// Each code may have either class, so a text that mixes classes 8 and 64 passes.
int ustr_all_class8_64(PpSession *s, const uint16_t *t) {
  return all_of(t, [s](uint16_t c) { return class_of(s, c) == 8 || class_of(s, c) == 64; });
}
int ustr_all_class256(PpSession *s, const uint16_t *t) { return all_of(t, [s](uint16_t c) { return class_of(s, c) == 256; }); }
int text_all_code_class(PpSession *s, const uint16_t *t, int klass) {
  return all_of(t, [s, klass](uint16_t c) { return class_of(s, c) == klass; });
}
int ustr_all_allowed(PpSession *s, const uint16_t *t) { return all_of(t, [s](uint16_t c) { return allowed_twin(s, c) != 0; }); }

// The answer is the whole first word of the group; callers mask its low four bits to get the kind.
// 0 means that the code has no group.
int code_variant_head(PpSession *s, uint16_t c) {
  const uint32_t v = variant_at(s, c);
  return v != 0 ? rec_of(s)->block3[v] : 0;
}

// The third word of the group holds the representative's offset, counted from the group's own
// start: with v = 20 and block3[22] = 5 the answer is block3[25]. A zero second word, a zero
// offset or a position outside the block answers 0.
int code_variant_representative(PpSession *s, uint16_t c) {
  const uint32_t v = variant_at(s, c);
  if (v == 0) return 0;
  const PpSessionRecord *r = rec_of(s);
  if (r->block3[v + 1] == 0 || v + 2 >= r->block3_words) return 0;
  const uint32_t offset = r->block3[v + 2];
  if (offset == 0 || v + offset >= r->block3_words) return 0;
  return r->block3[v + offset];
}

int ustr_count_kind1_codes(PpSession *s, const uint16_t *t) {
  int n = 0;
  for (; t != nullptr && *t != 0; ++t) n += (code_variant_head(s, *t) & 0x0F) == 1 ? 1 : 0;
  return n;
}

// start seeds the union, so a caller can carry classes over from earlier texts. The size-only
// answers below return 32 alone and drop start.
int ustr_class_union(PpSession *s, const uint16_t *t, int start) {  // note 2
  const int n = ustr_len(t);
  if (n >= 1 && n <= 2) {
    const uint16_t a = t[0], b = n == 2 ? t[1] : 0;
    // A single code has b = 0 and so falls through to the ordinary union; the early answer needs a
    // hyphen beside the class 32 code.
    if ((class_of(s, a) == 32 && b == 45) || (class_of(s, b) == 32 && b != 0 && a == 45)) return 32;
  }
  if (n == 3) {
    // Each position is tried as the letter with hyphens at the other two, so "x--" and "--x"
    // qualify as well as "-x-".
    for (int k = 0; k < 3; ++k) {
      bool hyphens = true;
      for (int j = 0; j < 3; ++j)
        if (j != k && t[j] != 45) hyphens = false;
      if (hyphens && class_of(s, t[k]) == 32) return 32;
    }
  }
  int u = start;
  for (int i = 0; i < n; ++i) {
    const uint16_t c = t[i];
    if (c == 116) u |= 0x4000;
    int klass;
    if ((code_variant_head(s, c) & 0x0F) != 0) {
      // The digit 9 and the quotation mark keep their own class even when they belong to a group;
      // other grouped codes take the class of the representative.
      if (c == 57 || c == 34) klass = class_of(s, c);
      else klass = class_of(s, static_cast<uint16_t>(code_variant_representative(s, c)));
    } else {
      klass = class_of(s, c);
    }
    u |= klass;
  }
  return u;
}

// Rewrites the caller's text in place, one code for one code, and returns the same pointer so that
// calls can be nested.
uint16_t *ustr_map_table1(PpSession *s, uint16_t *t) {
  for (uint16_t *p = t; p != nullptr && *p != 0; ++p) *p = allowed_lower(s, *p);
  return t;
}

uint16_t *ustr_map_table2(PpSession *s, uint16_t *t) {
  for (uint16_t *p = t; p != nullptr && *p != 0; ++p) *p = allowed_upper(s, *p);
  return t;
}

// Answers which side was allowed: 1 the first, 2 the second, 3 both, 0 neither. The values are
// changed only when exactly one is allowed, and then both hold that one; for 0 and 3 the choice
// stays with the caller.
int codes_pick_allowed(PpSession *s, uint16_t *first, uint16_t *second) {
  if (first == nullptr || second == nullptr) return 0;
  const bool a = allowed(s, *first), b = allowed(s, *second);
  if (a && !b) {
    *second = *first;
    return 1;
  }
  if (b && !a) {
    *first = *second;
    return 2;
  }
  return a && b ? 3 : 0;
}

// A fallback of 31 means that none is given. Any other fallback is returned for the codes 1, 49
// and 108 without checking that it is allowed; code 2 ignores it. When neither candidate is
// allowed, the first choice is returned, so the result is not proof of an allowed code.
int code_resolve_stroke(PpSession *s, int code, int fallback) {
  auto ok = [s](int c) { return allowed(s, static_cast<uint16_t>(c)); };
  switch (code) {
    case 2: return ok(103) ? 103 : ok(57) ? 57 : 103;
    case 1:
      if (fallback != 31) return fallback;
      return ok(108) ? 108 : ok(73) ? 73 : 108;
    case 49:
      if (fallback != 31) return fallback;
      return ok(49) ? 49 : ok(108) ? 108 : 49;
    case 108:
      if (fallback != 31) return fallback;
      return ok(108) ? 108 : ok(49) ? 49 : 108;
    default: return code;
  }
}

int code_is_symbol(PpSession *s, int code) {
  // The range test makes the later narrowing to 16 bits lossless, and 31 is turned away as the
  // value that stands for no code.
  if (code == 31 || code < 0 || code > 0xFFFF) return 0;
  // Resolving first lets a stroke be judged by the attributes of the character it would become
  // rather than by those of the engine's own code.
  const int c = code_resolve_stroke(s, code, 31);
  if (c == 12 || c == 36) return 0;
  return (attr_of(s, static_cast<uint16_t>(c)) & 0x3C) == 0 ? 1 : 0;
}

/* ---- single codes ---- */

int ustr_is_D(PpSession *, const uint16_t *t) { return exactly(t, 68); }
int ustr_is_o(PpSession *, const uint16_t *t) { return exactly(t, 111); }
int ustr_is_a(PpSession *, const uint16_t *t) { return exactly(t, 97); }
int ustr_is_dotless_i(PpSession *, const uint16_t *t) { return exactly(t, 305); }
int ustr_is_alpha(PpSession *, const uint16_t *t) { return exactly(t, 945); }
int ustr_is_omicron_tonos(PpSession *, const uint16_t *t) { return exactly(t, 972); }
int ustr_is_beta(PpSession *, const uint16_t *t) { return exactly(t, 946); }
// Accepts the Cyrillic small and capital forms alike.
int ustr_is_ze(PpSession *, const uint16_t *t) { return exactly(t, 1079) || exactly(t, 1047); }
// Accepts Latin B and the Cyrillic capital and small Ve, whose shapes resemble it.
int ustr_is_B_like(PpSession *, const uint16_t *t) { return exactly(t, 66) || exactly(t, 1042) || exactly(t, 1074); }
int ustr_is_full_stop(PpSession *, const uint16_t *t) { return exactly(t, 46); }
int ustr_is_apostrophe(PpSession *, const uint16_t *t) { return exactly(t, 39); }
int ustr_is_greater(PpSession *, const uint16_t *t) { return exactly(t, 62); }
int ustr_is_less(PpSession *, const uint16_t *t) { return exactly(t, 60); }
int ustr_is_left_brace(PpSession *, const uint16_t *t) { return exactly(t, 123); }
int ustr_is_right_brace(PpSession *, const uint16_t *t) { return exactly(t, 125); }
int ustr_is_left_paren(PpSession *, const uint16_t *t) { return exactly(t, 40); }
int ustr_is_right_paren(PpSession *, const uint16_t *t) { return exactly(t, 41); }
int ustr_is_comma(PpSession *, const uint16_t *t) { return exactly(t, 44); }
int ustr_is_solidus(PpSession *, const uint16_t *t) { return exactly(t, 47); }
int ustr_is_exclamation(PpSession *, const uint16_t *t) { return exactly(t, 33); }
int ustr_is_stem(PpSession *, const uint16_t *t) { return exactly(t, 1); }
int ustr_is_one(PpSession *, const uint16_t *t) { return exactly(t, 49); }
// The text must be a single code from the list, so "$5" answers 0. The per-cent sign 37 is counted
// here too.
int ustr_is_currency(PpSession *, const uint16_t *t) {
  for (uint16_t c : {12, 36, 37, 162, 163, 165})
    if (exactly(t, c)) return 1;
  return 0;
}
int ustr_has_at(PpSession *, const uint16_t *t) { return text_has(t, 64); }
int ustr_has_stem(PpSession *, const uint16_t *t) { return text_has(t, 1); }
int ustr_has_j(PpSession *, const uint16_t *t) { return text_has(t, 106); }
int ustr_has_J(PpSession *, const uint16_t *t) { return text_has(t, 74); }
int ustr_has_I(PpSession *, const uint16_t *t) { return text_has(t, 73); }
int ustr_has_l(PpSession *, const uint16_t *t) { return text_has(t, 108); }
int ustr_ends_with_hyphen(PpSession *, const uint16_t *t) { return last_code(t) == 45 ? 1 : 0; }
int code_is_stroke(PpSession *, int c) { return c == 1 || c == 49 || c == 73 || c == 108 ? 1 : 0; }

int ustr_stroke_prefix(PpSession *, const uint16_t *t) {
  if (t == nullptr || t[0] == 0 || t[0] == 1) return 0;
  for (; *t != 0 && *t != 1; ++t)
    if (*t != 49 && *t != 73 && *t != 108) return 0;
  return 1;
}

/* ---- lists ---- */

int cand_all_letters(PpSession *s, CandidateList *l) {
  return l != nullptr ? ustr_all_letters(s, cand_selected_string(s, l)) : 0;
}
int cand_has_symbol(PpSession *s, CandidateList *l) {
  return l != nullptr ? ustr_has_symbol(s, cand_alt_string_quiet(s, l, 0)) : 0;
}
int cand_symbols_no_letter(PpSession *s, CandidateList *l) {
  return l != nullptr ? ustr_symbols_no_letter(s, cand_alt_string_quiet(s, l, 0)) : 0;
}

/* ---- cells ---- */

int cell_link_neighbours(PpSession *, LineRecord *line) {
  if (line == nullptr) return 0;
  line->previous_cell = nullptr;
  line->next_cell = nullptr;
  LineCell *cur = cur_cell(line);
  if (cur == nullptr) return 0;
  const int i = line->cur, n = cells_of(line);
  // Only the directly adjacent cells are linked, and a separator leaves its slot empty. The slots
  // are the same ones the class searches fill, so the latest call decides what the comparisons
  // below see.
  if (i > 0 && !is_separator(line->cells[i - 1])) line->previous_cell = &line->cells[i - 1];
  if (i + 1 < n && !is_separator(line->cells[i + 1])) line->next_cell = &line->cells[i + 1];
  // Neighbours are stored as index plus one, leaving 0 for none: with the current cell at 4,
  // own_prev becomes 4 for cell 3 and own_next becomes 6 for cell 5.
  cur->own_prev = static_cast<int16_t>(line->previous_cell != nullptr ? i : 0);
  cur->own_next = static_cast<int16_t>(line->next_cell != nullptr ? i + 2 : 0);
  return line->previous_cell != nullptr || line->next_cell != nullptr ? 1 : 0;
}

int cell_find_class16_neighbours(PpSession *s, LineRecord *line) {
  if (line == nullptr) return 0;
  return find_neighbours(s, line, [s](const uint16_t *t) { return ustr_all_class16(s, t) != 0; });
}
int cell_find_class8_64_neighbours(PpSession *s, LineRecord *line) {
  if (line == nullptr) return 0;
  return find_neighbours(s, line, [s](const uint16_t *t) { return ustr_all_class8_64(s, t) != 0; });
}
int cell_find_class256_neighbours(PpSession *s, LineRecord *line) {
  if (line == nullptr) return 0;
  return find_neighbours(s, line, [s](const uint16_t *t) { return ustr_all_class256(s, t) != 0; });
}
int cell_find_twin_neighbours(PpSession *s, LineRecord *line) {
  if (line == nullptr) return 0;
  return find_neighbours(s, line, [s](const uint16_t *t) { return text_twins_allowed(s, t) != 0; });
}

// Reads the slots, so a link or search call must come first. Equal heights give 128: against a
// neighbour of 40 with a tolerance of 10, a cell of 43 gives 137 and passes, one of 44 gives 140
// and fails.
int cell_not_taller(PpSession *s, LineRecord *line) {
  const LineCell *cur = cur_cell(line);
  if (cur == nullptr) return 1;
  const int t = tol_of(s);
  return every_neighbour(line, [&](const LineCell &n) {
           // A neighbour without height fails the test here, whereas cell_shorter_than_neighbours
           // lets it pass.
           if (n.cell_height == 0) return false;
           return !(cur->cell_height * 128 / n.cell_height > 128 + t);
         })
             ? 1
             : 0;
}

// The cell must be lower by at least the tolerance: against a neighbour of 40 with a tolerance of
// 10 the limit is 118, so a height of 37 passes and 38, which gives 121, fails. Without neighbours
// the answer is 1.
int cell_shorter_than_neighbours(PpSession *s, LineRecord *line) {
  const LineCell *cur = cur_cell(line);
  if (cur == nullptr) return 1;
  const int t = tol_of(s);
  return every_neighbour(line, [&](const LineCell &n) {
           return n.cell_height == 0 || !(cur->cell_height * 128 / n.cell_height > 128 - t);
         })
             ? 1
             : 0;
}

int cell_not_below_neighbours(PpSession *s, LineRecord *line) { return line != nullptr ? not_below(s, line) : 1; }
int cell_not_below_neighbours2(PpSession *s, LineRecord *line) { return line != nullptr ? not_below(s, line) : 1; }

// Turns the slot's pointer back into a cell index. An empty slot, or a pointer that falls outside
// this record's cell array, gives -1, so callers must test the result before indexing.
int line_prev_index(const LineRecord *line) {
  if (line == nullptr || line->previous_cell == nullptr) return -1;
  const ptrdiff_t i = line->previous_cell - line->cells;
  return i >= 0 && i < PP_LINE_CELLS ? static_cast<int>(i) : -1;
}

int line_next_index(const LineRecord *line) {
  if (line == nullptr || line->next_cell == nullptr) return -1;
  const ptrdiff_t i = line->next_cell - line->cells;
  return i >= 0 && i < PP_LINE_CELLS ? static_cast<int>(i) : -1;
}

}  // extern "C"
