/*
 * look_alikes.h: letters that read alike told apart by their ink.
 *
 *   look_alike_shown, look_alike_shown_in, look_alike_overhang, path_settle_look_alikes
 *
 * The classifier reads an h a point or three from a b and the other way round, and both readings
 * often make words ("how" and "bow", "he" and "be", "hall" and "ball"), so no dictionary choice
 * can settle them. The ink can: a b's bowl closes along the baseline, or at least curves in there,
 * where an h stands open between its stem and its right leg down to its feet. Light print loses
 * an e's bar and the top of its eye, and it reads c a point ahead of e ("wc", "bcthre"); the
 * right wall of its eye, reaching down to the middle, or the bar where it stayed, shows the e.
 * For a cell of the chosen path whose best reading and one within LOOK_ALIKE_MARGIN points
 * differ only in such a letter, the reading its ink clearly shows goes first; where the ink does
 * not clearly tell, the readings stay as they are. A worn upright stroke read as a backslash as
 * well as I, l or 1 loses the backslash reading. An o under the cut-off arm of an f's hook, read
 * as an h or b, is read again without the arm.
 */
#ifndef QUILLORA_ENGINE_RECOGNITION_LOOK_ALIKES_H
#define QUILLORA_ENGINE_RECOGNITION_LOOK_ALIKES_H

#include <stdint.h>

#include "engine/recognition/word_segmentation.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  LOOK_ALIKE_MARGIN = 4,      /* the look-alike reads at most this many points behind the best */
  LOOK_ALIKE_MIN_HEIGHT = 10  /* letters of fewer rows are too coarse to tell */
};

/* Which of the look-alike codes a and b (h and b, or c and e, in either order) the image of a
 * cell (rows x width, normal order, 1 = ink) of that one letter shows: the code, or 0 when the
 * ink does not clearly tell, the pair is not a look-alike pair, or the image is empty or too
 * small. For h and b the letter is the cell's first that reaches the ascender line; x-height
 * letters or a t may stand before it. For c and e the answer is 'e' or 0. */
int look_alike_shown(const uint32_t *image, int rows, int width, int a, int b);

/* The same for the letter at place `at` of a cell's reading (a string ending in 0) against the
 * look-alike `other`: h against b as above; e against c, 'e' when the letter's ink, placed by the
 * reading's letter widths, shows an e's bar, else 0 (a c is never answered). */
int look_alike_shown_in(const uint32_t *image, int rows, int width, const uint16_t *reading, int at, int other);

/* A neighbour's overhang at the top of a cell's image (rows x width, normal order, 1 = ink): the
 * ink above the first blank row under the image's top, at most a third of the image's height,
 * over a letter at least half of it, starting left of the letter and ending before a quarter of
 * its width (the arm of an f's hook cut off at its stem). Answers 1 with its rows *first ..
 * *end - 1, else 0. */
int look_alike_overhang(const uint32_t *image, int rows, int width, int *first, int *end);

/* The pass over a word's chosen path (in the cuts' path_next): every cell whose best reading and
 * a reading within LOOK_ALIKE_MARGIN of it differ only in a look-alike letter (an h or b after
 * x-height letters or a t only; a c read where the other reading has e, anywhere in the cell)
 * takes the one its ink shows first, at the cell's best score, the other one point behind. A cell
 * reading a backslash and an upright stroke (I, l, 1, | or the stroke code) within the margin
 * whose ink stands upright has the backslash set LOOK_ALIKE_MARGIN + 1 points behind its best.
 * A one-letter cell read as b, d, h, k, l or an accented small letter, no better than 24, whose
 * image holds a neighbour's overhang is read again without it (with the context's recognition
 * data); where an x-height letter then reads better than the cell did, the new readings join the
 * cell's, ordered by score, and the cell's ink rows become the letter's own.
 * Answers the number of cells changed, -1 after reporting (MOD_SHAPES, SEV_ERROR). */
int path_settle_look_alikes(const SegmentContext *ctx, RecordPool *cuts, RecordPool *cells);

#ifdef __cplusplus
}
#endif

#endif
