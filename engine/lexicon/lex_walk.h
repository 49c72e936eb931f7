/*
 * lex_walk.h: the walks of the dictionary search over a word of a line record.
 *
 *   typed walk (seven variants by dictionary type):
 *     lex_walk_by_type, lex_walk_take_step, lex_walk_word, lex_word_start, lex_walk_next_cell,
 *     lex_walk_alternative, lex_continue_start, lex_descend, lex_break_code, lex_match_apostrophe, lex_match_slash,
 *     lex_match_hyphen, lex_match_open_end, lex_find_break, lex_find_hyphen_break,
 *     lex_find_apostrophe_break, lex_descend_open, lex_end_at_empty, lex_end_with_trailer,
 *     lex_end_possessive, lex_is_possessive_tail, lex_rest_is_trailer, lex_cell_take_trailer,
 *     lex_first_letter, lex_record_word, lex_walk_variant
 *   the shared descent: LexDescent, lex_descent_walk, lex_descent_step
 *   plain walks: lex_plain_walk, lex_plain_walk_direct, lex_plain_walk_ident, lex_start_by, lex_plain_start,
 *     lex_plain_step, lex_plain_continue, lex_record_ident
 *   compound walks: lex_link_walk, lex_mask_walk, lex_link_start, lex_link_step,
 *     lex_link_continue, lex_link_restart, lex_find_split, lex_link_open_end, lex_link_descend,
 *     lex_mask_start, lex_mask_start_pos, lex_mask_step, lex_mask_continue, lex_mask_descend,
 *     lex_mask_open_end, lex_link_ok
 *
 * Contracts:
 *   - The word lies in cells 0 .. n - 1 of the record, n = the record's cell count (the end
 *     index), with the sentinel cell n loaded (lex_cells.h). Walks answer the number of branches
 *     that recorded a reading, or the first negative error of the word store (-1 memory, -2 full),
 *     which ends the whole walk at once.
 *   - A walk is a depth-first search without allocation; each step consumes a cell, so its depth
 *     is bounded by the word's cells (and three new words at most on a path); it takes
 *     65,536 steps at most (lex_walk_take_step), and past that answers the readings recorded so
 *     far.
 *   - Node words are read only inside their section; the scratch node (the word at the bound)
 *     is the only word a walk writes.
 *   - Sections are those of the dictionary being searched; the session's record and tables are
 *     locked.
 */
#ifndef QUILLORA_ENGINE_LEXICON_LEX_WALK_H
#define QUILLORA_ENGINE_LEXICON_LEX_WALK_H

#include <stdint.h>

#include "engine/lexicon/lex_cells.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The seven variants of the typed walk and what they differ in. */
typedef struct LexWalkVariant {
  int number;             /* 0, 1, 2, 3, 4, 5 or 11 */
  int break39;            /* 39 is a break code */
  int possessive;         /* the possessive ending at a break code 39 */
  int new_word_after_39;  /* a break code 39 lets a new word start */
  int apostrophe_form;    /* 0 none, 1 first form, 2 second form */
  int compound_joins;     /* slash and hyphen matchers start new words */
  int start_matchers;     /* 0 none, 'A' or 'B' */
  int refused_count;      /* refused words count as hits */
} LexWalkVariant;

LexWalkVariant lex_walk_variant(int type);

int lex_walk_by_type(PpSession *session, LineRecord *record, int first);
/* Counts one step of the walk under way (a cell stepped into or a spelling tried): 1 while the
 * walk has steps left, 0 once it has used them. */
int lex_walk_take_step(PpSession *session);
int lex_walk_word(PpSession *session, LineRecord *record, int cell);
DictSection *lex_word_start(PpSession *session, LexAlternative *alternative, int *node);
int lex_walk_next_cell(PpSession *session, DictSection *section, int node, LineRecord *record, int restarts);
int lex_walk_alternative(PpSession *session, LineRecord *record, int cell, DictSection *section, int node,
                         int restarts);
DictSection *lex_continue_start(PpSession *session, DictSection *section, LexAlternative *alternative, int *node);
int lex_descend(PpSession *session, const DictSection *section, int node, const uint16_t *codes);
unsigned lex_break_code(PpSession *session, uint16_t node_word);
int lex_match_apostrophe(PpSession *session, DictSection **section, int node, const uint16_t *codes, int *out,
                         LexAlternative *alternative);
int lex_match_slash(PpSession *session, DictSection **section, int node, const uint16_t *codes, int *out,
                    LexAlternative *alternative);
int lex_match_hyphen(PpSession *session, DictSection **section, int node, const uint16_t *codes, int *out,
                     LexAlternative *alternative);
int lex_match_open_end(PpSession *session, DictSection **section, int node, const uint16_t *codes, int *out,
                       LexAlternative *alternative);
int lex_find_break(PpSession *session, const DictSection *section, int node, const uint16_t *codes, int *count);
int lex_find_hyphen_break(PpSession *session, const DictSection *section, int node, const uint16_t *codes,
                          int *count);
int lex_find_apostrophe_break(PpSession *session, const DictSection *section, int node, const uint16_t *codes,
                              int *count);
int lex_descend_open(PpSession *session, const DictSection *section, int node, const uint16_t *codes);
int lex_end_at_empty(PpSession *session, LineRecord *record, int cell, uint16_t node_word, DictSection *section,
                     int *hits);
int lex_end_with_trailer(PpSession *session, LineRecord *record, int cell, uint16_t node_word,
                         DictSection *section, int *hits);
int lex_end_possessive(PpSession *session, LineRecord *record, int cell, uint16_t node_word, DictSection *section,
                       int *hits);
int lex_is_possessive_tail(PpSession *session, const uint16_t *codes);
int lex_rest_is_trailer(PpSession *session, LineRecord *record);
int lex_cell_take_trailer(PpSession *session, LineRecord *record);
int lex_first_letter(PpSession *session, const uint16_t *codes);
int lex_record_word(PpSession *session, LineRecord *record, DictSection *section, unsigned mark);
/* The choice byte of cell k of a word (bits 0-2 alternative, 3-7 the spelling used). */
uint8_t lex_choice_byte(LexCell *cell);

/* What the plain, linked and masked walks differ in; the loops over cells and alternatives are
 * one (lex_descent_walk, lex_descent_step).
 *   record  the record a word ending at a node makes (a reading, or the identity walk's mark)
 *   start   the first section and node an alternative opens, with `trial` (the masked walk's
 *           start position); NULL when no spelling opens one (each call takes the next)
 *   next    the next section and node below `node` for an alternative, NULL when none is left
 *   mark    NULL, or how a section's masks go into a cell (the masked walk); a step then also
 *           marks the cell before as a word end when the masks start a new word */
typedef struct LexDescent {
  int (*record)(PpSession *session, LineRecord *record, DictSection *section, unsigned mark);
  DictSection *(*start)(PpSession *session, LexAlternative *alternative, int trial, int *node);
  DictSection *(*next)(PpSession *session, DictSection *section, LexAlternative *alternative, int node,
                       int *out);
  void (*mark)(DictSection *section, LineCell *cell);
  int trial;
} LexDescent;

/* A walk from cell `cell`: each alternative's starts, then steps down from each. With
 * skip_opening, an opening character among the first four cells is passed over. */
int lex_descent_walk(PpSession *session, const LexDescent *descent, LineRecord *record, int cell,
                     int skip_opening);
/* One step: the record's current cell against node `node` of `section`. */
int lex_descent_step(PpSession *session, const LexDescent *descent, DictSection *section, int node,
                     LineRecord *record);

int lex_plain_walk(PpSession *session, LineRecord *record, int cell, int pass);
int lex_plain_walk_direct(PpSession *session, LineRecord *record, int cell);
int lex_plain_walk_ident(PpSession *session, LineRecord *record, int cell);
/* The first section and node of a walk: the alternative's spellings in turn, each from the
 * section of its first letter, descended by `descend` (plain or compound nodes). */
typedef int (*LexDescend)(PpSession *session, DictSection *section, int node, const uint16_t *codes);
DictSection *lex_start_by(PpSession *session, LexAlternative *alternative, int *node, LexDescend descend);
DictSection *lex_plain_start(PpSession *session, LexAlternative *alternative, int *node);
int lex_plain_step(PpSession *session, DictSection *section, int node, LineRecord *record);
DictSection *lex_plain_continue(PpSession *session, DictSection *section, LexAlternative *alternative, int *node);
int lex_record_ident(PpSession *session, LineRecord *record, DictSection *section, unsigned mark);

int lex_link_walk(PpSession *session, LineRecord *record, int cell);
int lex_mask_walk(PpSession *session, LineRecord *record, int cell, int trial);
DictSection *lex_link_start(PpSession *session, LexAlternative *alternative, int *node);
int lex_link_step(PpSession *session, DictSection *section, int node, LineRecord *record);
DictSection *lex_link_continue(PpSession *session, DictSection *section, LexAlternative *alternative, int node,
                               int *out);
int lex_link_restart(PpSession *session, DictSection **section, const uint16_t *codes, int node,
                     LexAlternative *alternative);
int lex_find_split(PpSession *session, const DictSection *section, int node, const uint16_t *codes, uint16_t first,
                   uint16_t second, int *position);
int lex_link_open_end(PpSession *session, DictSection *section, int node, const uint16_t *codes, int *out,
                      LexAlternative *alternative);
int lex_link_descend(PpSession *session, DictSection *section, int node, const uint16_t *codes);
DictSection *lex_mask_start(PpSession *session, LexAlternative *alternative, int trial, int *node);
int lex_mask_start_pos(PpSession *session, LexAlternative *alternative, int trial);
int lex_mask_step(PpSession *session, DictSection *section, int node, LineRecord *record);
DictSection *lex_mask_continue(PpSession *session, DictSection *section, LexAlternative *alternative, int node,
                               int *out);
int lex_mask_descend(PpSession *session, DictSection *section, int node, const uint16_t *text,
                     const uint16_t *codes);
int lex_mask_open_end(PpSession *session, DictSection *section, int node, const uint16_t *codes, int *out,
                      LexAlternative *alternative);
int lex_link_ok(PpSession *session, unsigned end_code, unsigned next_code, int type);

#ifdef __cplusplus
}
#endif

#endif
