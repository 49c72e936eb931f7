/*
 * page_analysis.cpp: the fixed sequence of passes over an area, and the analysis of a page.
 *
 *   area_analyse, page_analyse, analysis_frame
 *
 * Notes
 *  1. area_analyse runs its passes in a fixed order (the step numbers in the code). Each step
 *     that fails reports its own code after the failing pass reported, frees everything the call
 *     made and answers -1; the passes own no state between calls.
 *  2. Frames. Components are found in the page's frame. With a nonzero orientation the box,
 *     the component boxes and the reduced image are turned (a quarter turn for 1 and 3, then a
 *     half turn for 2 and 3), and everything from the skew estimate on works in the turned frame.
 *     The straightening shears the component boxes and the reduced image upright; the shear
 *     offsets are those of the page's height and stride in the turned frame (analysis_frame), and
 *     page_analyse (and zone segmentation) moves the results back with the same pair, so a box
 *     comes back to where it was.
 *  3. The orientation setting is used as given when detection is off; a value outside 0 to 3 is
 *     refused as a bad argument.
 *  4. The straightening code moves the lines' members and rebuilds the blocks around them; the
 *     lines themselves follow here (lines_move_back), so that a line's box is again the union of
 *     its members and its core band lies where its characters are.
 */
#include "engine/layout/page_analysis.h"

#include <algorithm>

#include "engine/layout/analysis_passes.h"
#include "engine/layout/area_components.h"
#include "engine/layout/layout_errors.h"
#include "engine/layout/layout_records.h"
#include "engine/layout/layout_util.h"
#include "engine/layout/line_structure.h"
#include "engine/layout/reduced_image.h"
#include "engine/layout/run_params.h"
#include "imaging/rotate.h"
#include "imaging/shear.h"

using layout_internal::clamp16;
using layout_internal::pool_free;
using layout_internal::rec;

namespace {

bool image_ok(const ImageRecord *img) {
  return img != nullptr && (img->rows != nullptr || img->height == 0) &&
         static_cast<int>(img->width) <= 8 * static_cast<int>(img->stride);
}

// Everything area_analyse makes; freed unless handed out.
struct AnalysisResults {
  const MemCallbacks *ops;
  ImageRecord *reduced = nullptr;
  ImageRecord *rule_image = nullptr;
  ImageRecord *horizontal_image = nullptr;
  ImageRecord *vertical_image = nullptr;
  RecordPool *mask_blocks = nullptr;
  RecordPool *components = nullptr;
  RecordPool *blocks = nullptr;
  RecordPool *horizontal_rules = nullptr;
  RecordPool *vertical_rules = nullptr;
  RecordPool *pictures = nullptr;

  explicit AnalysisResults(const MemCallbacks *o) : ops(o) {}
  ~AnalysisResults() {
    free_image(reduced);
    free_image(rule_image);
    free_image(horizontal_image);
    free_image(vertical_image);
    free_pool(mask_blocks);
    free_pool(components);
    free_pool(blocks);
    free_pool(horizontal_rules);
    free_pool(vertical_rules);
    free_pool(pictures);
  }
  void free_image(ImageRecord *&img) {
    if (img != nullptr) handle_free(ops, img);
    img = nullptr;
  }
  static void free_pool(RecordPool *&pool) {
    if (pool != nullptr) pool_free(pool);
    pool = nullptr;
  }
  template <typename T>
  static T *take(T *&p) {
    T *out = p;
    p = nullptr;
    return out;
  }
};

struct IntBox {
  int left, right, top, bottom;
};

// Step 14's turn of a box (note 2): W and H are the page's width and height.
IntBox turn_box(IntBox b, int orientation, int width, int height) {
  if (orientation == 1 || orientation == 3) b = IntBox{b.top, b.bottom, width - b.right, width - b.left};
  if (orientation == 2 || orientation == 3) {
    const int w2 = orientation == 3 ? height : width;
    const int h2 = orientation == 3 ? width : height;
    b = IntBox{w2 - b.right, w2 - b.left, h2 - b.bottom, h2 - b.top};
  }
  return b;
}

}  // namespace

extern "C" {

void analysis_frame(const ImageRecord *page, int orientation, int *out_height, int *out_stride) {
  if (page == nullptr || out_height == nullptr || out_stride == nullptr) return;
  if (orientation == 1 || orientation == 3) {
    *out_height = page->width;
    *out_stride = (page->height + 31) / 32 * 4;
  } else {
    *out_height = page->height;
    *out_stride = page->stride;
  }
}

void lines_move_back(int slope, int height, int stride, const Box16 *clamp, RecordPool *blocks, RecordPool *cells,
                     RecordPool *lines, RecordPool *components) {
  if (clamp == nullptr || blocks == nullptr || lines == nullptr || components == nullptr) return;
  int oh = 0, ov = 0;
  shear_offsets(slope, height, stride, &oh, &ov);
  auto move = [&](int l) {
    TextLine *t = rec<TextLine>(lines, l);
    if (slope != 0) {
      const int m = mul_div512(slope, (t->left + t->right) / 2) - ov;
      t->core_top = clamp16(t->core_top - m);
      t->core_bottom = clamp16(t->core_bottom - m);
    }
    bool first = true;
    int guard = pool_high_water(components);
    for (int m = t->first_member; m >= 0 && guard-- > 0; m = rec<AreaComponent>(components, m)->next_member) {
      const AreaComponent *c = rec<AreaComponent>(components, m);
      if (first) {
        t->left = c->left;
        t->right = c->right;
        t->top = c->top;
        t->bottom = c->bottom;
        first = false;
      } else {
        t->left = std::min(t->left, c->left);
        t->right = std::max(t->right, c->right);
        t->top = std::min(t->top, c->top);
        t->bottom = std::max(t->bottom, c->bottom);
      }
    }
    t->left = std::max(t->left, clamp->left);
    t->top = std::max(t->top, clamp->top);
    t->right = std::min(t->right, clamp->right);
    t->bottom = std::min(t->bottom, clamp->bottom);
    t->core_top = std::clamp(t->core_top, t->top, t->bottom);
    t->core_bottom = std::clamp(t->core_bottom, t->top, t->bottom);
    if (t->core_bottom <= t->core_top) t->core_bottom = clamp16(t->core_top + 1);
  };
  const int line_guard = pool_high_water(lines);
  for (int b = pool_first(blocks); b >= 0; b = pool_next(blocks, b)) {
    const LayoutComponent *blk = rec<LayoutComponent>(blocks, b);
    if (blk->type & BLOCK_TABLE) {
      if (cells == nullptr) continue;
      int cell_guard = pool_high_water(cells);
      for (int c = blk->first_member; c >= 0 && cell_guard-- > 0; c = rec<LayoutBlock>(cells, c)->next_cell) {
        int g = line_guard;
        for (int l = rec<LayoutBlock>(cells, c)->first_line; l >= 0 && g-- > 0; l = rec<TextLine>(lines, l)->next_line) {
          move(l);
        }
      }
    } else if (!(blk->type & BLOCK_COMPOUND)) {
      int g = line_guard;
      for (int l = blk->first_member; l >= 0 && g-- > 0; l = rec<TextLine>(lines, l)->next_line) move(l);
    }
  }
}

int area_analyse(const AnalysisContext *context, int colour, int border, const ImageRecord *page,
                 const ImageRecord *cleaned, const ZoneRecord *area, const RecordPool *edges, int *out_skew,
                 int *out_orientation, int *out_char_height, RecordPool **out_blocks, RecordPool **out_components,
                 RecordPool **out_horizontal_rules, RecordPool **out_vertical_rules, ImageRecord **out_rule_image,
                 RecordPool **out_pictures, ImageRecord **out_reduced) {
  if (context == nullptr || context->ops == nullptr || context->settings == nullptr || !image_ok(page) ||
      !image_ok(cleaned) || cleaned->height != page->height || cleaned->stride != page->stride || area == nullptr ||
      edges == nullptr || out_skew == nullptr || out_orientation == nullptr || out_char_height == nullptr ||
      out_blocks == nullptr || out_components == nullptr || out_horizontal_rules == nullptr ||
      out_vertical_rules == nullptr || (colour != 0 && colour != 1)) {
    return -1;
  }
  const AnalysisSettings *s = context->settings;
  if (s->orientation < 0 || s->orientation > 3) return -1;
  const MemCallbacks *ops = context->ops;
  const int f = s->reduction;
  AnalysisResults r(ops);

  // 1. The empty reduced image.
  r.reduced = image_reduced_create(ops, f, page->height, page->width, page->stride, page->resolution);
  if (r.reduced == nullptr) return layout_error(LAYOUT_ERR_REDUCED_IMAGE);
  // 2. Reduction and picture mask.
  if (layout_reduce_and_segment(context, colour, page, area, edges, r.reduced, &r.mask_blocks) != 0) {
    return layout_error(LAYOUT_ERR_REDUCE_SEGMENT);
  }
  // 3. Components, each picture area one component through the mask.
  r.components = zone_components(context, colour, border, page, area, edges, r.reduced, nullptr);
  if (r.components == nullptr) return layout_error(LAYOUT_ERR_COMPONENTS);
  // 4. Orientation start.
  int orientation = s->orientation;
  int parity = orientation & 1;
  // 5. and 6. Filters and noise.
  if (s->detect_orientation == 0) layout_remove_nested_components(context, parity, r.components, r.mask_blocks);
  if (layout_drop_dotted_rules(context, r.components, page->resolution) != 0) return layout_error(LAYOUT_ERR_CLASSIFY);
  if (layout_classify_components(context, r.components) != 0) return layout_error(LAYOUT_ERR_CLASSIFY);
  // 7. Broken print (font type 1): close boxes merge.
  if (layout_font_type(context) == 1) layout_merge_close_boxes(r.components, 4, 4);
  // 8. Orientation detection, then the filters again with its parity.
  if (s->detect_orientation != 0) {
    orientation = layout_detect_orientation(context, page->rows, page->width, page->stride, r.components);
    if (orientation < 0 || orientation > 3) return layout_error(LAYOUT_ERR_ORIENTATION);
    parity = orientation & 1;
    layout_remove_nested_components(context, parity, r.components, r.mask_blocks);
    if (layout_classify_components(context, r.components) != 0) return layout_error(LAYOUT_ERR_CLASSIFY);
  }
  // 9. The picture-mask blocks are done with.
  AnalysisResults::free_pool(r.mask_blocks);
  // 10. and 11. White-on-black components; long components split at their rule.
  if (layout_analyse_components(context, colour, parity, cleaned, r.components) != 0) {
    return layout_error(LAYOUT_ERR_INVERSE);
  }
  if (layout_split_underlined(context, colour, parity, cleaned, r.components) != 0) {
    return layout_error(LAYOUT_ERR_SPLIT_LONG);
  }
  // 12. Cleaning and redrawing.
  if (reduced_area_redraw(context, colour, cleaned, area, edges, r.components, r.reduced) != 0) {
    return layout_error(LAYOUT_ERR_REDRAW);
  }
  // 13. White-on-black areas of the reduced image.
  IntBox box{area->left, area->right, area->top, area->bottom};
  Box16 box16{clamp16(box.left), clamp16(box.right), clamp16(box.top), clamp16(box.bottom)};
  if (layout_smear_zone(context, colour, parity, cleaned, r.reduced, &box16, r.components) != 0) {
    return layout_error(LAYOUT_ERR_INVERSE);
  }
  // 14. Turning (note 2).
  const int width = page->width, height = page->height;
  box = turn_box(box, orientation, width, height);
  if (orientation == 1 || orientation == 3) {
    boxes_rotate_90(width, r.components);
    ImageRecord *turned = image_rotate_90(ops, r.reduced);
    if (turned == nullptr) return layout_error(LAYOUT_ERR_TURN);
    r.free_image(r.reduced);
    r.reduced = turned;
    if (orientation == 1) {
      ImageRecord *copy = image_record_copy(ops, r.reduced);
      if (copy == nullptr) return layout_error(LAYOUT_ERR_TURN_COPY);
      r.free_image(r.reduced);
      r.reduced = copy;
    }
  }
  if (orientation == 2 || orientation == 3) {
    const int w2 = orientation == 3 ? height : width;
    const int h2 = orientation == 3 ? width : height;
    boxes_rotate_180(h2, w2, r.components);
    ImageRecord *turned = image_rotate_180(ops, r.reduced);
    if (turned == nullptr) return layout_error(LAYOUT_ERR_TURN);
    r.free_image(r.reduced);
    r.reduced = turned;
  }
  // 15. Skew.
  int slope = 0;
  if (skew_estimate(context, r.components, box.left, box.right, box.top, box.bottom, &slope) != 0) {
    return layout_error(LAYOUT_ERR_SKEW);
  }
  // 16. Store order after a turn.
  if (orientation != 0 && pool_sort_by_bottom(ops, r.components) != 0) return layout_error(LAYOUT_ERR_ORDERING);
  // 17. Straightening.
  int frame_height = 0, frame_stride = 0;
  analysis_frame(page, orientation, &frame_height, &frame_stride);
  if (slope != 0) {
    IntBox sheared{};
    box_skew_corners(slope, frame_height, frame_stride, box.left, box.right, box.top, box.bottom, &sheared.left,
                     &sheared.right, &sheared.top, &sheared.bottom);
    box = sheared;
    boxes_deskew(slope, frame_height, frame_stride, r.components);
    ImageRecord *straight = image_shear(slope, ops, r.reduced);
    if (straight == nullptr) return layout_error(LAYOUT_ERR_SHEAR);
    r.reduced = straight;
  }
  box16 = Box16{clamp16(box.left), clamp16(box.right), clamp16(box.top), clamp16(box.bottom)};
  // 18. The block pool.
  r.blocks = pool_create(ops, LAYOUT_POOL_GROWTH, sizeof(LayoutComponent));
  if (r.blocks == nullptr) return layout_error(LAYOUT_ERR_POOL);
  // 19. Rule lines and ruled frames.
  if (layout_find_rule_lines(context, r.reduced, box.left, box.right, box.top, box.bottom, r.components, r.blocks,
                             &r.horizontal_rules, &r.vertical_rules, &r.rule_image, &r.horizontal_image,
                             &r.vertical_image) != 0) {
    return layout_error(LAYOUT_ERR_RULES);
  }
  // 20. White-on-black blocks.
  if (layout_inverse_to_blocks(context, r.components, r.reduced, &box16, r.blocks) != 0) {
    return layout_error(LAYOUT_ERR_INVERSE_BLOCKS);
  }
  // 21. Close boxes on the Asian path.
  if (s->asian_path == 1) {
    layout_merge_close_boxes(r.components, 2, 1);
    layout_merge_close_boxes(r.components, 2, 1);
  }
  // 22. Typical character height.
  int char_height = 0;
  if (layout_char_height(context, r.components, box.left, box.right, box.top, box.bottom, &char_height) != 0) {
    return -1;
  }
  // 23. to 25. Frames analysed again, members of white-on-black blocks, empty ruled blocks.
  if (blocks_reanalyse(context, char_height, r.blocks, r.components, r.horizontal_rules, r.vertical_rules) != 0) {
    return layout_error(LAYOUT_ERR_FRAMES);
  }
  if (blocks_collect_members(context, r.blocks, r.components) != 0) return layout_error(LAYOUT_ERR_BLOCK_MEMBERS);
  blocks_paint_empty_ruled(context, r.blocks, r.reduced, r.rule_image);
  // 26. Text blocks.
  if (layout_find_blocks(context, r.blocks, r.components, box.left, box.right, box.top, box.bottom, char_height, 1,
                         1) != 0) {
    return layout_error(LAYOUT_ERR_BLOCKS);
  }
  // 27. Pictures.
  if (layout_separate_pictures(context, r.reduced, r.horizontal_image, r.vertical_image, box.left, box.right, box.top,
                               box.bottom, r.blocks, r.components, &r.pictures) != 0) {
    return layout_error(LAYOUT_ERR_PICTURES);
  }
  // 28. Stray attached marks.
  if (blocks_drop_stray_marks(r.blocks, r.components) != 0) return layout_error(LAYOUT_ERR_BLOCKS);
  // 29. Results.
  r.free_image(r.horizontal_image);
  r.free_image(r.vertical_image);
  *out_skew = slope;
  *out_orientation = orientation;
  *out_char_height = char_height;
  *out_blocks = AnalysisResults::take(r.blocks);
  *out_components = AnalysisResults::take(r.components);
  *out_horizontal_rules = AnalysisResults::take(r.horizontal_rules);
  *out_vertical_rules = AnalysisResults::take(r.vertical_rules);
  if (out_rule_image != nullptr) *out_rule_image = AnalysisResults::take(r.rule_image);
  if (out_pictures != nullptr) *out_pictures = AnalysisResults::take(r.pictures);
  if (out_reduced != nullptr) *out_reduced = AnalysisResults::take(r.reduced);
  return 0;
}

int page_analyse(const AnalysisContext *context, int colour, const ImageRecord *page, const ImageRecord *cleaned,
                 const ZoneRecord *area, const RecordPool *edges, int *out_skew, int *out_orientation,
                 RecordPool **out_blocks, RecordPool **out_cells, RecordPool **out_lines,
                 RecordPool **out_components, ImageRecord **out_rule_image, RecordPool **out_pictures,
                 ImageRecord **out_reduced) {
  if (context == nullptr || context->ops == nullptr || context->settings == nullptr || page == nullptr ||
      area == nullptr || out_skew == nullptr || out_orientation == nullptr || out_blocks == nullptr ||
      out_cells == nullptr || out_lines == nullptr || out_components == nullptr) {
    return -1;
  }
  const MemCallbacks *ops = context->ops;
  AnalysisResults r(ops);
  int slope = 0, orientation = 0, char_height = 0;
  // 1. The area analysis, with the colour as border flag.
  if (area_analyse(context, colour, colour, page, cleaned, area, edges, &slope, &orientation, &char_height, &r.blocks,
                   &r.components, &r.horizontal_rules, &r.vertical_rules, &r.rule_image, &r.pictures,
                   &r.reduced) != 0) {
    return layout_error(LAYOUT_ERR_AREA);
  }
  // 2. Cells and lines.
  RecordPool *cells = pool_create(ops, LAYOUT_POOL_GROWTH, sizeof(LayoutBlock));
  RecordPool *lines = cells != nullptr ? pool_create(ops, LAYOUT_POOL_GROWTH, sizeof(TextLine)) : nullptr;
  if (lines == nullptr) {
    if (cells != nullptr) pool_free(cells);
    return layout_error(LAYOUT_ERR_POOL);
  }
  // 3. and 4. The structure; the rule stores are done with.
  if (layout_build_structure(context, char_height, r.blocks, cells, lines, r.components, r.horizontal_rules,
                             r.vertical_rules) != 0) {
    pool_free(cells);
    pool_free(lines);
    return layout_error(LAYOUT_ERR_STRUCTURE);
  }
  AnalysisResults::free_pool(r.horizontal_rules);
  AnalysisResults::free_pool(r.vertical_rules);
  // 5. Back from the straightened frame (note 2), clamped to the area's box in the turned frame.
  int frame_height = 0, frame_stride = 0;
  analysis_frame(page, orientation, &frame_height, &frame_stride);
  const IntBox turned = turn_box(IntBox{area->left, area->right, area->top, area->bottom}, orientation, page->width,
                                 page->height);
  const Box16 clamp{clamp16(turned.left), clamp16(turned.right), clamp16(turned.top), clamp16(turned.bottom)};
  blocks_deskew(slope, frame_height, frame_stride, &clamp, r.blocks, lines, r.components);
  lines_deskew(slope, frame_height, frame_stride, &clamp, r.blocks, lines, r.components, cells);
  lines_move_back(slope, frame_height, frame_stride, &clamp, r.blocks, cells, lines, r.components);
  if (r.pictures != nullptr) boxes_unskew(slope, frame_height, frame_stride, &clamp, r.pictures);
  // 6. The images sheared back to the page's reduced size.
  const int f = context->settings->reduction;
  const bool quarter = orientation == 1 || orientation == 3;
  const int reduced_height = ((quarter ? page->width : page->height) + f - 1) / f;
  const int reduced_width = ((quarter ? page->height : page->width) + f - 1) / f;
  for (ImageRecord *img : {r.rule_image, r.reduced}) {
    if (img == nullptr) continue;
    image_unshear(slope, img);
    img->height = static_cast<uint16_t>(std::min<int>(img->height, reduced_height));
    img->width = static_cast<uint16_t>(std::min<int>(reduced_width, 8 * img->stride));
  }
  *out_skew = slope;
  *out_orientation = orientation;
  *out_blocks = AnalysisResults::take(r.blocks);
  *out_cells = cells;
  *out_lines = lines;
  *out_components = AnalysisResults::take(r.components);
  if (out_rule_image != nullptr) *out_rule_image = AnalysisResults::take(r.rule_image);
  if (out_pictures != nullptr) *out_pictures = AnalysisResults::take(r.pictures);
  if (out_reduced != nullptr) *out_reduced = AnalysisResults::take(r.reduced);
  return 0;
}

}  // extern "C"
