/*
 * picture_zones.h: the graphic zones of automatic zoning.
 *
 *   zones_collect_picture_blocks  the ruled blocks of page analysis (white-on-black areas, frames,
 *                                 picture parts) become zones outlined on the picture image
 *   zones_outline_pictures        the picture regions of the reduced page become graphic zones
 *   zones_merge_pictures          small and nested graphic zones go; a picture and the text it
 *                                 swallows: the larger share wins, a table always wins
 *   zone_inside                   whether one zone's outline lies inside another's
 *   Run cleaning and tracing:     runs_keep_touching, runs_trim_unsupported, outline_trace
 *
 * Images are reduced images of the page (factor f, the settings' reduction; imaging/bilevel.h
 * convention), in the frame of the zones; outlines are traced in reduced pixels and multiplied by
 * f. While zoning, every zone carries a pass key in its spare byte (ZoneRecord.zero): 0 for zones
 * made from text and table blocks, 1 for zones made from picture blocks, 2 for zones traced from
 * the picture regions; a zone is outlined against the zones of the other keys. The caller sets
 * the byte back to 0 before the zones leave the zoning step. Kind 3 marks a zone made from a
 * picture block without members; such zones exist only during zoning.
 *
 * Errors go to engine_error as (MOD_ZONES, SEV_ERROR, code): 34 a record, 145 work memory, 257
 * components, 339 an outline, 340 the store's order, 377 a release, 563 tracing of a pass, 564
 * the mask of other zones, 565 run cleaning, 566 an outline trace, 581 a containment test, 593
 * and 594 smoothing, 597 and 598 short runs.
 */
#ifndef QUILLORA_ENGINE_LAYOUT_PICTURE_ZONES_H
#define QUILLORA_ENGINE_LAYOUT_PICTURE_ZONES_H

#include <stdint.h>

#include "engine/interface/zone_store.h"
#include "imaging/analysis_context.h"
#include "imaging/bilevel.h"
#include "imaging/record_pool.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { ZONE_KIND_PICTURE_BLOCK = 3 };  /* zone kind while zoning: a picture block without members */
enum { PICTURE_PASS_BLOCKS = 1, PICTURE_PASS_REGIONS = 2 };

/*
 * Every block of `picture_blocks` with type bit 4 becomes a zone at the end of the store: its
 * box, attribute = its index, kind 2 with the table bit, else 3 without members, else 0; inverse
 * flag = colour for kinds 2 and 3, 1 - colour for kind 0; pass key `pass`; no lines. Each is then
 * outlined on `picture_image` away from the zones of other keys; zones left without an outline
 * are released. 0 (also when there is no such block) or -1.
 */
int zones_collect_picture_blocks(const AnalysisContext *context, int colour, int pass, const ImageRecord *picture_image,
                                 RecordPool *picture_blocks, RecordPool *zones, RecordPool *edges, RecordPool *lines,
                                 RecordPool *members, RecordPool *cells);

/*
 * With pictures in `work_store` (the picture pool of page analysis; nothing happens when it is
 * NULL or empty), the regions of `picture_image` become graphic zones with pass key `pass`; every
 * graphic zone then gets the colour as its inverse flag, the key, no lines, and graphic zones
 * without outline edges are released. 0 or -1.
 */
int zones_outline_pictures(const AnalysisContext *context, int colour, int pass, const ImageRecord *picture_image,
                           const RecordPool *work_store, RecordPool *zones, RecordPool *edges);

/*
 * Pruning and merging over the area (left .. right, top .. bottom): graphic zones smaller than
 * 128 x 128, text zones narrower than the settings' picture_limit, kind-3 zones and text zones
 * lower than picture_limit that do not lie well inside the area, and graphic zones inside other
 * graphic zones are released; a graphic zone holding a table goes, and one holding text zones
 * keeps them out (is released) unless its area is at least three times theirs (they go). 0 or -1.
 */
int zones_merge_pictures(const AnalysisContext *context, int left, int right, int top, int bottom, RecordPool *zones,
                         RecordPool *edges, RecordPool *lines, RecordPool *members, RecordPool *cells);

/*
 * 1 when every inside interval of every row of zone `inner` lies inside an inside interval of
 * zone `outer` on that row (the inner box first has to lie inside the outer box), else 0; -1
 * after reporting. The two areas (pixels inside each outline) are written when asked for.
 */
int zone_inside(const MemCallbacks *ops, RecordPool *zones, int outer, int inner, const RecordPool *edges,
                int32_t *outer_area, int32_t *inner_area);

/*
 * Run cleaning against a seed image of the same geometry, inside the rectangle x0 .. x1, y0 .. y1
 * of the bitmaps (`stride` bytes per row).
 *   runs_keep_touching: every black run of a row with no black seed pixel in it is cleared, then
 *     every vertical black run of a column with no black seed pixel in it.
 *   runs_trim_unsupported: runs that grow out of the region without a seed pixel are cut back,
 *     row by row downward and upward, then column by column rightward and leftward.
 * 0, or -1 for bad arguments.
 */
int runs_keep_touching(unsigned char *image, const unsigned char *seed, int stride, int x0, int x1, int y0, int y1);
int runs_trim_unsupported(unsigned char *image, const unsigned char *seed, int stride, int x0, int x1, int y0,
                          int y1);

/* One closed outline of a traced region: `count` edges from `first` in a trace's edge list. */
typedef struct TracedOutline {
  int32_t first, count;
  int16_t left, right, top, bottom;
  int16_t hole; /* 1 when the outline bounds a hole of the region */
} TracedOutline;

typedef struct TracedEdge {
  int16_t y, x_from, x_to; /* page pixels: reduced pixels times the factor */
} TracedEdge;

/*
 * Traces the black region of the rectangle x0 .. x1, y0 .. y1 of `image` into closed outlines of
 * horizontal edges, each a closed path (an edge begins where the previous one ended), with every
 * coordinate multiplied by `factor`. The edge and outline lists are new handle blocks of `ops`
 * (free both with handle_free; NULL when there is nothing). 0, or -1 after reporting 145.
 */
int outline_trace(const MemCallbacks *ops, const unsigned char *image, int stride, int x0, int x1, int y0, int y1,
                  int factor, TracedEdge **out_edges, int32_t *out_edge_count, TracedOutline **out_outlines,
                  int32_t *out_outline_count);

#ifdef __cplusplus
}
#endif

#endif
