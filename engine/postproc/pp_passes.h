/*
 * pp_passes.h: the steps of the post-processor that the page run and the line work call, and
 * that live with the passes they belong to.
 *
 *   run and page:     shape_stats_fill, lex_option_bits, lex_lock_all, lex_unlock_all,
 *                     wordlists_lock, wordlists_unlock, block_value_stats, lines_one_item_pass,
 *                     shapes_choose_alternatives, page_line_value_classes, page_run_lines2,
 *                     page_pass_brackets, page_pass_line_groups, page_run_lines,
 *                     page_lines_style, page_bullets
 *   line step:        line_count_flagged, lex_search_line, line_load_best, line_set_class,
 *                     line_run_word_passes, line_mean_b428
 *   line preparation: line_dispatch_cells, line_update_sizes, cell_position_marks,
 *                     line_reference_heights, line_norm_stats, line_rules_finish,
 *                     ustr_class_union, cell_choose_kind, cell_read_box, cell_load_sizes,
 *                     lexcell_alternative_flags
 *
 * Contracts (what the callers rely on):
 *   - Page steps answer 0 or a non-negative value on success and a negative value on failure;
 *     -2 is a cancel through the progress callback and -7 an abandoned learning run, both passed
 *     on without a report.
 *   - lex_search_line answers the number of dictionary hits (0 none) or a negative value;
 *     lex_option_bits the dictionary option bits of the session (bit 0x01: the allowed codes
 *     stand in for the reject code).
 *   - ustr_class_union answers the code classes of the string OR-ed onto start.
 *   - line_dispatch_cells answers 1 or 0, or a value with bit 0x8000 (negative) on failure.
 *   - cell_choose_kind and cell_read_box work on the record's current cell; cell_read_box answers
 *     the box read's result, negative when the box cannot be read.
 *   - lexcell_alternative_flags answers the flag word of an alternative of a cell's dictionary
 *     cell (0 when the cell has no dictionary data).
 * The session's record and tables are locked while any of them runs.
 */
#ifndef QUILLORA_ENGINE_POSTPROC_PP_PASSES_H
#define QUILLORA_ENGINE_POSTPROC_PP_PASSES_H

#include <stdint.h>

#include "engine/postproc/pp_lines.h"
#include "engine/postproc/pp_session.h"

#ifdef __cplusplus
extern "C" {
#endif

/* run and page */
int shape_stats_fill(PpSession *session);
uint16_t lex_option_bits(PpSession *session);
void lex_lock_all(PpSession *session);
void lex_unlock_all(PpSession *session);
void wordlists_lock(PpSession *session);
void wordlists_unlock(PpSession *session);
void block_value_stats(PpSession *session, LineBlock *block, LineEntry *entries);
int lines_one_item_pass(PpSession *session, int count);
int shapes_choose_alternatives(PpSession *session, uint16_t *evaluated);
int page_line_value_classes(PpSession *session);
int page_run_lines2(PpSession *session, int line_count);
int page_pass_brackets(PpSession *session, int row_count);
int page_pass_line_groups(PpSession *session, int row_count);
int page_run_lines(PpSession *session, int line_count);
int page_lines_style(PpSession *session);
int page_bullets(PpSession *session);

/* line step */
void line_count_flagged(PpSession *session, LineEntry *entry, LineRecord *record);
int lex_search_line(PpSession *session, LineEntry *entry, LineRecord *record, int first_cell, int flags,
                    int credit, int limit);
int line_load_best(PpSession *session, LineRecord *record);
void line_set_class(PpSession *session, LineEntry *entry, LineRecord *record, int unused, int accept);
int line_run_word_passes(PpSession *session, LineEntry *entry, LineRecord *record);
int line_mean_b428(PpSession *session, LineRecord *record);

/* line preparation */
int line_dispatch_cells(PpSession *session, LineEntry *entry, LineRecord *record, LineHeightPair *stats,
                        int full);
void line_update_sizes(PpSession *session, LineEntry *entry, LineRecord *record);
void cell_position_marks(PpSession *session, LineRecord *record, LineEntry *entry);
void line_reference_heights(PpSession *session, LineRecord *record);
void line_norm_stats(LineRecord *record);
int line_rules_finish(PpSession *session, LineRecord *record, LineEntry *entry, int store);
int ustr_class_union(PpSession *session, const uint16_t *text, int start);
void cell_choose_kind(PpSession *session, LineRecord *record, CandidateList *list, LineEntry *entry, int k1,
                      int k2);
int cell_read_box(PpSession *session, LineRecord *record);
void cell_load_sizes(PpSession *session, LineRecord *record, CandidateList *list, LineEntry *entry);
uint32_t lexcell_alternative_flags(const LineCell *cell, int alternative);

#ifdef __cplusplus
}
#endif

#endif
