/*
 * group_scoring.h: scoring a normalised character image against the reference shapes of a group.
 *
 *   Entry:        group_score
 *   Stages:       group_costs, group_vote, group_candidates
 *   Comparison:   plane_mismatch
 *   Confidence:   confidence_table, confidence_to_score
 *
 * The image has the group's size H x W (W <= 32: one word a row). Scoring builds four planes of
 * it: plane 0 the image, plane 1 its second plane, planes 2 and 3 its solid planes (bit_planes.h),
 * stored one after the other (H words each). The cost vector of the planes steers a budgeted walk
 * of the group's reference tree, which lists the shapes worth comparing; each listed shape is
 * compared where both second planes are set, also at the eight one-pixel offsets; close shapes
 * vote for their class (their code string) with a weight from a confidence table that falls with
 * the distance; every class's votes become a score through the same table.
 *
 * Votes per class: four unsigned accumulators (a shape with class byte bit 1 votes into 0, bit 2
 * into 1, bit 4 into 2, bit 8 into 3; a class byte without bits 1 and 2 counts as 3). A class's
 * score comes from the larger of accumulators 0 and 1; its margins are half the score differences
 * of accumulators 0 and 1 and of 2 and 3. Accumulators saturate instead of wrapping.
 */
#ifndef QUILLORA_ENGINE_RECOGNITION_GROUP_SCORING_H
#define QUILLORA_ENGINE_RECOGNITION_GROUP_SCORING_H

#include <stdint.h>

#include "engine/recognition/classifier.h"
#include "engine/recognition/ocr_data.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  CONFIDENCE_ENTRIES = 256,
  GROUP_VOTES = 4,         /* accumulators per class */
  GROUP_MAX_DISTANCE = 32  /* shapes at this distance or more never vote */
};

/* Offsets of the image against a reference, in search order. */
enum PlaneOffset {
  OFFSET_NONE = 0,
  OFFSET_DOWN = 1,         /* image one row down */
  OFFSET_UP = 2,
  OFFSET_RIGHT = 3,        /* image one column right */
  OFFSET_LEFT = 4,
  OFFSET_DOWN_RIGHT = 5,
  OFFSET_DOWN_LEFT = 6,
  OFFSET_UP_RIGHT = 7,
  OFFSET_UP_LEFT = 8
};

/*
 * The confidence tables (256 falling entries): entry k of the normal table is
 * floor(1,000,000 / (1 + k/4) x e^(-k^2 / 8,192)), of the degraded-print table
 * floor(1,000,000 / (1 + k/4) x e^(-k^2 / 32,768)).
 */
const uint32_t *confidence_table(int degraded);

/* The score of a vote: 0 above t[0], 255 below t[255], else the index of the nearest entry (the
 * larger index on a tie). A vote of 0 scores 255. */
int confidence_to_score(uint32_t vote, const uint32_t *table);

/*
 * The cost vector of the planes (2 x H x W values): entry r*W + c is the white-side cost of pixel
 * (r, c), entry H*W + r*W + c its black-side cost. A pixel costs on its own colour's side 4 where
 * plane 2 is set, else 1 where plane 3 is set, else 0; 0 on the other side. Answers 0 or -1.
 */
int group_costs(const uint32_t *planes, int H, int W, int32_t *costs);

/*
 * The masked mismatch count of the image (planes 0 and 1 at `image`, H words each) against a
 * reference (its bitmap and second plane, H words each) at one offset, over rows 0 .. H - 2:
 * pixels whose colours differ where both second planes are set. Counting stops as soon as the sum
 * reaches `limit`, so a result at or above the limit only means "too far". Answers the count (also
 * in *count when not NULL), or -1 for bad arguments.
 */
int plane_mismatch(const uint32_t *image, const uint32_t *reference, int H, int offset, int limit, int *count);

/*
 * Distances and votes of the listed shapes. `walk` is the reference-tree walk's list {count;
 * pairs (shape, tree cost)}; `distances` receives one distance per listed shape (one at or above
 * the vote cutoff only says "too far": it may be counted only up to there); `accumulators`
 * (GROUP_VOTES per class of the group's string table, zeroed by the caller) receives the votes.
 * In normal print the tree cost counts four times in a distance; in degraded print not at all.
 * Answers 0, or -1 after (MOD_OCRDATA, SEV_ERROR, 20) when a listed shape is not in the group.
 */
int group_vote(GroupData *group, const uint32_t *planes, int H, int W, const int32_t *walk, const uint32_t *table,
               int degraded, uint32_t *accumulators, int32_t *distances);

/* How group_vote counts the distances: every form gives the same distances under the cutoff and
 * the same votes; they differ in speed and in the processors that have them. */
enum GroupCounts {
  GROUP_COUNTS_TABLE = 0,             /* row by row, bits counted by table */
  GROUP_COUNTS_WORD_INSTRUCTION = 1,  /* row by row, bits counted by the processor */
  GROUP_COUNTS_WIDE_BYTES = 2,        /* 16 rows a 512-bit vector, bits counted by byte table */
  GROUP_COUNTS_WIDE_INSTRUCTION = 3,  /* 16 rows a 512-bit vector, bits counted by the processor */
  GROUP_COUNTS_HALF_WIDE = 4          /* 8 rows a 256-bit vector, bits counted by byte table */
};

/*
 * Chooses the form of the distance counts (GROUP_COUNTS_*; -1 the best this processor has) and
 * answers the form chosen, or -1, changing nothing, when the processor lacks that form. Meant
 * for tests and benches that set the forms beside one another; not for use while another thread
 * scores.
 */
int group_vote_counts(int counts);

/*
 * The candidates of the votes: classes with a vote, by falling best vote (the larger of
 * accumulators 0 and 1; equal votes in class order), at most `room`, each kept while its score
 * is below the first one's score + 128. Fills result (count, strings, scores, margins; body
 * heights 0). Answers the count, or -1 for bad arguments.
 */
int group_candidates(const GroupData *group, const uint32_t *accumulators, const uint32_t *table, int room,
                     ClassifierResult *result);

/*
 * Scores an H x W image (one word a row) against the group: on entry result->count is the room
 * for candidates (at most 8); on return the result holds the group's candidates, best first (body
 * heights are the caller's). Answers 0, or -1 when the vote area cannot be had (no report) or the
 * comparison fails.
 */
int group_score(GroupData *group, const ClassifierSettings *settings, const uint32_t *image, int H, int W,
                ClassifierResult *result);

#ifdef __cplusplus
}
#endif

#endif
