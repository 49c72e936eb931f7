/*
 * inverse_areas.cpp: white-on-black areas and underlined words among the components of an area.
 *
 *   layout_analyse_components, layout_split_underlined, layout_smear_zone,
 *   layout_inverse_to_blocks, component_inverse_test, layout_analyse_subrect,
 *   components_remove_inside, components_insert_list, component_insert_by_bottom,
 *   inverse_list_add
 *
 * Notes
 *  1. White-on-black test. A headline bar or a table header printed white on black is one long
 *     black component: long (across more than 32 and 6 times as long, or more than 48 across and
 *     256 long), more than half black, and of nearly even thickness along its length (mean column
 *     extent long as well, its variance below m^2 / 64, more than three quarters black over the
 *     extent). Its white components inside then decide: four or more of them, with at least 256
 *     pixels, that are not mostly forks or ragged outlines, are print; the bar becomes class 2
 *     and its white letters join the store as components of colour 1. A bar without such print
 *     is a picture part (class 1). A bar touching a long neighbour of the kind tested in the
 *     first step is part of a larger graphic: both become class 1.
 *  2. The black islands inside white letters (the counters of e, o, a) are components of their
 *     own in the black store; they go when their letter enters, as they lie inside its box.
 *  3. Underlined words. A word whose underline touches its letters is one long flat component.
 *     The rule image of its rectangle keeps the horizontal strokes: the rectangle dilated by 2
 *     rows, columns with ink runs over 48 rows (stems standing on the rule) cleared, row runs
 *     shorter than half the long extent dropped, ANDed with the rectangle again. Strokes longer
 *     than the long extent are the rule; when they cover two thirds of the length and one
 *     component fills the rectangle, the rectangle less the rule falls apart into the letters.
 *     The pieces (class 5) go with the redrawing; the letters (class 4, broken pieces of one
 *     letter joined) and the rule pieces touching them (class 3, attached to a letter) stay, so
 *     that line building sees letters and each rule piece follows its letter's line.
 *  4. A rule piece that the attaching walks leave without a letter (every letter it touches ends
 *     below it, as a descender crossing the underline does) becomes class 1: its pixels stay in
 *     the reduced image, where the rule finder takes it as a rule, and no mark without a base
 *     reaches the block passes.
 *  5. White-on-black areas too large to be kept as components (both sides beyond the character
 *     limit, or removed by the nesting filter) are still drawn in the reduced image after the
 *     redrawing. layout_smear_zone takes the long components of that image (its rules taken out),
 *     finds the page components under each at full resolution and tests them (note 1).
 *  6. A table's header band set white on a dark tint keeps the table's cell rules, drawn lighter
 *     than the band, as white strokes across it from edge to edge: joined to the letters they
 *     read "I" between the headings ("Rate I Index I Change"). A white component inside the
 *     bar that crosses seven eighths of its thickness at least and is no wider than a quarter of
 *     it is such a rule: it is neither counted as print nor joins the store. Letters stand
 *     inside the band's margins.
 */
#include "engine/layout/inverse_areas.h"

#include <algorithm>
#include <cstring>

#include "engine/layout/analysis_passes.h"
#include "engine/layout/area_components.h"
#include "engine/layout/layout_errors.h"
#include "engine/layout/pass_codes.h"
#include "engine/layout/pass_util.h"
#include "engine/layout/picture_candidates.h"
#include "engine/layout/reduced_image.h"
#include "engine/layout/rule_lines.h"
#include "imaging/run_filters.h"

using layout_internal::block;
using layout_internal::box_inside;
using layout_internal::clamp16;
using layout_internal::comp;
using layout_internal::gap;
using layout_internal::image_usable;
using layout_internal::pool32_free;
using layout_internal::pool_free;
using layout_internal::ReducedRect;
using layout_internal::UnlimitedContext;
using layout_internal::WorkArray;
using layout_internal::WorkImage;

namespace {

// Extents of a component along and across the text.
struct Extents {
  int along, across;
  Extents(const AreaComponent *c, int parity) {
    const int w = c->right - c->left, h = c->bottom - c->top;
    along = parity == 1 ? h : w;
    across = parity == 1 ? w : h;
  }
};

// Step 1 of note 1: long, and more than half black.
bool long_and_dense(const Extents &e, int64_t pixels) {
  const bool long_enough = (e.across > 32 && 6 * e.across < e.along) || (e.across > 48 && e.along > 256);
  return long_enough && static_cast<int64_t>(e.along) * e.across < 2 * pixels;
}

bool touches(const AreaComponent *a, const AreaComponent *b) {
  return gap(a->left, a->right, b->left, b->right) == 0 && gap(a->top, a->bottom, b->top, b->bottom) == 0;
}

Box16 box_of(const AreaComponent *c) { return Box16{c->left, c->right, c->top, c->bottom}; }

void reset_links(AreaComponent *c) {
  c->first_run = -1;
  c->owner = -1;
  c->next_member = -1;
  c->kept_runs = 0;
}

// The store for a list of components handed between the passes.
RecordPool *new_list(const MemCallbacks *ops) { return pool_create(ops, 64, sizeof(AreaComponent)); }

int append_copy(RecordPool *list, const AreaComponent *c) {
  const AreaComponent copy = *c;
  const int n = pool_take(list, POOL_APPEND);
  if (n < 0) return -1;
  AreaComponent *d = comp(list, n);
  const int16_t prev = d->prev, next = d->next;
  *d = copy;
  d->prev = prev;
  d->next = next;
  return n;
}

// The work bitmap of a rectangle of the page (note 3): whole bytes, the columns outside the
// rectangle cleared, inverted for colour 1.
struct SubrectImage {
  int origin_x = 0, origin_y = 0;
  int box_left = 0, box_right = 0;  // the rectangle's columns in the work bitmap
};

}  // namespace

extern "C" {

int component_insert_by_bottom(RecordPool *components, const AreaComponent *record) {
  if (components == nullptr || record == nullptr) return -1;
  const AreaComponent copy = *record;
  int before = -1;
  for (int c = pool_first(components); c >= 0; c = pool_next(components, c)) {
    if (comp(components, c)->bottom < copy.bottom) {
      before = c;
      break;
    }
  }
  const int n = pool_take(components, before >= 0 ? before : POOL_APPEND);
  if (n < 0) return -1;
  AreaComponent *d = comp(components, n);
  const int16_t prev = d->prev, next = d->next;
  *d = AreaComponent{};
  d->prev = prev;
  d->next = next;
  d->left = copy.left;
  d->right = copy.right;
  d->top = copy.top;
  d->bottom = copy.bottom;
  d->run_count = copy.run_count;
  d->split_count = copy.split_count;
  d->pixel_count = copy.pixel_count;
  d->perimeter = copy.perimeter;
  d->component_class = copy.component_class;
  d->shared_count = copy.shared_count;
  d->colour = copy.colour;
  d->attached_to = copy.attached_to;
  reset_links(d);
  return n;
}

int components_insert_list(RecordPool *components, const RecordPool *list) {
  if (components == nullptr || list == nullptr) return -1;
  for (int c = pool_first(list); c >= 0; c = pool_next(list, c)) {
    if (component_insert_by_bottom(components, comp(list, c)) < 0) return layout_error(LAYOUT_ERR_RECORD);
  }
  return 0;
}

void components_remove_inside(RecordPool *components, int index, const Box16 *box) {
  if (components == nullptr || box == nullptr || index < 0) return;
  for (int c = pool_next(components, index); c >= 0;) {
    const AreaComponent *a = comp(components, c);
    if (a->bottom <= box->top) break;
    const int next = a->next;
    if (box_inside(a, box)) pool_unlink(components, c);
    c = next;
  }
}

int inverse_list_add(RecordPool *components, const AreaComponent *record, int *out_index) {
  if (components == nullptr || record == nullptr || out_index == nullptr) return -1;
  *out_index = -1;
  for (int c = pool_first(components); c >= 0; c = pool_next(components, c)) {
    const AreaComponent *a = comp(components, c);
    if (a->component_class == COMPONENT_WHITE_ON_BLACK && a->left < record->right && record->left < a->right &&
        a->top < record->bottom && record->top < a->bottom) {
      return 0;
    }
  }
  const int n = component_insert_by_bottom(components, record);
  if (n < 0) return -1;
  *out_index = n;
  return 0;
}

int component_inverse_test(const AnalysisContext *context, int colour, int parity, const ImageRecord *cleaned,
                           RecordPool *components, int index, RecordPool **out_white) {
  if (out_white != nullptr) *out_white = nullptr;
  if (context == nullptr || context->ops == nullptr || context->settings == nullptr || !image_usable(cleaned) ||
      components == nullptr || index < 0 || out_white == nullptr || (colour != 0 && colour != 1)) {
    return -1;
  }
  const AreaComponent c = *comp(components, index);
  const Extents e(&c, parity);
  // 1. Long and dense.
  if (!long_and_dense(e, c.pixel_count)) return 0;
  // 2. A band of nearly even thickness, more than three quarters black.
  int m = 0, v = 0;
  const int stats = parity == 1
                        ? row_extent_stats(context->ops, colour, cleaned, c.left, c.right, c.top, c.bottom, &m, &v)
                        : column_extent_stats(context->ops, colour, cleaned, c.left, c.right, c.top, c.bottom, &m, &v);
  if (stats != 0) return layout_error(LAYOUT_ERR_EXTENT);
  const bool thick = (m > 32 && 6 * m < e.along) || (m > 48 && e.along > 256);
  if (!thick || 64LL * v >= static_cast<int64_t>(m) * m || 3LL * e.along * m >= 4LL * c.pixel_count) return 0;
  // 3. What is printed inside.
  RecordPool *white = area_rect_components(context, 1 - colour, 1, cleaned, c.left, c.right, c.top, c.bottom, nullptr);
  if (white == nullptr) return -1;
  // Note 6: the white rules between a header's cells are no print.
  const bool across = c.right - c.left >= c.bottom - c.top;
  const int thickness = across ? c.bottom - c.top : c.right - c.left;
  for (int w = pool_first(white); w >= 0;) {
    const int next = pool_next(white, w);
    const AreaComponent *a = comp(white, w);
    const int along = across ? a->bottom - a->top : a->right - a->left;
    const int wide = across ? a->right - a->left : a->bottom - a->top;
    if (8 * along >= 7 * thickness && 4 * wide <= thickness) pool_unlink(white, w);
    w = next;
  }
  int64_t n = 0, o = 0, s = 0, p = 0;
  for (int w = pool_first(white); w >= 0; w = pool_next(white, w)) {
    const AreaComponent *a = comp(white, w);
    ++n;
    o += a->pixel_count;
    s += a->split_count;
    p += a->perimeter;
  }
  if (n <= 3 || o < 256 || o < 4 * s || (o < 16 * s && 5 * o < 2 * p)) {
    comp(components, index)->component_class = COMPONENT_NOISE;
    pool_free(white);
    return 0;
  }
  comp(components, index)->component_class = COMPONENT_WHITE_ON_BLACK;
  // 4. A long neighbour touching it makes both part of a graphic.
  for (int k = pool_next(components, index); k >= 0; k = pool_next(components, k)) {
    AreaComponent *a = comp(components, k);
    if (a->bottom < c.top) break;
    if (!touches(a, &c) || box_inside(a, &c)) continue;
    if (long_and_dense(Extents(a, parity), a->pixel_count)) {
      comp(components, index)->component_class = COMPONENT_NOISE;
      a->component_class = COMPONENT_NOISE;
      pool_free(white);
      return 0;
    }
  }
  *out_white = white;
  return 0;
}

int layout_analyse_components(const AnalysisContext *context, int colour, int parity, const ImageRecord *cleaned,
                              RecordPool *components) {
  if (context == nullptr || !image_usable(cleaned) || components == nullptr) return -1;
  for (int c = pool_first(components); c >= 0; c = pool_next(components, c)) {
    if (comp(components, c)->component_class != COMPONENT_ORDINARY) continue;
    RecordPool *white = nullptr;
    if (component_inverse_test(context, colour, parity, cleaned, components, c, &white) != 0) return -1;
    if (white == nullptr) continue;
    if (pool_count(white) + pool_count(components) > COMPONENT_STORE_LIMIT) {
      comp(components, c)->component_class = COMPONENT_ORDINARY;
      pool_free(white);
      continue;
    }
    // Note 2: the islands inside the letters go, the letters enter.
    for (int w = pool_first(white); w >= 0; w = pool_next(white, w)) {
      const Box16 box = box_of(comp(white, w));
      components_remove_inside(components, c, &box);
    }
    const int inserted = components_insert_list(components, white);
    pool_free(white);
    if (inserted != 0) return layout_error(PASS_ERR_INSERT);
  }
  return 0;
}

int layout_smear_zone(const AnalysisContext *context, int colour, int parity, const ImageRecord *cleaned,
                      ImageRecord *reduced, const Box16 *box, RecordPool *components) {
  if (context == nullptr || context->ops == nullptr || context->settings == nullptr || !image_usable(cleaned) ||
      !image_usable(reduced) || box == nullptr || components == nullptr) {
    return -1;
  }
  const MemCallbacks *ops = context->ops;
  const AnalysisSettings *s = context->settings;
  const int f = s->reduction;
  if (f <= 0) return -1;
  const ReducedRect r(f, reduced, box->left, box->right, box->top, box->bottom);
  if (r.empty()) return 0;
  // 1. Smeared along the text.
  WorkImage smeared(ops);
  if (!smeared.copy_of(reduced)) return layout_error(LAYOUT_ERR_TURN_COPY);
  const RunFilter along = parity == 1 ? smear_columns : smear_rows;
  if (along(ops, 40 / f, smeared.rows(), smeared->stride, r.x0, r.x1, r.y0, r.y1) != 0) {
    return layout_error(parity == 1 ? LAYOUT_ERR_SMEAR_COLUMNS : LAYOUT_ERR_SMEAR_ROWS);
  }
  // 2. Its rules; the reduced image without them, and its components.
  ImageRecord *h = rule_image_horizontal(context, 8, 40, 32, smeared.get(), r.x0, r.x1, r.y0, r.y1);
  if (h == nullptr) return layout_error(PASS_ERR_RULE_IMAGE_H);
  ImageRecord *v = rule_image_vertical(context, 8, 40, 48, smeared.get(), r.x0, r.x1, r.y0, r.y1);
  if (v == nullptr) {
    handle_free(ops, h);
    return layout_error(PASS_ERR_RULE_IMAGE_V);
  }
  bitmap_or(h->rows, v->rows, h->height, h->stride);
  handle_free(ops, v);
  smeared.reset();
  WorkImage plain(ops);
  if (!plain.copy_of(reduced)) {
    handle_free(ops, h);
    return layout_error(LAYOUT_ERR_TURN_COPY);
  }
  bitmap_and_not(plain.rows(), h->rows, plain->height, plain->stride);
  handle_free(ops, h);
  RecordPool *longs = reduced_rect_components(context, plain.get(), r.x0, r.x1, r.y0, r.y1);
  plain.reset();
  if (longs == nullptr) return layout_error(PASS_ERR_REDUCED_COMPONENTS);
  // 3. Each at full resolution (note 5).
  int code = 0;
  for (int k = pool_first(longs); k >= 0 && code == 0; k = pool_next(longs, k)) {
    const AreaComponent blob = *comp(longs, k);
    const Extents e(&blob, parity);
    if (f * e.across >= s->max_char_size || e.across >= 6 * e.along) continue;
    RecordPool *page = area_rect_components(context, colour, colour, cleaned, blob.left * f + f / 2,
                                            blob.right * f - f / 2, blob.top * f + f / 2, blob.bottom * f - f / 2,
                                            nullptr);
    if (page == nullptr) {
      code = -1;
      break;
    }
    for (int p = pool_first(page); p >= 0; p = pool_next(page, p)) {
      RecordPool *white = nullptr;
      if (component_inverse_test(context, colour, parity, cleaned, page, p, &white) != 0) {
        code = -1;
        break;
      }
      if (white == nullptr) continue;
      const AreaComponent found = *comp(page, p);
      const bool room = pool_count(white) + pool_count(components) + 1 <= COMPONENT_STORE_LIMIT;
      if (room) {
        int index = -1;
        if (inverse_list_add(components, &found, &index) != 0) {
          code = PASS_ERR_INSERT;
        } else if (index >= 0) {
          for (int w = pool_first(white); w >= 0; w = pool_next(white, w)) {
            const Box16 letter = box_of(comp(white, w));
            components_remove_inside(components, index, &letter);
          }
          if (components_insert_list(components, white) != 0) code = PASS_ERR_INSERT;
        }
      }
      pool_free(white);
      if (code == 0 && room) {
        for (int y = blob.top; y < blob.bottom; ++y) {
          fill_bit_span(reduced->rows + static_cast<size_t>(y) * reduced->stride, blob.left, blob.right - blob.left, 0);
        }
      }
      break;
    }
    pool_free(page);
  }
  pool_free(longs);
  if (code > 0) return layout_error(code);
  return code;
}

int layout_inverse_to_blocks(const AnalysisContext *context, RecordPool *components, ImageRecord *reduced,
                             const Box16 *box, RecordPool *blocks) {
  if (context == nullptr || context->settings == nullptr || components == nullptr || !image_usable(reduced) ||
      box == nullptr || blocks == nullptr) {
    return -1;
  }
  const int f = context->settings->reduction;
  if (f <= 0) return -1;
  for (int c = pool_first(components); c >= 0;) {
    const AreaComponent a = *comp(components, c);
    const int next = a.next;
    if (a.component_class == COMPONENT_WHITE_ON_BLACK) {
      const int n = pool_take(blocks, POOL_APPEND);
      if (n < 0) return layout_error(LAYOUT_ERR_RECORD);
      LayoutComponent *k = block(blocks, n);
      const int16_t prev = k->prev, link = k->next;
      *k = LayoutComponent{};
      k->prev = prev;
      k->next = link;
      const auto down = [f](int x) { return (x >= 0 ? x / f : -((-x + f - 1) / f)) * f; };
      const auto up = [f](int x) { return (x >= 0 ? (x + f - 1) / f : -(-x / f)) * f; };
      k->left = clamp16(std::max(down(a.left), static_cast<int>(box->left)));
      k->right = clamp16(std::min(up(a.right), static_cast<int>(box->right)));
      k->top = clamp16(std::max(down(a.top), static_cast<int>(box->top)));
      k->bottom = clamp16(std::min(up(a.bottom), static_cast<int>(box->bottom)));
      k->first_member = k->parent = k->next_sibling = k->last_member = -1;
      k->type = BLOCK_TEXT | BLOCK_RULED;
      reduced_box_fill(f, k->left, k->right, k->top, k->bottom, reduced);
      pool_unlink(components, c);
    }
    c = next;
  }
  return 0;
}

int layout_analyse_subrect(const AnalysisContext *context, int colour, int parity, int long_extent, int half,
                           const unsigned char *rows, int stride, int height, int left, int right, int top,
                           int bottom, RecordPool **out_pieces) {
  if (out_pieces != nullptr) *out_pieces = nullptr;
  if (context == nullptr || context->ops == nullptr || context->settings == nullptr || rows == nullptr ||
      stride <= 0 || height < 0 || out_pieces == nullptr || (colour != 0 && colour != 1) || long_extent < 0 ||
      half < 0) {
    return -1;
  }
  const MemCallbacks *ops = context->ops;
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, 8 * stride);
  bottom = std::min(bottom, height);
  if (right <= left || bottom <= top) return 0;
  // 1. The work bitmap (note 3) and its rule image.
  const int b0 = left / 8, b1 = (right + 7) / 8;
  SubrectImage work;
  work.origin_x = 8 * b0;
  work.origin_y = top;
  work.box_left = left - work.origin_x;
  work.box_right = right - work.origin_x;
  const int ws = ((b1 - b0) + 3) / 4 * 4;
  const int wh = bottom - top;
  ImageRecord shape{nullptr, static_cast<uint16_t>(wh), static_cast<uint16_t>(8 * (b1 - b0)),
                    static_cast<uint16_t>(ws), 0, 0};
  WorkImage bitmap(ops), rule(ops);
  if (!bitmap.blank_like(&shape)) return layout_error(LAYOUT_ERR_MEMORY);
  for (int y = 0; y < wh; ++y) {
    unsigned char *dst = bitmap.rows() + static_cast<size_t>(y) * ws;
    const unsigned char *src = rows + static_cast<size_t>(top + y) * stride + b0;
    for (int k = 0; k < b1 - b0; ++k) dst[k] = colour == 1 ? static_cast<unsigned char>(~src[k]) : src[k];
    fill_bit_span(dst, 0, work.box_left, 0);
    fill_bit_span(dst, work.box_right, 8 * ws - work.box_right, 0);
  }
  ImageRecord *img = bitmap.get();
  const int ww = img->width;
  if (!rule.copy_of(img)) return layout_error(LAYOUT_ERR_MEMORY);
  const bool upright = parity != 1;
  if ((upright ? smear_runs_vertical : smear_runs_horizontal)(ops, 2, rule.rows(), ws, 0, ww, 0, wh) != 0) {
    return layout_error(upright ? PASS_ERR_DILATE_V : PASS_ERR_DILATE_H);
  }
  if ((upright ? remove_long_runs_columns : remove_long_runs_rows)(ops, 48, rule.rows(), ws, 0, ww, 0, wh) != 0) {
    return layout_error(upright ? PASS_ERR_LONG_COLUMNS : PASS_ERR_LONG_ROWS);
  }
  if ((upright ? remove_short_runs_rows : remove_short_runs_columns)(ops, half, rule.rows(), ws, 0, ww, 0, wh) != 0) {
    return layout_error(upright ? PASS_ERR_SHORT_ROWS : PASS_ERR_SHORT_COLUMNS);
  }
  bitmap_and(rule.rows(), img->rows, wh, ws);
  // 2. Strokes no longer than the long extent are not the rule.
  UnlimitedContext loose(context);
  const AnalysisContext *lc = &loose.context;
  RecordPool32 *rule_runs = nullptr;
  RecordPool *strokes = area_rect_components(lc, 0, 0, rule.get(), 0, ww, 0, wh, &rule_runs);
  if (strokes == nullptr) return -1;
  int64_t total = 0;
  for (int c = pool_first(strokes); c >= 0; c = pool_next(strokes, c)) {
    const AreaComponent *a = comp(strokes, c);
    const Extents e(a, parity);
    if (e.along <= long_extent) component_paint_runs(1, rule.get(), a->first_run, rule_runs);
    else total += e.along;
  }
  pool_free(strokes);
  pool32_free(rule_runs);
  const int length = upright ? right - left : bottom - top;
  const int across = upright ? bottom - top : right - left;
  if (3 * total < 2 * length || across < 8) return 0;
  // 3. One component fills the rectangle; the pieces beside the rule.
  RecordPool *whole = area_rect_components(lc, 0, 0, img, 0, ww, 0, wh, nullptr);
  if (whole == nullptr) return -1;
  int filler = -1;
  for (int c = pool_first(whole); c >= 0; c = pool_next(whole, c)) {
    const AreaComponent *a = comp(whole, c);
    if (a->left == work.box_left && a->right == work.box_right && a->top == 0 && a->bottom == wh) {
      filler = c;
      break;
    }
  }
  if (filler < 0) {
    pool_free(whole);
    return 0;
  }
  WorkImage apart(ops);
  if (!apart.copy_of(img)) {
    pool_free(whole);
    return layout_error(LAYOUT_ERR_MEMORY);
  }
  bitmap_and_not(apart.rows(), rule.rows(), wh, ws);
  RecordPool *pieces = area_rect_components(lc, 0, 0, apart.get(), 0, ww, 0, wh, nullptr);
  apart.reset();
  if (pieces == nullptr) {
    pool_free(whole);
    return -1;
  }
  for (int p = pool_first(pieces); p >= 0;) {
    AreaComponent *a = comp(pieces, p);
    const int next = a->next;
    bool inside_other = false;
    for (int c = pool_first(whole); c >= 0 && !inside_other; c = pool_next(whole, c)) {
      inside_other = c != filler && box_inside(a, comp(whole, c));
    }
    if (inside_other) pool_unlink(pieces, p);
    else a->component_class = COMPONENT_RULE_PIECE;
    p = next;
  }
  pool_free(whole);
  RecordPool *letters = new_list(ops);
  if (letters == nullptr) {
    pool_free(pieces);
    return layout_error(LAYOUT_ERR_POOL);
  }
  auto fail = [&](int code) {
    pool_free(pieces);
    pool_free(letters);
    return layout_error(code);
  };
  for (int p = pool_first(pieces); p >= 0; p = pool_next(pieces, p)) {
    const int n = append_copy(letters, comp(pieces, p));
    if (n < 0) return fail(LAYOUT_ERR_POOL);
    comp(letters, n)->component_class = COMPONENT_UNDERLINED;
  }
  // Letters overlapping by more than half of one's extent along the text are one letter.
  for (bool joined = true; joined;) {
    joined = false;
    for (int a = pool_first(letters); a >= 0; a = pool_next(letters, a)) {
      for (int b = pool_next(letters, a); b >= 0;) {
        const int next = pool_next(letters, b);
        AreaComponent *x = comp(letters, a);
        const AreaComponent *y = comp(letters, b);
        const int x0 = upright ? x->left : x->top, x1 = upright ? x->right : x->bottom;
        const int y0 = upright ? y->left : y->top, y1 = upright ? y->right : y->bottom;
        const int overlap = std::min(x1, y1) - std::max(x0, y0);
        if (2 * overlap > x1 - x0 || 2 * overlap > y1 - y0) {
          x->left = std::min(x->left, y->left);
          x->right = std::max(x->right, y->right);
          x->top = std::min(x->top, y->top);
          x->bottom = std::max(x->bottom, y->bottom);
          x->run_count = clamp16(static_cast<long>(x->run_count) + y->run_count);
          x->split_count = clamp16(static_cast<long>(x->split_count) + y->split_count);
          x->pixel_count += y->pixel_count;
          x->perimeter += y->perimeter;
          pool_unlink(letters, b);
          joined = true;
        }
        b = next;
      }
    }
  }
  for (int a = pool_first(letters); a >= 0;) {
    const AreaComponent *x = comp(letters, a);
    const int next = x->next;
    if (x->pixel_count < 8 || Extents(x, parity).across < 4) pool_unlink(letters, a);
    a = next;
  }
  // 4. The rule pieces that touch a letter.
  RecordPool *rules = area_rect_components(lc, 0, 0, rule.get(), 0, ww, 0, wh, nullptr);
  if (rules == nullptr) return fail(PASS_ERR_RULE_COMPONENTS);
  for (int q = pool_first(rules); q >= 0;) {
    AreaComponent *x = comp(rules, q);
    const int next = x->next;
    bool touching = false;
    for (int a = pool_first(letters); a >= 0 && !touching; a = pool_next(letters, a)) touching = touches(x, comp(letters, a));
    if (!touching) {
      pool_unlink(rules, q);
    } else {
      x->component_class = COMPONENT_ATTACHED;
      x->attached_to = -1;
    }
    q = next;
  }
  // 5. One list in page coordinates.
  RecordPool *out = new_list(ops);
  int code = out == nullptr ? LAYOUT_ERR_POOL : 0;
  for (RecordPool *part : {pieces, letters, rules}) {
    for (int p = pool_first(part); p >= 0 && code == 0; p = pool_next(part, p)) {
      const int n = append_copy(out, comp(part, p));
      if (n < 0) {
        code = PASS_ERR_INSERT;
        break;
      }
      AreaComponent *d = comp(out, n);
      d->left = clamp16(d->left + work.origin_x);
      d->right = clamp16(d->right + work.origin_x);
      d->top = clamp16(d->top + work.origin_y);
      d->bottom = clamp16(d->bottom + work.origin_y);
      d->colour = static_cast<uint8_t>(colour);
      reset_links(d);
    }
  }
  pool_free(rules);
  if (code != 0) {
    if (out != nullptr) pool_free(out);
    return fail(code);
  }
  pool_free(pieces);
  pool_free(letters);
  *out_pieces = out;
  return 0;
}

int layout_split_underlined(const AnalysisContext *context, int colour, int parity, const ImageRecord *cleaned,
                            RecordPool *components) {
  if (context == nullptr || context->settings == nullptr || !image_usable(cleaned) || components == nullptr) {
    return -1;
  }
  const int long_extent = context->settings->long_extent;
  for (int c = pool_first(components); c >= 0;) {
    const AreaComponent a = *comp(components, c);
    int next = a.next;
    const Extents e(&a, parity);
    if (a.component_class == COMPONENT_ORDINARY && e.along > long_extent && 2 * e.across < e.along) {
      RecordPool *pieces = nullptr;
      if (layout_analyse_subrect(context, colour, parity, long_extent, long_extent / 2, cleaned->rows,
                                 cleaned->stride, cleaned->height, a.left, a.right, a.top, a.bottom, &pieces) != 0) {
        return layout_error(PASS_ERR_SUBRECT);
      }
      if (pieces != nullptr && pool_count(pieces) > 0 &&
          pool_count(pieces) + pool_count(components) - 1 <= COMPONENT_STORE_LIMIT) {
        pool_unlink(components, c);
        if (components_insert_list(components, pieces) != 0) {
          pool_free(pieces);
          return layout_error(PASS_ERR_INSERT);
        }
      }
      if (pieces != nullptr) pool_free(pieces);
    }
    c = next;
  }
  // Rule pieces follow a letter they touch: first from the letters down the store, then from
  // the pieces still without one (note 4).
  for (int l = pool_first(components); l >= 0; l = pool_next(components, l)) {
    const AreaComponent *letter = comp(components, l);
    if (letter->component_class != COMPONENT_UNDERLINED) continue;
    for (int k = pool_next(components, l); k >= 0; k = pool_next(components, k)) {
      AreaComponent *x = comp(components, k);
      if (x->bottom < letter->top) break;
      if (x->component_class == COMPONENT_ATTACHED && gap(x->left, x->right, letter->left, letter->right) == 0) {
        x->attached_to = static_cast<int16_t>(l);
      }
    }
  }
  for (int r = pool_first(components); r >= 0; r = pool_next(components, r)) {
    AreaComponent *piece = comp(components, r);
    if (piece->component_class != COMPONENT_ATTACHED || piece->attached_to >= 0) continue;
    for (int k = pool_next(components, r); k >= 0; k = pool_next(components, k)) {
      const AreaComponent *x = comp(components, k);
      if (x->bottom < piece->top) break;
      if (x->component_class == COMPONENT_UNDERLINED && gap(x->left, x->right, piece->left, piece->right) == 0) {
        piece->attached_to = static_cast<int16_t>(k);
        break;
      }
    }
    if (piece->attached_to < 0) piece->component_class = COMPONENT_NOISE;
  }
  return 0;
}

}  // extern "C"
