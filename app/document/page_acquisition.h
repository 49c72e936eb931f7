/*
 * page_acquisition.h: new pages at the end of the document, from image files (the scanner
 * branch goes through the scanner binding).
 *
 *   AcquisitionState       (held as document_state().acquisition_state, document_state.h)
 *                          the page being acquired within one pages_add (batch_index), the pages
 *                          expected (batch_size: the file's page count, or growing while a
 *                          feeder delivers), and whether the feeder is used (feeder_on)
 *   pages_add              append every page of an image file (or, with NULL, the scanner's
 *                          pages); 0, -1 when storing a page failed. A page of a file of
 *                          several pages that cannot be read is reported and passed over
 *   pages_add_damaged      how many pages the last pages_add passed over as unreadable
 *   acquire_page           fill the new current page: image, colour class, resolution, deskew,
 *                          working raster, orientation; negative on failure
 *   load_file_page         page batch_index + 1 of the page's image file into its bitmap; 0, -1
 *   selected_file_count    files in the image-file dialog's selection (0 above 100, after saying
 *                          so)
 *   selected_file_path     full path of the k-th selected file (empty past the count); its length
 *   page_deskew_now        straighten the current page and show it again; 0, -1 with a beep
 *                          without a current page
 *
 * The selection is the open dialog's multi-select form (shell_file_selection): one full path, or a
 * folder followed by file names, each zero-terminated, the whole ended by an empty string.
 * Main thread only; ready_flag is 0 while acquire_page runs.
 */
#ifndef QUILLORA_APP_DOCUMENT_PAGE_ACQUISITION_H
#define QUILLORA_APP_DOCUMENT_PAGE_ACQUISITION_H

#include <stddef.h>
#include <stdint.h>

#include "platform/win32/platform_window.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct AcquisitionState {
  int32_t batch_index;
  int32_t batch_size;
  int32_t feeder_on;
} AcquisitionState;


enum {
  SELECTED_FILES_MAX = 100,
  TEXT_TOO_MANY_FILES = 5120 + 16,   /* "No more than %i files can be selected" */
  TEXT_NOT_AN_IMAGE_FILE = 5120 + 37 /* "File %s is not a valid image file" */
};

int pages_add(const char *file_name);
int pages_add_damaged(void);
int acquire_page(PlatformWindow *main_window);
int load_file_page(void);
int selected_file_count(void);
int selected_file_path(char *out, size_t capacity, int k);
int page_deskew_now(void);

#ifdef __cplusplus
}
#endif

#endif
