/*
 * layout_text_file.h: the layout text file (".wdw"): the windows of one page as text.
 *
 *   WDW ASCII <windows>
 *    <TEXT|QV|GRAPHIC|TABLE> <pairs> <order> [<parameter> ]
 *     <x> <y>                        one line per coordinate pair of the alternating form
 *
 * Lines are written with CR LF ends and read with either end.
 *
 *   wdw_write             write the current windows; 0, or -1 when the file cannot be written
 *                         completely (any previous file is then left as it was)
 *   read_layout_file      read a file into the zone set: 0; -1 not a layout text file (zone set
 *                         untouched); -3 cannot be opened; -4 the zone set could not be reset;
 *                         -5 no name (on -3 and -5 the zone set is reset to the defaults)
 *   parse_layout_text     read the window lines after the header; 0
 *   tokenize_layout_line  split a line into the requested fields (NULL outputs are not
 *                         requested); the number of fields taken. Text outputs must hold
 *                         LAYOUT_LINE_SIZE bytes; numbers saturate at the 32-bit range.
 *
 * File names are used as given (UTF-8).
 */
#ifndef QUILLORA_APP_DOCUMENT_ZONES_LAYOUT_TEXT_FILE_H
#define QUILLORA_APP_DOCUMENT_ZONES_LAYOUT_TEXT_FILE_H

#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Lines are read with room for 178 characters; a longer line is read as several. */
enum { LAYOUT_LINE_SIZE = 179 };

int32_t wdw_write(const char *file_name);
int32_t read_layout_file(const char *file_name);
int32_t parse_layout_text(FILE *file);
int32_t tokenize_layout_line(const char *line, char *keyword, int32_t *first, int32_t *second,
                             int32_t *third, int32_t *fourth, int32_t *fifth, char *extra);

#ifdef __cplusplus
}
#endif

#endif
