/*
 * neighbours.h: what the settings ask of the page document, the zone set and the shell.
 *
 * Page document:
 *   document_page_count      number of pages of the open document
 *   document_current_page    index of the current page, -1 when there is none
 *   page_is_grey_or_colour   non-zero when the current page's image is in memory with more than
 *                            7 bits per pixel
 * Shell (menus of the main window, tool bar, product-information library): the calls of
 * app/foundation/shell_services.h, included here. info_library_call with INFO_SETTINGS_FILE: a
 * settings file is about to be read; data is a writable INFO_PATH_CHARS-byte buffer with its
 * path, and the file read is the one named there afterwards.
 */
#ifndef QUILLORA_APP_DOCUMENT_SETTINGS_NEIGHBOURS_H
#define QUILLORA_APP_DOCUMENT_SETTINGS_NEIGHBOURS_H

#include "app/foundation/shell_services.h"

#ifdef __cplusplus
extern "C" {
#endif

int document_page_count(void);
int document_current_page(void);
int page_is_grey_or_colour(void);

#ifdef __cplusplus
}
#endif

#endif
