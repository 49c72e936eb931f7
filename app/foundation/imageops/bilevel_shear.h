/*
 * bilevel_shear.h: the geometry of a bilevel straightening and the component-based shear
 * (private to imageops).
 *
 *   ShearPlan        s, E, B, F and where the output starts for one page and slope
 *   plan_shear       the plan for a page of height x width pixels
 *   component_shear  straighten by moving small components whole and shearing large ones
 */
#ifndef QUILLORA_APP_FOUNDATION_IMAGEOPS_BILEVEL_SHEAR_H
#define QUILLORA_APP_FOUNDATION_IMAGEOPS_BILEVEL_SHEAR_H

#include <stdint.h>

#include "app/foundation/imageops/skew_bilevel.h"
#include "imaging/mem_callbacks.h"

namespace imageops {

/* A bilevel image: first row, height, width in pixels, stride in bytes. */
struct BitImage {
  unsigned char *rows = nullptr;
  int32_t height = 0;
  int32_t width = 0;
  int32_t stride = 0;
  unsigned char *row(int32_t y) const { return rows + static_cast<int64_t>(y) * stride; }
};

struct ShearPlan {
  int32_t s = 0;          /* slope in 1/512, -64 to 64 */
  int32_t extra_width = 0;   /* E = |height x s / 512| */
  int32_t row_bytes = 0;     /* B = ((width + E + 31) / 32) x 4 */
  int32_t extra_height = 0;  /* F = |s x B x 8 / 512| */
  int32_t x_offset = 0;      /* E for s >= 0, else 0 */
  int32_t origin_row = 0;    /* 0 for s >= 0, else F */
};

ShearPlan plan_shear(int32_t s, int32_t height, int32_t width);

/* (a x b) / 512 truncated toward zero, in 64 bits. */
inline int64_t div512(int64_t a, int64_t b) { return (a * b) / 512; }

/*
 * Straightens `source` into `destination` (already cleared, at least height + F rows of
 * width + E pixels) for 1 <= |s| <= 32. Answers 0, or -1 after a report through report_error.
 * Work memory and record stores come from `ops`.
 */
int component_shear(const MemCallbacks *ops, const ShearPlan &plan, const BitImage &source,
                    const BitImage &destination, SkewProgress progress);

}  // namespace imageops

#endif
