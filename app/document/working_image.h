/*
 * working_image.h: the current page's working image on disk, and the loader of page bitmaps.
 *
 *   save_working_image      write the working raster to the current page's "mlt" file (a Group 4
 *                           TIFF); save_page_image's answer, -2 without a current page
 *   load_working_image      rebuild the working raster from page n's "mlt" file and hand it to
 *                           the engine; 0, -1 index out of range, -2 file not readable, -3 no
 *                           image source (or no memory for the raster)
 *   image_load              load an image file into a page bitmap and normalise it: 1-bit
 *                           images come with bit value 1 black, grey images with a rising ramp,
 *                           anything else at 24 bits; the imaging library's result (1 success)
 *   load_image_with_status  image_load with a wait cursor, the status text "Loading <file>" and
 *                           automation phase 1
 *
 * A "mlt" file that holds fewer rows than its header announces gives a raster cut to the rows
 * read. Main thread only.
 */
#ifndef QUILLORA_APP_DOCUMENT_WORKING_IMAGE_H
#define QUILLORA_APP_DOCUMENT_WORKING_IMAGE_H

#include <stdint.h>

#include "platform/imaging/bitmap.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { WORKING_IMAGE_FORMAT = 0x010B, /* TIFF, Group 4 */ ENGINE_KEY_PAGE = 2, ENGINE_KEY_RESOLUTION = 38 };

int save_working_image(void);
int load_working_image(int32_t page);
int32_t image_load(const char *file_name, Bitmap *bitmap, int32_t bits_per_pixel, int32_t order,
                   const ImagingLoadOptions *options);
int32_t load_image_with_status(const char *file_name, Bitmap *bitmap, int32_t bits_per_pixel,
                               int32_t order, const ImagingLoadOptions *options);

#ifdef __cplusplus
}
#endif

#endif
