/*
 * ocr_hebrew.cpp: the Hebrew add-on libocr.so (see addon_api.h).
 *
 *   Page                   the page's bitmap (1 = white, top-down rows), view callback, text
 *   read_dib               checks a device-independent bitmap against its size and unpacks it
 *   hebrew_text            the lines in code page 1255 with their line and paragraph ends
 *   K_GiveBitnmap, K_InsertDetailsOcr, K_SetFuncToViewBitmap, K_SetKindOfViewBitmap, K_DoOcr,
 *   K_GetSizeofText, K_GetOcrText, K_FreeOCR, K_GetNumberOfRects, K_GiveAllRects
 *
 * Notes
 *  1. The bitmap is refused unless its header, two palette entries and every row lie inside the
 *     size given: 1 bit a pixel, no compression, width and height from 1 to 32,767 (a negative
 *     height is a top-down bitmap). Black is the palette entry of the lower brightness.
 *  2. A line inside a paragraph ends CR CR LF, the last line of a paragraph CR LF.
 *  3. The view callback is asked while Tesseract works; an answer other than 0 stops it and
 *     K_DoOcr fails.
 */
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/addons/addon_api.h"
#include "platform/addons/tesseract_reader.h"

namespace {

struct Page {
  std::vector<uint8_t> rows;  // 1 = white, top-down
  int width = 0, height = 0, bytes_per_row = 0, resolution = 300;
  KViewFn view = nullptr;
  std::string text;
};

Page g_page;

uint32_t u32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t u16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Note 1.
bool read_dib(const uint8_t *dib, size_t size, Page &page) {
  if (dib == nullptr || size < 40) return false;
  const uint32_t header = u32(dib);
  const int32_t width = static_cast<int32_t>(u32(dib + 4));
  const int32_t raw_height = static_cast<int32_t>(u32(dib + 8));
  if (header < 40 || header > size || u16(dib + 12) != 1 || u16(dib + 14) != 1 || u32(dib + 16) != 0) return false;
  if (width < 1 || width > 32767 || raw_height == 0 || raw_height < -32767 || raw_height > 32767) return false;
  const int height = raw_height < 0 ? -raw_height : raw_height;
  const size_t stride = (static_cast<size_t>(width) + 31) / 32 * 4;
  if (size - header < 8 || (size - header - 8) / stride < static_cast<size_t>(height)) return false;
  const uint8_t *palette = dib + header;
  auto brightness = [](const uint8_t *q) { return q[0] * 114 + q[1] * 587 + q[2] * 299; };
  const int black = brightness(palette) <= brightness(palette + 4) ? 0 : 1;
  const uint8_t *bits = palette + 8;
  page.width = width;
  page.height = height;
  page.bytes_per_row = static_cast<int>(stride);
  page.rows.assign(stride * height, 0xFF);
  for (int y = 0; y < height; ++y) {
    const uint8_t *from = bits + (raw_height > 0 ? height - 1 - y : y) * stride;
    uint8_t *to = &page.rows[y * stride];
    for (size_t i = 0; i < stride; ++i) to[i] = black == 0 ? from[i] : static_cast<uint8_t>(~from[i]);
  }
  return true;
}

// Note 2.
std::string hebrew_text(const std::vector<TessLine> &lines) {
  std::string out;
  for (const TessLine &line : lines)
    out += utf8_to_code_page(line.text, "CP1255", '~') + (line.paragraph_end ? "\r\n" : "\r\r\n");
  return out;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int K_GiveBitnmap(const void *dib, size_t size, int x_resolution, int) {
  const KViewFn view = g_page.view;
  g_page = Page();
  g_page.view = view;
  if (!read_dib(static_cast<const uint8_t *>(dib), size, g_page)) {
    g_page.rows.clear();
    return -1;
  }
  g_page.resolution = x_resolution > 0 ? x_resolution : 300;
  return 0;
}

__attribute__((visibility("default"))) int K_InsertDetailsOcr(int, int, int) { return 0; }

__attribute__((visibility("default"))) int K_SetFuncToViewBitmap(KViewFn view) {
  g_page.view = view;
  return 0;
}

__attribute__((visibility("default"))) int K_SetKindOfViewBitmap(int) { return 0; }

__attribute__((visibility("default"))) int K_DoOcr(KRect rect, int) {
  g_page.text.clear();
  if (g_page.rows.empty() || rect.left < 0 || rect.top < 0 || rect.right >= g_page.width ||
      rect.bottom >= g_page.height || rect.left > rect.right || rect.top > rect.bottom)
    return -1;
  const KViewFn view = g_page.view;
  // Note 3.
  const std::function<bool(int)> stop = [view](int) { return view != nullptr && view(0, 0, 0, 0, 0, 0) != 0; };
  std::vector<TessLine> lines;
  const int r = tesseract_read("heb", g_page.rows.data(), g_page.width, g_page.height, g_page.bytes_per_row,
                               g_page.resolution, stop, lines);
  if (r != 0) return r;
  g_page.text = hebrew_text(lines);
  return 0;
}

__attribute__((visibility("default"))) int K_GetSizeofText(void) { return static_cast<int>(g_page.text.size()); }

__attribute__((visibility("default"))) int K_GetOcrText(char *buffer, int limit) {
  if (buffer == nullptr || limit <= 0) return 0;
  const size_t n = std::min(g_page.text.size(), static_cast<size_t>(limit - 1));
  std::memcpy(buffer, g_page.text.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

__attribute__((visibility("default"))) int K_FreeOCR(int) {
  g_page = Page();
  return 0;
}

__attribute__((visibility("default"))) int K_GetNumberOfRects(void) { return 0; }
__attribute__((visibility("default"))) int K_GiveAllRects(void *, int) { return 0; }

}  // extern "C"
