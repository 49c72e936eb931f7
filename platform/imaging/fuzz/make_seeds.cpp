// Writes the seed corpus of imaging_load_fuzz into a folder: small pictures of each depth saved
// in each format the library writes (TIFF, bilevel TIFF, PCX, JPEG, page file, a three-page
// TIFF) and Windows bitmaps as DIBs with a file header added.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/imaging/bitmap.h"

namespace {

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
  std::printf("%d seeds\n", written);
  return written == 19 ? 0 : 1;
}
