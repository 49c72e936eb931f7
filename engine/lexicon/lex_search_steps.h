/*
 * lex_search_steps.h: the steps of the line search that belong to the word passes around it:
 * joining a word with the first word of the next line entry, and the compound word search.
 *
 *   word_join_prepare      loads the word joined with the next entry's first word -> 1, 0
 *   word_join_search       the dictionary walk over such a joined word -> hits, 0, negative
 *   word_compound_search   reads a word as two or three dictionary words -> hits, 0, negative
 *   compound_split_from    marks split cells of the word from a start cell -> non-zero when split
 *   compound_linking_letter  steps over a linking letter at a cell and position -> 1, 0
 *   line_clear_split_marks clears the cells' word-end marks, linking-letter bits and first start
 *                          masks (the word-end marks are kept in the session's lexicon state)
 *
 * The joins live with the word passes, the compound search in lex_compound_search.cpp; the line
 * search calls them by these names. The session's record and tables are locked.
 */
#ifndef QUILLORA_ENGINE_LEXICON_LEX_SEARCH_STEPS_H
#define QUILLORA_ENGINE_LEXICON_LEX_SEARCH_STEPS_H

#include "engine/postproc/pp_lines.h"
#include "engine/postproc/pp_session.h"

#ifdef __cplusplus
extern "C" {
#endif

int word_join_prepare(PpSession *session, LineEntry *entry, LineRecord *record);
int word_join_search(PpSession *session, LineEntry *entry, LineRecord *record, int start);
int word_compound_search(PpSession *session, LineEntry *entry, LineRecord *record, int start, int search_flags,
                         int store_flags);
int compound_split_from(PpSession *session, LineEntry *entry, LineRecord *record, int start);
int compound_linking_letter(PpSession *session, LineEntry *entry, LineRecord *record, int *cell, int *position);
void line_clear_split_marks(PpSession *session, LineRecord *record);

#ifdef __cplusplus
}
#endif

#endif
