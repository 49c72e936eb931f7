/*
 * reading_order.h: the reading order of the zones that automatic zoning found.
 *
 *   zones_find_reading_order  every zone's attribute becomes its reading-order number
 *
 * The page's columns come from a projection of the text and table zones onto the horizontal axis; each zone is
 * placed in a column or spans a run of columns, zones that stand side by side are chained, and
 * the page is read column by column, a zone spanning several columns (a heading) interrupting
 * the reading of those columns. See reading_order.cpp for the steps.
 */
#ifndef QUILLORA_ENGINE_LAYOUT_READING_ORDER_H
#define QUILLORA_ENGINE_LAYOUT_READING_ORDER_H

#include "engine/interface/zone_store.h"
#include "imaging/mem_callbacks.h"
#include "imaging/record_pool.h"

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Numbers the zones of the pool 0, 1, 2 ... in reading order (their attributes). The pool must be
 * sorted top to bottom, then left to right (zones_sort_top_left); `across` is the page's extent
 * across the text lines (its height in the frame of the zones) and `along` its width W, the
 * length of the projection; `resolution` in dots per inch sets the tolerance (a third of an
 * inch). A pool without zones answers 0 at once. When the ordering cannot be completed (work
 * memory for the order entries, or an order that leaves numbers out) the zones are numbered in
 * pool order. Answers 0, or -1 without a report when the projection or the separator list cannot
 * be allocated or an argument is bad (the caller reports its own code).
 */
int zones_find_reading_order(const MemCallbacks *ops, RecordPool *zones, const RecordPool *edges, int across,
                             int along, int resolution);

#ifdef __cplusplus
}
#endif

#endif
