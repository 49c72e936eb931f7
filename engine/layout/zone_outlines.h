/*
 * zone_outlines.h: zones with rectilinear outlines made from the blocks of page analysis.
 *
 *   zones_from_blocks  every text or table block becomes a zone whose outline follows its lines
 *                      row by row, widened into the white space around it
 *
 * Records: blocks are LayoutComponent records, cells LayoutBlock, lines TextLine, members
 * AreaComponent (engine/layout/layout_records.h); zones and edges those of the zone store. A
 * text zone keeps its block's lines (first line and count), a table zone its cells, so that the
 * page pipeline recognises it without segmenting it again.
 *
 * Errors go to engine_error as (MOD_ZONES, SEV_ERROR, code): 34 a record, 145 work memory, 339
 * an outline that cannot be sorted or normalised, 340 the zone store that cannot be ordered.
 */
#ifndef QUILLORA_ENGINE_LAYOUT_ZONE_OUTLINES_H
#define QUILLORA_ENGINE_LAYOUT_ZONE_OUTLINES_H

#include "engine/interface/zone_store.h"
#include "imaging/analysis_context.h"
#include "imaging/bilevel.h"
#include "imaging/record_pool.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Margins of a zone around its members, and the distances kept to other zones. */
enum {
  ZONE_MARGIN_ACROSS = 2,     /* columns left and right of every member */
  ZONE_MARGIN_DOWN = 4,       /* rows above and below every member */
  ZONE_NEIGHBOUR_DISTANCE = 16, /* widening stops this far from another zone's edge */
  ZONE_NOTCH_ROWS = 32,       /* notches shorter than this are filled */
  ZONE_SEPARATION = 4         /* overlapping neighbours are cut apart with this gap */
};

/*
 * Makes one zone per block that is not ruled (type bit 4), in the area x0 .. x1, y0 .. y1 (the
 * analysed rectangle, in the frame of the blocks). `page` is the page in its own frame;
 * `orientation` (0 to 3) tells how the blocks' frame lies on it (the quarter turns page analysis
 * applied), so that the widening tests the page pixels under a zone's edges; `inverse` (1 for
 * white print on black) makes black the background and goes into every zone made with `skew`.
 * Each zone: attribute = its own index, kind 2 for a table block and 0 otherwise, the block's
 * vertical flag, its first line (cell) and line count. The zone store is then ordered by top and
 * left. Answers 1 when there is no text or table block, 0 done, -1 after reporting; zones made
 * before a failure stay in the store.
 */
int zones_from_blocks(const AnalysisContext *context, const ImageRecord *page, int orientation, int x0, int x1,
                      int y0, int y1, RecordPool *blocks, RecordPool *cells, RecordPool *lines,
                      RecordPool *members, RecordPool *zones, RecordPool *edges, int inverse, int skew);

#ifdef __cplusplus
}
#endif

#endif
