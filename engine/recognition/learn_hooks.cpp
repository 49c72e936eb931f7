/*
 * learn_hooks.cpp: interactive learning in the post-processor's line pass.
 *
 *   pass:       learn_begin_pass, learn_end_pass
 *   lines:      learn_show_line, learn_append_text, learn_sync_line, learn_check_line,
 *               learn_review_line, learn_line_text
 *   review:     learn_cell_needs_review, learn_review_cells, learn_apply_answer, learn_apply_text,
 *               learn_set_text, learn_copy_to_same_shape
 *   undo:       learn_push_undo, learn_undo
 *   results:    learn_write_back, learn_result_flags
 *   accessors:  learn_undo_possible ... learn_cell_image
 *
 * The hooks talk to the user through the learning callback of the post-processor module (the
 * engine's learn_callback, or a host's own), one numbered command at a time, and write the
 * answers into the line's cells and into the shapes' candidate lists, so that every character of
 * a corrected shape reads as the user said, on this page and, through the shape base, on later
 * ones.
 *
 * Notes
 *  1. Cell state: the low four bits of the cell's decision word are its state, bits 0x10 to 0x70
 *     flags of the state; "the cell's decision word := 0" clears the rest of the word (classes,
 *     variant index, twin and anchor bits) and keeps the state, which the same step then sets.
 *  2. Text positions: the learning buffer holds, from its fifth byte, the start and end of the
 *     current line's text in the dialog's text field. learn_sync_line takes the start from the
 *     selection before the line's text is appended and the end from the caret after it, so that
 *     learn_append_text removes exactly the reviewed text before the line's final text is shown.
 *  3. Undo ring: head == tail is empty; a push onto a full ring drops the oldest step, so at
 *     most 31 steps are kept. Each step keeps its shape's candidate list as it was before the
 *     answer: an undo puts it back (then marks it as undone), and abandoning puts back the lists
 *     of every kept step, so that the shapes read as they did before learning.
 *  4. A shape whose reading the user gave takes the learned class (6), as the stroke answers'
 *     shapes do: the line pass then reloads every later line that uses the shape from its list,
 *     so that the shape's other characters read as learned instead of being asked again with
 *     the reading they had before.
 */
#include "engine/recognition/learn_hooks.h"

#include <algorithm>
#include <cstring>

#include "engine/lexicon/lex_cells.h"
#include "engine/postproc/cell_rules.h"
#include "engine/postproc/code_predicates.h"
#include "engine/postproc/final_stream.h"
#include "engine/postproc/line_prep.h"
#include "engine/postproc/line_util.h"
#include "engine/postproc/pp_module.h"
#include "engine/postproc/pp_services.h"
#include "engine/recognition/shape_base.h"

using namespace lineutil;

namespace {

constexpr uint16_t kStrokeCode = 1;
constexpr uint16_t kRejectCode = 31;
constexpr uint16_t kLayoutMarkCode = 27;
constexpr uint16_t kSpace = ' ';

// Cell flags and line-entry flags used by learning.
constexpr uint32_t kCellReview = 0x40;       // decision-flag byte: the cell is reviewed
constexpr uint32_t kStateFlags = 0x70;       // the state's flag bits
constexpr uint32_t kStateBits = 0x7F;        // state and its flags (note 1)
constexpr uint32_t kEntryReviewed = 0x10;
constexpr uint32_t kEntryKeepsMarks = 0x20000;
constexpr uint32_t kEntryUndone = 0x800000;
constexpr uint32_t kEntryReopened = 0x200;
constexpr uint32_t kEntryDoneFlags = 0x10 | 0x100 | 0x400 | 0x1000;

// Candidate-list classes written by learning.
constexpr int kClassConfirmed = 10, kClassOpen = 11, kClassLearned = 6, kClassStroke = 5;
constexpr int kClassUndone4 = 129, kClassUndone10 = 130, kClassUndoneOther = 64;

// Post-processor codes.
constexpr int kNoCallback = 0xDEAD, kNoBuffer = 0xDEAE, kSelectRefused = 0xDEAF;
constexpr int kUndoFailed = 0xAD03, kWriteBackFailed = 0xADA0, kAnswerTooLong = 0xAD91;

constexpr int kBufferPositions = 4;  // byte offset of the text positions in the buffer

PpSessionRecord *learning_record(PpSession *s) {
  PpSessionRecord *r = rec_of(s);
  return r != nullptr && r->learning_mode != 0 ? r : nullptr;
}

int command(PpSession *s, int cmd, void *data) {
  if (s == nullptr || s->module == nullptr || s->module->table.learning == nullptr) return -1;
  return s->module->table.learning(s, cmd, data);
}

uint16_t *buffer_positions(PpSessionRecord *r) {
  return r->learn_buffer != nullptr ? reinterpret_cast<uint16_t *>(r->learn_buffer + kBufferPositions) : nullptr;
}

void set_state(LineCell &c, int state) { cell_set_kind(c, state); }
// Note 1.
void clear_decision(LineCell &c) { c.decision &= kStateBits; }

bool is_marked(PpSession *s, uint16_t code) {
  const PpSessionRecord *r = rec_of(s);
  if (r == nullptr || r->form == nullptr || code >= PP_CODES) return false;
  return (r->form[code] & 0x8001) == 0x8001;
}

void settle_as_learned(CandidateList *l, LineCell &c) {
  clear_decision(c);
  cand_class_op(l, FOP_SET, kClassLearned);
  cand_set_shortlist_len(l, FOP_SET, 0);
  set_state(c, 1);
  pp_nop();
}

bool selected_begins_with_stroke(PpSession *s, CandidateList *l) {
  const uint16_t *t = l != nullptr ? cand_selected_string(s, l) : nullptr;
  return t != nullptr && t[0] == kStrokeCode;
}

// Stroke codes 1, "1", "I" and "l" count as equal.
bool same_code(uint16_t a, uint16_t b) { return a == b || (code_is_stroke(nullptr, a) && code_is_stroke(nullptr, b)); }

bool learn_text_in_shortlist(PpSession *s, CandidateList *l, const uint16_t *text) {
  for (int i = 0; i < cand_shortlist_len(l); ++i) {
    const uint16_t *alt = cand_alt_string_quiet(s, l, cand_shortlist_at(l, i));
    if (alt == nullptr) continue;
    int k = 0;
    while (text[k] != 0 && alt[k] != 0 && same_code(text[k], alt[k])) ++k;
    if (text[k] == 0 && alt[k] == 0) return true;
  }
  return false;
}

// The code a special single-code answer stands for, 0 for none.
uint16_t learn_special_text(PpSession *s, const uint16_t *text) {
  if (text_is(text, {'|'})) return is_marked(s, kStrokeCode) ? kStrokeCode : 0;
  if (text[0] != 0 && text[1] == 0 && is_marked(s, text[0])) return text[0];
  return 0;
}

void confirm_shape(PpSession *s, CandidateList *l) {
  altrow_set_variant(s, l, FOP_SET, 0);
  cand_set_mark(l, FOP_SET, 0);
  cand_class_op(l, FOP_SET, kClassConfirmed);
  pp_nop();
}

// The text becomes the shape's only reading (learn_set_text step 3), and the shape counts as
// learned (note 4).
void reset_shape(PpSession *s, LineCell &c, CandidateList *l, const uint16_t *text) {
  altrow_set_b100(s, l, FOP_SET, 10, 0);
  cand_set_mark(l, FOP_SET, 0);
  cand_set_shortlist_len(l, FOP_SET, 0);
  set_state(c, 3);
  cand_set_single(s, l, FOP_SET, text);
  cand_class_op(l, FOP_SET, kClassLearned);
  clear_decision(c);
  if (LexCell *cell = lexcell_of(s, c.entry)) shape_to_lexcell(s, l, cell);
  pp_nop();
}

// The line under review for an accessor: NULL after reporting `code`.
LineRecord *review_line_of(void *learning, int code) {
  auto *s = static_cast<PpSession *>(learning);
  PpSessionRecord *r = rec_of(s);
  if (r == nullptr || r->learn_line == nullptr) {
    pp_error(code);
    return nullptr;
  }
  return r->learn_line;
}

LineCell *review_cell_of(void *learning, int i, int null_code, int index_code) {
  LineRecord *line = review_line_of(learning, null_code);
  if (line == nullptr) return nullptr;
  if (i < 0 || i >= LEARN_MAX_CELLS || i >= cells_of(line)) {
    pp_error(index_code);
    return nullptr;
  }
  return &line->cells[i];
}

// The origin and size of the line's cells (note: boxes are right and bottom exclusive).
void line_extent(const LineRecord *line, int *left, int *top, int *width, int *height) {
  int l = 0x7FFF, t = 0x7FFF, r = 0, b = 0;
  bool any = false;
  for (int i = 0; i < cells_of(line); ++i) {
    const LineCell &c = line->cells[i];
    if (is_separator(c) || c.box[2] <= c.box[0]) continue;
    any = true;
    l = std::min<int>(l, c.box[0]);
    t = std::min<int>(t, c.box[1]);
    r = std::max<int>(r, c.box[2]);
    b = std::max<int>(b, c.box[3]);
  }
  if (!any) l = t = r = b = 0;
  *left = l, *top = t, *width = std::max(r - l, 0), *height = std::max(b - t, 0);
}

// Abandoning gives every shape changed by a kept step its list back, newest step first, so that
// the shape base reads as it did before learning (as far as the ring reaches).
void learn_restore_all(LearnRecord *ring) {
  while (ring->head != ring->tail) {
    ring->head = static_cast<uint16_t>((ring->head + LEARN_RING_SLOTS - 1) % LEARN_RING_SLOTS);
    const uint16_t *step = ring->steps[ring->head];
    CandidateList *l = step[3] != PP_NO_ENTRY ? cand_get(step[3]) : nullptr;
    if (l != nullptr && ring->saved[ring->head] != 0) *l = ring->lists[ring->head];
    ring->saved[ring->head] = 0;
  }
}

}  // namespace

extern "C" {

/* ---- pass ---- */

int learn_begin_pass(PpSession *s, int, LearnRecord *work) {
  PpSessionRecord *r = learning_record(s);
  if (r == nullptr) return 0;
  if (s->module->table.learning == nullptr) {
    pp_error(kNoCallback);
    return -1;
  }
  if (command(s, LEARN_CMD_OPEN, nullptr) < 0) {
    r->learning_mode = 0;  // the dialog is not there: the run goes on without learning
    return 0;
  }
  if (work != nullptr) *work = LearnRecord{};
  r->learn_undo = 0;
  r->learn_line = nullptr;
  pp_block_release(s->module, &r->learn_buffer_handle);
  r->learn_buffer = static_cast<uint8_t *>(pp_block_new(s->module, &r->learn_buffer_handle, LEARN_BUFFER_BYTES));
  if (r->learn_buffer == nullptr) {
    pp_error(kNoBuffer);
    return -1;
  }
  if (command(s, LEARN_CMD_SELECT_RANGE, buffer_positions(r)) < 0) {
    pp_error(kSelectRefused);
    learn_end_pass(s);  // the caller ends no pass that did not begin
    return -1;
  }
  return 0;
}

void learn_end_pass(PpSession *s) {
  PpSessionRecord *r = rec_of(s);
  if (r == nullptr || s->module == nullptr) return;
  pp_block_release(s->module, &r->learn_buffer_handle);
  r->learn_buffer = nullptr;
  r->learn_line = nullptr;
}

/* ---- lines ---- */

void learn_line_text(PpSession *s, const LineEntry *entry, const LineRecord *line, uint16_t *out) {
  if (out == nullptr) return;
  out[0] = 0;
  if (line == nullptr) return;
  uint16_t text[PP_LINE_TEXT];
  int n = 0;
  const bool keep_marks = entry != nullptr && (entry->layout_flags & kEntryKeepsMarks) != 0;
  for (int i = 0; i < PP_LINE_TEXT - 2 && line->line_text[i] != 0; ++i)
    if (keep_marks || line->line_text[i] != kLayoutMarkCode) text[n++] = line->line_text[i];
  text[n++] = kSpace;
  text[n] = 0;
  ustr_unify_variants(s, text, out, nullptr);
}

int learn_show_line(PpSession *s, LineEntry *entry, LineRecord *line) {
  if (learning_record(s) == nullptr) return 0;
  uint16_t text[PP_LINE_TEXT];
  learn_line_text(s, entry, line, text);
  return command(s, LEARN_CMD_APPEND_TEXT, text) < 0 ? -1 : 0;
}

int learn_append_text(PpSession *s) {
  PpSessionRecord *r = learning_record(s);
  if (r == nullptr || r->learn_buffer == nullptr) return 0;
  return command(s, LEARN_CMD_DELETE_RANGE, buffer_positions(r)) < 0 ? -1 : 0;
}

int learn_sync_line(PpSession *s, LineEntry *entry, LineRecord *line) {
  PpSessionRecord *r = learning_record(s);
  if (r == nullptr || r->learn_buffer == nullptr) return 0;
  uint16_t *positions = buffer_positions(r);
  if (command(s, LEARN_CMD_READ_SELECTION, positions) < 0) return -1;
  uint16_t text[PP_LINE_TEXT];
  learn_line_text(s, entry, line, text);
  if (command(s, LEARN_CMD_APPEND_TEXT, text) < 0) return -2;
  uint16_t caret[2] = {0, 0};
  if (command(s, LEARN_CMD_READ_SELECTION, caret) < 0) return -3;
  r->learning_mark = caret[1];
  positions[1] = caret[1];  // note 2
  if (command(s, LEARN_CMD_SELECT_RANGE, positions) < 0) return -4;
  return 0;
}

int learn_cell_needs_review(const LineCell *c) {
  if (c == nullptr) return 0;
  if ((c->flags & kCellReview) != 0) return 1;
  switch (c->decision & 0xF) {
    case 1: case 2: case 3: case 11: case 12: return 0;
    default: return 1;
  }
}

int learn_check_line(PpSession *s, LineEntry *entry, LineRecord *line) {
  if (s == nullptr || entry == nullptr || line == nullptr) return -1;
  if (entry->word_count == 0 || (entry->layout_flags & 0x100) == 0) line_classify_letters(s, line);
  for (int i = 0; i < cells_of(line); ++i)
    if (learn_cell_needs_review(&line->cells[i])) return 0;
  return 1;
}

int learn_review_line(PpSession *s, int32_t *finish, int32_t *undo, LineRecord *line, LineEntry *entry,
                      LearnRecord *ring, int32_t *result, int index) {
  PpSessionRecord *r = learning_record(s);
  if (r == nullptr) return index;
  if (finish == nullptr || undo == nullptr || line == nullptr || entry == nullptr || ring == nullptr ||
      result == nullptr)
    return -2;
  // 1. The dialog reads the line's geometry through the accessors (line_extent).
  // 2.
  entry->layout_flags &= ~kEntryUndone;
  const int answer = learn_review_cells(s, entry, index, line, ring);
  if (answer < 0) return -2;
  // 3.
  if (command(s, LEARN_CMD_CLEAR_PICTURE, nullptr) < 0) return -2;
  // 4.
  switch (answer) {
    case LEARN_ANSWER_FINISH:
      *finish = 1;
      return index;
    case LEARN_ANSWER_UNDO: {
      const int back = learn_undo(s, ring, entry, index);
      if (back < -1) {
        pp_error(kUndoFailed);
        return -2;
      }
      *undo = 1;
      return back;
    }
    case LEARN_ANSWER_ABANDON:
      learn_restore_all(ring);
      return -7;
    default:
      break;
  }
  cell_apply_rules(s, line, entry);
  if (learn_write_back(s, line) < 0) {
    pp_error(kWriteBackFailed);
    return -2;
  }
  *result = 0;
  return index;
}

/* ---- review ---- */

int learn_review_cells(PpSession *s, LineEntry *entry, int index, LineRecord *line, LearnRecord *ring) {
  PpSessionRecord *r = rec_of(s);
  if (r == nullptr || entry == nullptr || line == nullptr || ring == nullptr) return -1;
  // The dialog reads this line through the accessors while it is under review.
  struct UnderReview {
    PpSessionRecord *r;
    UnderReview(PpSessionRecord *rec, LineRecord *l) : r(rec) { r->learn_line = l; }
    ~UnderReview() { r->learn_line = nullptr; }
  } under_review(r, line);
  int result = 0;
  bool first = true;
  for (int i = 0; i < cells_of(line); ++i) {
    LineCell &c = line->cells[i];
    // 1. A separator has no shape to learn.
    if (is_separator(c) || !learn_cell_needs_review(&c)) continue;
    line->cur = static_cast<int16_t>(i);
    // 2.
    uint16_t unified[PP_CELL_TEXT], changed[PP_CELL_TEXT];
    ustr_unify_variants(s, c.text, unified, changed);
    ustr_copy_max(c.answer_text, unified, PP_ANSWER_TEXT);
    c.answer_kind = 0;
    // 3.
    if (command(s, first ? LEARN_CMD_SHOW_LINE : LEARN_CMD_NEXT_CELL, nullptr) < 0) return -1;
    first = false;
    if (command(s, LEARN_CMD_WAIT, nullptr) < 0) return -1;
    // 4.
    if (!(changed[0] != 0 && ustr_cmp(c.answer_text, unified) == 0)) ustr_copy_max(c.text, c.answer_text, PP_CELL_TEXT);
    // 5. The shape's list is kept with the step, so that an undo gives the reading back.
    const CandidateList *shape = list_of(c);
    CandidateList before{};
    if (shape != nullptr) before = *shape;
    const int kind = learn_apply_answer(s, line, i);
    if (kind < 0) return -1;
    if (kind == LEARN_ANSWER_FINISH || kind == LEARN_ANSWER_ABANDON) {
      result = kind;
      break;
    }
    if (kind == LEARN_ANSWER_UNDO) return kind;
    const int slot = ring->head % LEARN_RING_SLOTS;
    if (learn_push_undo(s, index, ring, line) < 0) return -1;
    ring->saved[slot] = shape != nullptr ? 1 : 0;
    ring->lists[slot] = before;
  }
  entry->layout_flags |= kEntryReviewed;
  line->learning_word = 0;
  return result;
}

int learn_apply_answer(PpSession *s, LineRecord *line, int i) {
  LineCell *c = cell_at(line, i);
  if (c == nullptr) return -1;
  switch (c->answer_kind) {
    case LEARN_ANSWER_DELETE:
      c->text[0] = 0;
      set_state(*c, 9);
      return LEARN_ANSWER_DELETE;
    case LEARN_ANSWER_CONTINUE:
      set_state(*c, 4);
      return LEARN_ANSWER_CONTINUE;
    case LEARN_ANSWER_FINISH:
    case LEARN_ANSWER_UNDO:
    case LEARN_ANSWER_ABANDON:
      return c->answer_kind;
    case LEARN_ANSWER_TYPED:
      learn_apply_text(s, line, i, 1);
      return LEARN_ANSWER_TYPED;
    case LEARN_ANSWER_ACCEPT:
      learn_apply_text(s, line, i, 0);
      return LEARN_ANSWER_ACCEPT;
    default:
      return -1;
  }
}

void learn_apply_text(PpSession *s, LineRecord *line, int i, int forced) {
  LineCell *cp = cell_at(line, i);
  if (cp == nullptr) return;
  LineCell &c = *cp;
  CandidateList *l = list_of(c);
  if (l == nullptr) return;
  const uint16_t *text = c.text;
  // 1.
  if (cand_class(l) == kClassUndone4) cand_class_op(l, FOP_SET, 4);
  else if (cand_class(l) == kClassUndone10 && cand_shortlist_len(l) > 0) cand_class_op(l, FOP_SET, kClassConfirmed);
  // 2.
  if (text_is(text, {'|'})) {
    forced = 0;
  } else if (forced == 0 && (cand_class(l) == 4 || cand_class(l) == kClassConfirmed)) {
    set_state(c, 1);
    return;
  }
  if (forced == 0) {
    // 3.
    if (const uint16_t code = learn_special_text(s, text)) {
      const uint16_t one[2] = {code, 0};
      ustr_copy(c.text, one);
      learn_set_text(s, &c, l, c.text, 0);
      settle_as_learned(l, c);
      return;
    }
    // 4.
    if (text_is(text, {'1'}) || text_is(text, {'l'})) {
      if (is_marked(s, '1')) settle_as_learned(l, c);
      else learn_set_text(s, &c, l, text, 0);
      return;
    }
    // 5.
    if (text_is(text, {'I'}) && selected_begins_with_stroke(s, l)) {
      if (is_marked(s, kStrokeCode)) {
        settle_as_learned(l, c);
      } else {
        clear_decision(c);
        cand_class_op(l, FOP_SET, kClassStroke);
        cand_set_shortlist_len(l, FOP_SET, 0);
        set_state(c, 3);
        pp_nop();
      }
      return;
    }
  }
  // 6.
  learn_set_text(s, &c, l, text, forced);
  learn_copy_to_same_shape(line, i);
}

void learn_set_text(PpSession *s, LineCell *c, CandidateList *l, const uint16_t *text, int forced) {
  if (c == nullptr || l == nullptr || text == nullptr) return;
  if (forced == 0) {
    const int klass = cand_class(l);
    if (klass == kClassConfirmed || klass == kClassOpen) {
      // 1.
      if (klass == kClassOpen && ustr_stroke_prefix(s, text) != 0 && learn_text_in_shortlist(s, l, text)) {
        confirm_shape(s, l);
        return;
      }
      const int found = cand_find(s, l, text);
      if (found == 0) {
        reset_shape(s, *c, l, text);
      } else if (klass == kClassOpen && cand_in_shortlist(l, found - 1) != 0) {
        confirm_shape(s, l);
      }
      return;
    }
    // 2.
    if (ustr_stroke_prefix(s, text) != 0 && selected_begins_with_stroke(s, l)) {
      settle_as_learned(l, *c);
      return;
    }
  }
  // 3.
  reset_shape(s, *c, l, text);
}

void learn_copy_to_same_shape(LineRecord *line, int i) {
  const LineCell *from = cell_at(line, i);
  if (from == nullptr || is_separator(*from)) return;
  const int state = cell_kind(*from);
  for (int k = i + 1; k < cells_of(line); ++k) {
    LineCell &c = line->cells[k];
    if (c.entry != from->entry) continue;
    ustr_copy_max(c.text, from->text, PP_CELL_TEXT);
    set_state(c, state);
    clear_decision(c);
    if (state == 3) c.flags &= ~kCellReview;
  }
}

/* ---- undo ---- */

int learn_push_undo(PpSession *s, int index, LearnRecord *ring, LineRecord *line) {
  PpSessionRecord *r = rec_of(s);
  LineCell *c = cur_cell(line);
  if (r == nullptr || ring == nullptr || c == nullptr) return -1;
  r->learn_undo = 1;
  uint16_t *step = ring->steps[ring->head % LEARN_RING_SLOTS];
  step[0] = static_cast<uint16_t>(index);
  step[3] = c->entry;
  step[4] = static_cast<uint16_t>(line->cur);
  uint16_t range[2] = {0, 0};
  if (command(s, LEARN_CMD_READ_SELECTION, range) < 0) return -1;
  step[1] = range[0];
  step[2] = static_cast<uint16_t>(range[1] + 1);
  // Note 3.
  ring->head = static_cast<uint16_t>((ring->head + 1) % LEARN_RING_SLOTS);
  if (ring->head == ring->tail) ring->tail = static_cast<uint16_t>((ring->tail + 1) % LEARN_RING_SLOTS);
  return 0;
}

int learn_undo(PpSession *s, LearnRecord *ring, LineEntry *entry, int index) {
  PpSessionRecord *r = rec_of(s);
  if (r == nullptr || ring == nullptr) return -2;
  // 1.
  if (ring->head == ring->tail) {
    r->learn_undo = 0;
    return index - 1;
  }
  // 2.
  ring->head = static_cast<uint16_t>((ring->head + LEARN_RING_SLOTS - 1) % LEARN_RING_SLOTS);
  const uint16_t *step = ring->steps[ring->head];
  if (CandidateList *l = step[3] != PP_NO_ENTRY ? cand_get(step[3]) : nullptr) {
    if (ring->saved[ring->head] != 0) *l = ring->lists[ring->head];
    ring->saved[ring->head] = 0;
    const int klass = cand_class(l);
    if (klass == 4 || klass == 12) cand_class_op(l, FOP_SET, kClassUndone4);
    else if ((klass == kClassConfirmed || klass == kClassOpen) && cand_shortlist_len(l) > 0)
      cand_class_op(l, FOP_SET, kClassUndone10);
    else cand_class_op(l, FOP_SET, kClassUndoneOther);
    pp_nop();
  }
  // 3.
  uint16_t range[2] = {0, 0};
  if (command(s, LEARN_CMD_READ_SELECTION, range) < 0) return -2;
  range[0] = step[1];
  if (command(s, LEARN_CMD_DELETE_RANGE, range) < 0) return -2;
  // 4.
  if (ring->head == ring->tail) r->learn_undo = 0;
  // 5. The entries of the pass's array from the step's line to the current one are reviewed
  // again; the current entry is at `index` of that array.
  const int from = step[0];
  if (entry != nullptr && from <= index) {
    LineEntry *lines = entry - index;
    lines[from].layout_flags = (lines[from].layout_flags & ~kEntryReviewed) | kEntryUndone;
    for (int k = from; k < index; ++k)
      lines[k].layout_flags = (lines[k].layout_flags & ~kEntryDoneFlags) | kEntryReopened;
  }
  // 6.
  return from - 1;
}

/* ---- results ---- */

uint16_t learn_result_flags(const LineCell *c) {
  if (c == nullptr) return 0;
  uint16_t flags;
  switch (c->decision & 0xF) {
    case 1: case 2: flags = 2; break;
    case 3: flags = 4; break;
    case 4: case 7: case 8: flags = 1; break;
    case 9: case 12: flags = 64; break;
    default: flags = 8; break;
  }
  if (c->answer_flag == 1) flags |= 0x10;
  else if ((c->decision & kStateFlags) == 0x10) flags |= 0x20;
  return flags;
}

int learn_write_back(PpSession *s, LineRecord *line) {
  PpSessionRecord *r = rec_of(s);
  if (r == nullptr || line == nullptr) return -1;
  static const uint16_t kReject[2] = {kRejectCode, 0};
  for (int i = 0; i < cells_of(line); ++i) {
    const LineCell &c = line->cells[i];
    if (is_separator(c)) continue;  // a separator has no character result
    if (pp_char_write(r->result_tables, c.code, c.text[0] != 0 ? c.text : kReject, learn_result_flags(&c)) != 0)
      return -1;
  }
  return 0;
}

/* ---- accessors ---- */

int learn_undo_possible(void *learning) {
  PpSessionRecord *r = rec_of(static_cast<PpSession *>(learning));
  if (r == nullptr) {
    pp_error(0xAD88);
    return -1;
  }
  return r->learn_undo != 0 ? 1 : 0;
}

int learn_current_cell(void *learning) {
  const LineRecord *line = review_line_of(learning, 0xAD89);
  return line != nullptr ? line->cur : -1;
}

int learn_cell_count(void *learning) {
  const LineRecord *line = review_line_of(learning, 0xAD8A);
  return line != nullptr ? std::min(cells_of(line), static_cast<int>(LEARN_MAX_CELLS)) : -1;
}

int learn_cell_box(void *learning, int i, int16_t box[4]) {
  const LineCell *c = review_cell_of(learning, i, 0xAD8B, 0xAD8C);
  if (c == nullptr || box == nullptr) return -1;
  int left = 0, top = 0, width = 0, height = 0;
  line_extent(static_cast<PpSession *>(learning)->record->learn_line, &left, &top, &width, &height);
  box[0] = static_cast<int16_t>(c->box[0] - left);
  box[1] = static_cast<int16_t>(c->box[1] - top);
  box[2] = static_cast<int16_t>(c->box[2] - left);
  box[3] = static_cast<int16_t>(c->box[3] - top);
  return 0;
}

int learn_cell_text(void *learning, int i, uint16_t *out, int capacity) {
  const LineCell *c = review_cell_of(learning, i, 0xAD8D, 0xAD8E);
  if (c == nullptr || out == nullptr || capacity <= 0) return -1;
  ustr_copy_max(out, c->answer_text, std::min(capacity, static_cast<int>(PP_ANSWER_TEXT)));
  return ustr_len(out);
}

int learn_set_answer(void *learning, int i, const uint16_t *codes, int flags, int kind) {
  LineCell *c = review_cell_of(learning, i, 0xAD8F, 0xAD90);
  if (c == nullptr) return -1;
  const int n = codes != nullptr ? ustr_len(codes) : 0;
  if (n > LEARN_ANSWER_CODES || kind < LEARN_ANSWER_TYPED || kind > LEARN_ANSWER_ABANDON) {
    pp_error(kAnswerTooLong);
    return -1;
  }
  if (codes != nullptr) ustr_copy(c->answer_text, codes);
  else c->answer_text[0] = 0;
  c->answer_kind = static_cast<uint8_t>(kind);
  if ((flags & LEARN_FLAG_ANSWERED) != 0) c->answer_flag = 1;
  if ((flags & LEARN_FLAG_LEARNED) != 0) c->decision = (c->decision & ~kStateFlags) | 0x10u;
  else c->decision &= ~kStateFlags;
  return n;
}

int learn_line_box(void *learning, int16_t box[4]) {
  const LineRecord *line = review_line_of(learning, 0xAD8A);
  if (line == nullptr || box == nullptr) return -1;
  int left = 0, top = 0, width = 0, height = 0;
  line_extent(line, &left, &top, &width, &height);
  box[0] = 0, box[1] = 0;
  box[2] = static_cast<int16_t>(width), box[3] = static_cast<int16_t>(height);
  return 0;
}

const uint32_t *learn_cell_image(void *learning, int i, int *height, int *width) {
  const LineCell *c = review_cell_of(learning, i, 0xAD8B, 0xAD8C);
  if (c == nullptr || is_separator(*c)) return nullptr;
  return shape_bitmap(c->entry, height, width);
}

}  // extern "C"
