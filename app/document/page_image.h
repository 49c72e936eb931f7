/*
 * page_image.h: writing the current page's working image as a bilevel image file.
 *
 *   save_page_image        write the working raster through the program's image file writer;
 *                          0, -1 when the file cannot be made or written (after the message
 *                          box), -2 when there is no working raster
 *   image_format_list      the program's list of bilevel image formats (resource RCDATA 131):
 *                          the entries that count and their number
 *   ImageFormatEntry       one entry: name text, extension, ImageFileFormat
 *
 * An ImageFileFormat holds the file type in its high byte and the compression in its low byte
 * (0x010B TIFF Group 4, 0x0101 TIFF PackBits, 0x0205 PCX ...); 0 stands for the settings'
 * image-file format. Main thread only.
 */
#ifndef QUILLORA_APP_DOCUMENT_PAGE_IMAGE_H
#define QUILLORA_APP_DOCUMENT_PAGE_IMAGE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  IMAGE_FORMAT_LIST_RESOURCE = 131,
  PAGE_IMAGE_NAME_MAX = 132, /* longest file name save_page_image accepts */
  PAGE_IMAGE_BUFFER = 2000
};

#pragma pack(push, 1)
typedef struct ImageFormatEntry {
  uint16_t name_text;  /* TextId */
  char extension[6];   /* ".tif", padded with zeros */
  uint16_t format;     /* ImageFileFormat */
} ImageFormatEntry;
#pragma pack(pop)

int save_page_image(const char *file_name, int format);
/* The entries that count (the list's count word), or NULL when the resource is missing. */
const ImageFormatEntry *image_format_list(int *count);

#ifdef __cplusplus
static_assert(sizeof(ImageFormatEntry) == 10, "10-byte records");
}
#endif

#endif
