/*
 * rule_lines.cpp: rule lines and ruled frames of the straightened reduced image.
 *
 *   layout_find_rule_lines, blocks_paint_empty_ruled, rule_image_horizontal, rule_image_vertical,
 *   reduced_rect_components, rule_candidates_filter, rules_from_components,
 *   rules_from_components_vertical, rules_sort, rules_join, frames_recover_components,
 *   rules_absorb_flat_components, box_black_count, image_pixel, frame_has_vertical_rule,
 *   box_in_inverse_component, blocks_clear_from_image
 *
 * Notes
 *  1. Rule image (horizontal; the vertical one exchanges rows and columns). Small gaps along a
 *     stroke are closed (a / f), then two orders of the same three filters are ORed: runs shorter
 *     than b / f along the stroke dropped, runs thicker than c / f across dropped, one pixel of
 *     dilation across. Doing it both ways keeps a rule whose edge is ragged in one order or the
 *     other. Last, gaps are closed again, strokes shorter than the long extent dropped and the
 *     result widened by one pixel across, so that it covers the rule's edge pixels too.
 *  2. Candidates are the components of the reduced image; each is judged on what the rule images
 *     take out of it: A, the black left inside its box after both rule images were taken away,
 *     against E, its pixel count before; and i, the number of crossings of its horizontal and
 *     vertical rule pieces. Little left (24 A < E), or many crossings with not too much left
 *     ((22 - i / 10) A < E), make it rule work: its pieces become rule records, and with 4 or more
 *     crossings (a grid or a box) it also becomes a frame block of type 7, unless it lies inside
 *     a white-on-black area, whose edges would read as a box.
 *  3. Characters that touched a frame's rules were one component with the rules and too large to
 *     keep; inside the frame they are found again in the reduced image (the rules taken out) and
 *     taken back to page pixels with a margin, so that the block structure sees the frame's text.
 *     A tall piece standing between two horizontal rules next to a known vertical rule is a
 *     broken piece of that rule and becomes a vertical rule of the frame.
 */
#include "engine/layout/rule_lines.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/layout/analysis_passes.h"
#include "engine/layout/area_components.h"
#include "engine/layout/inverse_areas.h"
#include "engine/layout/layout_errors.h"
#include "engine/layout/layout_records.h"
#include "engine/layout/pass_codes.h"
#include "engine/layout/pass_util.h"
#include "engine/layout/picture_candidates.h"
#include "imaging/run_filters.h"

using layout_internal::block;
using layout_internal::clamp16;
using layout_internal::comp;
using layout_internal::gap;
using layout_internal::image_bytes;
using layout_internal::image_usable;
using layout_internal::pool_free;
using layout_internal::rec;
using layout_internal::ReducedRect;
using layout_internal::WorkArray;
using layout_internal::WorkImage;

namespace {

RuleLine *rule(const RecordPool *store, int i) { return rec<RuleLine>(store, i); }

// The boxes are half-open, right and bottom being one past the last pixel, so boxes that merely
// touch do not overlap: one ending at right 10 and one starting at left 10 give false.
bool overlap(const AreaComponent *a, const AreaComponent *b) {
  return a->left < b->right && b->left < a->right && a->top < b->bottom && b->top < a->bottom;
}

// The width is cast to long before the multiplication, so the product is formed in long.
long box_area(const AreaComponent *a) { return static_cast<long>(a->right - a->left) * (a->bottom - a->top); }

// The filters of one direction of note 1.
struct RuleFilters {
  RunFilter smear;       // gap closing along the stroke
  RunFilter drop_short;  // runs along the stroke shorter than n go
  RunFilter drop_long;   // runs across the stroke longer than n go
  RunFilter widen;       // dilation across the stroke
  // The code reported when the filter of the same name fails, so that a failure tells which filter
  // and which direction it came from.
  int smear_code, short_code, long_code, widen_code;
};

// The initialisers are positional: the four filters and then their four codes must stay in the
// order of the fields. For a horizontal stroke the work along it uses the row filters and the work
// across it the column filters.
const RuleFilters kHorizontal{smear_rows, remove_short_runs_rows, remove_long_runs_columns, smear_runs_vertical,
                              LAYOUT_ERR_SMEAR_ROWS, PASS_ERR_SHORT_ROWS, PASS_ERR_LONG_COLUMNS, PASS_ERR_DILATE_V};
const RuleFilters kVertical{smear_columns, remove_short_runs_columns, remove_long_runs_rows, smear_runs_horizontal,
                            LAYOUT_ERR_SMEAR_COLUMNS, PASS_ERR_SHORT_COLUMNS, PASS_ERR_LONG_ROWS, PASS_ERR_DILATE_H};

// Builds the rule image of one direction; k supplies the filters, so both directions share the
// steps. The lengths a, b and c are page pixels and are divided by the reduction factor: 8, 40 and
// 48 become 1, 5 and 6 at f = 8, and 2, 10 and 12 at f = 4. The input image is not changed and the
// result belongs to the caller. NULL comes back without a report for bad arguments and after a
// report when memory or a filter fails.
ImageRecord *rule_image(const AnalysisContext *context, const RuleFilters &k, int a, int b, int c,
                        const ImageRecord *reduced, int x0, int x1, int y0, int y1) {
  if (context == nullptr || context->ops == nullptr || context->settings == nullptr || !image_usable(reduced)) {
    return nullptr;
  }
  const int f = context->settings->reduction;
  if (f <= 0 || a < 0 || b < 0 || c < 0) return nullptr;
  const MemCallbacks *ops = context->ops;
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min<int>(x1, reduced->width);
  y1 = std::min<int>(y1, reduced->height);
  // The rectangle of the reduced image, white around it.
  WorkImage first(ops), second(ops);
  if (!first.blank_like(reduced)) {
    layout_error(LAYOUT_ERR_MEMORY);
    return nullptr;
  }
  // An empty rectangle answers a white image instead of NULL, because the callers take NULL for a
  // failure.
  if (x1 <= x0 || y1 <= y0) return first.release();
  // Whole rows are copied and then cleared on both sides of the rectangle. The right-hand clearing
  // runs to 8 * stride, not to the width, so the padding bits of the row are white as well.
  for (int y = y0; y < y1; ++y) {
    const size_t at = static_cast<size_t>(y) * reduced->stride;
    std::memcpy(first.rows() + at, reduced->rows + at, reduced->stride);
    fill_bit_span(first.rows() + at, 0, x0, 0);
    fill_bit_span(first.rows() + at, x1, 8 * reduced->stride - x1, 0);
  }
  // Runs one filter over the clipped rectangle and reports the given code when it fails, so the
  // filter chains below can stop at the first failure through short-circuit evaluation.
  auto run = [&](RunFilter filter, int n, ImageRecord *img, int code) {
    if (filter(ops, n, img->rows, img->stride, x0, x1, y0, y1) == 0) return true;
    layout_error(code);
    return false;
  };
  // 1. to 3. (note 1)
  if (!run(k.smear, a / f, first.get(), k.smear_code)) return nullptr;
  // The copy is taken after the gap closing, so that both filter orders start from the same closed
  // strokes.
  if (!second.copy_of(first.get())) {
    layout_error(LAYOUT_ERR_MEMORY);
    return nullptr;
  }
  // First order: the thickness test sees the strokes as they are, and the dilation comes last.
  if (!run(k.drop_short, b / f, second.get(), k.short_code) || !run(k.drop_long, c / f, second.get(), k.long_code) ||
      !run(k.widen, 1, second.get(), k.widen_code)) {
    return nullptr;
  }
  // Second order: the dilation comes first, so the tests for length and thickness see strokes
  // already widened across.
  if (!run(k.widen, 1, first.get(), k.widen_code) || !run(k.drop_short, b / f, first.get(), k.short_code) ||
      !run(k.drop_long, c / f, first.get(), k.long_code)) {
    return nullptr;
  }
  bitmap_or(first.rows(), second.rows(), first->height, first->stride);
  second.reset();
  const int long_extent = context->settings->long_extent;
  // The long extent can be asked for only now: gaps left by the two orders are closed first, since
  // a rule still in pieces would fail as several short strokes. The dilation stays last so that it
  // widens just the strokes that passed.
  if (!run(k.smear, a / f, first.get(), k.smear_code) ||
      !run(k.drop_short, long_extent / f, first.get(), k.short_code) || !run(k.widen, 1, first.get(), k.widen_code)) {
    return nullptr;
  }
  return first.release();
}

// Turns rule pieces in reduced pixels into rule records in page pixels. With f = 8 a horizontal
// piece with left 10, right 50, top 3 and bottom 4 gives start 80, end 400, sides 24 and 32 and
// position 28, and adds 320 to the total. On failure the records appended so far stay in the
// store.
int add_rules(bool vertical, int frame, int f, const RecordPool *pieces, RecordPool *store, int32_t *total) {
  if (pieces == nullptr || store == nullptr || f <= 0) return -1;
  for (int p = pool_first(pieces); p >= 0; p = pool_next(pieces, p)) {
    const int n = pool_take(store, POOL_APPEND);
    if (n < 0) return -1;
    const AreaComponent *c = comp(pieces, p);
    RuleLine *r = rule(store, n);
    const int along0 = vertical ? c->top : c->left, along1 = vertical ? c->bottom : c->right;
    const int across0 = vertical ? c->left : c->top, across1 = vertical ? c->right : c->bottom;
    r->start = clamp16(static_cast<long>(along0) * f);
    r->end = clamp16(static_cast<long>(along1) * f);
    r->side_low = clamp16(static_cast<long>(across0) * f);
    r->side_high = clamp16(static_cast<long>(across1) * f);
    // The sum of the sides is multiplied by f before it is halved, which keeps the half pixel:
    // sides 3 and 4 at f = 8 give 28, where halving first would give 24.
    r->position = clamp16((static_cast<long>(across0) + across1) * f / 2);
    r->frame = static_cast<int16_t>(frame);
    // The total is added to and not reset, so the caller sets it to 0 beforehand; it may be null
    // when the length is not wanted.
    if (total != nullptr) *total += f * (along1 - along0);
  }
  return 0;
}

// Pairs of a horizontal and a vertical rule piece whose boxes share a pixel.
int crossings(const RecordPool *horizontal, const RecordPool *vertical) {
  // Each pair is tested, so a grid of 3 horizontal and 4 vertical pieces that all meet counts 12.
  // Two pieces that touch only at their edges do not count.
  int n = 0;
  for (int h = pool_first(horizontal); h >= 0; h = pool_next(horizontal, h)) {
    for (int v = pool_first(vertical); v >= 0; v = pool_next(vertical, v)) {
      if (overlap(comp(horizontal, h), comp(vertical, v))) ++n;
    }
  }
  return n;
}

// Everything layout_find_rule_lines makes; freed unless handed out.
struct RuleResults {
  const MemCallbacks *ops;
  RecordPool *candidates = nullptr, *horizontal = nullptr, *vertical = nullptr;
  ImageRecord *horizontal_image = nullptr, *vertical_image = nullptr;
  explicit RuleResults(const MemCallbacks *o) : ops(o) {}
  // Runs on each return of layout_find_rule_lines, so the error paths there need no cleanup for
  // these five. Members still null are skipped, which is how results handed to the caller escape
  // being freed.
  ~RuleResults() {
    for (RecordPool *p : {candidates, horizontal, vertical}) {
      if (p != nullptr) pool_free(p);
    }
    for (ImageRecord *img : {horizontal_image, vertical_image}) {
      if (img != nullptr) handle_free(ops, img);
    }
  }
};

}  // namespace

extern "C" {

ImageRecord *rule_image_horizontal(const AnalysisContext *context, int a, int b, int c, const ImageRecord *reduced,
                                   int x0, int x1, int y0, int y1) {
  return rule_image(context, kHorizontal, a, b, c, reduced, x0, x1, y0, y1);
}

ImageRecord *rule_image_vertical(const AnalysisContext *context, int a, int b, int c, const ImageRecord *reduced,
                                 int x0, int x1, int y0, int y1) {
  return rule_image(context, kVertical, a, b, c, reduced, x0, x1, y0, y1);
}

RecordPool *reduced_rect_components(const AnalysisContext *context, const ImageRecord *image, int x0, int x1, int y0,
                                    int y1) {
  return reduced_image_components(context, image, x0, x1, y0, y1, nullptr);
}

void rule_candidates_filter(const AnalysisContext *context, RecordPool *candidates) {
  if (context == nullptr || context->settings == nullptr || candidates == nullptr) return;
  const int f = context->settings->reduction;
  if (f <= 0) return;
  // The long extent is given in page pixels while the candidates' boxes are in reduced pixels,
  // hence the division.
  const int least = context->settings->long_extent / f;
  for (int c = pool_first(candidates); c >= 0;) {
    const AreaComponent *a = comp(candidates, c);
    const int next = a->next;
    // One long side is enough to stay: a thin rule is short across but long along its stroke. The
    // successor is read before the unlinking, which takes the record out of the chain being
    // walked.
    if (a->right - a->left < least && a->bottom - a->top < least) pool_unlink(candidates, c);
    c = next;
  }
  for (int i = pool_first(candidates); i >= 0; i = pool_next(candidates, i)) {
    for (int j = pool_first(candidates); j >= 0;) {
      // The inner walk may unlink j, so its successor is fetched first. Record i is never unlinked
      // by its own inner walk because of the test j != i, so the outer loop can go on from it.
      const int next = pool_next(candidates, j);
      AreaComponent *first = comp(candidates, i);
      const AreaComponent *second = comp(candidates, j);
      if (j != i && overlap(first, second) && box_area(first) < box_area(second)) {
        if (first->bottom - first->top < least || first->right - first->left < least) {
          first->left = std::min(first->left, second->left);
          first->right = std::max(first->right, second->right);
          first->top = std::min(first->top, second->top);
          first->bottom = std::max(first->bottom, second->bottom);
          first->pixel_count += second->pixel_count;
        }
        pool_unlink(candidates, j);
      }
      j = next;
    }
  }
}

int rules_from_components(int frame, int f, const RecordPool *pieces, RecordPool *store, int32_t *total) {
  return add_rules(false, frame, f, pieces, store, total);
}

int rules_from_components_vertical(int frame, int f, const RecordPool *pieces, RecordPool *store, int32_t *total) {
  return add_rules(true, frame, f, pieces, store, total);
}

// Orders the store by frame and, within a frame, by position. The records are not moved: their
// indexes are sorted in a work array and the chain is linked again in that order. Frameless rules
// carry frame -1 and so come first.
int rules_sort(const MemCallbacks *ops, RecordPool *store) {
  if (ops == nullptr || store == nullptr) return -1;
  WorkArray<int16_t> order(ops);
  for (int r = pool_first(store); r >= 0; r = pool_next(store, r)) {
    // The indexes are all collected before the chain is touched, so running out of memory here
    // leaves the store as it was.
    if (!order.push(static_cast<int16_t>(r))) return layout_error(LAYOUT_ERR_MEMORY);
  }
  // A stable sort keeps rules of equal frame and position in the order in which they were
  // appended.
  std::stable_sort(order.begin(), order.end(), [&](int16_t x, int16_t y) {
    const RuleLine *a = rule(store, x), *b = rule(store, y);
    return a->frame != b->frame ? a->frame < b->frame : a->position < b->position;
  });
  // The chain is emptied and rebuilt from the saved indexes; this relies on the records keeping
  // their contents while they are out of the chain.
  pool_clear(store);
  for (int16_t r : order) pool_append(store, r);
  return 0;
}

// Joins frameless rules that lie on one line and touch or nearly touch: 80 to 400 and 400 to 640,
// both at position 28, become 80 to 640. Rules of a frame are left alone. The earlier record of a
// pair survives and keeps its own position and sides.
void rules_join(RecordPool *store) {
  if (store == nullptr) return;
  // The passes repeat until one joins nothing, because a rule that has grown may now reach one
  // that was too far away when it was compared. Each join removes a record, so the loop ends.
  for (bool joined = true; joined;) {
    joined = false;
    for (int i = pool_first(store); i >= 0; i = pool_next(store, i)) {
      for (int j = pool_next(store, i); j >= 0;) {
        const int next = pool_next(store, j);
        RuleLine *a = rule(store, i);
        const RuleLine *b = rule(store, j);
        if (a->frame == -1 && b->frame == -1 && std::abs(a->position - b->position) <= 1 &&
            gap(a->start, a->end, b->start, b->end) <= 1) {
          a->start = std::min(a->start, b->start);
          a->end = std::max(a->end, b->end);
          pool_unlink(store, j);
          joined = true;
        }
        j = next;
      }
    }
  }
}

int32_t box_black_count(const ImageRecord *image, int x0, int x1, int y0, int y1) {
  if (!image_usable(image)) return 0;
  // The box is clipped to the image, so parts outside count as white and an empty or inverted box
  // gives 0.
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min<int>(x1, image->width);
  y1 = std::min<int>(y1, image->height);
  int32_t n = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) n += layout_internal::image_pixel_at(image, x, y) ? 1 : 0;
  }
  return n;
}

int image_pixel(const ImageRecord *image, int x, int y) {
  return image_usable(image) && layout_internal::image_pixel_at(image, x, y) ? 1 : 0;
}

// Tells whether the frame has a rule whose position lies within the columns x0 to x1, widened by
// one reduced pixel on each side. The columns are reduced pixels and the positions page pixels: x0
// = 10 and x1 = 12 at f = 8 accept positions 72 to 104.
int frame_has_vertical_rule(int frame, const RecordPool *rules, int f, int x0, int x1) {
  if (rules == nullptr) return 0;
  for (int r = pool_first(rules); r >= 0; r = pool_next(rules, r)) {
    const RuleLine *v = rule(rules, r);
    if (v->frame == frame && v->position >= f * (x0 - 1) && v->position <= f * (x1 + 1)) return 1;
  }
  return 0;
}

int box_in_inverse_component(int f, int x0, int x1, int y0, int y1, const RecordPool *components) {
  if (components == nullptr || f <= 0) return 0;
  for (int c = pool_first(components); c >= 0; c = pool_next(components, c)) {
    const AreaComponent *a = comp(components, c);
    if (a->component_class != COMPONENT_WHITE_ON_BLACK) continue;
    // The component is in page pixels and the box in reduced ones, so the component is rounded
    // outward: left 13 and right 50 at f = 8 become 1 and 7. The box must lie wholly inside;
    // sharing an edge still counts as inside.
    if (x0 >= a->left / f && x1 <= (a->right + f - 1) / f && y0 >= a->top / f && y1 <= (a->bottom + f - 1) / f) {
      return 1;
    }
  }
  return 0;
}

// Clears the box of every block in the store, whatever its type. In layout_find_rule_lines this
// has to follow frames_recover_components, which still looks for characters in these boxes of the
// reduced image.
void blocks_clear_from_image(const RecordPool *blocks, int f, ImageRecord *image) {
  if (blocks == nullptr) return;
  for (int b = pool_first(blocks); b >= 0; b = pool_next(blocks, b)) {
    const LayoutComponent *k = block(blocks, b);
    reduced_box_clear(f, k->left, k->right, k->top, k->bottom, image);
  }
}

// Takes flat page components that continue a rule piece out of the component store and lengthens
// the piece over them. The pieces are in reduced pixels and the components in page pixels. Only
// the piece's left and right ends move, so this suits horizontal pieces.
void rules_absorb_flat_components(int f, RecordPool *pieces, RecordPool *components) {
  if (pieces == nullptr || components == nullptr || f <= 0) return;
  for (int c = pool_first(components); c >= 0;) {
    const AreaComponent *a = comp(components, c);
    const int next = a->next;
    const int h = a->bottom - a->top, w = a->right - a->left;
    // Flat means less than 8 page pixels high and more than 4 times as wide: a component 3 high
    // must be at least 13 wide. Attached marks and underlined letters belong to text and stay
    // whatever their shape.
    if (a->component_class != COMPONENT_ATTACHED && a->component_class != COMPONENT_UNDERLINED && h < 8 &&
        w > 4 * h) {
      const int cl = a->left / f, cr = (a->right + f - 1) / f, ct = a->top / f, cb = (a->bottom + f - 1) / f;
      for (int p = pool_first(pieces); p >= 0; p = pool_next(pieces, p)) {
        AreaComponent *piece = comp(pieces, p);
        // The component must share a row with the piece and lie within 2 reduced pixels of it
        // sideways.
        if (ct < piece->bottom && piece->top < cb && gap(cl, cr, piece->left, piece->right) <= 2) {
          piece->left = clamp16(std::min<int>(piece->left, cl));
          piece->right = clamp16(std::max<int>(piece->right, cr));
          pool_unlink(components, c);
          // The component has left the store, so it may lengthen one piece only, the first that
          // fits.
          break;
        }
      }
    }
    c = next;
  }
}

// Searches each block's box in the reduced image, from which the rules must already have been
// taken out. A piece next to a rule goes to the page components, a tall piece between two rules
// may become a vertical rule, and the others are dropped. Each block in the store is treated as a
// frame, and its index is the frame number that its rules carry.
int frames_recover_components(const AnalysisContext *context, RecordPool *blocks, RecordPool *components,
                              RecordPool *horizontal_rules, RecordPool *vertical_rules,
                              const ImageRecord *reduced, const ImageRecord *horizontal_image,
                              const ImageRecord *vertical_image) {
  if (context == nullptr || context->ops == nullptr || context->settings == nullptr || blocks == nullptr ||
      components == nullptr || horizontal_rules == nullptr || vertical_rules == nullptr || !image_usable(reduced) ||
      !image_usable(horizontal_image) || !image_usable(vertical_image)) {
    return -1;
  }
  (void)horizontal_rules;
  const int f = context->settings->reduction;
  if (f <= 0) return -1;
  // Components no larger than a character at reduced size, no pixel minimum.
  AnalysisSettings settings = *context->settings;
  // The search runs on reduced pixels, so the size limit is scaled down to match. This happens in
  // a local copy, so the caller's settings keep their page values for the later passes.
  settings.max_char_size = static_cast<int16_t>(settings.max_char_size / f);
  settings.min_pixels = 0;
  AnalysisContext small = *context;
  small.settings = &settings;
  // The margin added when a box goes back to page pixels: 12 at f = 8, 6 at f = 4.
  const int g = 3 * f / 2;
  for (int b = pool_first(blocks); b >= 0; b = pool_next(blocks, b)) {
    const LayoutComponent frame = *block(blocks, b);
    const ReducedRect r(f, reduced, frame.left, frame.right, frame.top, frame.bottom);
    RecordPool *found = area_rect_components(&small, 0, 0, reduced, r.x0, r.x1, r.y0, r.y1, nullptr);
    if (found == nullptr) return layout_error(LAYOUT_ERR_COMPONENTS);
    int code = 0;
    for (int c = pool_first(found); c >= 0 && code == 0;) {
      AreaComponent *a = comp(found, c);
      const int next = a->next;
      const int w = a->right - a->left, h = a->bottom - a->top;
      bool keep = false;
      // Specks are skipped: a piece must exceed 1 reduced pixel in some direction at f = 8, or 2
      // at f = 4.
      if (w > 8 / f || h > 8 / f) {
        const int mx = (a->left + a->right) / 2, my = (a->top + a->bottom) / 2;
        // Boxes are half-open, so top - 1 is the row just above the piece and bottom itself the
        // row just below. Only the middle column is looked at.
        const bool rule_above = image_pixel(horizontal_image, mx, a->top - 1) != 0;
        const bool rule_below = image_pixel(horizontal_image, mx, a->bottom) != 0;
        // This test has to precede the one for characters, which a piece between two rules would
        // also pass.
        if (h > 2 * w && rule_above && rule_below && frame_has_vertical_rule(b, vertical_rules, f, a->left, a->right)) {
          // A broken piece of a vertical rule of the frame (note 3).
          const int n = pool_take(vertical_rules, POOL_APPEND);
          // The break leaves only the walk over the pieces; the found store is still freed below
          // before the code is reported.
          if (n < 0) {
            code = LAYOUT_ERR_RECORD;
            break;
          }
          a = comp(found, c);
          RuleLine *v = rule(vertical_rules, n);
          v->start = clamp16(static_cast<long>(a->top) * f);
          v->end = clamp16(static_cast<long>(a->bottom) * f);
          v->side_low = clamp16(static_cast<long>(a->left) * f);
          v->side_high = clamp16(static_cast<long>(a->right) * f);
          v->position = clamp16((static_cast<long>(a->left) + a->right) * f / 2);
          v->frame = static_cast<int16_t>(b);
        } else if (rule_above || rule_below || image_pixel(vertical_image, a->left - 1, my) != 0 ||
                   image_pixel(vertical_image, a->right, my) != 0) {
          keep = true;
          a->left = clamp16(std::max<long>(static_cast<long>(f) * (a->left - 1) - g, frame.left));
          // Back to page pixels with the margin, but not beyond the frame: a right edge of 20 at f
          // = 8 becomes 172, or the frame's right edge if that is smaller.
          a->right = clamp16(std::min<long>(static_cast<long>(f) * a->right + g, frame.right));
          a->top = clamp16(std::max<long>(static_cast<long>(f) * a->top - g, frame.top));
          a->bottom = clamp16(std::min<long>(static_cast<long>(f) * a->bottom + g, frame.bottom));
          // An estimate: each black reduced pixel is counted as a full f x f block of page pixels.
          a->pixel_count *= f * f;
          a->perimeter *= f * f;
        }
      }
      // A piece without a rule beside it was not merged with the rules, so it is not one of the
      // characters sought here; pieces turned into rules go as well, since their record is in the
      // rule store.
      if (!keep) pool_unlink(found, c);
      c = next;
    }
    // When the two stores together would reach POOL_MAX_RECORDS the found pieces are given up and
    // the pass goes on without an error.
    if (code == 0 && pool_count(components) + pool_count(found) < POOL_MAX_RECORDS &&
        components_insert_list(components, found) != 0) {
      code = PASS_ERR_INSERT;
    }
    pool_free(found);
    if (code != 0) return layout_error(code);
  }
  return 0;
}

// Finds the rules and frames of one page rectangle. It works in place: the reduced image loses its
// rules and the blocks' boxes, while components and blocks gain and lose records, and a failure
// part of the way leaves such changes standing. The five results are handed over together at the
// end, so on failure the output pointers are not written.
int layout_find_rule_lines(const AnalysisContext *context, ImageRecord *reduced, int left, int right, int top,
                           int bottom, RecordPool *components, RecordPool *blocks, RecordPool **out_horizontal,
                           RecordPool **out_vertical, ImageRecord **out_rule_image,
                           ImageRecord **out_horizontal_image, ImageRecord **out_vertical_image) {
  if (context == nullptr || context->ops == nullptr || context->settings == nullptr || !image_usable(reduced) ||
      components == nullptr || blocks == nullptr || out_horizontal == nullptr || out_vertical == nullptr ||
      out_rule_image == nullptr || out_horizontal_image == nullptr || out_vertical_image == nullptr) {
    return -1;
  }
  const MemCallbacks *ops = context->ops;
  const int f = context->settings->reduction;
  if (f <= 0) return -1;
  RuleResults r(ops);
  // 1. and 2. The rectangle; the candidates.
  const ReducedRect rect(f, reduced, left, right, top, bottom);
  // The candidates are taken before the rules are removed, because their pixel counts serve as the
  // E of note 2.
  r.candidates = reduced_rect_components(context, reduced, rect.x0, rect.x1, rect.y0, rect.y1);
  if (r.candidates == nullptr) return layout_error(PASS_ERR_REDUCED_COMPONENTS);
  rule_candidates_filter(context, r.candidates);
  // 3. The rule images, taken out of the reduced image.
  r.horizontal_image = rule_image_horizontal(context, 8, 40, 48, reduced, rect.x0, rect.x1, rect.y0, rect.y1);
  if (r.horizontal_image == nullptr) return layout_error(PASS_ERR_RULE_IMAGE_H);
  // Both rule images are made from the untouched reduced image. Were the horizontal rules
  // subtracted first, vertical strokes would be cut where they cross them and the crossings
  // counted below would be lost.
  r.vertical_image = rule_image_vertical(context, 8, 40, 48, reduced, rect.x0, rect.x1, rect.y0, rect.y1);
  if (r.vertical_image == nullptr) return layout_error(PASS_ERR_RULE_IMAGE_V);
  bitmap_and_not(reduced->rows, r.horizontal_image->rows, reduced->height, reduced->stride);
  bitmap_and_not(reduced->rows, r.vertical_image->rows, reduced->height, reduced->stride);
  // 4. The rule stores.
  r.horizontal = pool_create(ops, RULE_STORE_GROWTH, sizeof(RuleLine));
  r.vertical = r.horizontal != nullptr ? pool_create(ops, RULE_STORE_GROWTH, sizeof(RuleLine)) : nullptr;
  // The vertical store is created only if the horizontal one was, so this one test covers both.
  if (r.vertical == nullptr) return layout_error(LAYOUT_ERR_POOL);
  // 5. Each candidate (note 2).
  for (int c = pool_first(r.candidates); c >= 0; c = pool_next(r.candidates, c)) {
    const AreaComponent cand = *comp(r.candidates, c);
    const int64_t e = cand.pixel_count;
    // This counts the whole box, so black of other components that reaches into it is included.
    const int64_t a = box_black_count(reduced, cand.left, cand.right, cand.top, cand.bottom);
    RecordPool *hp = reduced_rect_components(context, r.horizontal_image, cand.left, cand.right, cand.top, cand.bottom);
    if (hp == nullptr) return layout_error(PASS_ERR_REDUCED_COMPONENTS);
    // The pieces are lengthened before the crossings are counted, so a vertical piece met only by
    // the added length counts too.
    rules_absorb_flat_components(f, hp, components);
    RecordPool *vp = reduced_rect_components(context, r.vertical_image, cand.left, cand.right, cand.top, cand.bottom);
    if (vp == nullptr) {
      // The piece stores are not held by r, so they have to be freed by hand on the way out.
      pool_free(hp);
      return layout_error(PASS_ERR_REDUCED_COMPONENTS);
    }
    const int i = crossings(hp, vp);
    int code = 0;
    // Rule work is 24 a < e, or more than 20 crossings together with (22 - i / 10) a < e. With e =
    // 1200 and a = 55 the first test fails, 1320 against 1200; 10 crossings then reject the
    // candidate, while 45 lower the factor to 18 and accept it with 990. A candidate with nothing
    // left passes at once.
    if (!(24 * a >= e && i <= 20) && !(24 * a >= e && (22 - i / 10) * a >= e)) {
      int frame = -1;
      if (i >= 4 && !box_in_inverse_component(f, cand.left, cand.right, cand.top, cand.bottom, components)) {
        frame = pool_take(blocks, POOL_APPEND);
        if (frame < 0) {
          code = LAYOUT_ERR_RECORD;
        } else {
          LayoutComponent *k = block(blocks, frame);
          // The record is already linked into the block chain, so its links are saved across the
          // reset; clearing them would break the chain.
          const int16_t prev = k->prev, next = k->next;
          *k = LayoutComponent{};
          k->prev = prev;
          k->next = next;
          k->left = clamp16(static_cast<long>(cand.left) * f);
          k->right = clamp16(static_cast<long>(cand.right) * f);
          k->top = clamp16(static_cast<long>(cand.top) * f);
          k->bottom = clamp16(static_cast<long>(cand.bottom) * f);
          // These fields hold record indexes, for which 0 is a valid value, so -1 has to stand for
          // none; blocks_paint_empty_ruled relies on it to recognise a frame without content.
          k->first_member = k->parent = k->next_sibling = k->last_member = -1;
          k->type = BLOCK_TEXT | BLOCK_TABLE | BLOCK_RULED;
        }
      }
      int32_t total_h = 0, total_v = 0;
      // With fewer than 4 crossings, or inside a white-on-black area, frame is still -1 and the
      // rules are stored as frameless, which makes them open to rules_join.
      if (code == 0 && rules_from_components(frame, f, hp, r.horizontal, &total_h) != 0) code = PASS_ERR_RULES_H;
      if (code == 0 && rules_from_components_vertical(frame, f, vp, r.vertical, &total_v) != 0) code = PASS_ERR_RULES_V;
      if (code == 0 && frame >= 0) {
        LayoutComponent *k = block(blocks, frame);
        // For a frame these sums have a meaning of their own: the total length of its horizontal
        // rules, that of its vertical rules, both in page pixels, and the number of crossings.
        k->sum_runs = total_h;
        k->sum_splits = total_v;
        k->sum_pixels = i;
      }
    }
    pool_free(hp);
    pool_free(vp);
    if (code != 0) return layout_error(code);
  }
  // 6. Characters that touched the frames' rules.
  if (frames_recover_components(context, blocks, components, r.horizontal, r.vertical, reduced, r.horizontal_image,
                                r.vertical_image) != 0) {
    return layout_error(PASS_ERR_FRAME_COMPONENTS);
  }
  // 7. Order and joins.
  if (rules_sort(ops, r.horizontal) != 0 || rules_sort(ops, r.vertical) != 0) return layout_error(PASS_ERR_RULE_SORT);
  // Joining changes only the ends of a rule and drops records, so the order by frame and position
  // just made still holds. The sort itself had to wait for the frame pass, which can append
  // vertical rules.
  rules_join(r.horizontal);
  rules_join(r.vertical);
  // 8. The frames leave the reduced image.
  blocks_clear_from_image(blocks, f, reduced);
  // 9. The rule image.
  ImageRecord *rules = image_record_copy(ops, r.horizontal_image);
  if (rules == nullptr) return layout_error(LAYOUT_ERR_TURN_COPY);
  // The union is made in a copy, because the horizontal and the vertical image are also handed out
  // separately.
  bitmap_or(rules->rows, r.vertical_image->rows, rules->height, rules->stride);
  *out_rule_image = rules;
  *out_horizontal = r.horizontal;
  *out_vertical = r.vertical;
  *out_horizontal_image = r.horizontal_image;
  *out_vertical_image = r.vertical_image;
  // Ownership has passed to the caller; without clearing these the destructor would free what was
  // just handed out. The candidates stay with r and are freed on return.
  r.horizontal = r.vertical = nullptr;
  r.horizontal_image = r.vertical_image = nullptr;
  return 0;
}

// Gives up the ruled frames that ended without content: the box is filled in the reduced image,
// its rules are erased from the rule image and the block leaves the store. It must therefore run
// after members have been assigned to the blocks, or every top-level frame would look empty.
// Either image may be null and is then skipped.
void blocks_paint_empty_ruled(const AnalysisContext *context, RecordPool *blocks, ImageRecord *reduced,
                              ImageRecord *rule_image) {
  if (context == nullptr || context->settings == nullptr || blocks == nullptr) return;
  const int f = context->settings->reduction;
  for (int b = pool_first(blocks); b >= 0;) {
    const LayoutComponent *k = block(blocks, b);
    // The successor is read first because the block may be unlinked below.
    const int next = k->next;
    if ((k->type & BLOCK_RULED) && k->parent == -1 && k->member_count == 0 && k->first_member < 0) {
      if (reduced != nullptr) reduced_box_fill(f, k->left, k->right, k->top, k->bottom, reduced);
      if (rule_image != nullptr) reduced_box_clear(f, k->left, k->right, k->top, k->bottom, rule_image);
      pool_unlink(blocks, b);
    }
    b = next;
  }
}

}  // extern "C"
