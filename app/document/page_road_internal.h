/*
 * page_road_internal.h: small helpers shared by the page road's modules (acquisition, analysis,
 * navigation, recognition run, page output). Private to app/document.
 *
 *   WaitCursor            the wait cursor for the life of the object
 *   page_record           page n's record, or NULL out of range
 *   current_page_record   the current page's record, or NULL without one
 *   refresh_main_window   title, recognition commands, menus, layout and repaint after a page
 *                         changed
 */
#ifndef QUILLORA_APP_DOCUMENT_PAGE_ROAD_INTERNAL_H
#define QUILLORA_APP_DOCUMENT_PAGE_ROAD_INTERNAL_H

#include "app/document/document_state.h"
#include "app/document/page_document.h"
#include "app/document/settings/profile_settings.h"
#include "app/foundation/shell_services.h"

namespace page_road {

struct WaitCursor {
  WaitCursor() { set_wait_cursor(1); }
  ~WaitCursor() { set_wait_cursor(0); }
  WaitCursor(const WaitCursor &) = delete;
  WaitCursor &operator=(const WaitCursor &) = delete;
};

inline PageRecord *page_record(int32_t n) {
  if (document_state().page_list.pages == nullptr || n < 0 || n >= document_state().page_list.page_count) return nullptr;
  return &document_state().page_list.pages[n];
}

inline PageRecord *current_page_record() { return page_record(document_state().page_list.current_page); }

inline void refresh_main_window() {
  update_main_title();
  update_ocr_commands(1);
  update_menu_from_settings();
  arrange_main_children();
  main_window_repaint();
}

}  // namespace page_road

#endif
