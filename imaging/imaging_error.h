/*
 * imaging_error.h: how the shared imaging library reports its errors.
 *
 *   imaging_set_error_hook  install the process's error handler (NULL restores the silent default)
 *   imaging_error           report one (module, severity, code) triple through the handler
 *
 * The imaging library is linked into the engine and into the program, and each of them reports
 * errors its own way: the engine passes them to its error hook, the program to its error
 * reporter. Each installs its handler here once at start-up; until then reports are dropped.
 * The handler has the form of the engine's error callback and its answer is ignored.
 *
 * Every report of this library uses module IMAGING_MODULE (zones, page pipeline and layout) and
 * severity IMAGING_SEVERITY_ERROR, with the codes below.
 */
#ifndef QUILLORA_IMAGING_IMAGING_ERROR_H
#define QUILLORA_IMAGING_IMAGING_ERROR_H

#ifdef __cplusplus
extern "C" {
#endif

typedef int (*ImagingErrorHook)(int module, int severity, int code);

enum {
  IMAGING_MODULE = 0x1AA0,
  IMAGING_SEVERITY_ERROR = 0xC0,

  IMAGING_ERR_CLOSING = 9,       /* a component could not be finished */
  IMAGING_ERR_LINKING = 16,      /* the runs of a row could not be linked */
  IMAGING_ERR_POOL = 33,         /* a work pool could not be created */
  IMAGING_ERR_RECORD = 34,       /* a record could not be taken from a pool */
  IMAGING_ERR_MEMORY = 145,      /* work memory or a new image could not be allocated */
  IMAGING_ERR_GROWTH = 146       /* an image could not be grown */
};

/* Installs the handler for every later report of this copy of the library; NULL = silent. */
void imaging_set_error_hook(ImagingErrorHook hook);

/* The handler now installed (NULL when none). */
ImagingErrorHook imaging_error_hook(void);

/* Passes (module, severity, code) to the handler; answers the handler's answer, 0 without one. */
int imaging_error(int module, int severity, int code);

#ifdef __cplusplus
}
#endif

#endif
