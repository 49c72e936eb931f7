/*
 * cjk_rtf_writer.h: the RTF writer for CJK and right-to-left text.
 *
 * A plain, flowing RTF document for text in a double-byte code page (932, 936, 949, 950) or a
 * right-to-left one (862, 864): a fixed font table, a language block chosen by the code page,
 * and every character written as escapes of its code-page bytes. Portable: every service is a
 * callback (writer_callbacks.h). One writer writes one page: create, options 10 and 11, put,
 * close; a page appended to a document overwrites its closing "}".
 *
 *   rtf_writer_create        code-stream mode: characters read through read_one as Unicode
 *                            strings and converted through the code page's table; null when
 *                            memory or the output cannot be had
 *   rtf_writer_create_bytes  byte-input mode: the block's values are code-page characters
 *   rtf_writer_set_option    1-6, 8: flag bits; 10 code page; 11 font table and language block;
 *                            12 user value (code-stream mode)
 *   rtf_writer_put_text      code-stream mode: the page; the converted codes written, or -1
 *   rtf_writer_put_bytes     byte-input mode: the page; the values written, or -1
 *   rtf_writer_close         closes the output, frees the writer
 *   cjk_rtf_use_tables       the provider of the conversion tables: (code page) -> 65,536
 *                            code-page values indexed by Unicode code, or null
 *
 * Blocks are {16-bit count, 16-bit ignored, count 16-bit values}; positions are counted in 32
 * bits, so a block of any count the caller's block holds is written whole.
 */
#ifndef QUILLORA_APP_OUTPUT_RTF_CJK_RTF_WRITER_H
#define QUILLORA_APP_OUTPUT_RTF_CJK_RTF_WRITER_H

#include <stdint.h>

#include "platform/fermata/writer_callbacks.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CjkRtfWriter CjkRtfWriter;
typedef const uint16_t *(*CjkRtfTableFn)(int code_page);

CjkRtfWriter *rtf_writer_create(WriterOpenFn open, WriterCloseFn close, WriterReadFn read, WriterWriteFn write,
                                WriterSeekFn seek, WriterTellFn tell, WriterAllocFn alloc, WriterFreeFn free_fn,
                                WriterReadOneFn read_one, uint8_t reject_byte);
CjkRtfWriter *rtf_writer_create_bytes(WriterOpenFn open, WriterCloseFn close, WriterReadFn read,
                                      WriterWriteFn write, WriterSeekFn seek, WriterTellFn tell,
                                      WriterAllocFn alloc, WriterFreeFn free_fn);
void rtf_writer_set_option(CjkRtfWriter *writer, int option, int value);
int rtf_writer_put_text(CjkRtfWriter *writer, const uint16_t *block, int32_t user_value);
int rtf_writer_put_bytes(CjkRtfWriter *writer, const uint16_t *block);
void rtf_writer_close(CjkRtfWriter *writer);
void cjk_rtf_use_tables(CjkRtfTableFn tables);

#ifdef __cplusplus
}
#endif

#endif
