/*
 * line_decision_step.cpp: the decision of one line in the decision pass.
 *
 *   line_decide_step, line_decide_words, line_decide_words_core, line_decide_scripts,
 *   line_verify_words, line_verify_sublines, line_final_pass_strict, line_neighbour_heights,
 *   line_check_proposals, line_learn_case_classes, line_fix_l_to_one, cell_in_capitals,
 *   line_fix_cyrillic_yi
 *
 * Notes
 *  1. Order: the line's best readings are loaded and its text noted; the word verification may
 *     split the line or settle it by compounds (the line then runs again); the strict final word
 *     pass may settle a line of three codes or more by one dictionary reading, unless the
 *     reading turns a "c" without "e" into a text with "e" or shortens the line; otherwise the
 *     line is loaded afresh with its neighbours' heights and decided word by word and by height.
 *     After the Cyrillic hyphen fix, a part of a word that still holds letters of both scripts is
 *     read in Latin where its Cyrillic letters allow it (line_mixed_parts_to_latin).
 *  2. The verification walks the loaded dictionaries one by one as the dictionary being
 *     searched, and always leaves the first one current.
 */
#include "engine/postproc/line_decision_step.h"

#include <algorithm>
#include <cstring>

#include "engine/lexicon/lex_case.h"
#include "engine/lexicon/lex_cells.h"
#include "engine/lexicon/lex_dictionary.h"
#include "engine/lexicon/lex_load.h"
#include "engine/lexicon/lex_scripts.h"
#include "engine/lexicon/lex_search_steps.h"
#include "engine/postproc/cell_rules.h"
#include "engine/postproc/code_predicates.h"
#include "engine/postproc/final_word_passes.h"
#include "engine/postproc/letter_rules.h"
#include "engine/postproc/line_class.h"
#include "engine/postproc/line_decisions.h"
#include "engine/postproc/line_deps.h"
#include "engine/postproc/line_load.h"
#include "engine/postproc/line_prep.h"
#include "engine/postproc/line_stats.h"
#include "engine/postproc/line_step.h"
#include "engine/postproc/line_util.h"
#include "engine/postproc/page_line_passes.h"
#include "engine/postproc/page_pass_deps.h"
#include "engine/postproc/pp_passes.h"
#include "engine/postproc/script_rules.h"
#include "engine/postproc/short_line_decisions.h"

using namespace lineutil;

namespace {

// Stops a line from being verified twice: line_verify_words sets it once a compound is found and
// answers 0 at once when it finds it set. The wider masks 0x10120000 and 0x10040000 used there
// contain this bit too.
constexpr uint32_t kSettled = 0x10000000;

bool text_has_code(const uint16_t *t, uint16_t c) { return ustr_chr(t, c) != nullptr; }

// The dictionary being searched, stepped over the loaded ones (note 2).
struct DictionaryWalk {
  LexState *st;
  int count;
  explicit DictionaryWalk(PpSession *s) : st(lex_state(s)), count(0) {
    const PpSessionRecord *r = rec_of(s);
    // The count stays 0 when there is no lexicon state, so the loops over the walk do not run and
    // may read st->slots without a null check of their own.
    if (st != nullptr && r != nullptr) count = std::min<int>(r->dictionary_count, LEX_SLOTS);
  }
  // The destructor puts slot 0 back on every way out, so the early returns inside the search loops
  // need no reset of their own.
  ~DictionaryWalk() {
    if (st != nullptr) st->current = 0;
  }
  void select(int d) {
    if (st != nullptr) st->current = d;
  }
};

// The digit and the letter may stand in different cells: a line of the cells "1" and "a" answers
// true, as does a single cell "1a".
bool any_cell_digit_and_letter(PpSession *s, LineRecord *rec) {
  bool digit = false, letter = false;
  for (int i = 0; i < cells_of(rec); ++i) {
    digit = digit || ustr_has_digit(s, rec->cells[i].text) != 0;
    letter = letter || ustr_has_letter(s, rec->cells[i].text) != 0;
  }
  return digit && letter;
}

}  // namespace

extern "C" {

// Fills the record's neighbour heights from the entries before and after, without crossing a block
// edge: the first line of a block has no previous neighbour and the last has no next.
void line_neighbour_heights(PpSession *s, LineEntry *entry, LineRecord *rec) {
  if (entry == nullptr || rec == nullptr) return;
  const LineEntry *prev = (entry->layout_flags & LINE_FIRST_OF_BLOCK) == 0 ? entry_next(s, entry, -1) : nullptr;
  const LineEntry *next = (entry->layout_flags & LINE_LAST_OF_BLOCK) == 0 ? entry_next(s, entry, 1) : nullptr;
  int16_t *targets[2] = {&rec->neighbour_tall, &rec->neighbour_x};
  for (int k = 0; k < 2; ++k) {
    const int a = prev != nullptr ? prev->average_height[k] : 0;
    const int b = next != nullptr ? next->average_height[k] : 0;
    // A height of 0 means not known. With both known the mean is rounded up (20 and 23 give 22);
    // with one known the sum is that height (0 and 23 give 23). With neither, the record's field
    // keeps the value it had.
    const int v = a != 0 && b != 0 ? (a + b + 1) / 2 : a + b;
    if (v != 0) *targets[k] = static_cast<int16_t>(std::min(v, 0x7FFF));
  }
}

// Holds each one-code cell's decided code to the cell's shortlist. Cells with longer text, no
// proposal or an empty shortlist are left as they are.
void line_check_proposals(PpSession *s, LineRecord *rec) {
  for (int i = 0; i < cells_of(rec); ++i) {
    LineCell &c = rec->cells[i];
    CandidateList *l = list_of(c);
    if (l == nullptr || c.decided_code == 0 || c.text[0] == 0 || c.text[1] != 0 || cand_shortlist_len(l) == 0) continue;
    auto in_shortlist = [&](uint16_t code, int *alt) {
      for (int k = 0; k < cand_shortlist_len(l); ++k) {
        const int a = cand_shortlist_at(l, k);
        const uint16_t *t = cand_alt_string_quiet(s, l, a);
        if (t != nullptr && t[0] == code && t[1] == 0) {
          if (alt != nullptr) *alt = a;
          return true;
        }
      }
      return false;
    };
    if (in_shortlist(c.decided_code, nullptr)) continue;
    int alt = 0;
    // A proposal missing from the shortlist gives way to the cell's own code, provided the
    // shortlist holds that code with a positive cand_w432 value; otherwise the proposal is cleared
    // to 0. The lookup has to come first in the condition, because it sets alt.
    c.decided_code = in_shortlist(c.text[0], &alt) && cand_w432(l, alt) > 0 ? c.text[0] : 0;
  }
}

void line_learn_case_classes(PpSession *s, LineRecord *rec) {
  const PpSessionRecord *r = rec_of(s);
  if (r == nullptr || r->learning_mode == 0) return;
  for (int i = 0; i < cells_of(rec); ++i) {
    LineCell &c = rec->cells[i];
    // Only cells carrying this bit change kind, 1 to 7 and 2 to 8. The new kinds are not matched
    // here again, so a second run over the same line changes nothing more.
    if ((c.flags3 & 0x2) == 0) continue;
    if (cell_kind(c) == 1) cell_set_kind(c, 7);
    else if (cell_kind(c) == 2) cell_set_kind(c, 8);
  }
}

// Judges the record's current cell by its neighbours, so the caller must set rec->cur first. Both
// tests need a cell before and a cell after; the first and last cells of a line answer 0.
int cell_in_capitals(PpSession *s, LineRecord *rec) {
  const LineCell *c = cur_cell(rec);
  if (c == nullptr) return 0;
  const int i = rec->cur, n = cells_of(rec);
  const bool has_next = i + 1 < n;
  if (has_next && is_upper(s, rec->cells[i + 1].text[0]) && i > 0) {
    // With a capital after the cell, it is enough that the cell before does not end in a small
    // letter: "A", "l", "B" answers 1, and so does "5", "l", "B", but "a", "l", "B" fails this
    // test.
    const int len = ustr_len(rec->cells[i - 1].text);
    if (len == 0 || !is_lower(s, rec->cells[i - 1].text[len - 1])) return 1;
  }
  // The second test takes the two codes before the cell, which may be spread over two cells, hence
  // the joined text. "A", "B", "l", "5" answers 1: both codes before are capitals and the code
  // after is not a small letter, though it is no capital either.
  if (i >= 2) {
    uint16_t joined[2 * PP_CELL_TEXT] = {0};
    ustr_copy_max(joined, rec->cells[i - 2].text, 2 * PP_CELL_TEXT);
    ustr_cat_max(joined, rec->cells[i - 1].text, 2 * PP_CELL_TEXT);
    const int len = ustr_len(joined);
    if (len >= 2 && is_upper(s, joined[len - 1]) && is_upper(s, joined[len - 2]) && has_next &&
        !is_lower(s, rec->cells[i + 1].text[0]))
      return 1;
  }
  return 0;
}

// Turns a lone "l" among capitals into "1" when the cell's shortlist offers "1" but not "I". Lines
// with either of the 0x500 layout bits are skipped.
void line_fix_l_to_one(PpSession *s, LineEntry *entry, LineRecord *rec) {
  if (entry == nullptr || rec == nullptr || (entry->layout_flags & 0x500) != 0) return;
  const int16_t saved = rec->cur;
  for (int i = 0; i < cells_of(rec); ++i) {
    LineCell &c = rec->cells[i];
    CandidateList *l = list_of(c);
    if (l == nullptr || !text_is(c.text, {'l'})) continue;
    bool has_i = false, has_one = false;
    for (int k = 0; k < cand_shortlist_len(l); ++k) {
      const uint16_t *t = cand_alt_string_quiet(s, l, cand_shortlist_at(l, k));
      has_i = has_i || text_is(t, {'I'});
      has_one = has_one || text_is(t, {'1'});
    }
    if (has_i || !has_one) continue;
    // cell_in_capitals looks at the current cell, so the cursor is moved for the call; the
    // caller's position is restored after the loop.
    rec->cur = static_cast<int16_t>(i);
    if (cell_in_capitals(s, rec) != 0) text_set1(c.text, '1');
  }
  rec->cur = saved;
}

void line_fix_cyrillic_yi(PpSession *s, LineRecord *rec) {
  const LineCell *cur = cur_cell(rec);
  uint16_t prev = cur != nullptr ? cur->text[0] : 0;
  for (int i = 0; i < cells_of(rec); ++i)
    for (uint16_t *p = rec->cells[i].text; *p != 0; ++p) {
      // The comparison uses the code as it was before replacement. In a small letter followed by
      // two codes 1031, the first becomes 1111 while the second stays, since the code before it
      // still counts as the capital.
      const uint16_t original = *p;
      if (original == 1031 && is_lower(s, prev)) *p = 1111;
      prev = original;
    }
}

void line_decide_scripts(PpSession *s, LineEntry *entry, LineRecord *rec, int mode) {
  if (entry == nullptr || rec == nullptr) return;
  const int g = entry_geometry(s, entry);
  line_decide_zero(s, entry, rec);
  line_try_script(s, entry, rec);
  line_decide_cells(s, rec, g, 0);
  // The mark is written both ways, so a bit left from an earlier run cannot survive into
  // line_run_decisions. The size check matters because a line without cells has no first cell to
  // write to.
  if (cells_of(rec) > 0) {
    if (word_is_marked(s, entry) != 0) rec->cells[0].flags |= 0x400;
    else rec->cells[0].flags &= ~0x400u;
  }
  int applied = 0;
  line_run_decisions(s, rec, g, &applied, 0, mode);
  line_build_text(rec);
}

// Answers -1 on failure, 1 when line_decide_zero alone settles the line, and 0 after the full run
// of variants, "l" repair and script decisions. The caller tells only failure from the rest.
int line_decide_words_core(PpSession *s, LineEntry *entry, LineRecord *rec) {
  const PpSessionRecord *r = rec_of(s);
  if (r == nullptr || entry == nullptr || rec == nullptr) return -1;
  // 1.
  if (ustr_chr(rec->line_text, CODE_REJECT) == nullptr &&
      ((r->flags & PPF_LEXICON) != 0 || (r->flags & PPF_FALLBACK_LEXICON) == 0 || entry->content_class == 32)) {
    entry->layout_flags &= ~0x500u;
    if (line_decide_zero(s, entry, rec) != 0) {
      line_try_script(s, entry, rec);
      line_build_text(rec);
      return 1;
    }
  }
  // 2, 3.
  if (line_variant_text(s, entry, rec, -1, 0) < 0) return -1;
  line_learn_case_classes(s, rec);
  line_try_variants(s, entry, rec);
  line_fix_l_to_one(s, entry, rec);
  line_decide_scripts(s, entry, rec, 5);
  // 4.
  rec->mixed_case = ustr_mixed_case(s, rec->line_text);
  // The mixed-case test depends on the text that line_decide_scripts has just rebuilt. Proposals
  // at the case change are cleared before the repair runs, so the repair does not start from them.
  if (rec->mixed_case != 0) {
    line_clear_proposals_at_case_change(s, rec);
    line_mixed_case_repair(s, rec, entry);
  }
  return 0;
}

int line_decide_words(PpSession *s, LineEntry *entry, LineRecord *rec) {
  const PpSessionRecord *r = rec_of(s);
  if (r == nullptr || entry == nullptr || rec == nullptr) return -1;
  // 1.
  entry->working = -1;
  // The 0x500 bits are dropped before the core runs, because line_fix_l_to_one refuses lines that
  // carry them.
  entry->layout_flags = (entry->layout_flags | 0x8u) & ~0x500u;
  entry->content_class = 0;
  if ((entry->layout_flags & 0x20) == 0) line_reading_counts(s, rec, entry, 0);
  // 2, 3.
  if (line_decide_words_core(s, entry, rec) < 0) return -1;
  // The second round of repairs needs PPF_RULES_RERUN and an entry without layout bit 0x20;
  // otherwise the core's result stands.
  if ((entry->layout_flags & 0x20) != 0 || (r->flags & PPF_RULES_RERUN) == 0) return 0;
  // 4.
  line_build_text(rec);
  rec->mixed_case = ustr_mixed_case(s, rec->line_text);
  if (rec->mixed_case != 0) {
    line_mixed_case_repair(s, rec, entry);
    if (r->cyrillic_option != 0 && allowed(s, 1111)) {
      const uint16_t *t = rec->line_text;
      bool after_small = false;
      // Looks for code 1031 directly after a small letter, starting at the second code so that
      // there is one before it. The cell walk is run only when such a pair exists and 1111 is an
      // allowed code.
      for (int i = 1; t[i] != 0 && !after_small; ++i) after_small = t[i] == 1031 && is_lower(s, t[i - 1]);
      if (after_small) line_fix_cyrillic_yi(s, rec);
    }
    return 0;
  }
  // 5.
  if (any_cell_digit_and_letter(s, rec)) {
    // In learning mode layout bit 0x800 is turned into 0x400 as well, unless that is already set;
    // without 0x800 nothing is added.
    if (r->learning_mode != 0 && (entry->layout_flags & 0x400) == 0)
      entry->layout_flags |= (entry->layout_flags & 0x800) != 0 ? 0x400u : 0u;
    line_mixed_case_repair(s, rec, entry);
  }
  return 0;
}

// Searches the words of each part of a split line. It answers 0 only when there is no split to
// look at, and 1 in the other cases, even if the side table cannot be locked, so line_verify_words
// then reports the line as changed.
int line_verify_sublines(PpSession *s, LineEntry *entry, LineRecord *rec) {
  PpSessionRecord *r = rec_of(s);
  if (r == nullptr || entry == nullptr || entry->sub_slot == 0) return 0;
  if (r->side == nullptr || entry->sub_slot > PP_SIDE_SLOTS) return 1;
  SideSlot &slot = r->side[entry->sub_slot - 1];
  if (slot.entries == nullptr) return 1;
  auto *subs = static_cast<LineEntry *>(s->module->table.lock(&slot.entries));
  if (subs == nullptr) return 1;
  for (int k = 0; k < slot.count; ++k) {
    LineEntry &sub = subs[k];
    if (sub.items == 0) continue;
    // A part with a slot of its own was split again and is walked recursively. A part naming the
    // slot being walked is treated as a plain part, since recursing into it would come back to the
    // same entries.
    if (sub.sub_slot != 0 && sub.sub_slot != entry->sub_slot) {
      line_verify_sublines(s, &sub, rec);
      continue;
    }
    // This loads the part over the caller's line in the shared record. The parent's cells must be
    // loaded again afterwards, which the redo asked for by line_decide_step allows.
    line_load_cells(s, &sub, rec);
    wordstore_clear(s);
    sub.decision_flags |= 0x8000000;
    // A failed search leaves the loop rather than the function, so the lock taken above is still
    // released.
    if (lex_search_line(s, &sub, rec, 0, 0xE000, 0, 0) < 0) break;
  }
  s->module->table.unlock(&slot.entries);
  return 1;
}

int line_verify_words(PpSession *s, LineEntry *entry, LineRecord *rec) {
  if (entry == nullptr || rec == nullptr) return -1;
  // 1, 2.
  rec->verification = 0;
  if ((entry->decision_flags & kSettled) != 0) return 0;
  // These two layout bits are held back while the line is split. They return on failure and before
  // the dictionary searches, but stay cleared when the parts have been verified.
  const uint32_t bits = entry->layout_flags & 0x6000u;
  line_collect_scores(s, entry, rec);
  entry->layout_flags &= ~0x6000u;
  // 3, 4.
  const int split = line_split_words(s, entry, rec);
  if (split < 0) {
    entry->layout_flags |= bits;
    return static_cast<int16_t>(split);
  }
  if (split > 0) {
    const int verified = line_verify_sublines(s, entry, rec);
    if (verified != 0) return verified;
  }
  entry->layout_flags |= bits;
  // 5, 6. Note 2.
  DictionaryWalk walk(s);
  // First the line by itself is tried as a compound in each dictionary; the first hit settles it
  // and ends the walk.
  for (int d = 0; d < walk.count; ++d) {
    walk.select(d);
    const int found = word_compound_search(s, entry, rec, 0, 0x800, 0x2000);
    if (found < 0) return static_cast<int16_t>(found);
    if (found > 0) {
      entry->decision_flags |= kSettled;
      return static_cast<int16_t>(found);
    }
  }
  const int n = cells_of(rec);
  for (int d = 0; d < walk.count && n > 0; ++d) {
    if (walk.st->slots[d].flag == 0) continue;
    walk.select(d);
    // Next the line is tried as a word broken by a hyphen at its end. The cells are copied anew
    // for each dictionary, and a last cell without a hyphen mark skips the search.
    line_copy_lexcells(s, entry, rec);
    if (lexcell_mark_hyphen_ends(s, lexcell_at(rec, n - 1)) == 0) continue;
    const int32_t saved = rec->cell_count;
    const int found = word_compound_search(s, entry, rec, 0, 0x100, 0x2000);
    // The count is restored before the result is looked at, so failure, success and the next round
    // all see the line's own length.
    rec->cell_count = saved;
    if (found < 0) return static_cast<int16_t>(found);
    if (found > 0) {
      // Besides settling this line, the mask sets 0x100000, which makes line_final_pass_strict
      // append the next line's cells. The next line is settled too, so its own verification is
      // skipped.
      entry->decision_flags |= 0x10120000;
      LineEntry *next = entry_next(s, entry, 1);
      if (next != nullptr) next->decision_flags |= 0x10040000;
      return static_cast<int16_t>(found);
    }
  }
  return 0;
}

int line_final_pass_strict(PpSession *s, LineEntry *entry, LineRecord *rec, int after_search) {
  if (entry == nullptr || rec == nullptr) return -1;
  line_load_cells(s, entry, rec);
  if ((entry->decision_flags & 0x100000) != 0) {
    const int32_t saved = rec->cell_count;
    line_append_entry_cells(s, entry_next(s, entry, 1), rec);
    // The appended cells lie beyond the restored count, so loops over the record's cells still end
    // with this line.
    rec->cell_count = saved;
  }
  if (entry->word_count <= 0) return 0;
  entry->layout_flags &= ~0x500u;
  line_reset_decisions(rec);
  line_load_geometry(s, entry, rec);
  const int result = line_final_words_strict(s, entry, rec, after_search);
  if (result > 0) {
    if (line_final_rules(s, entry, rec) < 0) return -1;
    line_reset_decisions(rec);
    line_build_text(rec);
  }
  return static_cast<int16_t>(result);
}

// Answers -1 on failure and 1 when the line is decided. A 0 comes either with *redo set, meaning
// the line must run again, or from merged results with *redo left at 0.
int line_decide_step(PpSession *s, LineEntry *entry, LineRecord *rec, int *redo, int) {
  PpSessionRecord *r = rec_of(s);
  if (redo != nullptr) *redo = 0;
  if (r == nullptr || entry == nullptr || rec == nullptr) return -1;
  // 1. Note 1.
  line_load_cells(s, entry, rec);
  line_read_boxes(s, rec);
  line_load_best(s, rec);
  line_build_text(rec);
  // Noted before any pass rewrites line_text, as the strict pass below is judged against this
  // first reading.
  const bool had_c = text_has_code(rec->line_text, 'c'), had_e = text_has_code(rec->line_text, 'e');
  const int length = ustr_len(rec->line_text);
  rec->entry_number = entry->number;
  // 2.
  if (line_is_compound(entry) == 0) {
    const int verified = line_verify_words(s, entry, rec);
    if (verified < 0) return verified;
    if (verified > 0) {
      if (redo != nullptr) *redo = 1;
      return 0;
    }
  }
  // 3.
  if (length > 2 && lex_no_language_data(s) == 0) {
    const int strict = line_final_pass_strict(s, entry, rec, 0);
    if (strict < 0) return -1;
    if (strict != 0) {
      line_build_text(rec);
      // "cat" read as "eat" is refused here, having lost its "c" reading to a new "e"; "clean"
      // passes this test because it held an "e" from the start. A four-code text cut to three is
      // refused by the next test unless option 15 is on.
      const bool gained_e = had_c && !had_e && text_has_code(rec->line_text, 'e');
      const bool shorter = ustr_len(rec->line_text) < length && r->option15 == 0;
      if (!gained_e && !shorter) {
        if (r->learning_mode != 0) line_learn_gaps(s, rec, entry);
        return 1;
      }
    }
  }
  // 4.
  line_clear(rec);
  // Must follow the clearing of the record, which drops what the refused strict pass left, and
  // precede the full load.
  line_neighbour_heights(s, entry, rec);
  if (line_load_full(s, rec, entry, 0x11) < 0) return -1;
  // 5.
  if ((entry->decision_flags & 0x4000000) != 0) return line_merge_results(s, rec, entry) < 0 ? -1 : 0;
  // 6, 7.
  if (r->language == 3 && (entry->layout_flags & 0x500) != 0) line_check_proposals(s, rec);
  if (line_decide_words(s, entry, rec) < 0) return -1;
  // 8.
  const int klass = entry_line_class(entry);
  const uint16_t *hyphen = ustr_chr(rec->line_text, '-');
  if (r->cyrillic_option != 0 && rec->mixed_case != 0 && (klass == 5 || klass == 1) && hyphen != nullptr &&
      hyphen[1] != 0) {
    // A Latin line of class 1 is raised to 5 before its words are decided again, and the hyphen
    // fix then works on that second result. A hyphen at the very end does not lead here, since a
    // code must follow it.
    entry_set_line_class(entry, 5);
    if (line_decide_words(s, entry, rec) < 0) return -1;
    rec_cyrillic_hyphen_fix(s, rec);
  }
  // Note 1.
  if (line_mixed_parts_to_latin(s, entry, rec) != 0) line_build_text(rec);
  // 9.
  line_decide_degree(s, entry, rec);
  line_decide_quote_mark(s, entry, rec);
  if (line_decide_case_by_height(s, entry, rec) != 0) line_build_text(rec);
  return 1;
}

}  // extern "C"
