/*
 * page_dot_removal.h: removal of small specks from the current page.
 *
 *   despeckle_page   binarise the current page again from its acquired image and erase the specks
 *                    of its working raster
 */
#ifndef QUILLORA_APP_DOCUMENT_PAGE_DOT_REMOVAL_H
#define QUILLORA_APP_DOCUMENT_PAGE_DOT_REMOVAL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Rebuilds the current page's working raster from its bitmap (page_binarize with smoothing and
 * threshold) and erases every black component of at most `size` pixels. Each call starts from the
 * acquired image, so calls do not accumulate. Answers 0 (the page's zones are then to be found
 * again: zones_found 0, and in zone state 1 the zones are found at once), or the failure, after
 * the working raster was loaded back from the page's working-image file.
 */
int despeckle_page(int32_t size, int32_t smoothing, int32_t threshold);

#ifdef __cplusplus
}
#endif

#endif
