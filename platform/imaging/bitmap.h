/*
 * bitmap.h: the imaging library of the program: page bitmaps, image files and a few bitmap
 * operations, over libtiff, libjpeg-turbo and libpng with decoders of our own for Windows
 * bitmaps and PCX.
 *
 *   Bitmap                    the record: size, depth, row length, allocated flag, row order,
 *                             resolution, palette, pixels
 *   bitmap_init               an empty record (nothing allocated)
 *   bitmap_create             new zeroed image of 1, 8 or 24 bits (0: 8-bit rising grey ramp)
 *   bitmap_create_uncleared   the same with only the bytes behind each row's pixels zeroed, for a
 *                             caller that writes every pixel of every row
 *   bitmap_free_image         free the pixels; the record stays, allocated flag cleared
 *   bitmap_copy               a copy in a second record
 *   bitmap_copy_rect          a rectangle into a new bitmap, clipped to the source, outside white
 *   bitmap_crop_rows          keep the first rows
 *   bitmap_resize             a new size: doubling by repetition, reduction by box average
 *   bitmap_rotate             in place by hundredths of a degree, positive clockwise: quarter
 *                             turns exactly, angles within 7.1 degrees of one by three shears
 *                             (the canvas grows, white corners), others IMAGING_ERROR_UNSUPPORTED
 *   bitmap_to_bilevel         1 bit per pixel into a new bitmap (luminance >= 128 is white)
 *   bitmap_invert             every pixel value inverted, palette untouched
 *   bitmap_from_dib, bitmap_to_dib
 *                             device-independent bitmap (header, palette, bottom-up rows) in a
 *                             GlobalMem block, to and from the record
 *   bitmap_access_begin, bitmap_access_end, bitmap_get_row, bitmap_put_row
 *                             row access, row 0 = top
 *   bitmap_get_palette, bitmap_set_palette, bitmap_grey_order
 *   bitmap_set_polygon_region, bitmap_free_region
 *                             a region of a bitmap as a mask of the pixels inside a polygon
 *                             (replace or add); bitmap_copy_rect copies only what lies inside it
 *   bitmap_view_to_bitmap_point, bitmap_view_to_bitmap_rect
 *                             view to bitmap coordinates (rows are always top-down: identity)
 *   imaging_file_info, imaging_memory_info
 *                             format, size, depth, resolution and page count of a file or of
 *                             its bytes in memory
 *   imaging_default_load_options, imaging_load, imaging_load_memory
 *   imaging_save              TIFF (87), bilevel TIFF (29), PCX (1), JPEG (10), page file (6)
 *   imaging_list_create, imaging_list_insert, imaging_list_destroy, imaging_save_multipage
 *   imaging_save_jpeg_memory  JPEG into a movable GlobalMem block
 *   imaging_set_status_callback  the per-percent callback of long operations; answers the old one
 *   imaging_set_message_handler  where the messages of the decoders go; answers the old one
 *   imaging_last_message      the last message of a decoder (empty when none)
 *
 * Conventions
 *  - Rows are top-down and 4-byte aligned. 1 bit per pixel: most significant bit first, the
 *    meaning of a bit given by palette entries 0 and 1. 8 bits: a palette index (a grey ramp for
 *    grey images). 24 bits: blue, green, red. Files of 2 or 4 bits per pixel keep that depth with
 *    one byte per pixel, so that callers that take only 1, 8 and 24 bits reload them at 24.
 *  - New and converted 1-bit bitmaps have the palette {0 white, 1 black}.
 *  - Results: IMAGING_OK (1) for success, else one of the negative IMAGING_ERROR_ codes.
 *  - Every reader of file bytes checks counts, offsets, palettes and runs; an image wider or
 *    higher than 32,767 pixels, or whose size overflows, is refused with
 *    IMAGING_ERROR_UNSUPPORTED before anything is allocated; with load options (a page file from
 *    outside) an image of more than IMAGING_MAX_PIXELS (page_limits.h) is refused from its
 *    header, with its size in the message. Decoder messages never reach
 *    standard error: they go to the message handler, and the last one is kept.
 *  - Main thread only (the status callback, message handler and last message are per process).
 */
#ifndef QUILLORA_PLATFORM_IMAGING_BITMAP_H
#define QUILLORA_PLATFORM_IMAGING_BITMAP_H

#include <stddef.h>
#include <stdint.h>

#include "platform/imaging/page_limits.h"
#include "platform/win32/global_mem.h"

#ifdef __cplusplus
extern "C" {
#endif

enum ImagingResult {
  IMAGING_OK = 1,
  IMAGING_ERROR_MEMORY = -1,
  IMAGING_ERROR_NO_FILE = -2,
  IMAGING_ERROR_UNKNOWN_FORMAT = -3,
  IMAGING_ERROR_UNSUPPORTED = -4,
  IMAGING_ERROR_READ = -5,
  IMAGING_ERROR_WRITE = -6,
  IMAGING_ERROR_STOPPED = -7
};

/* File formats (the numbers callers store and pass). */
enum ImagingFormat {
  IMAGING_FORMAT_PCX = 1,
  IMAGING_FORMAT_PAGE_FILE = 6, /* the "cmp" page files: lossless, any depth, read back here */
  IMAGING_FORMAT_JPEG = 10,
  IMAGING_FORMAT_TIFF_BILEVEL = 29,
  IMAGING_FORMAT_TIFF = 87,
  /* Only reported by imaging_file_info: */
  IMAGING_FORMAT_BMP = 2,
  IMAGING_FORMAT_PNG = 3
};

enum { BITMAP_ORDER_TOP_DOWN = 1, BITMAP_ORDER_BOTTOM_UP = 2 };

/* Grey-order answers of bitmap_grey_order. */
enum { BITMAP_NOT_GREY = 0, BITMAP_GREY_RISING = 1, BITMAP_GREY_FALLING = 2 };

typedef struct BitmapRgb {
  uint8_t blue, green, red, reserved;
} BitmapRgb;

typedef struct Bitmap {
  int32_t width;
  int32_t height;
  int32_t bits_per_pixel;  /* 1, 2, 4, 8 or 24 */
  int32_t bytes_per_line;  /* row length in memory, a multiple of 4 */
  uint8_t allocated;       /* 1 while data holds the image */
  int32_t order;           /* BITMAP_ORDER_TOP_DOWN */
  int32_t x_res, y_res;    /* dots per inch; 0 when the file gives none */
  uint16_t palette_size;   /* entries used for 1 to 8 bits, 0 for 24 */
  BitmapRgb palette[256];
  uint8_t *data;
  void *region;            /* the polygon region's mask, NULL when none */
} Bitmap;

typedef struct ImagingLoadOptions {
  int32_t page;        /* 1-based page of a multi-page file */
  int32_t page_limits; /* non-zero: an image of more than IMAGING_MAX_PIXELS is refused from its
                          header (set by imaging_default_load_options; loads without options,
                          the program's own page files, have no such limit) */
} ImagingLoadOptions;

typedef struct ImagingFileInfo {
  int32_t format; /* ImagingFormat */
  int32_t width, height, bits_per_pixel;
  int32_t x_res, y_res;
  int32_t pages;
} ImagingFileInfo;

typedef struct ImagingBitmapList ImagingBitmapList;

/* How a polygon region combines with the bitmap's region. */
enum { IMAGING_REGION_ADD = 3, IMAGING_REGION_REPLACE = 6 };

/* The test of a point against a polygon of 16-bit coordinates in the alternating form (x and y
 * values taking turns, each moving one of them): non-zero when the point is inside or on the
 * outline. The zone set's polygon_contains_point is such a test. */
typedef int32_t (*ImagingPointTest)(int32_t x, int32_t y, const int16_t *coordinates,
                                    int32_t count);

/* Answers non-zero to go on, 0 to stop (the operation then answers IMAGING_ERROR_STOPPED). */
typedef int (*ImagingStatusCallback)(int32_t percent, void *user);
/* One message of a decoder: the module ("TIFF", "JPEG", "PNG", "BMP", "PCX") and the text. */
typedef void (*ImagingMessageHandler)(const char *module, const char *text);

void bitmap_init(Bitmap *bitmap);
int32_t bitmap_create(Bitmap *bitmap, int32_t width, int32_t height, int32_t bits_per_pixel);
int32_t bitmap_create_uncleared(Bitmap *bitmap, int32_t width, int32_t height, int32_t bits_per_pixel);
int32_t bitmap_free_image(Bitmap *bitmap);
int32_t bitmap_copy(Bitmap *destination, const Bitmap *source);
int32_t bitmap_copy_rect(Bitmap *destination, const Bitmap *source, int32_t left, int32_t top,
                         int32_t width, int32_t height);
int32_t bitmap_crop_rows(Bitmap *bitmap, int32_t rows);
int32_t bitmap_resize(Bitmap *destination, const Bitmap *source, int32_t width, int32_t height);
int32_t bitmap_rotate(Bitmap *bitmap, int32_t angle_hundredths);
int32_t bitmap_to_bilevel(Bitmap *destination, const Bitmap *source);
int32_t bitmap_invert(Bitmap *bitmap);
int32_t bitmap_from_dib(Bitmap *bitmap, GlobalMem dib);
GlobalMem bitmap_to_dib(const Bitmap *bitmap);

int32_t bitmap_access_begin(Bitmap *bitmap);
int32_t bitmap_access_end(Bitmap *bitmap);
/* Copy min(bytes, bytes_per_line) bytes of the row; answers the bytes copied or a result < 0. */
int32_t bitmap_get_row(const Bitmap *bitmap, void *buffer, int32_t row, int32_t bytes);
int32_t bitmap_put_row(Bitmap *bitmap, const void *buffer, int32_t row, int32_t bytes);
int32_t bitmap_get_palette(const Bitmap *bitmap, int32_t first, int32_t count, BitmapRgb *out);
int32_t bitmap_set_palette(Bitmap *bitmap, int32_t first, int32_t count, const BitmapRgb *in);
int32_t bitmap_grey_order(const Bitmap *bitmap);
/* Pixel (x, y) is in the region when test(x, y, coordinates, count) is non-zero. The region
 * goes with the image: bitmap_free_image and operations that make a new image drop it. */
int32_t bitmap_set_polygon_region(Bitmap *bitmap, const int16_t *coordinates, int32_t count,
                                  int32_t combine, ImagingPointTest test);
int32_t bitmap_free_region(Bitmap *bitmap);
int32_t bitmap_view_to_bitmap_point(const Bitmap *bitmap, int32_t *x, int32_t *y);
int32_t bitmap_view_to_bitmap_rect(const Bitmap *bitmap, int32_t *left, int32_t *top,
                                   int32_t *right, int32_t *bottom);

int32_t imaging_file_info(const char *path, ImagingFileInfo *info);
int32_t imaging_memory_info(const uint8_t *data, size_t size, ImagingFileInfo *info);
void imaging_default_load_options(ImagingLoadOptions *options, int32_t page);
/* bits_per_pixel 0 loads as stored, 24 as colour. The rows are top-down whatever order asks
 * (the record's order field says so).
 * The bitmap is replaced (its old image freed) only on success. */
int32_t imaging_load(const char *path, Bitmap *bitmap, int32_t bits_per_pixel, int32_t order,
                     const ImagingLoadOptions *options);
int32_t imaging_load_memory(const uint8_t *data, size_t size, Bitmap *bitmap,
                            int32_t bits_per_pixel, const ImagingLoadOptions *options);
/* quality_factor is used by JPEG only: 2 (best) to 255 (smallest). The file appears under its
 * name only when written completely; a failed save leaves an older file of that name intact. */
int32_t imaging_save(const char *path, const Bitmap *bitmap, int32_t format,
                     int32_t quality_factor);

ImagingBitmapList *imaging_list_create(void);
/* Inserts a pointer to the caller's bitmap (not a copy) at index (-1 or past the end: append). */
int32_t imaging_list_insert(ImagingBitmapList *list, const Bitmap *bitmap, int32_t index);
void imaging_list_destroy(ImagingBitmapList *list);
int32_t imaging_save_multipage(const char *path, const ImagingBitmapList *list);

int32_t imaging_save_jpeg_memory(const Bitmap *bitmap, int32_t quality_factor, GlobalMem *block,
                                 uint32_t *size);

ImagingStatusCallback imaging_set_status_callback(ImagingStatusCallback callback, void *user,
                                                  void **previous_user);
ImagingMessageHandler imaging_set_message_handler(ImagingMessageHandler handler);
const char *imaging_last_message(void);

#ifdef __cplusplus
}
#endif

#endif
