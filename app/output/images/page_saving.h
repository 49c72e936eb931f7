/*
 * page_saving.h: the page images as acquired (bilevel, grey or colour) and the current page's
 * graphic windows saved as image files through the imaging library.
 *
 *   save_current_page_image   "Save Full Page as Image...": the current page, dialog first
 *   save_all_page_images      "Save All Pages as Image...": every page into one TIFF file
 *   save_image_auto           the current page into a given file and imaging-library format
 *                             (automation and remote control)
 *   save_page_images          the current page (mode 2) or all pages (mode 3): 0, -1 without a
 *                             current page or when the dialog is cancelled
 *   save_graphic_zones        "Save Graphics...": the graphic windows cut out into one image;
 *                             0 saved, -1 cancelled, failed or no graphic window
 *   jpeg_quality_factor       quality level 1 to 10 -> the library's JPEG quality factor
 *   set_save_resolution       a page enlarged from a camera is halved; the resolution set
 *   page_saving_state         the mode, colour choice and quality level (kept between saves)
 *   SaveImageDialogFn, page_saving_set_dialog
 *                             the file dialog (the program installs the Qt one; without one the
 *                             saves that need it answer -1)
 *
 * Files appear under their name only when written completely: a failed save shows "Error
 * writing to output file %s" and leaves an older file whole. Main thread only.
 */
#ifndef QUILLORA_APP_OUTPUT_IMAGES_PAGE_SAVING_H
#define QUILLORA_APP_OUTPUT_IMAGES_PAGE_SAVING_H

#include <stdint.h>

#include "platform/imaging/bitmap.h"
#include "platform/win32/platform_window.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { IMAGE_SAVE_GRAPHICS = 0, IMAGE_SAVE_CURRENT = 2, IMAGE_SAVE_ALL = 3, IMAGE_SAVE_NAME_SIZE = 260 };

typedef struct PageSavingState {
  int32_t image_save_mode;     /* IMAGE_SAVE_* */
  int32_t save_keep_colour;    /* 1: the grey or colour image is saved */
  int32_t jpeg_quality_level;  /* 1 to 10 */
} PageSavingState;

/* (owner, file name buffer of IMAGE_SAVE_NAME_SIZE, out: imaging-library format) -> non-zero
 * when a file was chosen; reads and sets the state's colour choice and quality level. */
typedef int (*SaveImageDialogFn)(PlatformWindow *owner, char *file, int32_t *format);

int save_current_page_image(PlatformWindow *owner);
int save_all_page_images(PlatformWindow *owner);
int save_image_auto(const char *file, int32_t format);
int save_page_images(PlatformWindow *owner, const char *file, int32_t format);
int save_graphic_zones(PlatformWindow *owner);
int32_t jpeg_quality_factor(int32_t level);
void set_save_resolution(Bitmap *bitmap, int32_t page);
PageSavingState *page_saving_state(void);
void page_saving_set_dialog(SaveImageDialogFn dialog);

#ifdef __cplusplus
}
#endif

#endif
