/*
 * shape_splits.h: splitting touching characters into shapes of the shape base's first page.
 *
 *   split_by_shapes        word segmentation's entry (declared in segmentation_steps.h): a cell
 *                          split into known shapes becomes new cuts and cells
 *   split_search           the shared entry: an image read as a row of known shapes
 *   split_search_ranges    the cut widths a search level tries (with cut_by_shapes)
 *   cell_set_from_shape    a cell's candidates from a shape record
 *
 * Only page 0 of the shape base is searched: the shapes that survive from page to page. An image
 * is split only when page 0 holds at least two shapes, the image is at least 2 x SPLIT_MIN_PART
 * columns wide, less than twice as high as wide, and holds at most SHAPE_MAX_IMAGE_WORDS words.
 * A search level cuts a known shape off the left and hands the rest to the next level; at most
 * SPLIT_MAX_DEPTH levels run, so a cell splits into at most five characters.
 *
 * Results are the parts from right to left (entry 0 the rightmost), each with its page-0 record,
 * its width and the rows trimmed above and below it relative to the image handed in, whose two
 * blank rows above and below the ink are kept: the trimmed rows are the character's margins below
 * the image's first ink row and above its last. Result arrays hold SPLIT_MAX_ENTRIES entries.
 *
 * Errors (severity 0xC0): MOD_SHAPES 21 settings, 41 interior plane, 182 shape result, 485 tree
 * blocks, 1538 records; MOD_SPLIT 7 the search failed. Not splitting is no error.
 */
#ifndef QUILLORA_ENGINE_RECOGNITION_SHAPE_SPLITS_H
#define QUILLORA_ENGINE_RECOGNITION_SHAPE_SPLITS_H

#include <stdint.h>

#include "engine/recognition/candidate_record.h"
#include "engine/recognition/segmentation_steps.h"
#include "engine/recognition/shape_base.h"
#include "engine/recognition/shape_cut_search.h"
#include "engine/recognition/shape_match.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  SPLIT_MAX_DEPTH = 5,           /* search levels of one splitting attempt */
  SPLIT_SECOND_RANGE = 20        /* a whole cell's first range ends at width / 2 + 3 from here on */
};

/*
 * Reads the image (rows with two blank rows above and two below the character, width pixels,
 * normal order) as a row of shapes of page 0: 0 with *count parts (0 when it is not split; a
 * single part counts as not split), -1 after reporting.
 */
int split_search(ShapeBase *base, const uint32_t *image, int rows, int width, uint8_t *count, int16_t *records,
                 int32_t *widths, int32_t *tops, int32_t *bottoms);

/* One level: a whole cell (depth 0) is tried with left parts of SPLIT_MIN_PART .. width / 2 + 3
 * columns, then of width / 2 + 3 .. width - 8; a remainder (depth above 0) with any width, one
 * level deeper. 0 with *count parts, -1 after reporting. */
int split_search_ranges(ShapeTableSlot *pages, int page, int depth, const uint32_t *image,
                        const MatchImage *descriptor, uint8_t *count, int16_t *records, int32_t *widths,
                        int32_t *tops, int32_t *bottoms);

/* The stored result of page-0 record `record` as a cell's candidates: 0, or -1 after reporting
 * 182. */
int cell_set_from_shape(ShapeBase *base, int record, CandidateRecord *candidates);

#ifdef __cplusplus
}
#endif

#endif
