/*
 * rule_pieces.cpp: rule pieces and attached marks in the text lines of a zone.
 *
 *   line_split_rule_members, area_fill_column_gaps   (engine/interface/pipeline_steps.h)
 *
 * Notes
 *  1. Rule pieces. A member much wider than the line is tall that lies under or over other
 *     members of the line (their summed overlap covers more than half of it) is an underline,
 *     strike line or rule that touched the text. Its rectangle is analysed again
 *     (layout_analyse_subrect): when the rule runs through it, the letters it joined and the rule
 *     pieces touching them become members of their own and the member itself a rule piece. A
 *     flat member (over 32 wide, at most 8 high) that was not split so, under or over enough of the
 *     line, is a rule piece as it stands (an underline that touches no letter is not split).
 *  2. Rule pieces leave the line; the members they touch are marked as underlined text, except
 *     beside the lower edge of ink that goes on above the piece (note 5).
 *  3. Lines and their members are kept with the rows of the straightened zone; a member entering
 *     or leaving a line is moved by the zone's slope at its middle column for the line's
 *     bookkeeping (line_insert_member widens the line's box by it) and moved back afterwards.
 *  4. Column gaps of an attached mark (area_fill_column_gaps). A mark's rows are drawn again from
 *     what crosses them: with the band cleared, the ink next to it outside is followed across the
 *     band along columns, rising and falling diagonals (gaps shorter than the band closed), and
 *     only the mark's pixels on those paths stay. An accent alone above a letter disappears; a
 *     stroke through an underline keeps its pixels.
 *  5. Edges of what lies above the zone. A zone's top may cut into a picture or a solid box just
 *     above its first line (zones found on the reduced page reach a few rows past their print);
 *     the rows of the picture inside the zone are then a flat member over the line, which leaves
 *     it as a rule piece would. An underline or a rule over print has paper above it; a piece
 *     whose row above is ink over 3/4 of its width or more is the cut-off edge of that ink, and
 *     marks no member of the line as underlined.
 */
#include <algorithm>
#include <cstring>

#include "engine/interface/pipeline_steps.h"
#include "engine/layout/inverse_areas.h"
#include "engine/layout/layout_errors.h"
#include "engine/layout/layout_records.h"
#include "engine/layout/line_structure.h"
#include "engine/layout/pass_codes.h"
#include "engine/layout/pass_util.h"
#include "imaging/run_filters.h"
#include "imaging/shear.h"

using layout_internal::comp;
using layout_internal::gap;
using layout_internal::pool_free;
using layout_internal::rec;
using layout_internal::WorkArray;

namespace {

struct LineWork {
  const AnalysisContext *context;
  const unsigned char *rows;
  int stride;
  int slope;
  RecordPool *lines;
  RecordPool *members;
  int line;

  TextLine *text_line() const { return rec<TextLine>(lines, line); }

  // Inserts (or removes) a member with its rows moved by the slope at its middle (note 3).
  void insert(int m) {
    AreaComponent *c = comp(members, m);
    const int off = mul_div512(slope, (c->left + c->right) / 2);
    c->top = layout_internal::clamp16(c->top + off);
    c->bottom = layout_internal::clamp16(c->bottom + off);
    line_insert_member(lines, members, line, m);
    c = comp(members, m);
    c->top = layout_internal::clamp16(c->top - off);
    c->bottom = layout_internal::clamp16(c->bottom - off);
  }
  void remove(int previous, int m) {
    AreaComponent *c = comp(members, m);
    const int off = mul_div512(slope, (c->left + c->right) / 2);
    c->top = layout_internal::clamp16(c->top + off);
    c->bottom = layout_internal::clamp16(c->bottom + off);
    line_remove_member(lines, members, line, previous, m);
  }

  // Step 1 of note 1; answers -1 after a report.
  int find_rule_pieces();
  // Member mi becomes a rule piece; the letters and rule pieces found in its rectangle join the
  // line. -1 when a member record cannot be taken (unreported).
  int take_pieces(int mi, const RecordPool *found);
  // Note 5: whether the page's row just above the piece is ink over 3/4 of its columns.
  bool under_ink(const AreaComponent &piece) const;
  // Note 2.
  void take_out_rule_pieces();
};

bool LineWork::under_ink(const AreaComponent &piece) const {
  const int left = std::max<int>(piece.left, 0), right = std::min<int>(piece.right, 8 * stride);
  if (piece.top <= 0 || right <= left) return false;
  const unsigned char *row = rows + static_cast<size_t>(piece.top - 1) * stride;
  const unsigned ink_bit = piece.colour == 0 ? 1u : 0u;
  int ink = 0;
  for (int x = left; x < right; ++x) ink += ((row[x / 8] >> (7 - x % 8)) & 1u) == ink_bit ? 1 : 0;
  return 4 * ink >= 3 * (right - left);
}

int LineWork::take_pieces(int mi, const RecordPool *found) {
  comp(members, mi)->component_class = COMPONENT_RULE_PIECE;
  for (int p = pool_first(found); p >= 0; p = pool_next(found, p)) {
    const AreaComponent piece = *comp(found, p);
    if (piece.component_class == COMPONENT_RULE_PIECE) continue;
    const int n = pool_take(members, POOL_APPEND);
    if (n < 0) return -1;
    AreaComponent *d = comp(members, n);
    const int16_t prev = d->prev, next = d->next;
    *d = piece;
    d->prev = prev;
    d->next = next;
    d->shared_count = 0;
    d->owner = -1;
    d->next_member = -1;
    insert(n);
  }
  return 0;
}

int LineWork::find_rule_pieces() {
  const MemCallbacks *ops = context->ops;
  WorkArray<int16_t> initial(ops);
  int guard = pool_high_water(members);
  for (int m = text_line()->first_member; m >= 0 && guard-- > 0; m = comp(members, m)->next_member) {
    if (!initial.push(static_cast<int16_t>(m))) return layout_error(LAYOUT_ERR_MEMORY);
  }
  for (int16_t mi : initial) {
    const AreaComponent m = *comp(members, mi);
    if (m.component_class != COMPONENT_ORDINARY) continue;
    const int w = m.right - m.left, h = m.bottom - m.top;
    // The members overlapping it across: their summed overlap, highest top, lowest bottom.
    int64_t overlap = 0;
    int top = 32767, bottom = -32768;
    int walk = pool_high_water(members);
    for (int k = text_line()->first_member; k >= 0 && walk-- > 0; k = comp(members, k)->next_member) {
      const AreaComponent *o = comp(members, k);
      if (o->left > m.right) break;
      if (k == mi) continue;
      const int common = std::min(o->right, m.right) - std::max(o->left, m.left);
      if (common <= 0) continue;
      overlap += common;
      top = std::min<int>(top, o->top);
      bottom = std::max<int>(bottom, o->bottom);
    }
    bool split = false;
    if (w > 64 && w > 2 * text_line()->typical_height) {
      int v = top - m.bottom;
      if (v < 0) v = m.top < bottom ? 0 : m.top - bottom;
      if (w < 2 * overlap && (v == 0 || 4 * h < bottom - top)) {
        RecordPool *found = nullptr;
        if (layout_analyse_subrect(context, m.colour, 0, 64, 64, rows, stride, m.bottom, m.left, m.right, m.top,
                                   m.bottom, &found) != 0) {
          return layout_error(PASS_ERR_SUBRECT);
        }
        if (found != nullptr && pool_count(found) > 0) {
          split = true;
          if (take_pieces(mi, found) != 0) {
            pool_free(found);
            return layout_error(LAYOUT_ERR_RECORD);
          }
        }
        if (found != nullptr) pool_free(found);
      }
    }
    // Note 1: a flat piece under or over enough of the line, as it stands.
    if (!split && w > 32 && h <= 8 && overlap > 0 && 2 * w < 3 * overlap && 4 * h < bottom - top) {
      comp(members, mi)->component_class = COMPONENT_RULE_PIECE;
    }
  }
  return 0;
}

void LineWork::take_out_rule_pieces() {
  for (bool again = true; again;) {
    again = false;
    int previous = -1;
    int guard = pool_high_water(members);
    for (int r = text_line()->first_member; r >= 0 && guard-- > 0; previous = r, r = comp(members, r)->next_member) {
      const AreaComponent piece = *comp(members, r);
      if (piece.component_class != COMPONENT_RULE_PIECE) continue;
      int walk = under_ink(piece) ? 0 : pool_high_water(members);  // note 5: it marks nothing
      for (int k = text_line()->first_member; k >= 0 && walk-- > 0; k = comp(members, k)->next_member) {
        AreaComponent *o = comp(members, k);
        if (o->left > piece.right) break;
        if (k != r && o->component_class == COMPONENT_ORDINARY && gap(o->left, o->right, piece.left, piece.right) == 0) {
          o->component_class = COMPONENT_UNDERLINED;
        }
      }
      remove(previous, r);
      pool_unlink(members, r);
      again = true;
      break;
    }
  }
}

}  // namespace

extern "C" {

int line_split_rule_members(AnalysisContext *context, unsigned char *page_rows, int stride, ZoneRecord *zone,
                            RecordPool *cells, RecordPool *lines, RecordPool *members) {
  if (context == nullptr || context->ops == nullptr || context->settings == nullptr || page_rows == nullptr ||
      stride <= 0 || zone == nullptr || lines == nullptr || members == nullptr ||
      (zone->kind == ZONE_TABLE && cells == nullptr)) {
    return -1;
  }
  LineWork work{context, page_rows, stride, zone->skew, lines, members, -1};
  auto chain = [&](int first) {
    int guard = pool_high_water(lines);
    for (int l = first; l >= 0 && guard-- > 0; l = rec<TextLine>(lines, l)->next_line) {
      work.line = l;
      if (work.find_rule_pieces() != 0) return -1;
      work.take_out_rule_pieces();
    }
    return 0;
  };
  if (zone->kind != ZONE_TABLE) return chain(zone->first_line);
  int guard = pool_high_water(cells);
  for (int c = zone->first_line; c >= 0 && guard-- > 0; c = rec<LayoutBlock>(cells, c)->next_cell) {
    if (chain(rec<LayoutBlock>(cells, c)->first_line) != 0) return -1;
  }
  return 0;
}

int area_fill_column_gaps(const MemCallbacks *ops, unsigned char *image, int stride, int rows, int x0, int x1,
                          int y0, int y1) {
  if (ops == nullptr || image == nullptr || stride <= 0 || rows < 0) return -1;
  x0 = std::max(x0, 0);
  x1 = std::min(x1, 8 * stride);
  y0 = std::max(y0, 0);
  y1 = std::min(y1, rows);
  if (x1 <= x0 || y1 <= y0) return 0;
  const int h = y1 - y0;
  const int c0 = x0 / 8, columns = (x1 + 7) / 8 - c0;
  const int es = (columns + 3) / 4 * 4;
  const size_t bytes = static_cast<size_t>(rows) * es;
  // 1. The byte columns of every row, twice.
  WorkArray<unsigned char> work(ops);
  if (!work.resize(2 * bytes)) return layout_error(LAYOUT_ERR_MEMORY);
  unsigned char *f = work.begin();
  unsigned char *e = f + bytes;
  for (int y = 0; y < rows; ++y) std::memcpy(f + static_cast<size_t>(y) * es, image + static_cast<size_t>(y) * stride + c0, columns);
  // 2. and 3. Three passes across the band (note 4).
  const struct Pass {
    RunFilter across;
    int code;
  } passes[3] = {{smear_columns, LAYOUT_ERR_SMEAR_COLUMNS},
                 {smear_diagonal_rising, PASS_ERR_SMEAR_RISING},
                 {smear_diagonal_falling, PASS_ERR_SMEAR_FALLING}};
  const int width = 8 * columns;
  for (int pass = 0; pass < 3; ++pass) {
    std::memcpy(e, f, bytes);
    std::memset(e + static_cast<size_t>(y0) * es, 0, static_cast<size_t>(h) * es);
    if (smear_runs_horizontal(ops, 1, e, es, 0, width, 0, rows) != 0) return layout_error(PASS_ERR_DILATE_H);
    if (smear_runs_vertical(ops, 1, e, es, 0, width, 0, rows) != 0) return layout_error(PASS_ERR_DILATE_V);
    bitmap_and(e, f, rows, es);
    if (passes[pass].across(ops, h + 1, e, es, 0, width, 0, rows) != 0) return layout_error(passes[pass].code);
    for (int y = y0; y < y1; ++y) {
      unsigned char *dst = image + static_cast<size_t>(y) * stride + c0;
      const unsigned char *fe = f + static_cast<size_t>(y) * es;
      const unsigned char *ee = e + static_cast<size_t>(y) * es;
      for (int k = 0; k < columns; ++k) {
        const unsigned char kept = static_cast<unsigned char>(fe[k] & ee[k]);
        dst[k] = pass == 0 ? kept : static_cast<unsigned char>(dst[k] | kept);
      }
    }
  }
  return 0;
}

}  // extern "C"
