/*
 * page_dot_removal.cpp: removal of small specks from the current page.
 *
 *   despeckle_page
 */
#include "app/document/page_dot_removal.h"

#include "app/document/document_state.h"
#include "app/document/page_binarize.h"
#include "app/document/page_document.h"
#include "app/document/working_image.h"
#include "app/foundation/imageops/dot_removal.h"
#include "app/foundation/raster_buffer.h"
#include "app/document/page_analysis.h"
#include "app/foundation/shell_services.h"

// Binarises the current page, then erases specks directly in the rows of the working raster. A
// negative result from either step, or a missing raster, reloads the working image and hands back
// the first failure's code; a bad page index returns before anything is touched. On success
// zones_found is cleared before analyse_page runs, and that happens only in ZONE_STATE_FIND, so a
// page with stored zones is not analysed here.
extern "C" int despeckle_page(int32_t size, int32_t smoothing, int32_t threshold) {
  const int32_t n = document_state().page_list.current_page;
  if (n < 0 || n >= document_state().page_list.page_count) return -1;
  int result = page_binarize(n, smoothing, threshold);
  if (result >= 0) {
    result = document_state().working_raster == nullptr ? -1
                                       : despeckle_image(raster_row(document_state().working_raster, 0), raster_height(document_state().working_raster),
                                                         raster_width(document_state().working_raster), raster_stride(document_state().working_raster),
                                                         size);
  }
  if (result < 0) {
    load_working_image(n);
    return result;
  }
  PageRecord &page = document_state().page_list.pages[n];
  page.zones_found = 0;
  if (page.zone_state == ZONE_STATE_FIND) analyse_page(1, 0);
  return 0;
}
