// Fuzz target (libFuzzer): image files of any content are opened through the reader's
// ImageSource; every row of a file that opens is read, in order and then by seeks backwards and
// forwards. Nothing may read or write outside a buffer, whatever the bytes. Seeds: the files that
// image_reader_fuzz_seeds writes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/foundation/imagefiles/image_reader.h"
#include "app/foundation/message_box.h"

namespace {

int quiet_box(PlatformWindow *, const char *, const char *, uint32_t) { return IDOK; }

const std::string &scratch_path() {
  static const std::string path = [] {
    char tmpl[] = "/tmp/image-reader-fuzz-XXXXXX";
    const int fd = mkstemp(tmpl);
    if (fd >= 0) close(fd);
    setenv("QUILLORA_PROFILE", (std::string(tmpl) + ".ini").c_str(), 1);
    set_message_box_handler(quiet_box);
    return std::string(tmpl);
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string &path = scratch_path();
  FILE *f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  ImageSource *source = image_file_create(path.c_str(), 0, 0x1001);
  if (source == nullptr) return 0;
  // The first byte of the input picks a TIFF page now and then.
  if (size > 0 && (data[0] & 0x0F) == 0x0F) image_file_select_page(source, data[size - 1] % 3);
  if (source->ops->open(source, nullptr) == 0) {
    const ImageSourceInfo *info = source->info;
    std::vector<uint8_t> rows(static_cast<size_t>(info->bytes_per_row) * 4 + 16);
    const int32_t height = info->height < 4096 ? info->height : 4096;
    for (int32_t y = 0; y < height; ++y)
      if (source->ops->get_row(source, rows.data(), 1, 0) != 1) break;
    for (int32_t y : {height - 1, 0, height / 2, height / 3, height, height + 1}) {
      if (source->ops->seek(source, y) == 0)
        source->ops->get_row(source, rows.data(), 4, info->bytes_per_row);
    }
    source->ops->close(source);
  }
  image_file_destroy(source);
  return 0;
}
