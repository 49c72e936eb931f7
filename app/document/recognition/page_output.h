/*
 * page_output.h: the recognised page handed to the output driver, and the run's delivery.
 *
 *   document_state().output_text_block, .output_is_temporary, .any_text
 *                          the run's clipboard text, temporary output and whether any page had
 *                          characters (app/document/document_state.h)
 *   format_page_result     after each page of a run: the output file chosen at page 0, the page's
 *                          result block to the driver, delivery after the last page
 *   choose_output_file     ask for the output file when the run needs to
 *   handoff_output_name    a new file "ocr<5 digits><extension>" in the hand-off folder, created
 *                          exclusively; its length, or -1
 *   PageOutputDriver, page_output_set_driver
 *                          the driver's two entries (save_recognised_text, deliver_output); a
 *                          test puts its own in place, NULL restores the program's
 *
 * Main thread only.
 */
#ifndef QUILLORA_APP_DOCUMENT_RECOGNITION_PAGE_OUTPUT_H
#define QUILLORA_APP_DOCUMENT_RECOGNITION_PAGE_OUTPUT_H

#include <stddef.h>

#include "platform/win32/global_mem.h"
#include "platform/win32/platform_window.h"

#ifdef __cplusplus
extern "C" {
#endif

/* OUTPUT_MODE_NEW and OUTPUT_MODE_APPEND: app/output/output_run.h. */
enum {
  TEXT_NO_CHARACTERS = 6400 + 213,
  TEXT_NO_CHARACTERS_HINT = 6400 + 214,
  NO_CHARACTERS_TEXT_MAX = 300
};

typedef struct PageOutputDriver {
  int (*save_recognised_text)(GlobalMem code_stream, GlobalMem text_block);
  void (*deliver_output)(GlobalMem text_block);
} PageOutputDriver;

void format_page_result(PlatformWindow *owner);
void choose_output_file(void);
int handoff_output_name(char *out, size_t capacity, const char *extension);
void page_output_set_driver(const PageOutputDriver *driver);

#ifdef __cplusplus
}
#endif

#endif
