/*
 * rtf_layout.h: the layout-keeping RTF writer.
 *
 * Turns the CodeStream of one recognised page into an RTF document that keeps the look of the
 * page: zones become positioned frames (or plain paragraph blocks), font sizes follow the
 * character heights, the stream's bold, italic and underline marks become character formatting,
 * aligned columns become tab stops, lines are joined into paragraphs, graphic zones become
 * pictures cut from the page image. A second page into the same output is appended to the
 * document. The writer is portable: every service is a callback (writer_callbacks.h).
 *
 *   rtf_open          make a writer: the ten callbacks, the 1,280-byte code table, the reject
 *                     byte, the resolution (0 counts as 300 dpi) and the page image (row 0,
 *                     bytes per row, rows; null rows: no pictures); null on failure
 *   rtf_set_option    options 1 to 12 (below); nothing for a null writer
 *   rtf_write_page    write one page: the stream block {count, count, words...}; the number of
 *                     text items written, 0 for a page without zones, -1 for a null writer, a
 *                     zero user value, no output, a damaged stream or a lack of memory (then
 *                     nothing of the page is written)
 *   rtf_close         close the output and free the writer
 *
 * Options (for 1 to 9 a value of 0 switches the feature off): 1 lines joined into paragraphs
 * (0: every line ends with \line), 2 and 3 tab stops, 4 bold, 5 italic, 6 underline, 7 none,
 * 8 positioned frames, 9 formatting (0: plain flow), 10 raw frame coordinates (value & 1),
 * 11 the language identifier of \deflang (0 writes none), 12 pictures (value & 1).
 */
#ifndef QUILLORA_PLATFORM_FERMATA_RTF_RTF_LAYOUT_H
#define QUILLORA_PLATFORM_FERMATA_RTF_RTF_LAYOUT_H

#include <stdint.h>

#include "platform/fermata/writer_callbacks.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct LayoutRtfWriter LayoutRtfWriter;

LayoutRtfWriter *rtf_open(WriterOpenFn open, WriterCloseFn close, WriterReadFn read,
                          WriterWriteFn write, WriterSeekFn seek, WriterTellFn tell,
                          WriterAllocFn alloc, WriterFreeFn free_fn, WriterReadOneFn read_one,
                          WriterReadCoordsFn read_coordinates, const unsigned char *code_table,
                          int reject_byte, int resolution, const unsigned char *page_rows,
                          int stride, int page_height);
void rtf_set_option(LayoutRtfWriter *writer, int option, int value);
int rtf_write_page(LayoutRtfWriter *writer, const uint16_t *code_stream, int32_t user_value);
void rtf_close(LayoutRtfWriter *writer);

#ifdef __cplusplus
}
#endif

#endif
