/*
 * imaging_error.h: how the imaging library reports errors.
 *
 * The library does not know who hosts it. It reports (module, severity, code) through one hook,
 * which the engine points at its own error report and the program at its error reporter. Until
 * a hook is installed, reports are dropped.
 */
#ifndef QUILLORA_IMAGING_IMAGING_ERROR_H
#define QUILLORA_IMAGING_IMAGING_ERROR_H

#ifdef __cplusplus
extern "C" {
#endif

typedef int (*ImagingErrorHook)(int module, int severity, int code);

void imaging_set_error_hook(ImagingErrorHook hook);
int imaging_error(int module, int severity, int code);

#ifdef __cplusplus
}
#endif

#endif
