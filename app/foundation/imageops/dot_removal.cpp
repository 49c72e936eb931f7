/*
 * dot_removal.cpp: removal of small specks from a bilevel image.
 *
 *   despeckle_image
 *
 * The work is the imaging library's component finder in its erasing form
 * (erase_small_components). The finder reports through the imaging library's error hook; for
 * the duration of the call that hook forwards to the program's error reporter, and the hook that
 * was installed before is put back afterwards.
 */
#include "app/foundation/imageops/dot_removal.h"

#include "app/foundation/error_report.h"
#include "app/foundation/memory.h"
#include "imaging/bilevel.h"
#include "imaging/components.h"
#include "imaging/imaging_error.h"

namespace {

constexpr int32_t kMaxSide = 32767;

int forward_to_reporter(int module, int severity, int code) {
  return report_error(static_cast<uint32_t>(module), static_cast<uint32_t>(severity), static_cast<uint32_t>(code));
}

}  // namespace

extern "C" int despeckle_image(unsigned char *rows, int32_t height, int32_t width, int32_t stride, int32_t size) {
  if (rows == nullptr || height < 0 || width < 0 || height > kMaxSide || width > kMaxSide) return -1;
  if (stride < (width + 7) / 8 || stride > 0xFFFF) return -1;
  if (size <= 0 || height == 0 || width == 0) return 0;
  ImageRecord image{};
  image.rows = rows;
  image.height = static_cast<uint16_t>(height);
  image.width = static_cast<uint16_t>(width);
  image.stride = static_cast<uint16_t>(stride);
  const ImagingErrorHook before = imaging_error_hook();
  imaging_set_error_hook(forward_to_reporter);
  const int result = erase_small_components(&heap_mem_callbacks, size, 0, &image);
  imaging_set_error_hook(before);
  return result == 0 ? 0 : -1;
}
