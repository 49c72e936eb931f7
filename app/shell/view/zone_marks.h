/*
 * zone_marks.h: the zone editor's marks over the page, kept as state and painted with the page.
 *
 * Each window of the layout records in its flags which marks are shown: 0x1000 its outline
 * (with a tinted band along the inside), 0x0800 its selection handles, 0x0400 its reading-order
 * arrow. Painting draws the marks of the flagged windows with exclusive-or pens (the band with
 * an AND pen) in the colours of their window types; rubber-band lines drawn through the zone
 * set's services are kept as a list in which drawing a line again removes it.
 *
 *   paint_zone_marks        the marks of the flagged windows and the rubber band
 *   zone_pen_colour         the pen colour (0x00BBGGRR) of a colour index
 *   zone_band_colour        the band tint of a colour index, with or without a reading order
 *   zone_colour_index       a window's colour index (the high four bits of its type's colour)
 *   marks_show_outlines     mode 1: flag the windows that pass the display filter (others
 *                           cleared); 0: clear every outline flag
 *   marks_select            mode 0 deselect, 1 select the outlined, 2 keep only the outlined
 *                           selected; one window or all (-1)
 *   marks_arrows            mode 1 arrows on (while switched on), 0 off, 2 as they are
 *   marks_toggle_line       add a rubber-band line, or remove it when it is there
 *   marks_clear_lines
 *   page_view_services_table the table the view installs for the zone set
 */
#ifndef QUILLORA_APP_SHELL_VIEW_ZONE_MARKS_H
#define QUILLORA_APP_SHELL_VIEW_ZONE_MARKS_H

#include <stdint.h>

#include <QImage>

#include "app/document/zones/page_view_services.h"

namespace quillora::shell {

enum { BAND_WIDTH = 10, HANDLE_SQUARE = 4 };

void paint_zone_marks(QImage *target);
uint32_t zone_pen_colour(int colour_index);
uint32_t zone_band_colour(int colour_index, bool with_order);
int zone_colour_index(int window);
void marks_show_outlines(int mode, int window);
void marks_select(int window, int mode);
void marks_arrows(int mode, int window);
void marks_toggle_line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int colour_index);
void marks_clear_lines();
const PageViewServices *page_view_services_table();

}  // namespace quillora::shell

#endif
