/*
 * page_painting.h: painting the current page into the page view's picture.
 *
 * Bilevel pages are drawn row by row from the working image, scaled by integer tables through a
 * 2,048-byte row buffer; grey and colour pages shown in colour are drawn from their bitmap;
 * without a page the background picture is drawn. The zone marks are drawn last (zone_marks.h).
 *
 *   paint_page_view        a rectangle of the page, x and y in view coordinates (width or
 *                          height below 1: the whole page), into a client-sized picture; answers
 *                          0, or the view message it raised (21 rows too long, 22 empty page)
 *   row_scale_down         keep one pixel of every z / 8 (z > 8); bytes of the result
 *   row_halve              each output pixel the OR of two input pixels; bytes of the result
 *   row_double             each pixel twice (the row must hold twice its bytes); bytes
 *   view_row_limit         the row buffer's bytes for a zoom mode (1,024 in '2', else 2,048)
 *   paint_background_bitmap the background picture fitted to the view (zoom 'w')
 *   view_messages_reset    the row-length and empty-page messages are shown once per page
 */
#ifndef QUILLORA_APP_SHELL_VIEW_PAGE_PAINTING_H
#define QUILLORA_APP_SHELL_VIEW_PAGE_PAINTING_H

#include <stdint.h>

#include <QImage>

namespace quillora::shell {

enum { VIEW_ROW_BUFFER = 2048, VIEW_MSG_ROWS_TOO_LONG = 21, VIEW_MSG_EMPTY_PAGE = 22 };

int paint_page_view(QImage *target, int32_t x, int32_t y, int32_t width, int32_t height);
int row_scale_down(uint8_t *row, int32_t length, int32_t zoom);
int row_halve(uint8_t *row, int32_t length);
int row_double(uint8_t *row, int32_t length);
int32_t view_row_limit(char mode);
void paint_background_bitmap(const QImage &picture, QImage *target);
void view_messages_reset();

}  // namespace quillora::shell

#endif
