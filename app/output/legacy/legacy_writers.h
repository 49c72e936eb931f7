/*
 * legacy_writers.h: the paragraph formatter, the table reflow and the legacy document writers.
 *
 * Every function here works on PseudoTextBlocks {16-bit length, PseudoCode text} (a destination
 * block's length word holds its capacity on entry) and reports failures as ErrorTriples.
 *
 * Formatters (the driver's formatter slots):
 *   fmt_par                 margins, trailing spaces, paragraphs, hyphen joins; 0, -1, -2, -3, -6
 *   reflow_table_columns    every block a table column, cells separated by 248; 0, -1, -2
 *
 * Header writers (file, output path): fill an empty file with the format's start, check an
 * existing one; 0 or -1:
 *   write_header_ws2000, write_header_fmt2, write_header_multimate, write_header_displaywrite,
 *   write_header_dca
 *
 * Body and line writers (formatted text, work block, file, reject byte, WriterCharTable, language,
 * OutputTextBlock); 0 or -1:
 *   write_body_plain, write_body_word_dos, write_body_multimate, write_body_dca,
 *   write_body_displaywrite, write_line_wp42, write_line_wordstar, write_line_ws2000,
 *   write_line_to_memory
 *   wordstar_pad_end        the WordStar file end: its last record filled with 0x1A
 *
 *   legacy_writer_slots     the formatter and writer slots of the driver's codes 1-7, 14, 15,
 *                           17-19 filled into slots (other slots untouched)
 *   legacy_check_existing   the checks an appended-to document passes before a byte is written
 *                           (format code 1, 2, 3 or 7, the file's bytes): 0, or the report code
 */
#ifndef QUILLORA_APP_OUTPUT_LEGACY_LEGACY_WRITERS_H
#define QUILLORA_APP_OUTPUT_LEGACY_LEGACY_WRITERS_H

#include <stddef.h>
#include <stdint.h>

#include "app/output/output_driver.h"
#include "platform/win32/global_mem.h"

#ifdef __cplusplus
extern "C" {
#endif

int fmt_par(uint8_t *source, uint8_t *destination, int paragraphs, int mode);
int reflow_table_columns(uint8_t *source, uint8_t *destination, int paragraphs, int separator);

int write_header_ws2000(void *file, const char *name);
int write_header_fmt2(void *file, const char *name);
int write_header_multimate(void *file, const char *name);
int write_header_displaywrite(void *file, const char *name);
int write_header_dca(void *file, const char *name);

int write_body_plain(uint8_t *text, uint8_t *work, void *file, uint8_t reject, const uint8_t *table,
                     int language, GlobalMem text_block);
int write_body_word_dos(uint8_t *text, uint8_t *work, void *file, uint8_t reject, const uint8_t *table,
                        int language, GlobalMem text_block);
int write_body_multimate(uint8_t *text, uint8_t *work, void *file, uint8_t reject, const uint8_t *table,
                         int language, GlobalMem text_block);
int write_body_dca(uint8_t *text, uint8_t *work, void *file, uint8_t reject, const uint8_t *table,
                   int language, GlobalMem text_block);
int write_body_displaywrite(uint8_t *text, uint8_t *work, void *file, uint8_t reject,
                            const uint8_t *table, int language, GlobalMem text_block);
int write_line_wp42(uint8_t *text, uint8_t *work, void *file, uint8_t reject, const uint8_t *table,
                    int language, GlobalMem text_block);
int write_line_wordstar(uint8_t *text, uint8_t *work, void *file, uint8_t reject, const uint8_t *table,
                        int language, GlobalMem text_block);
int write_line_ws2000(uint8_t *text, uint8_t *work, void *file, uint8_t reject, const uint8_t *table,
                      int language, GlobalMem text_block);
int write_line_to_memory(uint8_t *text, uint8_t *work, void *file, uint8_t reject, const uint8_t *table,
                         int language, GlobalMem text_block);
int wordstar_pad_end(void *file);

void legacy_writer_slots(OutputWriterSlots *slots);
int legacy_check_existing(int code, const uint8_t *bytes, size_t size);

#ifdef __cplusplus
}
#endif

#endif
