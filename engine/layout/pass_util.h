// pass_util.h: helpers shared by the picture, white-on-black, rule-line and block passes of page
// analysis (private to the layout analysis).
//
//   ReducedRect        a page box in reduced pixels, clamped to a reduced image
//   WorkImage          an image in a handle block of the caller's memory, freed with the holder
//   image_pixel_at, image_set_pixel   one pixel of an image (outside: white, nothing written)
//   image_bytes        the bytes of an image's rows (height x stride)
//   UnlimitedContext   a copy of an analysis context whose settings drop the component size limit
//                      and the pixel minimum, for components of reduced and work images
//   comp, block        records of a component store or block pool
//   box_inside         whether one box lies inside another
#ifndef QUILLORA_ENGINE_LAYOUT_PASS_UTIL_H
#define QUILLORA_ENGINE_LAYOUT_PASS_UTIL_H

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "engine/layout/layout_records.h"
#include "engine/layout/layout_util.h"
#include "imaging/analysis_context.h"
#include "imaging/bilevel.h"
#include "imaging/record_pool.h"

namespace layout_internal {

inline bool image_usable(const ImageRecord *img) {
  return img != nullptr && (img->rows != nullptr || img->height == 0) &&
         static_cast<int>(img->width) <= 8 * static_cast<int>(img->stride);
}

inline size_t image_bytes(const ImageRecord *img) { return static_cast<size_t>(img->height) * img->stride; }

inline bool image_pixel_at(const ImageRecord *img, int x, int y) {
  if (x < 0 || y < 0 || x >= img->width || y >= img->height) return false;
  return (img->rows[static_cast<size_t>(y) * img->stride + (x >> 3)] >> (7 - (x & 7))) & 1;
}

inline void image_set_pixel(ImageRecord *img, int x, int y) {
  if (x < 0 || y < 0 || x >= img->width || y >= img->height) return;
  img->rows[static_cast<size_t>(y) * img->stride + (x >> 3)] |= static_cast<unsigned char>(0x80u >> (x & 7));
}

// A box of page pixels in reduced pixels: left / f and top / f rounded down, right and bottom
// rounded up, clamped to the image's width and height.
struct ReducedRect {
  int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  ReducedRect() = default;
  ReducedRect(int f, const ImageRecord *img, int left, int right, int top, int bottom) {
    x0 = std::max(left / f, 0);
    x1 = std::min<int>((right + f - 1) / f, img->width);
    y0 = std::max(top / f, 0);
    y1 = std::min<int>((bottom + f - 1) / f, img->height);
  }
  bool empty() const { return x1 <= x0 || y1 <= y0; }
};

// An image made here, in one handle block; freed when the holder goes.
class WorkImage {
 public:
  explicit WorkImage(const MemCallbacks *ops) : ops_(ops) {}
  ~WorkImage() { reset(); }
  WorkImage(const WorkImage &) = delete;
  WorkImage &operator=(const WorkImage &) = delete;

  // A copy of `like` (header and rows); false when the block cannot be had.
  bool copy_of(const ImageRecord *like) {
    reset();
    img_ = alloc_like(like);
    if (img_ != nullptr) std::memcpy(img_->rows, like->rows, image_bytes(like));
    return img_ != nullptr;
  }
  // A cleared image of the geometry of `like`.
  bool blank_like(const ImageRecord *like) {
    reset();
    img_ = alloc_like(like);
    if (img_ != nullptr) std::memset(img_->rows, 0, image_bytes(like));
    return img_ != nullptr;
  }
  void clear() {
    if (img_ != nullptr) std::memset(img_->rows, 0, image_bytes(img_));
  }
  void reset() {
    if (img_ != nullptr) handle_free(ops_, img_);
    img_ = nullptr;
  }
  // Hands the image to the caller, who frees it with handle_free.
  ImageRecord *release() {
    ImageRecord *out = img_;
    img_ = nullptr;
    return out;
  }
  ImageRecord *get() const { return img_; }
  ImageRecord *operator->() const { return img_; }
  unsigned char *rows() const { return img_->rows; }

 private:
  ImageRecord *alloc_like(const ImageRecord *like) {
    auto *img = static_cast<ImageRecord *>(handle_alloc(ops_, sizeof(ImageRecord) + image_bytes(like)));
    if (img == nullptr) return nullptr;
    *img = *like;
    img->rows = reinterpret_cast<unsigned char *>(img + 1);
    return img;
  }
  const MemCallbacks *ops_;
  ImageRecord *img_ = nullptr;
};

// The context with settings that keep every component: no size limit, no pixel minimum.
struct UnlimitedContext {
  AnalysisSettings settings;
  AnalysisContext context;
  explicit UnlimitedContext(const AnalysisContext *base) : settings(*base->settings), context(*base) {
    settings.max_char_size = 32767;
    settings.min_pixels = 0;
    context.settings = &settings;
  }
};

inline AreaComponent *comp(const RecordPool *components, int i) { return rec<AreaComponent>(components, i); }
inline LayoutComponent *block(const RecordPool *blocks, int i) { return rec<LayoutComponent>(blocks, i); }

template <typename A, typename B>
inline bool box_inside(const A *inner, const B *outer) {
  return inner->left >= outer->left && inner->right <= outer->right && inner->top >= outer->top &&
         inner->bottom <= outer->bottom;
}

}  // namespace layout_internal

#endif
