/*
 * page_pass_deps.h: steps of other parts that the page line passes, the word passes and the
 * cell rules call by name, and the learning record they hand through.
 *
 *   learning hooks:     LearnRecord, learn_begin_pass, learn_end_pass, learn_show_line,
 *                       learn_append_text, learn_sync_line, learn_check_line, learn_review_line
 *   word verification:  line_split_words, lexcell_mark_hyphen_ends
 *   line readings:      line_reading_counts, line_variant_text
 *   letter classes:     line_class_codes, line_resolve_classes, line_try_variants
 *   position words:     lexcell_position_word
 *
 * Contracts (what the callers rely on):
 *   - Outside interactive learning mode every learning hook does nothing: learn_begin_pass,
 *     learn_show_line, learn_append_text and learn_sync_line answer 0, learn_review_line
 *     answers the line index it was given. learn_check_line is not gated by learning mode: 1
 *     when every cell passes the learning cell test, 0 at the first that fails, -1 on failure.
 *     learn_review_line answers below -1 on failure (-7: abandoned by the user) and may set the
 *     stop flag, the moved flag and the decision result.
 *   - line_split_words answers 0 (no split kept), a positive count (sub-lines made) or a
 *     negative error of the dictionary search. lexcell_mark_hyphen_ends answers the number of
 *     trial alternatives kept (0: none ends in a hyphen; the cell unchanged).
 *   - line_reading_counts sets the entry's content class; line_variant_text writes each cell's
 *     preferred reading (n = -1) and answers the line text's length, -1 on a bad cell kind.
 *   - line_class_codes and line_resolve_classes (strict 0) settle a mixed-case line's letter
 *     and digit classes; line_try_variants chooses variants by trigrams. They answer 0.
 *   - lexcell_position_word answers the position word of an alternative of a dictionary cell
 *     for a geometry index: bits 9-16 its top class, bits 17-24 its bottom class, bit 8 the
 *     source excludes it, bits 0-7 flags of the cell decision (0 when there is none).
 *   - The session's record and tables, the layout stream and the line table are locked.
 */
#ifndef QUILLORA_ENGINE_POSTPROC_PAGE_PASS_DEPS_H
#define QUILLORA_ENGINE_POSTPROC_PAGE_PASS_DEPS_H

#include <stdint.h>

#include "engine/lexicon/lex_cells.h"
#include "engine/postproc/pp_lines.h"
#include "engine/postproc/pp_session.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The learning hooks' record of one pass: a ring of the last 32 learning steps, each {line
 * index, start and end of the step's text in the dialog, shape, cell}, with the shape's
 * candidate list as it was before the step's answer (restored when the step is undone). */
typedef struct LearnRecord {
  uint16_t head, tail;
  uint16_t steps[32][5];
  uint8_t saved[32];
  CandidateList lists[32];
} LearnRecord;

int learn_begin_pass(PpSession *session, int line_count, LearnRecord *learning);
void learn_end_pass(PpSession *session);
int learn_show_line(PpSession *session, LineEntry *entry, LineRecord *record);
int learn_append_text(PpSession *session);
int learn_sync_line(PpSession *session, LineEntry *entry, LineRecord *record);
int learn_check_line(PpSession *session, LineEntry *entry, LineRecord *record);
int learn_review_line(PpSession *session, int32_t *stop, int32_t *moved, LineRecord *record, LineEntry *entry,
                      LearnRecord *learning, int32_t *decision, int index);

int line_split_words(PpSession *session, LineEntry *entry, LineRecord *record);
int lexcell_mark_hyphen_ends(PpSession *session, LexCell *cell);

int line_reading_counts(PpSession *session, LineRecord *record, LineEntry *entry, int flag);
int line_variant_text(PpSession *session, LineEntry *entry, LineRecord *record, int n, int flag);

int line_class_codes(PpSession *session, LineEntry *entry, LineRecord *record);
int line_resolve_classes(PpSession *session, LineEntry *entry, LineRecord *record, int strict);
int line_try_variants(PpSession *session, LineEntry *entry, LineRecord *record);

uint32_t lexcell_position_word(const LexCell *cell, int alternative, int geometry);
/* Sets the flag bits 0x1 and 0x2 and the position words of every alternative of one shape's
 * dictionary cell; the record's first cell is used as scratch (its cell count is left 0). */
void cell_flag_alternatives(PpSession *session, CandidateList *list, LexCell *cell, LineRecord *record);
void alt_position_words(PpSession *session, LineRecord *record, LexCell *cell, int alternative, int dot);

#ifdef __cplusplus
}
#endif

#endif
