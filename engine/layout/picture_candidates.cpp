/*
 * picture_candidates.cpp: picture candidates of a reduced image, and the box and member
 * operations shared by the picture, white-on-black and rule passes.
 *
 *   picture_candidates, reduced_image_components, reduced_box_fill, reduced_box_clear,
 *   picture_remove_with_members, picture_paint_members, picture_absorb_members
 *
 * Notes
 *  1. A candidate is judged on two images: B holds the smeared blobs, A the content they were
 *     smeared from. A blob is a picture candidate only when it is long enough (128 page pixels in
 *     one direction), holds enough black itself, and covers enough content of A; the components
 *     of A that lie inside the blob's box are summed for the last test, and that sum becomes the
 *     candidate's pixel count.
 *  2. The runs of B's components are kept so that the picture pass can paint a candidate's exact
 *     shape. The candidate's first-member field is 16-bit; the component finder never hands out a
 *     run index from COMPONENT_INDEX_LIMIT on, so every first run fits it.
 */
#include "engine/layout/picture_candidates.h"

#include <algorithm>

#include "engine/layout/area_components.h"
#include "engine/layout/layout_errors.h"
#include "engine/layout/layout_records.h"
#include "engine/layout/pass_codes.h"
#include "engine/layout/pass_util.h"

using layout_internal::block;
using layout_internal::comp;
using layout_internal::image_usable;
using layout_internal::pool32_free;
using layout_internal::pool_free;
using layout_internal::ReducedRect;
using layout_internal::UnlimitedContext;

namespace {

void paint_box(int f, int left, int right, int top, int bottom, ImageRecord *image, int value) {
  if (f <= 0 || !image_usable(image) || right <= left || bottom <= top) return;
  const ReducedRect r(f, image, left, right, top, bottom);
  if (r.empty()) return;
  for (int y = r.y0; y < r.y1; ++y) {
    fill_bit_span(image->rows + static_cast<size_t>(y) * image->stride, r.x0, r.x1 - r.x0, value);
  }
}

}  // namespace

extern "C" {

RecordPool *reduced_image_components(const AnalysisContext *context, const ImageRecord *image, int x0, int x1, int y0,
                                     int y1, RecordPool32 **out_runs) {
  if (out_runs != nullptr) *out_runs = nullptr;
  if (context == nullptr || context->ops == nullptr || context->settings == nullptr || !image_usable(image)) {
    return nullptr;
  }
  UnlimitedContext loose(context);
  return area_rect_components(&loose.context, 0, 0, image, x0, x1, y0, y1, out_runs);
}

void reduced_box_fill(int f, int left, int right, int top, int bottom, ImageRecord *image) {
  paint_box(f, left, right, top, bottom, image, 1);
}

void reduced_box_clear(int f, int left, int right, int top, int bottom, ImageRecord *image) {
  paint_box(f, left, right, top, bottom, image, 0);
}

void picture_remove_with_members(int index, RecordPool *blocks, RecordPool *members) {
  if (blocks == nullptr || members == nullptr || index < 0) return;
  int guard = pool_high_water(members);
  for (int m = block(blocks, index)->first_member; m >= 0 && guard-- > 0;) {
    const int next = comp(members, m)->next_member;
    pool_unlink(members, m);
    m = next;
  }
  pool_unlink(blocks, index);
}

void picture_paint_members(ImageRecord *image, int f, int index, const RecordPool *blocks,
                           const RecordPool *members) {
  if (image == nullptr || blocks == nullptr || members == nullptr || index < 0) return;
  int guard = pool_high_water(members);
  for (int m = block(blocks, index)->first_member; m >= 0 && guard-- > 0; m = comp(members, m)->next_member) {
    const AreaComponent *c = comp(members, m);
    reduced_box_fill(f, c->left, c->right, c->top, c->bottom, image);
  }
}

void picture_absorb_members(ImageRecord *image, int f, int index, RecordPool *blocks, RecordPool *members) {
  if (image == nullptr || blocks == nullptr || members == nullptr || index < 0) return;
  LayoutComponent *b = block(blocks, index);
  int guard = pool_high_water(members);
  while (b->first_member >= 0 && guard-- > 0) {
    const int m = b->first_member;
    AreaComponent *c = comp(members, m);
    b->first_member = c->next_member;
    --b->member_count;
    reduced_box_fill(f, c->left, c->right, c->top, c->bottom, image);
    pool_unlink(members, m);
  }
  b->first_member = b->last_member = -1;
  b->member_count = 0;
  pool_unlink(blocks, index);
}

int picture_candidates(const AnalysisContext *context, const ImageRecord *image_a, const ImageRecord *image_b,
                       int left, int right, int top, int bottom, RecordPool **out_candidates,
                       RecordPool32 **out_runs) {
  if (out_candidates != nullptr) *out_candidates = nullptr;
  if (out_runs != nullptr) *out_runs = nullptr;
  if (context == nullptr || context->ops == nullptr || context->settings == nullptr || !image_usable(image_a) ||
      !image_usable(image_b) || image_a->height != image_b->height || image_a->stride != image_b->stride ||
      out_candidates == nullptr || out_runs == nullptr) {
    return -1;
  }
  const int f = context->settings->reduction;
  if (f <= 0) return -1;
  const MemCallbacks *ops = context->ops;
  // 1. and 2. The rectangle; the blobs with their runs, and the content.
  const ReducedRect r(f, image_b, left, right, top, bottom);
  RecordPool32 *runs = nullptr;
  RecordPool *blobs = reduced_image_components(context, image_b, r.x0, r.x1, r.y0, r.y1, &runs);
  if (blobs == nullptr) return layout_error(PASS_ERR_REDUCED_COMPONENTS);
  RecordPool *content = reduced_image_components(context, image_a, r.x0, r.x1, r.y0, r.y1, nullptr);
  if (content == nullptr) {
    pool_free(blobs);
    if (runs != nullptr) pool32_free(runs);
    return layout_error(PASS_ERR_REDUCED_COMPONENTS);
  }
  // 3. The tests (note 1); a blob's pixel count becomes the content it covers.
  for (int b = pool_first(blobs); b >= 0;) {
    AreaComponent *blob = comp(blobs, b);
    const int next = blob->next;
    int64_t m = 0;
    for (int a = pool_first(content); a >= 0; a = pool_next(content, a)) {
      const AreaComponent *c = comp(content, a);
      if (layout_internal::box_inside(c, blob)) m += c->pixel_count;
    }
    const bool long_enough = f * (blob->bottom - blob->top) >= 128 || f * (blob->right - blob->left) >= 128;
    if (long_enough && static_cast<int64_t>(f) * blob->pixel_count >= 256 && f * m >= 256) {
      blob->pixel_count = static_cast<int32_t>(std::min<int64_t>(m, INT32_MAX));
    } else {
      pool_unlink(blobs, b);
    }
    b = next;
  }
  pool_free(content);
  // 4. The candidate pool.
  RecordPool *candidates = pool_create(ops, PICTURE_POOL_GROWTH, sizeof(LayoutComponent));
  if (candidates == nullptr) {
    pool_free(blobs);
    pool32_free(runs);
    return layout_error(LAYOUT_ERR_POOL);
  }
  for (int b = pool_first(blobs); b >= 0; b = pool_next(blobs, b)) {
    const int n = pool_take(candidates, POOL_APPEND);
    if (n < 0) {
      pool_free(blobs);
      pool_free(candidates);
      pool32_free(runs);
      return layout_error(LAYOUT_ERR_RECORD);
    }
    const AreaComponent *blob = comp(blobs, b);
    LayoutComponent *c = block(candidates, n);
    const int16_t prev = c->prev, next = c->next;
    *c = LayoutComponent{};
    c->prev = prev;
    c->next = next;
    c->left = layout_internal::clamp16(static_cast<long>(blob->left) * f);
    c->right = layout_internal::clamp16(std::min<long>(static_cast<long>(blob->right) * f, right - 1));
    c->top = layout_internal::clamp16(static_cast<long>(blob->top) * f);
    c->bottom = layout_internal::clamp16(std::min<long>(static_cast<long>(blob->bottom) * f, bottom - 1));
    c->sum_pixels = blob->pixel_count;
    static_assert(COMPONENT_INDEX_LIMIT <= 32767, "a first run fits the first-member field");
    c->first_member = static_cast<int16_t>(blob->first_run);
    c->parent = c->next_sibling = c->last_member = -1;
  }
  pool_free(blobs);
  *out_candidates = candidates;
  *out_runs = runs;
  return 0;
}

}  // extern "C"
