/*
 * scanner_binding.h: the program's side of a scanner module (a ".d32" shared object of the
 * program folder): loading, binding its entry points by name, device selection and sessions.
 *
 *   scanner_module_load          load a module by name and select a device; the handle or NULL
 *   scanner_module_unload        end any session and unload
 *   scanner_query_name           select a device and answer its name
 *   scanner_session_open         an ImageSource bound by the module's lib_settwain, or NULL
 *   scanner_session_close        end the session unless the module keeps it between pages
 *   scanner_selected             the settings' input is a scanner (and the module not "NOSC...")
 *   scanner_process_msg          offer a message of the main loop to the module
 *   scanner_check_pending        warn and answer 1 while pages are pending in the scanner
 *   scanner_must_invalidate, scanner_supports_invert, scanner_model, scanner_imposes_feeder,
 *   scanner_current_device, scanner_colour_smoothing
 *                                the module's queries, with fixed answers when one is missing
 *   scanner_module_noop          a handle obtained for one dialog is dropped: nothing happens
 *   scanner_entry                the address of a named entry of the loaded module, or NULL
 *   scanner_text                 a program text by number ("" when missing)
 *   scanner_module_loaded, scanner_loaded_name, scanner_loaded_device, scanner_session_current
 *
 * Modules load only from the program folder by absolute path; a name holding "/" or ".." is
 * refused, and a module that lacks one of lib_settwain, lib_mfree, lib_getname and lib_getposs is
 * unloaded at once and counts as not loadable. Main thread only.
 */
#ifndef QUILLORA_APP_DOCUMENT_SCANNER_BINDING_H
#define QUILLORA_APP_DOCUMENT_SCANNER_BINDING_H

#include <stdint.h>

#include "imaging/image_source.h"
#include "platform/win32/platform_window.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  SCANNER_MODULE_NAME_CHARS = 11,
  TEXT_SCANNER_NO_INFORMATION = 0x1761, /* "Can not get information from scanner" (5888 + 97) */
  TEXT_SCANNER_PENDING = 0x1984         /* "Please stop scanning process ..." (6400 + 132) */
};

void *scanner_module_load(const char *name, int32_t device, PlatformWindow *window);
void scanner_module_unload(void);
const char *scanner_query_name(void *module, int32_t device);
ImageSource *scanner_session_open(void *module, PlatformWindow *owner);
void scanner_session_close(void *module, ImageSource *source);
int scanner_selected(void);
int scanner_process_msg(PlatformMsg *message, PlatformWindow *main_window);
int scanner_check_pending(void);
int32_t scanner_must_invalidate(void);
int32_t scanner_supports_invert(int32_t *value);
int32_t scanner_model(void);
int32_t scanner_imposes_feeder(void);
int32_t scanner_current_device(void);
int32_t scanner_colour_smoothing(void);
void scanner_module_noop(void *module);
void *scanner_entry(const char *name);

/* A text of the program's table by its packed number; "" when the table has none. */
const char *scanner_text(unsigned id, char *buffer, int capacity);

void *scanner_module_loaded(void);
const char *scanner_loaded_name(void);
int32_t scanner_loaded_device(void);
ImageSource *scanner_session_current(void);

#ifdef __cplusplus
}
#endif

#endif
