/*
 * lex_cells.cpp: dictionary cells and the line search.
 *
 *   lexcell_of, lexcell_at, lexcell_current, lexcell_current_index, lexalt_fill, cand_to_lexcell,
 *   shape_to_lexcell, lexcell_trial_length, line_read_lexcells, line_load_lexcells,
 *   line_load_lexcells_rejects, line_set_trial_lengths, lexcell_strip_trailers, line_is_initial,
 *   line_clear_joiner_marks, line_reload_last_cells, lex_search_line, lex_search_dictionary,
 *   lex_search_dictionary_call, lex_word_end_check, lex_capital_start_check, lex_node_descend,
 *   line_load_best, line_apply_choice_bytes, line_flag_plain, lexcell_alternative_flags
 *
 * Notes
 *  1. A cell digests a candidate list once per page: per alternative its recognised codes, their
 *     folded, script and digit-marked forms, the number of spellings (the product of the codes'
 *     variant counts, saturating below 0xFFFF), a flag word of shape tests and the case byte;
 *     per cell the trial list, which says which alternatives the search tries, in order.
 *  2. A word is read into the line record cell by cell behind an empty sentinel cell at the end
 *     index (the record's cell count), which must stay inside the record.
 *  3. The line search runs once per loaded dictionary with that dictionary's folding, in the modes
 *     its flags ask for; a Cyrillic dictionary that found nothing is searched once more with its
 *     alternative fold.
 *  4. Several touching letters read as one cell give readings of several codes ("6fi" for "fift"),
 *     and behind them, far off, a single letter the cell's outline happens to fit ("M" at 232
 *     behind "6fi" at 100). Such a letter drops the cell's other letters, and any short word it
 *     makes with its neighbours is taken ("fifty" read "My"). The trial list therefore stops
 *     before the first alternative that scores more than kDropReach behind the first and has
 *     kDropCodes codes fewer at least. A far reading of as many codes, or one fewer (a stray
 *     mark), stays: it is the cell's letters read otherwise, and the dictionary often needs it.
 */
#include "engine/lexicon/lex_cells.h"

#include <algorithm>
#include <cstring>

#include "engine/lexicon/lex_case.h"
#include "engine/lexicon/lex_codes.h"
#include "engine/lexicon/lex_credit.h"
#include "engine/lexicon/lex_load.h"
#include "engine/lexicon/lex_numbers.h"
#include "engine/lexicon/lex_search_steps.h"
#include "engine/lexicon/lex_spell.h"
#include "engine/lexicon/lex_walk.h"
#include "engine/postproc/cand.h"
#include "engine/postproc/pp_module.h"
#include "engine/recognition/char_tables.h"

namespace {

// One slot less than the arrays hold, so every code array that lexalt_fill clears and fills keeps
// a zero behind its last code. The loops that run until code 0 depend on that terminator.
constexpr int kMaxCodes = LEX_ALT_CODES - 1;
constexpr int kDropReach = 60;  // note 4: a reading this far behind the first...
constexpr int kDropCodes = 2;   // ...and this many codes shorter is not tried
// The product of variant counts is clamped to this after each factor, so counts that fit their
// byte cannot wrap the 32-bit product, and the result fits the 16-bit spelling_count without being
// cut.
constexpr uint16_t kSpellingsMax = 0xFFFE;

// With this bit set, lexcell_trial_length does not shorten by score, and lex_search_dictionary
// skips the word walks and the join search. The number reading and the compound search still run.
bool fallback(PpSession *s) { return (s->record->flags & PPF_FALLBACK_LEXICON) != 0; }

// The alternatives of a list, at most eight whatever a damaged count says.
int list_count(const CandidateList *l) {
  const int c = cand_count(l);
  return c < LEX_CELL_ALTERNATIVES ? c : LEX_CELL_ALTERNATIVES;
}

// A code passes when it, or one of the first six members of its variant group, is a digit or
// number-like. A letter whose group holds a digit therefore passes too. Member 0 ends the group
// early.
bool alt_numeric_slot(PpSession *s, unsigned c) {
  if (lexc_is_digit(s, c) || lexc_number_like(s, c)) return true;
  const uint16_t *g = lexc_variant_group(s, c);
  if (g == nullptr) return false;
  for (int k = 0; k < 6; ++k) {
    unsigned last = 0;
    const unsigned m = lexc_group_member(g, k, &last);
    if (m == 0) break;
    if (lexc_is_digit(s, m) || lexc_number_like(s, m)) return true;
  }
  return false;
}

// Looks only at the variants, not at the code itself. A code without a group gives false, so plain
// punctuation with no variants still counts as a trailer in lexalt_fill.
bool group_has_alnum(PpSession *s, unsigned c) {
  const uint16_t *g = lexc_variant_group(s, c);
  if (g == nullptr) return false;
  for (int k = 0; k < 6; ++k) {
    unsigned last = 0;
    const unsigned m = lexc_group_member(g, k, &last);
    if (m == 0) break;
    if (lexc_is_alnum(s, m)) return true;
  }
  return false;
}

// trial2 holds at most one alternative, a numeric one. It stays empty when the selected reading is
// not numeric, even if another alternative is. The alternative's flags and cell->count must be set
// before the call.
void pick_selected(LexCell *cell, int selected) {
  cell->trial2_len = 0;
  if (selected >= 0 && selected < cell->count && (cell->alt[selected].flags & LEXALT_NUMERIC) != 0) {
    cell->trial2[0] = static_cast<uint8_t>(selected);
    cell->trial2_len = 1;
  }
}

// Takes the first shortlist entry whose whole text is number-like and stops there, so shortlist
// order decides between several. Entries outside the filled alternatives are passed over, which
// needs cell->count set beforehand.
void pick_shortlist(PpSession *s, LexCell *cell, CandidateList *l) {
  cell->trial2_len = 0;
  const int n = cand_shortlist_len(l);
  for (int i = 0; i < n; ++i) {
    const int a = cand_shortlist_at(l, i);
    if (a < 0 || a >= cell->count) continue;
    if (lexc_str_number_like(s, cell->alt[a].codes)) {
      cell->trial2[0] = static_cast<uint8_t>(a);
      cell->trial2_len = 1;
      return;
    }
  }
}

// The trial order follows the shortlist, not the candidate order. Indices outside the cell are
// dropped without leaving a gap, so [2, 9, 0] in a cell of three gives trial [2, 0] and length 2.
// The length can end as 0.
void set_shortlist(LexCell *cell, CandidateList *l) {
  const int n = cand_shortlist_len(l);
  cell->trial_len = 0;
  for (int i = 0; i < n && i < 8; ++i) {
    const int a = cand_shortlist_at(l, i);
    if (a < 0 || a >= cell->count) continue;
    cell->trial[cell->trial_len++] = static_cast<uint8_t>(a);
  }
}

// The degree rule: an "o" or "0" that the page's punctuation contexts read as a degree sign.
void degree_sign(PpSession *s, CandidateList *l, LexAlternative *a) {
  if (a->code_count != 1 || (a->codes[0] != 'o' && a->codes[0] != '0')) return;
  int has = 0;
  const int variants = code_variant_count(s, 176, &has);
  if (!lexc_allowed(s, 176) || has == 0) return;
  // The tally for 176 must exceed half the occurrences, rounded down: with 10 occurrences the half
  // is 5, so a tally of 5 leaves the reading alone and 6 turns it into the degree sign.
  if (cand_occurrences(l) / 2 >= cand_punct_tally(s, l, 176)) return;
  // The three forms change together so that recognised, folded and digit-marked comparisons agree.
  // The flag word is not recomputed and still describes the "o" or "0", which is what
  // pick_selected tests right afterwards.
  a->codes[0] = a->folded[0] = a->marked[0] = 176;
  a->codes[1] = a->folded[1] = a->marked[1] = 0;
  a->spelling_count = static_cast<uint16_t>(variants);
  a->variant_counts[0] = static_cast<uint8_t>(variants);
  a->counter = 0;
  altrow_set_b122(s, l, 1);
}

// The end cell looks like an ordinary cell with one tried reading, so a walk can step onto it
// without a special case. Its single code is 0, and its spelling count of 1 leaves a product
// unchanged.
void load_sentinel(LexCell *cell) {
  std::memset(cell, 0, sizeof *cell);
  cell->alt[0].code_count = 1;
  cell->alt[0].spelling_count = 1;
  cell->alt[0].first_letter = 255;
  cell->count = 1;
  cell->trial[0] = 0;
  cell->trial_len = 1;
}

// An empty trial list gives false, not true. Otherwise a last cell without readings would make the
// loaders strip the cell before it.
bool all_numeric(const LexCell *cell) {
  if (cell->trial_len == 0) return false;
  for (int i = 0; i < cell->trial_len; ++i) {
    const int a = cell->trial[i];
    if (a >= LEX_CELL_ALTERNATIVES || (cell->alt[a].flags & LEXALT_NUMERIC) == 0) return false;
  }
  return true;
}

// The cell count of a word read at cell f (note 2): the sentinel must fit in the record.
bool word_fits(const LineRecord *rec, int f) {
  // The count must be strictly below PP_LINE_CELLS because the sentinel is written at index
  // cell_count. A start f equal to the count is accepted and loads the sentinel alone.
  return rec->cell_count >= 0 && rec->cell_count < PP_LINE_CELLS && f >= 0 && f <= rec->cell_count;
}

// Clears bits 6 to 8 of the tried alternatives. Both callers pass the line record's copies, so the
// page's own cells keep the bits and line_reload_last_cells can bring them back.
void clear_joiners(LexCell *cell, bool one_code_only) {
  for (int i = 0; i < cell->trial_len; ++i) {
    LexAlternative &a = cell->alt[cell->trial[i] & 7];
    if (!one_code_only || a.code_count <= 1) a.flags &= ~0x1C0u;
  }
}

}  // namespace

extern "C" {

// Gives the page's own cell, stored in one byte block with a stride of PP_LEXCELL_BYTES. The line
// loaders copy from here and change only the copy, so that the next load starts from unstripped
// readings.
LexCell *lexcell_of(PpSession *s, int entry) {
  if (s == nullptr || s->record == nullptr || s->record->lexcells == nullptr) return nullptr;
  if (entry < 0 || static_cast<uint32_t>(entry) >= s->record->entry_count) return nullptr;
  return reinterpret_cast<LexCell *>(s->record->lexcells + static_cast<size_t>(entry) * PP_LEXCELL_BYTES);
}

// Gives the working copy inside the line record. It is null only for a null record or an index
// outside the record, so callers that use the result untested must have checked the bounds first.
LexCell *lexcell_at(LineRecord *rec, int k) {
  if (rec == nullptr || k < 0 || k >= PP_LINE_CELLS) return nullptr;
  return reinterpret_cast<LexCell *>(rec->cells[k].lexcell);
}

// Goes from trial_pos through the trial list to the alternative, and gives null once the list is
// used up. The mask keeps the index within the eight alternatives whatever byte the list holds.
LexAlternative *lexcell_current(LexCell *cell) {
  if (cell == nullptr || cell->trial_pos >= cell->trial_len || cell->trial_pos >= 8) return nullptr;
  return &cell->alt[cell->trial[cell->trial_pos] & 7];
}

// Returns 0 both for alternative 0 and for a used-up list. Where the difference matters,
// lexcell_current tells them apart with null.
int lexcell_current_index(const LexCell *cell) {
  if (cell == nullptr || cell->trial_pos >= cell->trial_len || cell->trial_pos >= 8) return 0;
  return cell->trial[cell->trial_pos] & 7;
}

// Fills one alternative from a zero-terminated text, clearing it first, so flags that must survive
// have to be put back by the caller, as shape_to_lexcell does. A null text leaves it untouched.
// The cell may be null; otherwise only its hyphen flag is changed.
void lexalt_fill(PpSession *s, LexCell *cell, LexAlternative *a, const uint16_t *text) {
  if (s == nullptr || a == nullptr || text == nullptr) return;
  std::memset(a, 0, sizeof *a);
  int n = 0;
  while (n < kMaxCodes && text[n] != 0) ++n;  // a longer text is cut to 15 codes
  a->code_count = static_cast<uint8_t>(n);
  // Looks at the recognised code and also accepts a lone hyphen. LEXALT_ENDS_HYPHEN further down
  // differs: it tests the folded code and wants at least one code before it.
  if (n > 0 && text[n - 1] == 45) {
    a->flags |= LEXALT_LAST_HYPHEN;
    if (cell != nullptr) cell->flags |= LEXCELL_HYPHEN_END;
  }
  // Folding and spellings.
  int has = 0;
  uint32_t spellings = 1;
  for (int i = 0; i < n; ++i) {
    const unsigned c = text[i];
    a->codes[i] = static_cast<uint16_t>(c);
    const unsigned f = lexc_lower(s, c);
    // A code that folds to nothing becomes 43, because a 0 here would end the folded text early
    // and hide the codes behind it.
    a->folded[i] = static_cast<uint16_t>(f != 0 ? f : 43);
    // All digits share the mark 33, so texts that differ only in their digits have the same marked
    // form: "b7" and "b4" both become "b" followed by 33.
    a->marked[i] = lexc_is_digit(s, c) ? 33 : a->folded[i];
    const int v = code_variant_count(s, c, &has);
    a->variant_counts[i] = static_cast<uint8_t>(v);
    spellings = spellings * static_cast<uint32_t>(v);
    if (spellings > kSpellingsMax) spellings = kSpellingsMax;
  }
  // When no variants were reported the counts are zeroed, but spelling_count keeps the product.
  // This is why lexcell_strip_trailers passes over zero counts instead of multiplying by them.
  if (has == 0) std::memset(a->variant_counts, 0, sizeof a->variant_counts);
  a->spelling_count = static_cast<uint16_t>(spellings);
  // Script codes.
  const PpSessionRecord *r = s->record;
  uint16_t converted[LEX_ALT_CODES + 1] = {};
  const uint16_t *source = a->codes;
  bool script = false;
  // Cyrillic is tried first. Greek gets its turn only when the Cyrillic option is off or that
  // conversion fails, so an alternative carries one script form at most.
  if (r->cyrillic_option != 0 && n > 0 && ustr_to_script(3, source, converted) != 0) {
    static const uint16_t kInternal[8] = {1074, 1075, 1076, 1080, 1081, 1087, 1090, 1107};
    for (int i = 0; i < n; ++i) {
      // Converted values 3 to 10 index the table directly, so 3 gives 1074 and 5 gives 1076. Those
      // entries are already the final letters and skip lexc_lower, which the other values go
      // through.
      const unsigned c = converted[i];
      a->script[i] = static_cast<uint16_t>(c >= 3 && c <= 10 ? kInternal[c - 3] : lexc_lower(s, c));
    }
    script = true;
  } else if (r->greek_option != 0 && n > 0 && ustr_to_script(2, source, converted) != 0) {
    for (int i = 0; i < n; ++i) a->script[i] = static_cast<uint16_t>(lexc_lower(s, converted[i]));
    script = true;
  }
  if (!script) {
    std::memset(a->script, 0, sizeof a->script);
    a->flags |= LEXALT_NO_SCRIPT;
  }
  // Computed from the recognised codes, since the folded form has already lost the difference
  // between capital and small letters.
  a->case_byte = static_cast<uint8_t>(lex_case_byte(s, a->codes));
  a->counter = 0;
  // Flag bits.
  if (n > 0) {
    // Every code has to pass for the flag to be set. The test for n > 0 matters because an empty
    // text would otherwise pass both and be marked opening and closing at once.
    bool opening = true, closing = true;
    for (int i = 0; i < n; ++i) {
      opening = opening && lexc_is_opening_punct(s, a->folded[i]);
      closing = closing && lexc_is_closing_punct(s, a->folded[i]);
    }
    if (opening) a->flags |= LEXALT_OPENING;
    if (closing) a->flags |= LEXALT_CLOSING;
  }
  // Collected apart from the flag word because the three marks exclude each other. "a-b" sets the
  // hyphen bit, but "a-b'c" yields two bits, equals none of the single values below and gets no
  // joiner flag. Two hyphens fail already at the count of one.
  uint32_t joins = 0;
  if (lexc_str_count(a->folded, 39) == 1) joins |= LEXALT_APOSTROPHE;
  if (lexc_str_count(a->folded, 47) == 1) joins |= LEXALT_SLASH;
  if (lexc_str_count(a->folded, 45) == 1) joins |= LEXALT_HYPHEN;
  if (n >= 2 && a->folded[n - 1] == 45) a->flags |= LEXALT_ENDS_HYPHEN;
  {
    // Trailing punctuation: scanning back, punctuation without a letter or digit among its
    // variants comes before the first other code, which is there and is not a digit (a lone
    // full stop, or the one in "12.5", is no trailer).
    int i = n - 1, trail = 0;
    while (i >= 0 && (lexc_is_opening_punct(s, a->folded[i]) || lexc_is_closing_punct(s, a->folded[i])) &&
           !group_has_alnum(s, a->codes[i])) {
      ++trail;
      --i;
    }
    // For "ab" with a plain full stop the scan stops on "b" with trail 1 and the flag is set. For
    // "12" with a full stop it stops on a digit, so the stop stays part of the number.
    if (trail > 0 && i >= 0 && !lexc_is_digit(s, a->codes[i])) a->flags |= LEXALT_TRAILING_PUNCT;
  }
  if (joins == LEXALT_APOSTROPHE || joins == LEXALT_SLASH || joins == LEXALT_HYPHEN) a->flags |= joins;
  a->flags &= ~(LEXALT_CREDITED | LEXALT_CREDIT_CLEAR | LEXALT_NUMBER_USED | LEXALT_NUMBER_USED2);
  if (lexc_text_vertical_fit(s, a->codes)) a->flags |= LEXALT_VERTICAL_FIT;
  if (lexc_str_has(a->codes, 64)) a->flags |= LEXALT_AT;
  if (lexc_str_has(a->codes, 1)) a->flags |= LEXALT_STEM | LEXALT_STROKE;
  if (lexc_str_symbols_no_letter(s, a->codes)) a->flags |= LEXALT_SYMBOLS;
  if (n > 0) {
    bool numeric = true;
    // One code that fails the slot test ends the loop and makes the whole text non-numeric. An
    // empty text is kept out by the surrounding test, as it would pass with nothing checked.
    for (int i = 0; i < n && numeric; ++i) numeric = alt_numeric_slot(s, a->codes[i]);
    if (numeric) a->flags |= LEXALT_NUMERIC;
  }
  if (n > 0 && lexc_str_roman(a->codes)) a->flags |= LEXALT_ROMAN;
  // 255 means no letter. Real positions run from 0 to 14, so the two cannot be confused.
  a->first_letter = 255;
  for (int i = 0; i < n; ++i)
    if (lexc_is_letter(s, a->codes[i])) {
      a->first_letter = static_cast<uint8_t>(i);
      break;
    }
}

// Shortens the list only when the first reading is near perfect, not tied, and all capitals. Every
// other case returns the full count, so doubt keeps more readings for the dictionary. Shapes
// easily taken for others are excluded: a lone "L", a text with "I" and one with code 1.
int lexcell_trial_length(PpSession *s, CandidateList *l) {
  const int c = list_count(l);
  if (c < 2 || fallback(s)) return c;
  if (cand_score(l, 0) > 1 || cand_score(l, 0) == cand_score(l, 1)) return c;
  const uint16_t *first = cand_alt_string(s, l, 0);
  if (first == nullptr) return c;
  if (first[0] == 'L' && first[1] == 0) return c;
  if (lex_option_bits(s) != 0) return c;
  if (!(first[0] != 0 && lexc_str_all_upper(s, first) && !lexc_str_has(first, 73) && !lexc_str_has(first, 1)))
    return c;
  // A rival made up only of digits or signs keeps the whole list: with "B" first and "8" behind
  // it, a score cut might remove the reading that a number needs.
  for (int i = 1; i < c; ++i) {
    const uint16_t *t = cand_alt_string(s, l, i);
    bool letter = false;
    for (int k = 0; t != nullptr && t[k] != 0; ++k) letter = letter || lexc_is_letter(s, t[k]);
    if (t != nullptr && t[0] != 0 && !letter) return c;
  }
  // With a parameter of 10 the limit is 30. Scores 0, 12, 30, 31 then return 3, because 30 is not
  // above the limit and 31 is the first that is. The search starts at 1, so the first reading is
  // kept.
  const int limit = 3 * s->record->param_b[20];
  for (int i = 1; i < c; ++i)
    if (cand_score(l, i) > limit) return i;
  return c;
}

namespace {

// Counts with the same limit of 15 as lexalt_fill, so lengths compared here match the code_count
// of the filled alternatives. A null text counts as 0.
int code_length(const uint16_t *t) {
  int n = 0;
  while (t != nullptr && n < kMaxCodes && t[n] != 0) ++n;
  return n;
}

// Note 4: the alternatives tried, up to the first far behind the first that drops its letters.
int letters_kept_length(PpSession *s, CandidateList *l) {
  const int c = list_count(l);
  const int first = code_length(cand_alt_string(s, l, 0));
  for (int i = 1; i < c; ++i)
    if (cand_score(l, i) - cand_score(l, 0) > kDropReach &&
        code_length(cand_alt_string(s, l, i)) + kDropCodes <= first)
      return i;
  return c;
}

}  // namespace

// Alternative flags set once per run with the position words (cell_flag_alternatives).
constexpr uint32_t kFlaggedAtStart = 0x3;

// Builds the page's cell from a candidate list: first the alternatives, then count and class, and
// last the trial lists, which read all three. The position words are cleared as well;
// shape_to_lexcell is the variant that keeps them.
void cand_to_lexcell(PpSession *s, CandidateList *l, LexCell *cell) {
  if (s == nullptr || l == nullptr || cell == nullptr) return;
  std::memset(cell, 0, sizeof *cell);
  const int count = list_count(l);
  for (int i = 0; i < count; ++i) lexalt_fill(s, cell, &cell->alt[i], cand_alt_string(s, l, i));
  int alternatives = count;
  // With option bit 0 an empty list gets a placeholder reading of code 31, tried like a normal
  // one. line_load_lexcells_rejects recognises it by exactly this form, a single alternative with
  // first code 31. Without the option the cell stays empty and line_load_lexcells refuses the
  // word.
  if (count == 0 && (lex_option_bits(s) & 0x01) != 0) {
    LexAlternative &a = cell->alt[0];
    std::memset(&a, 0, sizeof a);
    a.code_count = 1;
    a.codes[0] = a.folded[0] = a.marked[0] = 31;
    a.spelling_count = static_cast<uint16_t>(lex_reject_count(s));
    a.variant_counts[0] = static_cast<uint8_t>(lex_reject_count(s));
    a.flags = LEXALT_NO_SCRIPT;
    a.first_letter = 255;
    cell->trial[0] = 0;
    cell->trial_len = 1;
    alternatives = 1;
  }
  cell->count = static_cast<uint16_t>(alternatives);
  if (lex_same_text_flag(s, cell, alternatives)) cell->flags |= LEXCELL_SAME_TEXT;
  cell->klass = static_cast<uint16_t>(cand_class(l));
  if (count == 0) return;
  switch (cell->klass) {
    case 3: case 4: case 5: case 6: case 33: case 129: {
      // A selection at or beyond the filled alternatives falls back to alternative 0. These
      // classes try this one reading and nothing else.
      const int selected = cand_selected(l) < count ? cand_selected(l) : 0;
      cell->trial[0] = static_cast<uint8_t>(selected);
      cell->trial_len = 1;
      pick_selected(cell, selected);
      break;
    }
    case 10: case 130: case 131:
      set_shortlist(cell, l);
      pick_shortlist(s, cell, l);
      break;
    default: {
      // All indices are written even when the length below is shorter. line_set_trial_lengths can
      // later widen the search by raising trial_len alone, and the entries it uncovers are already
      // valid.
      for (int i = 0; i < count; ++i) cell->trial[i] = static_cast<uint8_t>(i);
      // The two cuts work independently and the earlier one wins. If the score rule allows 5
      // readings and the lost-letters rule 2, two are tried and LEXCELL_SHORT_TRIAL records that
      // some were held back.
      const int len = std::min(lexcell_trial_length(s, l), letters_kept_length(s, l));
      cell->trial_len = static_cast<uint8_t>(len < count ? len : count);
      if (cell->trial_len < count) cell->flags |= LEXCELL_SHORT_TRIAL;
      cell->trial2_len = 0;
      // Only readings inside the shortened list are considered, so a numeric alternative behind
      // the cut does not reach trial2.
      for (int i = 0; i < cell->trial_len; ++i)
        if ((cell->alt[cell->trial[i]].flags & LEXALT_NUMERIC) != 0) {
          cell->trial2[0] = cell->trial[i];
          cell->trial2_len = 1;
          break;
        }
      break;
    }
  }
}

// Rebuilds a shape's cell while the run is under way. Unlike cand_to_lexcell it makes no
// placeholder for an empty list and tries just the selected reading, unless class 10 or 130 has a
// shortlist.
void shape_to_lexcell(PpSession *s, CandidateList *l, LexCell *cell) {
  if (s == nullptr || l == nullptr || cell == nullptr) return;
  // The position words and the flags set with them at run start belong to the shape's
  // alternatives, which stay in their places: they are kept.
  uint32_t position[LEX_CELL_ALTERNATIVES][LEX_POSITION_WORDS];
  uint32_t kept_flags[LEX_CELL_ALTERNATIVES];
  std::memcpy(position, cell->position, sizeof position);
  for (int i = 0; i < LEX_CELL_ALTERNATIVES; ++i) kept_flags[i] = cell->alt[i].flags & kFlaggedAtStart;
  std::memset(cell, 0, sizeof *cell);
  std::memcpy(cell->position, position, sizeof position);
  const int count = list_count(l);
  for (int i = 0; i < count; ++i) {
    lexalt_fill(s, cell, &cell->alt[i], cand_alt_string(s, l, i));
    // lexalt_fill has just cleared the flag word, so the two saved low bits can only be added back
    // after it has run.
    cell->alt[i].flags |= kept_flags[i];
  }
  cell->count = static_cast<uint16_t>(count);
  cell->klass = static_cast<uint16_t>(cand_class(l));
  if (count == 0) return;
  const int selected = cand_selected(l) < count ? cand_selected(l) : 0;
  const int klass = cell->klass;
  if ((klass == 10 || klass == 130) && cand_shortlist_len(l) > 0) {
    set_shortlist(cell, l);
    pick_shortlist(s, cell, l);
    return;
  }
  cell->trial[0] = static_cast<uint8_t>(selected);
  cell->trial_len = 1;
  const bool plain_class = klass == 3 || klass == 4 || klass == 5 || klass == 6 || klass == 33 || klass == 129 ||
                           klass == 10 || klass == 130;
  // The degree rule applies to classes 3, 4 and those not listed above; the other listed classes
  // keep their reading. It may rewrite the selected alternative, so it comes after the choice of
  // that alternative.
  if (!plain_class || klass == 3 || klass == 4) degree_sign(s, l, &cell->alt[selected]);
  pick_selected(cell, selected);
}

// Cuts the flagged readings of the trial list back to their last letter: "ab" with a full stop
// becomes "ab" with code_count 2, and its spelling count is rebuilt from the two remaining counts.
// A reading without letters ends with length 0. The flag remains set, but a second call finds
// nothing more to cut.
void lexcell_strip_trailers(PpSession *s, LexCell *cell) {
  if (cell == nullptr) return;
  for (int i = 0; i < cell->trial_len; ++i) {
    LexAlternative &a = cell->alt[cell->trial[i] & 7];
    if ((a.flags & LEXALT_TRAILING_PUNCT) == 0) continue;
    int n = a.code_count;
    while (n > 0 && a.codes[n - 1] != 0 && !lexc_is_letter(s, a.codes[n - 1])) {
      --n;
      a.codes[n] = a.folded[n] = a.marked[n] = 0;
      a.variant_counts[n] = 0;
    }
    if (n != a.code_count) {
      a.code_count = static_cast<uint8_t>(n);
      uint32_t spellings = 1;
      for (int k = 0; k < n; ++k)
        if (a.variant_counts[k] > 0) spellings = std::min<uint32_t>(spellings * a.variant_counts[k], kSpellingsMax);
      a.spelling_count = static_cast<uint16_t>(spellings);
    }
  }
}

// Copies the word's page cells into the line record and puts the sentinel behind them. A cell
// without readings fails the whole word and sets cell_count to 0, so a caller that still needs the
// count must save it, as lex_search_line does.
int line_load_lexcells(PpSession *s, LineRecord *rec, int f) {
  if (s == nullptr || rec == nullptr || !word_fits(rec, f)) return 0;
  const int n = rec->cell_count;
  for (int k = f; k <= n; ++k) {
    LexCell *cell = lexcell_at(rec, k);
    if (k == n) {
      load_sentinel(cell);
      continue;
    }
    const LexCell *own = lexcell_of(s, rec->cells[k].entry);
    if (own == nullptr || own->count == 0) {
      std::memset(cell, 0, sizeof *cell);
      rec->cell_count = 0;
      return 0;
    }
    std::memcpy(cell, own, sizeof *cell);
    if (k == n - 1) {
      // When a word of three or more cells ends in a purely numeric cell, the cell before it loses
      // its trailing punctuation too. The last cell itself is stripped in either case.
      if (n > 2 && all_numeric(cell)) lexcell_strip_trailers(s, lexcell_at(rec, k - 1));
      lexcell_strip_trailers(s, cell);
    }
  }
  return 1;
}

// The tolerant loader: one cell without a usable reading is let through, two or more fail the
// word. A missing page cell is loaded as an empty one and counted instead of ending the loop.
int line_load_lexcells_rejects(PpSession *s, LineRecord *rec, int f) {
  if (s == nullptr || rec == nullptr || !word_fits(rec, f)) return 0;
  const int n = rec->cell_count;
  int rejects = 0;
  for (int k = f; k <= n; ++k) {
    LexCell *cell = lexcell_at(rec, k);
    if (k == n) {
      load_sentinel(cell);
      continue;
    }
    const LexCell *own = lexcell_of(s, rec->cells[k].entry);
    if (own == nullptr) std::memset(cell, 0, sizeof *cell);
    else std::memcpy(cell, own, sizeof *cell);
    if (cell->count == 0 || (cell->count == 1 && cell->alt[0].codes[0] == 31)) ++rejects;
    if (cell->count > 0 && k == n - 1) {
      if (n > 2 && all_numeric(cell)) lexcell_strip_trailers(s, lexcell_at(rec, k - 1));
      lexcell_strip_trailers(s, cell);
    }
  }
  if (rejects > 1) {
    // On failure the rejected cells are emptied and the count is set to 0, the same sign of
    // failure that line_load_lexcells leaves.
    for (int k = f; k < n; ++k) {
      LexCell *cell = lexcell_at(rec, k);
      if (cell->count == 0 || (cell->count == 1 && cell->alt[0].codes[0] == 31)) std::memset(cell, 0, sizeof *cell);
    }
    rec->cell_count = 0;
    return 0;
  }
  return 1;
}

// Without LEXS_TRIAL_LIMIT the listed lengths go back to the full count, undoing the cut made in
// cand_to_lexcell. With it, a masked value of 3 limits a cell of five readings to three, and a
// value of 0 keeps the stored length. The skipped classes retain the choice already made for them.
void line_set_trial_lengths(PpSession *, LineRecord *rec, int f, int flags) {
  if (rec == nullptr) return;
  for (int k = f; k <= rec->cell_count && k < PP_LINE_CELLS; ++k) {
    LexCell *cell = lexcell_at(rec, k);
    switch (cell->klass) {
      case 3: case 4: case 5: case 6: case 10: case 33: case 131: continue;
      default: break;
    }
    const int count = cell->count < 8 ? cell->count : 8;
    if ((flags & LEXS_TRIAL_LIMIT) == 0) {
      cell->trial_len = static_cast<uint8_t>(count);
    } else {
      const int k7 = flags & LEXS_TRIAL_MASK;
      if (k7 > 0) cell->trial_len = static_cast<uint8_t>(k7 < count ? k7 : count);
    }
  }
}

int line_read_lexcells(PpSession *s, LineRecord *rec, int f, int flags) {
  if (s == nullptr || rec == nullptr || s->record == nullptr) return 0;
  const int options = lex_option_bits(s);
  // The tolerant loader is used only when option bits 0 and 1 are both set. The trial lengths must
  // be set after loading, because the copied cells bring their stored lengths with them.
  const int loaded =
      (options & 0x03) == 0x03 ? line_load_lexcells_rejects(s, rec, f) : line_load_lexcells(s, rec, f);
  if (loaded == 0) return 0;
  line_set_trial_lengths(s, rec, f, flags);
  LexState *st = lex_state(s);
  if (st != nullptr) st->end_copy = static_cast<int16_t>(rec->cell_count);
  return 1;
}

// Accepts a letter and a full stop in one cell, or the two in separate cells, looking only at the
// first tried reading. lex_search_dictionary then reports nothing found, so "J." is not forced
// into a dictionary word.
int line_is_initial(PpSession *s, LineRecord *rec) {
  if (rec == nullptr) return 0;
  auto first_text = [&](int k) -> const uint16_t * {
    LexCell *c = lexcell_at(rec, k);
    return c != nullptr && c->trial_len > 0 ? c->alt[c->trial[0] & 7].codes : nullptr;
  };
  // Code 1, "1", "I" and "l" are left out, because a single upright stroke before a full stop may
  // be any of them and is no sure sign of an initial.
  auto initial_letter = [&](unsigned c) { return lexc_is_letter(s, c) && c != 1 && c != 49 && c != 73 && c != 108; };
  if (rec->cell_count == 1) {
    const uint16_t *t = first_text(0);
    return t != nullptr && initial_letter(t[0]) && t[1] == 46 && t[2] == 0;
  }
  if (rec->cell_count == 2) {
    const uint16_t *a = first_text(0), *b = first_text(1);
    return a != nullptr && b != nullptr && initial_letter(a[0]) && a[1] == 0 && b[0] == 46 && b[1] == 0;
  }
  return 0;
}

void line_clear_joiner_marks(PpSession *, LineRecord *rec) {
  if (rec == nullptr || rec->cell_count <= 0 || rec->cell_count >= PP_LINE_CELLS) return;
  const int last = rec->cell_count - 1;
  LexCell *cell = lexcell_at(rec, last);
  int largest = 0;
  for (int i = 0; i < cell->trial_len; ++i) {
    LexAlternative &a = cell->alt[cell->trial[i] & 7];
    a.flags &= ~0x1C0u;
    // Finds the longest non-numeric reading that is tried. If it has exactly one code and rec->cur
    // is above 3, the cell before loses its bits as well; a two-code reading such as "fi" prevents
    // that.
    if ((a.flags & LEXALT_NUMERIC) == 0 && a.code_count > largest) largest = a.code_count;
  }
  if (rec->cur > 3 && largest == 1 && last > 0) clear_joiners(lexcell_at(rec, last - 1), false);
  if (rec->cell_count == 1) clear_joiners(cell, true);
}

// Copies the last two cells afresh from the page. This undoes what was done to them since loading:
// stripped trailers, cleared joiner bits and changed trial lengths. The join steps run after it
// and so see the word's end as it was recognised.
void line_reload_last_cells(PpSession *s, LineRecord *rec) {
  if (s == nullptr || rec == nullptr || rec->cell_count <= 0 || rec->cell_count >= PP_LINE_CELLS) return;
  const int n = rec->cell_count;
  for (int k = n > 1 ? n - 2 : n - 1; k < n; ++k) {
    const LexCell *own = lexcell_of(s, rec->cells[k].entry);
    LexCell *cell = lexcell_at(rec, k);
    if (own != nullptr) std::memcpy(cell, own, sizeof *cell);
  }
  if (n == 1) clear_joiners(lexcell_at(rec, 0), true);
}

// Follows one child per code and gives -1 at the first code without a branch. An empty text
// returns the starting node unchanged.
int lex_node_descend(PpSession *, const DictSection *sec, int node, const uint16_t *codes) {
  if (sec == nullptr || codes == nullptr) return -1;
  int n = node;
  for (int i = 0; codes[i] != 0; ++i) {
    n = lex_child(sec, n, codes[i]);
    if (n < 0) return -1;
  }
  return n;
}

int lex_word_end_check(PpSession *s, LineRecord *, const DictSection *sec) {
  if (sec == nullptr) return 0;
  return lex_capital_start_check(s, sec->scratch[0], sec->scratch[1]);
}

// Returns 1 when the pair may stand. Non-letters, capitals and class 32 pass at once, and code 1
// passes only before "i". Letters of classes 128, 256 and 512 pass if they have a case twin that
// is allowed in this session; other letters fail.
int lex_capital_start_check(PpSession *s, unsigned x, unsigned y) {
  if (!lexc_is_letter(s, x)) return 1;
  if (x == 1) return y == 105 ? 1 : 0;
  if ((lexc_attr(s, x) & LEXC_UPPER) != 0) return 1;
  const int klass = lexc_class(s, x);
  if (klass == 32) return 1;
  if (klass != 512 && klass != 128 && klass != 256) return 0;
  const unsigned twin = x < PP_CODES && s->record->codes != nullptr ? s->record->codes->twin[x] : 0;
  return twin != 0 && lexc_allowed(s, twin) ? 1 : 0;
}

// Searches the dictionary in st->current. A negative result is an error, 0 means nothing found,
// and a positive one means hits whose kinds are in st->hit_flags. The special walks come first and
// may end the search; otherwise words, numbers, joins and compounds follow in that order.
int lex_search_dictionary(PpSession *s, LineEntry *e, LineRecord *rec, int f, int flags, int credit, int limit) {
  LexState *st = lex_state(s);
  if (st == nullptr || rec == nullptr) return -1;
  PpSessionRecord *r = s->record;
  if (st->current < 0 || st->current >= r->dictionary_count || st->current >= LEX_SLOTS) {
    pp_error(0xA221);
    st->current = 0;
    return -1;
  }
  st->credit = credit;
  st->stats_switch = credit;  // the caller's credit also asks for the number statistics
  st->hit_flags = 0;
  rec->search_first_cell = f;
  // With LEXS_LOADED the caller has already put the cells in the record, so neither the loading
  // nor the test for an initial is repeated. The bounds test below then becomes the first one for
  // that path.
  if ((flags & LEXS_LOADED) == 0) {
    const int read = line_read_lexcells(s, rec, f, flags);
    if (read <= 0) return read;
    if (line_is_initial(s, rec)) return 0;
  }
  if (!word_fits(rec, f)) return 0;
  const bool trusted = !fallback(s);
  const int options = lex_option_bits(s);
  bool done = false;  // a mode settled the hits: go to the end
  // Identifier and direct walks.
  if (trusted && (options & 0x06) != 0) {
    // A result of 0 counts as a word here and settles the search. In the direct walk below, 0
    // falls through to the other modes instead. For both, -2 ends the search with no hits.
    const int h = lex_plain_walk_ident(s, rec, f);
    if (h == -2) {
      st->hit_flags = 0;
      return 0;
    }
    if (h < 0) return h;
    st->hit_flags |= LEXH_WORD;
    done = true;
  } else if (trusted && (options & 0x10) != 0) {
    const int h = lex_plain_walk_direct(s, rec, f);
    if (h == -2) {
      st->hit_flags = 0;
      return 0;
    }
    if (h < 0) return h;
    if (h > 0) {
      st->hit_flags |= LEXH_WORD;
      done = true;
    }
  }
  if (!done) {
    if (trusted && (flags & LEXS_PLAIN_FIRST) != 0) {
      const int h = lex_plain_walk(s, rec, f, 0);
      if (h == -2) {
        st->hit_flags = 0;
        return 0;
      }
      if (h < 0) return h;
      if (h > 0) st->hit_flags |= LEXH_WORD;
    }
    // The marks are cleared only when none of the three mode bits in 0x1900 is set. This must
    // happen before the walks, which read the same working cells.
    if ((flags & 0x1900) == 0) line_clear_joiner_marks(s, rec);
    if (trusted && (flags & LEXS_JOIN_NEXT) != 0) {
      line_reload_last_cells(s, rec);
      if (word_join_prepare(s, e, rec) == 0) return 0;
    }
    if (trusted && (flags & (LEXS_MASK_WALK | LEXS_JOIN_NEXT)) != 0) {
      // The mask walk and the link walk below return their own result directly, so the flush and
      // the crediting at the end are not reached from them.
      const int h = lex_mask_walk(s, rec, f, limit);
      if (h == -2) {
        st->hit_flags = 0;
        return 0;
      }
      if (h <= 0) return h;
      st->hit_flags |= LEXH_WORD;
      return h;
    }
    if (trusted && (flags & LEXS_LINK_WALK) != 0) {
      const int h = lex_link_walk(s, rec, f);
      if (h == -2) {
        st->hit_flags = 0;
        return 0;
      }
      if (h <= 0) return h;
      st->hit_flags |= LEXH_WORD;
      return h;
    }
    // Regular search.
    if (st->hit_flags == 0 && trusted) {
      const int h = lex_walk_by_type(s, rec, f);
      // Here -2 counts as a hit, unlike in the special walks above, where it clears the hits and
      // returns 0. Other negative values are still errors.
      if (h == -2 || h > 0) st->hit_flags |= LEXH_WORD;
      else if (h < 0) return h;
      // The plain walk is the second attempt when the typed walk found no word. With
      // LEXS_PLAIN_FIRST it has already run above and is not repeated.
      if ((flags & LEXS_PLAIN_FIRST) == 0 && (st->hit_flags & LEXH_WORD) == 0) {
        const int p = lex_plain_walk(s, rec, f, 0);
        if (p == -2 || p > 0) st->hit_flags |= LEXH_WORD;
        else if (p < 0) return p;
      }
    }
    // Numbers do not depend on the dictionary, so they are read once, with the last one. This also
    // happens after a word hit and under the fallback lexicon.
    if (st->current == r->dictionary_count - 1) {
      const int n = lex_number_reading(s, e, rec, f);
      if (n < 0) return n;
      if (n > 0) st->hit_flags |= LEXH_NUMBER;
    }
    if ((flags & LEXS_NO_LINE_JOIN) == 0 && trusted) {
      line_reload_last_cells(s, rec);
      // The join search may change the cell count. A successful join keeps the new value for the
      // steps that follow; without one the saved count is restored, so that the compound search
      // sees the word as loaded.
      const int count = rec->cell_count;
      const int j = word_join_search(s, e, rec, f);
      if (j < 0) return 0;
      if (j > 0) {
        if (e != nullptr) {
          e->layout_flags |= 0x40000;
          e->decision_flags |= 0x120000;
        }
        st->hit_flags |= LEXH_JOINED;
      } else {
        rec->cell_count = count;
      }
    }
    // Compounds are the last resort, tried only when no word, number or join was found, and then
    // only for the two listed languages or on request.
    if (st->hit_flags == 0 && (flags & LEXS_PLAIN_FIRST) == 0 &&
        (r->language == 30 || r->language == 38 || (flags & LEXS_COMPOUND) != 0)) {
      const int c = word_compound_search(s, e, rec, f, 0x800, flags & LEXS_FLUSH);
      if (c < 0) return c;
      if (c > 0) st->hit_flags |= LEXH_COMPOUND;
      else st->hit_flags = 0;
    }
  }
  if (st->hit_flags == 0) return 0;
  // Hits are flushed before they are credited, so a failed flush returns -1 with no credit given.
  if ((flags & LEXS_FLUSH) != 0 && wordstore_flush_to(s, e) < 0) return -1;
  if (credit != 0) lex_credit_hits(s, e, rec);
  return 1;
}

int lex_search_dictionary_call(PpSession *s, LineEntry *e, LineRecord *rec, int f, int flags, int credit, int limit) {
  return lex_search_dictionary(s, e, rec, f, flags, credit, limit);
}

// Adds up the results over the dictionaries, so returns of 1, 0 and 1 give 2. The first negative
// result stops the loop and is passed on. st->current is back at 0 on every way out after the loop
// has begun.
int lex_search_line(PpSession *s, LineEntry *e, LineRecord *rec, int f, int flags, int credit, int limit) {
  LexState *st = lex_state(s);
  if (s == nullptr || s->record == nullptr || rec == nullptr) return -1;
  if (st == nullptr || s->record->dictionary_count <= 0) return 0;
  const int count = rec->cell_count;
  const int dictionaries = s->record->dictionary_count < LEX_SLOTS ? s->record->dictionary_count : LEX_SLOTS;
  int sum = 0, last = 0;
  for (int d = 0; d < dictionaries; ++d) {
    st->current = d;
    line_clear_split_marks(s, rec);
    // The word store is emptied before each dictionary, so found words outlast the next round only
    // if the search flushed them to the entry.
    wordstore_clear(s);
    last = lex_search_dictionary(s, e, rec, f, flags, credit, limit);
    if (last < 0) {
      rec->cell_count = count;
      st->current = 0;
      return last;
    }
    // A failed load sets the count to 0 and a join may alter it, so it is restored before the next
    // dictionary reads the same word.
    rec->cell_count = count;
    sum += last;
  }
  st->current = 0;
  WordDictionary &d0 = st->slots[0];
  // Applies only with a single dictionary, so `last` and hit_flags both describe that one search.
  // A number hit also allows the second search. A non-null fold_saved marks a swap already in
  // progress and prevents another.
  if ((last == 0 || (st->hit_flags & LEXH_NUMBER) != 0) && d0.cyrillic_option != 0 && dictionaries == 1 &&
      d0.fold_saved == nullptr && d0.fold_alternative != nullptr) {
    d0.fold_saved = d0.fold_primary;
    d0.fold_primary = d0.fold_alternative;
    const int again = lex_search_dictionary(s, e, rec, f, flags, credit, limit);
    rec->cell_count = count;
    // The primary fold is put back before the result is examined, so an error return cannot leave
    // the alternative fold in place.
    d0.fold_primary = d0.fold_saved;
    d0.fold_saved = nullptr;
    if (again > 0) sum += again;
    else if (again < 0) return again;
  }
  return sum;
}

// Writes each cell's first tried reading into its text and returns how many cells had none. Cells
// without an entry are skipped: they keep their text and are not counted.
int line_load_best(PpSession *s, LineRecord *rec) {
  if (s == nullptr || rec == nullptr) return 0;
  rec->line_flags &= ~0x4000000u;
  int empty = 0;
  const int n = rec->cell_count < PP_LINE_CELLS ? rec->cell_count : PP_LINE_CELLS;
  for (int k = 0; k < n; ++k) {
    LineCell &c = rec->cells[k];
    if (c.entry == PP_NO_ENTRY) continue;
    const LexCell *cell = lexcell_of(s, c.entry);
    if (cell != nullptr && cell->trial_len > 0) {
      const int a = cell->trial[0] & 7;
      std::memcpy(c.text, cell->alt[a].codes, sizeof cell->alt[a].codes);
      c.text[LEX_ALT_CODES] = 0;
      c.chosen_alternative = static_cast<uint16_t>(a);
      // The alternative's flag moves up one bit into the line's flags. It is or-ed in, so one such
      // cell is enough to mark the line.
      rec->line_flags |= (cell->alt[a].flags & LEXALT_AT) << 1;
    } else {
      c.text[0] = 0;
      c.chosen_alternative = 0;
      ++empty;
    }
  }
  return empty;
}

// Turns a found spelling into cell texts. The low three bits of each choice byte name the
// alternative and the upper five the variant: 26 is alternative 2, variant 3. Texts come from the
// working cells, so stripped trailers stay off.
void line_apply_choice_bytes(PpSession *s, int value, LineRecord *rec, const uint8_t *choice, int count,
                             int *out_flag) {
  LexState *st = lex_state(s);
  if (rec == nullptr || choice == nullptr) return;
  if (st != nullptr) st->choice_value = value;
  int flag = 0;
  for (int k = 0; k < count && k < PP_LINE_CELLS; ++k) {
    LexCell *cell = lexcell_at(rec, k);
    const int a = choice[k] & 7;
    rec->cells[k].chosen_alternative = static_cast<uint16_t>(a);
    std::memcpy(rec->cells[k].text, cell->alt[a].codes, sizeof cell->alt[a].codes);
    rec->cells[k].text[LEX_ALT_CODES] = 0;
    if (st != nullptr) {
      st->variant_number[k] = static_cast<uint16_t>(choice[k] >> 3);
      st->search_mark[k] = 0;
    }
    // Collects the same-text mark over all applied cells, so out_flag is nonzero when at least one
    // of them has it.
    flag |= static_cast<int>(cell->flags & LEXCELL_SAME_TEXT);
  }
  if (out_flag != nullptr) *out_flag = flag;
}

// Sets bit 0x20 unless some cell's decision has 1, 2, 7 or 8 in its low four bits. A line without
// cells gets the bit. Once set, it is not withdrawn here.
void line_flag_plain(LineEntry *e, LineRecord *rec) {
  if (e == nullptr || rec == nullptr || (e->layout_flags & 0x20) != 0) return;
  const int n = rec->cell_count < PP_LINE_CELLS ? rec->cell_count : PP_LINE_CELLS;
  for (int k = 0; k < n; ++k) {
    const int kind = static_cast<int>(rec->cells[k].decision & 0xF);
    if (kind == 1 || kind == 2 || kind == 7 || kind == 8) return;
  }
  e->layout_flags |= 0x20;
}

// Reads the working copy in the line cell. An alternative beyond the filled ones gives 0, the same
// as one with no flags set.
uint32_t lexcell_alternative_flags(const LineCell *c, int alternative) {
  if (c == nullptr || alternative < 0 || alternative >= LEX_CELL_ALTERNATIVES) return 0;
  const auto *cell = reinterpret_cast<const LexCell *>(c->lexcell);
  if (alternative >= cell->count) return 0;
  return cell->alt[alternative].flags;
}

}  // extern "C"
