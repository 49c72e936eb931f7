/*
 * bitmap_view.cpp: bitmap_as_image.
 */
#include "platform/ui/bitmap_view.h"

namespace quillora::ui {

// Picks the QImage format for the bitmap's depth, checks that a stored row holds the bytes this
// format reads, and only then wraps the pixels, adding a colour table for depths up to 8.
QImage bitmap_as_image(const Bitmap *bitmap) {
  if (bitmap == nullptr || !bitmap->allocated || bitmap->data == nullptr || bitmap->width <= 0 ||
      bitmap->height <= 0 || bitmap->width > IMAGING_MAX_SIDE || bitmap->height > IMAGING_MAX_SIDE) {
    return QImage();
  }
  const int64_t width = bitmap->width;
  QImage::Format format = QImage::Format_Invalid;
  int64_t needed = 0;
  switch (bitmap->bits_per_pixel) {
    // Eight pixels share a byte, rounded up: a width of 9 needs (9 + 7) / 8 = 2 bytes.
    case 1: format = QImage::Format_Mono, needed = (width + 7) / 8; break;
    case 2:
    case 4:
    case 8: format = QImage::Format_Indexed8, needed = width; break;
    case 24: format = QImage::Format_BGR888, needed = width * 3; break;
    default: return QImage();
  }
  // With a shorter stride, reading a row's last pixels would run past that row's own bytes.
  if (bitmap->bytes_per_line < needed) return QImage();
  QImage image(bitmap->data, bitmap->width, bitmap->height, bitmap->bytes_per_line, format);
  if (bitmap->bits_per_pixel <= 8) {
    // The palette's entries; a 1-bit bitmap without one is white on 0, black on 1, and stray
    // indexes beyond the palette show black.
    QList<QRgb> table;
    // A byte of Indexed8 can hold 0 to 255 even at depth 2 or 4, so the table covers all 256
    // values.
    const int entries = bitmap->bits_per_pixel == 1 ? 2 : 256;
    for (int i = 0; i < entries; ++i) {
      const BitmapRgb &e = bitmap->palette[i];
      if (i < bitmap->palette_size) {
        table.push_back(qRgb(e.red, e.green, e.blue));
      } else if (bitmap->bits_per_pixel == 1 && bitmap->palette_size == 0) {
        table.push_back(i == 0 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
      } else {
        table.push_back(qRgb(0, 0, 0));
      }
    }
    image.setColorTable(table);
  }
  return image;
}

}  // namespace quillora::ui
