/*
 * area_components.h: the components of an analysed area and the filters page analysis applies.
 *
 *   Finding      zone_components, area_rect_components, component_paint_runs
 *   Filters      layout_remove_nested_components, layout_classify_components, layout_drop_dotted_rules,
 *                layout_merge_close_boxes, pool_sort_by_bottom
 *   Grouping     components_group_near, components_group_boxes, components_group_small,
 *                components_group_samples, group_add_member, group_add_member_last
 *   Estimates    layout_char_height
 *   Row scan     layout_scan_region_rows (provisional text lines for block finding)
 *
 * Components are AreaComponent records (engine/layout/layout_records.h) in a store that grows by
 * 1,024. They are 8-connected: runs of consecutive rows that overlap or touch diagonally belong to
 * one component. A finished component is put at the head of the store, so the store is ordered by
 * the row where the component ended, latest first (by bottom, largest first).
 *
 * Runs kept for the caller are AreaRun records in a RecordPool32 (growth 256).
 *
 * Errors go to engine_error as (MOD_ZONES, SEV_ERROR, code), codes of layout_errors.h; functions
 * answer -1 or NULL after their report, and -1 or NULL without one for bad arguments.
 */
#ifndef QUILLORA_ENGINE_LAYOUT_AREA_COMPONENTS_H
#define QUILLORA_ENGINE_LAYOUT_AREA_COMPONENTS_H

#include <stdint.h>

#include "engine/interface/zone_store.h"
#include "engine/layout/layout_records.h"
#include "imaging/analysis_context.h"
#include "imaging/bilevel.h"
#include "imaging/record_pool.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A run kept for the caller: [start, end) of `row`, chained to the next run of its component. */
typedef struct AreaRun {
  int32_t prev, next;
  int16_t start, end;
  int16_t row;
  int16_t spare;
  int32_t component;  /* the open component it was found in (work value) */
  int32_t next_run;   /* next run of the same component, -1 last */
} AreaRun;

enum {
  RUN_STORE_GROWTH = 256,
  /* The finder fails when an open component or a kept run would reach this index, or a stored
   * component would pass COMPONENT_INDEX_LIMIT - 1. */
  COMPONENT_INDEX_LIMIT = 32000,
  /* While the store holds this many components, the pixel minimum rises. */
  COMPONENT_CROWDED = 31999
};

/*
 * The components of `colour` (0 black, 1 white) inside the zone's outline, at full resolution.
 * With `border` 1, components that touch the outline (any run on the zone's first or last row, or
 * at the start of the first or the end of the last inside interval of a row) are dropped. A
 * component is kept when it has more black pixels than the minimum (the settings' min_pixels,
 * raised by one while the store holds 31,999 components, each rise dropping the stored
 * components with at most that many pixels) and its width or its height is below max_char_size.
 * With a mask (the reduced picture mask, factor = the settings' reduction), each page row is ORed
 * with mask row y / f, every mask bit widened to f pixels, before it is scanned.
 * With `out_runs`, the runs are kept in a new run store handed to the caller, and each component's
 * first run and kept-run count are set; otherwise they are -1 and 0.
 * Answers the store, or NULL after a report: 145 work memory, 33 a pool, 34 a record, 16 while
 * linking a row (also when an open component or a run index reaches 32,000), 9 while finishing a
 * component (also when a stored index would pass 31,999). Everything made is freed on failure.
 */
RecordPool *zone_components(const AnalysisContext *context, int colour, int border, const ImageRecord *page,
                            const ZoneRecord *zone, const RecordPool *edges, const ImageRecord *mask,
                            RecordPool32 **out_runs);

/* zone_components over the rectangle [left, right) x [top, bottom) through a two-edge outline in a
 * temporary store (failures 33, 34; 257 when the finder fails). */
RecordPool *area_rect_components(const AnalysisContext *context, int colour, int border, const ImageRecord *page,
                                 int left, int right, int top, int bottom, RecordPool32 **out_runs);

/* Sets (colour 0) or clears (colour 1) every run of the chain that starts at `first_run`. Runs
 * outside the image are clipped. */
void component_paint_runs(int colour, ImageRecord *image, int32_t first_run, const RecordPool32 *runs);

/*
 * Removes picture blobs, oversized and frame-like components. Every component whose box contains
 * a picture-mask block (store `mask_blocks`, may be NULL) goes; then, for parity 0 (upright
 * text): components taller than max_char_size; taller than 128 and less than a sixteenth as wide;
 * components taller than 32 that enclose many components more than 8 high (more than
 * enclosed_limit of them with a small mean height, or more than 8 and a narrow box). Parity 1
 * exchanges widths and heights (the scan order stays the store's order by bottom).
 * 0, or -1 for bad arguments.
 */
int layout_remove_nested_components(const AnalysisContext *context, int parity, RecordPool *components,
                                    const RecordPool *mask_blocks);

/* Groups the components within 8 pixels and marks every member of a group that looks like
 * noise with class 1; owner and next-member links are reset. Components already marked noise
 * (the dots of dotted rules) join no group, so that at low resolution a dotted rule close to the
 * rows it separates does not make them one speckled group. 0, or -1 after reporting 19
 * (and 770 for the second grouping of the Asian path). */
int layout_classify_components(const AnalysisContext *context, RecordPool *components);
/* Marks as noise (class 1) the dots of dotted rules: rows of at least 12 small dots, close and
 * on one row; `resolution` in dots per inch gives the largest dot. 0, or -1 after a report. */
int layout_drop_dotted_rules(const AnalysisContext *context, RecordPool *components, int resolution);

/* Merges ordinary components into an earlier ordinary component less than `a` apart across and
 * less than `b` apart vertically (the later one is removed), until nothing merges. */
void layout_merge_close_boxes(RecordPool *components, int a, int b);

/* Relinks the store by bottom, largest first (equal bottoms keep their order); owner links
 * become -1. 0, or -1 after reporting 145. */
int pool_sort_by_bottom(const MemCallbacks *ops, RecordPool *components);

/* Typical character height of the components in the rectangle: at least 16 (30 on the Asian
 * path). 0, or -1 after a report from the grouping. */
int layout_char_height(const AnalysisContext *context, RecordPool *components, int left, int right, int top,
                       int bottom, int *out_height);

/*
 * Grouping: every component (of those the variant takes, in store order) joins the group it is
 * near, or opens one; one near two groups joins them. Near: the signed horizontal gap (negative
 * for overlap) is below a and the signed vertical gap below b, tested against the group's box and
 * then (not for _boxes) against each member in the chain until one lies more than b below.
 * Groups are LayoutComponent records (growth 256) whose box, four sums and member chain (ordered
 * by top) cover their members; each member's owner is its group. NULL after reporting 33 or 34.
 *   _near     every component not already marked noise (class 1)
 *   _boxes    every component, tested against the group's box only
 *   _small    components with fewer than n pixels or smaller than h high and w wide
 *   _samples  class-0 components smaller than h high and w wide
 */
RecordPool *components_group_near(const MemCallbacks *ops, RecordPool *components, int a, int b);
RecordPool *components_group_boxes(const MemCallbacks *ops, RecordPool *components, int a, int b);
RecordPool *components_group_small(const MemCallbacks *ops, RecordPool *components, int n, int h, int w, int a,
                                   int b);
RecordPool *components_group_samples(const MemCallbacks *ops, RecordPool *components, int a, int b, int h, int w);

/* Adds a component to a group: its box and sums widen, the member is inserted after every member
 * whose top is not greater (group_add_member) or at the end (group_add_member_last). */
void group_add_member(RecordPool *groups, int group, RecordPool *components, int component);
void group_add_member_last(RecordPool *groups, int group, RecordPool *components, int component);

/*
 * Row scan: every unowned component with more than 8 pixels inside the rectangle opens, in store
 * order, a provisional TextLine (typical height = size) and gathers the following such components
 * whose middle row lies strictly inside the line's rows (or the line's middle inside theirs) and
 * whose horizontal gap g to the line satisfies q x g < size x p; passes repeat while one adds a
 * component. The lines (a new store, growth 256) are ordered by top. NULL after reporting
 * 35, 33, 34, 145 or 274.
 */
RecordPool *layout_scan_region_rows(const AnalysisContext *context, RecordPool *components, int left, int right,
                                    int top, int bottom, int size, int p, int q);

#ifdef __cplusplus
}
#endif

#endif
