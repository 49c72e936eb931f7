/*
 * pictures.cpp: packed bitmaps, the picture cache and the shared drawing helpers.
 *
 *   packed_bitmap_colours, decode_packed_bitmap
 *   picture_resource, bitmap_resource, paint_bitmap_resource
 *   text_width, text_height, erase_background_white, program_cursor
 *
 * Notes
 *  1. Colours: for a 12-byte header 2, 16 or 256 for 1, 4 or 8 bits per pixel (0 otherwise);
 *     for a larger header its used-colour count when not 0, else the same rule. Entries take 3
 *     bytes after a 12-byte header, else 4; the bits follow the table.
 *  2. Every size is checked against the resource's length before a byte is read: the header
 *     size (12, or 40 to 124), the colour table (at most 256 entries), and rows x stride of the
 *     bits, each in 64-bit arithmetic; compressed bitmaps are refused. A damaged picture is not
 *     drawn rather than drawn from bytes beyond its end.
 *  3. A palette is made only for a 40-byte header with colours: the table's entries give red,
 *     green and blue from their third, second and first byte. Other headers are drawn through
 *     the same table; 24- and 32-bit bitmaps have none.
 */
#include "app/shell/pictures.h"

#include <string.h>

#include <map>
#include <string>
#include <vector>

#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include "app/foundation/resources.h"

namespace quillora::shell {

namespace {

uint32_t u32(const uint8_t *p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint16_t u16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

struct PackedHeader {
  uint32_t size = 0;
  int64_t width = 0, height = 0;
  int bits = 0;
  uint32_t compression = 0;
  uint32_t used_colours = 0;
};

bool read_header(const uint8_t *data, size_t size, PackedHeader *h) {
  if (data == nullptr || size < 12) return false;
  h->size = u32(data);
  if (h->size == 12) {
    h->width = u16(data + 4);
    h->height = static_cast<int16_t>(u16(data + 6));
    h->bits = u16(data + 10);
    return true;
  }
  if (h->size < 40 || h->size > 124 || size < h->size) return false;
  h->width = static_cast<int32_t>(u32(data + 4));
  h->height = static_cast<int32_t>(u32(data + 8));
  h->bits = u16(data + 14);
  h->compression = u32(data + 16);
  h->used_colours = u32(data + 32);
  return true;
}

int colours_for_bits(int bits) {
  switch (bits) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
  }
}

}  // namespace

/* Note 1 */
int packed_bitmap_colours(const uint8_t *data, size_t size) {
  PackedHeader h;
  if (!read_header(data, size, &h)) return -1;
  if (h.size != 12 && h.used_colours != 0) {
    return h.used_colours > 256 ? -1 : static_cast<int>(h.used_colours);
  }
  return colours_for_bits(h.bits);
}

/* Notes 1 to 3 */
bool decode_packed_bitmap(const uint8_t *data, size_t size, QImage *out) {
  PackedHeader h;
  if (out == nullptr || !read_header(data, size, &h)) return false;
  *out = QImage();
  if (h.compression != 0) return false;
  if (h.bits != 1 && h.bits != 4 && h.bits != 8 && h.bits != 24 && h.bits != 32) return false;
  const bool top_down = h.height < 0;
  const int64_t width = h.width, height = top_down ? -h.height : h.height;
  if (width <= 0 || height <= 0 || width > 32767 || height > 32767) return false;
  const int colours = packed_bitmap_colours(data, size);
  if (colours < 0) return false;
  const size_t entry = h.size == 12 ? 3 : 4;
  const size_t table = h.size;
  const uint64_t bits_at = table + static_cast<uint64_t>(colours) * entry;
  const uint64_t stride = ((static_cast<uint64_t>(width) * h.bits + 31) / 32) * 4;
  if (bits_at > size || stride * static_cast<uint64_t>(height) > size - bits_at) return false;
  std::vector<QRgb> palette;
  for (int i = 0; i < colours; ++i) {
    const uint8_t *e = data + table + static_cast<size_t>(i) * entry;
    palette.push_back(qRgb(e[2], e[1], e[0]));
  }
  if (h.bits <= 8 && palette.empty()) return false;  // indexes into no table
  QImage image(static_cast<int>(width), static_cast<int>(height),
               h.bits == 32 ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  if (image.isNull()) return false;
  const bool alpha = h.bits == 32 && h.size >= 40;
  for (int64_t y = 0; y < height; ++y) {
    const uint8_t *row = data + bits_at + stride * static_cast<uint64_t>(top_down ? y : height - 1 - y);
    auto *line = reinterpret_cast<QRgb *>(image.scanLine(static_cast<int>(y)));
    for (int64_t x = 0; x < width; ++x) {
      int index = 0;
      switch (h.bits) {
        case 1: index = (row[x / 8] >> (7 - x % 8)) & 1; break;
        case 4: index = (row[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F; break;
        case 8: index = row[x]; break;
        case 24: line[x] = qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]); continue;
        case 32:
          line[x] = qRgba(row[4 * x + 2], row[4 * x + 1], row[4 * x], alpha ? row[4 * x + 3] : 255);
          continue;
      }
      line[x] = index < static_cast<int>(palette.size()) ? palette[static_cast<size_t>(index)]
                                                         : qRgb(0, 0, 0);
    }
  }
  *out = image;
  return true;
}

QImage picture_resource(const char *type, const char *name, int id) {
  static std::map<std::string, QImage> cache;
  if (type == nullptr) return QImage();
  std::string key = std::string(type) + "|" + (name != nullptr ? name : std::to_string(id));
  auto found = cache.find(key);
  if (found != cache.end()) return found->second;
  const ProgramResource *r = name != nullptr ? find_resource(type, name) : find_resource_id(type, id);
  QImage image;
  if (r != nullptr && !decode_packed_bitmap(r->data, r->size, &image)) image = QImage();
  cache[key] = image;
  return image;
}

QImage bitmap_resource(const char *name) { return picture_resource("bitmap", name); }

void paint_bitmap_resource(QWidget *window, QPainter &painter, const char *name) {
  if (window == nullptr || name == nullptr) return;
  QImage image = bitmap_resource(name);
  if (image.isNull()) return;
  painter.drawImage(window->rect(), image);
}

int text_width(const QFont &font, const char *text, int length) {
  if (text == nullptr || length <= 0) return 0;
  const int n = static_cast<int>(strnlen(text, static_cast<size_t>(length)));
  return QFontMetrics(font).horizontalAdvance(QString::fromUtf8(text, n));
}

int text_height(const QFont &font, const char *, int) { return QFontMetrics(font).height(); }

int erase_background_white(QWidget *window, QPainter &painter) {
  if (window != nullptr) painter.fillRect(window->rect(), Qt::white);
  return 1;
}

QCursor program_cursor(const char *name) {
  static const struct {
    const char *name;
    int x, y;
  } kHotSpots[] = {{"hand", 8, 1}, {"webhand", 8, 1}, {"newcross", 15, 15}, {"poly", 15, 15}};
  if (name == nullptr) return QCursor(Qt::ArrowCursor);
  QImage image = picture_resource("cursor", name);
  if (image.isNull()) return QCursor(Qt::ArrowCursor);
  for (const auto &h : kHotSpots) {
    if (strcmp(h.name, name) == 0) return QCursor(QPixmap::fromImage(image), h.x, h.y);
  }
  return QCursor(QPixmap::fromImage(image));
}

}  // namespace quillora::shell
