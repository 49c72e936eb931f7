/*
 * letter_digit_class.cpp: letter and digit classes of a line's cells and the settling of the
 * ambiguous ones.
 *
 *   line_class_codes, line_resolve_classes, word_resolve_strokes, cell_class_by_text,
 *   cell_class_by_shape, code_first_allowed
 *
 * Notes
 *  1. A cell's class comes from its text once a rule has decided it (or when its shape reads as a
 *     mark); otherwise from its shape: the dotless stroke is a stroke, "1" and "l" are strokes or
 *     double readings by the short list, "O" and "o" may be the digit zero.
 *  2. The context of an ambiguous cell: a line of digits makes it a digit, a line of letters a
 *     letter (a round letter at the start of a word stays a letter); in a mixed line its
 *     immediate neighbours decide.
 *  3. Strokes left over are settled word-wide: a word of strokes only by its length and the
 *     language; a leading stroke by the cell after it (a capital makes it "I", a small letter "l"
 *     before a vowel and "I" before a consonant, a digit "1", an apostrophe and a vowel "l");
 *     runs of strokes between other signs by the classes around the run; the remaining strokes
 *     by their neighbours and finally by what the word holds most of.
 *  4. The short list of a "1" or "l" is read within its length; a shape without one reads as its
 *     own code (a digit or a letter).
 */
#include "engine/postproc/letter_digit_class.h"

#include "engine/postproc/cand.h"
#include "engine/postproc/code_predicates.h"
#include "engine/postproc/line_text.h"
#include "engine/postproc/line_util.h"
#include "engine/postproc/word_variants.h"

using namespace lineutil;

namespace {

struct Order {
  uint16_t a, b, c;
};
// The name gives the order of preference: 73 is "I", 108 is "l", 49 is "1". A later code is
// reached when the ones before it are not allowed, so kI_l_1 writes "l" where "I" is barred.
constexpr Order kI_l_1{73, 108, 49}, kl_I_1{108, 73, 49}, k1_l_I{49, 108, 73}, k1_I_l{49, 73, 108},
    kl_1_I{108, 49, 73}, kI_1_l{73, 49, 108};

int word_class_of(uint16_t code) { return code == 73 ? CLS_CAPITAL : code == 108 ? CLS_SMALL : CLS_DIGIT; }

// Writes the first allowed code of the order into the cell; answers it (0: none allowed).
uint16_t write_first(PpSession *s, LineCell &c, const Order &o) {
  // A 0 from here means that nothing was written, so the caller must leave the cell's class alone.
  // A 0 inside an order is passed over, which lets an order name fewer than three codes.
  const int code = code_first_allowed(s, 0, o.a, o.b, o.c);
  if (code == 0) return 0;
  const bool empty = c.text[0] == 0;
  c.text[0] = static_cast<uint16_t>(code);
  if (empty) c.text[1] = 0;
  return static_cast<uint16_t>(code);
}

bool is_round(uint16_t c) { return c == '0' || c == 'O' || c == 'o'; }

bool starts_with(const LineCell &c, std::initializer_list<uint16_t> codes) {
  for (uint16_t x : codes)
    if (c.text[0] == x) return true;
  return false;
}

}  // namespace

extern "C" {

int code_first_allowed(PpSession *s, int fallback, int a, int b, int c) {
  for (int x : {a, b, c})
    if (x > 0 && x < PP_CODES && allowed(s, static_cast<uint16_t>(x))) return x;
  return fallback;
}

// The classes of apostrophe, comma and full stop are the codes themselves (39, 44, 46) and lie
// above the CLS_ values, so the two cannot clash. Letters may be several codes long, digits may
// not: "ab" is a letter, "7" a digit, "12" and an empty text are other.
int cell_class_by_text(PpSession *s, const uint16_t *t) {
  const int n = ustr_len(t);
  if (n > 0 && ustr_all_letters(s, t)) return CLS_LETTER;
  if (n != 1) return CLS_OTHER;
  if (t[0] == 39 || t[0] == 44 || t[0] == 46) return t[0];
  return is_digit(s, t[0]) ? CLS_DIGIT : CLS_OTHER;
}

int cell_class_by_shape(PpSession *s, LineEntry *entry, LineCell *cell) {  // notes 1 and 4
  const PpSessionRecord *r = rec_of(s);
  CandidateList *l = cell != nullptr ? list_of(*cell) : nullptr;
  if (r == nullptr || l == nullptr) return CLS_NONE;
  const uint16_t *t = cand_selected_string(s, l);
  const uint16_t ch = t != nullptr ? t[0] : 0;
  switch (ch) {
    case CODE_DOTLESS_I: return CLS_STROKE;
    case '0': return CLS_ZERO;
    case '1':
    case 'l': {
      const int n = std::min(cand_shortlist_len(l), 2);
      if (n == 0) return ch == '1' ? CLS_DIGIT : CLS_LETTER;
      // With this set, a "1" on the short list no longer counts towards the double reading. A list
      // of "1", "l" then ends with both == 1 and falls to its last entry, "l": a letter instead of
      // CLS_ONE_OR_L.
      const bool no_one = r->learning_mode != 0 && entry != nullptr && (entry->layout_flags & 0x800u) != 0;
      int both = 0;
      uint16_t last = 0;
      for (int i = 0; i < n; ++i) {
        const uint16_t *a = cand_alt_string_quiet(s, l, cand_shortlist_at(l, i));
        last = a != nullptr ? a[0] : 0;
        if (text_is(a, {CODE_DOTLESS_I}) || text_is(a, {'I'})) return CLS_STROKE;
        if (text_is(a, {'l'}) || (text_is(a, {'1'}) && !no_one)) ++both;
      }
      if (both == 2) return CLS_ONE_OR_L;
      return is_digit(s, last) ? CLS_DIGIT : CLS_LETTER;
    }
    case 'O': {
      uint16_t m[VARIANT_MEMBERS_MAX] = {};
      const int n = code_group_members(s, 'O', m);
      return (n > 0 && m[0] == '0') || (n > 1 && m[1] == '0') ? CLS_ROUND : CLS_LETTER;
    }
    case 'o': return cand_w498_selected(l) != 0 ? CLS_ROUND : CLS_LETTER;
    default: return is_digit(s, ch) ? CLS_DIGIT : CLS_LETTER;
  }
}

// Fills record->scratch, which line_resolve_classes reads, so it has to run first. A null record
// is answered with 0 like a normal run, but no classes are written.
int line_class_codes(PpSession *s, LineEntry *entry, LineRecord *record) {
  const PpSessionRecord *r = rec_of(s);
  if (r == nullptr || record == nullptr) return 0;
  uint16_t *classes = record->scratch;
  const int n = std::min(cells_of(record), static_cast<int>(CLASS_CELLS_MAX));
  for (int i = 0; i < n; ++i) {
    LineCell &c = record->cells[i];
    CandidateList *l = list_of(c);
    if (l == nullptr) {
      classes[i] = CLS_NONE;
      continue;
    }
    const uint16_t ch = cand_alt_string_quiet(s, l, 0)[0];
    // A decided cell whose first alternative is the dotless stroke may be classed by its shape
    // again, unless it was decided as "1" with one of the 0xC0000 bits set or the language is 30.
    const bool decided = c.decided_code != 0 &&
                         (ch != CODE_DOTLESS_I || (c.decided_code == '1' && (c.flags2 & 0xC0000u) != 0) ||
                          r->language == 30);
    if (ch == 39 || ch == 44 || decided) {
      classes[i] = static_cast<uint16_t>(cell_class_by_text(s, c.text));
      continue;
    }
    const int kind = cell_kind(c);
    if (kind == 1 || kind == 2 || kind == 7 || kind == 8) {
      if (entry != nullptr && (entry->layout_flags & 0x400u) != 0 && (kind == 2 || kind == 8)) {
        VariantRequest q{c.text, PP_CELL_TEXT, 1, CODE_REJECT, 0, 0, -1, 0};
        cell_variant_text(s, l, &q);
      }
      classes[i] = static_cast<uint16_t>(cell_class_by_shape(s, entry, &c));
    } else {
      classes[i] = static_cast<uint16_t>(cell_class_by_text(s, c.text));
    }
  }
  return 0;
}

// Walks left to right and writes each settled class back, so a cell settled early counts as letter
// or digit for the ones after it. Strokes outside a digit context wait until the loop is over.
int line_resolve_classes(PpSession *s, LineEntry *, LineRecord *record, int strict) {  // note 2
  if (rec_of(s) == nullptr || record == nullptr) return 0;
  uint16_t *cls = record->scratch;
  const int n = std::min(cells_of(record), static_cast<int>(CLASS_CELLS_MAX));
  bool left = false;
  for (int i = 0; i < n; ++i) {
    const int d = cls[i];
    if (d < CLS_ONE_OR_L || d > CLS_STROKE) continue;
    LineCell &c = record->cells[i];
    // 1.
    int letters = 0, digits = 0;
    for (int j = 0; j < n; ++j) {
      if (j == i) continue;
      letters += cls[j] == CLS_LETTER ? 1 : 0;
      digits += cls[j] == CLS_DIGIT ? 1 : 0;
    }
    const bool letter_near = (i > 0 && cls[i - 1] == CLS_LETTER) || (i + 1 < n && cls[i + 1] == CLS_LETTER);
    const bool digit_near = (i > 0 && cls[i - 1] == CLS_DIGIT) || (i + 1 < n && cls[i + 1] == CLS_DIGIT);
    // 2.
    int t;
    // t is the reading: 0 digit, 1 letter, 2 no clear context, 3 a first cell before an
    // apostrophe, 4 a cell at the front of a line of letters. A stroke is settled here for 0 and
    // postponed for the others.
    if (letters == 0 && digits > 0) {
      t = 0;
    } else if (letters > 0 && digits == 0) {
      if (cls[0] == CLS_ZERO || cls[0] == CLS_ROUND) {
        t = 1;
      } else {
        // first is the first cell that is neither open (4 to 7) nor a comma or full stop. Classes
        // 44, 6, 8 give first = 2, so the round cell 1 gets t = 4 and becomes "0" if that is
        // allowed; classes 39, 6, 8 give first = 0, as an apostrophe is not skipped, and the round
        // cell stays a letter.
        int first = n;
        for (int j = 0; j < n; ++j) {
          const int k = cls[j];
          if (k != 4 && k != 5 && k != 6 && k != 7 && k != 44 && k != 46) {
            first = j;
            break;
          }
        }
        t = first == 1 || i > first ? 1 : 4;
      }
    } else if (digit_near && !letter_near) {
      t = 0;
    } else if (letter_near && !digit_near) {
      t = 1;
    } else {
      t = i == 0 && n > 1 && d != CLS_STROKE && cls[1] == 39 ? 3 : 2;
    }
    // 3.
    if (d == CLS_STROKE) {
      if (t != 0) {
        left = true;
        continue;
      }
      const uint16_t code = write_first(s, c, k1_I_l);
      if (code != 0) cls[i] = static_cast<uint16_t>(code == 49 ? CLS_DIGIT : CLS_LETTER);
      continue;
    }
    if (d == CLS_ONE_OR_L) {
      uint16_t code = write_first(s, c, t == 1 ? kl_1_I : k1_l_I);
      if (t == 3) code = write_first(s, c, kl_1_I);
      if (code != 0) cls[i] = static_cast<uint16_t>(code == 49 ? CLS_DIGIT : CLS_LETTER);
      continue;
    }
    // Round cells.
    if (t == 1) {
      cls[i] = CLS_LETTER;
      continue;
    }
    const int code = code_first_allowed(s, 0, '0', 'O', 'o');
    if (code == 0) continue;
    // With "0" allowed, "Oo" becomes "00". The first code is replaced whatever it is, later ones
    // when they are round; with t = 4 the whole text is overwritten, one code for each it had.
    for (int k = 0; k < PP_CELL_TEXT && c.text[k] != 0; ++k)
      if (t == 4 || k == 0 || is_round(c.text[k])) c.text[k] = static_cast<uint16_t>(code);
    if (c.text[0] == 0) {
      c.text[0] = static_cast<uint16_t>(code);
      c.text[1] = 0;
    }
    cls[i] = static_cast<uint16_t>(code == '0' ? CLS_DIGIT : CLS_LETTER);
  }
  // 4.
  if (left) word_resolve_strokes(s, cls, record->cells, n, strict);
  record->line_text[0] = 0;
  line_build_text(record);
  return 0;
}

// The stages run in order, and a cell settled in one counts as evidence in the next. The caller's
// class array is rewritten on the way: letters come back as CLS_CAPITAL or CLS_SMALL, and marks as
// CLS_OTHER.
int word_resolve_strokes(PpSession *s, uint16_t *cls, LineCell *cells, int count, int strict) {  // note 3
  const PpSessionRecord *r = rec_of(s);
  if (r == nullptr || cls == nullptr || cells == nullptr || count <= 0) return 0;
  const int n = std::min(count, static_cast<int>(CLASS_CELLS_MAX));
  const int lang = r->language;
  // 1.
  int strokes = 0, digits = 0, capitals = 0, smalls = 0, others = 0;
  for (int i = 0; i < n; ++i) {
    uint16_t &k = cls[i];
    if (k == CLS_LETTER) k = is_upper(s, cells[i].text[0]) ? CLS_CAPITAL : CLS_SMALL;
    else if (k != 2 && k != CLS_STROKE && k != CLS_DIGIT) k = CLS_OTHER;
    strokes += k == CLS_STROKE ? 1 : 0;
    digits += k == CLS_DIGIT ? 1 : 0;
    capitals += k == CLS_CAPITAL ? 1 : 0;
    smalls += k == CLS_SMALL ? 1 : 0;
    others += k == CLS_OTHER ? 1 : 0;
  }
  if (strokes == 0) return 0;
  // Class and counts move together, so the majority tests further down see the cells settled so
  // far. When no code of the order is allowed, the cell stays a stroke and a later stage may meet
  // it again.
  auto decide = [&](int i, const Order &o) {
    const uint16_t code = write_first(s, cells[i], o);
    if (code == 0) return false;
    cls[i] = static_cast<uint16_t>(word_class_of(code));
    if (code == 73) ++capitals;
    else if (code == 108) ++smalls;
    else ++digits;
    --strokes;
    return true;
  };
  // 2. A word of strokes only.
  if (strokes == n) {
    if (n == 1) {
      decide(0, lang == 1 || lang == 6 || lang == 18 || lang == 22 ? kI_l_1 : kl_I_1);
    } else if (n == 2 && (lang == 3 || lang == 5) && allowed(s, 108) && allowed(s, 73)) {
      decide(0, kI_l_1);
      decide(1, kl_I_1);
    } else {
      // With all three codes allowed, three strokes give "III" and four give "1111". Two give "II"
      // unless the branch above took them as "Il".
      for (int i = 0; i < n; ++i) decide(i, n <= 3 ? kI_1_l : k1_I_l);
    }
    return 0;
  }
  // 3. Strokes among digits.
  if (digits > 0 && capitals == 0 && smalls == 0) {
    for (int i = 0; i < n; ++i)
      if (cls[i] == CLS_STROKE) decide(i, k1_I_l);
    return 0;
  }
  // 4. A leading stroke, decided by the cell after it.
  int b = -1;
  bool quote = false;
  // An opening double quote, apostrophe or bracket shifts the leading position to cell 1; n >= 3
  // makes sure that a cell follows the stroke there.
  if (n >= 3 && starts_with(cells[0], {34, 39, 40}) && cls[1] == CLS_STROKE) {
    b = 1;
    quote = true;
  } else if (cls[0] == CLS_STROKE) {
    b = 0;
  }
  if (b >= 0 && b + 1 < n) {
    const int next = cls[b + 1];
    const LineCell &nc = cells[b + 1];
    const auto letter_at = [&](int j) { return j < n && (cls[j] == CLS_CAPITAL || cls[j] == CLS_SMALL); };
    if (next == CLS_STROKE) {
      // Two strokes in front of a letter start with "I": stroke, stroke, "a" has its letter at b +
      // 2. Without a letter at b + 2 or b + 3 the first one is a "1", and after an opening mark it
      // is a "1" in any case.
      if (quote || (!letter_at(b + 2) && (n - b < 4 || !letter_at(b + 3)))) decide(b, k1_l_I);
      else decide(b, kI_l_1);
    } else if (next == CLS_CAPITAL) {
      decide(b, kI_l_1);
    } else if (next == CLS_SMALL) {
      const uint16_t f = allowed_lower(s, nc.text[0]);
      if (quote) {
        const bool firm = f == 'm' || f == 'n' || f == 'r' || f == 'v' || (f == 't' && (lang == 1 || lang == 6));
        decide(b, firm ? kI_l_1 : kl_I_1);
      } else {
        const bool consonant = f != 'y' && (attr_of(s, f) & 0x40) != 0;
        decide(b, strict != 0 || consonant ? kI_l_1 : kl_I_1);
      }
    } else if (next == CLS_DIGIT) {
      decide(b, k1_l_I);
    } else if (nc.text[0] == 39 && b + 2 < n) {
      if (strict != 0) {
        decide(b, kI_l_1);
      } else {
        LineCell &after = cells[b + 2];
        // The stroke after the apostrophe is written first, so that the vowel test below reads "I"
        // instead of the old text; the pair can then come out as "l'I".
        if (lang == 3 && cls[b + 2] == CLS_STROKE && ustr_len(after.text) == 1) decide(b + 2, kI_l_1);
        const uint16_t v = allowed_lower(s, after.text[0]);
        const bool vowel = v == 'a' || v == 'e' || v == 'i' || v == 'o' || v == 'u' || v == 232 || v == 233 ||
                           v == 234 || (lang == 3 && v == 'h');
        decide(b, vowel ? kl_I_1 : k1_l_I);
      }
    } else {
      decide(b, k1_l_I);
    }
  }
  if (strokes == 0) return 0;
  // 5. Runs of strokes among other signs.
  if (others > 0) {
    for (int i = 0; i < n && strokes > 0;) {
      if (cls[i] != CLS_STROKE) {
        ++i;
        continue;
      }
      int end = i;
      while (end < n && cls[end] == CLS_STROKE) ++end;
      // L and R are the classes on either side of the run, LL and RR those one cell further out;
      // -1 stands for the end of the word.
      const int L = i > 0 ? cls[i - 1] : -1, R = end < n ? cls[end] : -1;
      const int LL = i > 1 ? cls[i - 2] : -1, RR = end + 1 < n ? cls[end + 1] : -1;
      const auto letter = [](int k) { return k == CLS_CAPITAL || k == CLS_SMALL; };
      const Order *o = nullptr;
      bool undecided = false;
      if (L == CLS_DIGIT) {
        if (R == -1 || R == CLS_OTHER || R == CLS_DIGIT) o = &k1_I_l;
        else if (letter(R)) undecided = true;
      } else if (L == CLS_CAPITAL) {
        if (R == CLS_DIGIT) undecided = true;
        else o = R == CLS_SMALL ? &kl_1_I : &kI_l_1;
      } else if (L == CLS_SMALL) {
        if (R == CLS_DIGIT || R == CLS_CAPITAL) undecided = true;
        else o = &kl_1_I;
      } else if (i == 1 && R == CLS_OTHER) {
        o = &k1_I_l;
      } else if (end == n) {
        // In "a", apostrophe, stroke the run ends the word after a small letter and an apostrophe
        // and is "l"; after another sign, as in "a-" and a stroke, it is "1".
        const bool elision = i >= 2 && cells[i - 1].text[0] == 39 && cls[i - 2] == CLS_SMALL;
        o = elision ? &kl_1_I : &k1_I_l;
      } else if (R == CLS_SMALL) {
        o = &kl_1_I;
      } else if (R == CLS_CAPITAL) {
        o = &kI_l_1;
      } else if (R == CLS_DIGIT) {
        o = &k1_I_l;
      } else if (R == CLS_OTHER && end + 1 < n && LL >= 0) {
        // Both neighbours are signs, so the cells beyond them decide: "2-", stroke, "-3" gives
        // "1", while "2-", stroke, "-a" has a digit on one side and a letter on the other and goes
        // to the majority below.
        if (LL == CLS_DIGIT) {
          if (letter(RR)) undecided = true;
          else o = &k1_I_l;
        } else if (LL == CLS_CAPITAL) {
          if (RR == -1 || RR == CLS_CAPITAL) o = &kI_l_1;
          else undecided = true;
        } else if (LL == CLS_SMALL) {
          if (cells[end].text[0] == 39 && L == CLS_OTHER && (lang == 1 || lang == 6)) o = &kI_l_1;
          else if (RR == -1 || RR == CLS_SMALL) o = &kl_I_1;
          else undecided = true;
        } else {
          if (RR == CLS_DIGIT) o = &k1_I_l;
          else undecided = true;
        }
      } else {
        o = &kI_l_1;
      }
      if (undecided) {
        if (others > 1 || (capitals > digits && capitals > smalls)) o = &kI_l_1;
        else if (smalls > digits && smalls > capitals) o = &kl_I_1;
        else if (digits > 0) o = &k1_I_l;
        else return 0;  // the run and the rest of the word stay as they are
      }
      for (int j = i; j < end; ++j) decide(j, *o);
      i = end;
    }
    return 0;
  }
  // 6. Strokes among letters and digits only.
  if (digits > 0) return 0;
  // One capital at the front and small letters after it make an ordinary capitalised word, so its
  // strokes read "l"; in a word of capitals they read "I". Words with capitals elsewhere go on to
  // the neighbour rules below.
  const bool single_capital_first = capitals == 1 && cls[0] == CLS_CAPITAL && smalls > 0;
  if ((capitals > 0 && smalls == 0) || (smalls > 0 && (capitals == 0 || single_capital_first))) {
    const Order &o = capitals > 0 && smalls == 0 ? kI_1_l : kl_1_I;
    for (int i = 0; i < n; ++i)
      if (cls[i] == CLS_STROKE) decide(i, o);
    return 0;
  }
  for (int i = 0; i < n; ++i) {
    if (cls[i] != CLS_STROKE) continue;
    const int before = i > 0 ? cls[i - 1] : -1, after = i + 1 < n ? cls[i + 1] : -1;
    const bool open = after == -1 || after == CLS_OTHER;
    if (before == CLS_CAPITAL) {
      if (open || after == CLS_CAPITAL) decide(i, kI_l_1);
      else if (after == CLS_SMALL) decide(i, Order{108, 49, 0});
    } else if (before == CLS_SMALL) {
      // A stroke between two small letters is left for the majority: in "aBc", stroke, "d" there
      // are three small letters to one capital, so it becomes "l".
      if (open || after == CLS_CAPITAL) decide(i, kl_I_1);
    } else if (open || after == CLS_DIGIT) {
      decide(i, k1_I_l);
    }
  }
  if (strokes == 0) return 0;
  Order o{0, 0, 0};
  // A tie between capitals and small letters, with no digits, leaves the remaining strokes open in
  // class and text.
  if (capitals > digits && capitals > smalls) o = smalls >= digits ? Order{108, 49, 73} : Order{49, 108, 73};
  else if (smalls > digits && smalls > capitals) o = Order{108, static_cast<uint16_t>(digits > capitals ? 49 : 73), 0};
  else if (digits > 0) o = Order{49, static_cast<uint16_t>(smalls > capitals ? 108 : 73), 0};
  else return 0;
  for (int i = 0; i < n; ++i)
    if (cls[i] == CLS_STROKE) decide(i, o);
  return 0;
}

}  // extern "C"
