/*
 * line_load.cpp: loading a line into a LineRecord for its word decisions.
 *
 *   line_load_full, cell_load, cell_read_box, cell_set_kind, cell_choose_kind, cell_load_text,
 *   cell_load_flags, cell_load_sizes, cand_is_stroke_text, entry_reset_load_flags,
 *   line_single_five_rule
 *
 * Notes
 *  1. The stretch of a line is walked as the line table counted its items: characters, and the
 *     style toggles after the first character. A line end tag inside the stretch makes the next
 *     character's previous edge -1, so its gap is 0.
 *  2. Stem count: the cells whose selected strings read as strokes (I, the stem code, an l that
 *     the best alternatives read as I and not as 1, and a full stop after a stroke). It is kept
 *     only when every cell reads so; the load keeps the raw count beside it.
 *  3. Lowering: when a cell's reading is shorter than its shape (the chosen alternative's value
 *     below the shape height), the cell's top moves down to the value: for Latin and Cyrillic
 *     texts when their tops agree under the line's geometry, for other one-code texts when the
 *     code has an allowed size twin, unless it is a detached mark of no letter.
 */
#include "engine/postproc/line_load.h"

#include <algorithm>

#include "engine/postproc/cell_dispatch.h"
#include "engine/postproc/code_predicates.h"
#include "engine/postproc/letter_rules.h"
#include "engine/postproc/line_decisions.h"
#include "engine/postproc/line_measure.h"
#include "engine/postproc/line_prep.h"
#include "engine/postproc/line_stats.h"
#include "engine/postproc/line_step.h"
#include "engine/postproc/line_util.h"
#include "engine/postproc/pp_module.h"
#include "engine/postproc/pp_passes.h"
#include "engine/postproc/pp_services.h"
#include "engine/postproc/stroke_slash_rules.h"
#include "engine/postproc/word_variants.h"

using namespace lineutil;

namespace {

constexpr uint32_t kStemFlag = 1u << 25;
constexpr uint32_t kSlashClassBits = 3u << 20;
constexpr uint16_t kLineEnd = 0x8100;

bool counted_toggle(uint16_t code) { return code == 0x8001 || code == 0x800C || code == 0x800D; }

}  // namespace

extern "C" {

void entry_reset_load_flags(LineEntry *entry) {
  if (entry == nullptr) return;
  entry->layout_flags &= ~static_cast<uint32_t>(LOAD_LETTER_VARIANTS | LOAD_MIXED_VARIANTS);
  entry->layout_flags |= LOAD_NO_LETTER_CLASS | LOAD_NO_VARIANTS | 0x20000u | 0x400000u;
}

}  // extern "C"

namespace {

// The box read answers the character's shape, -1 also for a character that exists without a
// shape; such a character stands in its line as a separator cell instead of ending the load.
bool character_exists(const PpSessionRecord *r, uint16_t code) {
  uint16_t text[PP_CHAR_TEXT];
  uint16_t attribute = 0;
  return pp_char_read(r->result_tables, code, text, &attribute) == 0;
}

}  // namespace

extern "C" {

int cell_read_box(PpSession *s, LineRecord *rec) {
  const PpSessionRecord *r = rec_of(s);
  LineCell *c = cur_cell(rec);
  if (r == nullptr || c == nullptr) return -1;
  int16_t box[4] = {0, 0, 0, 0};
  const int shape = pp_services()->char_box(r->result_tables, c->code, box);
  if (shape >= 0) std::copy(box, box + 4, c->box);
  return shape;
}

int cand_is_stroke_text(PpSession *s, CandidateList *l, int, int after_stroke) {
  const uint16_t *t = cand_string(s, l);
  const int n = ustr_len(t);
  if (n == 1) {
    static const uint16_t kI[] = {73, 0}, kOne[] = {49, 0};
    switch (t[0]) {
      case CODE_DOTLESS_I:
      case 73: return 1;
      case 108: return cand_leading_match(s, l, kI) != 0 && cand_leading_match(s, l, kOne) == 0 ? 1 : 0;
      case 46: return after_stroke != 0 ? 1 : 0;
      default: return 0;
    }
  }
  if (n == 2 || n == 3) {
    for (int i = 0; i < n; ++i)
      if (t[i] != CODE_DOTLESS_I && t[i] != 73) return 0;
    return 1;
  }
  return 0;
}

void cell_choose_kind(PpSession *s, LineRecord *rec, CandidateList *l, LineEntry *entry, int k1, int k2) {
  LineCell *c = cur_cell(rec);
  if (c == nullptr || l == nullptr) return;
  int count = 0, has = 0;
  if (cell_count_variants(s, l, &count, &has, 0) == 0) {
    cell_set_kind(*c, 4);
    return;
  }
  if (entry != nullptr) entry->layout_flags &= ~static_cast<uint32_t>(LOAD_NO_VARIANTS);
  const int v = cand_variant_kind(s, l);
  if (v == 8) {
    cell_set_kind(*c, k1);
    if (entry != nullptr) entry->layout_flags |= LOAD_LETTER_VARIANTS;
  } else if (v == 16) {
    cell_set_kind(*c, k2);
    if (entry != nullptr) entry->layout_flags |= LOAD_MIXED_VARIANTS;
  } else {
    cell_set_kind(*c, k1);
  }
}

int cell_set_kind(PpSession *s, LineRecord *rec, CandidateList *l, LineEntry *entry) {
  LineCell *c = cur_cell(rec);
  if (c == nullptr || l == nullptr) return -1;
  const uint32_t no_letter = LOAD_NO_LETTER_CLASS, no_variants = LOAD_NO_VARIANTS;
  auto letters = [&] {
    if (entry != nullptr) entry->layout_flags &= ~no_variants;
    cell_choose_kind(s, rec, l, entry, 1, 2);
  };
  auto strokes = [&] {
    if (entry != nullptr) entry->layout_flags &= ~no_letter;
    cell_choose_kind(s, rec, l, entry, 7, 8);
    c->flags2 = (c->flags2 & ~kSlashClassBits) | (static_cast<uint32_t>(cand_slash_class(s, l) & 3) << 20);
  };
  switch (cand_class(l)) {
    case 0:
    case 1: pp_error(0xA202); return -1;
    case 3:
    case 16:
    case 30:
    case 31:
    case 34: cell_set_kind(*c, 3); break;
    case 5:
    case 33:
      c->flags3 |= 0x10;
      cell_set_kind(*c, 11);
      break;
    case 6:
      c->flags3 |= 0x10;
      letters();
      break;
    case 4:
    case 10: letters(); break;
    case 11:
    case 64:
    case 129:
    case 130:
    case 131:
      c->flags |= 0x40;
      rec->line_flags |= 0x200;
      strokes();
      break;
    case 32:
    case 2:
    case 12: strokes(); break;
    default: pp_error(0xA203); return -1;
  }
  if (ustr_has_stem(s, cand_string(s, l)) != 0) {
    c->flags2 |= kStemFlag;
    rec->line_flags |= 0x400;
  } else {
    c->flags2 &= ~kStemFlag;
  }
  return 0;
}

void cell_load_text(PpSession *s, LineRecord *rec, CandidateList *l) {
  LineCell *c = cur_cell(rec);
  if (c == nullptr || l == nullptr) return;
  int index = 0;
  if (cell_choose_dotless_variant(s, rec, l, &index, 128) == 0) cell_append_text(s, c->text, l, 4);
  else cand_text(s, l);
  int chosen = cand_variant_result(l);
  if (chosen == 255) chosen = cand_selected(l);
  c->chosen_alternative = static_cast<uint16_t>(chosen);
  c->alternative_end = static_cast<uint16_t>(chosen + 1);
  const int kind = cell_kind(*c);
  if (kind == 3 || kind == 4) {
    if (ustr_all_letters(s, c->text) != 0) rec->line_flags |= 0x1000;
    if (ustr_all_digits(s, c->text) != 0) rec->line_flags |= 0x2000;
  }
}

void cell_load_flags(PpSession *s, LineRecord *rec, CandidateList *l, LineEntry *entry) {
  LineCell *c = cur_cell(rec);
  if (c == nullptr || l == nullptr) return;
  static const uint16_t kStop[] = {46, 0}, kApostrophe[] = {39, 0};
  const int period = cand_find(s, l, kStop) != 0 && cand_find(s, l, kApostrophe) == 0 ? 1 : 0;
  int flags = cell_word_flags_tally(s, l, rec);
  if ((flags & 0x20) != 0 && ustr_has_flag4(s, c->text) != 0) flags &= ~0x20;
  c->word_flags = static_cast<uint16_t>(flags);
  c->raw_word_flags = static_cast<uint16_t>(c->raw_word_flags | flags);
  cell_decide(s, rec, entry_geometry(s, entry), period);
  if (entry != nullptr) {
    if ((rec->line_flags & 0x10) != 0) entry->layout_flags |= 0x40000u;
    else entry->layout_flags &= ~0x40000u;
  }
}

void cell_load_sizes(PpSession *s, LineRecord *rec, CandidateList *l, LineEntry *entry) {
  const PpSessionRecord *r = rec_of(s);
  LineCell *c = cur_cell(rec);
  if (r == nullptr || c == nullptr || l == nullptr) return;
  // 1, 2.
  c->width = static_cast<uint16_t>(cand_width(l));
  c->scale_shift = static_cast<uint16_t>(cand_scale_shift(l));
  const int shape = cand_height(l);
  c->cell_height = static_cast<int16_t>(shape);
  c->shape_height = static_cast<uint16_t>(shape);
  c->scaled_value = static_cast<int16_t>(cand_value_scaled(l, c->chosen_alternative));
  if (r->option15 == 0) c->cell_height = static_cast<int16_t>(c->box[3] - c->box[1]);
  // 3. Note 3.
  const int value = c->scaled_value;
  if (value < shape) {
    const uint16_t *t = cand_text(s, l);
    bool lower = false;
    if (text_latin_cyrillic(s, t) != 0) {
      lower = text_tops_consistent(s, entry, t) != 0;
    } else if (t != nullptr && t[0] != 0 && t[1] == 0 && allowed_twin(s, t[0]) != 0) {
      const uint16_t code = t[0];
      const bool base = r->codes != nullptr && code < PP_CODES && r->codes->base[code] != 0;
      lower = !(!base && class_of(s, code) != 32 && (form_of(s, code) & 0x1000) != 0);
    }
    if (lower) {
      c->top_relative = static_cast<int16_t>(c->top_relative + c->cell_height - value);
      c->cell_height = static_cast<int16_t>(value);
    }
  }
  // 4.
  if (entry != nullptr) entry->width_sum = add_sat16(entry->width_sum, c->width);
}

int cell_load(PpSession *s, LineRecord *rec, LineEntry *entry) {
  const PpSessionRecord *r = rec_of(s);
  if (r == nullptr || rec == nullptr || rec->cur < 0 || rec->cur >= PP_LINE_CELLS) return -1;
  LineCell &c = rec->cells[rec->cur];
  // 1.
  const int shape = pp_services()->char_shape(r->result_tables, c.code);
  c.entry = static_cast<uint16_t>(shape < 0 ? static_cast<int>(PP_NO_ENTRY) : shape);
  CandidateList *l = shape < 0 ? nullptr : cand_get(shape);
  if (l == nullptr) return 0;  // a character without a shape stands as a separator
  // 2, 3.
  if (entry != nullptr) {
    if (cand_count(l) > 1) entry->layout_flags |= LOAD_MULTIPLE_ALTS;
    if (cand_count(l) == 0) entry->layout_flags |= LOAD_NO_ALTS;
  }
  const int klass = cand_class(l);
  if ((klass == 10 || klass == 11) && altrow_b100(s, l, 10) != 0) rec->line_flags |= 0x4000;
  // 4, 5. Note 2.
  rec->stem_count += cand_is_stroke_text(s, l, 0, rec->stem_count);
  c.selected_score = static_cast<uint16_t>(cand_selected_score(l));
  // 6, 7.
  // A shape of a class the load does not know is reported there; its cell keeps the shape's text
  // as a text set for it (kind 4), so that one such shape leaves its line to be decided around
  // it instead of failing the line's readings and with them the page.
  const int kind = cell_set_kind(s, rec, l, entry);
  if (kind != 0) cell_kind_put(&c, 4);
  cell_load_text(s, rec, l);
  if (kind != 0) return -1;
  cell_flag_single_alt(s, rec, l);
  cell_case_up_by_votes(s, rec);
  cell_load_flags(s, rec, l, entry);
  cell_load_sizes(s, rec, l, entry);
  return 0;
}

void line_single_five_rule(PpSession *s, LineRecord *rec) {
  const PpSessionRecord *r = rec_of(s);
  if (r == nullptr || r->language != 8 || cells_of(rec) == 0) return;
  if (ustr_len(rec->line_text) != 1 || !allowed(s, 53)) return;
  LineCell &c = rec->cells[0];
  if (cell_kind(c) != 8) return;
  if (!text_is(c.text, {53}) && !text_is(c.text, {83}) && !text_is(c.text, {115})) return;
  text_set1(c.text, 53);
  text_set1(rec->line_text, 53);
  cell_set_kind(c, 4);
}

int line_load_full(PpSession *s, LineRecord *rec, LineEntry *entry, int mode) {
  PpSessionRecord *r = rec_of(s);
  if (r == nullptr || rec == nullptr || entry == nullptr) return -1;
  // 1.
  rec->mean_height_cells = 0;
  entry_reset_load_flags(entry);
  rec->entry_number = entry->number;
  // 2. The stretch (note 1).
  int32_t edge = entry->lead_edge;
  uint16_t last = 0;
  rec->cell_count = 0;
  if (r->input != nullptr && entry->items > 0) {
    const uint16_t *end = r->input + 2 + r->input[0];
    const uint16_t *p = r->input + 2 + std::min<int>(entry->start, r->input[0]);
    int counted = 0;
    while (p < end && counted < entry->items && rec->cell_count < PP_LINE_CELLS) {
      const uint16_t code = pp_stream_step_to(&p, end, 1, 0, nullptr);
      if (code >= 0x8000) {
        if (code == kLineEnd) edge = -1;
        if (counted > 0 && counted_toggle(code)) ++counted;
        continue;
      }
      ++counted;
      rec->cur = static_cast<int16_t>(rec->cell_count);
      LineCell &c = rec->cells[rec->cur];
      c.code = code;
      ++rec->cell_count;  // the cell counts while it is read and loaded
      if (cell_read_box(s, rec) < 0 && !character_exists(r, code)) {
        --rec->cell_count;  // the cells read before it stay
        return -1;
      }
      c.prev_edge = edge;
      c.top_relative = c.box[1];
      edge = c.box[2];
      cell_load(s, rec, entry);
      last = code;
    }
  }
  // 3, 4.
  if (line_last_ends_hyphen(s, rec) != 0) entry->decision_flags |= 1u << 19;
  else entry->decision_flags &= ~(1u << 19);
  rec->loaded_stem_count = static_cast<int16_t>(std::clamp<int32_t>(rec->stem_count, -32768, 32767));
  if (rec->stem_count != rec->cell_count) rec->stem_count = 0;
  // 5.
  entry->last_char = last;
  cell_choose_dotless_current(s, rec);
  line_measure_words(rec);
  rec->reference_height = 64;
  line_reference_heights(s, rec);
  line_norm_stats(rec);
  rec->word_start = 0;
  // 6.
  cell_position_marks(s, rec, entry);
  if (rec->cell_count > 0) {
    if (word_is_marked(s, entry) != 0) rec->cells[0].flags |= 0x400;
    else rec->cells[0].flags &= ~0x400u;
  }
  // 7, 8.
  const int g = entry_geometry(s, entry);
  int applied = 0;
  line_run_decisions(s, rec, g, &applied, 0, 0);
  line_decide_cells(s, rec, g, 0);
  if (rec->mean_height_cells != 0)
    rec->mean_shape_height = (rec->mean_height_sum + rec->mean_height_cells - 1) / rec->mean_height_cells;
  // 9, 10.
  line_build_text(rec);
  rec->further_cell = -1;
  int result = mode;
  if ((r->flags & PPF_LINE_CLASS_STEP) != 0 && (mode & 0x01) != 0) {
    if ((entry->decision_flags & 0xC0) != 0) line_fix_links(s, rec);
    result = line_dispatch_cells(s, entry, rec, rec->counters.heights, 1);
    if (result < 0 || (result & 0x8000) != 0) return -1;
  }
  // 11, 12.
  if ((r->flags & PPF_FALLBACK_LEXICON) != 0) line_lexcell_flag_step(s, rec);
  rec->word_start = 0;
  if (result == 0) {
    line_decide_cells(s, rec, g, 0);
    line_run_decisions(s, rec, g, &applied, 0, 0);
  }
  // 13.
  if (r->greek_option == 0 && r->cyrillic_option == 0) rec->jitter = line_box_jitter(s, rec);
  else line_set_class(s, entry, rec, mode, 0);
  // 14.
  line_build_text(rec);
  line_single_five_rule(s, rec);
  line_single_cell_rules(s, rec, entry);
  // 15.
  const int n = ustr_len(rec->line_text);
  if (n > 0 && rec->line_text[n - 1] == 46) entry->decision_flags |= 0x20;
  else entry->decision_flags &= ~0x20u;
  entry->decision_flags &= ~0x400u;
  // 16, 17.
  if ((r->flags & PPF_LINE_VALUE) != 0 && line_collect_scores(s, entry, rec) < 0) return -1;
  if (line_mark_long_runs(s, rec) != 0) entry->decision_flags |= 0x8000;
  return ustr_len(rec->line_text);
}

}  // extern "C"
