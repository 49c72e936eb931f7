/*
 * page_view.h: the page view, the main window's child that shows the current page with its
 * zones, and the routing of the main window's commands through it.
 *
 *   PageViewWidget           class "ppc": a scrolled client area painted by paint_page_view
 *   page_view_widget         the view (NULL while there is none)
 *   current_page_view        the view as the zone set's PageView handle (NULL without one)
 *   page_view_exists
 *   view_refresh_page_geometry   take the current page's geometry and show it (creates the
 *                            view under the main window when there is none)
 *   view_open_page           open the page in the view: tool, zoom 'w', display switches,
 *                            menu marks; 0
 *   view_destroy_windows     destroy the view
 *   view_invalidate          repaint the whole client area
 *   view_measure_client      client size and aspect value from the view
 *   set_page_view_aspect     the aspect value to use instead of the screen's (0: the screen's)
 *   page_view_zoom           switch the zoom mode and scroll to the top left
 *   page_view_scroll_to_view scroll so that the client area starts at a view position
 *   page_view_command        the view's routing of a command; answers as the dispatcher does
 *   page_view_popup_at_cursor    the view's pop-up menu at the mouse position
 *   page_view_message_box    a message box over the view (kind 2 OK/Cancel); 1 when OK
 *   page_view_capture_mouse, page_view_invalidate, page_view_background
 *   page_view_grab           the view's client area as last painted (for tests and printing)
 */
#ifndef QUILLORA_APP_SHELL_VIEW_PAGE_VIEW_H
#define QUILLORA_APP_SHELL_VIEW_PAGE_VIEW_H

#include <stdint.h>

#include "app/document/zones/page_view_services.h"
#include "platform/win32/platform_window.h"

#ifdef __cplusplus
extern "C" {
#endif

void view_refresh_page_geometry(void);
int view_open_page(PlatformWindow *parent, const char *layout_name);
void view_destroy_windows(void);
void view_invalidate(void);
void view_measure_client(void);
void set_page_view_aspect(int aspect);
int page_view_exists(void);
intptr_t page_view_command(int command, intptr_t lparam);
void page_view_popup_at_cursor(void);

#ifdef __cplusplus
}

#include <QImage>
#include <QRgb>

class QWidget;
namespace quillora::shell {
QWidget *page_view_widget();
PageView *current_page_view();
void page_view_zoom(char mode);
void page_view_scroll_to_view(int32_t x, int32_t y);
int page_view_message_box(int kind, const char *text, const char *caption);
void page_view_capture_mouse(bool on);
void page_view_invalidate();
QRgb page_view_background();
QImage page_view_grab();
}  // namespace quillora::shell
#endif

#endif
