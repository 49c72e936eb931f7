/*
 * twainsrc.h: the entry points of the scanner module twainsrc.d32, as the program binds them.
 *
 *   lib_settwain ... dsc_set_lang_menu   module entry points (queries, switches, session start)
 *   twainopen ... twainunset             the operations put into an ImageSource
 *   ScanControlKind, ScanPageSize        kinds of the control and value query, page-size codes
 *   SCAN_ERR_*                           failure codes
 *
 * The module keeps process-wide state and serves one session at a time, on the main thread.
 */
#ifndef QUILLORA_SCANNER_TWAINSRC_H
#define QUILLORA_SCANNER_TWAINSRC_H

#include <stdint.h>

#include "imaging/image_source.h"
#include "platform/win32/platform_window.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The module is built with hidden symbols; its entry points are the only exported names. */
#define TWAINSRC_EXPORT __attribute__((visibility("default")))

typedef enum ScanControlKind {
  SCAN_BRIGHTNESS = 0,
  SCAN_CONTRAST = 1,
  SCAN_RESOLUTION = 2,
  SCAN_IMAGE_TYPE = 4,
  SCAN_PAGE_SIZE = 7,
  SCAN_AUTO_BRIGHTNESS = 8,
  SCAN_FEEDER = 9,
  SCAN_DIB_TRANSFER = 11
} ScanControlKind;

/* Page-size codes of SCAN_PAGE_SIZE; SCAN_PAGE_LANDSCAPE added asks for the other orientation. */
typedef enum ScanPageSize {
  SCAN_PAGE_A3 = 3,
  SCAN_PAGE_A4 = 4,
  SCAN_PAGE_A5 = 5,
  SCAN_PAGE_A6 = 6,
  SCAN_PAGE_A7 = 7,
  SCAN_PAGE_B5 = 13,
  SCAN_PAGE_B6 = 14,
  SCAN_PAGE_LETTER = 16,
  SCAN_PAGE_LEGAL = 17,
  SCAN_PAGE_WHOLE_AREA = 19,
  SCAN_PAGE_WHOLE_AREA_2 = 20,
  SCAN_PAGE_CARD = 21,
  SCAN_PAGE_LANDSCAPE = 0x8000
} ScanPageSize;

enum {
  SCAN_ERR_NO_MEMORY = -773,
  SCAN_ERR_BAD_VALUE = -801,
  SCAN_ERR_NO_PAPER = -803, /* a feeder without paper (never answered by twainsrc itself) */
  SCAN_ERR_UNKNOWN = -830
};

/* Value-query questions of twaingetval. */
enum { SCAN_QUERY_MIN = 1, SCAN_QUERY_MAX = 2, SCAN_QUERY_COUNT = 3, SCAN_QUERY_NTH = 4 };

TWAINSRC_EXPORT int32_t lib_settwain(ImageSource *source, PlatformWindow *parent);
TWAINSRC_EXPORT int32_t BitmapReleasedByApp(ImageSource *source);
TWAINSRC_EXPORT int32_t ColorDefSmooth(void);
TWAINSRC_EXPORT int32_t GetCurrent_Indname(void);
TWAINSRC_EXPORT int32_t lib_mfree(void *pointer);
TWAINSRC_EXPORT int32_t GetTwainModel(void);
TWAINSRC_EXPORT int32_t MustCacheDstream(void);
TWAINSRC_EXPORT int32_t MustImposeADF(void);
TWAINSRC_EXPORT int32_t MustInvalidate(void);
TWAINSRC_EXPORT const char *lib_getname(void);
TWAINSRC_EXPORT int32_t lib_getposs(int32_t code);
TWAINSRC_EXPORT int32_t ProcessMsg(PlatformMsg *message, void *ignored);
TWAINSRC_EXPORT int32_t ScanPendings(void);
TWAINSRC_EXPORT int32_t SupportInvert(int32_t *value);
TWAINSRC_EXPORT int32_t dsc_puthwnd(PlatformWindow *window);
TWAINSRC_EXPORT int32_t dsc_set_lang_menu(int32_t language);

TWAINSRC_EXPORT int32_t twainopen(ImageSource *source, void *bitmap_handle);
TWAINSRC_EXPORT int32_t twainclose(ImageSource *source);
TWAINSRC_EXPORT int32_t twainseek(ImageSource *source, int32_t row);
TWAINSRC_EXPORT int32_t twainmgetrow(ImageSource *source, void *buffer, int32_t count, int32_t ignored);
TWAINSRC_EXPORT int32_t twaindgetrow(ImageSource *source, void *buffer, int32_t count, int32_t ignored);
TWAINSRC_EXPORT int32_t twainunset(ImageSource *source);
TWAINSRC_EXPORT int32_t twaincontrol(ImageSource *source, int32_t kind, int32_t value);
TWAINSRC_EXPORT int32_t twainreset(ImageSource *source);
TWAINSRC_EXPORT int32_t twaingetval(ImageSource *source, int32_t kind, int32_t what, int32_t n);

#ifdef __cplusplus
}
#endif

#endif
