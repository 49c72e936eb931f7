/*
 * lex_walk.cpp: the typed dictionary walk and the plain walks.
 *
 *   lex_walk_variant, lex_walk_by_type, lex_walk_take_step, lex_walk_word, lex_word_start,
 *   lex_walk_next_cell, lex_walk_alternative, lex_continue_start, lex_descend, lex_break_code,
 *   lex_match_*, lex_find_break, lex_find_hyphen_break, lex_find_apostrophe_break, lex_descend_open,
 *   lex_end_at_empty, lex_end_with_trailer, lex_end_possessive, lex_is_possessive_tail,
 *   lex_rest_is_trailer, lex_cell_take_trailer, lex_first_letter, lex_record_word,
 *   lex_choice_byte, lex_plain_walk, lex_plain_walk_direct, lex_plain_walk_ident,
 *   lex_descent_walk, lex_descent_step, lex_plain_start, lex_plain_step, lex_plain_continue,
 *   lex_record_ident
 *
 * Notes
 *  1. The walk follows the automaton cell by cell: every alternative of a cell in trial order,
 *     every spelling of an alternative, each continuing the node reached by the cells before.
 *     A node that ends a word at a break code (an apostrophe, hyphen or slash by the variant)
 *     lets a new word start at the next cell; at most three new words on one path.
 *  2. Matchers handle a joining code that the automaton does not hold: the break searches walk
 *     the codes to the first code without a child and look at the node they stopped on; a lone
 *     joining code ends the word on the section's scratch node, which is written as a synthetic
 *     word end (0x802D hyphen, 0x802F slash, 0x8027 apostrophe) with an empty child list.
 *  3. A reading is recorded when the sentinel cell (whose only alternative is empty) is reached
 *     on a word end, or when the rest of the word is trailing punctuation; its choice bytes name
 *     per cell the alternative and the spelling used.
 *  4. The walks read node words only through lex_node_word and lex_child, which stay inside the
 *     section and its two spare words.
 *  5. A walk takes at most kWalkSteps steps, a step being a cell stepped into or a spelling of
 *     a reading tried. Paths and spellings multiply: on a page of upright strokes every cell read
 *     as l, I, 1, | and their like, with many spellings each, and the walk over one word
 *     ran for many minutes. Past the limit the walk descends no further and answers the readings
 *     recorded so far. The words of the bench pages take 9,000 steps at most.
 */
#include "engine/lexicon/lex_walk.h"

#include <cstdlib>
#include <cstring>

#include "engine/lexicon/lex_codes.h"
#include "engine/lexicon/lex_load.h"
#include "engine/lexicon/lex_spell.h"
#include "engine/postproc/line_text.h"
#include "engine/postproc/pp_lines.h"

namespace {

// Codes one spelling may fill. lex_record_ident copies LEX_ALT_CODES codes out of a buffer of this
// size, so it must not drop below that number.
constexpr int kSpellRoom = 24;

// Steps one walk may take (note 5).
constexpr uint32_t kWalkSteps = 1u << 16;

LexState *state(PpSession *s) { return lex_state(s); }

// The index of the sentinel cell, one past the last cell of the word. The walks may step into it,
// while the loops that write choice bytes stop before it.
int end_index(const LineRecord *rec) { return rec->cell_count; }

LexWalkVariant variant_of(PpSession *s) {
  // With no current dictionary the type counts as 0, which lex_walk_variant answers with its
  // default row.
  const WordDictionary *d = lex_current(s);
  return lex_walk_variant(d != nullptr ? d->type : 0);
}

// A two-letter word the lists hold only capitalised is nearly always an abbreviation written in
// capitals ("OT"): a reading of just two small letters ("ot" for "or") is not it. A mark beside
// the letters, or a capital, leaves the word to the case rules.
bool small_two_letters(PpSession *s, LineRecord *rec, int n) {
  // Counts letters over the current alternatives of the first n cells, so two one-letter cells and
  // one two-letter cell are judged alike. "ot" reaches 2 and answers true; "Ot" leaves at the
  // capital, "oth" at the third letter. The alternative's own codes are read, not the spelling in
  // use.
  int letters = 0;
  for (int k = 0; k < n; ++k) {
    const LexAlternative *a = lexcell_current(lexcell_at(rec, k));
    if (a == nullptr) continue;
    for (int i = 0; i < a->code_count && i < LEX_ALT_CODES && a->codes[i] != 0; ++i) {
      // Code 1, the stroke that may be an I, is no small letter.
      if (a->codes[i] == 1 || !lexc_is_letter(s, a->codes[i])) return false;
      ++letters;
      if ((lexc_attr(s, a->codes[i]) & LEXC_UPPER) != 0) return false;
      if (letters > 2) return false;
    }
  }
  return letters == 2;
}

// A missing alternative counts as empty, so callers can pass the answer of lexcell_current
// straight in and read the flags only after this test.
bool empty_alt(const LexAlternative *a) { return a == nullptr || a->code_count == 0 || a->folded[0] == 0; }

// Needs room for two words from index bound on: the synthetic word end, then the zero that forms
// its empty child list. A section has one such node, so each write replaces the ending an earlier
// matcher left there.
void write_scratch(DictSection *sec, uint16_t word) {
  if (sec == nullptr || sec->words == nullptr) return;
  sec->words[sec->bound] = word;
  sec->words[sec->bound + 1] = 0;
}

// The new word of a matcher (note 2): from the first code f of the rest. `at` is the position of
// the rest in the alternative's codes; scratch: whether the new section's scratch fields are set.
int new_word(PpSession *s, DictSection **sec, const uint16_t *rest, int at, int *out, LexAlternative *a,
             bool scratch) {
  // The latch, the restart depth, the spelling counter and the caller's section and node change
  // only once the whole rest has been descended, so a failed try leaves the path as it was.
  LexState *st = state(s);
  if (st->break_latch != 0 || rest[0] == 0) return 0;
  DictSection *next = lex_section_of(s, rest[0]);
  if (next == nullptr) return 0;
  // The section already stands for rest[0], so the descent begins at its root, node 0, with the
  // code after it.
  const int node = lex_descend(s, next, 0, rest + 1);
  if (node < 0) return 0;
  // Matchers step the counter on success only; lex_word_start and lex_continue_start step it when
  // a matcher fails. Stepping it twice would skip a spelling, and not at all would try the same
  // one again.
  ++a->counter;
  if (scratch) {
    next->scratch[0] = at >= 0 && at < LEX_ALT_CODES ? a->codes[at] : rest[0];
    next->scratch[1] = rest[0];
  }
  ++st->break_latch;
  ++st->restart_depth;
  *sec = next;
  *out = node;
  return 1;
}

// Two outcomes are possible after the break: a lone slash ends the word on the scratch node, and
// any other rest starts a new word where the variant joins compounds. Unlike the lone hyphen and
// apostrophe, a lone slash neither tests nor sets the latch and adds nothing to the restart depth.
int match_slash_at(PpSession *s, DictSection **sec, int n, const uint16_t *codes, int offset, int *out,
                   LexAlternative *a) {
  int c = 0;
  if (lex_find_break(s, *sec, n, codes, &c) != 1) return 0;
  const uint16_t *rest = codes + c;
  if (rest[0] == 47 && rest[1] == 0) {
    write_scratch(*sec, 0x802F);
    *out = (*sec)->bound;
    ++a->counter;
    return 1;
  }
  if (!variant_of(s).compound_joins) return 0;
  return new_word(s, sec, rest, offset + c, out, a, true);
}

// With the codes "e-" and n on the node reached by "th", the search follows the "e", stops at the
// hyphen with c = 1 and needs that node to end a word. The rest is then a lone hyphen, and the
// path goes on from the scratch node.
int match_hyphen_at(PpSession *s, DictSection **sec, int n, const uint16_t *codes, int offset, int *out,
                    LexAlternative *a) {
  LexState *st = state(s);
  int c = 0;
  if (lex_find_hyphen_break(s, *sec, n, codes, &c) != 1) return 0;
  const uint16_t *rest = codes + c;
  if (rest[0] == 45 && rest[1] == 0) {
    // The latch stays set while the walk enters the next cell, and lex_walk_alternative clears it
    // after each continuation. Until then another lone hyphen or apostrophe, or a new word begun
    // by a matcher, is refused.
    if (st->break_latch != 0) return 0;
    st->break_latch = 1;
    ++st->restart_depth;
    write_scratch(*sec, 0x802D);
    *out = (*sec)->bound;
    ++a->counter;
    return 1;
  }
  if (!variant_of(s).compound_joins) return 0;
  return new_word(s, sec, rest, offset + c, out, a, true);
}

int match_apostrophe_at(PpSession *s, DictSection **sec, int n, const uint16_t *codes, int offset, int *out,
                        LexAlternative *a) {
  LexState *st = state(s);
  int c = 0;
  // Form 2 expects the apostrophe in the automaton: the path stands on a word end with code 39 and
  // the remaining codes begin the next word. The other forms look for the first code without a
  // child, which may be the apostrophe itself.
  if (variant_of(s).apostrophe_form == 2) {
    if (lex_find_apostrophe_break(s, *sec, n, codes, &c) != 1) return 0;
    return new_word(s, sec, codes + c, offset + c, out, a, true);
  }
  if (lex_find_break(s, *sec, n, codes, &c) != 1) return 0;
  const uint16_t *rest = codes + c;
  if (rest[0] == 39 && rest[1] == 0) {
    if (st->break_latch != 0) return 0;
    st->break_latch = 1;
    ++st->restart_depth;
    write_scratch(*sec, 0x8027);
    *out = (*sec)->bound;
    ++a->counter;
    return 1;
  }
  // No compound_joins test guards this new word, and the scratch fields of its section keep the
  // values they had.
  return new_word(s, sec, rest, offset + c, out, a, false);
}

// Stays in the same section and leaves the latch and the depth alone, because the path only stops
// early at the node where code 27 stands.
int match_open_end_at(PpSession *s, DictSection **sec, int n, const uint16_t *codes, int *out, LexAlternative *a) {
  const int node = lex_descend_open(s, *sec, n, codes);
  if (node < 0) return 0;
  *out = node;
  ++a->counter;
  return 1;
}

// The start matchers of a variant after a failed descent from the root.
int start_matchers(PpSession *s, const LexWalkVariant &v, DictSection **sec, const uint16_t *codes, int offset,
                   int *out, LexAlternative *a) {
  // The first flag test that fits decides: when its matcher fails, no other matcher is tried for
  // this spelling. All of them begin at node 0 of the section, and offset tells where the codes
  // lie within the alternative, so that new_word can find the code as written.
  const uint32_t f = a->flags;
  if (v.start_matchers == 'A') {
    if ((f & LEXALT_HYPHEN) != 0) {
      if ((f & LEXALT_ENDS_HYPHEN) != 0) return match_open_end_at(s, sec, 0, codes, out, a);
      return 0;
    }
    if ((f & LEXALT_ENDS_HYPHEN) != 0) {
      if ((f & LEXALT_SLASH) != 0) return match_slash_at(s, sec, 0, codes, offset, out, a);
      return match_open_end_at(s, sec, 0, codes, out, a);
    }
    return 0;
  }
  if (v.start_matchers == 'B') {
    if ((f & LEXALT_SLASH) != 0) return match_slash_at(s, sec, 0, codes, offset, out, a);
    if ((f & LEXALT_ENDS_HYPHEN) != 0) return match_open_end_at(s, sec, 0, codes, out, a);
    if ((f & LEXALT_APOSTROPHE) != 0) return match_apostrophe_at(s, sec, 0, codes, offset, out, a);
  }
  return 0;
}

// Word ends that record the word: counting of refused words by variant.
int count_recorded(PpSession *s, int recorded, int *hits) {
  // Negative answers are errors and pass through. A refused word (0) still counts as a hit where
  // the variant asks for it, which keeps the caller from trying other endings; a positive hit
  // count therefore does not prove that a reading was stored.
  if (recorded < 0) return recorded;
  if (recorded > 0 || variant_of(s).refused_count) {
    ++*hits;
    return 1;
  }
  return 0;
}

// Reads the number a text writes, as the check-key test needs it: leading spaces and a sign,
// then digits up to the first other character (64-bit).
long long read_number(const char *text) {
  while (*text == ' ') ++text;
  // Text without digits reads as 0, and a letter among the digits ends the number there.
  return std::strtoll(text, nullptr, 10);
}

DictSection *plain_start(PpSession *s, LexAlternative *a, int, int *node) { return lex_plain_start(s, a, node); }
// lex_plain_continue takes its starting node from the variable it also answers in, so n is put
// there before each call.
DictSection *plain_next(PpSession *s, DictSection *sec, LexAlternative *a, int n, int *out) {
  *out = n;
  return lex_plain_continue(s, sec, a, out);
}

// The plain walk from a cell with the given record.
int plain_walk(PpSession *s, LineRecord *rec, int cell, bool skip_opening,
               int (*record)(PpSession *, LineRecord *, DictSection *, unsigned)) {
  if (s == nullptr || rec == nullptr || lex_state(s) == nullptr) return 0;
  const LexDescent plain{record, plain_start, plain_next, nullptr, 0};
  return lex_descent_walk(s, &plain, rec, cell, skip_opening ? 1 : 0);
}

}  // namespace

extern "C" {

// A pure table: types in one row walk alike, and a type not listed, 0 included, gets the default
// row. The letter selects the branch of start_matchers; the row of type 4 has none, so there a
// spelling that fails from the root is simply dropped.
LexWalkVariant lex_walk_variant(int type) {
  LexWalkVariant v{};
  switch (type) {
    case 1: case 6: v = {1, 1, 1, 0, 1, 1, 'A', 0}; break;
    case 2: case 7: case 8: case 10: case 15: case 19: case 20: case 29: case 30: case 31: case 32: case 33: case 34:
    case 36: case 38: case 41:
      v = {2, 1, 1, 0, 0, 0, 'A', 1};
      break;
    case 3: case 43: case 44: v = {3, 1, 0, 1, 2, 1, 'B', 0}; break;
    case 4: v = {4, 1, 1, 0, 0, 0, 0, 1}; break;
    case 5: v = {5, 1, 0, 1, 2, 0, 'A', 0}; break;
    case 11: case 12: v = {11, 1, 1, 0, 0, 0, 'A', 0}; break;
    default: v = {0, 0, 0, 0, 0, 1, 'A', 0}; break;
  }
  return v;
}

// Bits 0-2 hold the alternative, bits 3-7 the spelling. The counter is already one past the
// spelling in use, so (u + 31) % 32 takes one off: alternative 2 with counter 3 gives 2 | 2 << 3 =
// 18. Counters 0 and 1 both give spelling 0, and counter 33 wraps to 0 as well.
uint8_t lex_choice_byte(LexCell *cell) {
  if (cell == nullptr) return 0;
  const int index = lexcell_current_index(cell);
  const LexAlternative *a = lexcell_current(cell);
  const unsigned u = a != nullptr ? (a->counter & 0xFF) : 0;
  return static_cast<uint8_t>((index & 7) | (u != 0 ? ((u + 31) % 32) << 3 : 0));
}

// Finds where the word begins inside a cell that also holds a leading mark: "(a" answers 1. A
// single code, a digit before the first letter, or no letter at all answers 0, so the word then
// starts at the first code.
int lex_first_letter(PpSession *s, const uint16_t *codes) {
  if (codes == nullptr || codes[0] == 0 || codes[1] == 0) return 0;
  for (int i = 0; codes[i] != 0 && i < LEX_ALT_CODES; ++i) {
    if (lexc_is_digit(s, codes[i])) return 0;
    if (lexc_is_letter(s, codes[i])) return i;
  }
  return 0;
}

// Refuses to pass a word end with code 39, or to follow a hyphen out of any word end, even where
// the automaton has a child for it; those joins are left to the matchers. A hyphen at a node that
// ends no word is followed like any other code. The last node reached is not tested, and empty
// codes answer n itself.
int lex_descend(PpSession *, const DictSection *sec, int n, const uint16_t *codes) {
  if (sec == nullptr || codes == nullptr) return -1;
  for (int i = 0; codes[i] != 0; ++i) {
    const uint16_t w = lex_node_word(sec, n);
    if (lex_node_is_end(w) && (lex_node_code(w) == 39 || codes[i] == 45)) return -1;
    n = lex_child(sec, n, codes[i]);
    if (n < 0) return -1;
  }
  return n;
}

unsigned lex_break_code(PpSession *s, uint16_t w) {
  if (!lex_node_is_end(w)) return 0;
  const unsigned c = lex_node_code(w);
  if (c == 45 || c == 47) return c;
  if (c == 39 && variant_of(s).break39) return c;
  return 0;
}

// Counts the codes matched before the first one without a child. When every code has a child the
// answer is 0, since nothing is left to begin a new word or to be a lone joining code.
int lex_find_break(PpSession *s, const DictSection *sec, int n, const uint16_t *codes, int *count) {
  int i = 0;
  for (; codes[i] != 0; ++i) {
    const int child = lex_child(sec, n, codes[i]);
    if (child < 0) {
      *count = i;
      const uint16_t w = lex_node_word(sec, n);
      return lex_node_is_end(w) && lexc_is_letter(s, lex_node_code(w)) ? 1 : 0;
    }
    n = child;
  }
  *count = i;
  return 0;
}

int lex_find_hyphen_break(PpSession *, const DictSection *sec, int n, const uint16_t *codes, int *count) {
  int i = 0;
  for (; codes[i] != 0; ++i) {
    // Tested before the child lookup, so the search stops at the first hyphen even where the
    // automaton could follow it.
    if (codes[i] == 45) {
      *count = i;
      return lex_node_is_end(lex_node_word(sec, n)) ? 1 : 0;
    }
    const int child = lex_child(sec, n, codes[i]);
    if (child < 0) {
      *count = i;
      return 0;
    }
    n = child;
  }
  *count = i;
  return 0;
}

int lex_find_apostrophe_break(PpSession *, const DictSection *sec, int n, const uint16_t *codes, int *count) {
  int i = 0;
  while (codes[i] != 0) {
    const uint16_t w = lex_node_word(sec, n);
    // The starting node is tested too, so a path already standing on such a word end answers with
    // a count of 0.
    if (lex_node_is_end(w) && lex_node_code(w) == 39) {
      *count = i;
      return 1;
    }
    const int child = lex_child(sec, n, codes[i]);
    if (child < 0) {
      *count = i;
      return 0;
    }
    n = child;
    ++i;
  }
  *count = i;
  return 0;
}

// Answers the node before the first code 27. Codes that all match but hold no 27 answer -1,
// because then there is no open end.
int lex_descend_open(PpSession *, const DictSection *sec, int n, const uint16_t *codes) {
  for (int i = 0; codes[i] != 0; ++i) {
    if (codes[i] == 27) return n;
    n = lex_child(sec, n, codes[i]);
    if (n < 0) return -1;
  }
  return -1;
}

// The lex_match_ functions pass offset 0 because codes holds the spelling from its first code. On
// failure the caller's section and node are untouched and the counter is not advanced.
int lex_match_slash(PpSession *s, DictSection **sec, int n, const uint16_t *codes, int *out, LexAlternative *a) {
  if (sec == nullptr || *sec == nullptr || codes == nullptr || out == nullptr || a == nullptr) return 0;
  return match_slash_at(s, sec, n, codes, 0, out, a);
}

int lex_match_hyphen(PpSession *s, DictSection **sec, int n, const uint16_t *codes, int *out, LexAlternative *a) {
  if (sec == nullptr || *sec == nullptr || codes == nullptr || out == nullptr || a == nullptr) return 0;
  return match_hyphen_at(s, sec, n, codes, 0, out, a);
}

int lex_match_apostrophe(PpSession *s, DictSection **sec, int n, const uint16_t *codes, int *out,
                         LexAlternative *a) {
  if (sec == nullptr || *sec == nullptr || codes == nullptr || out == nullptr || a == nullptr) return 0;
  return match_apostrophe_at(s, sec, n, codes, 0, out, a);
}

int lex_match_open_end(PpSession *s, DictSection **sec, int n, const uint16_t *codes, int *out,
                       LexAlternative *a) {
  if (sec == nullptr || *sec == nullptr || codes == nullptr || out == nullptr || a == nullptr) return 0;
  return match_open_end_at(s, sec, n, codes, out, a);
}

int lex_record_word(PpSession *s, LineRecord *rec, DictSection *sec, unsigned mark) {
  LexState *st = state(s);
  const WordDictionary *d = lex_current(s);
  if (st == nullptr || d == nullptr || rec == nullptr) return -1;
  // The word-end check is left out only when the dictionary's flag is set and the walk has got
  // beyond cell 3; shorter words are checked in either case.
  if ((mark & LEX_MARK_CHECK) != 0 && (d->flag == 0 || rec->cur <= 3) && lex_word_end_check(s, rec, sec) == 0)
    return 0;
  const int n = end_index(rec);
  if ((mark & LEX_MARK_CHECK) != 0 && small_two_letters(s, rec, n)) return 0;
  // The choice bytes come from the trial positions and counters the walk has set at this moment,
  // so a reading has to be recorded before the walk moves on to another alternative.
  for (int k = 0; k < n; ++k) st->choice[k] = lex_choice_byte(lexcell_at(rec, k));
  const int r = wordstore_add(s, st->choice, n, st->current + 0x80);
  return r < 0 ? r : 1;
}

// Accepts a code 39, "s" or "S" alone or followed by closing punctuation only. The node before has
// already consumed the word up to its ending, so just this tail is left to judge.
int lex_is_possessive_tail(PpSession *s, const uint16_t *codes) {
  if (codes == nullptr || (codes[0] != 39 && codes[0] != 's' && codes[0] != 'S')) return 0;
  for (int i = 1; codes[i] != 0; ++i)
    if (!lexc_is_closing_punct(s, codes[i])) return 0;
  return 1;
}

// Moves the cell to its first fitting alternative in trial order. Counter 1 makes lex_choice_byte
// write spelling 0 for it.
int lex_cell_take_trailer(PpSession *, LineRecord *rec) {
  LexCell *cell = lexcell_at(rec, rec->cur);
  if (cell == nullptr) return 0;
  for (int pos = 0; pos < cell->trial_len; ++pos) {
    LexAlternative &a = cell->alt[cell->trial[pos] & 7];
    if (empty_alt(&a) || (a.flags & LEXALT_TRAILING) != 0) {
      a.counter = 1;
      cell->trial_pos = static_cast<uint16_t>(pos);
      return 1;
    }
  }
  return 0;
}

// Looks at the cells from cur up to, but not including, the sentinel; with none left it answers 1.
// The cells it passed keep their new trial positions and counters even when a later one fails,
// which does no harm as the walk sets both again on entering a cell.
int lex_rest_is_trailer(PpSession *s, LineRecord *rec) {
  const int saved = rec->cur;
  int ok = 1;
  for (int k = saved; k < end_index(rec) && ok; ++k) {
    rec->cur = static_cast<int16_t>(k);
    ok = lex_cell_take_trailer(s, rec);
  }
  rec->cur = static_cast<int16_t>(saved);
  return ok;
}

// The top two bits of the node word go along as the mark that lex_record_word tests. An answer of
// 0 lets the caller try the other endings.
int lex_end_at_empty(PpSession *s, LineRecord *rec, int cell, uint16_t w, DictSection *sec, int *hits) {
  LexAlternative *a = lexcell_current(lexcell_at(rec, cell));
  if (!empty_alt(a) || !lex_node_is_end(w)) return 0;
  return count_recorded(s, lex_record_word(s, rec, sec, w & 0xC000u), hits);
}

int lex_end_with_trailer(PpSession *s, LineRecord *rec, int cell, uint16_t w, DictSection *sec, int *hits) {
  LexState *st = state(s);
  LexAlternative *a = lexcell_current(lexcell_at(rec, cell));
  if (empty_alt(a) || !lex_node_is_end(w) || (a->flags & LEXALT_TRAILING) == 0) return 0;
  if (rec->cur == st->end_copy + 1) return 0;  // the sentinel
  // cur already points past this cell, so only the cells after it are moved to their trailers and
  // the trial position of this one stays.
  if (!lex_rest_is_trailer(s, rec)) return 0;
  a->counter = 1;
  // Done before the recording, so the changed flags stay on the alternative even when the word is
  // refused.
  if ((a->flags & LEXALT_TRAILING) == LEXALT_CLOSING) a->flags = (a->flags & ~LEXALT_TRAILING) | LEXALT_TRAILER_USED;
  const int r = lex_record_word(s, rec, sec, w & 0xC000u);
  if (r > 0) {
    ++*hits;
    return 1;
  }
  return r;
}

// The cell must hold nothing but the tail. With an "s" after a word end at an apostrophe, the word
// is recorded if each later cell before the sentinel can be empty or trailing.
int lex_end_possessive(PpSession *s, LineRecord *rec, int cell, uint16_t w, DictSection *sec, int *hits) {
  LexAlternative *a = lexcell_current(lexcell_at(rec, cell));
  if (empty_alt(a) || !lex_node_is_end(w) || !lex_is_possessive_tail(s, a->codes)) return 0;
  if (!lex_rest_is_trailer(s, rec)) return 0;
  a->counter = 1;
  return count_recorded(s, lex_record_word(s, rec, sec, w & 0xC000u), hits);
}

// Works as a generator: the caller sets the counter to 0 and calls again until null comes back,
// and each call goes on from the spelling after the last one that fitted. Null means that the
// spellings or the steps of the walk have run out.
DictSection *lex_word_start(PpSession *s, LexAlternative *a, int *node) {
  if (a == nullptr || node == nullptr) return nullptr;
  const LexWalkVariant v = variant_of(s);
  uint16_t spelled[kSpellRoom];
  while (a->counter < a->spelling_count && lex_walk_take_step(s)) {
    lexalt_spell(s, spelled, a);
    // The index is found in the alternative's codes but used on the spelling, so it relies on both
    // having the leading marks at the same positions.
    const int i = lex_first_letter(s, a->codes);
    DictSection *sec = lex_section_of(s, spelled[i]);
    if (sec == nullptr || spelled[i] == 0) {
      ++a->counter;
      continue;
    }
    sec->scratch[0] = a->codes[i];
    sec->scratch[1] = spelled[i];
    const int n = lex_descend(s, sec, 0, spelled + i + 1);
    if (n >= 0) {
      ++a->counter;
      *node = n;
      return sec;
    }
    int out = 0;
    if (start_matchers(s, v, &sec, spelled + i + 1, i + 1, &out, a)) {
      *node = out;
      return sec;
    }
    ++a->counter;
  }
  return nullptr;
}

// A generator like lex_word_start, but node is read as well as written: it enters as the node to
// continue from. A null section asks for a new word at this cell, which must begin at the first
// code and gets no matchers.
DictSection *lex_continue_start(PpSession *s, DictSection *sec, LexAlternative *a, int *node) {
  if (a == nullptr || node == nullptr) return nullptr;
  const LexWalkVariant v = variant_of(s);
  const int n0 = *node;
  uint16_t spelled[kSpellRoom];
  while (a->counter < a->spelling_count && lex_walk_take_step(s)) {
    lexalt_spell(s, spelled, a);
    *node = n0;
    if (sec != nullptr) {
      // Alternatives with a hyphen flag skip the plain descent, so a joining hyphen is handled by
      // the matchers alone.
      if ((a->flags & (LEXALT_HYPHEN | LEXALT_ENDS_HYPHEN)) == 0) {
        const int d = lex_descend(s, sec, n0, spelled);
        if (d >= 0) {
          ++a->counter;
          *node = d;
          return sec;
        }
      }
      // The matchers work on a copy, so a failed one cannot change the section that the next
      // spelling starts from.
      DictSection *next = sec;
      int out = 0, ok = 0;
      if (v.apostrophe_form != 0 && (a->flags & LEXALT_APOSTROPHE) != 0) ok = match_apostrophe_at(s, &next, n0, spelled, 0, &out, a);
      else if ((a->flags & LEXALT_SLASH) != 0) ok = match_slash_at(s, &next, n0, spelled, 0, &out, a);
      else if ((a->flags & LEXALT_HYPHEN) != 0) ok = match_hyphen_at(s, &next, n0, spelled, 0, &out, a);
      else if ((a->flags & LEXALT_ENDS_HYPHEN) != 0) ok = match_open_end_at(s, &next, n0, spelled, &out, a);
      if (ok) {
        *node = out;
        return next;
      }
    } else {
      DictSection *own = lex_section_of(s, spelled[0]);
      if (own != nullptr && spelled[0] != 0) {
        own->scratch[0] = a->codes[0];
        own->scratch[1] = spelled[0];
        const int d = lex_descend(s, own, 0, spelled + 1);
        if (d >= 0) {
          ++a->counter;
          *node = d;
          return own;
        }
      }
    }
    ++a->counter;
  }
  return nullptr;
}

int lex_walk_alternative(PpSession *s, LineRecord *rec, int cell, DictSection *sec, int n, int restarts) {
  LexState *st = state(s);
  LexAlternative *a = lexcell_current(lexcell_at(rec, cell));
  if (a == nullptr) return 0;
  a->counter = 0;
  const int saved = rec->cur;
  // Each new word begun with a null section adds one. A third one raises the number to 3, and the
  // cells after it are refused here, so that word can only end there.
  if (restarts > 2) return 0;
  if (sec == nullptr) ++restarts;
  int count = 0;
  int node = n;
  for (DictSection *next = lex_continue_start(s, sec, a, &node); next != nullptr;
       next = lex_continue_start(s, sec, a, &node)) {
    const int r = lex_walk_next_cell(s, next, node, rec, restarts);
    if (r < 0) return r;
    if (r > 0) ++count;
    // Without these resets the next spelling would find the latch of the finished path still set
    // and start from the node that path had reached.
    st->break_latch = 0;
    rec->cur = static_cast<int16_t>(saved);
    node = n;
  }
  return count;
}

int lex_walk_next_cell(PpSession *s, DictSection *sec, int n, LineRecord *rec, int restarts) {
  LexState *st = state(s);
  // The sentinel cell itself is allowed, since that is where a word normally ends.
  const int k = rec->cur;
  if (k > end_index(rec) || st->restart_depth > 2) return 0;
  LexCell *cell = lexcell_at(rec, k);
  if (cell == nullptr || !lex_walk_take_step(s)) return 0;
  const LexWalkVariant v = variant_of(s);
  const uint16_t saved_depth = st->restart_depth;
  rec->cur = static_cast<int16_t>(k + 1);
  int hits = 0;
  // Read once before the loop: when n is the scratch node, a deeper matcher can overwrite that
  // word, and the tests below must still see the ending this path came in with.
  const uint16_t w = lex_node_word(sec, n);
  const unsigned b = lex_break_code(s, w);
  cell->trial_pos = 0;
  for (int pos = 0; pos < cell->trial_len; ++pos) {
    cell->trial_pos = static_cast<uint16_t>(pos);
    // Matchers further down raise the depth, so each alternative starts again from the depth on
    // entry.
    st->restart_depth = saved_depth;
    const int e = lex_end_at_empty(s, rec, k, w, sec, &hits);
    if (e < 0) return e;
    if (e != 0) continue;
    // Notes that some path could end a word at the cell before, whether or not a reading comes of
    // it.
    if (lex_node_is_end(w) && k > 0) st->word_end[k - 1] |= 1;
    // After an apostrophe ending these variants accept only a possessive tail; the continuation
    // and the new word are not tried.
    if (v.possessive && b == 39) {
      const int p = lex_end_possessive(s, rec, k, w, sec, &hits);
      if (p < 0) return p;
      continue;
    }
    // The order ranks the outcomes: going on within the word comes first, a new word after a break
    // code is tried only when that gave nothing, and trailing punctuation only when both failed.
    int r = lex_walk_alternative(s, rec, k, sec, n, restarts);
    if (r < 0) return r;
    if (r > 0) {
      ++hits;
      continue;
    }
    if (b != 0 && (b != 39 || v.new_word_after_39)) {
      r = lex_walk_alternative(s, rec, k, nullptr, n, restarts);
      if (r < 0) return r;
      if (r > 0) {
        ++hits;
        continue;
      }
    }
    const int t = lex_end_with_trailer(s, rec, k, w, sec, &hits);
    if (t < 0) return t;
  }
  st->restart_depth = saved_depth;
  return hits;
}

int lex_walk_word(PpSession *s, LineRecord *rec, int e) {
  LexState *st = state(s);
  LexCell *cell = lexcell_at(rec, e);
  if (st == nullptr || cell == nullptr || e > end_index(rec)) return 0;
  rec->cur = static_cast<int16_t>(e);
  st->break_latch = 0;
  st->restart_depth = 0;
  int hits = 0;
  cell->trial_pos = 0;
  for (int pos = 0; pos < cell->trial_len; ++pos) {
    cell->trial_pos = static_cast<uint16_t>(pos);
    LexAlternative *a = lexcell_current(cell);
    st->break_latch = 0;
    st->restart_depth = 0;
    a->counter = 0;
    // An opening mark may be passed over in cells 0 to 3. Such an alternative is not tried as a
    // word start itself, and counter 1 records it with spelling 0.
    if (e < 4 && (a->flags & LEXALT_OPENING) != 0) {
      ++a->counter;
      const int r = lex_walk_word(s, rec, e + 1);
      if (r < 0) return r;
      if (r > 0) ++hits;
    } else {
      int node = 0;
      for (DictSection *sec = lex_word_start(s, a, &node); sec != nullptr; sec = lex_word_start(s, a, &node)) {
        rec->cur = static_cast<int16_t>(e + 1);
        const int r = lex_walk_next_cell(s, sec, node, rec, 0);
        if (r < 0) return r;
        if (r > 0) ++hits;
      }
    }
    rec->cur = static_cast<int16_t>(e);
  }
  return hits;
}

// Draws on one budget of 65,536 steps shared by the whole recursion. Once it is spent, the
// generators answer null and the cell steps answer 0, so the walk unwinds with its hits so far
// rather than with an error.
int lex_walk_take_step(PpSession *s) {
  LexState *st = lex_state(s);
  if (st == nullptr) return 0;
  if (st->walk_steps >= kWalkSteps) return 0;
  ++st->walk_steps;
  return 1;
}

int lex_walk_by_type(PpSession *s, LineRecord *rec, int first) {
  if (s == nullptr || rec == nullptr || lex_state(s) == nullptr) return 0;
  // Reset here and not in lex_walk_word, which calls itself for opening marks and would otherwise
  // hand itself a fresh budget each time. A direct call of lex_walk_word goes on with the steps
  // already used.
  lex_state(s)->walk_steps = 0;
  return lex_walk_word(s, rec, first);
}

// The same cursor protocol as lex_word_start, without matchers: a spelling that the given descent
// refuses is dropped.
DictSection *lex_start_by(PpSession *s, LexAlternative *a, int *node, LexDescend descend) {
  if (a == nullptr || node == nullptr) return nullptr;
  uint16_t spelled[kSpellRoom];
  while (a->counter < a->spelling_count && lex_walk_take_step(s)) {
    lexalt_spell(s, spelled, a);
    const int i = lex_first_letter(s, a->codes);
    DictSection *sec = spelled[i] != 0 ? lex_section_of(s, spelled[i]) : nullptr;
    if (sec == nullptr) {
      ++a->counter;
      continue;
    }
    sec->scratch[0] = a->codes[i];
    sec->scratch[1] = spelled[i];
    const int n = descend(s, sec, 0, spelled + i + 1);
    ++a->counter;
    if (n >= 0) {
      *node = n;
      return sec;
    }
  }
  return nullptr;
}

DictSection *lex_plain_start(PpSession *s, LexAlternative *a, int *node) {
  return lex_start_by(s, a, node, [](PpSession *session, DictSection *sec, int n, const uint16_t *codes) {
    return lex_node_descend(session, sec, n, codes);
  });
}

// When no spelling fits, node keeps its value on entry. A null section starts a new word in the
// section of the first spelled code.
DictSection *lex_plain_continue(PpSession *s, DictSection *sec, LexAlternative *a, int *node) {
  if (a == nullptr || node == nullptr) return nullptr;
  const int n0 = *node;
  uint16_t spelled[kSpellRoom];
  while (a->counter < a->spelling_count && lex_walk_take_step(s)) {
    lexalt_spell(s, spelled, a);
    DictSection *at = sec;
    int d = -1;
    if (sec != nullptr) {
      d = lex_node_descend(s, sec, n0, spelled);
    } else {
      at = spelled[0] != 0 ? lex_section_of(s, spelled[0]) : nullptr;
      if (at != nullptr) {
        at->scratch[0] = a->codes[0];
        at->scratch[1] = spelled[0];
        d = lex_node_descend(s, at, 0, spelled + 1);
      }
    }
    ++a->counter;
    if (d >= 0) {
      *node = d;
      return at;
    }
  }
  return nullptr;
}

// The descent from cell e on: a cell opening the word (a bracket or quote) may be passed over.
static int descent_from(PpSession *s, const LexDescent *d, LineRecord *rec, int e, int skip_opening) {
  LexCell *cell = lexcell_at(rec, e);
  if (cell == nullptr || e > end_index(rec)) return 0;
  rec->cur = static_cast<int16_t>(e);
  cell->trial_pos = 0;
  if (cell->trial_len == 0) return 0;
  int hits = 0;
  for (int pos = 0; pos < cell->trial_len; ++pos) {
    cell->trial_pos = static_cast<uint16_t>(pos);
    LexAlternative *a = lexcell_current(cell);
    // start uses the counter as its cursor, so it must be 0 before the first call for an
    // alternative.
    a->counter = 0;
    if (skip_opening != 0 && e < 4 && (a->flags & LEXALT_OPENING) != 0) {
      ++a->counter;
      const int r = descent_from(s, d, rec, e + 1, skip_opening);
      if (r < 0) return r;
      if (r > 0) ++hits;
    } else {
      int node = 0;
      for (DictSection *sec = d->start(s, a, d->trial, &node); sec != nullptr; sec = d->start(s, a, d->trial, &node)) {
        if (d->mark != nullptr) d->mark(sec, &rec->cells[e]);
        rec->cur = static_cast<int16_t>(e + 1);
        const int r = lex_descent_step(s, d, sec, node, rec);
        if (r < 0) return r;
        if (r > 0) ++hits;
      }
    }
    rec->cur = static_cast<int16_t>(e);
  }
  return hits;
}

int lex_descent_walk(PpSession *s, const LexDescent *d, LineRecord *rec, int e, int skip_opening) {
  if (s == nullptr || d == nullptr || lex_state(s) == nullptr) return 0;
  // The budget is reset once per walk, outside the recursion of descent_from.
  lex_state(s)->walk_steps = 0;
  return descent_from(s, d, rec, e, skip_opening);
}

int lex_descent_step(PpSession *s, const LexDescent *d, DictSection *sec, int n, LineRecord *rec) {
  LexState *st = state(s);
  const int k = rec->cur;
  if (k > end_index(rec)) return 0;
  LexCell *cell = lexcell_at(rec, k);
  if (cell == nullptr || !lex_walk_take_step(s)) return 0;
  rec->cur = static_cast<int16_t>(k + 1);
  cell->trial_pos = 0;
  if (cell->trial_len == 0) return 0;
  const uint16_t w = lex_node_word(sec, n);
  int hits = 0;
  for (int pos = 0; pos < cell->trial_len; ++pos) {
    cell->trial_pos = static_cast<uint16_t>(pos);
    LexAlternative *a = lexcell_current(cell);
    if (empty_alt(a) && lex_node_is_end(w)) {
      // A word end at an empty alternative settles it here: even a refused word moves on to the
      // next alternative, where lex_walk_next_cell would try the other endings.
      const int r = d->record(s, rec, sec, w & 0xC000u);
      if (r < 0) return r;
      if (r > 0) ++hits;
      continue;
    }
    if (lex_node_is_end(w) && k > 0) st->word_end[k - 1] |= 1;
    a->counter = 0;
    int local = 0, out = n;
    for (DictSection *next = d->next(s, sec, a, n, &out); next != nullptr; next = d->next(s, sec, a, n, &out)) {
      if (d->mark != nullptr) {
        // Masks that start a new word inside this cell end a word at the cell before.
        d->mark(next, &rec->cells[k]);
        if (rec->cells[k].start_mask[0] > 1 && k > 0) st->word_end[k - 1] |= 1;
      }
      const int r = lex_descent_step(s, d, next, out, rec);
      // Set back before the next continuation is asked for, and also ahead of the error return,
      // since the deeper step has moved cur on.
      rec->cur = static_cast<int16_t>(k + 1);
      if (r < 0) return r;
      if (r > 0) ++local;
    }
    // The continuations may have marked the cell for another section, so the mark is made again
    // for the section this path is in.
    if (d->mark != nullptr) d->mark(sec, &rec->cells[k]);
    hits += local;
    if (local == 0) {
      const int t = lex_end_with_trailer(s, rec, k, w, sec, &hits);
      if (t < 0) return t;
    }
  }
  return hits;
}

// Takes its steps from the budget as it stands; only the walk entries set it back to zero.
int lex_plain_step(PpSession *s, DictSection *sec, int n, LineRecord *rec) {
  const LexDescent plain{lex_record_word, plain_start, plain_next, nullptr, 0};
  return lex_descent_step(s, &plain, sec, n, rec);
}

// Pass 0 may skip opening marks; any other pass must start the word at the given cell.
int lex_plain_walk(PpSession *s, LineRecord *rec, int cell, int pass) {
  return plain_walk(s, rec, cell, pass == 0, lex_record_word);
}

int lex_plain_walk_direct(PpSession *s, LineRecord *rec, int cell) {
  return plain_walk(s, rec, cell, false, lex_record_word);
}

int lex_plain_walk_ident(PpSession *s, LineRecord *rec, int cell) {
  return plain_walk(s, rec, cell, false, lex_record_ident);
}

int lex_record_ident(PpSession *s, LineRecord *rec, DictSection *, unsigned) {
  LexState *st = state(s);
  if (st == nullptr || rec == nullptr) return -1;
  const int entry_cur = rec->cur;
  const int n = end_index(rec);
  for (int k = 0; k < n; ++k) {
    LexCell *cell = lexcell_at(rec, k);
    const LexAlternative *a = lexcell_current(cell);
    const unsigned u = a != nullptr ? a->counter : 0;
    // The choice is written to the cells and the state before the key is tested, so it stays there
    // even when the identifier is refused.
    rec->cells[k].chosen_alternative = static_cast<uint16_t>(lexcell_current_index(cell));
    st->variant_number[k] = static_cast<uint16_t>(u > 0 ? u - 1 : 0);
    st->choice[k] = lex_choice_byte(cell);
  }
  if ((lex_option_bits(s) & 0x02) == 0) {
    const int r = wordstore_add(s, st->choice, n, st->current + 0x80);
    return r < 0 ? r : 1;
  }
  // The check key of an identifier: its texts, fifteen codes, the last two the key.
  uint16_t saved[PP_LINE_CELLS][LEX_ALT_CODES];
  for (int k = 0; k < n; ++k) {
    // line_build_text needs the spelled texts in the cells, so the originals are kept aside and
    // put back right after it, before the length test can return.
    std::memcpy(saved[k], rec->cells[k].text, sizeof saved[k]);
    LexCell *cell = lexcell_at(rec, k);
    LexAlternative *a = lexcell_current(cell);
    if (a == nullptr) {
      rec->cells[k].text[0] = 0;
      continue;
    }
    // A copy is stepped back to the spelling in use, because the real counter is the walk's cursor
    // and already points to the next one.
    LexAlternative spelled = *a;
    spelled.counter = static_cast<uint16_t>(a->counter > 0 ? a->counter - 1 : 0);
    uint16_t text[kSpellRoom];
    lexalt_spell_text(s, text, &spelled, 1);
    std::memcpy(rec->cells[k].text, text, sizeof(uint16_t) * LEX_ALT_CODES);
  }
  const int length = line_build_text(rec);
  for (int k = 0; k < n; ++k) std::memcpy(rec->cells[k].text, saved[k], sizeof saved[k]);
  rec->cur = static_cast<int16_t>(entry_cur);
  if (length != 15) return 0;
  char chars[16];
  for (int i = 0; i < 15; ++i) chars[i] = static_cast<char>(rec->line_text[i] & 0xFF);
  chars[15] = 0;
  // A key "05" becomes " 5" and reads as 5.
  if (chars[13] == '0') chars[13] = ' ';
  const long long key = read_number(chars + 13);
  char head[14];
  std::memcpy(head, chars, 13);
  head[13] = 0;
  const long long number = read_number(head);
  // The key is 97 minus the remainder of the first thirteen characters read as a number:
  // 0000000000100 leaves 3 and needs key 94. A number divisible by 97 needs 97, not 0.
  if (97 - (number % 97) != key) return 0;
  const int r = wordstore_add(s, st->choice, n, st->current + 0x80);
  return r < 0 ? r : 1;
}

}  // extern "C"
