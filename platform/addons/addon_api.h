/*
 * addon_api.h: the entry points of the two recognition add-ons, as the program binds them by
 * name. libopaocr32.so reads Arabic, libocr.so Hebrew; both are libraries of ours over
 * Tesseract with its "ara" and "heb" models.
 *
 * Arabic (libopaocr32.so), one page at a time: AOCRInit, then per window AOCRSetup, the strips
 * (AOCRAddStrip, 32 rows each, the bottom strip first, rows counted from the bottom, bit 1 =
 * white), AOCRRecognize; AOCRClose at the end of the page. The text of AOCRRecognize is
 * Windows-1256 with CR LF line ends, in a block of the C heap that the caller frees with free().
 * The gates turn such a text into plain text, an RTF fragment (\'xx bytes of code page 1256,
 * \par per line) and an HTML fragment (UTF-8, <br> per line): gates(text, length, out,
 * capacity) writes at most capacity bytes and answers the bytes needed.
 *
 * Hebrew (libocr.so): K_GiveBitnmap takes a device-independent bitmap (header, two palette
 * entries, bottom-up rows of 4-byte multiples) with its size in bytes, checked against it;
 * K_DoOcr reads it; K_GetSizeofText / K_GetOcrText give Windows-1255 text whose lines inside a
 * paragraph end CR CR LF and whose paragraphs end CR LF; K_FreeOCR releases the page. The view
 * callback is called while Tesseract works and stops it when it answers non-zero.
 *
 * Both answer 0 for success. A missing model makes AOCRInit and K_DoOcr fail.
 */
#ifndef QUILLORA_PLATFORM_ADDONS_ADDON_API_H
#define QUILLORA_PLATFORM_ADDONS_ADDON_API_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { AOCR_FOLDER_SIZE = 128, AOCR_STRIP_ROWS = 32 };

typedef int (*AOCRProgressFn)(int percent); /* answers 1 to cancel */

typedef struct AOCRInitRecord {
  uint32_t size; /* sizeof(AOCRInitRecord) */
  uint32_t value4, value8, value12, value16, value20; /* 0, 1, 0, 1, 1 */
  double threshold;                                   /* 0.5 */
  char folder[AOCR_FOLDER_SIZE];                      /* the program folder */
  char reject;                                        /* '~' */
  char reserved[7];
  AOCRProgressFn progress;
} AOCRInitRecord;

typedef struct AOCRSetupRecord {
  uint32_t size;         /* 16 */
  uint32_t width_bits;   /* strip row bytes x 8 */
  uint32_t height;       /* a multiple of 32 */
  uint32_t reserved;
} AOCRSetupRecord;

typedef int (*AOCRGateFn)(const char *text, int length, char *out, int capacity);

typedef int (*KViewFn)(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t); /* 1 = stop */

typedef struct KRect {
  int32_t left, top, right, bottom;
} KRect;

int AOCRInit(const AOCRInitRecord *record);
int AOCRSetup(const AOCRSetupRecord *record);
int AOCRAddStrip(const uint8_t *strip);
int AOCRSetBlocks(const void *blocks, int count);
int AOCRRecognize(char **text, int32_t *length, int32_t *unused);
int AOCRGatesToTxt(const char *text, int length, char *out, int capacity);
int AOCRGatesToRtf(const char *text, int length, char *out, int capacity);
int AOCRGatesToHtm(const char *text, int length, char *out, int capacity);
int AOCRClose(void);

int K_GiveBitnmap(const void *dib, size_t size, int x_resolution, int y_resolution);
int K_InsertDetailsOcr(int a, int b, int c);
int K_SetFuncToViewBitmap(KViewFn view);
int K_SetKindOfViewBitmap(int kind);
int K_DoOcr(KRect rect, int flags);
int K_GetSizeofText(void);
int K_GetOcrText(char *buffer, int limit);
int K_FreeOCR(int all);
int K_GetNumberOfRects(void);
int K_GiveAllRects(void *rects, int capacity);

#ifdef __cplusplus
}
#endif

#endif
