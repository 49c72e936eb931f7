/*
 * addons.h: Arabic and Hebrew pages through the recognition add-ons (libopaocr32.so and
 * libocr.so of the program folder, loaded once and kept).
 *
 *   AddonResultEntry        one window of an Arabic page: {window, kind (0 text, 1 other),
 *                           bounds, the add-on's text (a C-heap block) and its length}
 *   addon_ocr_arabic        the Arabic page: the result block becomes {32-bit count, entries in
 *                           reading order}; -1 add-on unusable, 0 no window, else the progress
 *   addon_ocr_hebrew        the Hebrew page: the result block becomes {16-bit count, 16-bit
 *                           capacity, codes}; -1 add-on unusable ("Can't load OCR.DLL for Hebrew
 *                           recognition"), else the last reading order tried
 *   addon_hebrew_append     one window's 8-bit text appended to the Hebrew block
 *   window_image_cut        a window's pixels of the working raster, outside its polygon white
 *   raster_add_margins      a copy with white margins (m pixels, whole bytes; v rows)
 *   addon_progress, addon_cancel_callback    the add-ons' progress and stop callbacks
 *   addon_arabic_text       an Arabic block's text entries in order, each ending in a line
 *                           feed, as a byte-text block like the Hebrew one (or null)
 *   addon_arabic_release    frees an Arabic block's texts (the block stays the caller's)
 *   addon_arabic_gates      the Arabic add-on's three gates (text, RTF, HTML), bound by the last
 *                           page; null when it was not bound
 *   addon_set_folder        the folder the add-ons are loaded from (tests; null: the program's)
 */
#ifndef QUILLORA_APP_DOCUMENT_RECOGNITION_ADDONS_H
#define QUILLORA_APP_DOCUMENT_RECOGNITION_ADDONS_H

#include <stdint.h>

#include "app/foundation/raster_buffer.h"
#include "platform/win32/global_mem.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct AddonResultEntry {
  int32_t window;
  int32_t kind;
  int32_t left, top, right, bottom;
  char *text;
  intptr_t length;
} AddonResultEntry;

enum { ADDON_ARABIC_MARGIN = 288 };

int addon_ocr_arabic(GlobalMem result_block);
int addon_ocr_hebrew(GlobalMem result_block);
int addon_hebrew_append(GlobalMem result_block, const char *text, int length, int merge_lines);
RasterBuffer *window_image_cut(int window, int32_t *left, int32_t *top, int32_t *right, int32_t *bottom);
RasterBuffer *raster_add_margins(RasterBuffer *buffer, int32_t m, int32_t v);
int addon_progress(int percent);
int addon_cancel_callback(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t);
GlobalMem addon_arabic_text(GlobalMem result_block);
void addon_arabic_release(GlobalMem result_block);
void addon_set_folder(const char *folder);
void addon_arabic_gates(intptr_t *to_txt, intptr_t *to_rtf, intptr_t *to_htm);

#ifdef __cplusplus
}
#endif

#endif
