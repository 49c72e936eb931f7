/*
 * shape_cut_search.h: cutting a wide piece into shapes the shape base already knows.
 *
 *   cut_by_shapes            one level of the search: a known shape as the left part, the rest
 *                            handed back to the splitting step (shape_splits.h)
 *   cut_search_reset, cut_search_accepted   the acceptance counter of one splitting attempt
 *   Image operations:        trim_blank_rows, crop_width, image_right_part, first_ink_limit,
 *                            find_leftmost_ink
 *
 * A piece is a MatchImage (shape_match.h): its bit rows, two blank rows above and two below the
 * ink, then its interior plane in the same geometry; its `size` covers both planes and is at most
 * SHAPE_MAX_IMAGE_BYTES. The search works on a copy and never changes the caller's piece.
 *
 * The result of a search is a list of parts from right to left: entry 0 is the rightmost part,
 * the last entry the leftmost. Each part has the record number of its shape in the searched page,
 * the rows trimmed above and below it (counted from the top and from the bottom of the piece
 * handed in) and its width in pixels. A count of 0 means that no cut was found, which is no error.
 * Result arrays hold SPLIT_MAX_ENTRIES entries.
 *
 * Errors are reported with severity 0xC0 and the function answers -1: module MOD_SPLIT codes
 * SPLIT_ERR_SETTINGS (5), SPLIT_ERR_SEARCH (7), SPLIT_ERR_FIRST_INK (8), SPLIT_ERR_NO_INK (9);
 * module MOD_SHAPES 105 (tree look-up), 157 (shape image), 49 (comparison), 373 (a piece larger than
 * the search's work area, or whose size does not cover its two planes).
 */
#ifndef QUILLORA_ENGINE_RECOGNITION_SHAPE_CUT_SEARCH_H
#define QUILLORA_ENGINE_RECOGNITION_SHAPE_CUT_SEARCH_H

#include <stdint.h>

#include "engine/recognition/shape_base.h"
#include "engine/recognition/shape_match.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  SPLIT_MIN_PART = 8,            /* the narrowest part a cut may leave */
  SPLIT_MIN_SHAPE_ROWS = 10,     /* shapes of fewer rows (blank rows included) never cut a piece */
  SPLIT_THRESHOLD = 100,         /* counted pixels a left part may differ from its shape */
  SPLIT_MAX_ACCEPTED = 8,        /* accepted comparisons per splitting attempt */
  SPLIT_WHOLE_SLACK = 2,         /* a cut this close to the piece's width takes the whole piece */
  SPLIT_MAX_ENTRIES = 8          /* room of the result arrays */
};

enum SplitError {
  SPLIT_ERR_SETTINGS = 5,        /* the matching settings of the shape's page */
  SPLIT_ERR_SEARCH = 7,          /* the search (or its continuation) failed */
  SPLIT_ERR_FIRST_INK = 8,       /* the first or last ink row of a trimmed piece is blank */
  SPLIT_ERR_NO_INK = 9           /* nothing left after trimming blank rows */
};

/*
 * One level of the search over the piece (bits, descriptor) in page `page`: cuts whose left part
 * is lowest .. highest pixels wide are tried at the width of the shape the page's tree gives for
 * the piece (offsets 0, +1, -1, +2, -2); a left part that matches its shape hands the rest of the
 * piece to split_search_ranges with the same depth. Answers 0 with *count entries (0: no cut), or
 * -1 after reporting.
 */
int cut_by_shapes(ShapeTableSlot *pages, int page, int depth, int lowest, int highest, const uint32_t *bits,
                  const MatchImage *descriptor, uint8_t *count, int16_t *shapes, int32_t *above, int32_t *below,
                  int32_t *widths);

/* The acceptance counter: reset at the start of every splitting attempt; the number of
 * comparisons accepted since. */
void cut_search_reset(void);
int cut_search_accepted(void);

/*
 * Removes blank rows at the top and bottom of the piece but keeps two rows above its first ink row
 * and two below its last one (ink is looked for from row 2 down and from row rows - 3 up, inside
 * the width only). Adds the rows removed to *above and *below, lowers rows and size, and moves the
 * interior plane (when the size says there is one) up behind the bit rows. Answers the new first
 * row, or NULL when there is no ink from row 2 on.
 */
uint32_t *trim_blank_rows(uint32_t *bits, MatchImage *descriptor, int32_t *above, int32_t *below);

/* Narrows the piece to new_width pixels (1 .. width): with fewer words per row the rows of both
 * planes are packed in place. Bits right of the new width in the last word stay as they were.
 * Answers bits, or NULL for a bad width. */
uint32_t *crop_width(int new_width, uint32_t *bits, MatchImage *descriptor);

/* The columns first_column .. width - 1 of both planes as a new piece starting at column 0 in
 * destination (room for the source's size); bits right of the new width are cleared. Answers
 * destination, or NULL for a bad column. */
uint32_t *image_right_part(int first_column, const uint32_t *source, const MatchImage *source_descriptor,
                           uint32_t *destination, MatchImage *destination_descriptor);

/* The larger of the leftmost ink columns of row 2 and of row rows - 3 (the first and the last ink
 * rows of a trimmed piece): 0, or -1 when either row is blank. */
int first_ink_limit(const uint32_t *bits, const MatchImage *descriptor, int *column);

/* The leftmost ink column (0 = bit 31) of a word by halving: 0, or -1 for a blank word. */
int find_leftmost_ink(uint32_t word, int *column);

#ifdef __cplusplus
}
#endif

#endif
