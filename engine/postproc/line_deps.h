/*
 * line_deps.h: steps of the dictionary, the script rewriting and the word passes that the line
 * decisions call by name, and the records they share with them.
 *
 *   dictionaries:    lex_current_dictionary_type, lex_has_dictionary_type, lex_first_slot_loaded,
 *                    line_read_lexcells, line_flag_plain
 *   scripts:         line_to_script
 *   word passes:     line_load_geometry, line_clear_marks, word_fix_slash, alts_normalise,
 *                    cell_choose_by_context, line_update_flags, line_fix_degree
 *   AltTryRecord     one alternative tried against its neighbours (20 bytes)
 *
 * Contracts (what the line decisions rely on):
 *   - lex_current_dictionary_type answers the dictionary type (a language number) of the
 *     session's current dictionary, 0 when none is loaded; lex_has_dictionary_type answers 1 when
 *     some loaded dictionary of the session has the type given; lex_first_slot_loaded answers 1
 *     when the session's first dictionary slot holds a dictionary.
 *   - line_to_script (session, n, line) rewrites the line text and every cell text into script n
 *     (2 Greek, 3 Cyrillic) and answers the number of cells rewritten.
 *   - word_fix_slash answers 1 when the entry was settled there, else 0.
 *   - The others change the line record or the shape's statistics and answer nothing the line
 *     decisions use. The session's record and tables are locked while any of them runs.
 */
#ifndef QUILLORA_ENGINE_POSTPROC_LINE_DEPS_H
#define QUILLORA_ENGINE_POSTPROC_LINE_DEPS_H

#include <stdint.h>

#include "engine/postproc/candidate_list.h"
#include "engine/postproc/pp_lines.h"
#include "engine/postproc/pp_session.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One alternative of a cell tried in its line: the score (0x7FFF none), the alternative, the
 * count and the score sum of case changes, and flags (bit 0: an apostrophe or a comma). */
typedef struct AltTryRecord {
  int32_t score;
  uint16_t alternative;
  uint16_t flags;
  int32_t case_changes;
  int32_t case_score;
  int32_t spare;
} AltTryRecord;
#ifdef __cplusplus
static_assert(sizeof(AltTryRecord) == 20, "a try record is 20 bytes");
#endif

int lex_current_dictionary_type(PpSession *session);
int lex_has_dictionary_type(PpSession *session, int type);
int lex_first_slot_loaded(PpSession *session);
int line_read_lexcells(PpSession *session, LineRecord *line, int first_cell, int flags);
void line_flag_plain(LineEntry *entry, LineRecord *line);

int line_to_script(PpSession *session, int script, LineRecord *line);

void line_load_geometry(PpSession *session, LineEntry *entry, LineRecord *line);
void line_clear_marks(LineRecord *line);
int word_fix_slash(PpSession *session, LineRecord *line, LineEntry *entry);
void alts_normalise(PpSession *session, CandidateList *list, AltTryRecord *records, LineRecord *line, int count);
int cell_choose_by_context(PpSession *session, CandidateList *list, LineRecord *line);
void line_update_flags(PpSession *session, LineEntry *entry, LineRecord *line);
void line_fix_degree(PpSession *session, LineEntry *entry, LineRecord *line);

#ifdef __cplusplus
}
#endif

#endif
