/*
 * office_program.h: where the office program that stands in for Word, Excel and WordPad is,
 * and whether the run has a display to show it on.
 *
 *   office_program_path   the office program: $QUILLORA_SOFFICE when it is an absolute path
 *                         ("none": there is none), else the profile key "soffice" of the given
 *                         section when absolute, else "soffice" in an absolute entry of PATH.
 *                         Only an executable regular file counts. Answers the length written,
 *                         or -1 when there is none (or it does not fit).
 *   platform_headless     1 when the run has no display: QT_QPA_PLATFORM is "offscreen" or
 *                         "minimal", or it is unset and neither DISPLAY nor WAYLAND_DISPLAY is
 *                         set; else 0
 */
#ifndef QUILLORA_PLATFORM_OFFICE_OFFICE_PROGRAM_H
#define QUILLORA_PLATFORM_OFFICE_OFFICE_PROGRAM_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

int office_program_path(const char *profile_section, char *out, size_t capacity);
int platform_headless(void);

#ifdef __cplusplus
}
#endif

#endif
