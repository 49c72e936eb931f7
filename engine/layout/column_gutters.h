/*
 * column_gutters.h: whether two pieces of text that lie side by side belong to two columns.
 *
 *   GutterBox            a box (left, right, top, bottom) of a line or block
 *   layout_column_gutter the white band between two side-by-side boxes runs down the area as a
 *                        column gutter, with text on both of its sides
 *
 * Block finding joins pieces of a text row whose gap is below the character size, and block
 * merging joins low blocks side by side. A narrow gutter between two columns (a few millimetres,
 * as office programs set them) is as wide as that, so the passes ask here before they join across
 * a gap: a gap that continues as a white band over several text rows above and below, with text
 * ending at its left side and starting at its right side on those rows, is a gutter and is not
 * crossed. A gap between words never is: the word gaps of the rows above and below do not line up
 * with it for long.
 */
#ifndef QUILLORA_ENGINE_LAYOUT_COLUMN_GUTTERS_H
#define QUILLORA_ENGINE_LAYOUT_COLUMN_GUTTERS_H

#include "imaging/mem_callbacks.h"
#include "imaging/record_pool.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct GutterBox {
  int left, right, top, bottom;
} GutterBox;

/* 1 when a column gutter separates the boxes a and b, which must share rows and not overlap
 * across (either may be the left one); 0 otherwise, also for bad arguments or when work memory
 * cannot be had. components: the AreaComponent store of the area; size: its character size. */
int layout_column_gutter(const MemCallbacks *ops, RecordPool *components, int size, GutterBox a, GutterBox b);

#ifdef __cplusplus
}
#endif

#endif
