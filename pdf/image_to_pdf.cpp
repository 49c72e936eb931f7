/*
 * image_to_pdf.cpp: the image-to-PDF entry points of libpdfsmith.so: one image file becomes one
 * image-only page, new or appended, with the bookmarks added before it.
 *
 *   ImageToPdf            the settings of FormatI2PDFInit, the loaded bitmap, its encoding
 *   pdf_load_page_image   load the image file and bring it to 1 (index 1 black), 8 (rising grey)
 *                         or 24 bits; 1, or the imaging library's failure answer
 *   i2pdf_image_callback  the whole bitmap encoded: Group 4 for bilevel, JPEG for grey and colour
 *   FormatI2PDFInit, FormatI2PDFSetBufferSize, FormatI2PDFSetEndOfFile, FormatI2PDFSetImage,
 *   FormatI2PDFSetOutputFile, FormatI2PDFSetAppend, FormatI2PDFSetParam, FormatI2PDFAddBookmark,
 *   FormatI2PDFProcess
 *
 * Notes
 *  1. No exception leaves an entry point: a failure while a page is prepared answers
 *     PDF_ERR_PAGES, a bookmark that cannot be added -1; the bookmark list is empty afterwards.
 *  2. An image file without a resolution is a 300-dpi page.
 *  3. A bilevel image whose index 0 is black is turned (palette entries exchanged, pixels
 *     inverted) so that it gives the same page as its white-first twin.
 *  4. The image is loaded, encoded and copied before the writer runs: a file that cannot be
 *     loaded leaves the output untouched (PDF_ERR_IMAGE).
 */
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "pdf/format_pdf.h"
#include "pdf/pdf_writer.h"
#include "platform/imaging/region_encode.h"

namespace {

struct ImageToPdf {
  FormatPDFParams params = {};
  std::string image_path, output_path;
};

std::unique_ptr<ImageToPdf> g_settings;
Bitmap g_bitmap = {};
int32_t g_resolution = 300;
RegionImage g_encoded = {};

void free_bitmap() {
  if (g_bitmap.allocated) bitmap_free_image(&g_bitmap);
}

void empty_bookmarks() noexcept {
  try {
    FlatBuffer<PDFBookmark> &list = pdf_plugin_state().bookmarks;
    list.KillLastItems(list.count());
  } catch (...) {
  }
}

}  // namespace

int32_t pdf_load_page_image(const char *path) {
  free_bitmap();
  bitmap_init(&g_bitmap);
  int32_t r = imaging_load(path, &g_bitmap, 0, BITMAP_ORDER_TOP_DOWN, nullptr);
  if (r != IMAGING_OK) return r;
  g_resolution = g_bitmap.x_res > 0 ? g_bitmap.x_res : 300;  // note 2
  const int32_t grey = g_bitmap.bits_per_pixel == 1 || g_bitmap.bits_per_pixel == 8 ? bitmap_grey_order(&g_bitmap)
                                                                                     : BITMAP_NOT_GREY;
  if (g_bitmap.bits_per_pixel == 24) return IMAGING_OK;
  if (g_bitmap.bits_per_pixel == 1 && grey == BITMAP_GREY_FALLING) return IMAGING_OK;
  if (g_bitmap.bits_per_pixel == 8 && grey == BITMAP_GREY_RISING) return IMAGING_OK;
  if (g_bitmap.bits_per_pixel == 1 && grey == BITMAP_GREY_RISING) {  // note 3
    BitmapRgb entries[2];
    bitmap_get_palette(&g_bitmap, 0, 2, entries);
    std::swap(entries[0], entries[1]);
    bitmap_set_palette(&g_bitmap, 0, 2, entries);
    bitmap_invert(&g_bitmap);
    return IMAGING_OK;
  }
  free_bitmap();
  bitmap_init(&g_bitmap);
  r = imaging_load(path, &g_bitmap, 24, BITMAP_ORDER_TOP_DOWN, nullptr);
  return r;
}

int32_t i2pdf_image_callback(intptr_t, int32_t *colour, void **data, int32_t *size, int32_t *height,
                             int32_t *width, int32_t reduction) {
  region_image_free(&g_encoded);
  *data = nullptr;
  *size = *height = *width = 0;
  *colour = 0;
  const int32_t w = g_bitmap.allocated ? g_bitmap.width : 0, h = g_bitmap.allocated ? g_bitmap.height : 0;
  const int32_t points[] = {0, 0, w - 1, 0, w - 1, h - 1, 0, h - 1, 0, 0};
  const int r = region_encode(&g_encoded, &g_bitmap, points, 5, 1, reduction, REGION_DEFAULT_QUALITY, g_resolution);
  if (r != IMAGING_OK) return r;
  *colour = g_encoded.kind;
  *data = g_encoded.data;
  *size = g_encoded.size;
  *height = g_encoded.height;
  *width = g_encoded.width;
  return 1;
}

extern "C" {

PDFSMITH_API int FormatI2PDFInit(void) {
  try {
    auto settings = std::make_unique<ImageToPdf>();
    settings->params.mode = PDF_MODE_IMAGE;
    settings->params.image_callback = i2pdf_image_callback;
    settings->params.open_action = 1;
    g_settings = std::move(settings);
    return 1;
  } catch (...) {
    return -1;
  }
}

PDFSMITH_API int FormatI2PDFSetBufferSize(int count) {
  if (!g_settings) return 0;
  try {
    return pdf_set_pending_threshold(count);
  } catch (...) {
    return 0;
  }
}

PDFSMITH_API int FormatI2PDFSetEndOfFile(int last) {
  if (!g_settings) return 0;
  g_settings->params.last_page = last;
  return 1;
}

PDFSMITH_API int FormatI2PDFSetImage(const char *path) {
  if (!g_settings) return 0;
  try {
    g_settings->image_path = path != nullptr ? path : "";
    g_settings->params.image_path = g_settings->image_path.c_str();
    return 1;
  } catch (...) {
    return 0;
  }
}

PDFSMITH_API int FormatI2PDFSetOutputFile(const char *path) {
  if (!g_settings) return 0;
  try {
    g_settings->output_path = path != nullptr ? path : "";
    g_settings->params.output_path = g_settings->output_path.c_str();
    return 1;
  } catch (...) {
    return 0;
  }
}

PDFSMITH_API int FormatI2PDFSetAppend(int append) {
  if (!g_settings) return 0;
  g_settings->params.append = append;
  return 1;
}

PDFSMITH_API int FormatI2PDFSetParam(int id, int value) {
  if (!g_settings || id != 1) return 0;
  g_settings->params.open_action = value == 2 ? 2 : 1;
  return 1;
}

PDFSMITH_API int FormatI2PDFAddBookmark(const char *title, int level, int kind) {
  try {
    return pdf_bookmark_add(title != nullptr ? title : "", level, kind);
  } catch (...) {  // note 1
    return -1;
  }
}

PDFSMITH_API int FormatI2PDFProcess(void) {
  if (!g_settings) return 0;
  int result = PDF_ERR_PAGES;
  try {
    FormatPDFParams &p = g_settings->params;
    PDFPluginState &state = pdf_plugin_state();
    PDFWriter writer;
    p.bookmarks = 1;
    p.thumbnails = p.group_images = p.group_tables = p.group_titles = 0;
    state.bookmarks.InsertItem(PDFBookmark{});
    writer.bookmark_list = &state.bookmarks;
    writer.thumbnails = 0;
    writer.bookmarks = 1;
    writer.group_images = writer.group_tables = writer.group_titles = 0;
    writer.append = p.append;
    writer.mode = p.mode;
    writer.image_callback = p.image_callback;
    writer.output_path = g_settings->output_path;
    writer.last_page = p.last_page;
    writer.open_action = p.open_action;
    // Note 4.
    std::vector<uint8_t> page_image;
    if (pdf_load_page_image(g_settings->image_path.c_str()) != IMAGING_OK) {
      result = PDF_ERR_IMAGE;
    } else {
      int32_t code = 0, size = 0, height = 0, width = 0;
      void *data = nullptr;
      p.image_callback(0, &code, &data, &size, &height, &width, 0);
      if (data == nullptr || size <= 0 || width > 0xFFFF || height > 0xFFFF) {
        result = PDF_ERR_IMAGE;
      } else {
        page_image.assign(static_cast<const uint8_t *>(data), static_cast<const uint8_t *>(data) + size);
        writer.page_image = page_image.data();
        writer.page_image_size = size;
        writer.page_image_width = width;
        writer.page_image_height = height;
        writer.page_width = static_cast<uint16_t>(width);
        writer.page_height = static_cast<uint16_t>(height);
        writer.image_count = 1;
        writer.colour = code != 0 ? 1 : 0;
        writer.resolution_without_document = g_resolution;
        result = 0;
      }
    }
    region_image_free(&g_encoded);
    free_bitmap();
    if (result == 0) result = writer.pdf_writer_run();
  } catch (...) {
    result = PDF_ERR_PAGES;
  }
  empty_bookmarks();
  if (g_settings && g_settings->params.last_page != 0) g_settings.reset();
  return result;
}

}  // extern "C"
