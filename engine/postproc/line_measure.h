/*
 * line_measure.h: the measures of a loaded line that the height and case decisions compare.
 *
 *   line_measure_words       gaps, word tops and word heights of the cells
 *   line_reference_heights   the line's tall and x heights and each cell's nearest tall, x-height
 *                            and other cell
 *   cells_link_nearest       the nearest-cell links from the group lists
 *   line_norm_stats          tops, heights and values on a scale of 0 to 128 of the word
 *   line_vote_marks          the cells that stand out by height among their neighbours
 *   (line_reference_heights and line_norm_stats are declared with the page run's steps,
 *   pp_passes.h)
 *
 * Contracts:
 *   - Cells are those of the record (at most PP_LINE_CELLS); separator cells (entry PP_NO_ENTRY)
 *     take no part. Links: links[0] the nearest x-height cell, links[1] the nearest tall cell,
 *     links[2] the nearest cell of other form; 255 none.
 *   - The height statistics (the record's counters) hold sums until line_reference_heights
 *     divides them; the record's neighbour heights (tall, x) are replaced by the line's own when
 *     it has them.
 *   - A cell whose word height is 0 (a separator, or a word of no height) is left unscaled by
 *     line_norm_stats; every other cell is scaled.
 *   - The session's record and decision tables are locked.
 */
#ifndef QUILLORA_ENGINE_POSTPROC_LINE_MEASURE_H
#define QUILLORA_ENGINE_POSTPROC_LINE_MEASURE_H

#include <stdint.h>

#include "engine/postproc/pp_lines.h"
#include "engine/postproc/pp_session.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { LINK_X = 0, LINK_TALL = 1, LINK_OTHER = 2, LINK_NONE = 255 };

void line_measure_words(LineRecord *record);
/* cells: the taking-part cells in line order (n of them); positions[3 * k + group] the list
 * position each of them stored for each group; lists ended by 255. */
void cells_link_nearest(PpSession *session, const uint8_t *cells, int n, const uint8_t *x_list,
                        const uint8_t *tall_list, const uint8_t *other_list, const uint8_t *positions,
                        LineRecord *record);
void line_vote_marks(PpSession *session, LineRecord *record);

#ifdef __cplusplus
}
#endif

#endif
