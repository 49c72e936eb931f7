/*
 * shear_turn.cpp: turning a bitmap by an angle that is not a quarter turn.
 *
 *   bitmap_rotate_by_shears (internal; bitmap_rotate calls it)
 *
 * Notes
 *  1. The angle (hundredths of a degree, positive clockwise) is split into the nearest quarter
 *     turn and a rest of at most 45 degrees. The rest is done first, by the program's rotation
 *     by three shears (imaging/shear_rotation.h) with the slope
 *     round(512 tan(rest)) over 512: a positive slope turns clockwise. Slopes beyond 64 (about
 *     7.1 degrees) cannot be sheared and answer IMAGING_ERROR_UNSUPPORTED. The quarter turn
 *     follows on the result.
 *  2. Depths: 24 bits are turned as three channels, 8-bit bitmaps with a rising grey ramp as
 *     their values; 1-bit bitmaps are turned as 8-bit grey (black 0, white 255) and made bilevel
 *     again at 128 (below is black), keeping their palette. Other 8-bit palettes and 2- or 4-bit
 *     bitmaps answer IMAGING_ERROR_UNSUPPORTED: interpolating palette indexes means nothing.
 *  3. The canvas grows to rotation_output_size; uncovered corners are white. The status callback
 *     gets the percentages of the four steps of the rotation; when it asks to stop, the answer is
 *     IMAGING_ERROR_STOPPED and the bitmap is left as it was. The bitmap is replaced only when
 *     everything succeeded.
 */
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "imaging/shear_rotation.h"
#include "platform/imaging/imaging_internal.h"

namespace {

using imaging::StatusTicker;

StatusTicker *g_ticker = nullptr;  // the ticker of the rotation running (main thread only)
bool g_stopped = false;

void forward_progress(int32_t done, int32_t total) {
  if (g_ticker != nullptr && !g_ticker->tick(done * 100 / (total > 0 ? total : 1))) g_stopped = true;
}

struct Buffer {
  unsigned char *data = nullptr;
  ~Buffer() { std::free(data); }
};

/* Turns by slope / 512 into `out` (note 2); the source stays unchanged. */
int32_t shear_copy(const Bitmap *in, int32_t slope, Bitmap *out) {
  const int32_t bits = in->bits_per_pixel;
  const bool bilevel = bits == 1;
  if (bits == 8 && bitmap_grey_order(in) != BITMAP_GREY_RISING) return IMAGING_ERROR_UNSUPPORTED;
  if (bits != 1 && bits != 8 && bits != 24) return IMAGING_ERROR_UNSUPPORTED;
  const int32_t bpp = bits == 24 ? 3 : 1;
  int32_t height = 0, width = 0;
  if (rotation_output_size(slope, 512, in->height, in->width, &height, &width) != 0) {
    return IMAGING_ERROR_UNSUPPORTED;
  }
  const int32_t checked = imaging::image_size_check(width, height, bits);
  if (checked != IMAGING_OK) return checked;

  Buffer work;
  work.data = static_cast<unsigned char *>(
      std::calloc(static_cast<size_t>(width) * static_cast<size_t>(bpp), static_cast<size_t>(height)));
  if (work.data == nullptr) return IMAGING_ERROR_MEMORY;
  const size_t packed = static_cast<size_t>(in->width) * static_cast<size_t>(bpp);
  const int32_t black = bilevel ? imaging::bitmap_black_index(in) : 0;
  for (int32_t y = 0; y < in->height; ++y) {
    const unsigned char *row = in->data + static_cast<size_t>(y) * static_cast<size_t>(in->bytes_per_line);
    unsigned char *to = work.data + static_cast<size_t>(y) * packed;
    if (!bilevel) {
      std::memcpy(to, row, packed);
      continue;
    }
    for (int32_t x = 0; x < in->width; ++x) {
      const int32_t bit = (row[x >> 3] >> (7 - (x & 7))) & 1;
      to[x] = bit == black ? 0 : 255;
    }
  }

  StatusTicker ticker(100);
  g_ticker = &ticker;
  g_stopped = false;
  const int result = rotate_by_shears(slope, 512, bpp, work.data, in->height, in->width, height, width,
                                      forward_progress);
  g_ticker = nullptr;
  if (g_stopped) return IMAGING_ERROR_STOPPED;
  if (result != 0) return IMAGING_ERROR_MEMORY;

  Bitmap fresh;
  const int32_t made = imaging::bitmap_allocate(&fresh, width, height, bits);
  if (made != IMAGING_OK) return made;
  fresh.x_res = in->x_res;
  fresh.y_res = in->y_res;
  fresh.order = in->order;
  fresh.palette_size = in->palette_size;
  std::memcpy(fresh.palette, in->palette, sizeof fresh.palette);
  const size_t turned = static_cast<size_t>(width) * static_cast<size_t>(bpp);
  for (int32_t y = 0; y < height; ++y) {
    const unsigned char *from = work.data + static_cast<size_t>(y) * turned;
    unsigned char *row = fresh.data + static_cast<size_t>(y) * static_cast<size_t>(fresh.bytes_per_line);
    if (!bilevel) {
      std::memcpy(row, from, turned);
      continue;
    }
    std::memset(row, black == 0 ? 0xFF : 0x00, static_cast<size_t>(fresh.bytes_per_line));
    for (int32_t x = 0; x < width; ++x) {
      const unsigned mask = 0x80u >> (x & 7);
      const bool dark = from[x] < 128;
      if (dark == (black == 1)) row[x >> 3] |= static_cast<unsigned char>(mask);
      else row[x >> 3] &= static_cast<unsigned char>(~mask);
    }
  }
  imaging::bitmap_replace(out, &fresh);
  return IMAGING_OK;
}

}  // namespace

namespace imaging {

int32_t bitmap_rotate_by_shears(Bitmap *bitmap, int32_t angle_hundredths) {
  int32_t angle = angle_hundredths % 36000;
  if (angle > 18000) angle -= 36000;
  if (angle <= -18000) angle += 36000;
  const int32_t quarters = static_cast<int32_t>(std::lround(angle / 9000.0));
  const int32_t rest = angle - 9000 * quarters;  // -4500 .. 4500
  const double radians = rest / 100.0 * M_PI / 180.0;
  const long slope = std::lround(512.0 * std::tan(radians));
  if (slope < -64 || slope > 64) return IMAGING_ERROR_UNSUPPORTED;

  Bitmap turned;
  bitmap_init(&turned);
  if (slope != 0) {
    const int32_t r = shear_copy(bitmap, static_cast<int32_t>(slope), &turned);
    if (r != IMAGING_OK) return r;
  } else {
    const int32_t r = bitmap_copy(&turned, bitmap);
    if (r != IMAGING_OK) return r;
  }
  if (quarters != 0) {
    const int32_t r = bitmap_rotate(&turned, ((quarters % 4) + 4) % 4 * 9000);
    if (r != IMAGING_OK) {
      bitmap_free_image(&turned);
      return r;
    }
  }
  bitmap_replace(bitmap, &turned);
  return IMAGING_OK;
}

}  // namespace imaging
