/*
 * sublines.cpp: the pieces of a line that the word splitting keeps.
 *
 *   line_split_search, line_fill_sublines, sublines_from_marks
 *
 * Notes
 *  1. The split search walks the cells after which a dictionary word may end (the word-end marks
 *     the failed search of the whole line left), from the end of the line backwards. A cell is
 *     tested by searching the cells from the start up to it as one word; when that fails, the
 *     rest of the line is searched for a split of its own. A comma (and a full stop after it)
 *     following the cell goes with the first piece. Every search costs a dictionary walk, so one
 *     search of a line stops after a fixed number of them.
 *  2. A piece ends at a cell whose second flags have 0x100000 set and 0x200000 clear; a mark on
 *     the last cell ends nothing. A sub-line entry counts its items as the line table counts
 *     them (characters, and the style toggles after its first character), so that loading it
 *     reads exactly its own characters.
 */
#include <algorithm>
#include <cstring>

#include "engine/lexicon/lex_cells.h"
#include "engine/lexicon/lex_dictionary.h"
#include "engine/postproc/line_util.h"
#include "engine/postproc/word_split.h"

using namespace lineutil;

namespace {

constexpr int kSearchBudget = 256;  // note 1

bool cell_text_is(const LineRecord *line, int i, uint16_t c) {
  return i >= 0 && i < cells_of(line) && line->cells[i].text[0] == c && line->cells[i].text[1] == 0;
}

void mark_piece_end(LineCell &c) { c.flags2 = (c.flags2 | SPLIT_MARK) & ~SPLIT_MARK2; }

int search_from(PpSession *s, LineEntry *entry, LineRecord *line, int start, int *budget) {
  LexState *st = lex_state(s);
  const int n = cells_of(line);
  if (st == nullptr || start >= n) return 0;
  for (int i = n - 2; i >= start + 1; --i) {
    if ((st->word_end[i] & 1u) == 0) continue;
    if (--*budget < 0) return 0;
    st->word_end[i] &= ~1u;
    // 1. Note 1.
    int end = i;
    if (cell_text_is(line, end + 1, ',')) ++end;
    if (cell_text_is(line, end + 1, '.')) ++end;
    // 2.
    const int32_t saved = line->cell_count;
    line->cell_count = end + 1;
    wordstore_clear(s);
    const int hit = static_cast<int16_t>(lex_search_dictionary_call(s, entry, line, start, 0xD000, 0, 0));
    line->cell_count = saved;
    if (hit != 0) {
      mark_piece_end(line->cells[i]);
      return hit;
    }
    // 3.
    const int rest = search_from(s, entry, line, i + 1, budget);
    if (rest != 0) {
      mark_piece_end(line->cells[i]);
      return rest;
    }
  }
  return 0;
}

bool counted_toggle(uint16_t code) { return code == 0x8001 || code == 0x800C || code == 0x800D; }

// Note 2.
int sublines_from_marks(PpSession *s, LineEntry *entry, LineRecord *line, LineEntry *subs, int count) {
  const PpSessionRecord *r = rec_of(s);
  if (r == nullptr || r->input == nullptr || count <= 0) return 0;
  const uint16_t *base = r->input + 2;
  const uint16_t *end = base + r->input[0];
  const uint16_t *p = base + std::min<int>(entry->start, r->input[0]);
  const int n = cells_of(line);
  int written = 0, counted = 0, k = 0;
  int piece_start = static_cast<int>(p - base), piece_items = 0;
  bool piece_has_char = false;
  auto write = [&](int position_after) {
    if (written >= count || piece_items == 0) return;
    LineEntry &e = subs[written++];
    e.number = entry->number;
    e.start = static_cast<uint16_t>(piece_start);
    e.items = static_cast<uint16_t>(piece_items);
    e.geometry = entry->geometry;
    e.decision_flags = entry->decision_flags & (7u << 22);  // the line class
    e.working = -1;
    piece_start = position_after;
    piece_items = 0;
    piece_has_char = false;
  };
  while (p < end && counted < entry->items) {
    const uint16_t code = pp_stream_step_to(&p, end, 1, 0, nullptr);
    if (code >= 0x8000) {
      if (counted > 0 && counted_toggle(code)) {
        ++counted;
        if (piece_has_char) ++piece_items;
      }
      continue;
    }
    ++counted;
    ++piece_items;
    piece_has_char = true;
    const bool ends = k < n - 1 && (line->cells[k].flags2 & SPLIT_MARKS) == SPLIT_MARK;
    ++k;
    if (ends && written < count - 1) write(static_cast<int>(p - base));
  }
  write(static_cast<int>(p - base));
  if (written > 0) {
    subs[0].layout_flags |= (entry->layout_flags & LINE_BEGINS_TEXT_LINE) | LINE_FIRST_OF_BLOCK;
    subs[written - 1].layout_flags |= (entry->layout_flags & LINE_ENDS_TEXT_LINE) | LINE_LAST_OF_BLOCK;
  }
  return written;
}

}  // namespace

extern "C" {

int line_split_search(PpSession *s, LineEntry *entry, LineRecord *line, int start) {
  if (s == nullptr || entry == nullptr || line == nullptr) return 0;
  int budget = kSearchBudget;
  return search_from(s, entry, line, start, &budget);
}

int line_fill_sublines(PpSession *s, LineEntry *entry, LineRecord *line) {
  PpSessionRecord *r = rec_of(s);
  if (r == nullptr || entry == nullptr || line == nullptr || r->side == nullptr) return 0;
  if (entry->sub_slot == 0 || entry->sub_slot > PP_SIDE_SLOTS) return 0;
  SideSlot &slot = r->side[entry->sub_slot - 1];
  if (slot.count <= 0 || slot.entries == nullptr) return 0;
  auto *subs = static_cast<LineEntry *>(s->module->table.lock(&slot.entries));
  if (subs == nullptr) return 0;
  const int written = sublines_from_marks(s, entry, line, subs, slot.count);
  s->module->table.unlock(&slot.entries);
  return written;
}

}  // extern "C"
