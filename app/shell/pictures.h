/*
 * pictures.h: the program's pictures (bitmap resources) as images, and the small drawing
 * helpers that the start screen, the wizard and the bars share.
 *
 *   decode_packed_bitmap     a packed device-independent bitmap (header, colour table, bits, as
 *                            a BMP file without its file header) into an image; false for bytes
 *                            that do not hold one whole (header size, colour count and bits are
 *                            checked against the length)
 *   packed_bitmap_colours    the number of colour-table entries of a header, as the decoder
 *                            counts them; -1 for a header it does not know
 *   bitmap_resource          the picture of type "bitmap" with that name (cached); a null image
 *                            when there is none or it is damaged
 *   picture_resource         the same for any resource type and name or number
 *   paint_bitmap_resource    a bitmap resource stretched over the widget's whole client area;
 *                            nothing for a missing one
 *   text_width, text_height  extent in pixels of the first length bytes of a text in a font
 *   erase_background_white   fill the widget's whole area white; 1
 *   program_cursor           the cursor of that name ("hand", "webhand", "newcross", "poly"),
 *                            the arrow when there is none
 */
#ifndef QUILLORA_APP_SHELL_PICTURES_H
#define QUILLORA_APP_SHELL_PICTURES_H

#include <stddef.h>
#include <stdint.h>

#include <QCursor>
#include <QImage>

class QFont;
class QPainter;
class QWidget;

namespace quillora::shell {

bool decode_packed_bitmap(const uint8_t *data, size_t size, QImage *out);
int packed_bitmap_colours(const uint8_t *data, size_t size);
QImage bitmap_resource(const char *name);
QImage picture_resource(const char *type, const char *name, int id = -1);
void paint_bitmap_resource(QWidget *window, QPainter &painter, const char *name);
int text_width(const QFont &font, const char *text, int length);
int text_height(const QFont &font, const char *text, int length);
int erase_background_white(QWidget *window, QPainter &painter);
QCursor program_cursor(const char *name);

}  // namespace quillora::shell

#endif
