/*
 * page_line_passes.cpp: the second pass and the decision pass over the page's line table.
 *
 *   page_run_lines, page_run_lines2, lines_run_decisions, line_run_sublines, lines_rerun_all,
 *   line_rerun, line_final_pass, line_dictionary_pass, line_final_rules, line_load_geometry,
 *   line_reset_decisions, line_clear_mark_bits, line_has_marked_cells, line_reload_results,
 *   line_is_compound, line_learn_prepare, line_pair_first_two, line_looks_like_address
 *
 * Notes
 *  1. A rerun gives a line first to its final word pass (the readings its dictionary search left
 *     in its word buffer) and, when that keeps none, to a new dictionary search; a line that
 *     takes a reading has its cells redecided, finished by the cell rules and stored.
 *  2. Decision pass, per line: progress every 20 lines (not in learning mode); lines that the
 *     learning host wants again are freed of their readings and rerun; settled lines are rerun;
 *     lines with sub-lines decide their sub-lines; the line step may handle a line (joined
 *     pieces); a line that asks for it is rerun; pending results are reloaded; then the decision
 *     step, and the finish: with learning finished, a learned line without decisions, or every
 *     cell passing the learning test, the line is finished and stored at once; otherwise the
 *     learning steps run (outside learning mode only the result reading, the composite split,
 *     the letter classification, the style copy and the finish act).
 *  3. A line's word buffer may be read and replaced while a pass walks the table; every entry is
 *     reached by its index, never by a pointer kept across a step that could move the table.
 *  4. The result tables hand out every character with the attribute 0xAAAA until a line decision
 *     stores one. A line that no step stores (a decision step that keeps the stored texts, a line
 *     that the line step handles, a line left after a failed learning step) would carry that mark
 *     into the final stream, whose bits read as style runs. After the pass every character still
 *     marked gets its own text stored with the plain attribute of its line (its style bits only).
 *  5. A decision step may ask for its line again (the word verification settled it); a line asks
 *     at most kMaxRedo times, then it is finished with the decisions it has, so that no dependency
 *     can hold the pass in one line.
 */
#include "engine/postproc/page_line_passes.h"

#include <algorithm>
#include <cstring>

#include "engine/lexicon/lex_cells.h"
#include "engine/postproc/case_resolution.h"
#include "engine/postproc/cell_rules.h"
#include "engine/postproc/final_word_passes.h"
#include "engine/postproc/line_class.h"
#include "engine/postproc/line_decision_step.h"
#include "engine/postproc/line_decisions.h"
#include "engine/postproc/line_prep.h"
#include "engine/postproc/line_step.h"
#include "engine/postproc/line_util.h"
#include "engine/postproc/lookalike_choice.h"
#include "engine/postproc/pp_module.h"
#include "engine/postproc/pp_passes.h"
#include "engine/postproc/pp_run.h"
#include "engine/postproc/pp_services.h"
#include "engine/postproc/short_line_decisions.h"

using namespace lineutil;

namespace {

constexpr uint32_t kSettled = 0x10000000;
constexpr uint32_t kRerun = 0x40000000;
constexpr uint32_t kRunsOn = 0x100000;
constexpr uint32_t kPending = 0x100 | 0x400;
constexpr uint16_t kUndecided = 0xAAAA;  // note 4
constexpr int kMaxRedo = 8;              // note 5
constexpr uint16_t kRejectText[2] = {31, 0};

// The style bits a line gives its characters' attributes (bold 0x10, italic 0x20).
uint16_t line_style_bits(const LineEntry *e) {
  uint16_t bits = 0;
  if ((e->layout_flags & 0x6000u) == 0x2000u) bits |= 0x10;
  if ((e->layout_flags & 0x18000u) == 0x8000u) bits |= 0x20;
  return bits;
}

// Note 4: the characters of lines that keep the new-character mark; answers the number stored,
// -1 when a character cannot be read or stored.
int lines_settle_undecided(PpSession *s, LineEntry *lines, int count, LineRecord *rec) {
  const PpSessionRecord *r = rec_of(s);
  if (r == nullptr || lines == nullptr || rec == nullptr) return 0;
  int stored = 0;
  for (int i = 0; i < count; ++i) {
    LineEntry *e = &lines[i];
    if (e->items == 0) continue;
    line_load_cells(s, e, rec);
    for (int k = 0; k < cells_of(rec); ++k) {
      const LineCell &c = rec->cells[k];
      if (is_separator(c)) continue;
      uint16_t text[PP_CHAR_TEXT] = {0};
      uint16_t attribute = 0;
      if (pp_char_read(r->result_tables, c.code, text, &attribute) != 0) return -1;
      if (attribute != kUndecided) continue;
      if (pp_char_write(r->result_tables, c.code, text[0] != 0 ? text : kRejectText, line_style_bits(e)) != 0)
        return -1;
      ++stored;
    }
  }
  return stored;
}

void free_words(PpSession *s, LineEntry *e) {
  if (e->word_count != 0) {
    if (e->words != nullptr) s->module->table.free(&e->words);
    e->words = nullptr;
  }
  e->decision_flags &= ~kRunsOn;
  e->word_count = 0;
}

int show(PpSession *s, LineEntry *e, LineRecord *rec) {
  line_build_text(rec);
  return learn_show_line(s, e, rec);
}

// The line finish of a decided line (decision 1), or its stored results read back (decision 0).
int finish_line(PpSession *s, LineEntry *e, LineRecord *rec, int decision) {
  if (decision == 1) {
    if (line_rules_finish(s, rec, e, 0) < 0) return -1;
  } else {
    if (line_read_results(s, rec) < 0) return -1;
    line_build_text(rec);
  }
  return show(s, e, rec);
}

}  // namespace

extern "C" {

void line_reset_decisions(LineRecord *rec) {
  for (int i = 0; i < cells_of(rec); ++i) {
    LineCell &c = rec->cells[i];
    c.word_flags = 0;
    cell_set_kind(c, 0);
    c.flags &= ~0x4u;
    c.flags2 &= ~0xC0000u;
  }
}

void line_clear_mark_bits(LineRecord *rec) {
  if (rec == nullptr) return;
  for (int i = 0; i < PP_WORDS_PER_LINE && i < PP_LINE_CELLS; ++i) rec->cells[i].word_flags = 0;
}

int line_has_marked_cells(PpSession *, LineRecord *rec) {
  bool twin = false;
  for (int i = 0; i < cells_of(rec); ++i) {
    const LineCell &c = rec->cells[i];
    if (cell_anchor(c) || cell_fixed(c)) return 0;
    twin = twin || cell_twin(c);
  }
  return twin ? 1 : 0;
}

void line_reload_results(PpSession *s, LineEntry *e, LineRecord *rec) {
  line_load_cells(s, e, rec);
  line_read_results(s, rec);
}

int line_is_compound(const LineEntry *e) {
  return e != nullptr && (e->sub_slot != 0 || (e->decision_flags & 0x1C060000u) != 0) ? 1 : 0;
}

int line_learn_prepare(PpSession *s, LineEntry *e, LineRecord *rec, int *needs) {
  const PpSessionRecord *r = rec_of(s);
  if (needs != nullptr) *needs = 0;
  if (r == nullptr || r->learning_mode == 0) return 0;
  int local = 0;
  const int answer = line_learn_prepare_cells(s, rec, e, &local);
  if (needs != nullptr) *needs = local;
  return answer;
}

int line_looks_like_address(PpSession *s, LineRecord *rec) {
  uint16_t t[8 * PP_CELL_TEXT] = {0};
  for (int i = 0; i < 7 && i < cells_of(rec); ++i) ustr_cat_max(t, rec->cells[i].text, 8 * PP_CELL_TEXT);
  const int n = ustr_len(t);
  if (n <= 2) return 0;
  auto reads = [&](int at, std::initializer_list<uint16_t> word) {
    int k = 0;
    for (uint16_t c : word) {
      if (at + k >= n) return false;
      const uint16_t x = t[at + k];
      if (x != c && x != upper_of(s, c) && allowed_lower(s, x) != c) return false;
      ++k;
    }
    return true;
  };
  for (int at = 0; at < 3; ++at)
    if (reads(at, {'f', 't', 'p'}) || reads(at, {'h', 't', 't', 'p'}) || reads(at, {'w', 'w', 'w'})) return 1;
  return 0;
}

void line_load_geometry(PpSession *s, LineEntry *e, LineRecord *rec) {
  const PpSessionRecord *r = rec_of(s);
  if (r == nullptr || rec == nullptr) return;
  for (int i = 0; i < cells_of(rec); ++i) {
    LineCell &c = rec->cells[i];
    CandidateList *l = list_of(c);
    if (is_separator(c)) continue;
    int16_t box[4] = {0, 0, 0, 0};
    if (pp_services()->char_box(r->result_tables, c.code, box) >= 0) std::copy(box, box + 4, c.box);
    c.width = static_cast<uint16_t>(cand_width(l));
    c.scale_shift = static_cast<uint16_t>(cand_scale_shift(l));
    c.shape_height = static_cast<uint16_t>(cand_height(l));
    c.top_relative = c.box[1];
    if (e != nullptr) e->width_sum = add_sat16(e->width_sum, c.width);
    c.cell_height = static_cast<int16_t>(c.box[3] - c.box[1]);
  }
  line_word_extents(rec);
  line_norm_stats(rec);
  line_measure(s, rec);
}

int line_final_rules(PpSession *s, LineEntry *e, LineRecord *rec) {
  PpSessionRecord *r = rec_of(s);
  if (r == nullptr || e == nullptr || rec == nullptr) return -1;
  // 1.
  if (r->greek_option != 0 || r->cyrillic_option != 0) {
    if (allowed(s, 'o'))
      for (int i = 0; i < cells_of(rec); ++i)
        if (text_is(rec->cells[i].text, {'O'})) text_set1(rec->cells[i].text, 'o');
    line_build_text(rec);
    line_set_class(s, e, rec, 0, 0);
  } else {
    entry_set_line_class(e, 1);
    line_redecide(s, e, rec, 1);
  }
  // 2.
  if ((r->flags & PPF_RULES_RERUN) != 0) {
    line_count_stem_codes(s, rec);
    cell_apply_rules(s, rec, e);
    if (line_all_marked(s, rec) != 0) e->layout_flags |= 0x80000;
    else e->layout_flags &= ~0x80000u;
    if (word_letters_or_marks(s, rec) != 0) e->layout_flags |= 0x100000;
    else e->layout_flags &= ~0x100000u;
  }
  // 3, 4.
  if (line_has_marked_cells(s, rec) != 0 && line_prepare(s, e, rec) < 0) return -1;
  line_height_stats(s, e, rec);
  line_decide_degree(s, e, rec);
  line_decide_case_by_height(s, e, rec);
  line_decide_quote_mark(s, e, rec);
  line_settle_stems(s, rec);
  return line_store_results(s, e, rec);
}

int line_final_pass(PpSession *s, LineEntry *e, LineRecord *rec, int after_search) {
  if (e == nullptr || rec == nullptr) return -1;
  // 1.
  line_load_cells(s, e, rec);
  if ((e->decision_flags & kRunsOn) != 0) {
    const int32_t saved = rec->cell_count;
    line_append_entry_cells(s, entry_next(s, e, 1), rec);
    rec->cell_count = saved;
  }
  // 2, 3.
  if (e->word_count <= 0) return 0;
  e->layout_flags &= ~kPending;
  line_reset_decisions(rec);
  line_load_geometry(s, e, rec);
  // 4.
  const int result = line_final_words(s, e, rec, after_search);
  if (result > 0 && line_final_rules(s, e, rec) < 0) return -1;
  return static_cast<int16_t>(result);
}

int line_dictionary_pass(PpSession *s, LineEntry *e, LineRecord *rec) {
  if (e == nullptr || rec == nullptr) return -1;
  line_load_cells(s, e, rec);
  line_read_boxes(s, rec);
  line_load_best(s, rec);
  const int hits = static_cast<int16_t>(lex_search_line(s, e, rec, 0, 0x6000, 0, 0));
  if (hits < 0) return hits;  // the search failed (reported there)
  if (hits != 0) {
    const int result = line_final_pass(s, e, rec, 1);
    if (result != 0) return result;
  }
  if (line_looks_like_address(s, rec) != 0) e->decision_flags |= 0x80000000u;
  else e->decision_flags &= ~0x80000000u;
  const bool mark = (rec->line_flags & 0x4000000u) != 0;
  e->style_flags = mark ? e->style_flags | 0x1u : e->style_flags & ~0x1u;
  if (mark) e->decision_flags |= 0x80000000u;
  return 0;
}

int line_rerun(PpSession *s, LineEntry *e, LineRecord *rec) {
  if (e == nullptr || rec == nullptr) return -1;
  e->layout_flags &= ~kPending;
  line_clear_mark_bits(rec);
  const int result = static_cast<int16_t>(line_final_pass(s, e, rec, 0));
  if (result != 0) return result;
  return static_cast<int16_t>(line_dictionary_pass(s, e, rec));
}

int line_pair_first_two(PpSession *s, LineEntry *lines, int count, LineRecord *rec) {
  const PpSessionRecord *r = rec_of(s);
  if (r == nullptr || lines == nullptr || r->cyrillic_option == 0 || count <= 1) return 0;
  LineEntry &first = lines[0], &second = lines[1];
  if ((first.layout_flags & LINE_ENDS_TEXT_LINE) != 0 || first.items != 1 || second.items == 0) return 0;
  first.layout_flags &= ~0x100u;
  LineEntry pair[2] = {second, first};
  pair[1].layout_flags |= LINE_LAST_OF_BLOCK;
  pair[0].layout_flags &= ~(LINE_FIRST_OF_BLOCK | LINE_LAST_OF_BLOCK);
  // The copies share the entries' word buffers; the table keeps the buffer a rerun leaves.
  const int result = line_rerun(s, &pair[1], rec);
  first.words = pair[1].words;
  first.word_count = pair[1].word_count;
  return static_cast<int16_t>(result);
}

int lines_rerun_all(PpSession *s, LineEntry *lines, int count, LineRecord *rec) {
  if (lines == nullptr || count <= 0) return 0;
  for (int i = 0; i < count; ++i) {
    if (lines[i].items == 0) continue;
    const int result = static_cast<int16_t>(line_rerun(s, &lines[i], rec));
    if (result < 0) return result;
  }
  return static_cast<int16_t>(line_pair_first_two(s, lines, count, rec));
}

int line_run_sublines(PpSession *s, LearnRecord *learning, LineEntry *e, LineRecord *rec, int32_t *stop) {
  PpSessionRecord *r = rec_of(s);
  if (r == nullptr || e == nullptr || e->sub_slot == 0 || r->side == nullptr || e->sub_slot > PP_SIDE_SLOTS) return 0;
  SideSlot &slot = r->side[e->sub_slot - 1];
  if (slot.entries == nullptr || slot.count <= 0) return 0;
  auto *subs = static_cast<LineEntry *>(s->module->table.lock(&slot.entries));
  if (subs == nullptr) return -1;
  int result = lines_rerun_all(s, subs, slot.count, rec);
  if (result >= 0) result = lines_run_decisions(s, learning, subs, slot.count, rec, stop, 0);
  s->module->table.unlock(&slot.entries);
  return result;
}

int lines_run_decisions(PpSession *s, LearnRecord *learning, LineEntry *lines, int count, LineRecord *rec,
                        int32_t *stop, int progress) {
  PpSessionRecord *r = rec_of(s);
  if (r == nullptr || lines == nullptr || rec == nullptr || stop == nullptr) return -1;
  int result = 0;
  int redo_line = -1, redos = 0;
  for (int i = 0; i < count;) {
    LineEntry *e = &lines[i];
    // 1, 2. Note 2.
    if (r->learning_mode == 0 && progress != 0 && e->number % 20 == 0 && pp_progress(s) < 0) return -2;
    if (e->items == 0) {
      ++i;
      continue;
    }
    // 3, 4.
    rec->line_flags |= 0x4;
    bool skip_decision = false;
    int32_t decision = 0;
    const int learn_test = r->learning_mode != 0 ? line_learn_test(s, e, rec) : 0;
    const bool again = learn_test == 0 && r->learning_mode != 0 && e->word_count > 0 &&
                       (e->layout_flags & 0x200) != 0 && (e->layout_flags & kPending) == 0;
    if ((learn_test == 1 || again) && e->sub_slot == 0) {
      free_words(s, e);
      if ((e->decision_flags & kSettled) == 0 && (result = line_rerun(s, e, rec)) < 0) return result;
    }
    // 5.
    if ((e->decision_flags & kSettled) != 0) {
      if ((result = line_rerun(s, e, rec)) < 0) return result;
      if (result != 0) {
        if ((result = show(s, e, rec)) < 0) return result;
        ++i;
        continue;
      }
    }
    // 6.
    if (e->sub_slot != 0) {
      if ((result = line_run_sublines(s, learning, e, rec, stop)) < 0) return result;
      ++i;
      continue;
    }
    // 7.
    if ((e->decision_flags & kSettled) == 0) {
      result = line_process(s, e, rec);
      if (result < 0) return result;
      if (result != 0) {
        ++i;
        continue;
      }
    }
    // 8.
    if ((e->decision_flags & kRerun) != 0) {
      if ((result = line_rerun(s, e, rec)) < 0) return result;
      if (result != 0) {
        if ((result = show(s, e, rec)) < 0) return result;
        ++i;
        continue;
      }
    }
    // 9. Results pending from an earlier pass.
    if ((e->layout_flags & kPending) != 0) {
      line_reload_results(s, e, rec);
      line_reset_decisions(rec);
      line_build_text(rec);
      int needs = 0;
      if (line_learn_prepare(s, e, rec, &needs) == 0) {
        if ((result = show(s, e, rec)) < 0) return result;
        ++i;
        continue;
      }
      if (needs == 0) {
        skip_decision = true;
        decision = 0;
      } else if ((e->layout_flags & kPending) != 0) {
        line_reload_results(s, e, rec);
        line_reset_decisions(rec);
        line_build_text(rec);
      }
    }
    // 10, 11.
    e->layout_flags = (e->layout_flags & ~0x800u) | ((e->layout_flags & 0x400u) != 0 ? 0x800u : 0u);
    if (!skip_decision) {
      int redo = 0;
      decision = line_decide_step(s, e, rec, &redo, 1);
      if (decision < 0) return decision;
      if (redo != 0) {  // the same line again (note 5)
        redos = redo_line == i ? redos + 1 : 1;
        redo_line = i;
        if (redos <= kMaxRedo) continue;
      }
    }
    result = decision;
    // 12.
    bool plain = *stop != 0 || ((e->layout_flags & 0x10) != 0 && decision == 0);
    if (!plain) {
      const int checked = learn_check_line(s, e, rec);
      if (checked < 0) return -1;
      plain = checked != 0;
    }
    if (plain) {
      if ((result = finish_line(s, e, rec, decision)) < 0) return result;
      ++i;
      continue;
    }
    // 13. The learning steps.
    if (decision == 0) {
      if (line_read_results(s, rec) < 0) return -1;
      line_build_text(rec);
    }
    cells_split_composites(s, rec);
    if (e->word_count == 0 || (e->layout_flags & 0x100) == 0) line_classify_letters(s, rec);
    if ((result = learn_sync_line(s, e, rec)) < 0) return result;
    int32_t moved = 0;
    const int j = learn_review_line(s, stop, &moved, rec, e, learning, &decision, i);
    if (j < -1) return j == -7 ? -7 : -4;
    if (moved != 0) {
      i = std::max(j + 1, 0);
      continue;
    }
    const int at = std::clamp(j, 0, count - 1);
    LineEntry *target = &lines[at];
    if ((r->flags & PPF_LINE_VALUE) != 0) line_copy_style(s, target);
    learn_append_text(s);
    if (decision == 1 && line_rules_finish(s, rec, target, 0) < 0) return -1;
    if ((result = show(s, target, rec)) < 0) return result;
    i = at + 1;
  }
  return result;
}

int page_run_lines(PpSession *s, int line_count) {
  PpSessionRecord *r = rec_of(s);
  if (r == nullptr) return -1;
  LearnRecord learning{};
  if (learn_begin_pass(s, line_count, &learning) < 0) return -1;
  LineRecord *rec = pp_line_record(s, 0);
  if (rec == nullptr || r->line_table == nullptr) {
    if (rec != nullptr) pp_line_record_unlock(s, 0);
    learn_end_pass(s);
    return -1;
  }
  std::memset(static_cast<void *>(rec), 0, sizeof *rec);
  int32_t stop = 0;
  const int count = std::min<int>(line_count, r->line_count);
  int result = lines_run_decisions(s, &learning, r->line_table, count, rec, &stop, 1);
  if (result >= 0 && lines_settle_undecided(s, r->line_table, count, rec) < 0) result = -1;
  learn_end_pass(s);
  pp_line_record_unlock(s, 0);
  return result;
}

int page_run_lines2(PpSession *s, int line_count) {
  PpSessionRecord *r = rec_of(s);
  if (r == nullptr) return -1;
  LineRecord *rec = pp_line_record(s, 0);
  if (rec == nullptr || r->line_table == nullptr) {
    if (rec != nullptr) pp_line_record_unlock(s, 0);
    return -1;
  }
  std::memset(static_cast<void *>(rec), 0, sizeof *rec);
  const int count = std::min<int>(line_count, r->line_count);
  const int result = lines_rerun_all(s, r->line_table, count, rec);
  pp_line_record_unlock(s, 0);
  return static_cast<int16_t>(result);
}

}  // extern "C"
