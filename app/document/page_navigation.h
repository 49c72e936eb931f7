/*
 * page_navigation.h: leaving a page and making another one current.
 *
 *   page_store          leave page n: its bitmap to the "cmp" file (unless already there), the
 *                       bitmap freed, its zones recorded; 0, or -1 when the "cmp" file could not
 *                       be written and the user gave up (the bitmap then stays in memory); 0
 *                       for an index out of range
 *   page_store_zones    count page n's text windows and, for edited zones, write them to its
 *                       "lyt" file (an empty zone set turns the page to ZONE_STATE_NONE); 0, -1
 *                       for an index out of range
 *   page_show           make page n current: bitmap back from its "cmp" file, working raster from
 *                       its "mlt" file (and to the engine), zone set rebuilt; 0, -1 out of range
 *   page_restore_zones  rebuild the zone set of page n from its zone state
 *   free_work_buffers   free the working raster, the zone set and its copies; 0
 *
 * Main thread only; the document is process-wide state.
 */
#ifndef QUILLORA_APP_DOCUMENT_PAGE_NAVIGATION_H
#define QUILLORA_APP_DOCUMENT_PAGE_NAVIGATION_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  TEXT_CANNOT_CREATE_TEMPORARY = 5632 + 50, /* "Can not create temporary file %s" */
  PAGE_IMAGE_FILE_FORMAT = 6                /* the imaging library's lossless page file */
};

int page_store(int32_t page);
int page_store_zones(int32_t page);
int page_show(int32_t page);
void page_restore_zones(int32_t page);
int free_work_buffers(void);

#ifdef __cplusplus
}
#endif

#endif
