// Writes the seed corpus of imaging_load_fuzz into a folder: small pictures of each depth saved
// in each format the library writes (TIFF, bilevel TIFF, PCX, JPEG, page file, a three-page
// TIFF) and Windows bitmaps as DIBs with a file header added; small PNGs made here (1-bit, and
// 8-bit grey and colour with every row filter); and the damaged files a reader must refuse: a
// JPEG and a PNG cut in half, a PNG whose header claims 30,000 x 30,000 pixels, a three-page
// TIFF whose last directory leads back to the second.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/imaging/bitmap.h"
#include "platform/imaging/fuzz/png_chunks.h"

namespace {

using png_chunks::put_be32;
using png_chunks::adler32_of;
using png_chunks::png_start;
using png_chunks::put_chunk;

void draw(Bitmap *b, int32_t width, int32_t height, int32_t bits) {
  bitmap_create(b, width, height, bits);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t i = 0; i < b->bytes_per_line; ++i)
      b->data[static_cast<size_t>(y) * b->bytes_per_line + i] = static_cast<uint8_t>((i * 37 + y * 11) ^ (y & 4 ? 0xFF : 0));
  b->x_res = b->y_res = 200;
}

bool write_dib_as_bmp(const std::string &path, const Bitmap *b) {
  GlobalMem dib = bitmap_to_dib(b);
  if (dib == nullptr) return false;
  const size_t size = global_size(dib);
  const auto *bytes = static_cast<const uint8_t *>(global_lock(dib));
  uint32_t palette = b->bits_per_pixel == 24 ? 0 : 4u * b->palette_size;
  uint8_t header[14] = {'B', 'M'};
  const uint32_t total = static_cast<uint32_t>(size + 14), offset = 14 + 40 + palette;
  std::memcpy(header + 2, &total, 4);
  std::memcpy(header + 10, &offset, 4);
  FILE *f = std::fopen(path.c_str(), "wb");
  bool ok = f != nullptr && std::fwrite(header, 1, 14, f) == 14 && std::fwrite(bytes, 1, size, f) == size;
  if (f != nullptr) ok = std::fclose(f) == 0 && ok;
  global_unlock(dib);
  global_free(dib);
  return ok;
}

std::vector<uint8_t> read_all(const std::string &path) {
  std::vector<uint8_t> bytes;
  FILE *f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return bytes;
  uint8_t buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(f);
  return bytes;
}

bool write_all(const std::string &path, const std::vector<uint8_t> &bytes) {
  FILE *f = std::fopen(path.c_str(), "wb");
  bool ok = f != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (f != nullptr) ok = std::fclose(f) == 0 && ok;
  return ok;
}

// A 1-bit grey PNG of width x 2 (width up to 8) with its rows stored uncompressed in the zlib
// stream; any width and height in its header.
std::vector<uint8_t> small_png(uint32_t width, uint32_t height) {
  std::vector<uint8_t> png = png_start(width, height, 1, 0);
  const std::vector<uint8_t> rows = {0, 0xA5, 0, 0x5A};  // filter byte, then one byte of pixels, per row
  std::vector<uint8_t> z = {0x78, 0x01, 0x01, 4, 0, 0xFB, 0xFF};
  z.insert(z.end(), rows.begin(), rows.end());
  put_be32(&z, adler32_of(rows));
  put_chunk(&png, "IDAT", z);
  put_chunk(&png, "IEND", {});
  return png;
}

// An 8-bit grey (colour type 0) or colour (2) PNG of five rows, one for each filter type, its
// rows stored uncompressed in the zlib stream, with a resolution: the kind read without libpng.
std::vector<uint8_t> plain_png(uint8_t colour) {
  const uint32_t width = 6, height = 5, bpp = colour == 2 ? 3 : 1;
  std::vector<uint8_t> png = png_start(width, height, 8, colour);
  std::vector<uint8_t> phys;
  put_be32(&phys, 11811);
  put_be32(&phys, 7874);
  phys.push_back(1);
  put_chunk(&png, "pHYs", phys);
  std::vector<uint8_t> rows;
  for (uint32_t y = 0; y < height; ++y) {
    rows.push_back(static_cast<uint8_t>(y));  // filter types 0 to 4
    for (uint32_t i = 0; i < width * bpp; ++i) rows.push_back(static_cast<uint8_t>(i * 37 + y * 11));
  }
  const uint16_t n = static_cast<uint16_t>(rows.size());
  std::vector<uint8_t> z = {0x78, 0x01, 0x01, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
                            static_cast<uint8_t>(~n), static_cast<uint8_t>(~n >> 8)};
  z.insert(z.end(), rows.begin(), rows.end());
  put_be32(&z, adler32_of(rows));
  put_chunk(&png, "IDAT", z);
  put_chunk(&png, "IEND", {});
  return png;
}

// The last directory of a little-endian TIFF made to lead back to its second.
bool loop_directories(std::vector<uint8_t> *t) {
  auto u16 = [&](size_t i) { return static_cast<uint32_t>((*t)[i] | (*t)[i + 1] << 8); };
  auto u32 = [&](size_t i) { return u16(i) | u16(i + 2) << 16; };
  if (t->size() < 8) return false;
  std::vector<uint32_t> dirs;
  for (uint32_t at = u32(4); at != 0 && at + 6 <= t->size() && dirs.size() < 8; at = u32(at + 2 + 12 * u16(at)))
    dirs.push_back(at);
  if (dirs.size() < 3) return false;
  const size_t next = dirs.back() + 2 + 12 * u16(dirs.back());
  for (int k = 0; k < 4; ++k) (*t)[next + k] = static_cast<uint8_t>(dirs[1] >> (8 * k));
  return true;
}

std::vector<uint8_t> first_half(const std::vector<uint8_t> &bytes) {
  return std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: imaging_load_fuzz_seeds <folder>\n");
    return 2;
  }
  const std::string folder = argv[1];
  int written = 0;
  Bitmap pictures[3];
  const int32_t depths[3] = {1, 8, 24};
  for (int i = 0; i < 3; ++i) {
    bitmap_init(&pictures[i]);
    draw(&pictures[i], 19 + 8 * i, 13, depths[i]);
    const struct {
      int32_t format;
      const char *extension;
    } formats[] = {{IMAGING_FORMAT_TIFF, "tif"}, {IMAGING_FORMAT_TIFF_BILEVEL, "g4.tif"},
                   {IMAGING_FORMAT_PCX, "pcx"}, {IMAGING_FORMAT_JPEG, "jpg"},
                   {IMAGING_FORMAT_PAGE_FILE, "cmp"}};
    for (const auto &f : formats) {
      const std::string path = folder + "/seed" + std::to_string(depths[i]) + "." + f.extension;
      written += imaging_save(path.c_str(), &pictures[i], f.format, 100) == IMAGING_OK;
    }
    written += write_dib_as_bmp(folder + "/seed" + std::to_string(depths[i]) + ".bmp", &pictures[i]);
  }
  ImagingBitmapList *list = imaging_list_create();
  for (Bitmap &b : pictures) imaging_list_insert(list, &b, -1);
  written += imaging_save_multipage((folder + "/seed-multi.tif").c_str(), list) == IMAGING_OK;
  imaging_list_destroy(list);
  for (Bitmap &b : pictures) bitmap_free_image(&b);
  const std::vector<uint8_t> png = small_png(8, 2);
  written += write_all(folder + "/seed.png", png);
  written += write_all(folder + "/damaged-half.png", first_half(png));
  written += write_all(folder + "/damaged-huge.png", small_png(30000, 30000));
  written += write_all(folder + "/seed-grey8.png", plain_png(0));
  written += write_all(folder + "/seed-colour8.png", plain_png(2));
  const std::vector<uint8_t> jpeg = read_all(folder + "/seed24.jpg");
  written += !jpeg.empty() && write_all(folder + "/damaged-half.jpg", first_half(jpeg));
  std::vector<uint8_t> loop = read_all(folder + "/seed-multi.tif");
  written += loop_directories(&loop) && write_all(folder + "/damaged-loop.tif", loop);
  std::printf("%d seeds\n", written);
  return written == 26 ? 0 : 1;
}
