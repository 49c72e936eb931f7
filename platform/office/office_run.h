/*
 * office_run.h: starting the office program that stands in for Word, Excel and WordPad.
 *
 * Every start passes an argument vector straight to the program (no shell reads a file name).
 *
 *   office_start_detached   start the program on its own (it outlives the call and is never a
 *                           child left to reap); 0, or -1 when it could not be started
 *   office_convert          run the program headless to convert a file: "--convert-to" with
 *                           the filter, into out_folder, with its own user profile (so that the
 *                           user's running office program is not used and the file does not
 *                           join its recent list); waits at most timeout_seconds (then the
 *                           program is killed). Answers the path of the converted file (the
 *                           input's base name with the filter's extension) in out, or -1
 *   office_open_writer, office_open_calc_text
 *                           the two ways the output is shown: a file in the word processor, a
 *                           tab-delimited UTF-8 file in the spreadsheet
 */
#ifndef QUILLORA_PLATFORM_OFFICE_OFFICE_RUN_H
#define QUILLORA_PLATFORM_OFFICE_OFFICE_RUN_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

int office_start_detached(const char *program, const char *const *arguments);
int office_convert(const char *program, const char *input, const char *filter, const char *extension,
                   const char *out_folder, const char *profile_folder, int timeout_seconds, char *out,
                   size_t capacity);
int office_open_writer(const char *program, const char *file);
int office_open_calc_text(const char *program, const char *file);

#ifdef __cplusplus
}
#endif

#endif
