/*
 * output_delivery.h: hands a finished run's output to where the user wanted it.
 *
 *   deliver_output   after the last page: the clipboard kinds onto the clipboard (text and
 *                    locale), the send-to destinations to the office clients, a run of several
 *                    pages from its temporary file onto the destination (through a temporary
 *                    file in the destination's folder renamed over it), the destination to the
 *                    status file, then "%i characters in %s" unless the run is unattended
 *   start_wordpad    show a file in the WordPad stand-in; "Unable to load WORDPAD" on failure
 *   show_info_box    a box over the focus window, program caption, OK
 *   copy_output_file the copy of step 7 (a temporary file beside the destination, renamed over
 *                    it); 0, or -1 with errno saying why (the destination is left as it was)
 */
#ifndef QUILLORA_APP_OUTPUT_OUTPUT_DELIVERY_H
#define QUILLORA_APP_OUTPUT_OUTPUT_DELIVERY_H

#include "platform/win32/global_mem.h"

#ifdef __cplusplus
extern "C" {
#endif

void deliver_output(GlobalMem text_block);
void start_wordpad(const char *file, unsigned name);
void show_info_box(const char *text);
int copy_output_file(const char *from, const char *to);

#ifdef __cplusplus
}
#endif

#endif
