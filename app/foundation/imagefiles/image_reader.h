/*
 * image_reader.h: the program's reader of bilevel image files, an ImageSource.
 *
 *   image_file_create     a new image-file ImageSource (no file open yet)
 *   image_file_destroy    unset and free it
 *   image_file_select_page  the TIFF page (image file directory, from 0) that the next open takes
 *   raster_reader_attach  install the reader's operations and allocate its state
 *   file_source_open, file_source_close, file_source_seek, file_source_get_rows,
 *   file_source_unset, file_source_control, file_source_reset
 *                         the seven operations (also reached through the source's table)
 *   detect_image_format   file type from the first two bytes of the open file
 *   copy_row              the RowDecoder of uncompressed rows
 *
 * Formats: TIFF (both byte orders, strips, uncompressed, PackBits, CCITT modified Huffman and
 * Group 4), PCX, Windows bitmap (12- and 40-byte headers, bottom-up or top-down) and Sun raster
 * (raw or Group 4), bilevel only. Rows are delivered packed, 1 bit per pixel, most significant bit
 * first, 1 = black, bytes_per_row bytes each (pixels past the width and bytes past the row's data
 * are 0); rows can be read in any order.
 *
 * Answers (negative codes):
 *   -773  the reader state cannot be allocated (also: Group 4 line buffers at open)
 *   -801  not a file source, the file cannot be opened, no open file, or a seek past the last row
 *   -805  not a known or readable format; header, strip or row errors
 *   -830  (TIFF header step only) compression not supported; the open then answers -805
 * Failures are reported through report_error, module 0x1300, severity 0xC0: 6177 open of a
 * source without the file flag; 6178 file cannot be opened; 6186 header unreadable; 6187
 * unsupported image; 6208 bad directory, entry or strip table; 6209 compression not supported;
 * 6211 strip byte counts unreadable; 6214 strip offsets unreadable; 6218 row cannot be decoded;
 * 6219 row crosses the end of its strip. Damaged or hostile files give these answers; the reader
 * never reads or writes outside its buffers. A failed open leaves the source closed and usable.
 *
 * file_source_get_rows writes count rows of bytes_per_row bytes, `distance` bytes apart, into
 * `destination`, from the current row on; it answers the rows read (stopping at the last row or
 * at the first failure), or the failure code when no row could be read.
 *
 * Main thread only. Group 4 files share the process-wide Group 4 decoder: one such file at a time.
 */
#ifndef QUILLORA_APP_FOUNDATION_IMAGEFILES_IMAGE_READER_H
#define QUILLORA_APP_FOUNDATION_IMAGEFILES_IMAGE_READER_H

#include <stdint.h>

#include "imaging/image_source.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  IMAGE_READ_NO_MEMORY = -773,
  IMAGE_READ_NOT_OPEN = -801,
  IMAGE_READ_BAD_FILE = -805,
  IMAGE_READ_BAD_COMPRESSION = -830
};

/* Report codes of the reader (module 0x1300, severity 0xC0). */
enum {
  IMAGE_REPORT_NOT_FILE_SOURCE = 6177,
  IMAGE_REPORT_CANNOT_OPEN = 6178,
  IMAGE_REPORT_BAD_HEADER = 6186,
  IMAGE_REPORT_UNSUPPORTED = 6187,
  IMAGE_REPORT_BAD_DIRECTORY = 6208,
  IMAGE_REPORT_BAD_COMPRESSION = 6209,
  IMAGE_REPORT_BAD_BYTE_COUNTS = 6211,
  IMAGE_REPORT_BAD_OFFSETS = 6214,
  IMAGE_REPORT_BAD_ROW = 6218,
  IMAGE_REPORT_ROW_PAST_STRIP = 6219
};

/* Results of detect_image_format. */
enum {
  IMAGE_FORMAT_SUN = 0,
  IMAGE_FORMAT_TIFF = 256,
  IMAGE_FORMAT_PCX = 512,
  IMAGE_FORMAT_G4_HEADERED = 1536,
  IMAGE_FORMAT_BMP = 2048,
  IMAGE_FORMAT_UNKNOWN = -1
};

typedef struct ReaderState ReaderState;

/* A new source holding `file_name` (may be NULL; at most 259 characters are kept) and `flags`
 * (0x1001 from the page code; bit 0 must be set for an open). `unused` is ignored. NULL when
 * memory or the reader state cannot be had. */
ImageSource *image_file_create(const char *file_name, int32_t unused, uint32_t flags);
/* -1 for NULL; otherwise unsets the source, frees the state and the block; 0. */
int32_t image_file_destroy(ImageSource *source);
/* Page n (0 = first directory) for the next open; -1 = the first full-resolution page. Answers
 * 0, -1 for a NULL source or one without state. A page beyond the last makes the open fail with
 * -805. */
int32_t image_file_select_page(ImageSource *source, int32_t page);

int32_t raster_reader_attach(ImageSource *source);

int32_t file_source_open(ImageSource *source, void *file_name);
int32_t file_source_close(ImageSource *source);
int32_t file_source_seek(ImageSource *source, int32_t row);
int32_t file_source_get_rows(ImageSource *source, void *destination, int32_t count,
                             int32_t distance);
int32_t file_source_unset(ImageSource *source);
int32_t file_source_control(ImageSource *source, int32_t kind, int32_t value);
int32_t file_source_reset(ImageSource *source);

int32_t detect_image_format(ReaderState *state);

int32_t copy_row(const uint8_t *source, int32_t source_bit_offset, int32_t source_bits,
                 uint8_t *destination, int32_t destination_bit_offset, const int32_t *row_bits,
                 const void *continuation);

#ifdef __cplusplus
}
#endif

#endif
