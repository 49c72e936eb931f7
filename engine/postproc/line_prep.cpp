/*
 * line_prep.cpp: texts between a line's cells and the result tables; preparing a loaded line.
 *
 *   cell_kind_of, cell_kind_put, cell_kind_attribute
 *   line_read_results, line_merge_results, cell_small_letter_fix, line_store_results,
 *   run_store_results, line_copy_style, cell_attr_op
 *   line_prepare, line_cell_flags, line_fix_links, link_find_target, line_clear, line_load_codes,
 *   cell_load_size, cell_norm_stats, cell_word_flags, line_update_sizes, line_update_flags,
 *   line_reload_positions, line_word_tops
 *   line_classify_letters, line_window_letters, ustr_count_strokes
 *   line_learn_test, line_learn_prepare_cells, line_learn_gaps, cell_learn_kind
 *
 * Notes
 *  1. The result tables hold one text and attribute per character, addressed by the stream word a
 *     cell keeps. Reads and writes go through pp_char_read and pp_char_write, which also serve
 *     characters whose image found no shape.
 *  2. Links: each cell names its nearest x-height cell (type 1), tall cell (type 2) and cell of
 *     other form (type 3), 255 for none. The link kind of a cell (second cell flags bits 18-19)
 *     1 or 2 marks a cell that stands for a joined piece; a link that points at such a cell is
 *     moved to the nearest cell that the walk away from it finds.
 *  3. A cell is lowered to its scaled value (its top moves down, its height shrinks) when the
 *     shape's chosen reading is shorter than the shape: for Latin and Cyrillic texts only when the
 *     cell's fourth flags allow it (0x04), for other one-code texts when the code has an allowed
 *     size twin, unless the code is a detached form of no letter. A reading whose value is 0 has
 *     no measured value (the recogniser left none), and leaves the cell as it is: lowering to it
 *     would shrink the cell to nothing.
 *  4. Before a line is prepared again its cells go back to their boxes and shape sizes, and the
 *     tops and word heights are measured anew, so the measures are scaled to 128ths of the word
 *     once and not again on top of the scale of an earlier pass. After a line decision the same
 *     refresh runs with the cells' classes taken back from their alternatives' position words
 *     first and the measures scaled at the end (line_update_flags).
 *  5. Letter window: the texts of the two cells before and the one after the current cell; three
 *     consonants in a row, or letters and digits together, read as a word of letters.
 *  6. After a line decision a cell's classes and marks are taken back from the position word
 *     of its chosen alternative under the line's geometry index (set once per run for every
 *     shape). A text holding "0" or the degree sign is decided anew instead: the degree pass and
 *     the round-letter rules change such a cell's code without changing its alternative. A cell
 *     whose shape has no word for that index (no dictionary cell, or an index or alternative
 *     beyond those kept) is decided anew too.
 */
#include "engine/postproc/line_prep.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/lexicon/lex_cells.h"
#include "engine/postproc/cand.h"
#include "engine/postproc/line_decisions.h"
#include "engine/postproc/line_deps.h"
#include "engine/postproc/line_step.h"
#include "engine/postproc/line_text.h"
#include "engine/postproc/page_pass_deps.h"
#include "engine/postproc/pp_module.h"
#include "engine/postproc/pp_passes.h"
#include "engine/postproc/pp_run.h"
#include "engine/postproc/pp_services.h"
#include "engine/postproc/ustr.h"
#include "engine/postproc/word_passes.h"

namespace {

constexpr uint16_t kReject[] = {CODE_REJECT, 0};
constexpr uint32_t kLinkKindBits = 3u << 18;
constexpr uint32_t kDictionaryFlag = 1u << 25;
// Position word bits: the tops of the alternative's codes agree; the alternative holds a "t".
constexpr uint32_t kTopsWord = 1u << 25, kTeeWord = 1u << 26;

PpSessionRecord *record_of(PpSession *s) { return s != nullptr ? s->record : nullptr; }
int cells_of(const LineRecord *rec) { return std::clamp<int>(rec->cell_count, 0, PP_LINE_CELLS); }
bool separator(const LineCell &cell) { return cell.entry == PP_NO_ENTRY; }
CandidateList *list_of(const LineCell &cell) { return separator(cell) ? nullptr : cand_get(cell.entry); }
const uint16_t *or_reject(const uint16_t *t) { return t != nullptr && t[0] != 0 ? t : kReject; }
bool is_one(const uint16_t *t, uint16_t code) { return t != nullptr && t[0] == code && t[1] == 0; }
int link_kind(const LineCell &cell) { return static_cast<int>((cell.flags2 & kLinkKindBits) >> 18); }

bool code_is_letter(PpSession *s, uint16_t c) { return (pp_code_attr(s, c) & 0x1C) != 0; }
bool code_is_lower(PpSession *s, uint16_t c) { return (pp_code_attr(s, c) & 0x04) != 0; }

bool text_all_letters(PpSession *s, const uint16_t *t) {
  for (; t != nullptr && *t != 0; ++t)
    if (!code_is_letter(s, *t)) return false;
  return true;
}

bool text_all_digits(PpSession *s, const uint16_t *t) {
  for (; t != nullptr && *t != 0; ++t)
    if ((pp_code_attr(s, *t) & 0x20) == 0) return false;
  return true;
}

// A non-empty text of letters whose last code is a small letter.
bool text_ends_lower(PpSession *s, const uint16_t *t) {
  const int n = ustr_len(t);
  return n > 0 && text_all_letters(s, t) && code_is_lower(s, t[n - 1]);
}

// Some code is a Cyrillic letter (bit 0x04 of its detached-mark class).
bool text_has_mark4(PpSession *s, const uint16_t *t) {
  const PpSessionRecord *r = record_of(s);
  if (r == nullptr || r->codes == nullptr) return false;
  for (; t != nullptr && *t != 0; ++t)
    if (*t < PP_CODES && (r->codes->mark[*t] & 0x04) != 0) return true;
  return false;
}

bool allowed(PpSession *s, uint16_t c) {
  const PpSessionRecord *r = record_of(s);
  return r != nullptr && r->allowed != nullptr && c < PP_CODES && r->allowed[c] != 0;
}

// Every code replaced by its lower-case form where that form is allowed.
void text_to_lower(PpSession *s, uint16_t *t) {
  const PpSessionRecord *r = record_of(s);
  if (r == nullptr || r->codes == nullptr) return;
  for (; *t != 0; ++t) {
    if (*t >= PP_CODES) continue;
    const uint16_t m = r->codes->lower[*t];
    if (m != 0 && allowed(s, m)) *t = m;
  }
}

uint16_t add_below_limit(uint16_t v, int add) { return static_cast<uint16_t>(std::clamp(v + add, 0, 0xFFFE)); }

bool continued_line(const LineEntry *e) {
  return (e->decision_flags & 0x8000000u) != 0 && (e->decision_flags & 0x10000000u) == 0;
}

int style_bits(const LineEntry *e) {
  int bits = 0;
  if ((e->layout_flags & 0x6000u) == 0x2000u) bits |= 0x10;
  if ((e->layout_flags & 0x18000u) == 0x8000u) bits |= 0x20;
  return bits;
}

// Copies a result text into a cell text.
void take_text(uint16_t *cell_text, const uint16_t *text) { ustr_copy_max(cell_text, text, PP_CELL_TEXT); }

// The characters of an entry's stretch of the locked stream, counted as the line table counted
// them; fn(code) answers 0 or -1 (which ends the walk).
template <typename Fn>
int for_each_character(PpSessionRecord *r, const LineEntry *e, Fn fn) {
  if (r->input == nullptr) return -1;
  const uint16_t *end = r->input + 2 + r->input[0];
  const uint16_t *p = r->input + 2 + std::min<int>(e->start, r->input[0]);
  int counted = 0;
  while (p < end && counted < e->items) {
    const uint16_t code = pp_stream_step_to(&p, end, 1, 0, nullptr);
    if (code >= 0x8000) {
      if (counted > 0 && (code == 0x8001 || code == 0x800C || code == 0x800D)) ++counted;
      continue;
    }
    ++counted;
    if (fn(code) != 0) return -1;
  }
  return 0;
}

int store_cell(PpSessionRecord *r, const LineCell &cell, int attribute) {
  return pp_char_write(r->result_tables, cell.code, or_reject(cell.text), static_cast<uint16_t>(attribute));
}

// Each cell with a shape takes its chosen alternative's position word under the line's geometry
// index (note 6).
void line_reload_positions(PpSession *s, LineEntry *entry, LineRecord *rec) {
  const PpSessionRecord *r = record_of(s);
  if (r == nullptr || rec == nullptr) return;
  const int g = entry != nullptr ? entry->geometry : r->geometry_count;
  const int n = cells_of(rec);
  const int16_t saved = rec->cur;
  for (int i = 0; i < n; ++i) {
    LineCell &cell = rec->cells[i];
    if (separator(cell)) continue;
    const LexCell *lexcell = lexcell_of(s, cell.entry);
    const bool has_word = lexcell != nullptr && g < LEX_POSITION_WORDS && cell.chosen_alternative < LEX_CELL_ALTERNATIVES;
    const uint32_t w = has_word ? lexcell_position_word(lexcell, cell.chosen_alternative, g) : 0;
    if (!has_word || ustr_chr(cell.text, 176) != nullptr || ustr_chr(cell.text, 48) != nullptr) {
      rec->cur = static_cast<int16_t>(i);
      cell_decide(s, rec, g, 0);
    } else {
      cell_take_position_word(&cell, w);
      cell.flags4 = (w & kTeeWord) != 0 ? cell.flags4 | 0x10u : cell.flags4 & ~0x10u;
    }
    if (has_word) cell.flags4 = (w & kTopsWord) != 0 ? cell.flags4 | 0x04u : cell.flags4 & ~0x04u;
  }
  rec->cur = saved;
}

}  // namespace

extern "C" {

int cell_kind_of(const LineCell *cell) { return cell != nullptr ? static_cast<int>(cell->decision & 0xF) : 0; }

void cell_kind_put(LineCell *cell, int kind) {
  if (cell != nullptr) cell->decision = (cell->decision & ~0xFu) | (static_cast<uint32_t>(kind) & 0xF);
}

int cell_kind_attribute(int kind) {
  switch (kind) {
    case 1: case 2: return 0x02;
    case 3: return 0x04;
    case 4: case 7: case 8: return 0x01;
    case 9: case 12: return 0x40;
    default: return 0x08;
  }
}

/* ---- results ---- */

int line_read_results(PpSession *s, LineRecord *rec) {
  PpSessionRecord *r = record_of(s);
  if (r == nullptr || rec == nullptr) return -1;
  const int n = cells_of(rec);
  for (int i = 0; i < n; ++i) {
    LineCell &cell = rec->cells[i];
    if (separator(cell)) continue;
    uint16_t text[PP_CHAR_TEXT];
    uint16_t a = 0;
    if (pp_char_read(r->result_tables, cell.code, text, &a) != 0) return -1;
    take_text(cell.text, text);
    cell.attribute = a;
  }
  return 0;
}

void cell_small_letter_fix(PpSession *s, LineRecord *rec, const uint16_t *e) {
  if (s == nullptr || rec == nullptr || e == nullptr || rec->mixed_case == 0) return;
  if (rec->cur < 0 || rec->cur >= cells_of(rec)) return;
  LineCell &cell = rec->cells[rec->cur];
  CandidateList *l = list_of(cell);
  if (l == nullptr) return;
  // 1. A reading of several codes with a small letter among its first three.
  const int length = ustr_len(e);
  if (length >= 2 && (code_is_lower(s, e[0]) || code_is_lower(s, e[1]) || (length > 2 && code_is_lower(s, e[2])))) {
    uint16_t small[PP_CELL_TEXT];
    ustr_copy_max(small, e, PP_CELL_TEXT);
    text_to_lower(s, small);
    if (cand_find(s, l, small) != 0) {
      take_text(cell.text, small);
    } else {
      uint16_t chosen[PP_CELL_TEXT];
      ustr_copy_max(chosen, cand_alt_string_quiet(s, l, cell.chosen_alternative), PP_CELL_TEXT);
      bool classed = true;
      for (const uint16_t *c = chosen; *c != 0; ++c) classed = classed && pp_code_attr(s, *c) != 0;
      text_to_lower(s, chosen);
      if (classed && cand_find(s, l, chosen) != 0) take_text(cell.text, small);
    }
  }
  // 2. One-code capitals read where the shape also offers the small letter.
  if (cell_kind_of(&cell) == 11 || cell.text[0] == 0 || cell.text[1] != 0) return;
  const uint16_t x = e[0], t = cell.text[0];
  uint16_t result = 0;
  switch (x) {
    case 73:
      if ((t == 73 || t == 108) && (cell.flags2 & kDictionaryFlag) != 0) result = 105;
      break;
    case 81:
      if (t == 81) result = 113;
      break;
    case 74: {
      if (t != 74) break;
      const uint16_t *selected = cand_selected_string(s, l);
      if (selected == nullptr || selected[0] != 106) break;
      int small_letters = 0;
      for (int i = 0; i < cells_of(rec); ++i) {
        if (i == rec->cur) continue;
        for (const uint16_t *c = rec->cells[i].text; *c != 0; ++c) small_letters += code_is_lower(s, *c) ? 1 : 0;
      }
      if (small_letters > 1) result = 106;
      break;
    }
    case 205: case 206: case 207:
      if (t == x) result = static_cast<uint16_t>(x + 32);
      break;
    case 1031:
      if (t == 1031 && (cell.word_flags & 0x2000) != 0) result = 1111;
      break;
    default: break;
  }
  const uint16_t one[] = {result, 0};
  if (result != 0 && cand_find(s, l, one) != 0) take_text(cell.text, one);
}

int line_merge_results(PpSession *s, LineRecord *rec, LineEntry *entry) {
  PpSessionRecord *r = record_of(s);
  if (r == nullptr || rec == nullptr) return -1;
  bool prev_lower = false;
  const int n = cells_of(rec);
  for (int i = 0; i < n; ++i) {
    LineCell &cell = rec->cells[i];
    if (separator(cell)) continue;
    rec->cur = static_cast<int16_t>(i);
    uint16_t e[PP_CHAR_TEXT];
    uint16_t a = 0;
    if (pp_char_read(r->result_tables, cell.code, e, &a) != 0) return -1;
    if (prev_lower || ustr_len(e) >= 2) cell_small_letter_fix(s, rec, e);
    prev_lower = text_ends_lower(s, e);
    const bool apostrophe_comma = (is_one(cell.text, 39) && is_one(e, 44)) || (is_one(cell.text, 44) && is_one(e, 39));
    const bool folded_same = ustr_cmp_folded(s, cell.text, e) == 0 && ustr_cmp(cell.text, e) != 0;
    if ((apostrophe_comma || folded_same) && store_cell(r, cell, a) != 0) return -1;
  }
  if (line_read_results(s, rec) != 0) return -1;
  line_rules_finish(s, rec, entry, 0);
  return 0;
}

int line_store_results(PpSession *s, LineEntry *entry, LineRecord *rec) {
  PpSessionRecord *r = record_of(s);
  if (r == nullptr || entry == nullptr || rec == nullptr) return -1;
  const int n = cells_of(rec);
  int last = -1;
  for (int i = 0; i < n; ++i)
    if (!separator(rec->cells[i])) last = i;
  for (int i = 0; i < n; ++i) {
    const LineCell &cell = rec->cells[i];
    if (separator(cell)) continue;
    int attribute = cell_kind_attribute(cell_kind_of(&cell)) | style_bits(entry);
    if (i == last && continued_line(entry)) {
      attribute |= 0x100;
      r->spaced_chars = add_below_limit(r->spaced_chars, 1);
    }
    if (store_cell(r, cell, attribute) != 0) return -1;
  }
  return 0;
}

int run_store_results(PpSession *s, LineEntry *entry, LineRecord *rec, int *counts, int last_code) {
  PpSessionRecord *r = record_of(s);
  if (r == nullptr || entry == nullptr || rec == nullptr) return -1;
  const int n = cells_of(rec);
  const int from = std::max(0, rec->word_start), to = std::min(n, rec->word_end);
  int last_of_run = -1, last_of_line = -1;
  for (int i = 0; i < n; ++i) {
    if (separator(rec->cells[i])) continue;
    last_of_line = i;
    if (i >= from && i < to) last_of_run = i;
  }
  for (int i = from; i < to; ++i) {
    const LineCell &cell = rec->cells[i];
    if (separator(cell)) continue;
    const int kind = cell_kind_of(&cell);
    int attribute = cell_kind_attribute(kind) | style_bits(entry);
    if (i == last_of_run && (last_code == 0x81FE || (i == last_of_line && continued_line(entry)))) {
      attribute |= 0x100;
      r->spaced_chars = add_below_limit(r->spaced_chars, 1);
    }
    if ((kind == 9 || kind == 12) && counts != nullptr) ++*counts;
    if (cell_write_result(s, cell.code, cell.text, attribute, 0) != 0) return -1;
  }
  return 0;
}

int cell_attr_op(PpSession *s, int character, int value, int op) {
  PpSessionRecord *r = record_of(s);
  if (r == nullptr) return -1;
  uint16_t t[PP_CHAR_TEXT];
  uint16_t a = 0;
  if (pp_char_read(r->result_tables, character, t, &a) != 0) return -1;
  int updated;
  switch (op) {
    case 2: updated = (a & 0x04) != 0 ? (value | 3) : (a | value); break;
    case 3: updated = a & value; break;
    case 4: updated = a ^ value; break;
    default: updated = value; break;
  }
  updated = (updated & ~0x100) | (a & 0x100);
  return pp_char_write(r->result_tables, character, or_reject(t), static_cast<uint16_t>(updated));
}

int line_copy_style(PpSession *s, LineEntry *entry) {
  PpSessionRecord *r = record_of(s);
  if (r == nullptr || entry == nullptr) return -1;
  const bool a = (entry->layout_flags & 0x6000u) == 0x2000u;
  const bool b = (entry->layout_flags & 0x18000u) == 0x8000u;
  if (for_each_character(r, entry, [&](uint16_t c) { return a ? cell_attr_op(s, c, 16, 2) : cell_attr_op(s, c, -17, 3); }) != 0)
    return -1;
  return for_each_character(r, entry, [&](uint16_t c) { return b ? cell_attr_op(s, c, 32, 2) : cell_attr_op(s, c, -33, 3); });
}

/* ---- preparation ---- */

void line_clear(LineRecord *rec) {
  if (rec == nullptr) return;
  // The neighbour heights are given to a record before it is loaded and outlive its clearing.
  const int16_t tall = rec->neighbour_tall, x = rec->neighbour_x;
  std::memset(static_cast<void *>(rec), 0, sizeof *rec);
  rec->neighbour_tall = tall;
  rec->neighbour_x = x;
}

void line_load_codes(PpSession *s, LineEntry *entry, LineRecord *rec) {
  PpSessionRecord *r = record_of(s);
  if (r == nullptr || entry == nullptr || rec == nullptr) return;
  rec->cell_count = cells_of(rec);
  rec->cur = static_cast<int16_t>(rec->cell_count);
  for_each_character(r, entry, [&](uint16_t c) {
    if (rec->cell_count >= PP_LINE_CELLS) return -1;
    LineCell &cell = rec->cells[rec->cell_count++];
    cell.code = c;
    cell_kind_put(&cell, 4);
    return 0;
  });
}

void cell_load_size(PpSession *s, LineRecord *rec, CandidateList *l, LineEntry *entry) {
  PpSessionRecord *r = record_of(s);
  if (r == nullptr || rec == nullptr || l == nullptr || rec->cur < 0 || rec->cur >= cells_of(rec)) return;
  LineCell &cell = rec->cells[rec->cur];
  // 1, 2.
  cell.width = static_cast<uint16_t>(cand_width(l));
  cell.scale_shift = static_cast<uint16_t>(cand_scale_shift(l));
  cell.cell_height = static_cast<int16_t>(cand_height(l));
  cell.shape_height = static_cast<uint16_t>(cand_height(l));
  cell.scaled_value = static_cast<int16_t>(cand_value_scaled(l, cell.chosen_alternative));
  if (r->option15 == 0) cell.cell_height = static_cast<int16_t>(cell.box[3] - cell.box[1]);
  // 3. A reading shorter than its shape (note 3).
  const int value = cell.scaled_value;
  if (value > 0 && value < cell.shape_height) {
    bool latin_or_cyrillic = true;
    for (const uint16_t *c = cell.text; *c != 0; ++c)
      latin_or_cyrillic = latin_or_cyrillic && (*c <= 383 || (*c >= 1025 && *c <= 1119));
    bool lower = false;
    if (latin_or_cyrillic) {
      lower = (cell.flags4 & 0x04) != 0;
    } else if (cell.text[1] == 0 && cell.text[0] < PP_CODES && r->codes != nullptr && r->form != nullptr) {
      const uint16_t c = cell.text[0];
      const uint16_t twin = r->codes->twin[c];
      const bool detached = r->codes->base[c] == 0 && pp_code_class(s, c) != 32 && (r->form[c] & 0x1000) != 0;
      lower = twin != 0 && allowed(s, twin) && !detached;
    }
    if (lower) {
      cell.top_relative = static_cast<int16_t>(cell.top_relative + cell.cell_height - value);
      cell.cell_height = static_cast<int16_t>(value);
    }
  }
  // 4.
  if (entry != nullptr) entry->width_sum = static_cast<uint16_t>(std::min(entry->width_sum + cell.width, 0xFFFF));
}

void line_word_tops(LineRecord *rec) {
  if (rec == nullptr) return;
  const int n = cells_of(rec);
  for (rec->word_start = 0; line_next_word(rec); rec->word_start = rec->word_end + 1) {
    int m = 0x3000;
    for (int i = rec->word_start; i < rec->word_end; ++i) m = std::min<int>(m, rec->cells[i].top_relative);
    for (int i = rec->word_start; i < rec->word_end; ++i) {
      LineCell &cell = rec->cells[i];
      cell.word_height = static_cast<int16_t>(m);
      const int gap = cell.box[0] - cell.prev_edge;
      cell.learning_gap = cell.prev_edge < 0 || gap < 0 ? 0 : gap;
    }
  }
  for (int i = 0; i < n; ++i) {
    LineCell &cell = rec->cells[i];
    if (!separator(cell)) cell.top_relative = static_cast<int16_t>(cell.top_relative - cell.word_height);
  }
  line_word_heights(rec);
}

void line_update_flags(PpSession *s, LineEntry *entry, LineRecord *rec) {  // note 4
  if (rec == nullptr) return;
  line_reload_positions(s, entry, rec);
  line_update_sizes(s, entry, rec);
  line_norm_stats(rec);
}

void line_update_sizes(PpSession *s, LineEntry *entry, LineRecord *rec) {  // note 4
  if (rec == nullptr) return;
  const int n = cells_of(rec);
  const int16_t saved = rec->cur;
  for (int i = 0; i < n; ++i) {
    LineCell &cell = rec->cells[i];
    cell.top_relative = cell.box[1];
    if (separator(cell)) continue;
    rec->cur = static_cast<int16_t>(i);
    cell_load_size(s, rec, list_of(cell), entry);
  }
  rec->cur = saved;
  if (entry != nullptr) {
    if ((rec->line_flags & 0x10) != 0) entry->layout_flags |= 0x40000u;
    else entry->layout_flags &= ~0x40000u;
  }
  if (n > 1) {
    LineCell &first = rec->cells[0];
    if (word_is_marked(s, entry) != 0) {
      first.flags |= 0x400u;
      std::copy(rec->cells[1].box, rec->cells[1].box + 4, first.box);
      first.top_relative = rec->cells[1].top_relative;
    } else {
      first.flags &= ~0x400u;
    }
  }
  line_word_tops(rec);
}

void cell_norm_stats(LineRecord *rec, int i) {
  if (rec == nullptr || i < 0 || i >= cells_of(rec)) return;
  LineCell &cell = rec->cells[i];
  const unsigned w = static_cast<uint16_t>(cell.word_height);
  if (w == 0) return;
  const unsigned v = (static_cast<unsigned>(cell.second_scaled_value) * 128 + w / 2) / w;
  const unsigned height = static_cast<uint16_t>(cell.cell_height);
  if (v < height) {
    cell.top_relative = static_cast<int16_t>(cell.top_relative + (height - v));
    cell.cell_height = static_cast<int16_t>(v);
  }
}

void cell_word_flags(PpSession *s, LineCell *cell) {
  if (s == nullptr || cell == nullptr || ustr_chr(cell->text, CODE_REJECT) != nullptr) return;
  int u = ustr_class_union(s, cell->text, 0);
  cell->raw_word_flags = static_cast<uint16_t>(u);
  const int length = ustr_len(cell->text);
  if (length >= 2) u = word_flags_clamp(u);
  if ((u & 0x20) != 0 && length >= 2) {
    int first_case = -1;
    for (const uint16_t *c = cell->text; *c != 0; ++c) {
      if (pp_code_class(s, *c) != 32) continue;
      const int lower = code_is_lower(s, *c) ? 1 : 0;
      if (first_case < 0) {
        first_case = lower;
      } else if (lower != first_case) {
        cell->flags |= 0x10;
        break;
      }
    }
  }
  if (text_has_mark4(s, cell->text)) u &= ~0x20;
  cell->word_flags = static_cast<uint16_t>(u);
}

void line_cell_flags(PpSession *s, LineRecord *rec) {
  if (s == nullptr || rec == nullptr) return;
  rec->line_flags &= ~0x400u;
  const int n = cells_of(rec);
  for (int i = 0; i < n; ++i) {
    LineCell &cell = rec->cells[i];
    rec->cur = static_cast<int16_t>(i);
    cell.flags2 &= ~((1u << 27) | (1u << 28) | kLinkKindBits);
    if (((lexcell_alternative_flags(&cell, cell.chosen_alternative) >> 18) & 1) != 0) cell.flags2 |= kDictionaryFlag;
    else cell.flags2 &= ~kDictionaryFlag;
    if ((cell.flags2 & kDictionaryFlag) != 0) rec->line_flags |= 0x400;
    int u = cell_word_flags_tally(s, list_of(cell), rec);
    if ((u & 0x20) != 0 && text_has_mark4(s, cell.text)) u &= ~0x20;
    cell.word_flags = static_cast<uint16_t>(u);
    cell.raw_word_flags = static_cast<uint16_t>(cell.raw_word_flags | u);
  }
}

int link_find_target(LineRecord *rec, int d, int direction, int type) {
  if (rec == nullptr || type < 1 || type > 3 || d < 0 || d >= cells_of(rec)) return 255;
  const int first = std::max(0, rec->word_start), end = std::min(cells_of(rec), rec->word_end);
  for (int i = d; i >= first && i < end; i += direction < 0 ? -1 : 1) {
    const int link = rec->cells[i].links[type - 1];
    if (link != rec->cur && link != d) return link;
  }
  return 255;
}

void line_fix_links(PpSession *, LineRecord *rec) {
  if (rec == nullptr) return;
  const int n = cells_of(rec);
  static const int kTypes[] = {2, 1, 3};
  for (rec->word_start = 0; line_next_word(rec); rec->word_start = rec->word_end + 1) {
    for (int c = rec->word_start; c < rec->word_end; ++c) {
      const int kind = link_kind(rec->cells[c]);
      if (kind == 1 || kind == 2) continue;
      rec->cur = static_cast<int16_t>(c);
      for (int type : kTypes) {
        uint8_t &link = rec->cells[c].links[type - 1];
        const int d = link;
        if (d >= n) continue;  // 255: none
        const int dk = link_kind(rec->cells[d]);
        if (dk != 1 && dk != 2) continue;
        const int f = link_find_target(rec, d, -1, type), g = link_find_target(rec, d, 1, type);
        if (f == 255 && g == 255) link = 255;
        else if (f == 255) link = static_cast<uint8_t>(g);
        else if (g == 255) link = static_cast<uint8_t>(f);
        else link = static_cast<uint8_t>(std::abs(g - c) < std::abs(f - c) ? g : f);
      }
    }
  }
  rec->word_start = 0;
}

int line_prepare(PpSession *s, LineEntry *entry, LineRecord *rec) {
  PpSessionRecord *r = record_of(s);
  if (r == nullptr || entry == nullptr || rec == nullptr) return -1;
  // 1, 2.
  std::memset(&rec->counters, 0, sizeof rec->counters);
  rec->reference_height = 64;
  line_cell_flags(s, rec);
  // 3.
  rec->word_start = 0;
  line_update_sizes(s, entry, rec);
  line_reference_heights(s, rec);
  line_norm_stats(rec);
  rec->word_start = 0;
  cell_position_marks(s, rec, entry);
  rec->further_cell = -1;
  // 4. The cell dispatch of lines with class bits.
  int answer = 0;
  if ((r->flags & PPF_LINE_CLASS_STEP) != 0) {
    if ((entry->decision_flags & 0xFF) > 63) line_fix_links(s, rec);
    answer = line_dispatch_cells(s, entry, rec, rec->counters.heights, 0);
    if (answer < 0 || (answer & 0x8000) != 0) return -1;
  }
  // 5.
  line_build_text(rec);
  return answer;
}

/* ---- letters ---- */

int ustr_count_strokes(const uint16_t *t) {
  int n = 0;
  for (; t != nullptr && *t != 0; ++t) n += (*t == 1 || *t == 49 || *t == 73 || *t == 108) ? 1 : 0;
  return n;
}

int line_window_letters(PpSession *s, LineRecord *rec) {
  if (s == nullptr || rec == nullptr) return 0;
  const int n = cells_of(rec);
  const int from = std::max(rec->cur - 2, 0), to = std::min(rec->cur + 2, n - 1);
  uint16_t joined[PP_LINE_TEXT];
  joined[0] = 0;
  for (int i = from; i < to; ++i) ustr_cat_max(joined, rec->cells[i].text, PP_LINE_TEXT);
  int run = 0;  // note 4
  bool letters = false, digits = false;
  for (const uint16_t *c = joined; *c != 0; ++c) {
    const int a = pp_code_attr(s, *c);
    if ((a & 0x1C) != 0) {
      letters = true;
      if ((a & 0x40) == 0) run = 0;
      else if (++run >= 3) return 1;
    } else if ((a & 0x20) != 0) {
      digits = true;
      run = 0;
    }
  }
  return letters && digits ? 1 : 0;
}

int line_classify_letters(PpSession *s, LineRecord *rec) {
  if (s == nullptr || rec == nullptr) return 0;
  const int n = cells_of(rec);
  for (int i = 0; i < n; ++i) {
    LineCell &cell = rec->cells[i];
    if (cell_kind_of(&cell) != 1 || ustr_chr(cell.text, 108) == nullptr) continue;
    CandidateList *l = list_of(cell);
    if (l == nullptr) continue;
    rec->cur = static_cast<int16_t>(i);
    auto to_kind8 = [&cell] { cell.decision = (cell.decision & ~0x7u) | 0x8u; };
    int strokes = 0;
    if (cand_shortlist_len(l) > 1) {
      for (int j = 0; j < cand_shortlist_len(l); ++j) {
        const uint16_t *t = cand_alt_string_quiet(s, l, cand_shortlist_at(l, j));
        if (ustr_len(t) >= 2) to_kind8();
        else if (ustr_count_strokes(t) != 0) ++strokes;
      }
      if (strokes > 1 && line_window_letters(s, rec) != 0) to_kind8();
    } else {
      for (int k = 0; k < std::min(cand_count(l), CAND_MAX_ALTERNATIVES + 0); ++k) {
        const uint16_t *t = cand_alt_string_quiet(s, l, k);
        if (ustr_len(t) >= 2 && line_window_letters(s, rec) != 0) to_kind8();
        else if (ustr_count_strokes(t) != 0) ++strokes;
      }
      if (strokes > 1) to_kind8();
    }
  }
  return 0;
}

/* ---- learning ---- */

int line_learn_test(PpSession *s, LineEntry *entry, LineRecord *rec) {
  PpSessionRecord *r = record_of(s);
  if (r == nullptr || entry == nullptr || rec == nullptr || r->learning_mode == 0) return 0;
  line_load_cells(s, entry, rec);
  for (int i = 0; i < cells_of(rec); ++i) {
    switch (cand_class(list_of(rec->cells[i]))) {
      case 5: case 6: case 33: case 64: case 129: case 130: case 131: return 1;
      default: break;
    }
  }
  return entry->word_count == 0 ? 1 : 0;
}

int cell_learn_kind(PpSession *s, LineRecord *rec, CandidateList *l, LineEntry *entry) {
  if (rec == nullptr || entry == nullptr || rec->cur < 0 || rec->cur >= cells_of(rec)) return 0;
  LineCell &cell = rec->cells[rec->cur];
  int counts = 0;
  int klass = cand_class(l);
  switch (klass) {
    case 3: case 16: case 30: case 31: case 34: cell_kind_put(&cell, 3); return 0;
    case 5: case 33:
      cell.flags3 |= 0x10;
      cell_kind_put(&cell, 11);
      return 1;
    case 32: cell_kind_put(&cell, 6); klass = 6; break;
    case 64: case 129: case 130:
      entry->layout_flags |= 0x800000u;
      cell.flags |= 0x40;
      rec->line_flags |= 0x200;
      klass = 2;
      break;
    default: break;
  }
  if (klass == 6) {
    cell.flags3 |= 0x10;
    counts = 1;
    klass = 4;
  }
  switch (klass) {
    case 4: case 10: case 131:
      entry->layout_flags &= ~0x20u;
      cell_kind_put(&cell, text_all_digits(s, cell.text) ? 2 : 1);
      break;
    case 2: case 11: case 12:
      entry->layout_flags &= ~0x10u;
      cell_choose_kind(s, rec, l, entry, 7, 8);
      break;
    default: break;
  }
  return counts;
}

int line_learn_gaps(PpSession *s, LineRecord *rec, LineEntry *entry) {
  if (s == nullptr || rec == nullptr) return 0;
  const int n = cells_of(rec);
  for (int i = 0; i < n; ++i) {
    LineCell &cell = rec->cells[i];
    cell.flags &= ~0x40u;
    cell.x_position = 0;
    cell.flags3 &= ~0x10u;
    rec->cur = static_cast<int16_t>(i);
    cell_read_box(s, rec);
  }
  for (int i = 0; i < n; ++i) {
    LineCell &cell = rec->cells[i];
    cell.x_position = 0;
    rec->cur = static_cast<int16_t>(i);
    cell_read_box(s, rec);
    cell_load_sizes(s, rec, list_of(cell), entry);
    cell.learning_gap = i == 0 ? 0 : std::max(0, cell.box[0] - rec->cells[i - 1].box[2]);
  }
  line_x_positions(rec);
  line_word_top_offsets(rec);
  return 0;
}

int line_learn_prepare_cells(PpSession *s, LineRecord *rec, LineEntry *entry, int *needs) {
  PpSessionRecord *r = record_of(s);
  if (r == nullptr || rec == nullptr || entry == nullptr || needs == nullptr) return 0;
  if ((entry->layout_flags & 0x10u) != 0) return 0;
  entry->layout_flags = (entry->layout_flags | 0x30u) & ~0x800000u;
  *needs = 0;
  const int n = cells_of(rec);
  int counted = 0;
  for (int i = 0; i < n; ++i) {
    LineCell &cell = rec->cells[i];
    cell.flags &= ~0x40u;
    cell.x_position = 0;
    cell.flags3 &= ~0x10u;
    rec->cur = static_cast<int16_t>(i);
    bool counts = cell_learn_kind(s, rec, list_of(cell), entry) != 0;
    int16_t box[4];
    if (!separator(cell) && pp_services()->char_box(r->result_tables, cell.code, box) >= 0)
      std::memcpy(cell.box, box, sizeof box);
    if (!text_all_letters(s, cell.text)) {
      counts = true;
      if (i + 1 < n && rec->cells[i + 1].text[0] == 0) ++*needs;
    }
    counted += counts ? 1 : 0;
  }
  if (counted > 0 || (entry->layout_flags & 0x800000u) != 0 || (entry->layout_flags & 0x30u) == 0)
    line_learn_gaps(s, rec, entry);
  const uint16_t *last = n > 0 ? rec->cells[n - 1].text : nullptr;
  const int last_length = ustr_len(last);
  if (!((entry->layout_flags & 0x400u) != 0 && last_length > 0 && last[last_length - 1] == 48)) *needs = 0;
  if ((entry->layout_flags & 0x800000u) != 0) return 1;
  if ((entry->layout_flags & 0x30u) == 0x30u) return counted;
  return 1;
}

}  // extern "C"
