/*
 * look_alikes.h: letters that read alike told apart by their ink.
 *
 *   look_alike_shown, path_settle_look_alikes
 *
 * The classifier reads an h a point or three from a b and the other way round, and both readings
 * often make words ("how" and "bow", "he" and "be", "hall" and "ball"), so no dictionary choice
 * can settle them. The ink can: a b's bowl closes along the baseline, or at least curves in there,
 * where an h stands open between its stem and its right leg down to its feet. For a cell of the
 * chosen path whose best reading and one within LOOK_ALIKE_MARGIN points differ only in such a
 * letter, the reading its ink clearly shows goes first; where the ink does not clearly tell, the
 * readings stay as they are.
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

/* Which of the look-alike codes a and b (h and b, in either order) the image of a cell (rows x
 * width, normal order, 1 = ink) shows: the code, or 0 when the ink does not clearly tell, the
 * pair is not a look-alike pair, or the image is empty or too small. The letter is the cell's
 * first that reaches the ascender line; x-height letters or a t may stand before it. */
int look_alike_shown(const uint32_t *image, int rows, int width, int a, int b);

/* The pass over a word's chosen path (in the cuts' path_next): every cell whose best reading and
 * a reading within LOOK_ALIKE_MARGIN of it differ only in a look-alike letter (after x-height
 * letters or a t only) takes the one its ink shows first, at the cell's best score, the other one point
 * behind. Answers the number of cells changed, -1 after reporting (MOD_SHAPES, SEV_ERROR). */
int path_settle_look_alikes(const SegmentContext *ctx, RecordPool *cuts, RecordPool *cells);

#ifdef __cplusplus
}
#endif

#endif
