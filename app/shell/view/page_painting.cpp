/*
 * page_painting.cpp: the page view's painter.
 *
 *   row_scale_down, row_halve, row_double, view_row_limit
 *   paint_background_bitmap, background_picture
 *   blit_row                one scaled row into the picture at a view position
 *   paint_page_view         notes 1 to 5
 *
 * Notes
 *  1. Rows longer than the row buffer (2,048 bytes, 1,024 in '2' where each row doubles) raise
 *     message 21 and are cut to the buffer: the part of the page right of it is not shown and
 *     nothing is written beyond the buffer. An empty page raises message 22. Each message is
 *     shown once per page, not at every repaint.
 *  2. A partial repaint converts its rectangle to image coordinates, clips it to the image and
 *     moves its left edge down to a multiple of 8 pixels, so rows are read from whole bytes.
 *  3. Image row y is read when 8 y >= T, where T starts at 8 x (first row) - 1 and grows by the
 *     vertical zoom value after each row drawn: zoom 16 draws every second row, 12 two of three.
 *     Each row is drawn one screen row lower ('2': on two screen rows); drawing stops at the
 *     first row below the client area.
 *  4. Rows are scaled horizontally by the mode: '1' as they are, '2' doubled, '5' halved (the
 *     OR of two pixels), 'l' and 'w' reduced (row_scale_down: each shown pixel the OR of the
 *     pixels it stands for). The page view shows a reduction in grey levels: each shown pixel
 *     is as dark as the share of black among the pixels of the rows and columns it stands for
 *     (the rows the reduction passes over included), and at least a quarter dark when any of
 *     them is black. So a page shown smaller than its size keeps every stroke and table rule,
 *     and a dithered picture stays grey instead of turning black.
 *  5. Grey and colour pages shown in colour are drawn from their bitmap, scaled into the target
 *     rectangle; without a page the background picture ("bitmap.bck" of the program folder,
 *     else the built-in "NULL_BCK" 1), else white.
 *  6. A nested paint (a message box shown from inside a paint) returns at once.
 */
#include "app/shell/view/page_painting.h"

#include <string.h>

#include <algorithm>
#include <string>

#include <QPainter>

#include "app/document/document_state.h"
#include "app/document/page_document.h"
#include "app/document/zones/page_view_services.h"
#include "app/foundation/program.h"
#include "app/foundation/raster_buffer.h"
#include "app/shell/pictures.h"
#include "app/shell/view/page_view.h"
#include "app/shell/view/view_state.h"
#include "app/shell/view/zone_marks.h"
#include "platform/ui/bitmap_view.h"

namespace quillora::shell {

namespace {

bool g_painting = false;
bool g_rows_message_shown = false;
bool g_empty_message_shown = false;
const QRgb kPaper = qRgb(255, 255, 255);
const QRgb kInk = qRgb(0, 0, 0);

// 4-bit group -> the byte of its doubled pixels.
uint8_t doubled(uint8_t nibble) {
  uint8_t out = 0;
  for (int i = 0; i < 4; ++i) {
    if (nibble & (0x8 >> i)) out |= static_cast<uint8_t>(0xC0 >> (2 * i));
  }
  return out;
}

struct Background {
  bool tried = false;
  Bitmap file{};
  QImage picture;
};

const QImage &background_picture() {
  static Background b;
  if (!b.tried) {
    b.tried = true;
    bitmap_init(&b.file);
    std::string path = std::string(program_folder()) + "bitmap.bck";
    ImagingLoadOptions options;
    imaging_default_load_options(&options, 1);
    if (imaging_load(path.c_str(), &b.file, 24, BITMAP_ORDER_TOP_DOWN, &options) == IMAGING_OK) {
      b.picture = ui::bitmap_as_image(&b.file).copy();
      bitmap_free_image(&b.file);
    }
    if (b.picture.isNull()) b.picture = picture_resource("NULL_BCK", nullptr, 1);
  }
  return b.picture;
}

/* One row of bits (MSB first, set = ink) at view position (x, y); clipped to the picture. */
void blit_row(QImage *target, const uint8_t *bits, int32_t pixels, int32_t x, int32_t y) {
  const int32_t cy = y - view_state().scroll_y;
  if (cy < 0 || cy >= target->height()) return;
  auto *line = reinterpret_cast<QRgb *>(target->scanLine(cy));
  const int32_t cx = x - view_state().scroll_x;
  const int32_t from = std::max<int32_t>(0, -cx);
  const int32_t to = std::min<int32_t>(pixels, target->width() - cx);
  for (int32_t i = from; i < to; ++i) {
    line[cx + i] = (bits[i >> 3] & (0x80 >> (i & 7))) ? kInk : kPaper;
  }
}

/* Note 4: a reduced row in grey levels. counts[k] gathers the black pixels of the source
 * pixels that output pixel k stands for, over the rows that fall together; widths[k] is how many
 * source columns it stands for. The columns are cut as row_scale_down cuts them. */
int32_t grey_columns(int32_t length, int32_t z, uint16_t *widths, int32_t capacity) {
  int32_t steps[8];
  for (int k = 0; k < 8; ++k) steps[k] = ((k + 1) * z >> 3) - (k * z >> 3);
  int32_t position = -1, n = 0;
  while (position + 1 < length && n < capacity) {
    const int32_t from = position + 1;
    position += steps[n & 7];
    widths[n++] = static_cast<uint16_t>(std::min(position, length - 1) - from + 1);
  }
  return n;
}

void grey_gather(const uint8_t *row, int32_t length, const uint16_t *widths, int32_t n, uint16_t *counts) {
  int32_t x = 0;
  for (int32_t k = 0; k < n; ++k) {
    uint16_t c = 0;
    for (int32_t end = std::min(x + widths[k], length); x < end; ++x) {
      if (row[x >> 3] & (0x80 >> (x & 7))) ++c;
    }
    counts[k] = static_cast<uint16_t>(counts[k] + c);
  }
}

/* The share of black becomes the grey of the shown pixel; a pixel with any black in it is at
 * least a quarter dark, so a one-pixel stroke or rule never fades into the paper. */
void blit_grey_row(QImage *target, const uint16_t *counts, const uint16_t *widths, int32_t n, int32_t rows,
                   int32_t x, int32_t y) {
  const int32_t cy = y - view_state().scroll_y;
  if (cy < 0 || cy >= target->height() || rows <= 0) return;
  auto *line = reinterpret_cast<QRgb *>(target->scanLine(cy));
  const int32_t cx = x - view_state().scroll_x;
  const int32_t from = std::max<int32_t>(0, -cx);
  const int32_t to = std::min<int32_t>(n, target->width() - cx);
  for (int32_t i = from; i < to; ++i) {
    const int32_t area = std::max<int32_t>(widths[i] * rows, 1);
    int32_t dark = counts[i] * 255 / area;
    if (counts[i] > 0) dark = std::max(dark, 64);
    const int level = 255 - std::min(dark * 3 / 2, 255);
    line[cx + i] = qRgb(level, level, level);
  }
}

void show_once(bool *shown, int message) {
  if (*shown) return;
  *shown = true;
  view_message(current_page_view(), 1, message);
}

const Bitmap *colour_bitmap() {
  const int32_t page = document_state().page_list.current_page;
  if (page < 0 || page >= document_state().page_list.page_count || !colour_display_on()) return nullptr;
  const Bitmap *b = &document_state().page_list.pages[page].bitmap;
  return b->allocated && b->bits_per_pixel > 1 ? b : nullptr;
}

}  // namespace

int32_t view_row_limit(char mode) { return mode == '2' ? VIEW_ROW_BUFFER / 2 : VIEW_ROW_BUFFER; }

void view_messages_reset() {
  g_rows_message_shown = false;
  g_empty_message_shown = false;
}

int row_scale_down(uint8_t *row, int32_t length, int32_t z) {
  if (row == nullptr || length <= 0) return 0;
  if (z <= 8) return (length + 7) / 8;
  int32_t steps[8];
  for (int k = 0; k < 8; ++k) steps[k] = ((k + 1) * z >> 3) - (k * z >> 3);
  // Note 4: an output pixel is black when any of the pixels it stands for is.
  auto any_ink = [row, length](int32_t from, int32_t to) {
    for (int32_t x = std::max(from, 0); x <= to && x < length; ++x) {
      if (row[x >> 3] & (0x80 >> (x & 7))) return true;
    }
    return false;
  };
  int32_t position = -1, out = 0;
  const int32_t whole = length / z;
  for (int32_t b = 0; b < whole; ++b) {
    uint8_t v = 0;
    for (int k = 0; k < 8; ++k) {
      const int32_t from = position + 1;
      position += steps[k];
      if (any_ink(from, position)) v |= static_cast<uint8_t>(0x80 >> k);
    }
    row[out++] = v;
  }
  if (length % z != 0) {
    uint8_t v = 0;
    for (int k = 0; k < 8; ++k) {
      const int32_t from = position + 1;
      position += steps[k];
      if (from >= length) break;
      if (any_ink(from, position)) v |= static_cast<uint8_t>(0x80 >> k);
    }
    row[out++] = v;
  }
  return out;
}

int row_halve(uint8_t *row, int32_t length) {
  if (row == nullptr || length <= 0) return 0;
  const int32_t pixels = (length + 1) / 2;
  uint8_t v = 0;
  // Output byte j is written after its eight pixels read input bytes up to 2j + 1: later reads
  // start at byte 2j + 2, so the row can be halved in place.
  for (int32_t i = 0; i < pixels; ++i) {
    const int32_t a = 2 * i, b = 2 * i + 1;
    bool on = (row[a >> 3] & (0x80 >> (a & 7))) != 0;
    if (b < length) on = on || (row[b >> 3] & (0x80 >> (b & 7))) != 0;
    if (on) v |= static_cast<uint8_t>(0x80 >> (i & 7));
    if ((i & 7) == 7 || i == pixels - 1) {
      row[i >> 3] = v;
      v = 0;
    }
  }
  return (pixels + 7) / 8;
}

int row_double(uint8_t *row, int32_t length) {
  if (row == nullptr || length <= 0) return 0;
  const int32_t bytes = (length + 7) / 8;
  for (int32_t i = bytes - 1; i >= 0; --i) {
    const uint8_t v = row[i];
    row[2 * i + 1] = doubled(v & 0x0F);
    row[2 * i] = doubled(v >> 4);
  }
  return 2 * bytes;
}

void paint_background_bitmap(const QImage &picture, QImage *target) {
  if (target == nullptr) return;
  target->fill(page_view_background());
  if (picture.isNull()) return;
  view_state().image_width = picture.width();
  view_state().image_height = picture.height();
  set_zoom_mode('w');
  QPainter p(target);
  p.drawImage(QRect(view_state().margin_x - view_state().scroll_x, view_state().margin_y - view_state().scroll_y,
                    view_state().displayed_width, view_state().displayed_height),
              picture);
}

/* Notes 1 to 6 */
int paint_page_view(QImage *target, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (target == nullptr || target->isNull() || g_painting) return 0;
  g_painting = true;
  ViewState &v = view_state();
  int message = 0;
  RasterBuffer *raster = document_state().working_raster;
  const bool live = raster_is_valid(raster) != 0;
  const Bitmap *colour = colour_bitmap();
  if (live) {
    v.image_width = raster_width(raster);
    v.image_height = raster_height(raster);
    v.bytes_per_line = raster_bytes_per_line(raster);
  } else if (colour == nullptr) {
    v.image_width = 2500, v.image_height = 3500, v.resolution = 300;
  }
  const int32_t limit = view_row_limit(v.zoom_mode);
  if (live && v.bytes_per_line > limit) {
    message = VIEW_MSG_ROWS_TOO_LONG;
    show_once(&g_rows_message_shown, message);
  } else if (v.image_width == 0 || v.image_height == 0) {
    message = VIEW_MSG_EMPTY_PAGE;
    show_once(&g_empty_message_shown, message);
  }
  set_zoom_mode(v.zoom_mode);
  const bool whole = width < 1 || height < 1;
  if (!live && colour == nullptr) {
    const QImage &picture = background_picture();
    if (!picture.isNull()) {
      paint_background_bitmap(picture, target);
    } else {
      target->fill(kPaper);
    }
    paint_zone_marks(target);
    v.painted = 1;
    g_painting = false;
    return message;
  }
  width = std::min(width, v.client_width);
  height = std::min(height, v.client_height);
  // The rectangle in image coordinates (note 2).
  int32_t left = 0, top = 0, w = v.image_width, h = v.image_height;
  if (!whole) {
    left = screen_to_image_x(x);
    top = screen_to_image_y(y);
    w = screen_to_image_x(width + 2) - screen_to_image_x(0);
    h = screen_to_image_y(height + 2) - screen_to_image_y(0);
    if (left >= v.image_width || top >= v.image_height || left + w < 1 || top + h < 1) {
      paint_zone_marks(target);
      g_painting = false;
      return message;
    }
    if (left < 0) w += left, left = 0;
    if (top < 0) h += top, top = 0;
    w = std::min(w, v.image_width - left);
    h = std::min(h, v.image_height - top);
    const int32_t aligned = left & ~7;
    w = std::min(w + (left - aligned), v.image_width - aligned);
    left = aligned;
  } else {
    target->fill(page_view_background());
  }
  if (colour != nullptr) {  // note 5
    QImage image = ui::bitmap_as_image(colour);
    QPainter p(target);
    const QRect to(image_to_screen_x(left) - v.scroll_x, image_to_screen_y(top) - v.scroll_y,
                   image_to_screen_x(left + w) - image_to_screen_x(left),
                   image_to_screen_y(top + h) - image_to_screen_y(top));
    p.drawImage(to, image, QRect(left, top, w, h));
  } else {  // notes 3 and 4
    uint8_t buffer[VIEW_ROW_BUFFER];
    const int32_t row_bytes = std::min(v.bytes_per_line, limit);
    const int32_t first_byte = left / 8;
    const int32_t visible = std::min(w, (row_bytes - first_byte) * 8);
    int32_t screen_y = image_to_screen_y(top);
    const int32_t screen_x = image_to_screen_x(left);
    int64_t threshold = 8 * static_cast<int64_t>(top) - 1;
    // Note 4: a reduction ('w', 'l' above 8) shows grey levels of the rows and columns that fall
    // together; the rows it passes over are gathered into the next row drawn.
    const bool reduced = v.zoom_mode != '1' && v.zoom_mode != '2' && v.zoom_mode != '5' && v.zoom_x > 8;
    static uint16_t widths[VIEW_ROW_BUFFER * 8], counts[VIEW_ROW_BUFFER * 8];
    const int32_t columns = reduced ? grey_columns(visible, v.zoom_x, widths, VIEW_ROW_BUFFER * 8) : 0;
    int32_t gathered = 0;
    if (reduced) memset(counts, 0, sizeof(uint16_t) * static_cast<size_t>(columns));
    for (int32_t row = top; row < top + h && visible > 0; ++row) {
      if (8 * static_cast<int64_t>(row) < threshold) {
        if (reduced) {
          if (const uint8_t *skipped = raster_row(raster, row)) {
            grey_gather(skipped + first_byte, visible, widths, columns, counts);
            ++gathered;
          }
        }
        continue;
      }
      if (screen_y - v.scroll_y >= v.client_height) break;
      const uint8_t *source = raster_row(raster, row);
      if (source == nullptr) break;
      if (reduced) {
        grey_gather(source + first_byte, visible, widths, columns, counts);
        blit_grey_row(target, counts, widths, columns, gathered + 1, image_to_screen_x(left), screen_y);
        memset(counts, 0, sizeof(uint16_t) * static_cast<size_t>(columns));
        gathered = 0;
        ++screen_y;
        threshold += v.zoom_y;
        continue;
      }
      memset(buffer, 0, sizeof buffer);
      memcpy(buffer, source + first_byte, static_cast<size_t>(row_bytes - first_byte));
      int32_t pixels = visible;
      switch (v.zoom_mode) {
        case '1': break;
        case '2': row_double(buffer, pixels), pixels *= 2; break;
        case '5': row_halve(buffer, pixels), pixels = (pixels + 1) / 2; break;
        default:
          row_scale_down(buffer, pixels, v.zoom_x);
          if (v.zoom_x > 8) pixels = static_cast<int32_t>(static_cast<int64_t>(pixels) * 8 / v.zoom_x);
          break;
      }
      blit_row(target, buffer, pixels, screen_x, screen_y);
      ++screen_y;
      if (v.zoom_mode == '2') blit_row(target, buffer, pixels, screen_x, screen_y++);
      threshold += v.zoom_y;
    }
  }
  paint_zone_marks(target);
  v.painted = 1;
  g_painting = false;
  return message;
}

}  // namespace quillora::shell
