/*
 * image_file_filter.h: the image file types the program opens, as the open dialog's filter and
 * as the test of a dropped file's extension.
 *
 *   build_image_file_filter  the filter in list form: description, then its patterns, for each
 *                            group, every item ended by a zero byte and the list by a second
 *                            zero; "All image files" (text 0x1413) names the first group. The
 *                            length of the list without its final zero, or 0 (an empty buffer)
 *                            when it does not fit the capacity
 *   image_filter_group       one group of a built list: description and patterns, or -1 past
 *                            the end
 *   is_accepted_image_file   an extension with its leading full stop, any letter case: 0 when
 *                            not accepted, else the place (1 to 6) of its pattern in the first
 *                            group: ".tif" 1, ".tiff" 2, ".bmp" 3, ".pcx" 4, ".jpg" 5, ".jpeg" 6
 */
#ifndef QUILLORA_APP_SHELL_IMAGE_FILE_FILTER_H
#define QUILLORA_APP_SHELL_IMAGE_FILE_FILTER_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { IMAGE_FILTER_CAPACITY = 512, TEXT_ALL_IMAGE_FILES = 0x1413 };

int build_image_file_filter(char *buffer, size_t capacity);
/* The n-th group (from 0) of a list built above: its description and its patterns joined by
 * ";". 0, or -1 when there is no such group. */
int image_filter_group(const char *list, int n, const char **description, const char **patterns);
int is_accepted_image_file(const char *extension);

#ifdef __cplusplus
}
#endif

#endif
