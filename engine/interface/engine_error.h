/*
 * engine_error.h: the engine's error report.
 *
 * Every failure inside the engine is reported as (module, severity, code) through engine_error,
 * which hands it to the current handler: the host's error callback when lyn7_init got one,
 * otherwise the default error box. Callers ignore the handler's answer and return their own
 * failure value (-1 or NULL); each level reports its own code after the level below failed.
 */
#ifndef QUILLORA_ENGINE_INTERFACE_ENGINE_ERROR_H
#define QUILLORA_ENGINE_INTERFACE_ENGINE_ERROR_H

#include <stddef.h>

#include "engine/interface/lyn832.h"

#ifdef __cplusplus
extern "C" {
#endif

enum EngineModule {
  MOD_POSTPROC = 0x1000,      /* post-processor */
  MOD_HOST = 0x1500,          /* interface and host services */
  MOD_SESSION = 0x1800,       /* session, parameters and drivers */
  MOD_SHAPES = 0x1A00,        /* shape base and line recognition */
  MOD_SHAPE_RECORDS = 0x1A31, /* shape records */
  MOD_OCRDATA = 0x1A40,       /* recognition data and classifier */
  MOD_SPLIT = 0x1A50,         /* shape-based splitting */
  MOD_ZONES = 0x1AA0          /* zones, page pipeline and layout */
};

enum { SEV_ERROR = 0xC0 };

int engine_error(int module, int severity, int code);
int default_error_box(int module, int severity, int code);

/* The handler that engine_error calls; NULL restores the default error box. */
void engine_set_error_handler(ErrorCallback handler);
ErrorCallback engine_error_handler(void);

/* The default box's text: "us:<module> sev:<severity> code:<code>" in lower-case hexadecimal. */
void engine_error_text(char *buffer, size_t size, int module, int severity, int code);

#ifdef __cplusplus
}
#endif

#endif
