/*
 * scan_acquisition.cpp: one page from the scanner.
 *
 *   scan_page             settings check, module, notice, session, parameters, feeder, transfer
 *   feeder_ready          the feeder loop of a page (paper, the empty-feeder question)
 *   scan_set_parameters
 *   scan_read_page        whole bitmap, grey or colour rows, or bilevel rows into the raster
 *   scan_session_close
 */
#include "app/document/scan_acquisition.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/document/document_state.h"
#include "app/document/page_document.h"
#include "app/document/scanner_binding.h"
#include "app/document/settings/neighbours.h"
#include "app/document/settings/profile_settings.h"
#include "app/document/settings/scanner_choice.h"
#include "app/document/settings/settings.h"
#include "app/foundation/message_box.h"
#include "app/foundation/run_state.h"
#include "app/foundation/shell_services.h"

namespace {

// Yields -1 when the source or its operations are missing, the same sign callers read as a refused
// setting. scan_set_parameters relies on this to choose its fallbacks.
int32_t control(ImageSource *s, int32_t kind, int32_t value) {
  return s != nullptr && s->ops != nullptr && s->ops->control != nullptr ? s->ops->control(s, kind, value) : -1;
}

// A source without a query interface answers 0, which feeder_ready takes as "no feeder" or "no
// paper". That is why its loop tests the interface first.
int32_t query(ImageSource *s, int32_t kind, int32_t what) {
  if (s == nullptr || s->query == nullptr || s->query->query == nullptr) return 0;
  return s->query->query(s, kind, what, 0);
}

int no_paper_box(PlatformWindow *owner) {
  char text[200];
  return message_box(owner, scanner_text(TEXT_NO_PAPER, text, sizeof text), nullptr, MB_RETRYCANCEL | MB_ICONWARNING);
}

/* Drops the session and the module of this scan. */
void give_up_scan() {
  // The session goes first, because closing it still needs the module handle that
  // scan_session_close then clears.
  scan_session_close();
  scanner_module_unload();
}

/* Step 9: with the feeder on, loop until the feeder is there and holds paper. 1 ready; else the
 * answer of scan_page. */
int32_t feeder_ready(PlatformWindow *owner) {
  const SettingsRecord *r = current_settings();
  // With the feeder off, or with a source that cannot be queried, the loop is skipped and the page
  // counts as ready.
  while (document_state().acquisition_state.feeder_on && document_state().scan_source != nullptr && document_state().scan_source->query != nullptr) {
    if (query(document_state().scan_source, 9, 3) > 0 && query(document_state().scan_source, 9, 4) > 0) return 1;
    // In a batch of more than one page, an empty feeder ends the scan without asking the user.
    if (document_state().acquisition_state.batch_size > 1) {
      give_up_scan();
      return -1;
    }
    give_up_scan();
    if (no_paper_box(owner) != IDRETRY) {
      info_library_call(INFO_SCAN_FEEDER_CANCELLED, nullptr);
      return -1;
    }
    // The session was dropped before the question was shown, so a retry must load the module and
    // open a session again before the feeder can be queried.
    document_state().scan_module = scanner_module_load(r->scanner_module, r->scanner_device, owner);
    if (document_state().scan_module == nullptr) return -2;
    scanner_query_name(document_state().scan_module, r->scanner_device);
    document_state().scan_source = scanner_session_open(document_state().scan_module, owner);
    if (document_state().scan_source == nullptr) {
      scanner_module_unload();
      return -1;
    }
    // The new session has received none of the settings, so they are sent again, and the feeder is
    // switched on before the loop tests it.
    scan_set_parameters(document_state().scan_source);
    control(document_state().scan_source, 9, 1);
  }
  return 1;
}

}  // namespace

void scan_set_parameters(ImageSource *source) {
  const SettingsRecord *r = current_settings();
  control(source, 2, r->scan_resolution);
  control(source, 8, r->auto_exposure);
  // SCANNER_OWN_SETTING means nothing is sent, leaving contrast, and likewise brightness below, to
  // the scanner.
  if (r->contrast != SCANNER_OWN_SETTING) control(source, 1, r->contrast);
  if (r->brightness != SCANNER_OWN_SETTING) control(source, 0, r->brightness);
  // Orientation travels in bit 0x8000 of the paper size: size 5 in landscape is sent as 0x8005.
  control(source, 7, r->paper_size | (r->landscape ? 0x8000 : 0));
  // The type recorded here must be the one in force, since scan_read_page picks its row format
  // from it. A refusal therefore resets both the record and the source to 0.
  document_state().scan_image_type = r->colour_mode;
  if (control(source, 4, document_state().scan_image_type) < 0) {
    document_state().scan_image_type = 0;
    control(source, 4, 0);
  }
  document_state().scan_dib_mode = 1;
  if (control(source, 11, 1) < 0) {
    document_state().scan_dib_mode = 0;
    control(source, 11, 0);
  }
}

// Returns 1 once the transfer is open, and scan_read_page can then fetch the page. 0 means the
// user declined, -1 a feeder or transfer failure, -2 no module, -3 no usable settings, -4 no
// scanner selected, -5 no session.
int32_t scan_page(PlatformWindow *owner) {
  if (!scanner_selected()) return -4;
  SettingsRecord *r = current_settings();
  if (read_scanner_settings(r, 0) != 0) {
    // The flag is forced to 1 only while the settings command runs, then gets its earlier value
    // back. The settings are read once more, and a second failure ends the scan.
    int saved = run_state().ready_flag;
    run_state().ready_flag = 1;
    send_command(CMD_SCANNER_SETTINGS, 0);
    run_state().ready_flag = saved;
    if (read_scanner_settings(r, 0) != 0) return -3;
  }
  document_state().scan_module = scanner_module_load(r->scanner_module, r->scanner_device, owner);
  if (document_state().scan_module == nullptr) return -2;
  scanner_query_name(document_state().scan_module, r->scanner_device);
  if (scanner_one_page_notice(document_state().scan_module, r->scanner_device, owner) < 0) return 0;
  document_state().scan_source = scanner_session_open(document_state().scan_module, owner);
  if (document_state().scan_source == nullptr) {
    info_library_call(INFO_SCAN_NO_SESSION, nullptr);
    return -5;
  }
  set_wait_cursor(1);
  scan_set_parameters(document_state().scan_source);
  // The feeder is decided on the first page only; later pages of the batch keep that choice. A
  // feeder that is present but not required leaves the flag as it was.
  if (document_state().acquisition_state.batch_index == 0) {
    if (scanner_has_feeder(document_state().scan_source)) {
      if (scanner_feeder_required()) document_state().acquisition_state.feeder_on = 1;
    } else {
      document_state().acquisition_state.feeder_on = 0;
    }
  }
  control(document_state().scan_source, 9, document_state().acquisition_state.feeder_on);
  int32_t ready = feeder_ready(owner);
  if (ready != 1) {
    set_wait_cursor(0);
    return ready;
  }
  for (;;) {
    // Cleared before each attempt, because scan_read_page takes a non-null value as a whole bitmap
    // delivered by this transfer.
    document_state().scan_dib = nullptr;
    int32_t result = document_state().scan_source->ops->open(document_state().scan_source, &document_state().scan_dib);
    if (result >= 0) {
      set_wait_cursor(0);
      return 1;
    }
    // Only with the feeder on is -803 treated as missing paper. Retry repeats the open on the same
    // session, unlike feeder_ready, which builds a new one.
    if (result == -803 && document_state().acquisition_state.feeder_on) {
      if (no_paper_box(owner) == IDRETRY) continue;
      info_library_call(INFO_SCAN_FEEDER_CANCELLED, nullptr);
      give_up_scan();
      set_wait_cursor(0);
      return 0;
    }
    info_library_call(INFO_SCAN_TRANSFER_ERROR, nullptr);
    scan_session_close();
    r->input_file[0] = '\0';
    set_wait_cursor(0);
    return -1;
  }
}

// Returns the number of rows obtained, 0 when there is no page. A short transfer still counts, and
// the image is cut to the rows that arrived.
int32_t scan_read_page(void) {
  // Done before any check, so even a failed read leaves no raster from the previous page.
  if (document_state().working_raster != nullptr) {
    raster_destroy(document_state().working_raster);
    document_state().working_raster = nullptr;
  }
  if (document_state().scan_source == nullptr || document_state().scan_source->info->height == 0) return 0;
  if (document_state().page_list.current_page < 0 || document_state().page_list.current_page >= document_state().page_list.page_count) return 0;
  PageRecord &page = document_state().page_list.pages[document_state().page_list.current_page];
  ImageSourceInfo *info = document_state().scan_source->info;
  // A source that reports no resolution is taken as 300.
  int32_t r = info->resolution != 0 ? info->resolution : 300;
  page.requested_resolution = r;
  if (document_state().scan_dib != nullptr) {
    if (bitmap_from_dib(&page.bitmap, document_state().scan_dib) != IMAGING_OK) return 0;
    page.bitmap.x_res = page.bitmap.y_res = r;
    return page.bitmap.height;
  }
  int32_t w = info->width, h = info->height;
  if (w <= 0 || h <= 0) return 0;
  if (document_state().scan_image_type == 2 || document_state().scan_image_type == 3) {
    bool colour = document_state().scan_image_type == 3;
    if (bitmap_create(&page.bitmap, w, h, colour ? 24 : 0) != IMAGING_OK) return 0;
    page.bitmap.x_res = page.bitmap.y_res = r;
    /* The buffer holds a whole bitmap row and whatever the source says its rows are. */
    size_t size = static_cast<size_t>(std::max(page.bitmap.bytes_per_line, info->bytes_per_row));
    std::vector<uint8_t> row(size, 0);
    bitmap_access_begin(&page.bitmap);
    int32_t rows = 0;
    while (rows < h && document_state().scan_source->ops->get_row(document_state().scan_source, row.data(), 1, 0) > 0) {
      // Exchanges the first and third byte of each pixel, leaving the middle one: for x = 2, bytes
      // 6 and 8 swap and byte 7 stays.
      if (colour)
        for (int32_t x = 0; x < w; ++x) std::swap(row[3 * static_cast<size_t>(x)], row[3 * static_cast<size_t>(x) + 2]);
      bitmap_put_row(&page.bitmap, row.data(), rows, page.bitmap.bytes_per_line);
      ++rows;
    }
    bitmap_access_end(&page.bitmap);
    // If 1200 of 3300 rows arrive, the bitmap is cropped to 1200; with none, its image is
    // released.
    if (rows == 0) bitmap_free_image(&page.bitmap);
    else if (rows < h) bitmap_crop_rows(&page.bitmap, rows);
    return rows;
  }
  // The raster takes the source's own row length, so the source can write each row straight into
  // it without a buffer.
  document_state().working_raster = raster_create(r, w, h, info->bytes_per_row);
  if (document_state().working_raster == nullptr) return 0;
  set_wait_cursor(1);
  int32_t rows = 0;
  while (rows < h) {
    unsigned char *row = raster_row(document_state().working_raster, rows);
    if (row == nullptr || document_state().scan_source->ops->get_row(document_state().scan_source, row, 1, 0) < 1) break;
    ++rows;
  }
  set_wait_cursor(0);
  raster_truncate(document_state().working_raster, rows);
  return rows;
}

void scan_session_close(void) {
  set_wait_cursor(1);
  if (document_state().scan_source != nullptr) {
    // The source's own close runs while the session still exists; the pointers are cleared only
    // after both calls have used them. Without a session, only the pointers are reset.
    if (document_state().scan_source->ops != nullptr && document_state().scan_source->ops->close != nullptr) document_state().scan_source->ops->close(document_state().scan_source);
    scanner_session_close(document_state().scan_module, document_state().scan_source);
  }
  document_state().scan_source = nullptr;
  document_state().scan_module = nullptr;
  document_state().scan_dib = nullptr;
  set_wait_cursor(0);
}
