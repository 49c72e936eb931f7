/*
 * page_navigation.cpp: storing the current page into its temporary files and showing another.
 *
 *   page_store, page_store_zones, page_show, page_restore_zones, free_work_buffers
 *
 * Notes
 *  1. A page's bitmap goes to its "cmp" file in the imaging library's lossless page format, at
 *     its own depth, so that a grey or colour page comes back with every pixel. When the file
 *     cannot be written the user is asked Retry or Cancel; after Cancel the bitmap stays in
 *     memory: the page's grey or colour image exists nowhere else (its "mlt" file is the
 *     bilevel working image only), and freeing it would lose it.
 *  2. The engine keeps the zones it found for the page that is current when another is shown
 *     only when that page still has them (zones_found); otherwise they are released with the
 *     zone set (key 104).
 */
#include "app/document/page_navigation.h"

#include <sys/stat.h>

#include "app/document/document_state.h"
#include "app/document/page_analysis.h"
#include "app/document/page_document.h"
#include "app/document/page_road_internal.h"
#include "app/document/settings/profile_settings.h"
#include "app/document/working_image.h"
#include "app/document/zones/layout_text_file.h"
#include "app/document/zones/zone_set.h"
#include "app/foundation/memory.h"
#include "app/foundation/message_box.h"
#include "app/foundation/shell_services.h"
#include "app/foundation/text_format.h"
#include "app/foundation/texts.h"

namespace {

using page_road::WaitCursor;
using page_road::page_record;

bool file_exists(const char *name) {
  struct stat st;
  return stat(name, &st) == 0 && S_ISREG(st.st_mode);
}

int32_t text_window_count() {
  const Layout *layout = current_layout();
  int32_t count = 0;
  for (int32_t i = 0; layout != nullptr && i < layout->window_count && i < LAYOUT_MAX_WINDOWS; ++i) {
    const LayoutWindow &w = layout->windows[i];
    if ((w.flags & WINDOW_SELECTED) != 0 || w.type >= LAYOUT_MAX_TYPES) continue;
    if ((document_state().zone_set.block->types[w.type].kind & TYPE_KIND_TEXT) != 0) ++count;
  }
  return count;
}

/* Note 1: true when the image is in its "cmp" file, false when the user gave up. */
bool save_page_bitmap(PageRecord &page, int32_t n) {
  char name[TEMP_NAME_CAPACITY];
  if (temp_name_image(name, n) < 0) return false;
  for (;;) {
    int32_t saved;
    {
      WaitCursor wait;
      saved = imaging_save(name, &page.bitmap, PAGE_IMAGE_FILE_FORMAT, 0);
    }
    if (saved == IMAGING_OK) return true;
    char format[200], text[512];
    if (load_text(TEXT_CANNOT_CREATE_TEMPORARY, 0, format, sizeof format) == nullptr) format[0] = '\0';
    format_text(text, sizeof text, format, name);
    if (message_box(nullptr, text, nullptr, MB_RETRYCANCEL | MB_ICONERROR) != IDRETRY) return false;
  }
}

}  // namespace

extern "C" {

int page_store(int32_t n) {
  PageRecord *page = page_record(n);
  if (page == nullptr) return 0;
  view_finish_pending();
  page->zones_found = 0;
  int result = 0;
  if (page->bitmap.allocated) {
    if (page->image_saved == 0) {
      if (save_page_bitmap(*page, n)) {
        page->image_saved = 1;
      } else {
        result = -1;  // note 1: the bitmap stays
      }
    }
    if (result == 0) bitmap_free_image(&page->bitmap);
  }
  page_free_gdi_bitmap(n);
  page_store_zones(n);
  return result;
}

int page_store_zones(int32_t n) {
  PageRecord *page = page_record(n);
  if (page == nullptr) return -1;
  view_finish_pending();
  page->text_window_count = text_window_count();
  if (page->zone_state != ZONE_STATE_STORED) return 0;
  const Layout *layout = current_layout();
  if (layout == nullptr || layout->window_count == 0) {
    page->zone_state = ZONE_STATE_NONE;
    return 0;
  }
  char name[TEMP_NAME_CAPACITY];
  if (temp_name_layout(name, n) < 0) return -1;
  return wdw_write(name) == 0 ? 0 : -1;
}

int page_show(int32_t n) {
  PageRecord *page = page_record(n);
  if (page == nullptr) return -1;
  char name[TEMP_NAME_CAPACITY];
  if (!page->bitmap.allocated && page->image_saved && temp_name_image(name, n) > 0 && file_exists(name)) {
    WaitCursor wait;
    if (image_load(name, &page->bitmap, 0, BITMAP_ORDER_TOP_DOWN, nullptr) != IMAGING_OK)
      bitmap_init(&page->bitmap);
  }
  load_working_image(n);
  // Note 2.
  const PageRecord *shown = page_record(document_state().page_list.current_page);
  if (shown != nullptr && shown->zones_found)
    reset_zones_keep_engine();
  else
    reset_zones();
  document_state().page_list.current_page = n;
  view_refresh_page_geometry();
  page_restore_zones(n);
  page_road::refresh_main_window();
  return 0;
}

void page_restore_zones(int32_t n) {
  const PageRecord *page = page_record(n);
  if (page == nullptr || document_state().working_raster == nullptr) return;
  switch (page->zone_state) {
    case ZONE_STATE_NONE:
      reset_zones();
      break;
    case ZONE_STATE_FIND:
      analyse_page(1, 0);
      break;
    case ZONE_STATE_STORED: {
      char name[TEMP_NAME_CAPACITY];
      if (temp_name_layout(name, n) > 0) read_layout_file(name);
      break;
    }
    default:
      break;
  }
}

int free_work_buffers(void) {
  if (document_state().working_raster != nullptr) raster_destroy(document_state().working_raster);
  document_state().working_raster = nullptr;
  free_zone_set();
  return 0;
}

}  // extern "C"
