/*
 * word_split.h: splitting a line entry that reads as one unknown word into sub-lines (a lost
 * space, a ligature letter pair), verifying each piece with the dictionary, and the sub-line
 * table of a run.
 *
 *   SublineStats                  what the verification learned of one sub-line
 *   line_split_words              the split of one entry (declared in page_pass_deps.h)
 *   line_split_try                one attempt: letter pairs, wide gaps or dictionary pieces
 *   subline_verify                one sub-line searched (split again when it fails)
 *   line_prev_right_edge, line_next_left_edge   the edges of the neighbouring characters
 *   line_measure_gaps             the line's leading and trailing gaps and each cell's gap
 *   gaps_moments                  the four moments of a gap histogram and their ratio
 *   split_forbidden               no split after a cell (apostrophe, digits, punctuation)
 *   line_margin_check             the split gap against the gaps around the entry
 *   sublines_alloc, sublines_free the entry's slot of the sub-line table
 *   line_split_validate           the dictionary pieces checked by letter patterns and gaps
 *
 * Contracts:
 *   - line_split_words answers 0 (no split kept, or not applicable), a positive value (the
 *     entry's sub-line slot holds the kept pieces) or the negative error of a dictionary search;
 *     a split that is not kept leaves no slot behind.
 *   - Split marks are bits 0x100000 (a piece ends after the cell) and 0x200000 of a cell's
 *     second flags; a cell's gap (split_gap) is the distance to the next character.
 *   - The session's record and tables and the layout stream are locked.
 */
#ifndef QUILLORA_ENGINE_POSTPROC_WORD_SPLIT_H
#define QUILLORA_ENGINE_POSTPROC_WORD_SPLIT_H

#include <stdint.h>

#include "engine/postproc/pp_lines.h"
#include "engine/postproc/pp_session.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { SPLIT_MARK = 0x100000u, SPLIT_MARK2 = 0x200000u, SPLIT_MARKS = 0x300000u };

/* Modes of line_split_try. */
enum { SPLIT_LETTER_PAIRS = 0, SPLIT_WIDE_GAPS = 1, SPLIT_DICTIONARY = 2 };

typedef struct SublineStats {
  uint32_t moments[4];  /* left, right, left square, right square weighted */
  int16_t result;       /* the verification's result */
  int16_t result2;
  uint16_t ratio;       /* gaps_moments' ratio */
  uint16_t cells;
  uint8_t start_kind;   /* 255 looks like a word start, 127 a single capital, 0 not */
  uint8_t end_kind;     /* 255 looks like a word end, 0 not */
} SublineStats;

/* Moments of n bins v[0..n-1] (see word_split.cpp); answers the ratio. */
int gaps_moments(const uint16_t *bins, int n, uint32_t moments[4]);

int line_split_try(PpSession *session, LineEntry *entry, LineRecord *line, int a, int threshold, void *work,
                   int mode);
int subline_verify(PpSession *session, LineEntry *sub, LineRecord *scratch);
int line_prev_right_edge(PpSession *session, const LineEntry *entry);
int line_next_left_edge(PpSession *session, const LineEntry *entry);
void line_measure_gaps(PpSession *session, LineEntry *entry, LineRecord *line);
int split_forbidden(PpSession *session, LineRecord *line, int i);
int line_margin_check(PpSession *session, LineEntry *entry, LineRecord *line, int a);
int sublines_alloc(PpSession *session, LineEntry *entry, int count);
void sublines_free(PpSession *session, LineEntry *entry);
int line_split_validate(PpSession *session, LineEntry *entry, LineRecord *line);

/* The pieces of a line (sublines.cpp): the dictionary's split positions marked in the cells, and
 * the entry's sub-line entries written from the marks. */
int line_split_search(PpSession *session, LineEntry *entry, LineRecord *line, int start);
int line_fill_sublines(PpSession *session, LineEntry *entry, LineRecord *line);

#ifdef __cplusplus
}
#endif

#endif
