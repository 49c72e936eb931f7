/*
 * page_selector.h: the strip of numbered page buttons along the main window's bottom edge.
 *
 * 52 buttons are made once: the previous arrow (350), the next arrow (352) and 50 page buttons
 * (1000 to 1049); page button k shows page first_shown_page + k. When the pages do not fit, or
 * there are more than 50, a window of consecutive pages follows the current page between the
 * two arrows.
 *
 *   create_page_selector   the strip as a child of the main window (once at start-up)
 *   destroy_page_selector
 *   layout_page_selector   place, show and hide the buttons for the page count, the current
 *                          page and the width; -1 without a selector or without height
 *   shell_state().first_shown_page
 *                          the page of button 1000 (app/shell/shell.h)
 *   page_selector_widget   the strip (NULL without one)
 *   page_selector_slots    how many buttons fit a client width, and whether the arrows show
 */
#ifndef QUILLORA_APP_SHELL_BARS_PAGE_SELECTOR_H
#define QUILLORA_APP_SHELL_BARS_PAGE_SELECTOR_H

#include "platform/win32/platform_window.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  SELPAGE_PREVIOUS = 350,
  SELPAGE_NEXT = 352,
  SELPAGE_FIRST_BUTTON = 1000,
  SELPAGE_BUTTONS = 50,
  SELPAGE_BUTTON_WIDTH = 20,
  SELPAGE_BUTTON_HEIGHT = 24,
  SELPAGE_PITCH = 22
};

void *create_page_selector(PlatformWindow *main_window);
void destroy_page_selector(void);
int layout_page_selector(void);

#ifdef __cplusplus
}

class QWidget;
namespace quillora::shell {
QWidget *page_selector_widget();
struct SelectorPlan {
  bool scrolling = false;
  int shown = 0;  // page buttons shown
  int first = 0;  // the new first shown page
};
// Steps 1 to 3 of the layout: pure, for a client width, page count, current page and the
// first page shown before.
SelectorPlan plan_page_selector(int client_width, int page_count, int current, int first);
}  // namespace quillora::shell
#endif

#endif
