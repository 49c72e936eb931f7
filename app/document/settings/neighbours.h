/*
 * neighbours.h: what the settings ask of the page document, the zone set and the shell.
 *
 * Page document:
 *   document_page_count      number of pages of the open document
 *   document_current_page    index of the current page, -1 when there is none
 *   page_is_grey_or_colour   non-zero when the current page's image is in memory with more than
 *                            7 bits per pixel
 * Shell (menus of the main window, tool bar, product-information library):
 *   main_menu                the main window's menu (NULL without one)
 *   menu_check               set a command's check mark
 *   menu_enable              grey (disabled != 0) or enable a command
 *   menu_set_text            relabel a command
 *   menu_bar_redraw          redraw the menu bar after a relabelling
 *   toolbar_update           refresh the tool bar's buttons from the settings
 *   info_library_call        notification to the product-information library (7: a settings
 *                            file is about to be read; data is a writable 140-byte buffer with
 *                            its path, and the file read is the one named there afterwards);
 *                            the library's answer, -1 without one
 */
#ifndef QUILLORA_APP_DOCUMENT_SETTINGS_NEIGHBOURS_H
#define QUILLORA_APP_DOCUMENT_SETTINGS_NEIGHBOURS_H

#ifdef __cplusplus
extern "C" {
#endif

int document_page_count(void);
int document_current_page(void);
int page_is_grey_or_colour(void);

typedef struct MainMenu MainMenu;
MainMenu *main_menu(void);
void menu_check(MainMenu *menu, int command, int checked);
void menu_enable(MainMenu *menu, int command, int disabled);
void menu_set_text(MainMenu *menu, int command, const char *text);
void menu_bar_redraw(void);
void toolbar_update(void);

enum { INFO_SETTINGS_FILE = 7, INFO_PATH_CHARS = 140 };
int info_library_call(int code, void *data);

#ifdef __cplusplus
}
#endif

#endif
