/*
 * line_class.cpp: the script class of a line.
 *
 *   line_set_class, line_script_fixed, line_cell_scripts, line_try_class,
 *   cell_choose_script_alt, cell_pair_error_min, score_close, text_script_verdict,
 *   text_script_mask, line_mark_letters_digits, line_tally_letters, line_cells_choose_script,
 *   line_latin_cells_choose_script, entry_line_class, entry_set_line_class
 *
 * Notes
 *  1. A line whose text reads in one script (or converts into the second script) is tried in that
 *     script. Otherwise every Latin cell looks for an alternative of its shape in the second
 *     script; when all find one, that reading is tried. A reading is kept when its position
 *     classes explain the boxes no worse than the line's own (the box jitter); a Greek reading
 *     that explains them worse is undone.
 *  2. A cell's alternative is only changed when its recognition score stays close to that of the
 *     current alternative (parameters 11 and 12): a poor current reading may always change.
 *  3. A word taken for Cyrillic for its Cyrillic-only letter, whose Cyrillic reading still keeps
 *     Latin letters without a Cyrillic look-alike ("Руthоп", "Liлих" for Python and Linux on a page
 *     that allows both alphabets), is a word of neither script. Its Cyrillic letters then take
 *     their Latin look-alike, or else the best Latin alternative of their shape that the
 *     recogniser scored no worse than the Cyrillic reading (the dictionary of the page's language
 *     had preferred the Cyrillic one); the Latin reading stays when every Cyrillic letter found
 *     one. It is tried only on the evidence of two different Latin letters that no Cyrillic letter
 *     looks like, so that a damaged Cyrillic word read with stray Latin pieces ("АКТI,I",
 *     "ексгреbLПОbL") keeps its Cyrillic letters; a word of one such letter ("IТ") is left alone.
 *     The parts of a word with a hyphen are taken one by one: each part is of one script, but two
 *     parts may be of two ("Windows-сервер").
 */
#include "engine/postproc/line_class.h"

#include <cstring>

#include "engine/postproc/case_resolution.h"
#include "engine/postproc/code_predicates.h"
#include "engine/postproc/line_decisions.h"
#include "engine/postproc/line_deps.h"
#include "engine/postproc/line_util.h"
#include "engine/postproc/position_fit.h"
#include "engine/postproc/pp_passes.h"
#include "engine/postproc/script_rules.h"
#include "engine/recognition/char_tables.h"

using namespace lineutil;

namespace {

constexpr uint32_t kClassBits = 7u << 22;
constexpr uint32_t kWholeText = 1u << 25;

bool converts_to(const uint16_t *t, int script) {
  uint16_t out[PP_LINE_TEXT];
  if (ustr_len(t) >= PP_LINE_TEXT) return false;
  return ustr_to_script(script, t, out) != 0;
}

// The convertibility of a Latin or mixed text: 3 Greek, 5 Cyrillic, 0 none.
int text_convertible_script(PpSession *s, const uint16_t *t) {
  const PpSessionRecord *r = rec_of(s);
  if (r == nullptr) return 0;
  int v = 0;
  if (r->greek_option != 0 && converts_to(t, 2)) v = 3;
  if (r->cyrillic_option != 0 && converts_to(t, 3)) v = 5;
  if (v == 0 && r->cyrillic_option != 0 && text_has_cyrillic_only(s, t) != 0) v = 5;
  return v;
}

void restore_flag20(LineEntry *entry, uint32_t kept) { entry->layout_flags = (entry->layout_flags & ~0x20u) | kept; }

// An alternative text read as letters, allowing closing marks at the end of a word and opening
// marks at its start.
bool letter_text(PpSession *s, LineRecord *line, const uint16_t *t) {
  if (t == nullptr || t[0] == 0) return false;
  if (ustr_all_letters(s, t) != 0) return true;
  if (line->next_cell == nullptr && ustr_letters_then_marks(s, t) != 0) return true;
  return line->previous_cell == nullptr && ustr_marks_then_letters(s, t) != 0;
}

void choose_alt(PpSession *s, LineRecord *line, CandidateList *l, int i) {
  LineCell &c = line->cells[line->cur];
  const PpSessionRecord *r = rec_of(s);
  c.chosen_alternative = static_cast<uint16_t>(i);
  c.alternative_end = static_cast<uint16_t>(i + 1);
  const uint16_t *t = cand_text_of(s, l, i);
  if (r != nullptr && r->language == 32 && t != nullptr && (t[0] == 1067 || t[0] == 1099)) {
    const int k = cell_kind(c);
    if (k == 1 || k == 2 || k == 7 || k == 8) cell_set_kind(c, 4);
  }
  text_copy(c.text, t);
}

bool latin_letter(uint16_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 192 && c <= 383 && c != 215 && c != 247);
}
bool cyrillic_letter(uint16_t c) { return (c >= 1024 && c < 1152) || (c >= 3 && c <= 10); }

// Note 3: the parts of a word are its runs of cells between cells that hold a hyphen (or the low
// line a hyphen is often first read as). Bit 0 of the answer: the part from cell `first` holds a
// Latin letter, bit 1 a Cyrillic one; *end is the cell after the part.
int part_scripts(const LineRecord *line, int first, int *end) {
  int mask = 0, i = first;
  for (; i < cells_of(line); ++i) {
    const uint16_t *t = line->cells[i].text;
    if (ustr_chr(t, '-') != nullptr || ustr_chr(t, '_') != nullptr) break;
    for (; *t != 0; ++t) mask |= (latin_letter(*t) ? 1 : 0) | (cyrillic_letter(*t) ? 2 : 0);
  }
  *end = i;
  return mask;
}

bool mixes_scripts(const LineRecord *line) {
  for (int i = 0, end = 0; i < cells_of(line); i = end + 1)
    if (part_scripts(line, i, &end) == 3) return true;
  return false;
}

// Note 3: a part is taken for Latin only on the evidence of two different Latin letters without
// an allowed Cyrillic look-alike, each read alone in its cell. The pieces of a Cyrillic letter read
// as several Latin ones ("ff", "bI" for "ы") are no evidence, nor are the letters that Cyrillic
// print is often read as: the bars I and l, n for п, u for и, r for г, b for ь, m for т.
bool latin_evidence(const LineRecord *line, int first, int end) {
  uint16_t seen = 0;
  for (int i = first; i < end; ++i) {
    const uint16_t *t = line->cells[i].text;
    if (t[0] == 0 || t[1] != 0 || !latin_letter(t[0]) || t[0] == seen) continue;
    if (t[0] < 128 && std::strchr("Ilnurbm", t[0]) != nullptr) continue;
    uint16_t cyrillic[2] = {0, 0};
    if (ustr_to_script(3, t, cyrillic) != 0) continue;
    if (seen != 0) return true;
    seen = t[0];
  }
  return false;
}

// Note 3: in every part of both scripts, each Cyrillic cell to its Latin look-alike or to the best
// Latin alternative of its shape that the recogniser scored no worse than the cell's reading;
// false when one has neither.
bool mixed_parts_to_latin(PpSession *s, LineRecord *line) {
  for (int first = 0, end = 0; first < cells_of(line); first = end + 1) {
    if (part_scripts(line, first, &end) != 3) continue;
    if (!latin_evidence(line, first, end)) return false;
    for (int i = first; i < end; ++i) {
      LineCell &c = line->cells[i];
      if (ustr_script(c.text) != 3 || text_cyrillic_to_latin(s, c.text, ustr_len(c.text)) != 0) continue;
      CandidateList *l = list_of(c);
      const int count = std::min(cand_count(l), static_cast<int>(CAND_MAX_ALTERNATIVES));
      const int current = cand_score(l, c.chosen_alternative);
      int best = -1;
      for (int k = 0; k < count; ++k) {
        const uint16_t *t = cand_text_of(s, l, k);
        if (t == nullptr || ustr_script(t) != 1 || ustr_all_letters(s, t) == 0 || cand_score(l, k) > current) continue;
        if (best < 0 || cand_score(l, k) < cand_score(l, best)) best = k;
      }
      if (best < 0) return false;
      line->cur = static_cast<int16_t>(i);
      choose_alt(s, line, l, best);
    }
  }
  return true;
}

}  // namespace

extern "C" {

int entry_line_class(const LineEntry *e) { return e != nullptr ? static_cast<int>((e->decision_flags >> 22) & 7) : 0; }

void entry_set_line_class(LineEntry *e, int klass) {
  if (e != nullptr) e->decision_flags = (e->decision_flags & ~kClassBits) | ((static_cast<uint32_t>(klass) & 7) << 22);
}

int text_script_verdict(PpSession *s, const uint16_t *t) {
  switch (ustr_script(t)) {
    case 2: return 2;
    case 3: return 4;
    default: return text_convertible_script(s, t);
  }
}

int text_script_mask(PpSession *s, const uint16_t *t) {
  switch (ustr_script(t)) {
    case 1: {
      const int v = text_convertible_script(s, t);
      return v != 0 ? v : 1;
    }
    case 2: return 2;
    case 3: return 4;
    default: return text_convertible_script(s, t);
  }
}

int score_close(PpSession *s, int current, int candidate) {
  if (current >= param_a(s, 11)) return 1;
  return iabs(current - candidate) <= param_a(s, 12) ? 1 : 0;
}

int line_script_fixed(PpSession *s, LineRecord *line) {
  const PpSessionRecord *r = rec_of(s);
  if (line == nullptr || r == nullptr) return 0;
  line_build_text(line);
  switch (ustr_script(line->line_text)) {
    case 2: case 3: return 1;
    case 1:
      if (r->cyrillic_option != 0 && converts_to(line->line_text, 3)) return 0;
      if (r->greek_option != 0 && converts_to(line->line_text, 2)) return 0;
      return 1;
    default: return 0;
  }
}

int line_cell_scripts(PpSession *s, LineRecord *line) {
  int mask = 0;
  for (int i = 0; i < cells_of(line); ++i) {
    LineCell &c = line->cells[i];
    switch (ustr_script(c.text)) {
      case 1: {
        const int v = text_script_verdict(s, c.text);
        c.script_class = static_cast<uint16_t>(v != 0 ? v : 1);
        mask |= 1;
        break;
      }
      case 2: c.script_class = 2; mask |= 2; break;
      case 3: c.script_class = 4; mask |= 4; break;
      default: c.script_class = static_cast<uint16_t>(text_script_verdict(s, c.text)); break;
    }
  }
  return mask;
}

int line_mark_letters_digits(PpSession *s, LineRecord *line) {
  for (int i = 0; i < cells_of(line); ++i) {
    LineCell &c = line->cells[i];
    if (c.text[0] == 0) continue;
    if (ustr_all_letters(s, c.text) != 0) c.flags2 |= 1u << 31;
    if (ustr_all_digits(s, c.text) != 0) c.flags3 |= 1u;
  }
  return 1;
}

void line_tally_letters(PpSession *s, LineRecord *line) {
  const PpSessionRecord *r = rec_of(s);
  if (r == nullptr || r->cyrillic_option != 0) return;
  for (int i = 0; i < cells_of(line); ++i) {
    const LineCell &c = line->cells[i];
    if (!is_separator(c) && (c.flags2 & (1u << 31)) != 0) tally_w25_add_by_id(s, c.entry, c.chosen_alternative, 1);
  }
}

int line_try_class(PpSession *s, LineEntry *entry, LineRecord *line, int force) {
  if (entry == nullptr || line == nullptr || rec_of(s) == nullptr) return 0x7FFF;
  const int klass = entry_line_class(entry);
  const int old = (klass & 1) != 0 ? line->jitter : 0x7FFF;
  const int b = klass & ~1;
  if (b == 0) return 0x7FFF;
  if (force != 0 || (klass & 1) != 0) {
    line_save(s, line, LINE_SAVE_SECOND);
    if (b == 2) line_to_script(s, 2, line);
    else if (b == 4) line_to_script(s, 3, line);
    for (int i = 0; i < cells_of(line); ++i) {
      line->cur = static_cast<int16_t>(i);
      LineCell &c = line->cells[i];
      cell_case_by_stats_single(s, line, list_of(c));
    }
    for (int i = 0; i < cells_of(line); ++i) line->cells[i].word_flags = 0;
  }
  line_decide_all(s, entry, line);
  const int r = line_box_jitter(s, line);
  if (old >= r) entry_set_line_class(entry, b);
  return r;
}

int cell_pair_error_min(PpSession *s, LineEntry *entry, LineRecord *line) {
  if (cur_cell(line) == nullptr) return 0x7FFF;
  cell_link_neighbours(s, line);
  const bool has_prev = line->previous_cell != nullptr, has_next = line->next_cell != nullptr;
  int next_error = 0x7FFF, prev_error = 0x7FFF;
  if (has_next) {
    int count = 0, state = -1;
    cell_fit_pair(s, line, entry_geometry(s, entry), 1, &count, &state);
    next_error = cell_error_with_next(s, entry, line);
    if (next_error < 0) next_error = 0x7FFF;
  }
  if (has_prev) {
    prev_error = cell_error_with_prev(s, entry, line);
    if (prev_error < 0) prev_error = 0x7FFF;
  }
  return std::min(next_error, prev_error);
}

int cell_choose_script_alt(PpSession *s, LineEntry *entry, LineRecord *line, int mask) {  // note 2
  LineCell *c = cur_cell(line);
  PpSessionRecord *r = rec_of(s);
  if (c == nullptr || r == nullptr) return 0;
  CandidateList *l = list_of(*c);
  // 1.
  if (l == nullptr || cand_count(l) <= 1 || cell_link_neighbours(s, line) == 0) return 0;
  // 2.
  const int shortlist = cand_shortlist_len(l);
  cand_set_shortlist_len(l, FOP_SET, 0);
  const int current = cand_score(l, c->chosen_alternative);
  struct Trial {
    int error, score, alternative;
  } trials[CAND_MAX_ALTERNATIVES];
  int tried = 0;
  const int16_t cur = line->cur;
  // 3.
  const int count = std::min(cand_count(l), static_cast<int>(CAND_MAX_ALTERNATIVES));
  for (int i = 0; i < count; ++i) {
    if (i == c->chosen_alternative && mask != 1) continue;
    const uint16_t *t = cand_text_of(s, l, i);
    if (!letter_text(s, line, t)) continue;
    if ((text_script_mask(s, t) & mask) != mask) continue;
    choose_alt(s, line, l, i);
    cell_decide(s, line, entry_geometry(s, entry), 0);
    const int e = cell_pair_error_min(s, entry, line);
    line->cur = cur;
    cell_link_neighbours(s, line);
    if (e < 0x7FFF) trials[tried++] = Trial{e, cand_score(l, i), i};
  }
  // 4.
  int answer = 0;
  if (tried > 0) {
    int winner = 0;
    for (int k = 1; k < tried; ++k)
      if (trials[k].error < trials[winner].error) winner = k;
    int chosen = -1;
    if (score_close(s, current, trials[winner].score) != 0) chosen = winner;
    else if (winner != 0 && score_close(s, current, trials[0].score) != 0) chosen = 0;
    if (chosen >= 0) {
      choose_alt(s, line, l, trials[chosen].alternative);
      cell_decide(s, line, entry_geometry(s, entry), 0);
      answer = 1;
    }
  }
  // 5.
  cand_set_shortlist_len(l, FOP_SET, shortlist);
  if (r->language == 32 && entry != nullptr) entry->layout_flags |= 0x20u;
  return answer;
}

int line_cells_choose_script(PpSession *s, LineEntry *entry, LineRecord *line) {
  const PpSessionRecord *r = rec_of(s);
  if (r == nullptr || line == nullptr) return 0;
  bool all = true;
  for (int i = 0; i < cells_of(line); ++i) {
    const int k = line->cells[i].script_class;
    if (!((k == 2 && r->greek_option != 0) || (k == 4 && r->cyrillic_option != 0))) continue;
    line->cur = static_cast<int16_t>(i);
    if (cell_choose_script_alt(s, entry, line, 1) == 0) all = false;
  }
  return all ? 1 : 0;
}

int line_latin_cells_choose_script(PpSession *s, LineEntry *entry, LineRecord *line) {
  const PpSessionRecord *r = rec_of(s);
  if (r == nullptr || line == nullptr) return 0;
  bool all = true;
  for (int i = 0; i < cells_of(line); ++i) {
    if (line->cells[i].script_class != 1) continue;
    line->cur = static_cast<int16_t>(i);
    int done = 0;
    if (r->cyrillic_option != 0) done = cell_choose_script_alt(s, entry, line, 4);
    else if (r->greek_option != 0) done = cell_choose_script_alt(s, entry, line, 2);
    if (done == 0) all = false;
  }
  return all ? 1 : 0;
}

int line_mixed_parts_to_latin(PpSession *s, LineEntry *entry, LineRecord *line) {  // note 3
  const PpSessionRecord *r = rec_of(s);
  if (r == nullptr || entry == nullptr || line == nullptr || r->cyrillic_option == 0 || !mixes_scripts(line)) return 0;
  line_save(s, line, LINE_SAVE_FIRST);
  const uint32_t flag20 = entry->layout_flags & 0x20u;
  if (mixed_parts_to_latin(s, line)) {
    line_decide_all(s, entry, line);
    if (!mixes_scripts(line)) {
      restore_flag20(entry, flag20);
      return 1;
    }
  }
  line_restore(s, line, LINE_SAVE_FIRST);
  restore_flag20(entry, flag20);
  return 0;
}

void line_set_class(PpSession *s, LineEntry *entry, LineRecord *line, int, int accept) {  // note 1
  const PpSessionRecord *r = rec_of(s);
  if (r == nullptr || entry == nullptr || line == nullptr) return;
  // 1.
  const uint32_t flag20 = entry->layout_flags & 0x20u;
  line_build_text(line);
  int v = text_script_verdict(s, line->line_text);
  entry_set_line_class(entry, v);
  // 2.
  if (v != 0) {
    line_mark_letters_digits(s, line);
    entry->decision_flags |= kWholeText;
    line->jitter = line_try_class(s, entry, line, accept);
    line_tally_letters(s, line);
    // Note 3.
    if (v == 5 && line_mixed_parts_to_latin(s, entry, line) != 0) {
      line_build_text(line);
      if (ustr_script(line->line_text) == 1) entry_set_line_class(entry, 1);
      line->jitter = line_box_jitter(s, line);
    }
    return;
  }
  // 3.
  const int klass = line_cell_scripts(s, line);
  entry_set_line_class(entry, klass);
  line_save(s, line, LINE_SAVE_FIRST);
  const int ret = klass == 1 ? line->jitter : -1;
  // 4.
  if (line_latin_cells_choose_script(s, entry, line) != 0) {
    line_build_text(line);
    v = text_script_verdict(s, line->line_text);
    entry_set_line_class(entry, v);
    if (v != 0) {
      line_mark_letters_digits(s, line);
      entry->decision_flags |= kWholeText;
      line_tally_letters(s, line);
      line->jitter = line_try_class(s, entry, line, 0);
    }
    if (r->greek_option == 0 || ret < 0) return;
    if (ret >= line->jitter || (ret == 0 && line->jitter <= 2)) return;
    line_restore(s, line, LINE_SAVE_FIRST);
    restore_flag20(entry, flag20);
    line->jitter = ret;
    entry_set_line_class(entry, 1);
    return;
  }
  // 5.
  if (r->greek_option != 0 || r->cyrillic_option != 0) {
    line_restore(s, line, LINE_SAVE_FIRST);
    if (line_cells_choose_script(s, entry, line) != 0) {
      line_decide_all(s, entry, line);
      entry_set_line_class(entry, 1);
      restore_flag20(entry, flag20);
      return;
    }
  }
  line_restore(s, line, LINE_SAVE_FIRST);
  line->jitter = line_box_jitter(s, line);
}

}  // extern "C"
