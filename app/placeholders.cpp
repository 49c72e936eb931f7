/*
 * placeholders.cpp: the answers of the parts not built yet (see placeholders.h).
 */
#include "app/placeholders.h"

extern "C" {

int automation_busy = 0;
int dpe_error_code = 0;

void dpe_set_phase(int) {}
void show_status_text(const char *) {}
void set_wait_cursor(int) {}
void display_bitmap_delete(void *) {}
int settings_graphics_format(void) { return 0x0101; }
int settings_colour_display_off(void) { return 0; }

int progress(int, intptr_t) { return 0; }
int analyse_page(int, int) { return 0; }

}  // extern "C"
