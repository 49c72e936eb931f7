/*
 * text_forms.h: a page's CodeStream turned into the byte forms of the output.
 *
 * A CodeStream block is {n, second word, n words}; every reader here reads only inside the n
 * words (the driver has checked them against the block's size) and steps over tag payloads; a
 * payload that passes the end ends the page.
 *
 *   code_stream_to_pseudo    a new PseudoTextBlock {16-bit length, text ending in 252}; null
 *   code_stream_char_count   the page's character count
 *   code_stream_to_unicode   the page as 16-bit text in memory through the Unicode writer; the
 *                            units with the terminating 0 (0 on failure), the text freed by the
 *                            caller with output_free
 *   write_codepage_text      append the page as 8-bit text of the language's code page to path
 *   write_multibyte_text     append it as multi-byte text (Japanese, Korean, Chinese) + CR LF
 *   write_byte_text          append the stream's words as bytes (Arabic, Hebrew); path must exist
 *   bytes_from_codes         the same bytes in a new 0-terminated buffer (output_free), or null
 *   write_unicode_file       the Unicode writer into writer_file_name; its result, -1 on failure
 *   write_layout_rtf         the layout RTF writer into writer_file_name; its result or -1
 *   write_cjk_rtf, write_hebrew_rtf   the RTF writer for CJK and right-to-left text (code-stream
 *                            and byte-input mode) into writer_file_name; its count, or -1
 *
 * Writes that fail set the output's sticky write error (output_run.h).
 */
#ifndef QUILLORA_APP_OUTPUT_TEXT_FORMS_H
#define QUILLORA_APP_OUTPUT_TEXT_FORMS_H

#include <stdint.h>

#include "platform/win32/global_mem.h"

#ifdef __cplusplus
extern "C" {
#endif

GlobalMem code_stream_to_pseudo(GlobalMem code_stream);
int code_stream_char_count(GlobalMem code_stream);
int code_stream_to_unicode(const uint16_t *stream, uint8_t reject, int merge_lines, int language,
                           uint16_t **text);
int write_codepage_text(const uint16_t *stream, uint8_t reject, const char *path);
int write_multibyte_text(const uint16_t *stream, uint8_t reject, const char *path);
int write_byte_text(const uint16_t *stream, uint8_t reject, const char *path);
char *bytes_from_codes(const uint16_t *stream);
int write_unicode_file(const uint16_t *stream, int unused, uint8_t reject, int merge_lines,
                       int language);
int write_layout_rtf(const uint16_t *stream, int unused, uint8_t reject, int unused2,
                     int merge_lines, int32_t code, int include_graphics);
int write_cjk_rtf(const uint16_t *stream, uint8_t reject);
int write_hebrew_rtf(const uint16_t *stream);

#ifdef __cplusplus
}
#endif

#endif
