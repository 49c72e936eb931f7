/*
 * zone_segment.cpp: text lines and cells of one zone of the page being recognised.
 *
 *   zone_segment, zone_merge_blocks, zone_segment_alt, zone_free_contents
 *
 * Notes
 *  1. A zone is analysed like a page (area_analyse inside its outline), but it stays one block:
 *     all blocks found are merged, so that its lines come out in one top-to-bottom chain. A zone
 *     the host declared a table becomes a table node holding the merged block, which the cell
 *     builder turns into cells or dissolves back into text.
 *  2. The structure is built in the straightened frame and moved back into page coordinates with
 *     the shear of the analysis (the page's height and stride, page_analysis.cpp note 2), clamped
 *     to the zone's box.
 *  3. The zone record is written only at the end, so a failure leaves the zone without lines.
 */
#include "engine/layout/zone_segment.h"

#include <algorithm>

#include "engine/layout/analysis_passes.h"
#include "engine/layout/area_components.h"
#include "engine/layout/layout_errors.h"
#include "engine/layout/layout_records.h"
#include "engine/layout/layout_util.h"
#include "engine/layout/line_structure.h"
#include "engine/layout/page_analysis.h"
#include "engine/layout/pitch.h"
#include "engine/layout/run_params.h"
#include "imaging/shear.h"
#include "imaging/structure_views.h"

using layout_internal::clamp16;
using layout_internal::pool32_free;
using layout_internal::pool_free;
using layout_internal::rec;

// The straightening code of the imaging library reads these records through private views of
// their layout; the two must agree field for field.
static_assert(sizeof(imaging_views::ComponentView) == sizeof(AreaComponent) &&
                  offsetof(imaging_views::ComponentView, next_member) == offsetof(AreaComponent, next_member) &&
                  offsetof(imaging_views::ComponentView, component_class) == offsetof(AreaComponent, component_class),
              "component view");
static_assert(sizeof(imaging_views::BlockView) == sizeof(LayoutComponent) &&
                  offsetof(imaging_views::BlockView, first_member) == offsetof(LayoutComponent, first_member) &&
                  offsetof(imaging_views::BlockView, next_sibling) == offsetof(LayoutComponent, next_sibling) &&
                  offsetof(imaging_views::BlockView, type) == offsetof(LayoutComponent, type),
              "block view");
static_assert(sizeof(imaging_views::CellView) == sizeof(LayoutBlock) &&
                  offsetof(imaging_views::CellView, first_line) == offsetof(LayoutBlock, first_line) &&
                  offsetof(imaging_views::CellView, next_cell) == offsetof(LayoutBlock, next_cell),
              "cell view");
static_assert(sizeof(imaging_views::LineView) == sizeof(TextLine) &&
                  offsetof(imaging_views::LineView, first_member) == offsetof(TextLine, first_member) &&
                  offsetof(imaging_views::LineView, next_line) == offsetof(TextLine, next_line) &&
                  offsetof(imaging_views::LineView, core_top) == offsetof(TextLine, core_top),
              "line view");

namespace {

struct SegmentPools {
  RecordPool *blocks = nullptr;
  RecordPool *components = nullptr;
  RecordPool *horizontal_rules = nullptr;
  RecordPool *vertical_rules = nullptr;
  ~SegmentPools() {
    for (RecordPool *p : {blocks, components, horizontal_rules, vertical_rules}) {
      if (p != nullptr) pool_free(p);
    }
  }
  void drop_rules() {
    if (horizontal_rules != nullptr) pool_free(horizontal_rules);
    if (vertical_rules != nullptr) pool_free(vertical_rules);
    horizontal_rules = vertical_rules = nullptr;
  }
};

void release_lines(RecordPool *lines, RecordPool *components, int first) {
  int guard = pool_high_water(lines);
  for (int l = first; l >= 0 && guard-- > 0;) {
    const TextLine *line = rec<TextLine>(lines, l);
    const int next = line->next_line;
    if (components != nullptr) {
      int g = pool_high_water(components);
      for (int m = line->first_member; m >= 0 && g-- > 0;) {
        const int nm = rec<AreaComponent>(components, m)->next_member;
        pool_unlink(components, m);
        m = nm;
      }
    }
    pool_unlink(lines, l);
    l = next;
  }
}

}  // namespace

extern "C" {

int zone_merge_blocks(RecordPool *blocks, RecordPool *components) {
  if (blocks == nullptr || components == nullptr) return -1;
  if (pool_count(blocks) == 0) return 0;
  int left = 32767, right = -32768, top = 32767, bottom = -32768;
  for (int b = pool_first(blocks); b >= 0;) {
    LayoutComponent *blk = rec<LayoutComponent>(blocks, b);
    const int next = blk->next;
    left = std::min<int>(left, blk->left);
    right = std::max<int>(right, blk->right);
    top = std::min<int>(top, blk->top);
    bottom = std::max<int>(bottom, blk->bottom);
    if ((blk->type & BLOCK_TABLE) && blk->parent == -1) {
      pool_unlink(blocks, b);
    } else {
      blk->parent = -1;
      blk->next_sibling = -1;
    }
    b = next;
  }
  const int first = pool_first(blocks);
  if (first < 0) return -1;
  for (int b = pool_next(blocks, first); b >= 0;) {
    LayoutComponent *a = rec<LayoutComponent>(blocks, first);
    const LayoutComponent *o = rec<LayoutComponent>(blocks, b);
    const int next = o->next;
    int guard = pool_high_water(components);
    for (int m = o->first_member; m >= 0 && guard-- > 0; m = rec<AreaComponent>(components, m)->next_member) {
      rec<AreaComponent>(components, m)->owner = static_cast<int16_t>(first);
    }
    if (o->first_member >= 0) {
      if (a->last_member >= 0 && a->member_count > 0) {
        rec<AreaComponent>(components, a->last_member)->next_member = o->first_member;
      } else {
        a->first_member = o->first_member;
      }
      a->last_member = o->last_member;
    }
    a->member_count = clamp16(static_cast<long>(a->member_count) + o->member_count);
    a->sum_runs += o->sum_runs;
    a->sum_splits += o->sum_splits;
    a->sum_pixels += o->sum_pixels;
    a->sum_perimeters += o->sum_perimeters;
    a->type = static_cast<int16_t>(a->type & o->type);
    pool_unlink(blocks, b);
    b = next;
  }
  LayoutComponent *a = rec<LayoutComponent>(blocks, first);
  a->left = clamp16(left);
  a->right = clamp16(right);
  a->top = clamp16(top);
  a->bottom = clamp16(bottom);
  return 0;
}

int zone_segment(const AnalysisContext *context, int dense, const ImageRecord *page, const ImageRecord *cleaned,
                 ZoneRecord *zone, const RecordPool *edges, RecordPool *cells, RecordPool *lines,
                 RecordPool **out_components) {
  if (out_components != nullptr) *out_components = nullptr;
  if (context == nullptr || context->ops == nullptr || context->settings == nullptr || page == nullptr ||
      cleaned == nullptr || zone == nullptr || edges == nullptr || cells == nullptr || lines == nullptr ||
      out_components == nullptr) {
    return -1;
  }
  // 1. Area analysis of the zone: a dense zone is white print on black.
  const int colour = dense != 0 ? 1 : 0;
  SegmentPools p;
  int slope = 0, orientation = 0, char_height = 0;
  if (area_analyse(context, colour, colour, page, cleaned, zone, edges, &slope, &orientation, &char_height, &p.blocks,
                   &p.components, &p.horizontal_rules, &p.vertical_rules, nullptr, nullptr, nullptr) != 0) {
    return layout_error(LAYOUT_ERR_AREA);
  }
  // 2. Nothing found.
  if (pool_count(p.blocks) == 0 || pool_count(p.components) == 0) return 0;
  // 3. One block.
  if (zone_merge_blocks(p.blocks, p.components) != 0) return layout_error(LAYOUT_ERR_MERGE_ZONE);
  const int merged = pool_first(p.blocks);
  rec<LayoutComponent>(p.blocks, merged)->size = clamp16(char_height);
  // 4. A table zone becomes a table node holding the block; a text zone a plain text block.
  if (zone->kind == ZONE_TABLE) {
    const int node = pool_take(p.blocks, POOL_APPEND);
    if (node < 0) return layout_error(LAYOUT_ERR_RECORD);
    LayoutComponent *m = rec<LayoutComponent>(p.blocks, merged);
    m->type = static_cast<int16_t>(m->type | BLOCK_TABLE | BLOCK_COMPOUND);
    m->parent = static_cast<int16_t>(node);
    m->next_sibling = -1;
    LayoutComponent *n = rec<LayoutComponent>(p.blocks, node);
    const int16_t np = n->prev, nn = n->next;
    *n = LayoutComponent{};
    n->prev = np;
    n->next = nn;
    n->left = m->left;
    n->right = m->right;
    n->top = m->top;
    n->bottom = m->bottom;
    n->size = m->size;
    n->type = m->type;
    n->vertical = 0;
    n->first_member = n->last_member = static_cast<int16_t>(merged);
    n->member_count = 1;
    n->parent = n->next_sibling = -1;
    n->sum_runs = 32767;
    for (RecordPool *rules : {p.horizontal_rules, p.vertical_rules}) {
      if (rules == nullptr) continue;
      for (int r = pool_first(rules); r >= 0; r = pool_next(rules, r)) {
        rec<RuleLine>(rules, r)->frame = static_cast<int16_t>(node);
      }
    }
  } else {
    LayoutComponent *m = rec<LayoutComponent>(p.blocks, merged);
    if (m->type & BLOCK_TABLE) m->type = BLOCK_TEXT;
  }
  // 5. Cells and lines.
  if (layout_build_structure(context, char_height, p.blocks, cells, lines, p.components, p.horizontal_rules,
                             p.vertical_rules) != 0) {
    return layout_error(LAYOUT_ERR_STRUCTURE);
  }
  // 6. Nothing left.
  p.drop_rules();
  if (pool_count(p.blocks) == 0) return 0;
  // 7. Back into page coordinates (note 2).
  int frame_height = 0, frame_stride = 0;
  analysis_frame(page, orientation, &frame_height, &frame_stride);
  const Box16 clamp{zone->left, zone->right, zone->top, zone->bottom};
  blocks_deskew(slope, frame_height, frame_stride, &clamp, p.blocks, lines, p.components);
  lines_deskew(slope, frame_height, frame_stride, &clamp, p.blocks, lines, p.components, cells);
  lines_move_back(slope, frame_height, frame_stride, &clamp, p.blocks, cells, lines, p.components);
  // 8. The zone takes the first block's lines or cells (note 3).
  const LayoutComponent *first = rec<LayoutComponent>(p.blocks, pool_first(p.blocks));
  if (first->type & BLOCK_TABLE) {
    zone->kind = ZONE_TABLE;
  } else {
    zone->kind = ZONE_TEXT;
    if (first->type & BLOCK_RULED) zone->inverse = 1;
  }
  zone->skew = clamp16(slope);
  zone->first_line = first->first_member;
  zone->line_count = first->member_count;
  *out_components = p.components;
  p.components = nullptr;
  return 0;
}

int zone_segment_alt(const AnalysisContext *context, int framed, const ImageRecord *page, const ImageRecord *cleaned,
                     ZoneRecord *zone, const RecordPool *edges, RecordPool *lines, RecordPool **out_components) {
  if (out_components != nullptr) *out_components = nullptr;
  if (context == nullptr || context->ops == nullptr || context->settings == nullptr || page == nullptr ||
      cleaned == nullptr || zone == nullptr || edges == nullptr || lines == nullptr || out_components == nullptr) {
    return -1;
  }
  // 1. The zone's components.
  RecordPool *components = zone_components(context, 0, 0, page, zone, edges, nullptr, nullptr);
  if (components == nullptr) return layout_error(LAYOUT_ERR_COMPONENTS);
  // 2. Close boxes merge for broken print and on the Asian path.
  if (layout_font_type(context) == 1) layout_merge_close_boxes(components, 4, 4);
  if (context->settings->asian_path == 1) {
    layout_merge_close_boxes(components, 2, 1);
    layout_merge_close_boxes(components, 2, 1);
  }
  // 3. Nothing found.
  if (pool_count(components) == 0) {
    *out_components = components;
    return 0;
  }
  // 4. Long components split at their rule.
  if (layout_split_underlined(context, 0, 0, cleaned, components) != 0) {
    pool_free(components);
    return layout_error(LAYOUT_ERR_SPLIT_LONG);
  }
  // 5. The one line.
  const int line = pool_take(lines, POOL_APPEND);
  if (line < 0) {
    pool_free(components);
    return layout_error(LAYOUT_ERR_RECORD);
  }
  TextLine *l = rec<TextLine>(lines, line);
  const int16_t lp = l->prev, ln = l->next;
  *l = TextLine{};
  l->prev = lp;
  l->next = ln;
  l->block = 0;
  l->framed = static_cast<uint8_t>(framed != 0);
  l->first_member = l->last_member = -1;
  l->prev_line = l->next_line = -1;
  zone->first_line = static_cast<int16_t>(line);
  zone->line_count = 1;
  // 6. Every component but the rule pieces, by left.
  for (int c = pool_first(components); c >= 0;) {
    const int next = pool_next(components, c);
    if (rec<AreaComponent>(components, c)->component_class == COMPONENT_RULE_PIECE) {
      pool_unlink(components, c);
    } else {
      line_insert_member(lines, components, line, c);
    }
    c = next;
  }
  // 7. Pitch.
  if (line_check_pitch(context, lines, line, components) != 0) {
    pool_free(components);
    return -1;
  }
  *out_components = components;
  return 0;
}

int zone_free_contents(RecordPool *blocks, int block, RecordPool *cells, RecordPool *lines, RecordPool *components) {
  if (blocks == nullptr || block < 0 || lines == nullptr) return 0;
  const LayoutComponent *b = rec<LayoutComponent>(blocks, block);
  if (b->type & BLOCK_TABLE) {
    if (cells != nullptr) {
      int guard = pool_high_water(cells);
      for (int c = b->first_member; c >= 0 && guard-- > 0;) {
        const LayoutBlock *cell = rec<LayoutBlock>(cells, c);
        const int next = cell->next_cell;
        release_lines(lines, components, cell->first_line);
        pool_unlink(cells, c);
        c = next;
      }
    }
  } else {
    release_lines(lines, components, b->first_member);
  }
  pool_unlink(blocks, block);
  return 0;
}

}  // extern "C"
