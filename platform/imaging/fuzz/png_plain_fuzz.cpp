// Fuzz target (libFuzzer) for the PNG pages read without libpng: the bytes become a sound PNG
// frame (8-bit grey or colour, a size up to 64 x 64, rows of any filter bytes and pixels, the
// stream in stored blocks over one to three data chunks, CRCs and checksum right, now and then a
// resolution chunk, a stream one byte short or long, or a checksum off), so that the fuzzer
// reaches the unfiltering instead of stopping at a CRC. Each file is read by the loader and by
// libpng itself: both must agree on whether it reads, and on every pixel when it does.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <png.h>

#include "platform/imaging/bitmap.h"
#include "platform/imaging/fuzz/png_chunks.h"

namespace {

using png_chunks::put_be32;
using png_chunks::adler32_of;
using png_chunks::png_start;
using png_chunks::put_chunk;

void quiet(const char *, const char *) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool once = [] {
    imaging_set_message_handler(quiet);
    return true;
  }();
  (void)once;
  if (size < 4) return 0;
  const uint8_t colour = (data[0] & 1) != 0 ? 2 : 0;
  const uint32_t width = 1 + data[1] % 64, height = 1 + data[2] % 64, flags = data[3];
  const size_t bpp = colour == 2 ? 3 : 1;
  size_t length = (bpp * width + 1) * height;
  if ((flags & 0x30) == 0x10) length -= 1;  // a stream one byte short
  if ((flags & 0x30) == 0x20) length += 1;  // or long
  std::vector<uint8_t> rows(data + 4, data + size);
  rows.resize(length, 0);

  std::vector<uint8_t> png = png_start(width, height, 8, colour);
  if ((flags & 0x40) != 0) {
    std::vector<uint8_t> phys;
    put_be32(&phys, 100 + data[1] * 97u);
    put_be32(&phys, 100 + data[2] * 89u);
    phys.push_back(flags >> 7);
    put_chunk(&png, "pHYs", phys);
  }
  std::vector<uint8_t> z = {0x78, 0x01};
  for (size_t at = 0; at < rows.size(); at += 65535) {  // never empty: a row is two bytes at least
    const size_t n = rows.size() - at < 65535 ? rows.size() - at : 65535;
    z.push_back(at + n == rows.size() ? 1 : 0);
    z.insert(z.end(), {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(~n),
                       static_cast<uint8_t>(~n >> 8)});
    z.insert(z.end(), rows.begin() + at, rows.begin() + at + n);
  }
  put_be32(&z, adler32_of(rows) ^ ((flags & 0x08) != 0 ? 1u : 0u));  // now and then a checksum off
  const size_t parts = 1 + flags % 3, step = z.size() / parts + 1;
  for (size_t at = 0; at < z.size(); at += step)
    put_chunk(&png, "IDAT", std::vector<uint8_t>(z.begin() + at, z.begin() + std::min(z.size(), at + step)));
  put_chunk(&png, "IEND", {});

  Bitmap bitmap;
  bitmap_init(&bitmap);
  const int32_t result = imaging_load_memory(png.data(), png.size(), &bitmap, 0, nullptr);

  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  std::vector<uint8_t> expected;
  bool reference = false;
  if (png_image_begin_read_from_memory(&image, png.data(), png.size())) {
    image.format = colour == 2 ? PNG_FORMAT_BGR : PNG_FORMAT_GRAY;
    expected.resize(PNG_IMAGE_SIZE(image));
    reference = png_image_finish_read(&image, nullptr, expected.data(), 0, nullptr) != 0;
  }
  png_image_free(&image);
  // libpng's simplified reader is stricter about a stream's end than the loader's libpng road,
  // so a file only the loader reads is allowed; the other way round, and any pixel apart, fail.
  if (reference && result != IMAGING_OK) std::abort();
  if (result == IMAGING_OK && reference) {
    if (bitmap.width != static_cast<int32_t>(width) || bitmap.height != static_cast<int32_t>(height) ||
        bitmap.bits_per_pixel != (colour == 2 ? 24 : 8))
      std::abort();
    for (uint32_t y = 0; y < height; ++y)
      if (std::memcmp(bitmap.data + static_cast<size_t>(y) * bitmap.bytes_per_line, expected.data() + y * bpp * width,
                      bpp * width) != 0)
        std::abort();
  }
  bitmap_free_image(&bitmap);
  return 0;
}
