/*
 * page_saving.cpp: page images and graphic windows saved as image files (see page_saving.h).
 *
 *   g_state, g_dialog         the state kept between saves and the installed file dialog
 *   OwnedBitmaps              the bitmaps a save makes, freed on every path
 *   current_page, any_colour, report_save_failure, load_page_bitmap, add_to_box
 *   save_page_images, save_current_page_image, save_all_page_images, save_image_auto,
 *   save_graphic_zones, jpeg_quality_factor, set_save_resolution, page_saving_state,
 *   page_saving_set_dialog
 *
 * Notes
 *  1. Every bitmap copied or loaded for a save is freed after it (a list of them), whatever the
 *     outcome.
 *  2. Graphic windows: each window's polygon becomes the region of the source bitmap, the first
 *     replacing, the later ones added; their common bounding box is cut with the outside white.
 *     A page without graphic windows saves nothing.
 *  3. The imaging library writes a temporary file renamed over the target when complete; a
 *     failure shows "Error writing to output file %s" and the older file stays whole.
 */
#include "app/output/images/page_saving.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <deque>
#include <string>

#include "app/document/document_state.h"
#include "app/document/page_document.h"
#include "app/document/working_image.h"
#include "app/document/zones/polygon_geometry.h"
#include "app/document/zones/zone_set.h"
#include "app/foundation/message_box.h"
#include "app/foundation/program.h"
#include "app/foundation/shell_services.h"
#include "app/foundation/texts.h"

namespace {

PageSavingState g_state = {IMAGE_SAVE_GRAPHICS, 0, 8};
SaveImageDialogFn g_dialog = nullptr;

constexpr unsigned kTextOutputErrors = 5376;

// Note 1.
struct OwnedBitmaps {
  std::deque<Bitmap> bitmaps;
  Bitmap *add() {
    bitmaps.emplace_back();
    bitmap_init(&bitmaps.back());
    return &bitmaps.back();
  }
  ~OwnedBitmaps() {
    for (Bitmap &b : bitmaps) bitmap_free_image(&b);
  }
};

PageRecord *current_page() {
  const int32_t i = document_state().page_list.current_page;
  return i >= 0 && i < document_state().page_list.page_count ? &document_state().page_list.pages[i] : nullptr;
}

bool any_colour(int32_t first, int32_t last) {
  for (int32_t i = first; i <= last; ++i)
    if (document_state().page_list.pages[i].colour_class > 0) return true;
  return false;
}

void report_save_failure(PlatformWindow *owner, const char *file) {
  char format[256] = "Error writing to output file %s";
  load_text(kTextOutputErrors, 54, format, sizeof format);
  std::string text = format;
  const size_t at = text.find("%s");
  if (at != std::string::npos) text = text.substr(0, at) + file + text.substr(at + 2);
  message_box(owner, text.c_str(), program_caption(), MB_OK | MB_ICONERROR);
}

// The page's image to save: a copy of its bitmap in memory (colour kept, current page), its
// "cmp" file (colour kept) or its "mlt" working image; null when none can be had.
Bitmap *load_page_bitmap(OwnedBitmaps &owned, int32_t page, bool keep_colour) {
  PageRecord &record = document_state().page_list.pages[page];
  Bitmap *b = owned.add();
  if (keep_colour && page == document_state().page_list.current_page && record.bitmap.allocated)
    return bitmap_copy(b, &record.bitmap) == IMAGING_OK ? b : nullptr;
  char name[TEMP_NAME_CAPACITY];
  const bool stored = keep_colour && record.image_saved == 1;
  if ((stored ? temp_name_image(name, page) : temp_name_working(name, page)) <= 0) return nullptr;
  return image_load(name, b, 0, BITMAP_ORDER_TOP_DOWN, nullptr) == IMAGING_OK ? b : nullptr;
}

int32_t quality_for(int32_t format) {
  return format == IMAGING_FORMAT_JPEG ? jpeg_quality_factor(g_state.jpeg_quality_level) : 0;
}

// Note 2: the bounding box of a window polygon in the alternating form (x at even, y at odd
// indexes).
void add_to_box(const int16_t *c, int32_t n, int32_t box[4]) {
  for (int32_t i = 0; i + 1 < n; i += 2) {
    box[0] = std::min<int32_t>(box[0], c[i]);
    box[2] = std::max<int32_t>(box[2], c[i]);
    box[1] = std::min<int32_t>(box[1], c[i + 1]);
    box[3] = std::max<int32_t>(box[3], c[i + 1]);
  }
}

}  // namespace

extern "C" PageSavingState *page_saving_state(void) { return &g_state; }

extern "C" void page_saving_set_dialog(SaveImageDialogFn dialog) { g_dialog = dialog; }

extern "C" int32_t jpeg_quality_factor(int32_t level) {
  if (level == 0) return 0;
  const int32_t step = level * 253 / 9;
  const int32_t factor = step <= 280 ? 282 - step : 2;
  return std::min(factor, 255);
}

extern "C" void set_save_resolution(Bitmap *bitmap, int32_t page) {
  if (bitmap == nullptr || page < 0 || page >= document_state().page_list.page_count) return;
  const PageRecord &record = document_state().page_list.pages[page];
  int32_t resolution = record.requested_resolution;
  if (record.camera_enlarged == 1) {
    Bitmap half;
    bitmap_init(&half);
    if (bitmap_resize(&half, bitmap, std::max(bitmap->width / 2, 1), std::max(bitmap->height / 2, 1)) == IMAGING_OK) {
      bitmap_free_image(bitmap);
      *bitmap = half;
    }
    resolution /= 2;
  }
  bitmap->x_res = bitmap->y_res = resolution;
}

extern "C" int save_page_images(PlatformWindow *owner, const char *file, int32_t format) {
  PageRecord *page = current_page();
  if (page == nullptr) return -1;
  const bool all = g_state.image_save_mode == IMAGE_SAVE_ALL;
  const int32_t first = all ? 0 : document_state().page_list.current_page, last = all ? document_state().page_list.page_count - 1 : first;
  g_state.save_keep_colour = any_colour(first, last) ? 1 : 0;
  char name[IMAGE_SAVE_NAME_SIZE] = "";
  if (file != nullptr) {
    std::snprintf(name, sizeof name, "%s", file);
  } else if (g_dialog == nullptr || !g_dialog(owner, name, &format)) {
    return -1;
  }
  const bool keep = g_state.save_keep_colour != 0;
  set_wait_cursor(1);
  if (!keep) save_working_image();
  OwnedBitmaps owned;
  int32_t r = IMAGING_ERROR_UNSUPPORTED;
  if (all) {
    ImagingBitmapList *list = imaging_list_create();
    r = list != nullptr ? IMAGING_OK : IMAGING_ERROR_MEMORY;
    for (int32_t i = first; i <= last && r == IMAGING_OK; ++i) {
      Bitmap *b = load_page_bitmap(owned, i, keep);
      if (b == nullptr) {
        r = IMAGING_ERROR_READ;
        break;
      }
      set_save_resolution(b, i);
      r = imaging_list_insert(list, b, -1);
    }
    if (r == IMAGING_OK) r = imaging_save_multipage(name, list);
    if (list != nullptr) imaging_list_destroy(list);
  } else if (Bitmap *b = load_page_bitmap(owned, first, keep)) {
    set_save_resolution(b, first);
    r = imaging_save(name, b, format, quality_for(format));
  }
  if (r != IMAGING_OK) report_save_failure(owner, name);  // note 3
  set_wait_cursor(0);
  return 0;
}

extern "C" int save_current_page_image(PlatformWindow *owner) {
  g_state.image_save_mode = IMAGE_SAVE_CURRENT;
  return save_page_images(owner, nullptr, 0);
}

extern "C" int save_all_page_images(PlatformWindow *owner) {
  g_state.image_save_mode = IMAGE_SAVE_ALL;
  return save_page_images(owner, nullptr, 0);
}

extern "C" int save_image_auto(const char *file, int32_t format) {
  if (file == nullptr) return -1;
  g_state.image_save_mode = IMAGE_SAVE_CURRENT;
  return save_page_images(platform_focus_window(), file, format);
}

extern "C" int save_graphic_zones(PlatformWindow *owner) {
  PageRecord *page = current_page();
  const Layout *layout = current_layout();
  if (page == nullptr) return -1;
  g_state.image_save_mode = IMAGE_SAVE_GRAPHICS;
  g_state.save_keep_colour = page->colour_class > 0 ? 1 : 0;
  char name[IMAGE_SAVE_NAME_SIZE] = "";
  int32_t format = 0;
  if (g_dialog == nullptr || !g_dialog(owner, name, &format)) return -1;
  const bool keep = g_state.save_keep_colour != 0;
  OwnedBitmaps owned;
  Bitmap *source = nullptr;
  if (keep && page->bitmap.allocated) {
    source = &page->bitmap;
  } else {
    if (!keep) save_working_image();
    source = load_page_bitmap(owned, document_state().page_list.current_page, false);
  }
  // Note 2.
  int32_t box[4] = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  int windows = 0;
  int32_t r = source != nullptr ? IMAGING_OK : IMAGING_ERROR_READ;
  for (int32_t w = 0; layout != nullptr && r == IMAGING_OK && w < layout->window_count; ++w) {
    const LayoutWindow &window = layout->windows[w];
    if (!(window.flags & WINDOW_KIND_GRAPHIC) || window.coordinate_count < 4 ||
        window.first_coordinate + window.coordinate_count > LAYOUT_COORDINATE_SLOTS)
      continue;
    const int16_t *c = &layout->coordinates[window.first_coordinate];
    add_to_box(c, window.coordinate_count, box);
    r = bitmap_set_polygon_region(source, c, window.coordinate_count,
                                  windows == 0 ? IMAGING_REGION_REPLACE : IMAGING_REGION_ADD, polygon_contains_point);
    ++windows;
  }
  if (windows == 0) {
    if (source != nullptr) bitmap_free_region(source);
    return -1;
  }
  Bitmap *cut = owned.add();
  if (r == IMAGING_OK) {
    bitmap_view_to_bitmap_rect(source, &box[0], &box[1], &box[2], &box[3]);
    r = bitmap_copy_rect(cut, source, box[0], box[1], box[2] - box[0], box[3] - box[1]);
  }
  bitmap_free_region(source);
  if (r == IMAGING_OK) {
    set_save_resolution(cut, document_state().page_list.current_page);
    r = imaging_save(name, cut, format, quality_for(format));
  }
  if (r == IMAGING_OK) return 0;
  report_save_failure(owner, name);
  return -1;
}
