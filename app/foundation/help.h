/*
 * help.h: the program's help pages.
 *
 * The help is a folder of HTML pages in the program folder, "<short name>.help/", where the short
 * name is set at start-up (text 0x1745 cut to 8 characters, else the first 9 characters of the
 * program caption). Topic codes choose the page: 100 html/Upgrade.htm, 102 html/Support.htm,
 * 103 html/VELA.htm, 104 html/AdjustIm.htm (image adjustment), 106 html/lowres.htm, every other
 * code (101 among them) index.htm. The page is opened by the program named in QUILLORA_OPENER
 * (an absolute path; "none" for no viewer), else by xdg-open found in an absolute folder of PATH;
 * the viewer is started with the page as its only argument, never through a shell, in the
 * program folder, and is not waited for.
 *
 *   show_help            open a topic; 42 when the viewer was started, 2 when the page does not
 *                        exist, 31 when no viewer can be started
 *   set_help_base_name   the short name (start-up)
 *   help_base_name       the short name in use
 *   help_page_path       the page of a topic (no check that it exists); its length, or -1
 *   open_with_viewer     start the viewer with one argument (a page, a file or an address);
 *                        42 when it was started, 31 when no viewer can be started
 */
#ifndef QUILLORA_APP_FOUNDATION_HELP_H
#define QUILLORA_APP_FOUNDATION_HELP_H

#include <stddef.h>

#include "platform/win32/platform_window.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { HELP_STARTED = 42, HELP_NO_PAGE = 2, HELP_NO_VIEWER = 31 };

int show_help(PlatformWindow *owner, int topic);
void set_help_base_name(const char *name);
const char *help_base_name(void);
int help_page_path(int topic, char *out, size_t capacity);
int open_with_viewer(const char *target);

#ifdef __cplusplus
}
#endif

#endif
