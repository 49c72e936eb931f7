/*
 * run_filters.h: run filters over a rectangle of a bilevel bitmap.
 *
 *   gap filling      smear_rows, smear_columns, smear_diagonal_rising, smear_diagonal_falling
 *   dilation         smear_runs_horizontal, smear_runs_vertical
 *   erosion          erode_rows, erode_columns
 *   run dropping     remove_short_runs_rows, remove_short_runs_columns,
 *                    remove_long_runs_rows, remove_long_runs_columns
 *
 * Every member has the form (ops, n, bitmap, stride, x0, x1, y0, y1): ops gives the work memory,
 * n is a length in pixels (>= 0), and the filter changes the bitmap in place inside the rectangle
 * x0 <= x < x1, y0 <= y < y1, reading and writing nothing outside it (the diagonal members read
 * the pixel just beside the rectangle on the row above, see below). Pixels follow the bilevel
 * convention of imaging/bilevel.h; black runs are measured.
 *
 * Definitions: a gap is a white run with black on both of its ends inside the rectangle; a gap
 * that touches the rectangle's edge is never filled. For erosion the rectangle's edges count as
 * white. All measures are taken on the image as it was before the call.
 *
 *   smear_rows              fill each gap of a row shorter than n pixels
 *   smear_columns           fill each gap of a column shorter than n rows
 *   smear_diagonal_rising   the same along the diagonals x + y = constant (counted in rows)
 *   smear_diagonal_falling  the same along the diagonals x - y = constant
 *   smear_runs_horizontal   each black run [s, e) grows to [max(s - n, x0), min(e + n, x1))
 *   smear_runs_vertical     each black pixel blackens the n pixels above and below it in its
 *                           column, clipped to the rectangle
 *   erode_rows, erode_columns         a run [s, e) with e - s > 2n keeps [s + n, e - n), a
 *                                     shorter one disappears
 *   remove_short_runs_rows/_columns   clear every run shorter than n
 *   remove_long_runs_rows/_columns    clear every run longer than n
 *
 * Results: 0 on success (an empty rectangle leaves the bitmap unchanged); -1 without a report for
 * bad arguments (NULL bitmap or ops, n < 0, a negative corner, a rectangle wider than the
 * stride); -1 after reporting (IMAGING_MODULE, IMAGING_SEVERITY_ERROR, IMAGING_ERR_MEMORY) when
 * the work memory cannot be allocated, the bitmap then being unchanged.
 */
#ifndef QUILLORA_IMAGING_RUN_FILTERS_H
#define QUILLORA_IMAGING_RUN_FILTERS_H

#include "imaging/mem_callbacks.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef int (*RunFilter)(const MemCallbacks *ops, int n, unsigned char *bitmap, int stride, int x0,
                         int x1, int y0, int y1);

int smear_rows(const MemCallbacks *ops, int n, unsigned char *bitmap, int stride, int x0, int x1,
               int y0, int y1);
int smear_columns(const MemCallbacks *ops, int n, unsigned char *bitmap, int stride, int x0, int x1,
                  int y0, int y1);
int smear_diagonal_rising(const MemCallbacks *ops, int n, unsigned char *bitmap, int stride, int x0,
                          int x1, int y0, int y1);
int smear_diagonal_falling(const MemCallbacks *ops, int n, unsigned char *bitmap, int stride, int x0,
                           int x1, int y0, int y1);
int smear_runs_horizontal(const MemCallbacks *ops, int n, unsigned char *bitmap, int stride, int x0,
                          int x1, int y0, int y1);
int smear_runs_vertical(const MemCallbacks *ops, int n, unsigned char *bitmap, int stride, int x0,
                        int x1, int y0, int y1);
int erode_rows(const MemCallbacks *ops, int n, unsigned char *bitmap, int stride, int x0, int x1,
               int y0, int y1);
int erode_columns(const MemCallbacks *ops, int n, unsigned char *bitmap, int stride, int x0, int x1,
                  int y0, int y1);
int remove_short_runs_rows(const MemCallbacks *ops, int n, unsigned char *bitmap, int stride, int x0,
                           int x1, int y0, int y1);
int remove_short_runs_columns(const MemCallbacks *ops, int n, unsigned char *bitmap, int stride,
                              int x0, int x1, int y0, int y1);
int remove_long_runs_rows(const MemCallbacks *ops, int n, unsigned char *bitmap, int stride, int x0,
                          int x1, int y0, int y1);
int remove_long_runs_columns(const MemCallbacks *ops, int n, unsigned char *bitmap, int stride,
                             int x0, int x1, int y0, int y1);

#ifdef __cplusplus
}
#endif

#endif
