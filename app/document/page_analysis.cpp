/*
 * page_analysis.cpp: zones from the engine, orientation, and turning pages and windows.
 *
 *   analyse_page, zones_whole_page, zones_filter_by_region, page_rotate, rotate_page_quarter,
 *   layout_rotate_windows, rotate_progress, zone_engine_release,
 *   zone_engine_release_all
 *
 * Notes
 *  1. Each set_param call sends one key with its arguments, ended by 0, so that the engine's
 *     answer (and its error report) belongs to one key.
 *  2. An engine zone becomes a window polygon with one vertex per outline edge: the edge's
 *     start column and its row, in the alternating form of the zone set. The polygon must fit
 *     the zone set's coordinate slots (ANALYSIS_MAX_EDGES); a zone with more edges, like one
 *     whose polygon the window checks refuse, is released in the engine (key 103) and left out,
 *     so that recognition never reads a zone the user cannot see (but see note 7).
 *  3. A page is analysed once: do_zones runs only while the page's zones_found is not set; the
 *     engine keeps its zones, and later calls import them again.
 *  4. Turning by a quarter or half turn is exact; any other angle is done by the imaging library
 *     with a progress display, whose status callback is installed for that call only.
 *  5. Turning windows by 90 or 270 degrees: moving the last coordinate to the front of the
 *     alternating list swaps the roles of x and y; the new x (even positions) of a 90-degree turn
 *     is the old height less the old y, the new y (odd positions) of a 270-degree turn the old
 *     width less the old x.
 *  6. Orientation detection reads samples in the recognition language, selected by its engine
 *     number (language_engine_language), as recognition selects it.
 *  7. A zone outline whose sides touch (the engine cuts a slit a few rows high into a zone where
 *     a line of a neighbour reaches into it) is refused by the window checks as crossing itself,
 *     and the text of the whole zone was lost. Such an outline is rebuilt from its bands of rows
 *     with the bands lower than 1/30 inch dropped (polygon_from_rows), and imported when the
 *     checks take the new outline.
 */
#include "app/document/page_analysis.h"

#include <algorithm>
#include <cstring>

#include "app/document/document_state.h"
#include "app/document/page_binarize.h"
#include "app/document/page_document.h"
#include "app/document/scanner_binding.h"
#include "app/document/page_navigation.h"
#include "app/document/page_road_internal.h"
#include "app/document/recognition/code_tables.h"
#include "app/document/settings/settings.h"
#include "app/document/working_image.h"
#include "app/document/zones/layout_text_file.h"
#include "app/document/zones/polygon_geometry.h"
#include "app/document/zones/window_polygons.h"
#include "app/document/zones/zone_set.h"
#include "app/foundation/languages.h"
#include "app/foundation/progress.h"
#include "app/foundation/run_state.h"
#include "app/foundation/shell_services.h"
#include "app/foundation/texts.h"
#include "app/foundation/ui_services.h"
#include "engine/interface/lyn832.h"

namespace {

using page_road::WaitCursor;

enum { PHASE_ORIENTATION = 5, PHASE_ROTATION = 6 };
enum { FONT_TYPE_AUTOMATIC = 0, FONT_TYPE_DOT_MATRIX = 1 };
enum { ENGINE_ZONE_TEXT = 0, ENGINE_ZONE_GRAPHIC = 1, ENGINE_ZONE_TABLE = 2 };
enum { ROTATION_EXACT = 1, ROTATION_WITH_PROGRESS = 5 };

void status_text(unsigned text) {
  char buffer[256];
  show_status_text(load_text(text, 0, buffer, sizeof buffer));
}

/* The zone set's window class of an engine zone kind, 0 for a kind that is not imported. */
int32_t window_class_of(int kind) {
  switch (kind) {
    case ENGINE_ZONE_TEXT: return ZONE_CLASS_TEXT;
    case ENGINE_ZONE_GRAPHIC: return ZONE_CLASS_GRAPHIC;
    case ENGINE_ZONE_TABLE: return ZONE_CLASS_TABLE;
    default: return 0;
  }
}

/* Note 2: reads zone z's outline into coords; the number of values, or -1 to leave it out. */
int32_t read_zone_polygon(EngineSetParam set_param, EngineSession *session, int32_t z, int32_t edges,
                          int16_t *coords) {
  if (edges <= 0 || edges > ANALYSIS_MAX_EDGES) return -1;
  for (int32_t e = 0; e < edges; ++e) {
    int16_t row = 0, from = 0, to = 0;
    const int key = e == 0 ? KEY_ZONE_FIRST_EDGE : KEY_ZONE_NEXT_EDGE;
    if (set_param(session, key, z, &row, &from, &to, 0) != 0) return -1;
    coords[2 * e] = from;
    coords[2 * e + 1] = row;
  }
  return 2 * edges;
}

void import_engine_zones(EngineSetParam set_param, EngineSession *session, int32_t resolution) {
  int16_t count = 0;
  if (set_param(session, KEY_ZONE_COUNT, &count, 0) != 0) count = 0;
  static int16_t coords[2 * ANALYSIS_MAX_EDGES];
  int32_t checks[CHECK_RESULT_SIZE];
  for (int32_t z = 0; z < count; ++z) {
    int16_t left = 0, right = 0, top = 0, bottom = 0, attribute = 0, edges = 0;
    int kind = -2;
    if (set_param(session, KEY_ZONE_INFO, z, &left, &right, &top, &bottom, &attribute, &edges, &kind, 0) != 0)
      continue;
    const int32_t zone_class = window_class_of(kind);
    if (zone_class == 0) continue;
    const int32_t type = find_zone_class(zone_class);
    if (type < 0) continue;
    int32_t n = read_zone_polygon(set_param, session, z, edges, coords);
    bool added = false;
    if (n > 0) {
      polygon_orient(coords, n);
      int32_t check = check_window_polygon(coords, n, type, -1, checks);
      if (check == CHECK_SELF_INTERSECTS) {  // note 7
        const int32_t rebuilt = polygon_from_rows(coords, n, std::max(2, resolution / 30));
        if (rebuilt > 0) {
          n = rebuilt;
          polygon_orient(coords, n);
          check = check_window_polygon(coords, n, type, -1, checks);
        }
      }
      if (check >= 0) added = layout_add_window(nullptr, coords, n, type, attribute + 1, z, 0) != nullptr;
    }
    if (!added) set_param(session, KEY_ZONE_RELEASE, z, 0);
  }
  page_mark_zones_found();
}

}  // namespace

extern "C" {

int analyse_page(int import_zones, int orientation) {
  if (document_state().working_raster == nullptr) return -1;
  view_finish_pending();
  EngineSetParam set_param = document_engine_set_param();
  EngineSession *session = document_engine_session();
  const SettingsRecord *settings = current_settings();
  PageRecord *page = page_road::current_page_record();
  const bool engine = set_param != nullptr && session != nullptr;

  // Note 1.
  if (engine && settings->font_type == FONT_TYPE_AUTOMATIC) set_param(session, KEY_FONT_TYPE, 0, 0);
  if (engine && settings->font_type == FONT_TYPE_DOT_MATRIX) set_param(session, KEY_FONT_TYPE, 1, 0);
  const int script = language_engine_path(settings->language);
  if (engine) set_param(session, KEY_RESULT_PATH, script, 0);
  if (script == 2) orientation = 0;

  set_wait_cursor(1);
  if (import_zones) {
    if (page != nullptr && page->zones_found)
      reset_zones_keep_engine();
    else
      reset_zones();
  }
  if (orientation) {
    status_text(TEXT_DETECTING_ORIENTATION);
    dpe_set_phase(PHASE_ORIENTATION);
    if (engine) {
      set_lyn_language(session, language_engine_language(settings->language));  // note 6
      set_param(session, KEY_AUTO_ORIENTATION, 1, 0);
      set_engine_charset(session, settings->language);
    }
  } else if (engine) {
    set_param(session, KEY_AUTO_ORIENTATION, 0, 0);
  }
  if (engine)
    set_param(session, KEY_PAGE_IMAGE, raster_row(document_state().working_raster, 0), raster_width(document_state().working_raster),
              raster_height(document_state().working_raster), raster_stride(document_state().working_raster), KEY_RESOLUTION,
              page_resolution(document_state().working_raster), 0);
  // Note 3.
  if (page != nullptr && page->zones_found != 1) {
    if (engine) do_zones(session);
    page->zones_found = 1;
  }
  set_wait_cursor(0);

  if (orientation) {
    int quarter_turns = 0;
    if (engine) set_param(session, KEY_ORIENTATION_FOUND, &quarter_turns, 0);
    if (quarter_turns >= 1 && quarter_turns <= 3) {
      status_text(TEXT_ROTATION_IN_PROGRESS);
      dpe_set_phase(PHASE_ROTATION);
      rotate_page_quarter(quarter_turns);
    }
  }
  show_status_text(nullptr);

  if (import_zones && engine && current_layout() != nullptr) import_engine_zones(set_param, session, page_resolution(document_state().working_raster));
  else if (import_zones) page_mark_zones_found();
  view_reset();
  layout_snapshot_free();
  view_invalidate();
  return 0;
}

int zones_whole_page(int kind) {
  reset_zones();
  if (document_state().working_raster == nullptr) return -1;
  const int16_t coords[4] = {0, 0, static_cast<int16_t>(raster_width(document_state().working_raster) - 1),
                             static_cast<int16_t>(raster_height(document_state().working_raster) - 1)};
  int32_t type = 1;
  if (kind == 1) type = find_zone_class(ZONE_CLASS_GRAPHIC);
  if (kind == 2) type = find_zone_class(ZONE_CLASS_TEXT);
  if (kind == 3) type = find_zone_class(ZONE_CLASS_TABLE);
  return layout_add_window(nullptr, coords, 4, type, 0, -1, 0) != nullptr ? 0 : -1;
}

int zones_filter_by_region(int region) {
  if (region == 0) return 0;
  Layout *layout = current_layout();
  if (layout == nullptr) return 1;
  const int32_t graphic = find_zone_class(ZONE_CLASS_GRAPHIC);
  const int32_t text = find_zone_class(ZONE_CLASS_TEXT);
  const int32_t table = find_zone_class(ZONE_CLASS_TABLE);
  bool any = false;
  for (int32_t i = 0; i < layout->window_count && i < LAYOUT_MAX_WINDOWS; ++i) {
    LayoutWindow &w = layout->windows[i];
    w.flags = static_cast<uint16_t>(w.flags & ~WINDOW_SELECTED);
    const int32_t type = w.type;
    const bool pick = region == 1 ? type == graphic : (type == text || type == table);
    if (pick && type >= 0) {
      w.flags = static_cast<uint16_t>(w.flags | WINDOW_SELECTED);
      any = true;
    }
  }
  if (any) layout_delete_selected(nullptr, 0);
  return 1;
}

int rotate_progress(int32_t percent, void *) {
  progress(PROGRESS_SET_POSITION, percent);
  return 1;
}

int page_rotate(int32_t angle, int rotate_zones) {
  PageRecord *page = page_road::current_page_record();
  if (page == nullptr || !page->bitmap.allocated) {
    char text[256];
    warn_box(load_text(TEXT_NO_DOCUMENT_TO_ROTATE, 0, text, sizeof text) != nullptr ? text : "", 0);
    return -1;
  }
  const int32_t old_width = page->bitmap.width, old_height = page->bitmap.height;
  // Note 4.
  const bool exact = angle == 9000 || angle == 18000 || angle == 27000;
  {
    WaitCursor wait;
    ImagingStatusCallback previous = nullptr;
    void *previous_user = nullptr;
    if (!exact) {
      char text[256];
      progress(PROGRESS_CREATE_BAR, 0);
      if (load_text(TEXT_ROTATION_IN_PROGRESS, 0, text, sizeof text) != nullptr)
        progress(PROGRESS_SET_TEXT, reinterpret_cast<intptr_t>(text));
      progress(PROGRESS_SET_RANGE, 100);
      previous = imaging_set_status_callback(rotate_progress, nullptr, &previous_user);
    }
    dpe_set_phase(PHASE_ROTATION);
    const int32_t turned = bitmap_rotate(&page->bitmap, angle);
    if (!exact) {
      imaging_set_status_callback(previous, previous_user, nullptr);
      progress(PROGRESS_CLOSE, 0);
    }
    if (turned != IMAGING_OK) return -1;
  }
  page->image_saved = 0;
  page_free_gdi_bitmap(document_state().page_list.current_page);
  if (rotate_zones) {
    if (page->zone_state == ZONE_STATE_STORED) {
      const Layout *layout = current_layout();
      char name[TEMP_NAME_CAPACITY];
      if (layout != nullptr && layout->window_count > 0) {
        layout_rotate_windows(angle / 100, old_width, old_height);
        if (temp_name_layout(name, document_state().page_list.current_page) > 0) wdw_write(name);
      } else {
        page->zone_state = ZONE_STATE_NONE;
      }
    } else if (page->zone_state == ZONE_STATE_FIND) {
      page->zones_found = 0;
    }
  }
  page_binarize(document_state().page_list.current_page, scanner_colour_smoothing(), -1);
  save_working_image();
  page_show(document_state().page_list.current_page);
  return 0;
}

int rotate_page_quarter(int quarter_turns) {
  PageRecord *page = page_road::current_page_record();
  int32_t angle;
  switch (quarter_turns) {
    case 1: angle = 27000; break;
    case 2: angle = 18000; break;
    case 3: angle = 9000; break;
    default:
      if (page != nullptr) page->rotation = 0;
      return -1;
  }
  if (page != nullptr) page->rotation = angle / 100;
  EngineSession *session = document_engine_session();
  if (session != nullptr) lyn_rotate_zones(session, quarter_turns);
  return page_rotate(angle, 0);
}

int32_t layout_rotate_windows(int32_t angle, int32_t old_width, int32_t old_height) {
  Layout *layout = current_layout();
  if (layout == nullptr) return -1;
  for (int32_t i = 0; i < layout->window_count && i < LAYOUT_MAX_WINDOWS; ++i) {
    LayoutWindow &w = layout->windows[i];
    if (w.engine_zone >= 0) {
      zone_engine_release(w.engine_zone);
      w.engine_zone = -1;
    }
    const int32_t count = w.coordinate_count;
    if (count < 2 || w.first_coordinate + count > LAYOUT_COORDINATE_SLOTS) continue;
    int16_t *c = layout->coordinates + w.first_coordinate;
    if (angle == 180) {
      for (int32_t k = 0; k < count; ++k)
        c[k] = static_cast<int16_t>(k % 2 == 0 ? old_width - c[k] : old_height - c[k]);
    } else if (angle == 90 || angle == 270) {
      // Note 5.
      const int16_t last = c[count - 1];
      std::memmove(c + 1, c, sizeof(int16_t) * static_cast<size_t>(count - 1));
      c[0] = last;
      for (int32_t k = 0; k < count; ++k) {
        if (angle == 90 && k % 2 == 0) c[k] = static_cast<int16_t>(old_height - c[k]);
        if (angle == 270 && k % 2 == 1) c[k] = static_cast<int16_t>(old_width - c[k]);
      }
    }
    polygon_orient(c, count);
  }
  return layout->window_count;
}

}  // extern "C"
