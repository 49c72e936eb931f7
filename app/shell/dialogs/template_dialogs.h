/*
 * template_dialogs.h: the interface layer's hook table for the foundation (ui_services.h): the
 * dialogs run by template number, their item texts, and window placement.
 *
 *   install_interface_hooks   installs the table (interactive runs only; batch runs keep none)
 *   run_template_dialog       dialogs 127 and 192; -1 for another template or without a display
 *   set_template_item_text    item 0 is the caption
 *   template_window_geometry, move_template_window
 */
#ifndef QUILLORA_APP_SHELL_DIALOGS_TEMPLATE_DIALOGS_H
#define QUILLORA_APP_SHELL_DIALOGS_TEMPLATE_DIALOGS_H

#include <stdint.h>

#include "app/foundation/ui_services.h"

namespace quillora::shell {

void install_interface_hooks();
intptr_t run_template_dialog(void *instance, int template_id, PlatformWindow *owner, DialogProc proc,
                             intptr_t init, int right_to_left);
void set_template_item_text(void *dialog, int item, const char *text);
int template_window_geometry(PlatformWindow *window, PlaceWindowGeometry *geometry);
void move_template_window(PlatformWindow *window, int x, int y);

}  // namespace quillora::shell

#endif
