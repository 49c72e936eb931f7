/*
 * line_passes.h: the passes over the post-processor's final stream, as one table with their bounds.
 *
 *   LinePassReach     which languages a pass runs for
 *   LinePassInfo      one row of the table: its name, what it mends and its reach
 *   line_pass_table   the table, in the order the passes run
 *   line_pass_runs    whether a pass runs for a language and font type
 *   line_passes_run   runs the table over a page's final stream
 *   char_taught       whether a character's shape holds the user's answer from interactive learning
 *
 * Every pass mends a plain wrong reading that the post-processor leaves in the final stream
 * (line_case.h and line_marks.h say how each works). The bounds, for every pass alike:
 *  - a pass runs only for the languages whose data it assumes (LinePassReach); none runs on the
 *    magnetic-ink fonts (font types 12 and 15), whose lines hold no words or marks of text;
 *  - a pass never changes a character whose shape the user answered in interactive learning: a
 *    line in which a pass changed, dropped or moved such a character is given back as it was
 *    before the pass (its stream words and every character record of it).
 *
 * Contract of line_passes_run: s is the engine session after the post-processor's run with its
 * word and character stores locked; stream holds *count words of the final code stream and may
 * shrink (merged characters and dropped spaces leave it). Answers the number of passes that ran,
 * or -1 for a null argument.
 */
#ifndef QUILLORA_ENGINE_INTERFACE_LINE_PASSES_H
#define QUILLORA_ENGINE_INTERFACE_LINE_PASSES_H

#include <stddef.h>
#include <stdint.h>

#include "engine/interface/session.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum LinePassReach {
  LINE_PASS_ANY = 0,      /* every language of text: marks, figures, brackets */
  LINE_PASS_LATIN = 1,    /* languages written in the Latin script */
  LINE_PASS_ENGLISH = 2,  /* English (1) and American English (6): English words, values, codes */
  LINE_PASS_DICTIONARY = 3 /* any language whose dictionary is ready */
} LinePassReach;

typedef struct LinePassInfo {
  const char *name;
  const char *mends;
  LinePassReach reach;
} LinePassInfo;

/* The table; *count receives its rows. */
const LinePassInfo *line_pass_table(int *count);

/* 1 when the pass named runs for the language (as set_lyn_language numbers it) and font type
 * (key 48) with the dictionary ready or not; 0 otherwise or for an unknown name. */
int line_pass_runs(const char *name, int language, int font_type, int dictionary);

int line_passes_run(EngineSession *s, uint16_t *stream, size_t *count);

/* 1 when character n's shape is one the user taught in interactive learning (pp_services.h), else 0. */
int char_taught(EngineSession *s, int n);

#ifdef __cplusplus
}
#endif

#endif
