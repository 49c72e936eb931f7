/*
 * lex_numbers.h: number readings of a word: one number-like alternative per cell whose text as a
 * whole passes the number rule, recorded in the word store with the tag 0x60 (clean) or 0x40.
 *
 *   lex_number_reading, lex_number_cells, lex_number_alt, lex_number_spell, lex_number_finish,
 *   lex_number_record, lex_number_clean, lex_number_letter_suspect
 *   lex_number_rule, lex_number_rule_simple, lex_number_rule_full, lex_zero_pound
 *   ustr_number_like
 *   lex_number_mark_cell, lex_number_mark_alt, lex_number_mark_line, lex_number_stat_alt
 *
 * The word lies in the record's cells as for the dictionary walks (lex_walk.h); the session's
 * record and tables are locked.
 */
#ifndef QUILLORA_ENGINE_LEXICON_LEX_NUMBERS_H
#define QUILLORA_ENGINE_LEXICON_LEX_NUMBERS_H

#include <stdint.h>

#include "engine/lexicon/lex_cells.h"

#ifdef __cplusplus
extern "C" {
#endif

int lex_number_reading(PpSession *session, LineEntry *entry, LineRecord *record, int first);
int lex_number_cells(PpSession *session, LineEntry *entry, LineRecord *record, int cell);
int lex_number_alt(PpSession *session, uint16_t *text, LexAlternative *alternative);
void lex_number_spell(PpSession *session, uint16_t *out, const LexAlternative *alternative);
int lex_number_finish(PpSession *session, LineRecord *record, LineEntry *entry);
int lex_number_record(PpSession *session, LineRecord *record, int clean);
int lex_number_clean(PpSession *session, LineRecord *record);
int lex_number_letter_suspect(PpSession *session, LineRecord *record);
int lex_number_rule(PpSession *session, const uint16_t *text, LineEntry *entry, int flag, LineRecord *record);
int lex_number_rule_simple(PpSession *session, const uint16_t *text, LineEntry *entry, int flag, LineRecord *record);
int lex_number_rule_full(PpSession *session, const uint16_t *text, LineEntry *entry, int flag, LineRecord *record);
int lex_zero_pound(PpSession *session, const uint16_t *text);
int ustr_number_like(PpSession *session, const uint16_t *text);
void lex_number_mark_cell(PpSession *session, LineRecord *record, LexCell *cell);
void lex_number_mark_alt(PpSession *session, LineRecord *record, LexAlternative *alternative, int index);
void lex_number_mark_line(PpSession *session, LineRecord *record, int weight);
void lex_number_stat_alt(PpSession *session, LineRecord *record, LexAlternative *alternative, int index, int weight);

#ifdef __cplusplus
}
#endif

#endif
