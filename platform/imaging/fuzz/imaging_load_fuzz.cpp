// Fuzz target (libFuzzer): bytes of any content go through the loader as a file would (TIFF,
// Windows bitmap, PCX, JPEG, PNG by content), as a device-independent bitmap, and through the
// file information. Whatever the bytes, nothing may read or write outside a buffer, and a
// failure must leave the caller's bitmap as it was. Images over 16 million pixels are skipped
// (their size is legal; only their memory would stop the run). Seeds: the files that
// imaging_load_fuzz_seeds writes.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/imaging/bitmap.h"

namespace {

void quiet(const char *, const char *) {}

}  // namespace

// Kept so that the row reads are not optimised away.
volatile uint32_t last_row_sum = 0;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool once = [] {
    imaging_set_message_handler(quiet);
    return true;
  }();
  (void)once;
  ImagingFileInfo info;
  if (imaging_memory_info(data, size, &info) == IMAGING_OK &&
      static_cast<int64_t>(info.width) * info.height > 16 * 1000 * 1000)
    return 0;
  Bitmap bitmap;
  bitmap_init(&bitmap);
  if (bitmap_create(&bitmap, 2, 2, 8) != IMAGING_OK) return 0;
  ImagingLoadOptions options;
  // The last byte picks a page of a multi-page TIFF now and then.
  imaging_default_load_options(&options, size > 0 && (data[0] & 0x0F) == 0x0F ? 1 + data[size - 1] % 3 : 1);
  const int32_t result = imaging_load_memory(data, size, &bitmap, size > 1 && data[size - 1] & 0x10 ? 24 : 0, &options);
  if (result == IMAGING_OK) {
    // Touch every row so that a wrong size shows.
    uint32_t sum = 0;
    for (int32_t y = 0; y < bitmap.height; ++y)
      sum += bitmap.data[static_cast<size_t>(y) * bitmap.bytes_per_line + bitmap.bytes_per_line - 1];
    last_row_sum = sum;
  } else if (bitmap.width != 2 || !bitmap.allocated) {
    std::abort();  // a failed load changed the caller's bitmap
  }
  bitmap_free_image(&bitmap);
  // The same bytes as a DIB (no file header).
  if (size >= 12 && size < (1u << 20)) {
    GlobalMem block = global_alloc(GLOBAL_MOVABLE, size);
    if (block != nullptr) {
      std::memcpy(global_lock(block), data, size);
      global_unlock(block);
      Bitmap dib;
      bitmap_init(&dib);
      if (bitmap_from_dib(&dib, block) == IMAGING_OK) bitmap_free_image(&dib);
      global_free(block);
    }
  }
  return 0;
}
