/*
 * format_library.h: the formatting library's page path: the RTF layouts, Word, WordPerfect,
 * Lotus, HTML and PDF outputs of a recognised page, written by libfermata.so.
 *
 *   format_page_with_library   one page through the library (loaded from the program folder for
 *                              the page and unloaded after it): the page's character count; 0
 *                              when the library or an entry point is missing (after the
 *                              messages) or when the library's write failed (after its report)
 *   format_layout_flags        the layout option word of an output code (merge lines, WordPerfect
 *                              and Lotus hints, PDF thumbnails and bookmarks)
 *   format_progress            the progress callback of the library: (1, total) sets the range,
 *                              every call the position; 0
 *   format_answer_one          the callback that answers 1
 *   format_library_check       start-up: the library loads and has Format_FmtmsmCheck (never
 *                              called); 0, or -1 after the message "Can not load libfermata.so"
 *   format_library_set_folder  the folder the library is loaded from (absolute); NULL restores
 *                              the program folder
 *   addon_format_with_library  an Arabic page's window table (the Arabic add-on's result block)
 *                              through the library: the library's write answer, 0 when it
 *                              cannot be used; the entries' texts are freed, the block stays the
 *                              caller's
 *
 * The library is loaded by its absolute path only. Main thread only.
 */
#ifndef QUILLORA_APP_OUTPUT_FORMAT_LIBRARY_H
#define QUILLORA_APP_OUTPUT_FORMAT_LIBRARY_H

#include <stdint.h>

#include "platform/win32/global_mem.h"

#ifdef __cplusplus
extern "C" {
#endif

#define FORMAT_LIBRARY_FILE "libfermata.so"

int format_page_with_library(GlobalMem code_stream, int target_kind, int append);
int format_layout_flags(int32_t code);
int format_progress(int done, int total);
int format_answer_one(void);
int format_library_check(void);
void format_library_set_folder(const char *folder);
int addon_format_with_library(GlobalMem result_block, int32_t code, int append_allowed);

#ifdef __cplusplus
}
#endif

#endif
