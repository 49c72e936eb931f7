/*
 * language_select.h: the recognition language of the engine and the code conversion of its script.
 *
 *   set_lyn_language (exported, see lyn832.h) selects the language: the recognition data of its
 *     script, the post-processor's language session, the code table of the script and the options
 *     that go with them; Japanese, Korean and Chinese go to the outside Asian library.
 *   language_resources_free   releases the recognition data and the language session
 *   thresholded_ocr_data      the script's shapes of thresholded print, loaded when first asked
 *   language_entry            the row of the language table for a language code
 *   CvtTable, code_table_load, code_table   the process-wide code table of the current script
 *   cvt_bytes_to_codes, cvt_codes_to_bytes  8-bit text <-> 16-bit codes through it
 *
 * A code table is 1,792 bytes: for each code 0..1279 its byte (0 = none), then 256 big-endian
 * 16-bit codes, the code of each byte 0..255 (0 = none). The tables are resources of type "cvt"
 * ("UCOD2LAT", "UCOD2GRK", "UCOD2CYR", "UCOD2EAS", "UCOD2TRK", "UCOD2BAL"). The reject byte
 * (default "~") and the euro byte (128, or 136 with the Cyrillic table) stand for the codes 31
 * (rejected character) and 8364 (euro sign).
 */
#ifndef QUILLORA_ENGINE_INTERFACE_LANGUAGE_SELECT_H
#define QUILLORA_ENGINE_INTERFACE_LANGUAGE_SELECT_H

#include <stdint.h>

#include "engine/interface/session.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  CVT_TABLE_BYTES = 1792,
  CVT_CODE_BYTES = 1280,   /* the first part: a byte per code */
  CODE_REJECTED = 31
};

/* Frees the recognition data of the current script and then the language session (with the
 * session's post-processor module; without a session only the data is freed). */
void language_resources_free(EngineSession *session);

/* The language table. An Asian language has no script; `prefix` names its dictionaries. */
typedef struct LanguageEntry {
  const char *script;       /* recognition data ("latin", ...), NULL for an Asian language */
  const char *code_table;   /* "ucod2lat", ... */
  int font_type;            /* key 48 */
  int index;                /* language index of the language session: the code, 0 for MICR */
  int euro_byte;
  const char *prefix;       /* Asian dictionaries: "jap", "kor", "sch", "tch" */
} LanguageEntry;

LanguageEntry language_entry(int code);

/* The recognition data of print thresholded at a low resolution ("LATINTHR": the Latin shapes and
 * those of such print, whose hairlines are lost), loaded and prepared with the session's allowed
 * characters when first asked and freed with the script's data; NULL when the current script has
 * none or it cannot be loaded (such print is then read with the script's own data). */
OcrData *thresholded_ocr_data(void);

/* Copies the named table (type "cvt") into the process-wide table; 0, or -1 when the resource is
 * missing or is not 1,792 bytes long (the table is then unchanged). */
int code_table_load(const char *name);
const uint8_t *code_table(void);

/* Converts a 0-terminated string; the result is 0-terminated. Both answer 0 (-1 for NULL). */
int cvt_bytes_to_codes(const char *bytes, short *codes, int reject_flag);
int cvt_codes_to_bytes(const short *codes, char *bytes, int reject_flag);

#ifdef __cplusplus
}
#endif

#endif
