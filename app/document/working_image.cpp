/*
 * working_image.cpp: the "mlt" working-image files and the page-bitmap loader.
 *
 *   save_working_image, load_working_image, image_load, load_image_with_status
 *
 * Notes
 *  1. The working raster is rebuilt from the "mlt" file through the program's own image file
 *     reader (an image-file ImageSource), one row per call; a call that delivers less than a row
 *     ends the reading and the raster keeps the rows read.
 *  2. image_load's normalisation: a 1-bit image whose palette rises from black (entry 0 black)
 *     gets its two entries exchanged and every pixel inverted: it looks the same, but bit value
 *     1 is black, as the rest of the program expects. 1-bit images with black at entry 1, 8-bit
 *     rising grey ramps and 24-bit images are kept; anything else is loaded again at 24 bits.
 */
#include "app/document/working_image.h"

#include <utility>

#include "app/document/document_state.h"
#include "app/document/page_document.h"
#include "app/document/page_image.h"
#include "app/foundation/imagefiles/image_reader.h"
#include "app/foundation/memory.h"
#include "app/foundation/progress.h"
#include "app/foundation/run_state.h"
#include "app/foundation/shell_services.h"
#include "app/foundation/text_format.h"
#include "app/foundation/texts.h"

namespace {

constexpr unsigned TEXT_LOADING = 5120 + 33;
constexpr uint32_t IMAGE_FILE_SOURCE_FLAGS = 0x1001;

struct WaitCursor {
  WaitCursor() { set_wait_cursor(1); }
  ~WaitCursor() { set_wait_cursor(0); }
};

}  // namespace

extern "C" {

int save_working_image(void) {
  if (document_state().page_list.current_page < 0 || document_state().page_list.current_page >= document_state().page_list.page_count) return -2;
  char name[TEMP_NAME_CAPACITY];
  if (temp_name_working(name, document_state().page_list.current_page) < 0) return -1;
  return save_page_image(name, WORKING_IMAGE_FORMAT);
}

int load_working_image(int32_t n) {
  if (n < 0 || n >= document_state().page_list.page_count) return -1;
  char name[TEMP_NAME_CAPACITY];
  if (temp_name_working(name, n) < 0) return -2;
  WaitCursor wait;
  ImageSource *source = image_file_create(name, 0, IMAGE_FILE_SOURCE_FLAGS);
  if (source == nullptr) return -3;
  if (source->ops->open(source, nullptr) < 0) {
    image_file_destroy(source);
    return -2;
  }
  const ImageSourceInfo *info = source->info;
  auto *row = static_cast<uint8_t *>(mem_alloc(static_cast<size_t>(info->bytes_per_row) + 4));
  if (document_state().working_raster != nullptr) raster_destroy(document_state().working_raster);
  document_state().working_raster = row != nullptr ? raster_create(info->resolution, info->width, info->height,
                                                  info->bytes_per_row)
                                  : nullptr;
  if (document_state().working_raster == nullptr) {
    if (row != nullptr) mem_free(row);
    source->ops->close(source);
    image_file_destroy(source);
    return -3;
  }
  // Note 1.
  for (int32_t y = 0; y < info->height; ++y) {
    if (source->ops->get_row(source, row, 1, 0) < 1) {
      raster_truncate(document_state().working_raster, y);
      break;
    }
    raster_put_row(document_state().working_raster, y, row);
  }
  EngineSetParam set_param = document_engine_set_param();
  EngineSession *session = document_engine_session();
  if (set_param != nullptr && session != nullptr)
    set_param(session, ENGINE_KEY_PAGE, raster_row(document_state().working_raster, 0), raster_width(document_state().working_raster),
              raster_height(document_state().working_raster), raster_stride(document_state().working_raster), ENGINE_KEY_RESOLUTION,
              page_resolution(document_state().working_raster), 0);
  source->ops->close(source);
  image_file_destroy(source);
  mem_free(row);
  return 0;
}

int32_t image_load(const char *file_name, Bitmap *bitmap, int32_t bits_per_pixel, int32_t order,
                   const ImagingLoadOptions *options) {
  int32_t result = imaging_load(file_name, bitmap, bits_per_pixel, order, options);
  if (result != IMAGING_OK) return result;
  // Note 2.
  const int32_t grey = bitmap_grey_order(bitmap);
  const int32_t bits = bitmap->bits_per_pixel;
  if ((bits == 1 && grey == BITMAP_GREY_FALLING) || bits == 24 ||
      (bits == 8 && grey == BITMAP_GREY_RISING))
    return result;
  if (bits == 1 && grey == BITMAP_GREY_RISING) {
    BitmapRgb entries[2];
    bitmap_get_palette(bitmap, 0, 2, entries);
    std::swap(entries[0], entries[1]);
    bitmap_set_palette(bitmap, 0, 2, entries);
    return bitmap_invert(bitmap);
  }
  bitmap_free_image(bitmap);
  return imaging_load(file_name, bitmap, 24, order, options);
}

int32_t load_image_with_status(const char *file_name, Bitmap *bitmap, int32_t bits_per_pixel,
                               int32_t order, const ImagingLoadOptions *options) {
  WaitCursor wait;
  char format[200], text[512];
  if (load_text(TEXT_LOADING, 0, format, sizeof format) != nullptr) {
    format_text(text, sizeof text, format, file_name != nullptr ? file_name : "");
    show_status_text(text);
  }
  dpe_set_phase(1);
  return image_load(file_name, bitmap, bits_per_pixel, order, options);
}

}  // extern "C"
