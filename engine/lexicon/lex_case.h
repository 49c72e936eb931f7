/*
 * lex_case.h: case checks of dictionary cells.
 *
 *   lex_case_byte        the case class of a text: 16 (a non-letter), else bit 0 small-shaped,
 *                        bit 1 tall-shaped letters
 *   lex_same_text_flag   1 when a later alternative reads like alternative 0 after folding
 *   lex_case_stats       counts, per shape, readings whose case disagrees with the neighbours
 *   lex_case_conflict, lex_case_next, lex_case_prev
 *   line_fix_single_case one-letter cells whose case disagrees with their neighbours
 *   cell_case_twin       the case twin of a cell's single code when its list holds it
 *
 * The session's record and tables are locked; the line record's cells hold their dictionary
 * cells (lex_cells.h) for the statistics.
 */
#ifndef QUILLORA_ENGINE_LEXICON_LEX_CASE_H
#define QUILLORA_ENGINE_LEXICON_LEX_CASE_H

#include <stdint.h>

#include "engine/lexicon/lex_cells.h"

#ifdef __cplusplus
extern "C" {
#endif

int lex_case_byte(PpSession *session, const uint16_t *codes);
int lex_same_text_flag(PpSession *session, const LexCell *cell, int count);
void lex_case_stats(PpSession *session, LineRecord *record);
int lex_case_conflict(PpSession *session, LineRecord *record);
int lex_case_next(LineRecord *record);
int lex_case_prev(LineRecord *record);
int line_fix_single_case(PpSession *session, LineRecord *record);
unsigned cell_case_twin(PpSession *session, LineCell *cell);

#ifdef __cplusplus
}
#endif

#endif
