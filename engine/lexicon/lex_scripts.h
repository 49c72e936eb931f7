/*
 * lex_scripts.h: rewriting a line into the Greek or Cyrillic script.
 *
 *   text_to_script      a code string into script n (2 Greek, 3 Cyrillic) -> 1, or 0 unchanged
 *   line_to_script      the line text and every cell text -> the number of cells rewritten
 *   line_class_script   the script of a 3-bit line class: 2, 3 -> 2; 4, 5 -> 3; others 1
 *   line_try_script     for an untrusted dictionary, the line rewritten into its class's script
 *                       when that changes a cell -> 1, else the line restored -> 0
 *
 * A code is rewritten through its look-alike of the script when that look-alike is allowed; a
 * string with one code that cannot be rewritten stays as it was. The session's record and tables
 * are locked.
 */
#ifndef QUILLORA_ENGINE_LEXICON_LEX_SCRIPTS_H
#define QUILLORA_ENGINE_LEXICON_LEX_SCRIPTS_H

#include <stdint.h>

#include "engine/postproc/pp_lines.h"
#include "engine/postproc/pp_session.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { TEXT_SCRIPT_ROOM = 1024 };

int text_to_script(PpSession *session, int script, uint16_t *text);
int line_to_script(PpSession *session, int script, LineRecord *line);
int line_class_script(int klass);
int line_try_script(PpSession *session, LineEntry *entry, LineRecord *line);

#ifdef __cplusplus
}
#endif

#endif
