/*
 * window_images.cpp: the page's images for the formatting library (see window_images.h).
 *
 *   g_result                  the one current result
 *   PageSource                the page's bitmap, or a bilevel copy of the working image
 *   answer, segments_image
 *   window_image_from_segments, extract_polygon_window_image, extract_window_image (note 3),
 *   full_page_image, free_window_image, get_jpeg_qfactor
 *
 * Notes
 *  1. The page's bitmap is out of memory once a page has been stored away; its working image
 *     (black = 1) is the page then, so a document keeps its pictures.
 *  2. An empty segment list produces nothing: no point is made up for the imaging library.
 *  3. A layout window's outline: for each vertex of its rectilinear polygon the vertex and the
 *     point at the next vertex's x on the same row, closed by the first vertex.
 */
#include "app/output/images/window_images.h"

#include <cstring>
#include <vector>

#include "app/document/document_state.h"
#include "app/document/page_document.h"
#include "app/document/working_image.h"
#include "app/document/zones/zone_set.h"
#include "app/foundation/program.h"
#include "app/output/output_run.h"
#include "platform/imaging/region_encode.h"

namespace {

RegionImage g_result = {};

// Note 1.
struct PageSource {
  Bitmap own;
  Bitmap *bitmap = nullptr;

  explicit PageSource(bool working_for_wordperfect) {
    bitmap_init(&own);
    PageRecord *page = document_state().page_list.current_page >= 0 && document_state().page_list.current_page < document_state().page_list.page_count
                           ? &document_state().page_list.pages[document_state().page_list.current_page]
                           : nullptr;
    if (page != nullptr && page->bitmap.allocated) {
      if (working_for_wordperfect && page->bitmap.bits_per_pixel > 1) {
        char name[TEMP_NAME_CAPACITY];
        if (temp_name_working(name, document_state().page_list.current_page) > 0 &&
            image_load(name, &own, 0, BITMAP_ORDER_TOP_DOWN, nullptr) == IMAGING_OK)
          bitmap = &own;
        return;
      }
      bitmap = &page->bitmap;
      return;
    }
    RasterBuffer *raster = document_state().working_raster;
    if (raster == nullptr || !raster_is_valid(raster)) return;
    const int32_t w = raster_width(raster), h = raster_height(raster);
    if (bitmap_create(&own, w, h, 1) != IMAGING_OK) return;
    const int32_t bytes = std::min(raster_bytes_per_line(raster), own.bytes_per_line);
    raster_lock(raster);
    for (int32_t y = 0; y < h; ++y) {
      const unsigned char *row = raster_row(raster, y);
      if (row != nullptr) bitmap_put_row(&own, row, y, bytes);
    }
    raster_unlock(raster);
    bitmap = &own;
  }
  ~PageSource() { bitmap_free_image(&own); }
  PageSource(const PageSource &) = delete;
  PageSource &operator=(const PageSource &) = delete;
};

void answer(int32_t *kind, void **data, int32_t *size, int32_t *height, int32_t *width) {
  if (kind != nullptr) *kind = g_result.kind;
  if (data != nullptr) *data = g_result.data;
  if (size != nullptr) *size = g_result.size;
  if (height != nullptr) *height = g_result.height;
  if (width != nullptr) *width = g_result.width;
}

int32_t resolution() { return page_resolution(document_state().working_raster); }

// The outline of the segments cut out of the source; the walk's answer, or 0 when nothing was
// produced (note 2).
int segments_image(Bitmap *source, int count, const int16_t *segments, bool group4) {
  if (source == nullptr || count < 1 || segments == nullptr) return 0;
  std::vector<int32_t> points(2 * (2 * static_cast<size_t>(count) + 1));
  const int walk = region_outline_from_segments(count, segments, points.data());
  const int r = region_encode(&g_result, source, points.data(), 2 * count + 1, group4 ? 1 : 0,
                              graphics_reduction(), get_jpeg_qfactor(), resolution());
  return r == IMAGING_OK ? walk : 0;
}

}  // namespace

extern "C" int get_jpeg_qfactor(void) { return app_profile_int("jpeg_qfactor", REGION_DEFAULT_QUALITY); }

extern "C" void free_window_image(void) { region_image_free(&g_result); }

extern "C" int window_image_from_segments(intptr_t, int count, const int16_t *segments, int32_t *kind,
                                          void **data, int32_t *size, int32_t *height, int32_t *width) {
  free_window_image();
  PageSource source(false);
  const int r = segments_image(source.bitmap, count, segments, true);
  answer(kind, data, size, height, width);
  return r == 0 ? -1 : 1;
}

extern "C" int extract_polygon_window_image(intptr_t, int count, const int16_t *segments, int32_t *kind,
                                            void **data, int32_t *size, int32_t *height,
                                            int32_t *width) {
  free_window_image();
  const int low = output_run_state().run_output_code & ~OUTPUT_DEST_MASK;
  PageSource source(low >= 40 && low <= 42);
  const int r = segments_image(source.bitmap, count, segments, false);
  answer(kind, data, size, height, width);
  return r == 1 ? 0 : -1;
}

/* Note 3 */
extern "C" int extract_window_image(intptr_t, int index, int32_t *kind, void **data, int32_t *size,
                                    int32_t *height, int32_t *width) {
  free_window_image();
  const Layout *layout = current_layout();
  int r = IMAGING_ERROR_UNSUPPORTED;
  if (layout != nullptr && index >= 0 && index < layout->window_count) {
    const LayoutWindow &w = layout->windows[index];
    const int vertices = w.coordinate_count / 2;
    if (vertices >= 2 && w.first_coordinate + w.coordinate_count <= LAYOUT_COORDINATE_SLOTS) {
      const int16_t *c = layout->coordinates + w.first_coordinate;
      std::vector<int32_t> points;
      points.reserve(4 * static_cast<size_t>(vertices) + 2);
      for (int k = 0; k < vertices; ++k) {
        const int next = (k + 1) % vertices;
        points.insert(points.end(), {c[2 * k], c[2 * k + 1], c[2 * next], c[2 * k + 1]});
      }
      points.insert(points.end(), {c[0], c[1]});
      PageSource source(false);
      if (source.bitmap != nullptr)
        r = region_encode(&g_result, source.bitmap, points.data(), static_cast<int>(points.size() / 2), 0,
                          graphics_reduction(), get_jpeg_qfactor(), resolution());
    }
  }
  answer(kind, data, size, height, width);
  return r == IMAGING_OK ? 1 : -1;
}

extern "C" int full_page_image(intptr_t, int32_t *kind, void **data, int32_t *size, int32_t *height,
                               int32_t *width, int32_t reduction) {
  free_window_image();
  PageSource source(false);
  int r = IMAGING_ERROR_UNSUPPORTED;
  if (source.bitmap != nullptr) {
    const int32_t w = source.bitmap->width - 1, h = source.bitmap->height - 1;
    const int32_t points[] = {0, 0, w, 0, w, h, 0, h, 0, 0};
    r = region_encode(&g_result, source.bitmap, points, 5, 1, reduction, get_jpeg_qfactor(), resolution());
  }
  answer(kind, data, size, height, width);
  return r == IMAGING_OK ? 1 : -1;
}
