/*
 * page_document.h: the open document, a list of pages, and the page's temporary files.
 *
 *   PageRecord, PageList              one record per page; the process's one document is
 *                                     document_state().page_list (document_state.h), its
 *                                     working image document_state().working_raster
 *   ZONE_STATE_NONE, _FIND, _STORED   what to do with a page's zones when it is shown
 *   temp_name_image, temp_name_working, temp_name_layout
 *                                     the page's "cmp", "mlt" and "lyt" file names (index -1:
 *                                     the spare name used for exchanges); the name's length or -1
 *   page_list_append                  a new zeroed record at the end (the array grows by 5)
 *   document_clear                    empty the document; 0
 *   page_delete                       remove a page, its files renamed down with the later pages
 *   confirm_discard_document          the question before a document with results is replaced
 *   page_free_gdi_bitmap              drop a page's display bitmap
 *   page_set_results_flag, page_get_results_flag, page_mark_zones_edited, page_mark_zones_found
 *                                     accessors of the current page (nothing without one)
 *   page_is_grey_or_colour, colour_display_on, page_resolution, graphics_reduction,
 *   graphics_resolution               queries
 *   record_first_error                keep the first error code of an automation run
 *   document_bind_engine              the engine's set_param and session, bound at start-up (the
 *                                     code tables' allowed characters are sent through it too),
 *                                     and the page document's side of the zone set
 *                                     (zone_set_bind_document); tests bind NULL, NULL
 *   document_engine_set_param, document_engine_session
 *
 * Temporary files follow their page's index: page n's files are named with the unique number
 * n + 1 in the process's private temporary folder; deleting a page renames those of every later
 * page down by one. Main thread only.
 */
#ifndef QUILLORA_APP_DOCUMENT_PAGE_DOCUMENT_H
#define QUILLORA_APP_DOCUMENT_PAGE_DOCUMENT_H

#include <stdint.h>

#include "app/foundation/raster_buffer.h"
#include "platform/imaging/bitmap.h"
#include "platform/win32/platform_window.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { ZONE_STATE_NONE = 0, ZONE_STATE_FIND = 1, ZONE_STATE_STORED = 2 };

enum {
  PAGE_SOURCE_FILE_SIZE = 260,
  PAGE_LIST_GROWTH = 5,
  TEMP_NAME_CAPACITY = 260,
  COMMAND_NEW_DOCUMENT = 360,
  /* Reported (module 0x1500, severity 0xC0) when a page's temporary file cannot be renamed. */
  ERROR_PAGE_FILE_RENAME = 0x3010
};

typedef struct PageRecord {
  uint8_t has_results;          /* 1 after the page was recognised */
  int32_t zone_state;           /* ZONE_STATE_* */
  char source_file[PAGE_SOURCE_FILE_SIZE]; /* empty for a scanned page */
  int32_t page_in_file;         /* 1-based page in its file or batch; 0 for a single page */
  int32_t text_window_count;
  Bitmap bitmap;                /* the page as acquired; in memory while bitmap.allocated */
  void *display_bitmap;         /* the page view's bitmap; NULL when none */
  uint32_t image_saved;         /* 1 when bitmap is in the page's "cmp" file and that is current */
  uint32_t colour_class;        /* 0 bilevel, 1 grey, 3 colour */
  uint8_t deskewed;
  int32_t colour_smoothing;
  int32_t adjust_threshold;     /* -1 automatic, else 10 to 245 */
  int32_t despeckle_size;       /* 0 = off */
  int32_t rotation;             /* 0, 90, 180 or 270 */
  int32_t zones_found;
  int32_t requested_resolution; /* dots per inch handed to the engine */
  uint8_t camera_enlarged;
  uint8_t small_print_factor;   /* times the bitmap was enlarged for small print; 0 or 1 not */
  uint8_t forced_300_dpi;
} PageRecord;

typedef struct PageList {
  PageRecord *pages;     /* mem_alloc, zeroed */
  int32_t page_capacity; /* 5 after document_clear */
  int32_t page_count;
  int32_t current_page;  /* -1 when none */
} PageList;


int temp_name_image(char *buffer, int32_t page);
int temp_name_working(char *buffer, int32_t page);
int temp_name_layout(char *buffer, int32_t page);

/* Index of the new record, or -1 when memory is short. */
int32_t page_list_append(void);
int document_clear(void);
/* 0; -1 when a later page's file could not be renamed (reported; the records still move, and
 * the page's files that could not follow are removed so that no page takes another's image). */
int page_delete(int32_t page);
int confirm_discard_document(PlatformWindow *owner);
void page_free_gdi_bitmap(int32_t page);

void page_set_results_flag(RasterBuffer *raster, int flag);
int page_get_results_flag(RasterBuffer *raster);
void page_mark_zones_edited(void);
void page_mark_zones_found(void);

int page_is_grey_or_colour(void);
int colour_display_on(void);
int32_t page_resolution(RasterBuffer *raster);
int32_t graphics_reduction(void);
int32_t graphics_resolution(RasterBuffer *raster);

void record_first_error(int code);

typedef struct EngineSession EngineSession;
typedef int (*EngineSetParam)(EngineSession *session, int key, ...);
void document_bind_engine(EngineSetParam set_param, EngineSession *session);
EngineSetParam document_engine_set_param(void);
EngineSession *document_engine_session(void);

#ifdef __cplusplus
}
#endif

#endif
