/*
 * scan_acquisition.h: the scanner branch of page acquisition: one page from the scanner module
 * into the page bitmap or the working raster.
 *
 *   document_state().acquisition_state, .scan_source, .scan_module, .scan_image_type,
 *   .scan_dib_mode, .scan_dib                the batch of the current page addition and the
 *                                            scan in progress (app/document/document_state.h)
 *   scan_page            open the session and transfer one page: 1; 0 cancelled; -1 failure or
 *                        the silent end of a feeder batch; -2 module not loadable; -3 no scanner
 *                        configured; -4 input is not the scanner; -5 no session
 *   scan_set_parameters  the settings through the source's control operation
 *   scan_read_page       the transferred page into the current page: rows read, 0 for none
 *   scan_session_close   close the page and the session, forget the module of this scan
 *
 * The page filled is page_list's current page (its record already added by the caller).
 */
#ifndef QUILLORA_APP_DOCUMENT_SCAN_ACQUISITION_H
#define QUILLORA_APP_DOCUMENT_SCAN_ACQUISITION_H

#include <stdint.h>

#include "app/document/page_acquisition.h"
#include "imaging/image_source.h"
#include "platform/win32/global_mem.h"
#include "platform/win32/platform_window.h"

#ifdef __cplusplus
extern "C" {
#endif

/* CMD_SCANNER_SETTINGS: app/foundation/command_ids.h. */
enum {
  TEXT_NO_PAPER = 0x1763, /* "No paper in autofeeder" (5888 + 99) */
  INFO_SCAN_NO_SESSION = 8,
  INFO_SCAN_TRANSFER_ERROR = 9,
  INFO_SCAN_FEEDER_CANCELLED = 11
};

int32_t scan_page(PlatformWindow *owner);
void scan_set_parameters(ImageSource *source);
int32_t scan_read_page(void);
void scan_session_close(void);

#ifdef __cplusplus
}
#endif

#endif
