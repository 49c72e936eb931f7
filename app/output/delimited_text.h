/*
 * delimited_text.h: a page as delimited text for spreadsheets.
 *
 * One text line per line of the page; the cells of table zones (cell tags 0xA7nn, whose first
 * payload word holds the column) are separated by the separator byte, one per column moved; a
 * cell at columns 0, 2, 3 leaves an empty field. Bytes are the language's Windows code page
 * through the output code table; lines end with "\n" (CR LF in the file, written in text mode).
 *
 * Quoting: with the separator ';' (".csv") a field (a table cell, or a line outside tables)
 * that holds ';', '"', CR or LF is enclosed in double quotes with its '"' doubled, single
 * characters included. With TAB, a cell of two or more bytes inside a table line that holds ';'
 * or '"' is enclosed in double quotes, and every '"' is doubled.
 *
 *   code_stream_to_delimited  the page's text in a new 0-terminated buffer (output_free), or null
 *                             for a missing mode, reader, stream, table or an empty stream
 *   clipboard_delimited_text  output codes 46 and 302: the page appended to the OutputTextBlock
 *                             (TAB; Arabic and Hebrew as their bytes); frees the stream; the bytes
 *                             appended
 *   write_delimited_file      output codes 47 and 48: the page appended to writer_file_name (path
 *                             is not read); frees the stream; the bytes of the text
 */
#ifndef QUILLORA_APP_OUTPUT_DELIMITED_TEXT_H
#define QUILLORA_APP_OUTPUT_DELIMITED_TEXT_H

#include <stdint.h>

#include "platform/fermata/writer_callbacks.h"
#include "platform/win32/global_mem.h"

#ifdef __cplusplus
extern "C" {
#endif

char *code_stream_to_delimited(int mode, WriterReadOneFn reader, const uint16_t *stream,
                               const unsigned char *code_table, uint8_t reject, uint8_t separator,
                               uint8_t euro);
int clipboard_delimited_text(GlobalMem code_stream, GlobalMem text_block);
int write_delimited_file(GlobalMem code_stream, const char *path, uint8_t separator);

#ifdef __cplusplus
}
#endif

#endif
