/*
 * image_file_filter.cpp: the image file filter and the accepted extensions.
 *
 *   build_image_file_filter, image_filter_group, is_accepted_image_file
 *
 * Notes
 *  1. The filter is formatted with '|' between its items; the last character of the formatted
 *     text is that separator, and every separator becomes a zero byte. A text that does not fit
 *     leaves the buffer empty, so that no extension is accepted rather than a cut list.
 *  2. A pattern is compared from its second character on (the text after "*"), without regard
 *     to ASCII case; the first match answers its place in its own group. The "All files"
 *     group's "*" names no extension, so it makes no other file an accepted image file.
 */
#include "app/shell/image_file_filter.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "app/foundation/texts.h"

namespace {

constexpr const char kImageFilterFormat[] =
    "%s|*.tif;*.tiff;*.bmp;*.pcx;*.jpg;*.jpeg;*.png;*.dcx;*.ras;*.img|TIFF (*.tif)|*.tif;*.tiff|"
    "Windows Bitmap (*.bmp)|*.bmp|Zsoft Paintbrush (*.pcx)|*.pcx|JPEG (*.jpg)|*.jpg;*.jpeg|"
    "PNG (*.png)|*.png|Multi-page PCX (*.dcx)|*.dcx|Sun raster (*.ras)|*.ras|GEM image (*.img)|*.img|"
    "All files (*)|*|";

}  // namespace

/* Note 1 */
extern "C" int build_image_file_filter(char *buffer, size_t capacity) {
  if (buffer == nullptr || capacity == 0) return 0;
  buffer[0] = '\0';
  char all[128];
  if (load_text(TEXT_ALL_IMAGE_FILES & 0xFF00u, TEXT_ALL_IMAGE_FILES & 0xFFu, all, sizeof all) ==
      nullptr) {
    snprintf(all, sizeof all, "All image files");
  }
  // The list needs one byte more than the text for its second terminating zero.
  int length = snprintf(buffer, capacity, kImageFilterFormat, all);
  if (length <= 0 || static_cast<size_t>(length) + 1 >= capacity) {
    buffer[0] = '\0';
    return 0;
  }
  const char separator = buffer[length - 1];
  for (int i = 0; i < length; ++i) {
    if (buffer[i] == separator) buffer[i] = '\0';
  }
  buffer[length] = '\0';
  return length;
}

extern "C" int image_filter_group(const char *list, int n, const char **description,
                                  const char **patterns) {
  if (list == nullptr || n < 0) return -1;
  const char *at = list;
  for (int group = 0; *at != '\0'; ++group) {
    const char *name = at;
    at += strlen(at) + 1;
    if (*at == '\0') return -1;  // a description without patterns ends the list
    const char *items = at;
    at += strlen(at) + 1;
    if (group == n) {
      if (description != nullptr) *description = name;
      if (patterns != nullptr) *patterns = items;
      return 0;
    }
  }
  return -1;
}

/* Note 2 */
extern "C" int is_accepted_image_file(const char *extension) {
  if (extension == nullptr || extension[0] == '\0') return 0;
  char list[IMAGE_FILTER_CAPACITY];
  if (build_image_file_filter(list, sizeof list) == 0) return 0;
  const char *patterns = nullptr;
  for (int group = 0; image_filter_group(list, group, nullptr, &patterns) == 0; ++group) {
    int place = 0;
    for (const char *p = patterns; *p != '\0';) {
      size_t length = strcspn(p, ";");
      ++place;
      if (length >= 2 && strlen(extension) == length - 1 &&
          strncasecmp(p + 1, extension, length - 1) == 0) {
        return place;
      }
      p += length;
      if (*p == ';') ++p;
    }
  }
  return 0;
}
