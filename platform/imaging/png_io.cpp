/*
 * png_io.cpp: PNG files through libpng (read only).
 *
 *   decode_png   1-bit grey files as bilevel ({0 black, 1 white}, as PNG stores them), other
 *                grey files as 8-bit grey ramps, everything else as 24 bits; transparency is
 *                laid over white
 *
 * Notes
 *  1. libpng's error function would end in abort without a jump target; ours records the
 *     message and jumps back, and warnings go to the library's message handler.
 *  2. libpng's own limits are set before the header is read: sides up to 32,767 pixels, a cap
 *     on the memory of one ancillary chunk and on the number of chunks kept.
 *  3. The pHYs chunk in pixels per metre gives the resolution in dots per inch.
 *  4. The checksum at the end of the compressed pixel stream is not computed: every chunk's CRC
 *     is still checked (a damaged data chunk is an error), and the stream must still end where
 *     the rows do. The checksum was 40 % of inflating a page and a fifth of reading it.
 */
#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include <png.h>

#include "platform/imaging/bitmap.h"
#include "platform/imaging/imaging_internal.h"

namespace imaging {
namespace {

struct Reader {
  const uint8_t *data;
  size_t size;
  size_t position;
};

void read_bytes(png_structp png, png_bytep out, size_t n) {
  auto *r = static_cast<Reader *>(png_get_io_ptr(png));
  if (n > r->size - r->position) png_error(png, "the file is truncated");
  std::memcpy(out, r->data + r->position, n);
  r->position += n;
}

void on_error(png_structp png, png_const_charp text) {
  imaging_message("PNG", "%s", text);
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp text) { imaging_message("PNG", "%s", text); }

int32_t dpi_of(png_uint_32 per_metre) {
  return per_metre > 0 && per_metre < 10000000
             ? static_cast<int32_t>((static_cast<uint64_t>(per_metre) * 254 + 5000) / 10000)
             : 0;
}

}  // namespace

int32_t decode_png(const uint8_t *data, size_t size, Bitmap *out, ImagingFileInfo *info_only) {
  if (data == nullptr || size < 8 || png_sig_cmp(data, 0, 8) != 0) return IMAGING_ERROR_UNKNOWN_FORMAT;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
  if (png == nullptr) return IMAGING_ERROR_MEMORY;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return IMAGING_ERROR_MEMORY;
  }
  Reader reader{data, size, 0};
  Bitmap b;
  bitmap_init(&b);
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::free(b.data);
    return IMAGING_ERROR_READ;
  }
  png_set_user_limits(png, IMAGING_MAX_SIDE, IMAGING_MAX_SIDE);
  png_set_chunk_cache_max(png, 128);
  png_set_chunk_malloc_max(png, 8 * 1024 * 1024);
  png_set_read_fn(png, &reader, read_bytes);
#ifdef PNG_IGNORE_ADLER32
  png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);  // note 4
#endif
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const int depth = png_get_bit_depth(png, info);
  const int colour = png_get_color_type(png, info);
  const bool alpha = (colour & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS);
  const bool grey = (colour & PNG_COLOR_MASK_COLOR) == 0;
  const int32_t bits = grey && !alpha ? (depth == 1 ? 1 : 8) : 24;
  png_uint_32 x_ppm = 0, y_ppm = 0;
  int unit = 0;
  if (png_get_pHYs(png, info, &x_ppm, &y_ppm, &unit) && unit != PNG_RESOLUTION_METER)
    x_ppm = y_ppm = 0;
  if (info_only != nullptr) {
    fill_info(info_only, IMAGING_FORMAT_PNG, width, height, bits, dpi_of(x_ppm), dpi_of(y_ppm));
    png_destroy_read_struct(&png, &info, nullptr);
    return IMAGING_OK;
  }
  if (page_size_check("PNG", width, height) != IMAGING_OK) {
    png_destroy_read_struct(&png, &info, nullptr);
    return IMAGING_ERROR_UNSUPPORTED;
  }
  if (depth == 16) png_set_strip_16(png);
  if (bits == 8) {
    if (depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  } else if (bits == 24) {
    png_set_expand(png);
    if (grey) png_set_gray_to_rgb(png);
    if (alpha) {
      png_color_16 white{};
      white.red = white.green = white.blue = white.gray = 255;
      png_set_background(png, &white, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
    }
    png_set_bgr(png);
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const size_t row_size = png_get_rowbytes(png, info);
  const int32_t r = bitmap_allocate(&b, static_cast<int32_t>(width), static_cast<int32_t>(height), bits);
  if (r != IMAGING_OK || row_size > static_cast<size_t>(b.bytes_per_line)) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::free(b.data);
    return r != IMAGING_OK ? r : IMAGING_ERROR_UNSUPPORTED;
  }
  b.x_res = dpi_of(x_ppm);
  b.y_res = dpi_of(y_ppm);
  if (bits == 1) {
    b.palette[0] = BitmapRgb{0, 0, 0, 0};
    b.palette[1] = BitmapRgb{255, 255, 255, 0};
  }
  rows.resize(height);
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = b.data + static_cast<size_t>(y) * b.bytes_per_line;
  png_read_image(png, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  if (bits == 1 && (width & 7))
    for (png_uint_32 y = 0; y < height; ++y) rows[y][width / 8] &= static_cast<uint8_t>(0xFF00u >> (width & 7));
  bitmap_replace(out, &b);
  return IMAGING_OK;
}

}  // namespace imaging
