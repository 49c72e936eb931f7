/*
 * bmp_pcx.cpp: Windows bitmaps, device-independent bitmaps in memory and PCX files.
 *
 *   decode_bmp       ".bmp" files and in-memory DIBs: 12-, 40-, 52-, 56-, 108- and 124-byte
 *                    headers; 1, 4, 8 bits with palette, 16 and 32 bits (masks), 24 bits; RLE4,
 *                    RLE8; bottom-up or top-down
 *   decode_pcx       PCX: 1 bit, 1 bit x 4 planes (16 colours), 8 bits with the 256-colour
 *                    palette, 8 bits x 3 planes (colour); run-length coded
 *   encode_pcx       PCX of a 1-, 8- or 24-bit bitmap, even bytes per line
 *   bitmap_from_dib, bitmap_to_dib
 *
 * Notes
 *  1. Every count, offset and run is checked against the bytes there are: a header field that
 *     points outside the data, a palette longer than 256 entries or than the data, a run that
 *     passes the end of a row or of the image, all answer IMAGING_ERROR_READ (a short or
 *     damaged file) or IMAGING_ERROR_UNSUPPORTED (a variant we do not decode).
 *  2. 4-bit images keep 4 bits per pixel with one byte per pixel (a bitmap convention shared by
 *     the whole library); the callers that take only 1, 8 and 24 bits load them again at 24.
 *  3. PCX bilevel files store 1 = white; that meaning is kept in the palette ({0 black,
 *     1 white}), so the pixels come through as stored.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/imaging/bitmap.h"
#include "platform/imaging/imaging_internal.h"

namespace imaging {
namespace {

// Values are put together byte by byte, lowest byte first, so p needs no alignment and the host's
// byte order does not matter: 80 02 gives 0x0280 = 640. Neither this nor le32 knows where the data
// ends, so the caller must compare offsets with the size first.
inline uint16_t le16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t le32(const uint8_t *p) {
  // The casts come before the shifts because a byte promotes to signed int, and shifting one of
  // 0x80 or more by 24 would reach the sign bit.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void put16(ByteWriter *w, uint32_t v) {
  w->push_back(static_cast<uint8_t>(v));
  w->push_back(static_cast<uint8_t>(v >> 8));
}
// Low half first, so that together with put16 the four bytes come out in the order le32 reads
// them.
inline void put32(ByteWriter *w, uint32_t v) {
  put16(w, v & 0xFFFF);
  put16(w, v >> 16);
}

// Converts pixels per metre to dots per inch, rounded to nearest: 11811 gives (2999994 + 5000) /
// 10000 = 300. Zero and values of 10,000,000 or more, which include negative header fields read as
// unsigned, answer 0, the record's mark for "no resolution". The ull constant keeps the product in
// 64 bits.
inline int32_t dpi_from_ppm(uint32_t ppm) {
  return ppm > 0 && ppm < 10000000 ? static_cast<int32_t>((ppm * 254ull + 5000) / 10000) : 0;
}

// Scale a masked channel to 8 bits.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  uint32_t max = 0;
  // Finds the lowest set bit of the mask and the largest value the channel can hold: 0x03E0 gives
  // shift 5 and max 31.
  explicit Channel(uint32_t m) : mask(m) {
    // Without this return the search below would never meet a set bit and would shift past the
    // width of the type.
    if (m == 0) return;
    while (((m >> shift) & 1u) == 0) ++shift;
    max = m >> shift;
  }
  uint8_t get(uint32_t v) const {
    if (mask == 0 || max == 0) return 0;
    // Scales by max rather than shifting left, so a full channel becomes exactly 255: with 5 bits,
    // 31 gives 255 and 16 gives 16 * 255 / 31 = 131.
    return static_cast<uint8_t>(((v & mask) >> shift) * 255u / max);
  }
};

void set_index(Bitmap *b, int32_t x, int32_t y, uint32_t v) {
  uint8_t *row = b->data + static_cast<size_t>(y) * b->bytes_per_line;
  if (b->bits_per_pixel == 1) {
    if (v & 1u) row[x >> 3] |= static_cast<uint8_t>(0x80u >> (x & 7));
  } else {
    row[x] = static_cast<uint8_t>(v);
  }
}

// Walks the byte pairs of RLE4 or RLE8 data from p to end with a pen position (x, y), where y
// counts rows in file order. It succeeds on an end-of-bitmap code or when y reaches the height;
// data that runs out before either is IMAGING_ERROR_READ. The caller has already allocated b and
// filled its palette, because put checks indexes against palette_size.
int32_t decode_bmp_rle(const uint8_t *p, const uint8_t *end, Bitmap *b, int32_t bits,
                       bool top_down) {
  int32_t x = 0, y = 0;
  const int32_t w = b->width, h = b->height;
  const uint32_t limit = bits == 8 ? 255u : 15u;
  auto put = [&](uint32_t v) {
    // An index outside the palette is not written, but x still advances, so the pixels after it
    // stay in their places.
    if (x < w && y < h && v <= limit && v < b->palette_size)
      set_index(b, x, top_down ? y : h - 1 - y, v);
    ++x;
  };
  while (p + 2 <= end) {
    const uint8_t count = p[0], value = p[1];
    p += 2;
    if (count > 0) {
      // Encoded runs do not wrap: with w = 10 and x = 8, a count of 3 is refused instead of going
      // on in the next row.
      if (x + count > w) return IMAGING_ERROR_READ;  // a run past the end of its row
      // In RLE4 the value byte holds two alternating pixels, high nibble first: count 5 with value
      // 0x3A draws 3, A, 3, A, 3.
      for (int i = 0; i < count; ++i)
        put(bits == 8 ? value : (i & 1 ? value & 0x0F : value >> 4));
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      // Ending the last row finishes the image even when no end-of-bitmap code follows.
      if (++y >= h) return IMAGING_OK;
    } else if (value == 1) {  // end of bitmap
      return IMAGING_OK;
    } else if (value == 2) {  // delta
      if (p + 2 > end) return IMAGING_ERROR_READ;
      // A delta moves the pen right and further along the file's rows without drawing. Both bytes
      // are unsigned, so it cannot go back.
      x += p[0];
      y += p[1];
      p += 2;
      // x == w is allowed, since the pen may rest just behind the last pixel; a run that starts
      // there fails its own check.
      if (x > w || y > h) return IMAGING_ERROR_READ;
      if (y == h) return IMAGING_OK;
    } else {  // absolute run of `value` pixels, padded to a 16-bit boundary
      // Values 0 to 2 are the escape codes above, so an absolute run has at least 3 pixels. In
      // RLE4 an odd count takes a half-used last byte: 5 pixels need 3 bytes.
      const size_t bytes = bits == 8 ? value : (value + 1u) / 2u;
      if (static_cast<size_t>(end - p) < bytes || x + value > w) return IMAGING_ERROR_READ;
      for (int i = 0; i < value; ++i) put(bits == 8 ? p[i] : (i & 1 ? p[i / 2] & 0x0F : p[i / 2] >> 4));
      // Rounds up to an even number of bytes, so 3 data bytes advance p by 4. Without this the
      // next pair would be read one byte off.
      p += (bytes + 1) & ~size_t{1};
    }
  }
  return IMAGING_ERROR_READ;
}

}  // namespace

// Reads a bitmap with its file header, or a bare DIB when with_file_header is false. The header,
// the masks and the palette are checked in the order they lie in the data, then the pixels are
// decoded into a local Bitmap. That record reaches out only after everything succeeded, so a
// failure leaves the caller's bitmap as it was. With info_only set, the function stops after the
// header checks and out is not used.
int32_t decode_bmp(const uint8_t *data, size_t size, bool with_file_header, Bitmap *out,
                   ImagingFileInfo *info_only) {
  if (data == nullptr) return IMAGING_ERROR_UNKNOWN_FORMAT;
  size_t header_at = 0;
  uint32_t pixel_offset = 0;
  if (with_file_header) {
    if (size < 14 + 12 || data[0] != 'B' || data[1] != 'M') return IMAGING_ERROR_UNKNOWN_FORMAT;
    pixel_offset = le32(data + 10);
    header_at = 14;
  }
  if (size < header_at + 12) return IMAGING_ERROR_READ;
  const uint8_t *h = data + header_at;
  const uint32_t header_size = le32(h);
  // 64 bits, so that negating the most negative 32-bit height below cannot overflow.
  int64_t width, height;
  uint32_t bits, compression = 0, colours_used = 0, xppm = 0, yppm = 0;
  size_t palette_entry = 4;
  if (header_size == 12) {
    width = le16(h + 4);
    height = static_cast<int16_t>(le16(h + 6));
    bits = le16(h + 10);
    // Palette entries behind the 12-byte header are blue, green, red without a fourth byte.
    palette_entry = 3;
  } else if (header_size >= 40 && header_size <= 124) {
    if (size < header_at + header_size) return IMAGING_ERROR_READ;
    width = static_cast<int32_t>(le32(h + 4));
    height = static_cast<int32_t>(le32(h + 8));
    bits = le16(h + 14);
    compression = le32(h + 16);
    xppm = le32(h + 24);
    yppm = le32(h + 28);
    colours_used = le32(h + 32);
  } else {
    return IMAGING_ERROR_UNSUPPORTED;
  }
  // A negative height means that the first stored row is the top one; otherwise the rows run from
  // the bottom up.
  const bool top_down = height < 0;
  if (top_down) height = -height;
  if (width < 1 || height < 1 || width > IMAGING_MAX_SIDE || height > IMAGING_MAX_SIDE)
    return IMAGING_ERROR_UNSUPPORTED;
  // Masks: in the header from 52 bytes on, else after a 40-byte header (BI_BITFIELDS).
  uint32_t masks[3] = {0, 0, 0};
  size_t palette_at = header_at + header_size;
  if (compression == 3) {
    if (bits != 16 && bits != 32) return IMAGING_ERROR_UNSUPPORTED;
    // These headers carry the masks themselves, at offset 40. Behind a shorter header they are 12
    // extra bytes, which also push the palette position back.
    if (header_size >= 52) {
      for (int i = 0; i < 3; ++i) masks[i] = le32(h + 40 + 4 * i);
    } else {
      if (size < palette_at + 12) return IMAGING_ERROR_READ;
      for (int i = 0; i < 3; ++i) masks[i] = le32(data + palette_at + 4 * i);
      palette_at += 12;
    }
  } else if (bits == 16) {
    // Without explicit masks a 16-bit pixel has five bits each for red, green and blue, and its
    // top bit is ignored.
    masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
  } else if (bits == 32) {
    masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
  }
  if (compression == 1 && bits != 8) return IMAGING_ERROR_UNSUPPORTED;
  if (compression == 2 && bits != 4) return IMAGING_ERROR_UNSUPPORTED;
  if (compression > 3) return IMAGING_ERROR_UNSUPPORTED;
  if (top_down && (compression == 1 || compression == 2)) return IMAGING_ERROR_UNSUPPORTED;
  int32_t out_bits;
  switch (bits) {
    case 1: out_bits = 1; break;
    case 4: out_bits = 4; break;
    case 8: out_bits = 8; break;
    case 16: case 24: case 32: out_bits = 24; break;
    default: return IMAGING_ERROR_UNSUPPORTED;
  }
  // Information is answered before the page limit, the palette and the pixel data are looked at,
  // so an image that a load would refuse can still report its size.
  if (info_only != nullptr) {
    fill_info(info_only, IMAGING_FORMAT_BMP, width, height, out_bits, dpi_from_ppm(xppm),
              dpi_from_ppm(yppm));
    return IMAGING_OK;
  }
  // A file is held to the page limits; a bitmap handed over in memory (a scanner's) is not.
  if (with_file_header && page_size_check("BMP", width, height) != IMAGING_OK) return IMAGING_ERROR_UNSUPPORTED;
  // Palette (note 1).
  uint32_t palette_count = 0;
  if (bits <= 8) {
    const uint32_t most = 1u << bits;
    // A colour count of 0 stands for the full palette of the depth: 2, 16 or 256 entries.
    palette_count = colours_used == 0 ? most : colours_used;
    if (palette_count > most) return IMAGING_ERROR_READ;
    // The first comparison must come first, because size - palette_at is unsigned and would wrap.
    // Dividing the space that is left avoids a product that might overflow.
    if (palette_at > size || (size - palette_at) / palette_entry < palette_count)
      return IMAGING_ERROR_READ;
  }
  // Pixel data: after the palette for a DIB, at the file header's offset for a file.
  const size_t palette_bytes = palette_count * palette_entry;
  size_t pixels_at = with_file_header ? pixel_offset : palette_at + palette_bytes;
  // Keeps the unsigned size - pixels_at in the checks below from wrapping when the file header's
  // offset points past the end.
  if (pixels_at > size) return IMAGING_ERROR_READ;
  // Stored rows are padded to 32 bits: 10 pixels of 24 bits are 240 bits, (240 + 31) / 32 = 8
  // words, so 32 bytes.
  const size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
  if (compression == 0 || compression == 3) {
    // Uncompressed rows: the file must hold at least one complete row.
    if ((size - pixels_at) < stride) return IMAGING_ERROR_READ;
  }
  Bitmap b;
  // From here the pixels belong to this function: each way out must either free b.data or hand b
  // over through bitmap_replace.
  int32_t r = bitmap_allocate(&b, static_cast<int32_t>(width), static_cast<int32_t>(height), out_bits);
  if (r != IMAGING_OK) return r;
  b.x_res = dpi_from_ppm(xppm);
  b.y_res = dpi_from_ppm(yppm);
  if (bits <= 8) {
    for (uint32_t i = 0; i < palette_count; ++i) {
      const uint8_t *e = data + palette_at + i * palette_entry;
      b.palette[i] = BitmapRgb{e[0], e[1], e[2], 0};
    }
    b.palette_size = static_cast<uint16_t>(palette_count);
  }
  int32_t result = IMAGING_OK;
  if (compression == 1 || compression == 2) {
    result = decode_bmp_rle(data + pixels_at, data + size, &b, static_cast<int32_t>(bits), top_down);
  } else {
    const Channel red(masks[0]), green(masks[1]), blue(masks[2]);
    // The division counts complete rows only, so the loop below never reads a row that is cut off.
    // Bytes left over behind the last row are ignored.
    const size_t rows_there = (size - pixels_at) / stride;
    const int32_t rows = rows_there < static_cast<size_t>(height) ? static_cast<int32_t>(rows_there)
                                                                  : static_cast<int32_t>(height);
    // One missing row fails the whole load: the rows that are there are still decoded, then freed
    // with the rest.
    if (rows < height) result = IMAGING_ERROR_READ;
    for (int32_t y = 0; y < rows; ++y) {
      const uint8_t *src = data + pixels_at + static_cast<size_t>(y) * stride;
      const int32_t ty = top_down ? y : static_cast<int32_t>(height) - 1 - y;
      uint8_t *dst = b.data + static_cast<size_t>(ty) * b.bytes_per_line;
      switch (bits) {
        case 1: std::memcpy(dst, src, (static_cast<size_t>(width) + 7) / 8); break;
        case 4:
          for (int32_t x = 0; x < width; ++x) {
            const uint8_t v = x & 1 ? src[x / 2] & 0x0F : src[x / 2] >> 4;
            // With a short palette an index may have no entry. It becomes 0, so the pixels stay
            // within palette_size for code that looks them up.
            dst[x] = v < palette_count ? v : 0;
          }
          break;
        case 8:
          for (int32_t x = 0; x < width; ++x) dst[x] = src[x] < palette_count ? src[x] : 0;
          break;
        // The file's blue, green, red order is also the order in memory, so a row is copied
        // unchanged.
        case 24: std::memcpy(dst, src, static_cast<size_t>(width) * 3); break;
        default:
          for (int32_t x = 0; x < width; ++x, dst += 3) {
            const uint32_t v = bits == 16 ? le16(src + 2 * x) : le32(src + 4 * x);
            // A mask of 0 makes a constant black channel. A fourth (alpha) channel is not read.
            dst[0] = blue.get(v), dst[1] = green.get(v), dst[2] = red.get(v);
          }
      }
    }
    if (bits == 1) {  // bits past the width stay 0
      // For a width of 11, tail is 3 and 0xFF00 >> 3 ends in 0xE0, which keeps the three leading
      // pixels of the last byte.
      const int32_t tail = static_cast<int32_t>(width) & 7;
      if (tail)
        for (int32_t y = 0; y < height; ++y)
          b.data[static_cast<size_t>(y) * b.bytes_per_line + width / 8] &=
              static_cast<uint8_t>(0xFF00u >> tail);
    }
  }
  if (result != IMAGING_OK) {
    imaging_message("BMP", "image data ends early or is damaged");
    std::free(b.data);
    return result;
  }
  bitmap_replace(out, &b);
  return IMAGING_OK;
}

// Reads the 128-byte header, takes the palette from where the depth keeps it, then unpacks one
// scan line at a time (all its planes) and rearranges it into the row layout of Bitmap. As in
// decode_bmp, the work is done on a local record, and out changes only on success; info_only ends
// the call before anything is allocated.
int32_t decode_pcx(const uint8_t *data, size_t size, Bitmap *out, ImagingFileInfo *info_only) {
  if (data == nullptr || size < 128 || data[0] != 0x0A) return IMAGING_ERROR_UNKNOWN_FORMAT;
  if (data[2] != 1 && data[2] != 0) return IMAGING_ERROR_UNSUPPORTED;
  const bool coded = data[2] == 1;
  const int32_t bits = data[3];
  // The header stores inclusive corners, so 0 to 639 is 640 pixels. Corners in the wrong order
  // give a result below 1, which is refused below.
  const int64_t width = static_cast<int64_t>(le16(data + 8)) - le16(data + 4) + 1;
  const int64_t height = static_cast<int64_t>(le16(data + 10)) - le16(data + 6) + 1;
  const int32_t planes = data[65];
  const int32_t line = le16(data + 66);
  int32_t out_bits;
  if (bits == 1 && planes == 1) out_bits = 1;
  else if (bits == 1 && planes == 4) out_bits = 4;
  else if (bits == 8 && planes == 1) out_bits = 8;
  else if (bits == 8 && planes == 3) out_bits = 24;
  else return IMAGING_ERROR_UNSUPPORTED;
  if (width < 1 || height < 1 || width > IMAGING_MAX_SIDE || height > IMAGING_MAX_SIDE)
    return IMAGING_ERROR_UNSUPPORTED;
  // The row loops index scan by pixel, so a plane line must cover the width: 640 pixels of 1 bit
  // need at least 80 bytes. Longer lines are accepted and their extra bytes skipped.
  if (static_cast<int64_t>(line) * 8 < width * bits) return IMAGING_ERROR_READ;
  if (info_only != nullptr) {
    fill_info(info_only, IMAGING_FORMAT_PCX, width, height, out_bits, le16(data + 12), le16(data + 14));
    return IMAGING_OK;
  }
  if (page_size_check("PCX", width, height) != IMAGING_OK) return IMAGING_ERROR_UNSUPPORTED;
  Bitmap b;
  int32_t r = bitmap_allocate(&b, static_cast<int32_t>(width), static_cast<int32_t>(height), out_bits);
  if (r != IMAGING_OK) return r;
  b.x_res = le16(data + 12);
  b.y_res = le16(data + 14);
  // The 256-colour palette: 0x0C then 768 bytes at the very end.
  size_t data_end = size;
  if (out_bits == 8) {
    // The size test makes sure that the marker lies behind the 128-byte header. If the marker is
    // absent, the bytes up to the end of the file count as pixel data.
    if (size >= 128 + 769 && data[size - 769] == 0x0C) {
      const uint8_t *pal = data + size - 768;
      for (int i = 0; i < 256; ++i) b.palette[i] = BitmapRgb{pal[3 * i + 2], pal[3 * i + 1], pal[3 * i], 0};
      b.palette_size = 256;
      // The pixel data ends before the marker, so that a truncated image cannot read palette bytes
      // as pixels.
      data_end = size - 769;
    }
  } else if (out_bits == 4) {
    for (int i = 0; i < 16; ++i)
      b.palette[i] = BitmapRgb{data[16 + 3 * i + 2], data[16 + 3 * i + 1], data[16 + 3 * i], 0};
    b.palette_size = 16;
  } else if (out_bits == 1) {
    b.palette[0] = BitmapRgb{0, 0, 0, 0};  // note 3
    b.palette[1] = BitmapRgb{255, 255, 255, 0};
  }
  // Decode the scan lines plane after plane; runs may cross from one line to the next.
  std::vector<uint8_t> scan(static_cast<size_t>(line) * planes);
  const uint8_t *p = data + 128;
  const uint8_t *end = data + data_end;
  // The run state lives outside the row loop so that a run can go on into the next plane or row.
  uint8_t run_value = 0;
  int32_t run_left = 0;
  int32_t result = IMAGING_OK;
  for (int32_t y = 0; y < height && result == IMAGING_OK; ++y) {
    for (size_t i = 0; i < scan.size(); ++i) {
      if (run_left == 0) {
        if (p >= end) {
          result = IMAGING_ERROR_READ;
          break;
        }
        const uint8_t c = *p++;
        // Two set top bits mark a run whose length is in the low six bits: C5 20 gives five bytes
        // of 0x20. Other bytes stand for themselves, and in an uncoded file every byte does.
        if (coded && (c & 0xC0) == 0xC0) {
          if (p >= end) {
            result = IMAGING_ERROR_READ;
            break;
          }
          run_left = c & 0x3F;
          run_value = *p++;
          if (run_left == 0) {
            // Cancels the loop's ++i so that the same position is filled by the next code. At i =
            // 0 the unsigned value wraps and the increment brings it back to 0.
            --i;  // an empty run codes nothing
            continue;
          }
        } else {
          run_left = 1;
          run_value = c;
        }
      }
      scan[i] = run_value;
      --run_left;
    }
    if (result != IMAGING_OK) break;
    uint8_t *dst = b.data + static_cast<size_t>(y) * b.bytes_per_line;
    switch (out_bits) {
      case 1: std::memcpy(dst, scan.data(), (static_cast<size_t>(width) + 7) / 8); break;
      case 8: std::memcpy(dst, scan.data(), static_cast<size_t>(width)); break;
      case 4:
        for (int32_t x = 0; x < width; ++x) {
          uint8_t v = 0;
          // Plane pl supplies bit pl of the index. For x = 10 that is bit 5 of byte 1 in each
          // plane; set in planes 0 and 2 only, it gives index 5.
          for (int32_t pl = 0; pl < 4; ++pl)
            v |= static_cast<uint8_t>(((scan[static_cast<size_t>(pl) * line + x / 8] >> (7 - (x & 7))) & 1) << pl);
          dst[x] = v;
        }
        break;
      default:
        for (int32_t x = 0; x < width; ++x) {
          // The planes come in the order red, green, blue, while memory holds blue first.
          dst[3 * x + 2] = scan[static_cast<size_t>(x)];
          dst[3 * x + 1] = scan[static_cast<size_t>(line) + x];
          dst[3 * x] = scan[2 * static_cast<size_t>(line) + x];
        }
    }
    if (out_bits == 1 && (width & 7))
      dst[width / 8] &= static_cast<uint8_t>(0xFF00u >> (width & 7));
  }
  if (result != IMAGING_OK) {
    imaging_message("PCX", "image data ends early");
    std::free(b.data);
    return result;
  }
  bitmap_replace(out, &b);
  return IMAGING_OK;
}

// Writes the header, the run-length coded lines and, for 8 bits, the palette at the end. Images of
// 2 or 4 bits are refused; the bitmap itself is not changed.
int32_t encode_pcx(const Bitmap *bitmap, ByteWriter *out) {
  const int32_t bits = bitmap->bits_per_pixel;
  if (bits != 1 && bits != 8 && bits != 24) return IMAGING_ERROR_UNSUPPORTED;
  const int32_t w = bitmap->width, h = bitmap->height;
  const int32_t planes = bits == 24 ? 3 : 1;
  int32_t line = bits == 1 ? (w + 7) / 8 : w;
  // For example, 17 bilevel pixels need 3 bytes and get a line of 4.
  line += line & 1;  // PCX lines hold an even number of bytes
  out->assign(128, 0);
  // hd points into out's own buffer, which may move when out grows, so the header has to be
  // finished before the first push_back.
  uint8_t *hd = out->data();
  hd[0] = 0x0A;
  hd[1] = 5;
  hd[2] = 1;
  hd[3] = static_cast<uint8_t>(bits == 1 ? 1 : 8);
  auto set16 = [&](size_t at, uint32_t v) {
    hd[at] = static_cast<uint8_t>(v);
    hd[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  // The last column and row are stored, not the size; decode_pcx adds the 1 again. The first
  // column and row stay 0 from the assign.
  set16(8, static_cast<uint32_t>(w - 1));
  set16(10, static_cast<uint32_t>(h - 1));
  set16(12, static_cast<uint32_t>(bitmap->x_res));
  set16(14, static_cast<uint32_t>(bitmap->y_res));
  hd[65] = static_cast<uint8_t>(planes);
  set16(66, static_cast<uint32_t>(line));
  set16(68, bits == 24 || bitmap_grey_order(bitmap) == BITMAP_NOT_GREY ? 1 : 2);
  // The bits are inverted when the palette makes 1 the black pixel, as in the library's own new
  // 1-bit bitmaps.
  const bool flip = bits == 1 && bitmap_black_index(bitmap) == 1;  // PCX: 1 = white
  if (bits == 1) {  // two-entry EGA palette: black, white
    std::memset(hd + 16 + 3, 255, 3);
  }
  std::vector<uint8_t> scan(static_cast<size_t>(line) * planes);
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t *src = bitmap->data + static_cast<size_t>(y) * bitmap->bytes_per_line;
    std::fill(scan.begin(), scan.end(), 0);
    if (bits == 1) {
      const int32_t used = (w + 7) / 8;
      for (int32_t i = 0; i < used; ++i) scan[i] = flip ? static_cast<uint8_t>(~src[i]) : src[i];
      if (w & 7) {  // pixels past the width are white
        const uint8_t pad = static_cast<uint8_t>(0xFFu >> (w & 7));
        scan[used - 1] = static_cast<uint8_t>(flip ? scan[used - 1] | pad : scan[used - 1] & ~pad);
      }
      if (flip)
        for (int32_t i = used; i < line; ++i) scan[i] = 0xFF;
    } else if (bits == 8) {
      std::memcpy(scan.data(), src, static_cast<size_t>(w));
    } else {
      // Splits the blue, green, red pixels into three consecutive lines: red, green, blue.
      for (int32_t x = 0; x < w; ++x) {
        scan[static_cast<size_t>(x)] = src[3 * x + 2];
        scan[static_cast<size_t>(line) + x] = src[3 * x + 1];
        scan[2 * static_cast<size_t>(line) + x] = src[3 * x];
      }
    }
    for (int32_t pl = 0; pl < planes; ++pl) {
      const uint8_t *s = scan.data() + static_cast<size_t>(pl) * line;
      // Coding starts afresh for each plane line, so the runs written here never cross a line end,
      // although decode_pcx accepts runs that do.
      for (int32_t i = 0; i < line;) {
        int32_t n = 1;
        while (i + n < line && n < 63 && s[i + n] == s[i]) ++n;
        // The length has six bits, hence the limit of 63: 100 equal bytes become FF v, E5 v (63 +
        // 37). A single byte of 0xC0 or more needs a run of 1, or it would be read as a length: C5
        // is written as C1 C5.
        if (n > 1 || (s[i] & 0xC0) == 0xC0) out->push_back(static_cast<uint8_t>(0xC0 | n));
        out->push_back(s[i]);
        i += n;
      }
    }
  }
  if (bits == 8) {
    out->push_back(0x0C);
    for (int i = 0; i < 256; ++i) {
      // Entries past palette_size are written as black, because the block must have all 256:
      // decode_pcx looks for the marker exactly 769 bytes before the end.
      const BitmapRgb c = i < bitmap->palette_size ? bitmap->palette[i] : BitmapRgb{0, 0, 0, 0};
      out->push_back(c.red);
      out->push_back(c.green);
      out->push_back(c.blue);
    }
  }
  return IMAGING_OK;
}

}  // namespace imaging

using namespace imaging;

extern "C" {

// Decodes straight from the locked block, whose size is the bound for every check in decode_bmp.
// The block is unlocked on success and failure alike and stays with the caller. If the lock gives
// NULL, decode_bmp answers IMAGING_ERROR_UNKNOWN_FORMAT.
int32_t bitmap_from_dib(Bitmap *bitmap, GlobalMem dib) {
  if (bitmap == nullptr || !global_is_block(dib)) return IMAGING_ERROR_UNSUPPORTED;
  const auto *data = static_cast<const uint8_t *>(global_lock(dib));
  const int32_t r = decode_bmp(data, global_size(dib), false, bitmap, nullptr);
  global_unlock(dib);
  return r;
}

// Builds a 40-byte header, the palette and uncompressed bottom-up rows in a byte buffer, then
// copies them into a GlobalMem block. Answers NULL when the record holds no image.
GlobalMem bitmap_to_dib(const Bitmap *bitmap) {
  if (bitmap == nullptr || !bitmap->allocated || bitmap->data == nullptr) return nullptr;
  const int32_t w = bitmap->width, h = bitmap->height;
  // 2- and 4-bit images (one byte per pixel) go out as 8-bit DIBs.
  const int32_t bits = bitmap->bits_per_pixel == 1 ? 1 : bitmap->bits_per_pixel == 24 ? 24 : 8;
  const uint32_t colours = bits == 24 ? 0 : bitmap->palette_size;
  const size_t stride = ((static_cast<size_t>(w) * bits + 31) / 32) * 4;
  ByteWriter out;
  out.reserve(40 + 4 * colours + stride * h);
  put32(&out, 40);
  put32(&out, static_cast<uint32_t>(w));
  // The positive height declares bottom-up rows and has to agree with the descending loop below.
  put32(&out, static_cast<uint32_t>(h));
  put16(&out, 1);
  put16(&out, static_cast<uint32_t>(bits));
  put32(&out, 0);
  put32(&out, static_cast<uint32_t>(stride * h));
  // Turns dots per inch into pixels per metre: 300 gives 3000127 / 254 = 11811, which dpi_from_ppm
  // turns back into 300.
  put32(&out, static_cast<uint32_t>((bitmap->x_res * 10000 + 127) / 254));
  put32(&out, static_cast<uint32_t>((bitmap->y_res * 10000 + 127) / 254));
  put32(&out, colours);
  put32(&out, 0);
  for (uint32_t i = 0; i < colours; ++i) {
    const BitmapRgb &c = bitmap->palette[i];
    out.insert(out.end(), {c.blue, c.green, c.red, 0});
  }
  for (int32_t y = h - 1; y >= 0; --y) {
    const uint8_t *src = bitmap->data + static_cast<size_t>(y) * bitmap->bytes_per_line;
    // Copies no more than either row length allows; if the DIB row is longer, the rest is filled
    // with zeros so that the next row starts on its stride.
    const size_t n = bitmap->bytes_per_line < static_cast<int32_t>(stride)
                         ? static_cast<size_t>(bitmap->bytes_per_line) : stride;
    out.insert(out.end(), src, src + n);
    out.insert(out.end(), stride - n, 0);
  }
  return global_block_from(out);
}

}  // extern "C"
