/*
 * document_state.h: the open document's state in one place, reached through document_state().
 *
 *   DocumentState     the process's one document:
 *     page_list            one record per page (PageList, app/document/page_document.h)
 *     working_raster       the current page's bilevel working image, or NULL
 *     zone_set             the current page's zone set (ZoneSet, app/document/zones/zone_set.h)
 *     acquisition_state    the batch of the current page addition (batch_index, batch_size,
 *                          feeder_on)
 *     scan_source, scan_module, scan_image_type, scan_dib_mode, scan_dib
 *                          the scan in progress (app/document/scan_acquisition.h)
 *     result_block         the page's CodeStream block (movable, made zeroed with 10 bytes when
 *                          none exists); handed to the output after each page, then NULL
 *     no_text_window       the last zones_to_engine found no text window
 *     output_text_block    the run's clipboard text block (made at the first page formatted,
 *                          freed after the last)
 *     output_is_temporary  the run's output file is removed after delivery
 *     any_text             some page of the run produced characters
 *   document_state    the one DocumentState of the process
 *
 * The page document, the page road, the zone set, the output and the shell all read and change
 * these; they reach them here rather than through variables of their own headers, so that who
 * holds the document's state is seen in one place. Start values: no pages and no current page
 * (current_page -1), no working image, no zone set block, a batch of one, no scan, no result.
 * Main thread only.
 */
#ifndef QUILLORA_APP_DOCUMENT_DOCUMENT_STATE_H
#define QUILLORA_APP_DOCUMENT_DOCUMENT_STATE_H

#include <stdint.h>

#include "app/document/page_acquisition.h"
#include "app/document/page_document.h"
#include "app/document/zones/zone_set.h"
#include "imaging/image_source.h"
#include "app/foundation/raster_buffer.h"
#include "platform/win32/global_mem.h"

/* The photographs found on a grey or colour page, filled black in the working raster made of it
 * (page_binarize.cpp note 8; the raster may be saved and loaded again): boxes in raster pixels,
 * right and bottom excluded. */
enum { DOCUMENT_PHOTOGRAPHS = 16 };
struct PhotographBoxes {
  int32_t page;          /* the page they were found on, or -1 */
  int32_t width, height; /* the size of its working raster */
  int32_t count;
  int32_t boxes[DOCUMENT_PHOTOGRAPHS][4]; /* left, top, right, bottom */
};

struct DocumentState {
  PageList page_list;
  RasterBuffer *working_raster;
  PhotographBoxes photographs;
  ZoneSet zone_set;

  AcquisitionState acquisition_state;
  ImageSource *scan_source;
  void *scan_module;
  int32_t scan_image_type;
  int32_t scan_dib_mode;
  GlobalMem scan_dib;

  GlobalMem result_block;
  int no_text_window;
  GlobalMem output_text_block;
  int output_is_temporary;
  int any_text;
};

DocumentState &document_state();

#endif
