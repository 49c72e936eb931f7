/*
 * line_text.cpp: the line text, word runs, cell places, word flags and the write-back of one
 * character's result.
 *
 *   line_build_text, cell_append_text, line_x_positions, line_word_top_offsets,
 *   cell_word_flags_tally, word_flags_clamp, cell_write_result, line_save, line_restore,
 *   pp_code_attr, pp_code_class
 *
 * Notes
 *  1. Word flags are the code classes of a cell's text: 8 cap-height form, 16 x-height form,
 *     32 a form whose cases differ by size only, 64 ascender form; a text of several codes that
 *     mixes the size-only class with one height class takes that height class.
 *  2. A tallied cell of a tall form (8 or 64) or an x-height form (16) adds its height to the
 *     line's tall-words or x-height-words statistic. Counts and sums stop below 0xFFFF.
 */
#include "engine/postproc/line_text.h"

#include <algorithm>
#include <cstring>

#include "engine/postproc/cand.h"
#include "engine/postproc/pp_module.h"
#include "engine/postproc/pp_passes.h"
#include "engine/postproc/pp_run.h"
#include "engine/postproc/pp_services.h"
#include "engine/postproc/ustr.h"

namespace {

constexpr int kLineTextMax = PP_LINE_TEXT - 1;

int cells_of(const LineRecord *rec) { return std::clamp<int>(rec->cell_count, 0, PP_LINE_CELLS); }

uint16_t add_below_limit(uint16_t v, int add) {
  const int sum = v + add;
  return static_cast<uint16_t>(std::clamp(sum, 0, 0xFFFE));
}

bool is_latin_or_cyrillic(uint16_t c) { return c <= 383 || (c >= 1025 && c <= 1119); }

// The saved record of number n (the run's second and third line records).
LineRecord *saved_record(PpSession *s, int n, int *k) {
  *k = n == LINE_SAVE_FIRST ? 1 : n == LINE_SAVE_SECOND ? 2 : -1;
  return *k > 0 ? pp_line_record(s, *k) : nullptr;
}

}  // namespace

extern "C" {

int pp_code_attr(PpSession *s, uint16_t code) {
  const PpSessionRecord *r = s != nullptr ? s->record : nullptr;
  if (r == nullptr || r->codes == nullptr || code >= PP_CODES) return 0;
  return r->codes->attr[code] & 0xFF;
}

int pp_code_class(PpSession *s, uint16_t code) {
  const PpSessionRecord *r = s != nullptr ? s->record : nullptr;
  if (r == nullptr || r->form == nullptr || code >= PP_CODES) return 0;
  int c = r->form[code] & ~0x1000;
  if (!is_latin_or_cyrillic(code)) c &= ~0x20;
  return c;
}

int line_build_text(LineRecord *rec) {
  if (rec == nullptr) return 0;
  rec->cur = 0;
  int length = 0;
  bool cut = false;
  const int n = cells_of(rec);
  for (int i = 0; i < n && !cut; ++i) {
    const LineCell &cell = rec->cells[i];
    if (cell.entry == PP_NO_ENTRY) continue;
    for (int k = 0; k < PP_CELL_TEXT && cell.text[k] != 0; ++k) {
      if (length == kLineTextMax) {
        cut = true;
        break;
      }
      rec->line_text[length++] = cell.text[k];
    }
  }
  rec->line_text[length] = 0;
  if (cut) {
    pp_warning(0xFFFF);
    return kLineTextMax;
  }
  return length;
}

int cell_append_text(PpSession *s, uint16_t *text, CandidateList *list, int mode) {
  if (text == nullptr) return 0;
  if (mode == 4) text[0] = 0;
  const uint16_t *t = cand_text(s, list);
  if (t != nullptr) ustr_cat_max(text, t, PP_CELL_TEXT);
  return 0;
}

void line_x_positions(LineRecord *rec) {
  if (rec == nullptr) return;
  const int n = cells_of(rec);
  for (int i = 1; i < n; ++i) {
    LineCell &cell = rec->cells[i];
    if (cell.entry == PP_NO_ENTRY) continue;
    const LineCell &prev = rec->cells[i - 1];
    cell.x_position = static_cast<int16_t>(cell.gap + prev.x_position + prev.width);
  }
}

void line_word_top_offsets(LineRecord *rec) {
  if (rec == nullptr) return;
  for (rec->word_start = 0; line_next_word(rec); rec->word_start = rec->word_end + 1) {
    if (rec->word_end <= rec->word_start) continue;
    int16_t m = rec->cells[rec->word_start].box[1];
    for (int i = rec->word_start; i < rec->word_end; ++i) m = std::min(m, rec->cells[i].box[1]);
    for (int i = rec->word_start; i < rec->word_end; ++i) rec->cells[i].top_offset = rec->cells[i].box[1] - m;
  }
  rec->word_start = 0;
}

int word_flags_clamp(int u) {
  if ((u & ~0x78) != 0 || (u & 0x20) == 0) return u;
  if ((u & 0x40) != 0) return 64;
  if ((u & 0x08) != 0) return 8;
  return u;
}

int cell_word_flags_tally(PpSession *s, CandidateList *list, LineRecord *rec) {
  PpSessionRecord *r = s != nullptr ? s->record : nullptr;
  if (r == nullptr || rec == nullptr || list == nullptr || rec->cur < 0 || rec->cur >= cells_of(rec)) return 0;
  LineCell &cell = rec->cells[rec->cur];
  // 1. A rejected reading has no form.
  if (ustr_chr(cell.text, CODE_REJECT) != nullptr) return 0;
  const int length = ustr_len(cell.text);
  // 2. The height the cell adds to the line.
  int v = cand_height(list);
  if (length == 1 && r->form != nullptr && cell.text[0] < PP_CODES && (r->form[cell.text[0]] & 0x1000) != 0)
    v = cand_selected_value_scaled(list);
  // 3. Shapes of these classes stand for no letter height.
  bool tallied = true;
  switch (cand_class(list)) {
    case 0: case 1: case 2: case 30: case 31: case 32: case 34: case 64: case 129: case 130: tallied = false; break;
    default: break;
  }
  // 4, 5. The classes of the text (language 30 takes the list's own text).
  const uint16_t *t = cell.text;
  if (r->language == 30) {
    const uint16_t *own = cand_text(s, list);
    if (own != nullptr) t = own;
  }
  int u = ustr_class_union(s, t, 0);
  cell.raw_word_flags = static_cast<uint16_t>(u);
  // 6. Several codes: one height class (note 1).
  if (length >= 2) u = word_flags_clamp(u);
  // 7. Tallies (note 2).
  if (tallied && (u == 8 || u == 64 || u == 16)) {
    LineHeightPair &pair = rec->counters.heights[u == 16 ? LINE_X_WORDS : LINE_TALL_WORDS];
    pair.count = add_below_limit(pair.count, 1);
    pair.value = add_below_limit(pair.value, v);
  }
  // 8. Size-only letters of both cases in one text.
  if ((u & 0x20) != 0 && length >= 2) {
    int first_case = -1;
    for (int k = 0; k < length; ++k) {
      if (pp_code_class(s, cell.text[k]) != 32) continue;
      const int lower = (pp_code_attr(s, cell.text[k]) & 0x04) != 0 ? 1 : 0;
      if (first_case < 0) {
        first_case = lower;
      } else if (lower != first_case) {
        cell.flags |= 0x10;
        break;
      }
    }
  }
  return u;
}

int cell_write_result(PpSession *s, int character, const uint16_t *text, int attribute, int mode) {
  PpSessionRecord *r = s != nullptr ? s->record : nullptr;
  if (r == nullptr) return -1;
  uint16_t current[PP_CHAR_TEXT];
  uint16_t a = 0;
  if (pp_char_read(r->result_tables, character, current, &a) != 0) {
    pp_error(0xA219);
    return -1;
  }
  const int b = attribute;
  int updated;
  switch (mode) {
    case 2: updated = (a & 0x04) != 0 ? (b | 0x03) : (a | b); break;
    case 3: updated = a & b; break;
    case 4: updated = a ^ b; break;
    default: updated = b; break;
  }
  updated |= a & 0x100;
  static const uint16_t kReject[] = {CODE_REJECT, 0};
  const uint16_t *t = text != nullptr && text[0] != 0 ? text : kReject;
  if (pp_char_write(r->result_tables, character, t, static_cast<uint16_t>(updated)) != 0) {
    pp_error(0xA218);
    return -1;
  }
  return 0;
}

void line_save(PpSession *s, LineRecord *rec, int n) {
  if (s == nullptr || s->module == nullptr || rec == nullptr) return;
  int k = 0;
  LineRecord *saved = saved_record(s, n, &k);
  if (saved == nullptr) return;
  if (saved != rec) std::memcpy(static_cast<void *>(saved), rec, sizeof *rec);
  pp_line_record_unlock(s, k);
}

void line_restore(PpSession *s, LineRecord *rec, int n) {
  if (s == nullptr || s->module == nullptr || rec == nullptr) return;
  int k = 0;
  LineRecord *saved = saved_record(s, n, &k);
  if (saved == nullptr) return;
  if (saved != rec) std::memcpy(static_cast<void *>(rec), saved, sizeof *rec);
  pp_line_record_unlock(s, k);
}

}  // extern "C"
