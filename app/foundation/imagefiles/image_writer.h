/*
 * image_writer.h: a streaming writer of bilevel image files.
 *
 *   image_writer_check   whether a file type, compression and encoder can be written
 *   image_writer_open    write a provisional header; the writer, or NULL
 *   image_writer_put_row code one row into the caller's buffer, writing the buffer out as it fills
 *   image_writer_close   write out the rest, rewrite the header with the real row count and data
 *                        length (and the per-row tables of TIFF and Microsoft Paint 2); release
 *
 * An ImageFileFormat is a 16-bit value: file type in the high byte, compression code in the low
 * byte; the writer takes the two parts separately, the type already shifted (0, 256, ... 1792).
 *
 *   type  file                         header words    bytes per uncoded row
 *   0     Sun raster                   big-endian      ((width + 15) / 16) x 2
 *   256   TIFF ("II")                  little-endian   (width + 7) / 8
 *   512   PCX                          little-endian   ((width + 15) / 16) x 2 (an even count)
 *   768   GEM IMG                      big-endian      (width + 7) / 8
 *   1024  Microsoft Paint 1            little-endian   (width + 7) / 8
 *   1280  Microtek scanner file        little-endian   (width + 7) / 8, 3-byte prefix per row
 *   1536  headered Group 4 (0xDC 0xDC) little-endian   rows bit after bit, bits reversed
 *   1792  Microsoft Paint 2            little-endian   width rounded up to 16, / 8
 *
 *   compression  0 none, 1 PackBits, 2 modified Huffman, 3 "2d Read", 4 (no name), 5 PCX run
 *                length, 6 GEM, 8 Microsoft Paint run length, 11 Group 4
 *
 * Contracts:
 *  - The caller opens the stream for binary writing at its start before image_writer_open and
 *    closes it after image_writer_close; the stream must be seekable (the header is rewritten).
 *  - The encoder is the caller's choice (packbits_encode_row, pcx_encode_row, msp_encode_row,
 *    g4_encode_row with g4_encode_begin/end around the writer's life). A compression other than
 *    0 needs an encoder, and PCX, GEM IMG, headered Group 4 and Microsoft Paint 2 files are always
 *    coded: such a combination without an encoder is refused (image_writer_check answers
 *    IMAGE_WRITE_NO_ENCODER and image_writer_open NULL, nothing written), never written as raw rows
 *    under a header that claims a compression. TIFF and Sun raster refuse compressions that their
 *    headers cannot name (IMAGE_WRITE_BAD_COMPRESSION).
 *  - Rows are packed, 1 = black, (width + 7) / 8 bytes; the caller's row is read, never changed
 *    (inversion and padding happen in the writer's own copy; pixels past the width are written
 *    white).
 *  - The buffer (at least 8 bytes; the low 16 bits of buffer_size are used) receives the coded
 *    rows and is written out whenever the next row may not fit. A row whose code does not fit even
 *    an empty buffer is coded into a block of its own and written straight out: no row is lost.
 *  - Every write, flush and seek is checked: put-row answers -1 when the buffer cannot be written
 *    out; close answers -2 when the last write fails, -3 when the stream cannot be flushed, -4
 *    when the header cannot be rewritten, and releases the writer in every case.
 *  - Main thread only; one writer per stream.
 */
#ifndef QUILLORA_APP_FOUNDATION_IMAGEFILES_IMAGE_WRITER_H
#define QUILLORA_APP_FOUNDATION_IMAGEFILES_IMAGE_WRITER_H

#include <stdint.h>
#include <stdio.h>

#include "platform/imaging/codecs/row_codec.h"

#ifdef __cplusplus
extern "C" {
#endif

enum ImageFileType {
  IMAGE_FILE_SUN = 0,
  IMAGE_FILE_TIFF = 256,
  IMAGE_FILE_PCX = 512,
  IMAGE_FILE_GEM = 768,
  IMAGE_FILE_MSP1 = 1024,
  IMAGE_FILE_MICROTEK = 1280,
  IMAGE_FILE_G4_HEADERED = 1536,
  IMAGE_FILE_MSP2 = 1792,
  IMAGE_FILE_BMP = 2048 /* read only */
};

enum ImageCompression {
  IMAGE_COMPRESSION_NONE = 0,
  IMAGE_COMPRESSION_PACKBITS = 1,
  IMAGE_COMPRESSION_MH = 2,
  IMAGE_COMPRESSION_2D_READ = 3,
  IMAGE_COMPRESSION_PRIVATE = 4,
  IMAGE_COMPRESSION_PCX = 5,
  IMAGE_COMPRESSION_GEM = 6,
  IMAGE_COMPRESSION_MSP = 8,
  IMAGE_COMPRESSION_G4 = 11
};

enum ImageWriteError {
  IMAGE_WRITE_OK = 0,
  IMAGE_WRITE_SHORT = -1,          /* a write of coded rows failed */
  IMAGE_WRITE_UNKNOWN_TYPE = -2,   /* image_writer_check: no such writable file type */
  IMAGE_WRITE_NO_ENCODER = -3,     /* image_writer_check: the compression needs an encoder */
  IMAGE_WRITE_BAD_COMPRESSION = -5 /* image_writer_check: the header cannot name it */
};

typedef struct ImageWriter ImageWriter;

int32_t image_writer_check(int32_t file_type, int32_t compression, RowEncoder encoder);

/* The writer, or NULL: no memory, a combination refused by image_writer_check, a width outside
 * 1..65535 or a row count outside 0..65535, a buffer below 8 bytes, a missing stream or
 * allocation pair, or a header that cannot be written. */
ImageWriter *image_writer_open(int32_t file_type, int32_t compression, RowEncoder encoder,
                               uint8_t *buffer, int32_t buffer_size, int32_t width, int32_t rows,
                               int32_t x_resolution, int32_t y_resolution, FILE *stream,
                               CodecAllocFn alloc, CodecFreeFn release);

/* Bits stored for the row (after alignment); -1 for no writer or row, a failed write, a row
 * beyond the expected count of a Microsoft Paint 2 file, or a row that cannot be coded. */
int32_t image_writer_put_row(ImageWriter *writer, const uint8_t *row, int32_t continuation);

/* 0, or -2, -3, -4 (above); -1 for no writer. */
int32_t image_writer_close(ImageWriter *writer);

#ifdef __cplusplus
}
#endif

#endif
