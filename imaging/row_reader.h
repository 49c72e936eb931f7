/*
 * row_reader.h: the row source of grey and colour page images.
 *
 * The caller's reader fills the row buffer with one whole image row: one byte per pixel for grey
 * images, three per pixel for colour images. With next = 0 it delivers the first row (and starts
 * the image again), with next = 1 the following row. Its result is not examined.
 */
#ifndef QUILLORA_IMAGING_ROW_READER_H
#define QUILLORA_IMAGING_ROW_READER_H

#ifdef __cplusplus
extern "C" {
#endif

typedef int (*RowReader)(void *source, int next, unsigned char *row);

#ifdef __cplusplus
}
#endif

#endif
