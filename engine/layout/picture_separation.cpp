/*
 * picture_separation.cpp: pictures separated from text on the reduced image of an area.
 *
 *   layout_separate_pictures   (engine/layout/analysis_passes.h)
 *
 * Notes
 *  1. Images. P is the reduced image of the area as the block finding left it (the content that
 *     is no component: pictures, drawings, rules, painted blocks); R1 and R2 are the horizontal
 *     and vertical rule images. U and W are work images. All lengths are page pixels divided by
 *     the reduction f, so that the regions found do not depend on it (a length below f gives 0:
 *     that filter does nothing).
 *  2. Dense regions. P keeps what is thick both ways (dilated and eroded along rows, and along
 *     columns in U, ORed); U becomes the regions that are dense both ways (rows smeared long and
 *     columns short, ANDed with columns smeared long and rows short).
 *  3. Rule-guided growth. Four rounds let a region grow along the rule images only: a copy of U
 *     is dilated or smeared, kept where R1 (or R2) has ink, and added to P and U. A drawing made
 *     of lines thus takes in the lines that leave it, while free-standing rules stay out.
 *  4. The candidates (picture_candidates.h) are the blobs of U that hold enough of P. Each is
 *     drawn again from its own runs into W, smeared into a solid region (U), and widened by
 *     32 / f into O, the region around the picture.
 *  5. Text blocks. A text block whose members lie mostly on a picture region (the pixels of the
 *     members touching U more than an eighth of the block's pixels) was read into the picture:
 *     its members are painted into U and leave. A small block (under 32,768 square pixels) mostly
 *     in the margin O of a picture is a caption-like fragment of it and leaves as well.
 *  6. The result in P: U smeared long rows and short columns, ANDed with U smeared long columns
 *     and short rows: the picture regions.
 *  7. Small text blocks. The smallest size of a text block kept (picture_limit) is a length at
 *     300 dpi, where a lone figure is some 20 pixels wide; below 300 dpi it shrinks with the
 *     resolution, so that at 150 dpi the lone "3" of a table's note column (10 by 16 pixels)
 *     stays.
 *  8. Captions. The margin O reaches 32 page pixels around a picture, so a one-line caption set
 *     closer than that (a magazine's caption under its photograph, 12 pixels below at 200 dpi) has
 *     every member touching O and would go into the picture with its text. A block of at least
 *     CAPTION_MIN_MEMBERS members that overlaps no picture's box is kept: a label inside a chart
 *     overlaps the chart's box, and a word or two beside a picture stays a piece of it.
 *  9. The filters change only the rows of the area's rectangle. Through steps 2 to 6, outside
 *     those rows P and U hold the reduced image as it came and W a part of it, so combining
 *     there changes neither P nor U; those steps combine and copy the area's rows alone, and W's
 *     other rows, read by no later step before it is cleared, keep the reduced image's pixels.
 */
#include <algorithm>
#include <cstring>

#include "engine/layout/analysis_passes.h"
#include "engine/layout/area_components.h"
#include "engine/layout/layout_errors.h"
#include "engine/layout/pass_codes.h"
#include "engine/layout/pass_util.h"
#include "engine/layout/picture_candidates.h"
#include "imaging/run_filters.h"

using layout_internal::block;
using layout_internal::comp;
using layout_internal::image_bytes;
using layout_internal::image_usable;
using layout_internal::pool32_free;
using layout_internal::pool_free;
using layout_internal::ReducedRect;
using layout_internal::WorkImage;

namespace {

// Note 8: members a caption has at least (a dozen characters).
constexpr int CAPTION_MIN_MEMBERS = 12;

// Note 7: the smallest width and height of a text block kept, at the page's resolution.
int text_block_limit(int limit, int resolution) {
  if (resolution <= 0 || resolution >= 300) return limit;
  return std::max(1, limit * resolution / 300);
}

// Note 8: a block of many characters wholly outside every picture's box is text set beside the
// picture (a caption), not a piece of it.
bool caption_beside_pictures(const LayoutComponent *k, const RecordPool *candidates) {
  if (k->member_count < CAPTION_MIN_MEMBERS) return false;
  for (int c = pool_first(candidates); c >= 0; c = pool_next(candidates, c)) {
    const LayoutComponent *p = block(candidates, c);
    if (k->left < p->right && p->left < k->right && k->top < p->bottom && p->top < k->bottom) return false;
  }
  return true;
}

class PicturePass {
 public:
  PicturePass(const AnalysisContext *context, ImageRecord *page, const ReducedRect &r)
      : ops_(context->ops), f_(context->settings->reduction), page_(page), r_(r), u_(ops_), w_(ops_), o_(ops_) {}
  ~PicturePass() {
    if (candidates_ != nullptr) pool_free(candidates_);
    if (runs_ != nullptr) pool32_free(runs_);
  }

  // Runs a filter on the area's rectangle; reports `code` when it fails.
  bool filter(RunFilter run, int n, ImageRecord *img, int code) {
    if (run(ops_, n, img->rows, img->stride, r_.x0, r_.x1, r_.y0, r_.y1) == 0) return true;
    layout_error(code);
    return false;
  }
  void combine_or(ImageRecord *dst, const ImageRecord *src) { bitmap_or(dst->rows, src->rows, dst->height, dst->stride); }
  void combine_and(ImageRecord *dst, const ImageRecord *src) {
    bitmap_and(dst->rows, src->rows, dst->height, dst->stride);
  }
  void copy_into(ImageRecord *dst, const ImageRecord *src) { std::memcpy(dst->rows, src->rows, image_bytes(src)); }
  // The same within the rectangle's rows only (note 9).
  void rows_or(ImageRecord *dst, const ImageRecord *src) {
    if (r_.y1 > r_.y0) bitmap_or(row_at(dst), row_at(src), r_.y1 - r_.y0, dst->stride);
  }
  void rows_and(ImageRecord *dst, const ImageRecord *src) {
    if (r_.y1 > r_.y0) bitmap_and(row_at(dst), row_at(src), r_.y1 - r_.y0, dst->stride);
  }
  void rows_copy(ImageRecord *dst, const ImageRecord *src) {
    if (r_.y1 > r_.y0)
      std::memcpy(row_at(dst), row_at(src), static_cast<size_t>(r_.y1 - r_.y0) * static_cast<size_t>(src->stride));
  }
  unsigned char *row_at(const ImageRecord *img) const {
    return img->rows + static_cast<size_t>(r_.y0) * static_cast<size_t>(img->stride);
  }

  // Summed pixels of the block's members that have black of `img` inside their reduced box.
  int64_t covered(const RecordPool *blocks, int b, const RecordPool *components, const ImageRecord *img) const {
    int64_t s = 0;
    int guard = pool_high_water(components);
    for (int m = block(blocks, b)->first_member; m >= 0 && guard-- > 0; m = comp(components, m)->next_member) {
      const AreaComponent *c = comp(components, m);
      const ReducedRect box(f_, img, c->left, c->right, c->top, c->bottom);
      bool black = false;
      for (int y = box.y0; y < box.y1 && !black; ++y) {
        for (int x = box.x0; x < box.x1 && !black; ++x) black = layout_internal::image_pixel_at(img, x, y);
      }
      if (black) s += c->pixel_count;
    }
    return s;
  }

  const MemCallbacks *ops_;
  int f_;
  ImageRecord *page_;
  ReducedRect r_;
  WorkImage u_, w_, o_;
  RecordPool *candidates_ = nullptr;
  RecordPool32 *runs_ = nullptr;
};

}  // namespace

extern "C" {

int layout_separate_pictures(const AnalysisContext *context, ImageRecord *reduced, ImageRecord *rule_image_1,
                             ImageRecord *rule_image_2, int left, int right, int top, int bottom, RecordPool *blocks,
                             RecordPool *components, RecordPool **out_pictures) {
  if (out_pictures != nullptr) *out_pictures = nullptr;
  if (context == nullptr || context->ops == nullptr || context->settings == nullptr || !image_usable(reduced) ||
      !image_usable(rule_image_1) || !image_usable(rule_image_2) || rule_image_1->height != reduced->height ||
      rule_image_1->stride != reduced->stride || rule_image_2->height != reduced->height ||
      rule_image_2->stride != reduced->stride || blocks == nullptr || components == nullptr ||
      out_pictures == nullptr) {
    return -1;
  }
  const AnalysisSettings *s = context->settings;
  const int f = s->reduction;
  if (f <= 0) return -1;
  const ReducedRect r(f, reduced, left, right, top, bottom);
  PicturePass pass(context, reduced, r);
  ImageRecord *p = reduced;
  // 1. Small text blocks go first (note 7).
  if (pool_count(blocks) > 1) {
    const int limit = text_block_limit(s->picture_limit, reduced->resolution * f);
    for (int b = pool_first(blocks); b >= 0;) {
      const LayoutComponent *k = block(blocks, b);
      const int next = k->next;
      const int w = k->right - k->left, h = k->bottom - k->top;
      if (k->type == BLOCK_TEXT &&
          !(w >= limit && (h >= limit || w >= s->long_extent) && k->sum_pixels >= s->picture_gap)) {
        picture_remove_with_members(b, blocks, components);
      }
      b = next;
    }
  }
  // 2. and 3. The work images; what is thick both ways (note 2).
  if (!pass.u_.copy_of(p) || !pass.w_.copy_of(p)) return layout_error(LAYOUT_ERR_MEMORY);
  ImageRecord *u = pass.u_.get();
  ImageRecord *w = pass.w_.get();
  if (!pass.filter(smear_runs_horizontal, 4 / f, p, PASS_ERR_DILATE_H) ||
      !pass.filter(erode_rows, 8 / f, p, LAYOUT_ERR_ERODE_ROWS) ||
      !pass.filter(smear_runs_vertical, 4 / f, u, PASS_ERR_DILATE_V) ||
      !pass.filter(erode_columns, 8 / f, u, LAYOUT_ERR_ERODE_COLUMNS)) {
    return -1;
  }
  pass.rows_or(p, u);
  // 4. Dense regions.
  if (!pass.filter(smear_rows, 256 / f, u, LAYOUT_ERR_SMEAR_ROWS) ||
      !pass.filter(smear_columns, 32 / f, u, LAYOUT_ERR_SMEAR_COLUMNS) ||
      !pass.filter(smear_columns, 256 / f, w, LAYOUT_ERR_SMEAR_COLUMNS) ||
      !pass.filter(smear_rows, 32 / f, w, LAYOUT_ERR_SMEAR_ROWS)) {
    return -1;
  }
  pass.rows_and(u, w);
  // 5. Growth along the rules (note 3).
  for (int round = 0; round < 4; ++round) {
    pass.rows_copy(w, u);
    const struct Step {
      RunFilter run;
      int n, code;
      const ImageRecord *rules;
    } steps[4] = {{smear_runs_horizontal, 32 / f, PASS_ERR_DILATE_H, rule_image_1},
                  {smear_runs_vertical, 32 / f, PASS_ERR_DILATE_V, rule_image_2},
                  {smear_columns, 224 / f, LAYOUT_ERR_SMEAR_COLUMNS, rule_image_1},
                  {smear_rows, 224 / f, LAYOUT_ERR_SMEAR_ROWS, rule_image_2}};
    for (const Step &step : steps) {
      if (!pass.filter(step.run, step.n, w, step.code)) return -1;
      pass.rows_and(w, step.rules);
      pass.rows_or(p, w);
      pass.rows_or(u, w);
    }
  }
  // 6. The regions closed and joined to the content.
  if (!pass.filter(smear_rows, 32 / f, u, LAYOUT_ERR_SMEAR_ROWS) ||
      !pass.filter(smear_columns, 32 / f, u, LAYOUT_ERR_SMEAR_COLUMNS)) {
    return -1;
  }
  pass.rows_or(u, p);
  // 7. The candidates.
  if (picture_candidates(context, p, u, left, right, top, bottom, &pass.candidates_, &pass.runs_) != 0) {
    return layout_error(PASS_ERR_PICTURE_CANDIDATES);
  }
  // 8. Each candidate drawn solid into U and with its margin into O (note 4).
  if (!pass.o_.blank_like(p)) return layout_error(LAYOUT_ERR_MEMORY);
  ImageRecord *o = pass.o_.get();
  pass.u_.clear();
  for (int c = pool_first(pass.candidates_); c >= 0; c = pool_next(pass.candidates_, c)) {
    const LayoutComponent *k = block(pass.candidates_, c);
    pass.w_.clear();
    component_paint_runs(0, w, k->first_member, pass.runs_);
    if (!pass.filter(smear_rows, 256 / f, w, LAYOUT_ERR_SMEAR_ROWS) ||
        !pass.filter(smear_columns, 256 / f, w, LAYOUT_ERR_SMEAR_COLUMNS) ||
        !pass.filter(smear_diagonal_rising, 32 / f, w, PASS_ERR_SMEAR_RISING) ||
        !pass.filter(smear_diagonal_falling, 32 / f, w, PASS_ERR_SMEAR_FALLING)) {
      return -1;
    }
    pass.combine_or(u, w);
    if (!pass.filter(smear_runs_horizontal, 32 / f, w, PASS_ERR_DILATE_H) ||
        !pass.filter(smear_runs_vertical, 32 / f, w, PASS_ERR_DILATE_V)) {
      return -1;
    }
    pass.combine_or(o, w);
  }
  // 9. and 10. Text blocks read into a picture (note 5).
  for (int b = pool_first(blocks); b >= 0;) {
    const int next = pool_next(blocks, b);
    if (block(blocks, b)->type == BLOCK_TEXT &&
        block(blocks, b)->sum_pixels < 8 * pass.covered(blocks, b, components, u)) {
      picture_absorb_members(u, f, b, blocks, components);
    }
    b = next;
  }
  for (int b = pool_first(blocks); b >= 0;) {
    const int next = pool_next(blocks, b);
    const LayoutComponent *k = block(blocks, b);
    if (k->type == BLOCK_TEXT && static_cast<int64_t>(k->right - k->left) * (k->bottom - k->top) < 32768 &&
        !caption_beside_pictures(k, pass.candidates_) && k->sum_pixels < 8 * pass.covered(blocks, b, components, o)) {
      picture_paint_members(u, f, b, blocks, components);
      picture_remove_with_members(b, blocks, components);
    }
    b = next;
  }
  // 11. The picture regions (note 6).
  pass.copy_into(p, u);
  if (!pass.filter(smear_rows, 256 / f, p, LAYOUT_ERR_SMEAR_ROWS) ||
      !pass.filter(smear_columns, 32 / f, p, LAYOUT_ERR_SMEAR_COLUMNS) ||
      !pass.filter(smear_columns, 256 / f, u, LAYOUT_ERR_SMEAR_COLUMNS) ||
      !pass.filter(smear_rows, 32 / f, u, LAYOUT_ERR_SMEAR_ROWS)) {
    return -1;
  }
  pass.combine_and(p, u);
  *out_pictures = pass.candidates_;
  pass.candidates_ = nullptr;
  return 0;
}

}  // extern "C"
