/*
 * raster_buffer.h: the program's in-memory page image.
 *
 * A RasterBuffer is a rectangle of rows of equal length in one memory block: the bilevel
 * working image of the current page, handed by address to the engine, filled by acquisition and
 * changed by despeckle and deskew. Row n starts at row 0's address + n x stride; bytes per line
 * bytes of a row are image data (1 bit per pixel, black = 1, leftmost pixel in the most
 * significant bit for bilevel pages; the layout is the caller's), the bytes up to the stride are
 * zero and never read as image data. Every operation but raster_row, raster_put_row and
 * raster_get_row checks the marker, so a destroyed or foreign record is refused.
 *
 *   raster_create      new buffer, all bytes zero; NULL when memory is short or the size cannot
 *                      be held (negative sizes, stride x height above 2^31 - 1 bytes)
 *   raster_destroy     0; -1 for NULL or a record that is not a live buffer
 *   raster_is_valid    1 for a live buffer, else 0
 *   raster_row         address of row n; NULL outside 0 to height - 1
 *   raster_put_row     copies bytes-per-line bytes into row n: 1, or -1 when there is no such row
 *   raster_get_row     copies bytes-per-line bytes out of row n: 0, or -1 when there is no such row
 *   raster_width, raster_height, raster_bytes_per_line, raster_stride
 *                      the field; -1 for a record that is not a live buffer
 *   raster_truncate    lowers the height to n (0 <= n <= height), the block stays; returns buffer
 *   raster_lock, raster_unlock, raster_release
 *                      bracket a series of row accesses; no effect (raster_release answers 0)
 *
 * Note the two success values: raster_put_row answers 1, raster_get_row 0; callers test for -1.
 */
#ifndef QUILLORA_APP_FOUNDATION_RASTER_BUFFER_H
#define QUILLORA_APP_FOUNDATION_RASTER_BUFFER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { RASTER_MAGIC = 23206 /* 0x5AA6 */ };

typedef struct RasterBuffer {
  int32_t x_resolution;
  int32_t y_resolution;
  int32_t width;
  int32_t height;
  int32_t bytes_per_line;
  int32_t stride;
  int32_t marker;
  void *block;           /* handle from mem_handle_alloc, height x stride bytes */
  unsigned char *rows;   /* row 0 once the block is locked */
} RasterBuffer;

RasterBuffer *raster_create(int32_t resolution, int32_t width, int32_t height,
                            int32_t bytes_per_line);
int raster_destroy(RasterBuffer *raster);
int raster_is_valid(const RasterBuffer *raster);
unsigned char *raster_row(RasterBuffer *raster, int32_t n);
int raster_put_row(RasterBuffer *raster, int32_t n, const void *source);
int raster_get_row(RasterBuffer *raster, int32_t n, void *destination);
int32_t raster_width(const RasterBuffer *raster);
int32_t raster_height(const RasterBuffer *raster);
int32_t raster_bytes_per_line(const RasterBuffer *raster);
int32_t raster_stride(const RasterBuffer *raster);
RasterBuffer *raster_truncate(RasterBuffer *raster, int32_t rows);
void raster_lock(RasterBuffer *raster);
void raster_unlock(RasterBuffer *raster);
int raster_release(RasterBuffer *raster);

#ifdef __cplusplus
}
#endif

#endif
