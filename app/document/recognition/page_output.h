/*
 * page_output.h: the recognised page handed to the output driver, and the run's delivery.
 *
 * The output layer sits above the page document and is not linked by it: it installs the table of
 * what the page road asks of it (page_output_install_services) at start-up. Without a table (tests
 * and tools of the lower layers) a page is not written: its result block is freed, and nothing
 * is copied, made or delivered. The run's state and the table are kept in
 * page_output_services.cpp, the rest in page_output.cpp.
 *
 *   OutputRunState, output_run_state
 *                          the output run's state, set by the page road at the first page, used
 *                          by the driver, the writers and delivery (app/output/output_run.h):
 *                          run_output_code, output_mode, output_file_name, writer_file_name,
 *                          run_char_total
 *   document_state().output_text_block, .output_is_temporary, .any_text
 *                          the run's clipboard text, temporary output and whether any page had
 *                          characters (app/document/document_state.h)
 *   format_page_result     after each page of a run: the output file chosen at page 0, the page's
 *                          result block to the driver, delivery after the last page
 *   choose_output_file     ask for the output file when the run needs to
 *   handoff_output_name    a new file "ocr<5 digits><extension>" in the hand-off folder, created
 *                          exclusively; its length, or -1
 *   PageOutputServices, page_output_install_services, page_output_services
 *                          the output's entries: save_recognised_text (one page to the run's
 *                          output; takes over the code stream), deliver_output (after the last
 *                          page), copy_output_file (an output to append to, into the run's file:
 *                          0 or -1 with errno), run_begin / run_failed / note_run_failure (the
 *                          run's failure mark), text_block_new (the run's clipboard text block);
 *                          install copies a table (NULL removes it); services: the table in use
 *                          or NULL
 *
 * Main thread only.
 */
#ifndef QUILLORA_APP_DOCUMENT_RECOGNITION_PAGE_OUTPUT_H
#define QUILLORA_APP_DOCUMENT_RECOGNITION_PAGE_OUTPUT_H

#include <stddef.h>
#include <stdint.h>

#include "app/foundation/output_code_kinds.h"

#include "platform/win32/global_mem.h"
#include "platform/win32/platform_window.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  TEXT_NO_CHARACTERS = 6400 + 213,
  TEXT_NO_CHARACTERS_HINT = 6400 + 214,
  NO_CHARACTERS_TEXT_MAX = 300
};

/* The output run's state, one member per entry of the index of app/output/output_run.h. */
typedef struct OutputRunState {
  int32_t run_output_code;
  int32_t output_mode;
  char output_file_name[OUTPUT_FILE_NAME_SIZE];
  char writer_file_name[OUTPUT_FILE_NAME_SIZE];
  int32_t run_char_total;
} OutputRunState;

typedef struct PageOutputServices {
  int (*save_recognised_text)(GlobalMem code_stream, GlobalMem text_block);
  void (*deliver_output)(GlobalMem text_block);
  int (*copy_output_file)(const char *from, const char *to);
  void (*run_begin)(void);
  int (*run_failed)(void);
  void (*note_run_failure)(void);
  GlobalMem (*text_block_new)(uint32_t capacity);
} PageOutputServices;

void format_page_result(PlatformWindow *owner);
void choose_output_file(void);
int handoff_output_name(char *out, size_t capacity, const char *extension);
void page_output_install_services(const PageOutputServices *services);
const PageOutputServices *page_output_services(void);

#ifdef __cplusplus
}
OutputRunState &output_run_state();
#endif

#endif
