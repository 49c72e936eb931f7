/*
 * format_api.h: the calling contract of the formatting library libfermata.so.
 *
 * A caller loads the library by its absolute path, binds the entry points by name and, for each
 * page, opens a job, hands over the page's numbered parameters, processes, writes and closes it.
 * Everything handed over stays valid until Format_CloseAPI returns; the library keeps nothing
 * after that and never frees or writes the caller's memory.
 *
 *   Format_InitAPI       a new job: its handle (1 or more), 0 when memory is short
 *   Format_API_SetParam  store a parameter of a job (the last value wins; unknown numbers are
 *                        ignored; strings are copied at once); 0, -1 for an unknown job
 *   Format_API_Process   read the page into the job; 0, below 0 after a report
 *   Format_API_Write     write the page into the output file (new or appended); the characters
 *                        written, below 0 after a report
 *   Format_CloseAPI      free the job; 0
 *   Format_FmtmsmCheck   0; present for the program's start-up check, never called
 *
 * Parameters of the page path (number: value):
 *   100 path (0 page)      1 code stream {n, count, words}   2 output file
 *   3 target kind (22 HTML, 23 and 24 RTF, 25 PDF text, 26 PDF image and text)
 *   4 layout flags         5, 6 working raster width, height   7 page resolution (0: 300)
 *   25 resolution of window images   8 program folder ending in "/" (where libpdfsmith.so is)
 *   9 working raster row 0 (1 bit, black = 1, rows of ((width + 7) / 8 rounded to 4) bytes)
 *   10 append              11 progress   12 language identifier   26 character set
 *   13 include graphics    14 page bitmap (not read)   24 page image   15 window image
 *   17, 22 answer 1 (not called)   16 error report   18, 19 alternatives (not used)
 *   20 codes of a character   21 box of a character
 * The Arabic path (100 = 1; kinds 14 text, 22 HTML, 23 and 24 RTF): 109, 110, 111 the add-on's
 * gates (text, length, out, capacity) -> bytes needed; then per window 108 text (code page
 * 1256), 107 length, 101 to 104 bounds, 114 kind (0 text), 115 window, 112 and 113 margins,
 * each followed by Format_API_Process, which copies the entry; Write answers the text length.
 * Reports go through parameter 16: module 0x1400, severity 0xC0, FORMAT_ERROR_* codes.
 */
#ifndef QUILLORA_PLATFORM_FERMATA_FORMAT_API_H
#define QUILLORA_PLATFORM_FERMATA_FORMAT_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define FERMATA_API __attribute__((visibility("default")))

enum FormatParam {
  FORMAT_PARAM_STREAM = 1,
  FORMAT_PARAM_OUTPUT = 2,
  FORMAT_PARAM_KIND = 3,
  FORMAT_PARAM_FLAGS = 4,
  FORMAT_PARAM_WIDTH = 5,
  FORMAT_PARAM_HEIGHT = 6,
  FORMAT_PARAM_RESOLUTION = 7,
  FORMAT_PARAM_FOLDER = 8,
  FORMAT_PARAM_RASTER = 9,
  FORMAT_PARAM_APPEND = 10,
  FORMAT_PARAM_PROGRESS = 11,
  FORMAT_PARAM_LCID = 12,
  FORMAT_PARAM_GRAPHICS = 13,
  FORMAT_PARAM_BITMAP = 14,
  FORMAT_PARAM_WINDOW_IMAGE = 15,
  FORMAT_PARAM_ERROR = 16,
  FORMAT_PARAM_ANSWER_ONE = 17,
  FORMAT_PARAM_ALTERNATIVE = 18,
  FORMAT_PARAM_ALTERNATIVES = 19,
  FORMAT_PARAM_READ_ONE = 20,
  FORMAT_PARAM_READ_BOX = 21,
  FORMAT_PARAM_ANSWER_ONE_TOO = 22,
  FORMAT_PARAM_PAGE_IMAGE = 24,
  FORMAT_PARAM_GRAPHICS_RESOLUTION = 25,
  FORMAT_PARAM_CHARSET = 26,
  FORMAT_PARAM_PATH = 100,
  /* The Arabic path (100 = 1): the add-on's gates, then each window's entry before a Process. */
  FORMAT_PARAM_ENTRY_LEFT = 101,
  FORMAT_PARAM_ENTRY_RIGHT = 102,
  FORMAT_PARAM_ENTRY_TOP = 103,
  FORMAT_PARAM_ENTRY_BOTTOM = 104,
  FORMAT_PARAM_ENTRY_LENGTH = 107,
  FORMAT_PARAM_ENTRY_TEXT = 108,
  FORMAT_PARAM_GATE_RTF = 109,
  FORMAT_PARAM_GATE_HTM = 110,
  FORMAT_PARAM_GATE_TXT = 111,
  FORMAT_PARAM_ENTRY_MARGIN_X = 112,
  FORMAT_PARAM_ENTRY_MARGIN_Y = 113,
  FORMAT_PARAM_ENTRY_KIND = 114,
  FORMAT_PARAM_ENTRY_WINDOW = 115,
  FORMAT_PARAM_WINDOW_BY_INDEX = 116
};

enum FormatKind { FORMAT_KIND_TEXT = 14, FORMAT_KIND_HTML = 22, FORMAT_KIND_RTF = 23, FORMAT_KIND_RTF_OTHER = 24,
                  FORMAT_KIND_PDF_TEXT = 25, FORMAT_KIND_PDF_IMAGE_TEXT = 26 };

enum {
  FORMAT_REPORT_MODULE = 0x1400,
  FORMAT_REPORT_SEVERITY = 0xC0,
  FORMAT_ERROR_OUTPUT = 0x5001,     /* output not openable or writable */
  FORMAT_ERROR_STREAM = 0x5002,     /* damaged code stream */
  FORMAT_ERROR_APPEND = 0x5003,     /* append target not a document of this kind */
  FORMAT_ERROR_PDFSMITH = 0x5004,   /* libpdfsmith.so missing or incomplete */
  FORMAT_ERROR_LANGUAGE = 0x5005,   /* language refused for PDF */
  FORMAT_ERROR_KIND = 0x5006,       /* a target kind this library does not write */
  FORMAT_ERROR_PDF_BASE = 0x5100    /* + (-r) for a result r < 1 of libpdfsmith.so */
};

typedef int (*FormatProgressFn)(int done, int total);
typedef int (*FormatErrorFn)(int module, int severity, int code);
typedef int (*FormatReadOneFn)(int index, uint16_t *codes);
typedef int (*FormatReadBoxFn)(int index, int16_t *box);
typedef int (*FormatAnswerOneFn)(void);
typedef int (*FormatWindowImageFn)(intptr_t user, int count, const int16_t *segments, int32_t *kind,
                                   void **data, int32_t *size, int32_t *height, int32_t *width);
typedef int (*FormatWindowByIndexFn)(intptr_t user, int index, int32_t *kind, void **data, int32_t *size,
                                     int32_t *height, int32_t *width);
typedef int (*FormatPageImageFn)(intptr_t user, int32_t *kind, void **data, int32_t *size,
                                 int32_t *height, int32_t *width, int32_t reduction);

FERMATA_API int Format_InitAPI(void);
FERMATA_API intptr_t Format_API_SetParam(int job, int number, intptr_t value);
FERMATA_API int Format_API_Process(int job);
FERMATA_API int Format_API_Write(int job);
FERMATA_API int Format_CloseAPI(int job);
FERMATA_API int Format_FmtmsmCheck(void);

#ifdef __cplusplus
}
#endif

#endif
