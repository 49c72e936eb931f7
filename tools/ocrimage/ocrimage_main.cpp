/*
 * ocrimage_main.cpp: make_ocrimage, which writes the decoded image of a recognition resource
 * (ocrdata_image_write) for the library to carry beside the resource itself.
 *
 *   make_ocrimage NAME RESOURCE.ocr IMAGE
 *
 * The resource is loaded through the engine's own loader, from memory, under its name; the image
 * records the resource's size and hash, so that the engine uses it only for those very bytes.
 * Exit status 1 with a message when the resource cannot be read or loaded.
 */
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/recognition/ocr_data.h"

namespace {

std::vector<unsigned char> g_source;
size_t g_position = 0;
bool g_open = false;

int source_open(int, int, const char *) {
  if (g_open) return 0;
  g_open = true;
  g_position = 0;
  return 1;
}

int source_close(int file) {
  if (file != 1 || !g_open) return -1;
  g_open = false;
  return 0;
}

long source_read(int file, void *buffer, long count) {
  if (file != 1 || !g_open || count < 0) return -1;
  const size_t n = std::min(static_cast<size_t>(count), g_source.size() - g_position);
  std::memcpy(buffer, g_source.data() + g_position, n);
  g_position += n;
  return static_cast<long>(n);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_ocrimage NAME RESOURCE.ocr IMAGE\n");
    return 1;
  }
  std::ifstream in(argv[2], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "make_ocrimage: cannot read %s\n", argv[2]);
    return 1;
  }
  g_source.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  OcrData *set = ocrdata_load(argv[1], source_open, source_close, source_read);
  if (set == nullptr) {
    std::fprintf(stderr, "make_ocrimage: %s does not load\n", argv[2]);
    return 1;
  }
  OcrSourceHash hash;
  ocrdata_source_hash_start(&hash);
  ocrdata_source_hash_add(&hash, g_source.data(), g_source.size());
  const uint64_t source_hash = ocrdata_source_hash_end(&hash);
  const size_t size = ocrdata_image_write(set, g_source.size(), source_hash, nullptr, 0);
  std::vector<unsigned char> image(size);
  if (size == 0 || ocrdata_image_write(set, g_source.size(), source_hash, image.data(), size) != size) {
    std::fprintf(stderr, "make_ocrimage: no image of %s\n", argv[2]);
    return 1;
  }
  ocrdata_free(set);
  // The image must give back the set it was made from before it is kept.
  OcrData *check = ocrdata_image_load(image.data(), image.size(), g_source.size(), source_hash, 0);
  if (check == nullptr) {
    std::fprintf(stderr, "make_ocrimage: the image of %s does not read back\n", argv[2]);
    return 1;
  }
  ocrdata_free(check);
  std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(image.data()), static_cast<std::streamsize>(image.size()));
  if (!out.good()) {
    std::fprintf(stderr, "make_ocrimage: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
