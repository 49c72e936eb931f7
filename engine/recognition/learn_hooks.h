/*
 * learn_hooks.h: interactive learning in the post-processor's line pass.
 *
 *   learning commands     LEARN_CMD_* sent to the learning callback
 *   answer kinds          LEARN_ANSWER_* written by the dialog into the current cell
 *   pass and lines        learn_begin_pass, learn_end_pass, learn_show_line, learn_append_text,
 *                         learn_sync_line, learn_check_line, learn_review_line (page_pass_deps.h)
 *   review steps          learn_cell_needs_review, learn_line_text, learn_review_cells,
 *                         learn_apply_answer, learn_apply_text, learn_set_text,
 *                         learn_copy_to_same_shape, learn_push_undo, learn_undo, learn_write_back
 *   accessors             learn_undo_possible, learn_current_cell, learn_cell_count, learn_cell_box,
 *                         learn_cell_text, learn_set_answer, learn_line_box, learn_cell_image
 *
 * Contracts:
 *   - Every hook but learn_check_line does nothing outside interactive learning mode.
 *   - The accessors take the learning handle (the post-processor session) and read the line that
 *     learn_review_line is reviewing. They fail, reporting (0x1000, 0xC0, code), for a NULL
 *     handle or when no line is under review (0xAD88 undo_possible, 0xAD89 current_cell,
 *     0xAD8A cell_count and line_box, 0xAD8B cell_box and cell_image, 0xAD8D cell_text,
 *     0xAD8F set_answer) and for a cell index outside 0..127 or outside the line (0xAD8C
 *     cell_box and cell_image, 0xAD8E cell_text, 0xAD90 set_answer); an answer of more than 15
 *     codes or of an unknown kind is refused with 0xAD91. A refused call changes nothing.
 */
#ifndef QUILLORA_ENGINE_RECOGNITION_LEARN_HOOKS_H
#define QUILLORA_ENGINE_RECOGNITION_LEARN_HOOKS_H

#include <stdint.h>

#include "engine/postproc/page_pass_deps.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  LEARN_CMD_OPEN = 1,
  LEARN_CMD_CLOSE = 2,
  LEARN_CMD_CLEAR_PICTURE = 3,
  LEARN_CMD_SHOW_LINE = 4,
  LEARN_CMD_NEXT_CELL = 5,
  LEARN_CMD_WAIT = 6,
  LEARN_CMD_DELETE_RANGE = 7,
  LEARN_CMD_READ_SELECTION = 8,
  LEARN_CMD_SELECT_RANGE = 9,
  LEARN_CMD_APPEND_TEXT = 10
};

enum {
  LEARN_ANSWER_TYPED = 1,
  LEARN_ANSWER_DELETE = 2,
  LEARN_ANSWER_CONTINUE = 3,
  LEARN_ANSWER_FINISH = 4,
  LEARN_ANSWER_ACCEPT = 5,
  LEARN_ANSWER_UNDO = 6,
  LEARN_ANSWER_ABANDON = 7
};

/* Flags of learn_set_answer. */
enum { LEARN_FLAG_ANSWERED = 0x1, LEARN_FLAG_LEARNED = 0x2 };

enum {
  LEARN_RING_SLOTS = 32,
  LEARN_ANSWER_CODES = 15,
  LEARN_MAX_CELLS = 128,
  LEARN_BUFFER_BYTES = 6676
};

/* Steps of learn_review_line, open for the tests. */
int learn_cell_needs_review(const LineCell *cell);
/* The line's text for the dialog into out (PP_LINE_TEXT codes): the result text with a space
 * appended, code 27 removed unless the entry's flag 0x20000 is set, variant codes unified. */
void learn_line_text(PpSession *session, const LineEntry *entry, const LineRecord *line, uint16_t *out);
int learn_review_cells(PpSession *session, LineEntry *entry, int index, LineRecord *line, LearnRecord *ring);
int learn_apply_answer(PpSession *session, LineRecord *line, int cell);
void learn_apply_text(PpSession *session, LineRecord *line, int cell, int forced);
void learn_set_text(PpSession *session, LineCell *cell, CandidateList *shape, const uint16_t *text, int forced);
void learn_copy_to_same_shape(LineRecord *line, int cell);
int learn_push_undo(PpSession *session, int index, LearnRecord *ring, LineRecord *line);
int learn_undo(PpSession *session, LearnRecord *ring, LineEntry *entry, int index);
int learn_write_back(PpSession *session, LineRecord *line);
/* The character-result flags of a cell by its state and answer flag. */
uint16_t learn_result_flags(const LineCell *cell);

/* Accessors of the dialog. */
int learn_undo_possible(void *learning);
int learn_current_cell(void *learning);
int learn_cell_count(void *learning);
int learn_cell_box(void *learning, int i, int16_t box[4]);
/* The cell's display text into out (at most capacity - 1 codes, terminated); its length. */
int learn_cell_text(void *learning, int i, uint16_t *out, int capacity);
/* Writes an answer into cell i; the number of codes stored, or -1. */
int learn_set_answer(void *learning, int i, const uint16_t *codes, int flags, int kind);
/* The box of the line under review: left and top 0, its width and height. */
int learn_line_box(void *learning, int16_t box[4]);
/* The image of the cell's shape (rows of 32-bit words, bit 31 - x mod 32 is pixel x; 1 ink). */
const uint32_t *learn_cell_image(void *learning, int i, int *height, int *width);

#ifdef __cplusplus
}
#endif

#endif
