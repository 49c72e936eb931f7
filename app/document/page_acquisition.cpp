/*
 * page_acquisition.cpp: pages appended from image files (and, through the scanner binding,
 * from a scanner); the Deskew Now command.
 *
 *   pages_add, pages_add_damaged, acquire_page, load_file_page, selected_file_count,
 *   selected_file_path, page_deskew_now
 *   report_unreadable_page   the message of a page that cannot be read (note 5)
 *
 * Notes
 *  1. Every page of a multi-page file becomes a page of the document: the first page read sets
 *     batch_size to the file's page count. Each page but the last is stored (its image to its
 *     "cmp" file) before the next is read, so that only the last stays in memory; page_in_file
 *     numbers them from 1, and a file of one page gives 0.
 *  2. A page's file is the one pages_add was given (kept in the page's source_file); without
 *     one, the settings' input file.
 *  3. Resolution asked of the engine: 300 with the force-300-dpi option; for a camera page
 *     (enlarged to twice its size) 300, or a tenth-rounded eighth of its width when that is wider
 *     than 8 inches at 300 dpi; else the file's resolution, and 300 when the file gives none.
 *  4. A bilevel page straightened in its working raster gets its bitmap again from the "mlt"
 *     file, so that both show the same straight page.
 *  5. A page that cannot be read is reported with its reason (the imaging library's last
 *     message): an unreadable file with the system's reason, a page of a file of several pages
 *     by its number. Such a page is passed over and the file's other pages are still read;
 *     pages_add_damaged tells how many were passed over, so that an unattended run can end
 *     with the status of an unreadable image instead of success.
 */
#include "app/document/page_acquisition.h"

#include <cstdio>
#include <cstring>

#include "app/document/document_state.h"
#include "app/document/page_analysis.h"
#include "app/document/page_binarize.h"
#include "app/document/page_document.h"
#include "app/document/page_navigation.h"
#include "app/document/page_road_internal.h"
#include "app/document/scan_acquisition.h"
#include "app/document/scanner_binding.h"
#include "app/document/settings/profile_settings.h"
#include "app/document/settings/settings.h"
#include "app/document/working_image.h"
#include "app/document/zones/zone_set.h"
#include "app/foundation/error_report.h"
#include "app/foundation/message_box.h"
#include "app/foundation/progress.h"
#include "app/foundation/run_state.h"
#include "app/foundation/shell_services.h"
#include "app/foundation/text_format.h"
#include "app/foundation/texts.h"
#include "app/foundation/ui_services.h"
#include "app/remote/status_file.h"

namespace {

int damaged_pages = 0;     // pages of the last pages_add that could not be read (note 5)
bool load_stopped = false; // the last load was stopped by the user: no page is passed over

using page_road::WaitCursor;

enum { PHASE_ROTATION = 6, MENUS_ACQUISITION = 1, DEFAULT_RESOLUTION = 300 };

PlatformWindow *main_window() {
  const UiHooks *hooks = ui_hooks();
  return hooks != nullptr ? hooks->main_window : nullptr;
}

/* The page's bitmap again from its working-image file. */
bool reload_bitmap_from_working_image(PageRecord &page) {
  char name[TEMP_NAME_CAPACITY];
  if (temp_name_working(name, document_state().page_list.current_page) < 0) return false;
  if (page.bitmap.allocated) bitmap_free_image(&page.bitmap);
  return image_load(name, &page.bitmap, 0, BITMAP_ORDER_TOP_DOWN, nullptr) == IMAGING_OK;
}

/* Note 3. */
int32_t requested_resolution_of(const PageRecord &page, const SettingsRecord &settings) {
  if (settings.force_300_dpi) return DEFAULT_RESOLUTION;
  if (page.camera_enlarged) {
    const int32_t width = page.bitmap.width;
    return width / 300 > 8 ? width / 8 / 10 * 10 : DEFAULT_RESOLUTION;
  }
  return page.bitmap.x_res > 0 ? page.bitmap.x_res : DEFAULT_RESOLUTION;
}

bool enlarge_for_camera(PageRecord &page) {
  Bitmap enlarged;
  bitmap_init(&enlarged);
  if (bitmap_resize(&enlarged, &page.bitmap, 2 * page.bitmap.width, 2 * page.bitmap.height) != IMAGING_OK)
    return false;
  bitmap_free_image(&page.bitmap);
  page.bitmap = enlarged;
  page.camera_enlarged = 1;
  return true;
}

void deskew_raster_with_progress() {
  view_refresh_page_geometry();
  main_window_repaint();
  progress(PROGRESS_CREATE_BAR, 0);
  deskew_bilevel_page();
  progress(PROGRESS_CLOSE, 0);
}

/* Steps after the image is in the page's bitmap; false when the page cannot be used. */
bool prepare_page(PageRecord &page, const SettingsRecord &settings, bool raster_ready) {
  page.colour_class = page.bitmap.bits_per_pixel == 8 ? 1 : page.bitmap.bits_per_pixel == 24 ? 3 : 0;
  if (settings.digital_camera && enlarge_for_camera(page)) raster_ready = false;
  if (settings.force_300_dpi) page.forced_300_dpi = 1;
  page.requested_resolution = requested_resolution_of(page, settings);

  WaitCursor wait;
  if (settings.deskew && page.colour_class != 0) {
    view_refresh_page_geometry();
    main_window_repaint();
    progress(PROGRESS_CREATE_BAR, 0);
    deskew_colour_page();
    progress(PROGRESS_CLOSE, 0);
  }
  // A bilevel page with small print is read on the grey road (page_binarize.cpp, note 14) and
  // straightened as the bilevel page it was, in its working raster.
  const bool bilevel = page.colour_class == 0;
  if (!raster_ready && page_binarize(document_state().page_list.current_page, scanner_colour_smoothing(), -1) < 0 &&
      document_state().working_raster == nullptr)
    return false;
  if (settings.deskew && bilevel) {
    view_refresh_page_geometry();
    main_window_repaint();
    progress(PROGRESS_CREATE_BAR, 0);
    const int straightened = deskew_bilevel_page();
    progress(PROGRESS_CLOSE, 0);
    if (straightened > 0) {
      // Note 4.
      save_working_image();
      page.image_saved = 0;
      page_free_gdi_bitmap(document_state().page_list.current_page);
      if (reload_bitmap_from_working_image(page)) page.colour_class = 0;
    }
  }
  return true;
}

void turn_for_automation() {
  int quarter_turns = 0;
  if (run_state().dpe_page_rotation == 2) quarter_turns = 3;
  if (run_state().dpe_page_rotation == 3) quarter_turns = 2;
  if (run_state().dpe_page_rotation == 4) quarter_turns = 1;
  if (quarter_turns == 0) return;
  char text[256];
  show_status_text(load_text(TEXT_ROTATION_IN_PROGRESS, 0, text, sizeof text));
  dpe_set_phase(PHASE_ROTATION);
  rotate_page_quarter(quarter_turns);
  show_status_text(nullptr);
}

/* The i-th zero-terminated string of the selection, or NULL past the end. */
const char *selection_string(int i) {
  const char *p = shell_file_selection();
  const char *end = p + INPUT_FILE_BUFFER_SIZE;
  for (int k = 0; k < i; ++k) {
    const void *zero = std::memchr(p, '\0', static_cast<size_t>(end - p));
    if (zero == nullptr || *p == '\0') return nullptr;
    p = static_cast<const char *>(zero) + 1;
    if (p >= end) return nullptr;
  }
  if (std::memchr(p, '\0', static_cast<size_t>(end - p)) == nullptr || *p == '\0') return nullptr;
  return p;
}

int selection_strings() {
  int n = 0;
  while (selection_string(n) != nullptr) ++n;
  return n;
}

/* Note 5: why a page could not be read, in a box (or on standard error in a batch run). Plain
 * buffers: this file stays free of std::string, whose instantiations would make test programs
 * that need none of the acquisition pull it in from the library. */
void report_unreadable_page(const char *file, int32_t result) {
  const char *reason = imaging_last_message();
  const bool has_reason = reason != nullptr && reason[0] != '\0';
  char text[1200];
  if (result == IMAGING_ERROR_NO_FILE && has_reason) {
    std::snprintf(text, sizeof text, "Unable to read input file %s: %s", file, reason);
  } else if (document_state().acquisition_state.batch_size > 1) {
    std::snprintf(text, sizeof text, "Page %d of %s cannot be read: %s",
                  static_cast<int>(document_state().acquisition_state.batch_index + 1), file,
                  has_reason ? reason : "damaged image data");
  } else {
    char format[200], line[600];
    if (load_text(TEXT_NOT_AN_IMAGE_FILE, 0, format, sizeof format) == nullptr) format[0] = '\0';
    format_text(line, sizeof line, format, file);
    if (has_reason) std::snprintf(text, sizeof text, "%s (%s)", line, reason);
    else std::snprintf(text, sizeof text, "%s", line);
  }
  message_box(main_window(), text, "", MB_OK | MB_ICONWARNING);
}

}  // namespace

extern "C" {

int load_file_page(void) {
  PageRecord *page = page_road::current_page_record();
  if (page == nullptr) return -1;
  // Note 2.
  const char *file = page->source_file[0] != '\0' ? page->source_file : current_settings()->input_file;
  ImagingFileInfo info{};
  load_stopped = false;
  int32_t result = imaging_file_info(file, &info);
  if (result == IMAGING_OK) {
    const int32_t pages = info.pages > 0 ? info.pages : 1;
    if (document_state().acquisition_state.batch_index == 0) {
      document_state().acquisition_state.batch_size = pages;
      status_set_document(file, pages);
    }
    ImagingLoadOptions options;
    imaging_default_load_options(&options, document_state().acquisition_state.batch_index + 1);
    Bitmap local;
    bitmap_init(&local);
    result = load_image_with_status(file, &local, 0, BITMAP_ORDER_TOP_DOWN, &options);
    if (result == IMAGING_OK) {
      if (page->bitmap.allocated) bitmap_free_image(&page->bitmap);
      page->bitmap = local;
      page->small_print_factor = 0;  // the image as it came, at its own size
      return 0;
    }
  }
  load_stopped = result == IMAGING_ERROR_STOPPED;
  report_unreadable_page(file, result);
  return -1;
}

int pages_add_damaged(void) { return damaged_pages; }

int acquire_page(PlatformWindow *) {
  update_menus(MENUS_ACQUISITION);
  reset_zones();
  run_state().ready_flag = 0;
  PageRecord *page = page_road::current_page_record();
  const SettingsRecord *settings = current_settings();
  int result;
  bool raster_ready = false;
  {
    WaitCursor wait;
    if (page == nullptr) {
      result = -1;
    } else if (page->source_file[0] == '\0' && scanner_selected()) {
      result = scan_page(main_window());
      if (result >= 0 && scan_read_page() < 1) result = -1;
      scan_session_close();
    } else {
      result = load_file_page();
    }
  }
  if (result >= 0 && !page->bitmap.allocated) {
    save_working_image();
    char name[TEMP_NAME_CAPACITY];
    if (temp_name_working(name, document_state().page_list.current_page) > 0)
      image_load(name, &page->bitmap, 0, BITMAP_ORDER_TOP_DOWN, nullptr);
    raster_ready = true;
  }
  if (result >= 0 && !page->bitmap.allocated) {
    report_error(ERROR_MODULE_ENGINE, ERROR_SEVERITY_ERROR, ERROR_PAGE_BITMAP);
    if (settings->deskew) deskew_raster_with_progress();
  } else if (result >= 0 && !prepare_page(*page, *settings, raster_ready)) {
    result = -1;
  }
  if (result >= 0) {
    update_main_title();
    view_refresh_page_geometry();
    main_window_repaint();
  }
  run_state().ready_flag = 1;
  if (result >= 0 && settings->auto_orientation) {
    analyse_page(0, 1);
    update_main_title();
    view_refresh_page_geometry();
    main_window_repaint();
  } else if (result >= 0 && run_state().dpe_run_active) {
    turn_for_automation();
  }
  return result;
}

int pages_add(const char *file_name) {
  const SettingsRecord *settings = current_settings();
  int32_t i = 0;
  document_state().acquisition_state.batch_index = 0;
  document_state().acquisition_state.batch_size = 1;
  damaged_pages = 0;
  int result = 0;
  while (i < document_state().acquisition_state.batch_size) {
    document_state().acquisition_state.batch_index = i;
    if (document_state().page_list.current_page >= 0 && page_store(document_state().page_list.current_page) < 0) {
      result = -1;
      break;
    }
    const int32_t n = page_list_append();
    if (n < 0) break;
    document_state().page_list.current_page = n;
    PageRecord &page = document_state().page_list.pages[n];
    page.colour_smoothing = scanner_colour_smoothing();
    page.adjust_threshold = -1;
    page.despeckle_size = 0;
    page.has_results = 0;
    page.zone_state = settings->page_analysis ? ZONE_STATE_FIND : ZONE_STATE_NONE;
    std::snprintf(page.source_file, sizeof page.source_file, "%s", file_name != nullptr ? file_name : "");
    page.page_in_file = 0;

    if (acquire_page(main_window()) < 0) {
      if (page.bitmap.allocated) bitmap_free_image(&page.bitmap);
      document_state().page_list.current_page -= 1;
      document_state().page_list.page_count -= 1;
      std::memset(&document_state().page_list.pages[n], 0, sizeof(PageRecord));
      if (document_state().page_list.current_page >= 0) {
        page_show(document_state().page_list.current_page);
      } else {
        if (document_state().working_raster != nullptr) raster_destroy(document_state().working_raster);
        document_state().working_raster = nullptr;
        update_main_title();
        view_refresh_page_geometry();
      }
      // Note 5: a damaged page of a file of several pages is passed over.
      if (file_name != nullptr && document_state().acquisition_state.batch_size > 1 && !load_stopped) {
        ++damaged_pages;
        ++i;
        continue;
      }
      break;
    }
    if (file_name == nullptr && document_state().acquisition_state.feeder_on) document_state().acquisition_state.batch_size += 1;
    save_working_image();
    if (!page.bitmap.allocated) {
      page_free_gdi_bitmap(n);
      reload_bitmap_from_working_image(page);
    }
    page.page_in_file = i + 1;  // note 1
    if (i >= document_state().acquisition_state.batch_size - 1) break;
    if (page_store(n) < 0) {
      result = -1;
      break;
    }
    ++i;
  }
  scanner_module_unload();
  // The window showed the document as it stood when a damaged page was passed over.
  if (damaged_pages > 0) page_road::refresh_main_window();
  if (document_state().acquisition_state.batch_size == 1 && page_road::current_page_record() != nullptr) page_road::current_page_record()->page_in_file = 0;
  return result;
}

int selected_file_count(void) {
  const int strings = selection_strings();
  const int count = strings <= 1 ? strings : strings - 1;
  if (count <= SELECTED_FILES_MAX) return count;
  char format[200], text[300];
  if (load_text(TEXT_TOO_MANY_FILES, 0, format, sizeof format) == nullptr) format[0] = '\0';
  format_text(text, sizeof text, format, static_cast<int>(SELECTED_FILES_MAX));
  message_box(main_window(), text, "", MB_OK);
  return 0;
}

int selected_file_path(char *out, size_t capacity, int k) {
  if (out == nullptr || capacity == 0) return -1;
  out[0] = '\0';
  const int strings = selection_strings();
  const int count = strings <= 1 ? strings : strings - 1;
  if (k < 0 || k >= count) return 0;
  if (strings == 1) {
    const int n = std::snprintf(out, capacity, "%s", selection_string(0));
    return n >= 0 && static_cast<size_t>(n) < capacity ? n : -1;
  }
  const char *folder = selection_string(0);
  const size_t length = std::strlen(folder);
  const char *separator = length > 0 && folder[length - 1] == '/' ? "" : "/";
  const int n = std::snprintf(out, capacity, "%s%s%s", folder, separator, selection_string(k + 1));
  if (n < 0 || static_cast<size_t>(n) >= capacity) {
    out[0] = '\0';
    return -1;
  }
  return n;
}

int page_deskew_now(void) {
  PageRecord *page = page_road::current_page_record();
  if (page == nullptr) {
    message_beep(0);
    return -1;
  }
  progress(PROGRESS_CREATE_BAR, 0);
  bool changed = false;
  if (page->colour_class != 0) {
    if (deskew_colour_page() > 0) {
      page_binarize(document_state().page_list.current_page, scanner_colour_smoothing(), -1);
      save_working_image();
      changed = true;
    }
  } else if (deskew_bilevel_page() > 0) {
    save_working_image();
    page->image_saved = 0;
    page_free_gdi_bitmap(document_state().page_list.current_page);
    reload_bitmap_from_working_image(*page);
    changed = true;
  }
  if (changed) {
    if (page->zone_state == ZONE_STATE_STORED) page->zone_state = ZONE_STATE_NONE;
    page->zones_found = 0;
    page_show(document_state().page_list.current_page);
  }
  progress(PROGRESS_CLOSE, 0);
  page_road::refresh_main_window();
  return 0;
}

}  // extern "C"
