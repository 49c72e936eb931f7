/*
 * page_analysis.h: the zones of the current page found by the engine, its orientation, and
 * turning a page with its windows.
 *
 *   analyse_page           hand the working image to the engine, find its zones (once per page),
 *                          with orientation turn the page upright, with import rebuild the zone
 *                          set from the engine's zones; 0, -1 without a working raster
 *   zones_whole_page       the zone set replaced by one window over the page (kind 1 graphic,
 *                          2 text, 3 table, other: window type 1)
 *   zones_filter_by_region delete the graphic windows (1) or the text and table windows (2);
 *                          0 for region 0, else 1
 *   page_rotate            turn the current page by hundredths of a degree (clockwise), with or
 *                          without its windows; 0, -1 with "No document to rotate"
 *   rotate_page_quarter    turn the page by the quarter turns the engine found (1 = 270 degrees,
 *                          2 = 180, 3 = 90) with the engine's zones; 0, -1 for another value
 *   layout_rotate_windows  turn every window of the zone set by 90, 180 or 270 degrees on a page
 *                          of the old width and height; the window count, -1 without a zone set
 *   rotate_progress        the imaging library's status callback while a page turns
 *   zone_engine_release, zone_engine_release_all
 *                          release one engine zone (key 103) or all (key 104), with a session
 *                          (defined beside the engine's binding, page_document.cpp)
 *
 * The engine keeps its zones after do_zones; each window imported from it keeps its engine zone
 * number, so that recognition hands the same zones back. Main thread only.
 */
#ifndef QUILLORA_APP_DOCUMENT_PAGE_ANALYSIS_H
#define QUILLORA_APP_DOCUMENT_PAGE_ANALYSIS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Engine keys the page road sends (their arguments in engine/interface/lyn832.h). */
enum {
  KEY_PAGE_IMAGE = 2,
  KEY_RESOLUTION = 38,
  KEY_PITCH = 40,
  KEY_FONT_OPTION = 41,
  KEY_LEARNING = 42,
  KEY_FONT_TYPE = 48,
  KEY_AUTO_ORIENTATION = 49,
  KEY_ORIENTATION_FOUND = 50,
  KEY_RESULT_PATH = 56,
  KEY_ZONE_COUNT = 96,
  KEY_ZONE_INFO = 97,
  KEY_ZONE_FIRST_EDGE = 98,
  KEY_ZONE_NEXT_EDGE = 99,
  KEY_ZONE_CREATE = 100,
  KEY_ZONE_ORDER = 101,
  KEY_ZONE_ADD_EDGE = 102,
  KEY_ZONE_RELEASE = 103,
  KEY_ZONES_RELEASE_ALL = 104
};

enum {
  TEXT_DETECTING_ORIENTATION = 5120 + 43,
  TEXT_ROTATION_IN_PROGRESS = 6912 + 241,
  TEXT_NO_DOCUMENT_TO_ROTATE = 5888 + 225,
  /* The most outline edges an imported engine zone may have: one coordinate pair each in the
   * zone set's coordinate slots. */
  ANALYSIS_MAX_EDGES = 512
};

int analyse_page(int import_zones, int orientation);
int zones_whole_page(int kind);
int zones_filter_by_region(int region);
int page_rotate(int32_t angle, int rotate_zones);
int rotate_page_quarter(int quarter_turns);
int32_t layout_rotate_windows(int32_t angle, int32_t old_width, int32_t old_height);
int rotate_progress(int32_t percent, void *user);
void zone_engine_release(int32_t zone);
void zone_engine_release_all(void);

#ifdef __cplusplus
}
#endif

#endif
