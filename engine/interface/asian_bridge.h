/*
 * asian_bridge.h: the bridge to the outside Asian recognition library (libvx_fe.so).
 *
 *   Binding:     asian_load, asian_open, asian_close, asian_library_folder_set
 *   Area:        asian_recognize_area
 *   Results:     asian_first_result, asian_next_result, asian_result_count, asian_read_alternative,
 *                asian_result_code, asian_result_box, asian_result_marked, asian_result_line_end,
 *                asian_result_word_end, asian_free_results
 *   Codes:       mbcs_to_unicode, asian_code_page
 *   Characters:  asian_result_to_char (a result as a CharResult), asian_results_import,
 *                char_result_asian_count and
 *                char_result_asian_alternative (pipeline_steps.h)
 *
 * Japanese, Korean and Chinese are read by an outside library with eight entry points
 * (platform/vx_fe/vx_fe.h gives the contract). It is loaded by file name from the engine's own
 * folder (the folder of the module that holds the engine), never through a search path or the
 * working folder, once, at the first asian_open, and stays loaded until asian_close. Its results
 * are 52-byte AsianResult records whose codes are in the language's double-byte code page; the
 * engine converts them to Unicode through the code tables of the four code pages (resources of
 * type "cvt" "CP932TOU" .. "CP950TOU", made at build time from iconv by tools/text_tables).
 */
#ifndef QUILLORA_ENGINE_INTERFACE_ASIAN_BRIDGE_H
#define QUILLORA_ENGINE_INTERFACE_ASIAN_BRIDGE_H

#include <stdint.h>

#include "engine/interface/char_results.h"
#include "engine/interface/lyn832.h"
#include "imaging/mem_callbacks.h"
#include "imaging/record_pool.h"
#include "platform/vx_fe/vx_fe.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  ASIAN_LIBRARY_MISSING = -1, /* asian_load */
  ASIAN_ENTRY_MISSING = -2,
  ASIAN_AREA_RESULTS = 2048,  /* results asked for a zone's area */
  ASIAN_RESOLUTION = 300,     /* resolution handed to the library for every area */
  ASIAN_ERR_RESULT_DROPPED = 1027 /* (0x1AA0): results with a box off the page or an unknown code */
};

/* The library's file name in the engine's folder. */
#define ASIAN_LIBRARY_FILE "libvx_fe.so"

/* Loads and binds the library (once) and calls its initialize with the four strings: answers
 * that result, ASIAN_LIBRARY_MISSING when the library cannot be loaded, ASIAN_ENTRY_MISSING when
 * an entry point is missing (the library is unloaded again). */
int asian_load(const char *lang_dic, const char *clas_dic, const char *pp_dic, const char *extra);
/* 0 ready; -2 initialize answered 2, -3 it answered 3, -4 library not loaded, -5 entry point
 * missing, -1 otherwise. */
int asian_open(const char *lang_dic, const char *clas_dic, const char *pp_dic, const char *extra);
/* 0 when the library's exit answered 0, else -1 (also without a library); unloads it. */
int asian_close(void);
/* Tests: the folder the library is loaded from (absolute); NULL restores the engine's folder. */
void asian_library_folder_set(const char *folder);

/* Recognises the area x0..x1, y0..y1 (inclusive) of a bilevel image of `width` pixels (a multiple
 * of 8) and `rows` rows: line finding, each line recognised and post-processed with progress
 * (1, done + step x (i + 1), total), the area finished, and up to `max` results read into a new
 * handle block of ops (*results; NULL when there are none). Answers 0, 1 when progress asked to
 * stop, -1 when the library failed (nothing reported here; the caller reports). */
int asian_recognize_area(const MemCallbacks *ops, ProgressCallback progress, int done, int total,
                         const unsigned char *bits, int width, int rows, int x0, int y0, int x1, int y1,
                         int resolution, int *vertical, int *line_count, int max, int *count, AsianResult **results);

const AsianResult *asian_first_result(const AsianResult *list);
const AsianResult *asian_next_result(const AsianResult *record);
int asian_result_count(const AsianResult *record, int *count);
/* Alternative k (below the record's count): its code converted to Unicode and its confidence
 * (score / 4096, at most 255). -1 for a bad k or an unknown language type. */
int asian_read_alternative(const AsianResult *record, int k, uint16_t *code, uint8_t *confidence);
/* The first alternative's code converted; -1 without alternatives. */
int asian_result_code(const AsianResult *record, uint16_t *code);
int asian_result_box(const AsianResult *record, int *left, int *right, int *top, int *bottom);
int asian_result_marked(const AsianResult *record);
int asian_result_line_end(const AsianResult *record);
int asian_result_word_end(const AsianResult *record);
void asian_free_results(const MemCallbacks *ops, AsianResult *list);

/* The code page of a language type (1 -> 936, 2 -> 950, 3 -> 932, 4 -> 949), 0 for another. */
int asian_code_page(int language_type);
/* The Unicode value of a code of code page 932, 936, 949 or 950 (lead byte x 256 + trail byte, or
 * a single byte); 0 when the code page or the code has none. */
uint16_t mbcs_to_unicode(int code_page, uint16_t code);

/* The character of a result: box moved by (dx, dy), gap 0, flags CHAR_FLAG_UNDERLINED when the
 * result is marked, text the first alternative, the alternatives with their confidences. -1
 * when the first alternative has no Unicode value. */
int asian_result_to_char(const AsianResult *record, int dx, int dy, CharResult *out);

/* Appends the characters of `count` results to a store of CharResult records, boxes moved by
 * (dx, dy); results whose box does not lie on a width x rows image or whose code has no Unicode
 * value are dropped and reported once (ASIAN_ERR_RESULT_DROPPED). 0, or -1 when a record cannot
 * be had. */
int asian_results_import(const AsianResult *list, int count, int width, int rows, int dx, int dy,
                         RecordPool *characters);

#ifdef __cplusplus
}
#endif

#endif
