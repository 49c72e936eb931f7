/*
 * output_code_tables.h: the tables through which the output turns codes into bytes.
 *
 * Output code table: the CvtTable (1,792 bytes) of the recognition language's script: bytes 0 to
 * 1,279 give the 8-bit byte of each code below 1,280 in the language's Windows code page, then 256
 * big-endian codes for the bytes. Output pseudo table: the "PSEUDO" table; its second half gives
 * the pseudo-code byte of an 8-bit byte. Both are process-wide and reloaded for every page.
 *
 * WriterCharTable (512 bytes): bytes 0 to 255 the output byte of each pseudo-code byte, 256 to 511
 * the pseudo-code byte of each output byte; kinds 0 ANSI ("PSEUDO"), 8 EBCDIC ("EBCDT500"), 9 OEM
 * ("PSEUDOEM", the ANSI half through code page 437).
 *
 *   load_output_code_tables  the language's code table and the pseudo table; 0, or -5 when the
 *                            code table is missing (reported (0x1500, 0xC8, 115))
 *   output_code_table        the 1,792 bytes of the current output code table
 *   output_code_table_name   the table a language's output uses ("ucod2lat" ...)
 *   load_writer_char_table   fill `table` with the WriterCharTable of a kind; the table, or null
 *                            for another kind or a missing resource
 *   code_to_pseudo           the pseudo-code byte of a 16-bit code
 *   code_to_output_byte      the 8-bit byte of a code (0 = none) through the output code table
 *   output_code_page         the code page handed to the writers: 932, 949, 936, 950, 864, 862, 0
 *   current_lcid             the Windows locale identifier of the settings' language, or 0
 *   single_byte_to_unicode   code page 862 or 864 (Windows 1255 / 1256 tables): the code of a
 *                            byte, 0 for an undefined byte or another code page
 *   multibyte_to_unicode     code page 932, 936, 949 or 950: the code of a single byte (lead 0)
 *                            or a lead and trail byte; 0 = none
 *   unicode_to_multibyte     the same pages: the character of a code (below 256 one byte, else
 *                            lead byte high, trail byte low); 0 = none, -1 for another page
 */
#ifndef QUILLORA_APP_OUTPUT_OUTPUT_CODE_TABLES_H
#define QUILLORA_APP_OUTPUT_OUTPUT_CODE_TABLES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  WRITER_TABLE_ANSI = 0,
  WRITER_TABLE_EBCDIC = 8,
  WRITER_TABLE_OEM = 9,
  WRITER_TABLE_SIZE = 512,
  PSEUDO_LINE_END = 0,
  PSEUDO_CELL = 248,
  PSEUDO_HYPHEN_END = 250,
  PSEUDO_END = 252,
  PSEUDO_ESCAPE = 253,
  PSEUDO_SPACE = 254,
  PSEUDO_REJECT = 255
};

int load_output_code_tables(int language);
const unsigned char *output_code_table(void);
const char *output_code_table_name(int language);
unsigned char *load_writer_char_table(unsigned char *table, int kind, int unused);
unsigned char code_to_pseudo(uint16_t code);
unsigned char code_to_output_byte(uint16_t code);
int output_code_page(void);
int current_lcid(void);
uint16_t single_byte_to_unicode(int code_page, unsigned char byte);
uint16_t multibyte_to_unicode(int code_page, unsigned char lead, unsigned char trail);
int32_t unicode_to_multibyte(int code_page, uint16_t code);

#ifdef __cplusplus
}
#endif

#endif
