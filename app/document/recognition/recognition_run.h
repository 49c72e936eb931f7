/*
 * recognition_run.h: recognising the current page on the engine.
 *
 *   run_aborted            (app/foundation/run_state.h) set by Cancel, a refused resolution, a
 *                          cancelled output-file dialog; the shell's page loop stops when it is set
 *   document_state().result_block, .no_text_window (app/document/document_state.h)
 *                          the page's CodeStream block and whether no text window was found
 *   run_settings_take      take the run's copies of the settings' dictionary mode, output mode
 *                          and interactive-learning switch (run_settings_copy,
 *                          app/foundation/run_state.h) when the Recognize command starts; the
 *                          page recognition and the output read them during the run
 *   ocr_current_page       recognise the current page into result_block
 *   ocr_page               language, code table, options, zones, learned shapes, do_ocr; 0, -1
 *                          without a working raster
 *   zones_to_engine        hand the zone set's windows to the engine; their number, -1 without a
 *                          zone set
 *   check_resolution       non-zero to go on at this resolution, 0 to stop
 *   engine_query           5: learned-shapes file to load; 6: file to save them to; 11: whether
 *                          start-up has finished
 *   learned_shapes_temp_name   the dictionary path with ".<process id>.tm6" in place of its
 *                          file extension: the process's own name for the shapes it saves
 *   rename_learned_shapes  in new and append mode the process's ".tm6" file replaces the
 *                          dictionary, under the dictionary's lock
 *   ocr_progress_callback  the engine's ProgressCallback
 *   show_engine_message    a warning box with an interface text; nothing for group 0
 *
 * Main thread only; the engine calls ocr_progress_callback on this thread during do_ocr.
 */
#ifndef QUILLORA_APP_DOCUMENT_RECOGNITION_RECOGNITION_RUN_H
#define QUILLORA_APP_DOCUMENT_RECOGNITION_RECOGNITION_RUN_H

#include <stddef.h>
#include <stdint.h>

#include "app/foundation/run_state.h"
#include "platform/win32/global_mem.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct EngineSession EngineSession;

enum {
  ENGINE_QUERY_LOAD_SHAPES = 5,
  ENGINE_QUERY_SAVE_SHAPES = 6,
  ENGINE_QUERY_STARTUP_FINISHED = 11,
  DICTIONARY_NEW = 5569,
  DICTIONARY_APPEND = 5570,
  DICTIONARY_READ = 5571,
  RESULT_BLOCK_INITIAL_SIZE = 10,
  PROGRESS_SCALE = 180,
  TEXT_LYN_NOT_INITIALIZED = 6912 + 19,
  TEXT_OCR_IN_PROGRESS = 6912 + 32,
  TEXT_NO_WINDOWS_DEFINED = 5888 + 98,
  TEXT_RESOLUTION_MINIMUM = 5888 + 198,
  TEXT_RESOLUTION_RESCAN = 5888 + 199,
  RESOLUTION_DIALOG = 192,
  RESOLUTION_DIALOG_TEXT_ITEM = 1344,
  RESOLUTION_DIALOG_HELP_ITEM = 5491,
  RESOLUTION_HELP_TOPIC = 106
};

void run_settings_take(void);

void ocr_current_page(void);
int ocr_page(GlobalMem block);
int zones_to_engine(EngineSession *session);
int check_resolution(int32_t dpi);
int engine_query(int code, char *buffer, int size);
int learned_shapes_temp_name(const char *dictionary, char *out, size_t size);
int rename_learned_shapes(void);
int ocr_progress_callback(int phase, int done, int total);
void show_engine_message(unsigned group, unsigned number);

#ifdef __cplusplus
}
#endif

#endif
