/*
 * layout_file_output.h: writing a layout file so that it is either complete or not there.
 *
 *   layout_output_open     open a new temporary file in the folder of the file name; NULL when
 *                          it cannot be created (a missing folder, no permission)
 *   layout_output_write    write bytes, remembering a failure; 0 or -1
 *   layout_output_commit   flush, sync and close, then rename the temporary file over the file
 *                          name; 0, or -1 with the temporary file removed and any previous file
 *                          left as it was
 *   layout_output_abandon  close and remove the temporary file
 *
 * A write failure (a full disk) is remembered, so that the commit fails however the writers
 * went on.
 */
#ifndef QUILLORA_APP_DOCUMENT_ZONES_LAYOUT_FILE_OUTPUT_H
#define QUILLORA_APP_DOCUMENT_ZONES_LAYOUT_FILE_OUTPUT_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct LayoutOutput LayoutOutput;

LayoutOutput *layout_output_open(const char *file_name);
int32_t layout_output_write(LayoutOutput *out, const void *data, size_t size);
int32_t layout_output_commit(LayoutOutput *out);
void layout_output_abandon(LayoutOutput *out);

#ifdef __cplusplus
}
#endif

#endif
