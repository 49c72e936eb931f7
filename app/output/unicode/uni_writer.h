/*
 * uni_writer.h: the Unicode text writer: one recognised page as UTF-16 little-endian text.
 *
 * From a CodeStream it keeps every zone a block of its own, joins the lines of a paragraph, mends
 * words split by a line-end "-" and writes a TAB where a column of aligned words begins (the page
 * is measured first with the layout RTF writer's line analysis, rtf_records.h). From 8-bit text
 * (mode 0, the Arabic and Hebrew add-ons' output) it converts byte by byte through the code page.
 * The writer is portable: every service is a callback (writer_callbacks.h).
 *
 *   uni_writer_create      the context, with the output opened (open (0, 0)); null when memory
 *                          or the open fails
 *   uni_writer_set_option  1 keep_lines = (value == 0); 2 and 3 no_tabs = (value == 0); 4, 5, 6,
 *                          8 stored bits; 10 the code page of 8-bit input; others nothing
 *   uni_writer_put_text    one page; block = {count, ignored, data}: count stream words (mode
 *                          non-zero, also the readers' user value) or 2 x count bytes (mode 0).
 *                          Answers the output items (stream; 0 without a zone start) or the
 *                          count (bytes); -1 for a null context or output, a stream whose
 *                          payload passes its end, or an analysis without memory (nothing is
 *                          written then)
 *   uni_writer_close       close the output and free the context
 *
 * Output: every code as two bytes, low byte first; the mark FF FE first when the output is empty
 * (tell after a seek to the end answers 0 or less); line breaks CR LF.
 */
#ifndef QUILLORA_APP_OUTPUT_UNICODE_UNI_WRITER_H
#define QUILLORA_APP_OUTPUT_UNICODE_UNI_WRITER_H

#include <stdint.h>

#include "platform/fermata/writer_callbacks.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  UNI_FLAG_NO_TABS = 0x006,
  UNI_FLAG_KEEP_LINES = 0x080
};

typedef struct UniWriter {
  WriterOpenFn open;
  WriterCloseFn close;
  WriterReadFn read;
  WriterWriteFn write;
  WriterSeekFn seek;
  WriterTellFn tell;
  WriterAllocFn alloc;
  WriterFreeFn free;
  WriterReadOneFn read_one;
  WriterReadCoordsFn read_coordinates;
  void *output;
  int32_t user_value;
  uint16_t char_buffer[2];
  uint8_t reject_byte;
  int32_t code_page;
  uint32_t flags;
} UniWriter;

UniWriter *uni_writer_create(WriterOpenFn open, WriterCloseFn close, WriterReadFn read,
                             WriterWriteFn write, WriterSeekFn seek, WriterTellFn tell,
                             WriterAllocFn alloc, WriterFreeFn free, WriterReadOneFn read_one,
                             WriterReadCoordsFn read_coordinates, uint8_t reject_byte);
void uni_writer_set_option(UniWriter *writer, int option, int value);
int uni_writer_put_text(UniWriter *writer, const uint16_t *block, int32_t mode);
void uni_writer_close(UniWriter *writer);

#ifdef __cplusplus
}
#endif

#endif
