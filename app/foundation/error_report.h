/*
 * error_report.h: the program's error reporter.
 *
 * Every part of the system reports its failures as an ErrorTriple (module, severity, code): the
 * program's own modules, the engine through its error callback, the formatting library through
 * its error parameter. report_error turns a triple into a warning box with a localized text and
 * a detail line "\r\n    <module>:<severity>:<code>" in lower-case hexadecimal, and keeps the user
 * from being flooded:
 *  - report_level counts the specific messages shown since the last reset; while it is above
 *    the profile key "errpath" (default 0, read at every report, compared unsigned) nothing is
 *    shown. With errpath 0 the first specific message of a scan or recognition run is shown and
 *    every later one is held back until report_level_reset.
 *  - A known (module, code) pair shows its text (used as a format with the severity as its only
 *    argument) and raises the level by one, or leaves it unchanged for the rows that may repeat.
 *    Pairs that are ignored show nothing. Any other pair shows the generic text 0x1D00 and leaves
 *    the level unchanged.
 *  - Notices the program makes itself in the course of normal work (the report before each
 *    layout RTF page) are recorded, not shown: report_recorded_count and report_last_recorded.
 *
 *   report_error            the reporter; always 0
 *   report_level            the level; report_level_reset sets it to 0 (Scan command, zones
 *                           handed to the engine)
 *   report_error_cb         the error entry handed to the writers and the image file reader
 *   engine_report_error     the engine's ErrorCallback
 *   report_recorded_count, report_last_recorded
 */
#ifndef QUILLORA_APP_FOUNDATION_ERROR_REPORT_H
#define QUILLORA_APP_FOUNDATION_ERROR_REPORT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ErrorTriple {
  uint32_t module;
  uint32_t severity;
  uint32_t code;
} ErrorTriple;

#ifdef __cplusplus
static_assert(sizeof(ErrorTriple) == 12, "three 32-bit values");
#endif

/* Module numbers, severities and codes the program itself reports. */
enum {
  ERROR_SEVERITY_NOTICE = 0x10,   /* recorded in the course of normal work */
  ERROR_SEVERITY_ERROR = 0xC0,    /* the operation failed */
  ERROR_SEVERITY_MISSING = 0xC8,  /* a table the operation needs is missing */
  ERROR_MODULE_ENGINE = 0x1500,
  ERROR_MODULE_IMAGE_READER = 0x1300,
  ERROR_MODULE_WRITERS = 0x1400,
  ERROR_MODULE_HEADERS = 0x1900,
  ERROR_CODE_TABLE_MISSING = 0x73,
  ERROR_CHSET_MISSING = 0x3001,
  ERROR_LAYOUT_RTF_PAGE = 0x3002,
  ERROR_MEMORY_TARGET_READ = 0x3003,
  ERROR_PAGE_BITMAP = 0x3004,
  ERROR_TEXT_CONVERSION = 0x3004  /* the output's code page cannot be converted to (same text) */
};

int report_error(uint32_t module, uint32_t severity, uint32_t code);
uint32_t report_level(void);
void report_level_reset(void);
int report_error_cb(int module, int severity, int code);
int engine_report_error(int module, int severity, int code);
unsigned report_recorded_count(void);
int report_last_recorded(ErrorTriple *out);

#ifdef __cplusplus
}
#endif

#endif
