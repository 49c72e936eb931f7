/*
 * lex_credit.h: credits of the alternatives that dictionary words read.
 *
 *   lex_credit_hits, lex_credit_words     the words of the word store credited in their shapes
 *   word_alt_value                        0 for a word read from first alternatives, up to 7
 *   lexalt_credit                         one alternative of the current cell
 *   line_word_core_length, line_credit_single_cell, line_credit_cells
 *
 * Counters credited per alternative k of a shape's candidate list: the hit count (word 432 + 2k),
 * the weighted credit (448 + 2k) and the word credit (474 + 2k); a word of one cell the tally word
 * 45 + k. Each copy of a dictionary cell in the line record is credited once (flag 0x10000).
 */
#ifndef QUILLORA_ENGINE_LEXICON_LEX_CREDIT_H
#define QUILLORA_ENGINE_LEXICON_LEX_CREDIT_H

#include <stdint.h>

#include "engine/lexicon/lex_cells.h"

#ifdef __cplusplus
extern "C" {
#endif

void lex_credit_hits(PpSession *session, LineEntry *entry, LineRecord *record);
int lex_credit_words(PpSession *session, LineEntry *entry, LineRecord *record);
int word_alt_value(const uint8_t *choice, int n);
void lexalt_credit(PpSession *session, LineRecord *record, LexAlternative *alternative, int index, int bonus);
int line_word_core_length(PpSession *session, LineRecord *record);
void line_credit_single_cell(PpSession *session, LineRecord *record);
void line_credit_cells(PpSession *session, LineRecord *record, int bonus);

#ifdef __cplusplus
}
#endif

#endif
