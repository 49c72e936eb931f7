/*
 * pipeline_steps.h: steps of layout analysis, line recognition and the outside Asian library that
 * the recognition drivers and the page pipeline call, in the forms they call them in (steps that
 * have headers of their own are called through those: zone segmentation, line members and pitch
 * in engine/layout, the shape base in engine/recognition).
 *
 *   Layout:       zones_from_page, line_split_rule_members, area_fill_column_gaps, area_to_grey,
 *                 area_background_mask
 *   Recognition:  recognise_line, recognise_line_two, classify_memo_begin, classify_memo_end
 *   Asian path:   ocr_run_asian, asian_import_piece, char_result_asian_count,
 *                 char_result_asian_alternative
 *
 * Every step answers 0 (or a count) on success and -1 after reporting its own (module, severity,
 * code); the caller then reports its own code. Images are bilevel (black = 1, leftmost pixel in
 * the most significant bit) unless said otherwise; boxes are right and bottom exclusive.
 */
#ifndef QUILLORA_ENGINE_INTERFACE_PIPELINE_STEPS_H
#define QUILLORA_ENGINE_INTERFACE_PIPELINE_STEPS_H

#include <stdint.h>

#include "engine/interface/char_results.h"
#include "engine/interface/recognition_params.h"
#include "engine/interface/zone_store.h"
#include "imaging/analysis_context.h"
#include "imaging/bilevel.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Automatic zoning of the page box: zones and outlines into the given stores; the cells
 * (LayoutBlock), lines (TextLine) and line members (AreaComponent) found come back as new pools
 * (NULL when none were made), with the skew and the quarter turns found. Answers 0, a positive
 * value when the run was cancelled, or -1. */
int zones_from_page(AnalysisContext *context, const ImageRecord *page, const ImageRecord *cleaned, int left,
                    int right, int top, int bottom, RecordPool *zones, RecordPool *edges, RecordPool **cells,
                    RecordPool **lines, RecordPool **members, int *skew, int *orientation);

/* Rule pieces taken out of the zone's lines, the members they touched marked underlined. */
int line_split_rule_members(AnalysisContext *context, unsigned char *page_rows, int stride, ZoneRecord *zone,
                            RecordPool *cells, RecordPool *lines, RecordPool *members);

/* Redraws the rows y0 .. y1 - 1 of a line image inside the columns x0 .. x1 (an attached mark). */
int area_fill_column_gaps(const MemCallbacks *ops, unsigned char *image, int stride, int rows, int x0, int x1,
                          int y0, int y1);

/* Grey image of the rectangle x0 .. x1, y0 .. y1 of `source` (rows of row_width pixels of the
 * pixel kind: 1 grey, 2 blue-green-red, 3 red-green-blue, 4 with a fourth byte) into `output`
 * (rows of output_row_length bytes, 255 background); mode 2 halves it. */
int area_to_grey(const unsigned char *source, int row_width, int kind, int invert, int x0, int x1, int y0, int y1,
                 unsigned char *output, int output_row_length, int mode);

/* Blanks in the grey image the pixels that belong to no ink of the line image (mode 2: halved). */
int area_background_mask(const unsigned char *page_rows, int page_stride, int flag, int x0, int x1, int y0, int y1,
                         const unsigned char *line_rows, unsigned char *grey, int line_stride, int mode);

/* Recognises the characters of one line image: `rows` rows of words_per_row 32-bit words, the
 * words of each row in reverse order (the last word holds the leftmost 32 pixels, the leftmost
 * pixel in bit 31); grey: NULL or one byte per pixel of the same rows and 32 x words_per_row
 * columns. Every character goes to callback(callback_data, ...). */
int recognise_line(const MemCallbacks *mem, CharCallback callback, void *callback_data, RecognitionParams *params,
                   unsigned char *grey, uint32_t *bits, int rows, int words_per_row, int x_offset, int width);

/* As recognise_line without a grey image, with `others` (at most 4) other images of the same line
 * (same rows and words, made otherwise from the page) read with their own params' line settings:
 * a word the dictionary does not hold is taken from the first other image where the dictionary
 * holds that reading (engine/recognition/line_recognition.h, line_run_two); widest > 0: only words
 * up to that many character heights wide are read from the first other image. */
int recognise_line_two(const MemCallbacks *mem, CharCallback callback, void *callback_data, RecognitionParams *params,
                       uint32_t *bits, RecognitionParams *const *other_params, const uint32_t *const *other_bits,
                       int others, int widest, int rows, int words_per_row, int x_offset, int width);

/* A page run's store of classifications, for images the passes ask again: open from begin to
 * end, calls nesting (engine/recognition/line_recognition.h). */
void classify_memo_begin(void);
void classify_memo_end(void);

/* The recognition run of the outside Asian library's path: as ocr_run, the host receives the
 * layout stream. */
int ocr_run_asian(EngineSession *session);
/* One line piece read by the outside Asian library: the piece's image (rows of stride bytes,
 * width pixels) goes to the library and each character it returns is appended to `characters`
 * with its box in the image's coordinates. Answers 0, 1 when cancelled, -1. */
int asian_import_piece(const MemCallbacks *ops, RecognitionParams *params, const unsigned char *image, int stride,
                       int rows, int width, RecordPool *characters);
/* The alternatives the outside Asian library delivered for character n of a store. */
int char_result_asian_count(RecordPool *characters, int n);
int char_result_asian_alternative(RecordPool *characters, int n, int k, uint16_t *code, uint8_t *confidence);

#ifdef __cplusplus
}
#endif

#endif
