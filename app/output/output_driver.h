/*
 * output_driver.h: writes the recognised text of one page in the run's output format.
 *
 * The run's OutputFormatCode (low part: the code with the destination bits 0x780 cleared)
 * chooses one of three ways: the legacy line writers over a PseudoTextBlock (formatter, header,
 * line and trailer writer), a direct writer reading the CodeStream (8-bit, multi-byte and byte
 * text, delimited text, Unicode text, the RTF writers), or the formatting library's page path.
 *
 *   save_recognised_text   one page; takes over code_stream and frees it on every path. 0 when
 *                          the page was handled (a failed writer counts 0 characters), -1 for
 *                          an empty stream (the file untouched) or an output file that cannot be
 *                          opened ("Error opening output file %s", the run failed)
 *   decimal_separator      the decimal separator of the table reflow: the remote command's while
 *                          one runs, else the answer of dialog 127 "Formatting a table"
 *   output_install_page_services   hand the page road (app/document/recognition/page_output.h)
 *                          the output's entries: this driver, delivery, the copy of an output to
 *                          append to, the run's failure mark and text block; the program does it
 *                          at start-up, tests that run pages into real outputs in their set-up
 *   output_set_writer_slots    the writers built outside this folder (legacy formatter and
 *                          writers, Arabic add-on path) and a stand-in for the formatting
 *                          library's page path; null sets back the built-in ones (the legacy
 *                          formatter and writers); a row whose slot is empty answers as a failed
 *                          writer (count 0 and a line on standard error), except the formatting
 *                          library's rows, which then go through libfermata.so
 *
 * Failures that count 0: a writer's negative answer, a formatter's negative answer ("fmt_par
 * error ", the block dumped to "fmtbug.int" in the state folder, mode 0600), a page whose writes
 * failed. A page for a file that failed so, or whose file could not be opened, shows "Error
 * writing to output file %s" (or "Error opening output file %s") and marks the run failed
 * (output_run_failed): the run is then not delivered and its destination stays as it was.
 */
#ifndef QUILLORA_APP_OUTPUT_OUTPUT_DRIVER_H
#define QUILLORA_APP_OUTPUT_OUTPUT_DRIVER_H

#include <stdint.h>

#include "platform/win32/global_mem.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Formatter: (locked PseudoTextBlock, output buffer {16-bit capacity, text}, merge lines,
 * fourth value: 1 or 7 for fmt_par, the decimal separator for the table reflow) -> < 0 on error. */
typedef int (*OutputFormatterFn)(uint8_t *pseudo, uint8_t *buffer, int merge_lines, int fourth);
/* Header writer (file, output file name); trailer writer (file). */
typedef int (*OutputHeaderFn)(void *file, const char *name);
typedef int (*OutputTrailerFn)(void *file);
/* Line writer (output buffer, PseudoTextBlock as work buffer, file or null, reject byte,
 * WriterCharTable, recognition language, OutputTextBlock). */
typedef int (*OutputLineWriterFn)(uint8_t *buffer, uint8_t *pseudo, void *file, uint8_t reject,
                                  const uint8_t *table, int language, GlobalMem text_block);
/* Formatting library page path (code stream, target kind 22 to 26) and the Arabic add-on path
 * (code stream, output code): the page's count, negative on failure; the stream stays the
 * caller's. */
typedef int (*OutputPagePathFn)(GlobalMem code_stream, int target);

typedef struct OutputLineWriters {
  OutputHeaderFn header;
  OutputLineWriterFn line;
  OutputTrailerFn trailer;
} OutputLineWriters;

typedef struct OutputWriterSlots {
  OutputFormatterFn fmt_par;
  OutputFormatterFn reflow_table_columns;
  OutputLineWriters codes[20];       /* by low code 0 to 19: 1 to 7, 14, 15, 17, 18, 19 are used */
  OutputPagePathFn fermata_page;
  OutputPagePathFn arabic_addon;
} OutputWriterSlots;

int save_recognised_text(GlobalMem code_stream, GlobalMem text_block);
void output_install_page_services(void);
int decimal_separator(void);
void output_set_writer_slots(const OutputWriterSlots *slots);

#ifdef __cplusplus
}
#endif

#endif
