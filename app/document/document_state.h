/*
 * document_state.h: the open document's state in one place, reached through document_state().
 *
 *   DocumentState     the process's one document:
 *     page_list            one record per page (PageList, app/document/page_document.h)
 *     working_raster       the current page's bilevel working image, or NULL
 *     zone_set             the current page's zone set (ZoneSet, app/document/zones/zone_set.h)
 *     acquisition_state    the batch of the current page addition
 *   document_state    the one DocumentState of the process
 *
 * The page document, the page road, the zone set, the output and the shell all read and change
 * these; they reach them here rather than through variables of their own headers, so that who
 * holds the document's state is seen in one place. Start values: no pages and no current page
 * (current_page -1), no working image, no zone set block, a batch of one. Main thread only.
 */
#ifndef QUILLORA_APP_DOCUMENT_DOCUMENT_STATE_H
#define QUILLORA_APP_DOCUMENT_DOCUMENT_STATE_H

#include "app/document/page_acquisition.h"
#include "app/document/page_document.h"
#include "app/document/zones/zone_set.h"
#include "app/foundation/raster_buffer.h"

struct DocumentState {
  PageList page_list;
  RasterBuffer *working_raster;
  ZoneSet zone_set;
  AcquisitionState acquisition_state;
};

DocumentState &document_state();

#endif
