/*
 * line_class.h: the script class of a line in a Greek or Cyrillic session, where Latin letters
 * and the letters of the second script look alike.
 *
 *   line_set_class (declared with the page run's steps, pp_passes.h), line_script_fixed,
 *   line_cell_scripts, line_try_class, cell_choose_script_alt, cell_pair_error_min, score_close,
 *   text_script_verdict, text_script_mask, line_mark_letters_digits, line_tally_letters,
 *   line_cells_choose_script, line_latin_cells_choose_script, line_mixed_parts_to_latin,
 *   entry_line_class, entry_set_line_class
 *
 * Script classes (bits 22-24 of a line entry's decision flags, and a cell's script_class):
 * 1 Latin, 2 Greek, 3 Latin convertible to Greek, 4 Cyrillic, 5 Latin convertible to Cyrillic;
 * OR-ed values come from mixed lines. Bit 25 of the decision flags: the class came from the line
 * text as a whole.
 *
 * line_mixed_parts_to_latin: in a Cyrillic session, the parts of a word (its runs of cells
 * between a hyphen or low line) that hold letters of both scripts are read in Latin when every
 * Cyrillic letter of them has a close Latin alternative or an allowed Latin look-alike; otherwise
 * the line is left as it was. Answers 1 when it changed the line. It uses saved record slot 12.
 *
 * Contracts: the session's record and tables are locked, and the run's saved line records
 * (slots 12 and 16) exist for line_set_class, line_try_class and line_mixed_parts_to_latin.
 */
#ifndef QUILLORA_ENGINE_POSTPROC_LINE_CLASS_H
#define QUILLORA_ENGINE_POSTPROC_LINE_CLASS_H

#include <stdint.h>

#include "engine/postproc/pp_lines.h"
#include "engine/postproc/pp_session.h"

#ifdef __cplusplus
extern "C" {
#endif

int line_script_fixed(PpSession *s, LineRecord *line);
int line_cell_scripts(PpSession *s, LineRecord *line);
int line_try_class(PpSession *s, LineEntry *entry, LineRecord *line, int force);
int cell_choose_script_alt(PpSession *s, LineEntry *entry, LineRecord *line, int mask);
int cell_pair_error_min(PpSession *s, LineEntry *entry, LineRecord *line);
int score_close(PpSession *s, int current, int candidate);
int text_script_verdict(PpSession *s, const uint16_t *text);
int text_script_mask(PpSession *s, const uint16_t *text);
int line_mark_letters_digits(PpSession *s, LineRecord *line);
void line_tally_letters(PpSession *s, LineRecord *line);
int line_cells_choose_script(PpSession *s, LineEntry *entry, LineRecord *line);
int line_latin_cells_choose_script(PpSession *s, LineEntry *entry, LineRecord *line);
int line_mixed_parts_to_latin(PpSession *s, LineEntry *entry, LineRecord *line);
int entry_line_class(const LineEntry *entry);
void entry_set_line_class(LineEntry *entry, int klass);

#ifdef __cplusplus
}
#endif

#endif
