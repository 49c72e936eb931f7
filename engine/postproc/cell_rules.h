/*
 * cell_rules.h: the cell rule pipeline, which corrects the characters of one line record by
 * fixed contextual rules (short look-alike words, strokes, quotes, guillemets, per-cent and
 * degree signs, internet addresses, script look-alikes), and the write-back of texts to cells.
 *
 *   cell_apply_rules          the pipeline -> 1 when the closing-semicolon rule decided the
 *                             record, else 0
 *   line_count_stem_codes     the per-line preparation: the record's stem count
 *   line_rules_finish         the line finish: rules, line marks, I-to-i, stored results
 *   line_mixed_case_repair    class resolution of a mixed-case line, then the pipeline
 *   cells_split_composites    a quotation mark, guillemet or per-cent sign spread over the
 *                             empty cell after it
 *   write-back:               cells_scatter_text, cells_distribute_text, cell_set_code,
 *                             cells_replace_first, cells_replace_supported
 *   texts:                    ustr_keep_allowed, rec_text_strip_marks
 *   (line_rules_finish is declared with the page run's steps, pp_passes.h)
 *
 * Contracts:
 *   - The pipeline changes only the texts and kinds of the record's cells (kind 4 a text set by a
 *     rule, kind 9 a cell emptied by a rule), never a shape. A cell of kind 11 keeps its text
 *     through every write-back. Separator cells (entry PP_NO_ENTRY) are left out of the scatter
 *     and of the pattern replacement.
 *   - Pattern replacement works on the concatenated texts of the cells; a concatenation that
 *     reaches 250 codes makes it change nothing.
 *   - Every rewrite stays within the record's fixed buffers; a cell text never grows beyond its
 *     room.
 *   - line_rules_finish answers 0, or -1 when a result cannot be stored (reported there).
 *   - The session's record and tables, the layout stream, the line table and the run's rows are
 *     locked.
 */
#ifndef QUILLORA_ENGINE_POSTPROC_CELL_RULES_H
#define QUILLORA_ENGINE_POSTPROC_CELL_RULES_H

#include <stdint.h>

#include "engine/postproc/pp_lines.h"
#include "engine/postproc/pp_session.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { CELL_RULES_CONCAT_MAX = 250 };

int cell_apply_rules(PpSession *session, LineRecord *record, LineEntry *entry);
int line_count_stem_codes(PpSession *session, LineRecord *record);
void line_mixed_case_repair(PpSession *session, LineRecord *record, LineEntry *entry);
void cells_split_composites(PpSession *session, LineRecord *record);

/* Hands the first n codes of text to the successive code positions of the cells (separators
 * skipped, kind-11 cells consuming without being written); answers the codes handed out. */
int cells_scatter_text(LineCell *cells, int count, const uint16_t *text, int n);
void cells_distribute_text(PpSession *session, LineRecord *record);
void cell_set_code(LineCell *cell, uint16_t code, int position);
/* p3 = 0: a two-code pattern. Answers 1 when the pattern was found and replaced, else 0. */
int cells_replace_first(LineRecord *record, int count, uint16_t p1, uint16_t p2, uint16_t p3, uint16_t r1,
                        uint16_t r2, uint16_t r3);
/* The two-code pattern p1 p2 becomes r1 r2 at the positions whose cell's shape has an
 * alternative containing guard; answers the positions changed. */
int cells_replace_supported(PpSession *session, LineRecord *record, int count, uint16_t p1, uint16_t p2,
                            uint16_t r1, uint16_t r2, uint16_t guard);
void ustr_keep_allowed(PpSession *session, uint16_t *text);
void rec_text_strip_marks(PpSession *session, LineRecord *record);

#ifdef __cplusplus
}
#endif

#endif
