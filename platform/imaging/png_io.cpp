/*
 * png_io.cpp: PNG files through libpng (read only).
 *
 *   decode_png   1-bit grey files as bilevel ({0 black, 1 white}, as PNG stores them), other
 *                grey files as 8-bit grey ramps, everything else as 24 bits; transparency is
 *                laid over white
 *   internal:    decode_plain (note 4), unfilter_row, rgb_to_bgr
 *
 * Notes
 *  1. libpng's error function would end in abort without a jump target; ours records the
 *     message and jumps back, and warnings go to the library's message handler.
 *  2. libpng's own limits are set before the header is read: sides up to 32,767 pixels, a cap
 *     on the memory of one ancillary chunk and on the number of chunks kept.
 *  3. The pHYs chunk in pixels per metre gives the resolution in dots per inch.
 *  4. The files pages mostly come in (8-bit grey or colour, not interlaced, no transparency, no
 *     palette) are read without libpng: every chunk up to the end of the pixel data is checked by
 *     its CRC, the whole stream is inflated at once (libdeflate, its checksum checked) into
 *     exactly the filtered rows, and the rows are unfiltered straight into the page, colour as
 *     blue, green, red. Any file this road does not take whole (another kind, a CRC or stream
 *     fault, a chunk it does not know, a stream of the wrong length) goes to libpng from the
 *     start, which reads it, or refuses it, as before: the road only makes sound files faster.
 *     libpng undid the filters and swapped the colours a byte at a time and inflated with zlib;
 *     the whole read of a 300-dpi colour page took 2.5 times as long.
 *  5. The filtered rows are inflated into the end of the page's own buffer (made a row's filter
 *     bytes longer when the rows have no padding to hold them) and unfiltered from there into the
 *     page's rows from the top: a page row written never reaches the filtered rows still to be
 *     read, and each row is unfiltered against a copy of the row above. A separate buffer of the
 *     filtered rows made the page's memory twice its size while it was read, every byte of it
 *     fresh memory that the system clears before handing it over (25 MB on a 300-dpi colour page).
 */
#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <libdeflate.h>
#include <png.h>

#include "platform/imaging/bitmap.h"
#include "platform/imaging/imaging_internal.h"
#include "platform/imaging/page_limits.h"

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

uint32_t be32_at(const uint8_t *p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// Reverses one row's filter in place (`row` its bytes, `up` the row above as unfiltered, or
// zeros for the first row; kBpp bytes a pixel). False for an unknown filter type. The pixel to
// the left is carried in registers: read back from the row just written, each byte waited for
// the store before it, and that wait was most of the reading. Kept out of line, so that the
// compiler keeps the rows apart and makes vector instructions of the plain loops.
template <size_t kBpp>
__attribute__((noinline)) bool unfilter_row(int filter, uint8_t *__restrict row, const uint8_t *__restrict up,
                                           size_t bytes) {
  uint8_t left[kBpp] = {}, up_left[kBpp] = {};
  switch (filter) {
    case 0:
      return true;
    case 1:
      for (size_t i = 0; i < bytes; i += kBpp)
        for (size_t k = 0; k < kBpp; ++k) left[k] = row[i + k] = static_cast<uint8_t>(row[i + k] + left[k]);
      return true;
    case 2:
      for (size_t i = 0; i < bytes; ++i) row[i] = static_cast<uint8_t>(row[i] + up[i]);
      return true;
    case 3:
      for (size_t i = 0; i < bytes; i += kBpp)
        for (size_t k = 0; k < kBpp; ++k)
          left[k] = row[i + k] =
              static_cast<uint8_t>(row[i + k] + ((static_cast<unsigned>(left[k]) + up[i + k]) >> 1));
      return true;
    case 4:
      // The predictor: of left, above and above-left, the one nearest to left + above -
      // above-left, ties to left, then above (written without branches).
      for (size_t i = 0; i < bytes; i += kBpp) {
        for (size_t k = 0; k < kBpp; ++k) {
          const int a = left[k], b = up[i + k], c = up_left[k];
          const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
          const int pick = pc < std::min(pa, pb) ? c : pb < pa ? b : a;
          left[k] = row[i + k] = static_cast<uint8_t>(row[i + k] + pick);
          up_left[k] = static_cast<uint8_t>(b);
        }
      }
      return true;
    default:
      return false;
  }
}

__attribute__((target_clones("avx2", "default"))) void rgb_to_bgr(const uint8_t *__restrict in, size_t width,
                                                                  uint8_t *__restrict out) {
  for (size_t x = 0; x < width; ++x) {
    out[3 * x] = in[3 * x + 2];
    out[3 * x + 1] = in[3 * x + 1];
    out[3 * x + 2] = in[3 * x];
  }
}

// Note 4: answers true with the page in `out` when the file took this road whole; false leaves
// `out` as it was, for libpng.
bool decode_plain(const uint8_t *data, size_t size, Bitmap *out) {
  constexpr uint8_t kIhdr[4] = {'I', 'H', 'D', 'R'}, kIdat[4] = {'I', 'D', 'A', 'T'};
  size_t at = 8;
  auto chunk_sound = [&](size_t length) {
    return length <= 0x7FFFFFFFu && length <= size - at - 12 &&
           libdeflate_crc32(0, data + at + 4, length + 4) == be32_at(data + at + 8 + length);
  };
  if (size < at + 12 + 13) return false;
  size_t length = be32_at(data + at);
  if (length != 13 || std::memcmp(data + at + 4, kIhdr, 4) != 0 || !chunk_sound(length)) return false;
  const uint8_t *h = data + at + 8;
  const uint32_t width = be32_at(h), height = be32_at(h + 4);
  const int depth = h[8], colour = h[9];
  // A page beyond the limits goes to libpng too, which refuses it with its message.
  if (width < 1 || height < 1 || width > IMAGING_MAX_SIDE || height > IMAGING_MAX_SIDE ||
      static_cast<int64_t>(width) * height > IMAGING_MAX_PIXELS || depth != 8 || (colour != 0 && colour != 2) ||
      h[10] != 0 || h[11] != 0 || h[12] != 0)
    return false;
  at += 12 + length;
  png_uint_32 x_ppm = 0, y_ppm = 0;
  bool seen_phys = false;
  std::vector<uint8_t> stream;
  bool in_data = false;
  // libpng's bounds on a chunk: ancillary data up to what the reader lets it keep (8 MB), a
  // data chunk up to its image's filtered rows with the stream's overhead.
  const size_t bpp = colour == 2 ? 3 : 1;
  const size_t row = bpp * width;
  const size_t filtered = (row + 1) * height;
  const size_t idat_limit = std::min<size_t>(0x7FFFFFFFu, filtered + 6 + 5 * (filtered / 32566 + 1));
  auto letters = [](const uint8_t *type) {
    return std::all_of(type, type + 4, [](uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
  };
  while (size - at >= 12) {
    length = be32_at(data + at);
    const uint8_t *type = data + at + 4;
    const bool idat = std::memcmp(type, kIdat, 4) == 0;
    if (in_data && !idat) break;  // libpng reads no further than the pixel data either
    if (!letters(type) || length > (idat ? idat_limit : size_t{8} << 20) || !chunk_sound(length)) return false;
    if (idat) {
      in_data = true;
      stream.insert(stream.end(), data + at + 8, data + at + 8 + length);
    } else if ((type[0] & 0x20) == 0 || std::memcmp(type, "tRNS", 4) == 0) {
      return false;  // a palette, transparency or a chunk only libpng knows what to do with
    } else if (std::memcmp(type, "pHYs", 4) == 0) {
      if (seen_phys || length != 9) return false;
      seen_phys = true;
      if (data[at + 16] == PNG_RESOLUTION_METER) x_ppm = be32_at(data + at + 8), y_ppm = be32_at(data + at + 12);
    }
    at += 12 + length;
  }
  if (!in_data) return false;

  // Note 5: the stream is inflated into the end of the page's own buffer and unfiltered from there
  // into its rows.
  Bitmap b;
  const int32_t bits = colour == 2 ? 24 : 8;
  const size_t bpl = static_cast<size_t>(row_bytes(static_cast<int32_t>(width), bits));
  const size_t room = std::max(bpl * height, filtered);
  if (bitmap_allocate_room(&b, static_cast<int32_t>(width), static_cast<int32_t>(height), bits, room) != IMAGING_OK)
    return false;
  uint8_t *const rows = b.data + (room - filtered);
  libdeflate_decompressor *inflater = libdeflate_alloc_decompressor();
  const libdeflate_result inflated =
      inflater == nullptr ? LIBDEFLATE_BAD_DATA
                          : libdeflate_zlib_decompress(inflater, stream.data(), stream.size(), rows, filtered, nullptr);
  libdeflate_free_decompressor(inflater);
  if (inflated != LIBDEFLATE_SUCCESS) {
    std::free(b.data);
    return false;
  }
  b.x_res = dpi_of(x_ppm);
  b.y_res = dpi_of(y_ppm);
  // The row above as unfiltered (zeros above the first) and the row just unfiltered, apart from
  // the buffer: the page's rows written below may cover the filtered rows already read.
  std::vector<uint8_t> above(row, 0), here(row);
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t *line = rows + static_cast<size_t>(y) * (row + 1);
    const bool unfiltered =
        bpp == 3 ? unfilter_row<3>(line[0], line + 1, above.data(), row) : unfilter_row<1>(line[0], line + 1, above.data(), row);
    if (!unfiltered) {
      std::free(b.data);
      return false;
    }
    std::memcpy(here.data(), line + 1, row);
    uint8_t *dst = b.data + static_cast<size_t>(y) * bpl;
    if (bpp == 1) std::memcpy(dst, here.data(), row);
    else rgb_to_bgr(here.data(), width, dst);
    std::memset(dst + row, 0, bpl - row);
    above.swap(here);
  }
  bitmap_replace(out, &b);
  return true;
}

}  // namespace

int32_t decode_png(const uint8_t *data, size_t size, Bitmap *out, ImagingFileInfo *info_only) {
  if (data == nullptr || size < 8 || png_sig_cmp(data, 0, 8) != 0) return IMAGING_ERROR_UNKNOWN_FORMAT;
  if (info_only == nullptr && decode_plain(data, size, out)) return IMAGING_OK;  // note 4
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
