/*
 * code_tables.h: the program's code table and the allowed characters of a recognition language.
 *
 * The program keeps one code table (a CvtTable of 1,792 bytes): bytes 0 to 1,279 give the 8-bit
 * byte of each 16-bit code below 1,280 in the script's code page, then 256 big-endian 16-bit
 * codes give the code of each byte. The tables are resources of type "cvt" ("UCOD2LAT",
 * "UCOD2GRK", "UCOD2EAS", "UCOD2CYR", "UCOD2TRK", "UCOD2BAL"). A language's allowed characters are
 * a resource of type "chset" numbered by the language: a zero-terminated string of bytes in the
 * language's code page.
 *
 *   program_code_table     the 1,792 bytes of the current table (zeros before the first load)
 *   load_code_table        load the language's table; 1 for a Cyrillic language, else 0; a
 *                          missing table is reported (0x1500, 0xC8, 0x73), answers 0 and the
 *                          previous table stays
 *   set_engine_charset     hand the language's allowed characters to the engine (set_param key
 *                          35); 0, or -1 when the language has no set (reported as
 *                          (0x1500, 0xC0, 0x3001)), -2 when the set cannot be read; nothing is
 *                          sent for 37 and 55 to 57 (0); the magnetic-ink fonts 93 and 104 get
 *                          their own sets
 *   chset_to_codes         allowed-character bytes to a zero-terminated list of codes; the count
 *   unicode_to_ansi        a zero-terminated code string to zero-terminated 8-bit text; the
 *                          number of bytes written before the terminating zero
 *   code_tables_bind_engine  the engine's set_param, bound by the program at start-up
 *
 * Output capacities count the terminating zero; conversions stop when the output is full and
 * always terminate it (a capacity of 0 writes nothing and answers 0).
 */
#ifndef QUILLORA_APP_DOCUMENT_RECOGNITION_CODE_TABLES_H
#define QUILLORA_APP_DOCUMENT_RECOGNITION_CODE_TABLES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct EngineSession EngineSession;
typedef int (*EngineSetParam)(EngineSession *session, int key, ...);

enum {
  CVT_TABLE_SIZE = 1792,
  CVT_CODES = 1280,
  CODE_REJECT = 31,
  CODE_EURO = 8364,
  PARAM_KEY_ALLOWED_CHARS = 35
};

const unsigned char *program_code_table(void);
int load_code_table(int language);
int set_engine_charset(EngineSession *session, int language);
int chset_to_codes(const char *chars, uint16_t *codes, size_t capacity, int cyrillic);
int unicode_to_ansi(const uint16_t *codes, char *out, size_t capacity, int reject_as_tilde,
                    int euro_136);
void code_tables_bind_engine(EngineSetParam set_param);

#ifdef __cplusplus
}
#endif

#endif
