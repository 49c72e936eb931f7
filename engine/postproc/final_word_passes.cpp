/*
 * final_word_passes.cpp: one dictionary reading per line, written into its cells.
 *
 *   line_final_words, line_final_words_strict, line_skips_final_words, line_collect_readings,
 *   line_collect_readings_strict, line_choose_reading, reading_pick_best,
 *   line_collect_equal_readings, line_choose_equal_reading, line_apply_joined_reading,
 *   line_apply_reading, line_try_reading, line_has_case_break, text_is_roman_ordinal,
 *   word_table_value, code_variant_at, line_append_entry_cells
 *
 * Notes
 *  1. The readings of a line are collected into the session's word index (offset and value
 *     byte, then the case-break mark, the sum of alternative indexes and the word-value table
 *     value as the choice finds them). A reading must fit the cells' shapes: each alternative in
 *     the shape's short list (unless the dictionary options allow any), and no degree reading
 *     before the line was searched.
 *  2. Choice: every reading is applied in turn; of those that leave no word with a case break
 *     (a capital after a small letter, or mixed letters after a capital), the one with the
 *     smallest sum of alternative indexes is applied again (note 6). Without such a reading the
 *     first one stands.
 *  3. Applying a reading sets every cell's alternative from its choice byte and spells the
 *     alternative's text; the variant number is read as a mixed-radix number over the code
 *     positions that have variants, each digit choosing a member of that code's variant group.
 *  4. The dictionary cells of the record are copied from the session's table before a reading
 *     is applied, so that a line loaded without a search still reads its alternatives.
 *  5. A reading that runs on into the next line leaves its tail (the choice bytes beyond the
 *     line) as the next entry's only word.
 *  6. Word values (how common a word is) decide only between readings of the same smallest sum
 *     of alternative indexes: the cells offer those alike. Taken before the sums, a commoner
 *     word overturned the cells' plain preference ("dawn." read "down.", its a a cell's first
 *     reading and o its second).
 */
#include "engine/postproc/final_word_passes.h"

#include <algorithm>
#include <cstring>

#include "engine/lexicon/lex_case.h"
#include "engine/lexicon/lex_cells.h"
#include "engine/lexicon/lex_codes.h"
#include "engine/lexicon/lex_dictionary.h"
#include "engine/lexicon/lex_load.h"
#include "engine/lexicon/lex_lookup.h"
#include "engine/postproc/code_predicates.h"
#include "engine/postproc/letter_rules.h"
#include "engine/postproc/line_decisions.h"
#include "engine/postproc/line_prep.h"
#include "engine/postproc/line_step.h"
#include "engine/postproc/line_util.h"
#include "engine/postproc/pp_module.h"
#include "engine/postproc/pp_passes.h"
#include "engine/postproc/pp_services.h"

using namespace lineutil;

namespace {

// While this decision flag is set, collect also keeps readings whose length differs from the
// line's cell count.
constexpr uint32_t kRunsOn = 0x100000;
// In line_final_words this flag decides what follows a reading with a case break: the cells are
// corrected and stored at once, or the equal readings are tried first.
constexpr uint32_t kSettled = 0x10000000;

// The locked word buffer of an entry: its records and their byte count.
struct Words {
  PpSession *s;
  LineEntry *e;
  uint8_t *records = nullptr;
  int used = 0;

  // The block starts with a two-byte count of the bytes after it, and the records follow directly.
  // If there are no words or the lock fails, records stays null, so at() answers null for every
  // offset and callers need no separate check.
  Words(PpSession *session, LineEntry *entry) : s(session), e(entry) {
    if (s == nullptr || e == nullptr || e->words == nullptr) return;
    auto *b = static_cast<uint8_t *>(s->module->table.lock(&e->words));
    if (b == nullptr) return;
    uint16_t n = 0;
    std::memcpy(&n, b, 2);
    used = n;
    records = b + 2;
  }
  // Unlocks only what the constructor locked. Callers that go on to apply a reading or replace a
  // block put the object in an inner scope, so that the lock ends before that work begins.
  ~Words() {
    if (records != nullptr) s->module->table.unlock(&e->words);
  }
  Words(const Words &) = delete;
  Words &operator=(const Words &) = delete;
  // The reading at offset, or null when it does not lie inside the buffer.
  const uint8_t *at(int offset) const {
    // A record is a length byte n, a value byte and n choice bytes, so it takes 2 + n bytes. The
    // two header bytes are checked before the length is read. With 7 bytes used, a record of
    // length 5 at offset 0 just fits, and offset 7 gives null, which ends a walk.
    if (records == nullptr || offset < 0 || offset + 2 > used || offset + 2 + records[offset] > used) return nullptr;
    return records + offset;
  }
};

WordIndexEntry *index_of(PpSession *s) {
  PpSessionRecord *r = rec_of(s);
  return r != nullptr ? reinterpret_cast<WordIndexEntry *>(r->word_index) : nullptr;
}

// Room in the word index for at least n readings (note 1).
bool index_room(PpSession *s, int n) {
  // Fetch the index pointer after this call, not before, because the allocation can change
  // r->word_index. The count is checked again afterwards, since a successful allocation may still
  // be too small for n.
  PpSessionRecord *r = rec_of(s);
  if (r == nullptr) return false;
  if (r->word_index != nullptr && static_cast<int>(r->word_index_count) >= n) return true;
  if (wordindex_alloc(s) != 0) return false;
  return r->word_index != nullptr && static_cast<int>(r->word_index_count) >= n;
}

int kept_of(const LineRecord *rec) { return rec != nullptr ? std::max<int>(rec->readings_kept, 0) : 0; }

// The dictionary cells of the record's first n cells from the session's table (note 4).
void copy_lexcells(PpSession *s, LineEntry *entry, LineRecord *rec, int n) {
  // cell_count is replaced by n for the duration of the copy and then restored. This lets collect
  // prepare dictionary cells beyond the line's own end, which readings that run on refer to.
  const int32_t saved = rec->cell_count;
  rec->cell_count = std::clamp(n, 0, static_cast<int>(PP_LINE_CELLS));
  line_copy_lexcells(s, entry, rec);
  rec->cell_count = saved;
}

void set_layout_from(LineEntry *entry, int value) {
  // Bit 0x80 of the reading's value byte selects which of the two layout flags is added; the other
  // flag is left as it was.
  if (entry != nullptr) entry->layout_flags |= (value & 0x80) != 0 ? 0x100u : 0x400u;
}

// A one-code cell text of the alternatives' codes with variant number v spelt (note 3).
void spell(PpSession *s, const LexAlternative &a, int v, uint16_t *out) {
  // The first position with variants takes the lowest digit. With variant counts 2 and 3 and v =
  // 5, the first digit is 5 % 2 = 1, v becomes 2, and the second digit is 2 % 3 = 2. Positions
  // without variants use up no digit, and an alternative with fewer than two spellings ignores v.
  int i = 0;
  for (; i < LEX_ALT_CODES - 1 && a.codes[i] != 0 && i < PP_CELL_TEXT - 1; ++i) {
    uint16_t code = a.codes[i];
    const int n = a.spelling_count >= 2 ? a.variant_counts[i] : 0;
    if (n > 0) {
      code = static_cast<uint16_t>(code_variant_at(s, code, v % n));
      v /= n;
    }
    out[i] = code;
  }
  out[i] = 0;
}

// Tests a reading cell by cell and stops at the first misfit. It writes chosen_alternative as it
// goes, even for a reading it then refuses, so the cells mean nothing until a reading is applied.
bool fits_cells(PpSession *s, LineRecord *rec, const uint8_t *reading, int after_search) {
  const int n = reading[0];
  const bool any = (lex_option_bits(s) & 0x08) != 0;
  for (int k = 0; k < n && k < PP_LINE_CELLS; ++k) {
    LineCell &c = rec->cells[k];
    // A choice byte holds the alternative in its low three bits and the variant number in the
    // upper five: 0x2B is alternative 3 with variant number 5.
    const int alt = reading[2 + k] & 7;
    c.chosen_alternative = static_cast<uint16_t>(alt);
    CandidateList *l = list_of(c);
    // A cell without a candidate list has nothing to contradict the dictionary, so it accepts the
    // alternative as given.
    if (l == nullptr) continue;
    // This bound holds even when the dictionary options waive the short list, because the
    // alternative must exist in the candidate list.
    if (alt >= cand_count(l)) return false;
    if (after_search == 0 && altrow_b122(s, l) != 0) return false;
    if (cand_in_shortlist(l, alt) == 0 && !any) return false;
  }
  return true;
}

// A narrower test than fits_cells: it also looks at the kind of cells, the spelled text and how
// many cells keep their first alternative. A one-cell line never fits, and an empty line fits only
// with style flag 0x100.
bool fits_strict(PpSession *s, LineEntry *entry, LineRecord *rec, const uint8_t *reading) {
  const int n = reading[0];
  if (rec->cell_count == 1) return false;
  if (rec->cell_count == 0) return (entry->style_flags & 0x100) != 0;
  int zeros = 0, class2 = 0;
  for (int k = 0; k < n && k < PP_LINE_CELLS; ++k) {
    LineCell &c = rec->cells[k];
    const int alt = reading[2 + k] & 7;
    c.chosen_alternative = static_cast<uint16_t>(alt);
    // Counted before the list is looked up, so cells without a candidate list also add to the
    // first-alternative total tested at the end.
    if (alt == 0) ++zeros;
    CandidateList *l = list_of(c);
    if (l == nullptr) continue;
    if (alt >= cand_count(l)) return false;
    if (cand_class(l) == 2) {
      ++class2;
      const LexCell *cell = lexcell_at(rec, k);
      // Spelling into the cell serves two tests: the letters check just below, which excuses the
      // cell from the short list, and the later i/v check, which reads the cell texts.
      if (cell != nullptr) spell(s, cell->alt[alt], reading[2 + k] >> 3, c.text);
      if (ustr_all_letters(s, c.text) != 0) continue;
    }
    if (cand_in_shortlist(l, alt) == 0) return false;
  }
  // Without a class 2 cell there is nothing for this test to settle, unless style flag 0x100
  // admits the line anyway.
  if (class2 == 0 && (entry->style_flags & 0x100) == 0) return false;
  // Readings of up to three cells made up solely of i and v, such as "iv", are refused because
  // they look like small Roman numerals; one other character, as in "via", lets the reading
  // through.
  if (n <= 3) {
    bool roman = true;
    for (int k = 0; k < n && roman && k < PP_LINE_CELLS; ++k)
      for (const uint16_t *p = rec->cells[k].text; *p != 0 && roman; ++p) {
        const uint16_t f = allowed_lower(s, *p);
        roman = f == 'i' || f == 'v';
      }
    if (roman) return false;
  }
  // At least half the cells, rounded up, must keep alternative 0: 2 of 4, or 3 of 5.
  return zeros >= (n + 1) / 2;
}

// Walks the entry's records once and indexes those that fit accepts. It answers the number kept, 0
// when there are no words, or -1 when the index has no room. readings_kept is cleared first and
// set only at the end, so an early return leaves no stale count for the choice to use.
template <typename Fit>
int collect(PpSession *s, LineEntry *entry, LineRecord *rec, int *run_on, Fit fit) {
  if (run_on != nullptr) *run_on = 0;
  if (rec == nullptr || entry == nullptr) return 0;
  rec->readings_kept = 0;
  if (entry->word_count == 0 || entry->words == nullptr) return 0;
  if (!index_room(s, entry->word_count)) return -1;
  copy_lexcells(s, entry, rec, PP_LINE_CELLS - 1);
  WordIndexEntry *index = index_of(s);
  const int capacity = static_cast<int>(rec_of(s)->word_index_count);
  Words words(s, entry);
  int kept = 0, offset = 0;
  for (int j = 0; j < entry->word_count; ++j) {
    const uint8_t *reading = words.at(offset);
    // A record that does not lie inside the buffer ends the walk, since the next record cannot be
    // found without its length; readings already kept remain valid.
    if (reading == nullptr) break;
    const int n = reading[0];
    const int here = offset;
    // The offset moves on before the filters, so each continue below still leaves it at the start
    // of the next record.
    offset += 2 + n;
    if (n != rec->cell_count && (entry->decision_flags & kRunsOn) == 0) continue;
    if (n >= PP_LINE_CELLS) continue;
    // Style flag 0x4 admits readings without the fit test; line_choose_reading honours the same
    // flag by preferring the first reading.
    if ((entry->style_flags & 0x4) == 0 && !fit(reading)) continue;
    if (kept >= capacity) return -1;
    // The offset is stored rather than a pointer, because the buffer is unlocked when this
    // function returns. It fits 16 bits, as the buffer's own byte count does. The zeros are filled
    // in by line_choose_reading.
    index[kept] = WordIndexEntry{static_cast<uint16_t>(here), reading[1], 0, 0, 0};
    ++kept;
    // Counts shorter readings too; line_apply_joined_reading later picks out one that is really
    // longer than the line.
    if (n != rec->cell_count && run_on != nullptr) ++*run_on;
  }
  rec->readings_kept = static_cast<int16_t>(kept);
  return kept;
}

// The line's cells' alternative indexes summed.
int alternative_sum(const LineRecord *rec) {
  int sum = 0;
  for (int i = 0; i < cells_of(rec); ++i) sum += rec->cells[i].chosen_alternative;
  return sum;
}

// The tail of the reading beyond the line's cells becomes the next entry's only word (note 5).
int move_tail(PpSession *s, LineEntry *entry, int start, int offset) {
  LineEntry *next = entry_next(s, entry, 1);
  if (next == nullptr) return 0;
  uint8_t tail[2 + 255];
  int length = 0;
  {
    Words words(s, entry);
    const uint8_t *reading = words.at(offset);
    if (reading == nullptr) return -1;
    length = reading[0] - start;
    if (length <= 0) return 0;
    // The tail is copied to the stack so that this entry's lock ends before the next entry's block
    // is freed and a new one made.
    tail[0] = static_cast<uint8_t>(length);
    tail[1] = reading[1];
    std::memcpy(tail + 2, reading + 2 + start, static_cast<size_t>(length));
  }
  PpModule *m = s->module;
  // The old words are released and the count cleared before the allocation, so a failure leaves
  // the next entry consistently without words.
  if (next->words != nullptr) m->table.free(&next->words);
  next->words = nullptr;
  next->word_count = 0;
  MemBlock handle = nullptr;
  auto *out = static_cast<uint8_t *>(pp_block_new(m, &handle, static_cast<size_t>(length) + 4));
  if (out == nullptr) return -1;
  // The count covers the length byte, the value byte and the choices but not itself, which is how
  // Words reads it back.
  const uint16_t bytes = static_cast<uint16_t>(length + 2);
  std::memcpy(out, &bytes, 2);
  std::memcpy(out + 2, tail, static_cast<size_t>(length) + 2);
  m->table.unlock(&handle);
  // From here the next entry owns the block; a later call that replaces its words frees it.
  next->words = handle;
  next->word_count = 1;
  PpSessionRecord *r = rec_of(s);
  r->largest_entry_words = std::max<uint32_t>(r->largest_entry_words, 1);
  return 1;
}

}  // namespace

extern "C" {

// Gives the k-th member of the code's variant group, or the code itself when it has no group. A
// reject code draws on the session's allowed characters instead, when there are some, with k held
// inside the first 32 of them.
int code_variant_at(PpSession *s, uint16_t code, int k) {
  const PpSessionRecord *r = rec_of(s);
  if (r == nullptr) return code;
  if (code == CODE_REJECT && r->allowed_list_count > 0) {
    const int n = std::min<int>(r->allowed_list_count, 32);
    return r->allowed_list[std::clamp(k, 0, n - 1)];
  }
  const uint16_t *group = lexc_variant_group(s, code);
  if (group == nullptr || lexc_group_count(group) == 0) return code;
  unsigned last = 0;
  const unsigned m = lexc_group_member(group, std::max(k, 0), &last);
  // When the group has no member k the call yields 0, and the value it left in last is used, so a
  // large k never produces a zero code that would cut the text short.
  return m != 0 ? static_cast<int>(m) : static_cast<int>(last);
}

// Writes the reading into the cells without renewing the decisions that depend on their text;
// line_apply_reading adds that step. line_choose_equal_reading calls this one directly, to compare
// texts before paying for the decisions.
void line_try_reading(PpSession *s, LineEntry *entry, LineRecord *rec, int offset) {
  if (rec == nullptr || entry == nullptr) return;
  uint8_t reading[2 + 255];
  {
    Words words(s, entry);
    const uint8_t *at = words.at(offset);
    if (at == nullptr) return;
    std::memcpy(reading, at, static_cast<size_t>(at[0]) + 2);
  }
  // The length byte can exceed the record, so the reading is cut to leave the last cell free.
  const int n = std::min<int>(reading[0], PP_LINE_CELLS - 1);
  copy_lexcells(s, entry, rec, n);
  int flag = 0;
  line_apply_choice_bytes(s, reading[1], rec, reading + 2, n, &flag);
  for (int k = 0; k < n; ++k) {
    LineCell &c = rec->cells[k];
    const LexCell *cell = lexcell_at(rec, k);
    // Separator cells, and cells without dictionary data, keep their present text and flags.
    if (is_separator(c) || cell == nullptr) continue;
    const LexAlternative &a = cell->alt[c.chosen_alternative & 7];
    // Both bits are cleared before being set from the alternative, so nothing remains from a
    // reading tried earlier; all other flags are kept.
    c.flags2 = (c.flags2 & ~((1u << 30) | (1u << 25))) | ((a.flags & 0x2u) != 0 ? 1u << 30 : 0u) |
               ((a.flags & 0x4000u) != 0 ? 1u << 25 : 0u);
    spell(s, a, reading[2 + k] >> 3, c.text);
  }
}

void line_apply_reading(PpSession *s, LineEntry *entry, LineRecord *rec, int offset) {
  const PpSessionRecord *r = rec_of(s);
  if (r == nullptr || rec == nullptr || entry == nullptr) return;
  line_try_reading(s, entry, rec, offset);
  // With the Greek or Cyrillic option the line's class is set again; otherwise the line's
  // decisions are renewed from the new text.
  if (r->greek_option != 0 || r->cyrillic_option != 0) line_set_class(s, entry, rec, 0, 1);
  else line_redecide(s, entry, rec, 0);
}

// Walks the cells' texts as words of letters and stops at the first word with a case break. A
// word's first letter fixes first_lower and is not counted: "Dawn" counts 3 small and 0 capital,
// no break; "DAWN" 0 and 3, no break; "DaWn" 2 and 1, a break; "dAwn" breaks on its one capital.
int line_has_case_break(PpSession *s, LineRecord *rec, int *largest) {
  const PpSessionRecord *r = rec_of(s);
  const int lang = r != nullptr ? r->language : 0;
  int upper = 0, lower = 0;
  bool in_word = false, first_lower = false;
  auto ends = [&]() {
    const bool breaks = in_word && ((first_lower && upper > 0) || (!first_lower && lower > 0 && upper > 0));
    in_word = false;
    return breaks;
  };
  int result = 0;
  for (int i = 0; i < cells_of(rec) && result == 0; ++i) {
    for (const uint16_t *p = rec->cells[i].text; *p != 0; ++p) {
      const int a = attr_of(s, *p);
      if ((a & 0x1C) != 0) {
        if (!in_word) {
          in_word = true;
          first_lower = (a & 0x04) != 0;
          upper = lower = 0;
        } else if ((a & 0x04) != 0) {
          ++lower;
        } else if ((a & 0x08) != 0) {
          ++upper;
        }
        continue;
      }
      // For these two language values an apostrophe inside a word does not end it, so the letters
      // on both sides are judged as one word.
      if (*p == '\'' && (lang == 1 || lang == 6) && in_word) continue;
      // Leaving here keeps the counts of the breaking word for the result below; a word without a
      // break has its counts reset to zero.
      if (ends()) {
        result = 1;
        break;
      }
      upper = lower = 0;
    }
  }
  // The line's end closes the last word, which no following character has done.
  if (result == 0 && ends()) result = 1;
  // The counts belong to the word where the walk ended, so the figure is that word's larger count
  // without its first letter: 2 for "dAwn". It is also stored in the record, where
  // line_choose_equal_reading finds it.
  const int big = std::max(upper, lower);
  if (largest != nullptr) *largest = big;
  if (rec != nullptr) rec->largest_case = static_cast<int16_t>(big);
  return result;
}

int text_is_roman_ordinal(PpSession *, LineRecord *rec) {
  if (rec == nullptr) return 0;
  const uint16_t *t = rec->line_text;
  const int n = ustr_len(t);
  // Accepts up to six characters, such as "XIe", "XIVe" or "XVIIIe", but not "XXe". It reads
  // line_text as last built and does not build it from the cells.
  return n >= 2 && n < 7 && t[0] == 'X' && (t[1] == 'I' || t[1] == 'V') && t[n - 1] == 'e' ? 1 : 0;
}

// Looks up the line's present text, so the reading to be valued must already be applied to the
// cells.
int word_table_value(PpSession *s, LineRecord *rec, int selector) {
  PpSessionRecord *r = rec_of(s);
  const LexState *st = lex_state(s);
  if (r == nullptr || st == nullptr || rec == nullptr) return 0;
  line_build_text(rec);
  // Texts of nine or more characters have no value here, which keeps the key and its terminator
  // within ten words.
  if (ustr_len(rec->line_text) >= 9) return 0;
  uint16_t key[10] = {0};
  ustr_copy_max(key, rec->line_text, 10);
  text_trim_to_letters(s, key, 9);
  ustr_map_table1(s, key);
  // Trimming can leave old characters behind the terminator; they are cleared so that equal words
  // give identical keys.
  for (int i = ustr_len(key); i < 10; ++i) key[i] = 0;
  auto search = [&](const WordDictionary &d) { return lex_value_record(&d, key); };
  const int slots = std::min<int>(r->dictionary_count, LEX_SLOTS);
  // A selector with bit 0x40 or 0x20 takes the best value over all slots; otherwise its low five
  // bits name one slot. So 0x03 asks slot 3 and 0x23 asks them all, while a slot beyond the loaded
  // dictionaries gives 0.
  if ((selector & 0x60) != 0) {
    int best = 0;
    for (int d = 0; d < slots; ++d) best = std::max(best, search(st->slots[d]));
    return best;
  }
  const int d = selector & 0x1F;
  return d < slots ? search(st->slots[d]) : 0;
}

int line_collect_readings(PpSession *s, LineEntry *entry, LineRecord *rec, int *run_on, int after_search) {
  return collect(s, entry, rec, run_on, [&](const uint8_t *reading) { return fits_cells(s, rec, reading, after_search); });
}

int line_collect_readings_strict(PpSession *s, LineEntry *entry, LineRecord *rec, int *run_on, int) {
  return collect(s, entry, rec, run_on, [&](const uint8_t *reading) { return fits_strict(s, entry, rec, reading); });
}

// Needs plain, sum and table_value already filled in by line_choose_reading. With sums 2, 1, 1 and
// values 9, 3, 5, the first pass finds reading 1 and the second moves to reading 2; the 9 does not
// count because its sum is larger. Full ties keep the earlier reading.
int reading_pick_best(PpSession *s, LineEntry *entry, LineRecord *rec) {
  WordIndexEntry *index = index_of(s);
  const int n = kept_of(rec);
  if (index == nullptr || entry == nullptr) return 0;
  int best = 0, smallest = 0x7FFF;
  for (int j = 0; j < n; ++j)
    if (index[j].plain != 0 && index[j].sum < smallest) {
      smallest = index[j].sum;
      best = j;
    }
  // Note 6: word values part readings the cells offer alike.
  if ((entry->style_flags & 0x300) != 0)
    for (int j = 0; j < n; ++j)
      if (index[j].plain != 0 && index[j].sum == smallest && index[j].table_value > index[best].table_value)
        best = j;
  return best;
}

// Answers 1 when the reading left in the cells has no case break, and 0 when it has one or nothing
// was kept. Trying the readings overwrites the cells, so the chosen one must be applied again at
// the end.
int line_choose_reading(PpSession *s, LineEntry *entry, LineRecord *rec) {
  WordIndexEntry *index = index_of(s);
  const LexState *st = lex_state(s);
  const int n = kept_of(rec);
  if (index == nullptr || entry == nullptr || rec == nullptr || n == 0) return 0;
  const bool tables = st != nullptr && st->value_dictionaries > 0;
  if (n >= 2) {
    int good = 0, last_good = -1;
    for (int j = 0; j < n; ++j) {
      line_apply_reading(s, entry, rec, index[j].offset);
      set_layout_from(entry, index[j].value);
      // Taken while reading j is in the cells, because word_table_value builds its key from them.
      index[j].table_value =
          static_cast<uint16_t>(tables && (entry->style_flags & 0x300) != 0 ? word_table_value(s, rec, index[j].value) : 0);
      if (line_has_case_break(s, rec, nullptr) == 0) {
        index[j].plain = 1;
        index[j].sum = static_cast<uint16_t>(alternative_sum(rec));
        last_good = j;
        ++good;
      } else {
        index[j].plain = 0;
      }
    }
    if (good > 0) {
      // A single good reading needs no comparison. With style flag 0x4 the first reading is taken
      // whether or not it was good, which is why the case break is tested again afterwards.
      const int chosen = good == 1 ? last_good : (entry->style_flags & 0x4) != 0 ? 0 : reading_pick_best(s, entry, rec);
      line_apply_reading(s, entry, rec, index[chosen].offset);
      return line_has_case_break(s, rec, nullptr) == 0 ? 1 : 0;
    }
  }
  line_apply_reading(s, entry, rec, index[0].offset);
  set_layout_from(entry, index[0].value);
  return line_has_case_break(s, rec, nullptr) == 0 ? 1 : 0;
}

// Rebuilds the index under a looser test: the length must match the line exactly, but an
// alternative outside the short list passes if the dictionary marks it with flag 0x2. With one
// word or no index room, the earlier list and its count stand.
int line_collect_equal_readings(PpSession *s, LineEntry *entry, LineRecord *rec) {
  if (entry == nullptr || rec == nullptr || entry->word_count <= 1) return kept_of(rec);
  if (!index_room(s, entry->word_count)) return kept_of(rec);
  WordIndexEntry *index = index_of(s);
  copy_lexcells(s, entry, rec, rec->cell_count);
  Words words(s, entry);
  int kept = 0, offset = 0;
  for (int j = 0; j < entry->word_count; ++j) {
    const uint8_t *reading = words.at(offset);
    if (reading == nullptr) break;
    const int n = reading[0];
    const int here = offset;
    offset += 2 + n;
    if (n != rec->cell_count) continue;
    bool fit = true;
    for (int k = 0; k < n && fit; ++k) {
      const int alt = reading[2 + k] & 7;
      CandidateList *l = list_of(rec->cells[k]);
      const LexCell *cell = lexcell_at(rec, k);
      const bool flagged = cell != nullptr && (cell->alt[alt].flags & 0x2u) != 0;
      fit = l == nullptr || cand_in_shortlist(l, alt) != 0 || flagged;
    }
    if (!fit) continue;
    index[kept++] = WordIndexEntry{static_cast<uint16_t>(here), reading[1], 0, 0, 0};
  }
  rec->readings_kept = static_cast<int16_t>(kept);
  return kept;
}

// Looks for a reading that spells the same text apart from letter case and has no case break. It
// answers 1 with that reading left in the cells, or 0 after applying a fallback.
int line_choose_equal_reading(PpSession *s, LineEntry *entry, LineRecord *rec) {
  WordIndexEntry *index = index_of(s);
  const int n = kept_of(rec);
  if (index == nullptr || entry == nullptr || rec == nullptr || n == 0) return 0;
  if (n < 2) {
    line_apply_reading(s, entry, rec, index[0].offset);
    return 0;
  }
  // Saved now because each line_has_case_break call below overwrites largest_case.
  const int earlier = rec->largest_case;
  line_build_text(rec);
  uint16_t saved[PP_LINE_TEXT];
  ustr_copy_max(saved, rec->line_text, PP_LINE_TEXT);
  int remembered = -1, remembered_count = -1;
  // Starts at 1 because reading 0 is the fallback applied when nothing better turns up.
  for (int j = 1; j < n; ++j) {
    line_try_reading(s, entry, rec, index[j].offset);
    line_build_text(rec);
    if (ustr_cmp_folded(s, rec->line_text, saved) != 0) continue;
    // line_try_reading only set the texts, so the decisions are renewed before the case is judged.
    line_redecide(s, entry, rec, 0);
    int largest = 0;
    if (line_has_case_break(s, rec, &largest) == 0) return 1;
    if (largest > remembered_count) {
      remembered = j;
      remembered_count = largest;
    }
  }
  // The remembered reading wins only if its count beats the line's earlier one. With an earlier
  // count of 3, a candidate counting 4 is applied, while one counting 2 gives way to reading 0.
  line_apply_reading(s, entry, rec, index[remembered >= 0 && remembered_count > earlier ? remembered : 0].offset);
  return 0;
}

// Applies the first indexed reading longer than the line and hands its rest to the next entry. A
// result of 0 tells the caller to go on with the ordinary choice; 1 or -1 ends its work on the
// line.
int line_apply_joined_reading(PpSession *s, LineEntry *entry, LineRecord *rec) {
  WordIndexEntry *index = index_of(s);
  const int n = kept_of(rec);
  if (index == nullptr || entry == nullptr || rec == nullptr) return 0;
  for (int j = 0; j < n; ++j) {
    int cells = 0;
    {
      Words words(s, entry);
      const uint8_t *reading = words.at(index[j].offset);
      cells = reading != nullptr ? reading[0] : 0;
    }
    if (cells <= rec->cell_count) continue;
    line_apply_reading(s, entry, rec, index[j].offset);
    set_layout_from(entry, index[j].value);
    return static_cast<int16_t>(move_tail(s, entry, rec->cell_count, index[j].offset));
  }
  return 0;
}

// Answers 1 for lines the strict pass must leave alone, including when no scratch record is
// available.
int line_skips_final_words(PpSession *s, LineEntry *entry, LineRecord *rec) {
  if (entry == nullptr || rec == nullptr) return 1;
  LineRecord *work = pp_line_record(s, 1);
  if (work == nullptr) return 1;
  // The test reads the line's best readings in a scratch record, so the line's own cells stay.
  std::memset(static_cast<void *>(work), 0, sizeof *work);
  line_load_cells(s, entry, work);
  line_load_best(s, work);
  line_build_text(work);
  const uint16_t *t = work->line_text;
  const int n = ustr_len(t);
  bool skip = false;
  // The last character is not tested here, so a closing full stop is allowed while "a.m." is
  // skipped.
  for (int i = 0; i + 1 < n && !skip; ++i) skip = t[i] == '.';
  if (n > 0 && t[n - 1] == '-') skip = true;
  int lower = 0, upper = 0, first_letter = -1;
  for (int i = 0; i < n; ++i) {
    const int a = attr_of(s, t[i]);
    lower += (a & 0x04) != 0 ? 1 : 0;
    upper += (a & 0x08) != 0 ? 1 : 0;
    if (first_letter < 0 && (a & 0x1C) != 0) first_letter = i;
    if ((a & 0x20) != 0) skip = true;
  }
  if (lower < upper || (n > 0 && t[0] == '(')) skip = true;
  if (n > 0 && t[0] == 'o' && lex_has_dictionary_type(s, 17) != 0) skip = true;
  // Together with the tests above, this leaves the strict pass lines whose first letter is small
  // and whose capitals do not outnumber the small letters.
  if (first_letter >= 0 && is_upper(s, t[first_letter])) skip = true;
  pp_line_record_unlock(s, 1);
  return skip ? 1 : 0;
}

// Answers the number of readings kept, the joined reading's result when one was applied, or -1 on
// failure. A good reading needs nothing further; the steps after the choice deal with one that
// still has a case break.
int line_final_words(PpSession *s, LineEntry *entry, LineRecord *rec, int after_search) {
  if (rec == nullptr || entry == nullptr) return 0;
  // 1, 2.
  rec->readings_kept = 0;
  if (entry->word_count <= 0) return 0;
  int run_on = 0;
  const int kept = line_collect_readings(s, entry, rec, &run_on, after_search);
  if (kept <= 0) return kept;
  // 3.
  if (run_on > 0) {
    const int joined = line_apply_joined_reading(s, entry, rec);
    if (joined != 0) {
      line_small_letters_pass(s, rec);
      return joined;
    }
  }
  // 4.
  const int plain = line_choose_reading(s, entry, rec);
  const bool settled = (entry->decision_flags & kSettled) != 0;
  // A settled line gets no second search: the case is corrected in the cells and the result
  // stored.
  if (settled && plain == 0) {
    rec->reading_taken = 1;
    line_fix_single_case(s, rec);
    if (line_store_results(s, entry, rec) != 0) return -1;
  }
  // 5.
  if (!settled && plain == 0 && line_collect_equal_readings(s, entry, rec) > 0) {
    line_build_text(rec);
    // An ordinal such as "XIVe" is mixed case by nature and counts as a case break, so it is
    // exempted from the small-letter pass.
    if (line_choose_equal_reading(s, entry, rec) == 0 && text_is_roman_ordinal(s, rec) == 0) {
      rec->reading_taken = 1;
      line_small_letters_pass(s, rec);
    }
  }
  // Read again from the record, because collecting the equal readings may have replaced the
  // earlier count.
  return kept_of(rec);
}

// The skip test comes first and leaves the record untouched when it applies. Unlike
// line_final_words, a reading with a case break is corrected and stored without consulting the
// settled flag or trying equal readings.
int line_final_words_strict(PpSession *s, LineEntry *entry, LineRecord *rec, int after_search) {
  if (rec == nullptr || entry == nullptr || line_skips_final_words(s, entry, rec) != 0) return 0;
  rec->readings_kept = 0;
  if (entry->word_count <= 0) return 0;
  int run_on = 0;
  const int kept = line_collect_readings_strict(s, entry, rec, &run_on, after_search);
  if (kept <= 0) return kept;
  if (run_on > 0) {
    const int joined = line_apply_joined_reading(s, entry, rec);
    if (joined != 0) {
      line_small_letters_pass(s, rec);
      return joined;
    }
  }
  if (line_choose_reading(s, entry, rec) == 0) {
    rec->reading_taken = 1;
    line_fix_single_case(s, rec);
    if (line_store_results(s, entry, rec) != 0) return -1;
  }
  return kept_of(rec);
}

// Adds the entry's characters behind the cells already in the record, so calls for several entries
// build one longer line. Each new cell gets only its code and shape; the rest is zero.
void line_append_entry_cells(PpSession *s, LineEntry *entry, LineRecord *rec) {
  const PpSessionRecord *r = rec_of(s);
  if (r == nullptr || entry == nullptr || rec == nullptr) return;
  rec->cell_count = cells_of(rec);
  for_each_char(s, entry, [&](uint16_t code) {
    if (rec->cell_count >= PP_LINE_CELLS - 1) return false;  // the sentinel cell stays free
    LineCell &c = rec->cells[rec->cell_count++];
    std::memset(static_cast<void *>(&c), 0, sizeof c);
    c.code = code;
    const int shape = pp_services()->char_shape(r->result_tables, code);
    // A negative answer means no shape was found, and it is stored as PP_NO_ENTRY so that it is
    // not taken for a real index.
    c.entry = static_cast<uint16_t>(shape < 0 ? static_cast<int>(PP_NO_ENTRY) : shape);
    return true;
  });
}

}  // extern "C"
