/*
 * window_polygons.h: a new window polygon's direction, its check against the window types and
 * the windows already there, and the union of two overlapping polygons.
 *
 *   polygon_orient        reverse the values unless the topmost side runs left to right;
 *                         1 when reversed, 0 when already so
 *   check_window_polygon  0, 1 (overlaps same-type windows: merge them), 2 (encloses same-type
 *                         windows: delete them) or a check code:
 *                         -1 sides touch or cross, -2 no area, -4 inside or equal to a window of
 *                         its type, -12 a window that needs an enclosing window of this type
 *                         would lose it, -13 forbidden overlap of two types, -14 the type takes
 *                         rectangles only, -15 not inside a window of the enclosing type
 *   polygon_union         the outline of two overlapping polygons into out; the number of
 *                         values, -1 (an input below 4 values, room below 4, or the outline does
 *                         not fit the room) or -2 (the walk found no way back)
 *
 * The result record of check_window_polygon has CHECK_RESULT_SIZE entries: on a check code
 * entry 0 holds the new window's type and entry 1 the other type the message names; otherwise
 * entry i holds the relation of the polygon to window i when that window has the new window's
 * type (and is not the replaced one), else -1.
 */
#ifndef QUILLORA_APP_DOCUMENT_ZONES_WINDOW_POLYGONS_H
#define QUILLORA_APP_DOCUMENT_ZONES_WINDOW_POLYGONS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { CHECK_RESULT_SIZE = 250 };

enum WindowCheckCode {
  CHECK_SELF_INTERSECTS = -1,
  CHECK_EMPTY = -2,
  CHECK_SIDE_TOO_SHORT = -3, /* kept for the messages; no check answers it */
  CHECK_INSIDE_SAME_TYPE = -4,
  CHECK_LOSES_DEPENDENT = -12,
  CHECK_FORBIDDEN_OVERLAP = -13,
  CHECK_NOT_RECTANGULAR = -14,
  CHECK_NOT_ENCLOSED = -15
};

int32_t polygon_orient(int16_t *values, int32_t count);
int32_t check_window_polygon(const int16_t *values, int32_t count, int32_t type,
                             int32_t replaced_window, int32_t *result);
int32_t polygon_union(const int16_t *first, int32_t first_count, const int16_t *second,
                      int32_t second_count, int16_t *out, int32_t room);

#ifdef __cplusplus
}
#endif

#endif
