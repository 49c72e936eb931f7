/*
 * auto_zoning.cpp: automatic zoning of a page.
 *
 *   zones_from_page (engine/interface/pipeline_steps.h), zones_from_area,
 *   zones_refine_dense_graphics, zones_order_and_turn_back
 *   Single zones: zone_rotate_90, zone_rotate_180, zone_rotate_270, zone_remove_with_outline,
 *   zone_copy_outline
 *   Contents: zone_copy_contents, lines_copy_to_store, line_members_copy, zone_mean_member_height
 *
 * Notes
 *  1. The page is analysed as one area (a rectangle of two edges). Its blocks become text and
 *     table zones, its ruled blocks and picture regions graphic zones (picture_zones.h), all in a
 *     work store whose outlines go straight into the session's outline store. Dense graphic zones
 *     are analysed once more as white print on black; then the zones are numbered in reading
 *     order, turned back into the page's frame and copied into the session's zone store.
 *  2. Frames. With orientation k the analysis frame is the page turned k quarter turns (for odd k
 *     its width is the page's height). A zone goes back by the remaining quarter turns (k = 1:
 *     three, k = 2: a half turn, k = 3: one) and forward by k.
 *  3. The second analysis of a dense graphic zone runs on the zone turned back into the page's
 *     frame, with the page's orientation given and detection off, so that its sub-zones come out
 *     in the same frame as every other zone of the page.
 *  4. Right-to-left pages (other_script_path) are mirrored for the reading order, and pages of
 *     vertical writing (asian_path) turned a quarter; that turn or mirror is undone right after
 *     the numbering, before the zones are turned back by the orientation: a mirror does not
 *     commute with a quarter turn, so undoing it afterwards would leave the zones of a page found
 *     at orientation 1 or 3 upside down.
 *  5. A failure frees every work store and releases the outline edges the work zones put into the
 *     session's outline store, so the session's stores stay as they were.
 */
#include "engine/layout/auto_zoning.h"

#include <algorithm>

#include "engine/interface/pipeline_steps.h"
#include "engine/interface/zone_measure.h"
#include "engine/layout/layout_errors.h"
#include "engine/layout/layout_records.h"
#include "engine/layout/layout_util.h"
#include "engine/layout/page_analysis.h"
#include "engine/layout/picture_zones.h"
#include "engine/layout/reading_order.h"
#include "engine/layout/zone_outlines.h"
#include "engine/layout/zoning_codes.h"

using layout_internal::pool_free;
using layout_internal::rec;
using layout_internal::WorkArray;

namespace {

void free_pool(RecordPool *&pool) {
  if (pool != nullptr) pool_free(pool);
  pool = nullptr;
}

void free_image(const MemCallbacks *ops, ImageRecord *&img) {
  if (img != nullptr) handle_free(ops, img);
  img = nullptr;
}

// Releases every zone of a work store with its edges (note 5), then the store.
void drop_work_zones(RecordPool *&zones, RecordPool *edges) {
  if (zones == nullptr) return;
  if (edges != nullptr) zones_release_all(zones, edges, nullptr, nullptr, nullptr);
  free_pool(zones);
}

struct Frame {
  int height, width;
};

// The analysis frame of an orientation on a page of height x width (note 2).
Frame frame_of(int orientation, int height, int width) {
  return (orientation & 1) ? Frame{width, height} : Frame{height, width};
}

struct Box {
  int left, right, top, bottom;
};

// A page box in the frame of the orientation (the turn of page analysis).
Box turn_box(Box b, int orientation, int width, int height) {
  if (orientation == 1 || orientation == 3) b = Box{b.top, b.bottom, width - b.right, width - b.left};
  if (orientation == 2 || orientation == 3) {
    const int w2 = orientation == 3 ? height : width;
    const int h2 = orientation == 3 ? width : height;
    b = Box{w2 - b.right, w2 - b.left, h2 - b.bottom, h2 - b.top};
  }
  return b;
}

using StoreTurn = int (*)(const MemCallbacks *, RecordPool *, RecordPool *, int, int);

// One zone turned through a one-record store (the edges stay where they are).
int turn_one(const MemCallbacks *ops, RecordPool *zones, int n, RecordPool *edges, int height, int width,
             StoreTurn turn) {
  if (ops == nullptr || zones == nullptr || edges == nullptr || !pool_index_valid(zones, n)) return -1;
  RecordPool *one = pool_create(ops, 1, sizeof(ZoneRecord));
  if (one == nullptr) return -1;
  const int t = pool_take(one, POOL_APPEND);
  int r = -1;
  if (t >= 0) {
    ZoneRecord *copy = rec<ZoneRecord>(one, t);
    ZoneRecord *zone = rec<ZoneRecord>(zones, n);
    const int16_t cp = copy->prev, cn = copy->next;
    *copy = *zone;
    copy->prev = cp;
    copy->next = cn;
    r = turn(ops, one, edges, height, width);
    zone = rec<ZoneRecord>(zones, n);
    const int16_t zp = zone->prev, zn = zone->next;
    *zone = *rec<ZoneRecord>(one, t);
    zone->prev = zp;
    zone->next = zn;
  }
  pool_free(one);
  return r;
}

// Turns zone n back from the frame of the orientation into the page's frame, or forward again.
int turn_zone_back(const MemCallbacks *ops, RecordPool *zones, int n, RecordPool *edges, int orientation,
                   const ImageRecord *page) {
  const Frame fr = frame_of(orientation, page->height, page->width);
  switch (orientation) {
    case 1: return zone_rotate_270(ops, zones, n, edges, fr.height, fr.width);
    case 2: return zone_rotate_180(ops, zones, n, edges, fr.height, fr.width);
    case 3: return zone_rotate_90(ops, zones, n, edges, fr.height, fr.width);
    default: return 0;
  }
}

int turn_zone_forward(const MemCallbacks *ops, RecordPool *zones, int n, RecordPool *edges, int orientation,
                      const ImageRecord *page) {
  switch (orientation) {
    case 1: return zone_rotate_90(ops, zones, n, edges, page->height, page->width);
    case 2: return zone_rotate_180(ops, zones, n, edges, page->height, page->width);
    case 3: return zone_rotate_270(ops, zones, n, edges, page->height, page->width);
    default: return 0;
  }
}

bool zone_indexes(RecordPool *zones, WorkArray<int16_t> *out) {
  out->clear();
  int guard = pool_count(zones);
  for (int z = pool_first(zones); z >= 0 && guard-- > 0; z = pool_next(zones, z)) {
    if (!out->push(static_cast<int16_t>(z))) return false;
  }
  return true;
}

template <typename T>
T *take_record(RecordPool *pool, int *index) {
  const int n = pool_take(pool, POOL_APPEND);
  if (n < 0) return nullptr;
  T *r = rec<T>(pool, n);
  *index = n;
  return r;
}

// Analysis stores of one area, freed unless handed out.
struct AreaStores {
  const MemCallbacks *ops;
  RecordPool *edges;  // the outline store the work zones use
  RecordPool *blocks = nullptr, *cells = nullptr, *lines = nullptr, *components = nullptr, *pictures = nullptr;
  RecordPool *zones = nullptr, *copied = nullptr;
  ImageRecord *rule_image = nullptr, *reduced = nullptr;
  AreaStores(const MemCallbacks *o, RecordPool *e) : ops(o), edges(e) {}
  ~AreaStores() {
    drop_work_zones(zones, edges);
    drop_work_zones(copied, edges);
    for (RecordPool **p : {&blocks, &cells, &lines, &components, &pictures}) free_pool(*p);
    free_image(ops, rule_image);
    free_image(ops, reduced);
  }
};

// Temporary stores of the second analysis of one zone.
struct SubArea {
  RecordPool *zones = nullptr, *edges = nullptr, *cells = nullptr, *lines = nullptr, *members = nullptr;
  ~SubArea() {
    for (RecordPool **p : {&zones, &edges, &cells, &lines, &members}) free_pool(*p);
  }
};

}  // namespace

extern "C" {

int zone_rotate_90(const MemCallbacks *ops, RecordPool *zones, int n, RecordPool *edges, int height, int width) {
  return turn_one(ops, zones, n, edges, height, width, zones_rotate_90);
}
int zone_rotate_180(const MemCallbacks *ops, RecordPool *zones, int n, RecordPool *edges, int height, int width) {
  return turn_one(ops, zones, n, edges, height, width, zones_rotate_180);
}
int zone_rotate_270(const MemCallbacks *ops, RecordPool *zones, int n, RecordPool *edges, int height, int width) {
  return turn_one(ops, zones, n, edges, height, width, zones_rotate_270);
}

int zone_remove_with_outline(RecordPool *zones, int n, RecordPool *edges) {
  if (zones == nullptr || edges == nullptr) return -1;
  return zone_release(zones, n, edges, nullptr, nullptr, nullptr);
}

int zone_copy_outline(const MemCallbacks *ops, const ZoneRecord *from, const RecordPool *from_edges,
                      RecordPool *zones, int to, RecordPool *to_edges) {
  if (ops == nullptr || from == nullptr || from_edges == nullptr || zones == nullptr || to_edges == nullptr ||
      !pool_index_valid(zones, to)) {
    return -1;
  }
  int guard = pool_high_water(from_edges);
  for (int e = from->first_edge; e >= 0 && e < pool_high_water(from_edges) && guard-- > 0;) {
    const ZoneEdge edge = *rec<ZoneEdge>(from_edges, e);
    if (zone_add_edge(zones, to_edges, to, edge.y, edge.x_from, edge.x_to) != 0) {
      return layout_error(LAYOUT_ERR_RECORD);
    }
    e = edge.next_added;
  }
  if (zone_normalize_outline(ops, rec<ZoneRecord>(zones, to), to_edges) != 0) return layout_error(ZONING_ERR_OUTLINE);
  return 0;
}

int line_members_copy(int from_line, const RecordPool *from_lines, const RecordPool *from_members, int to_line,
                      RecordPool *lines, RecordPool *members) {
  if (from_lines == nullptr || lines == nullptr || members == nullptr || !pool_index_valid(from_lines, from_line) ||
      !pool_index_valid(lines, to_line)) {
    return -1;
  }
  int previous = -1;
  int16_t count = 0;
  rec<TextLine>(lines, to_line)->first_member = -1;
  rec<TextLine>(lines, to_line)->last_member = -1;
  if (from_members != nullptr) {
    int guard = pool_high_water(from_members);
    for (int m = rec<TextLine>(from_lines, from_line)->first_member;
         m >= 0 && m < pool_high_water(from_members) && guard-- > 0;) {
      const AreaComponent source = *rec<AreaComponent>(from_members, m);
      int n = -1;
      AreaComponent *copy = take_record<AreaComponent>(members, &n);
      if (copy == nullptr) return layout_error(LAYOUT_ERR_RECORD);
      const int16_t cp = copy->prev, cn = copy->next;
      *copy = source;
      copy->prev = cp;
      copy->next = cn;
      copy->owner = static_cast<int16_t>(to_line);
      copy->next_member = -1;
      if (previous >= 0) rec<AreaComponent>(members, previous)->next_member = static_cast<int16_t>(n);
      else rec<TextLine>(lines, to_line)->first_member = static_cast<int16_t>(n);
      rec<TextLine>(lines, to_line)->last_member = static_cast<int16_t>(n);
      previous = n;
      ++count;
      m = source.next_member;
    }
  }
  rec<TextLine>(lines, to_line)->member_count = count;
  return 0;
}

int lines_copy_to_store(int first, const RecordPool *from_lines, const RecordPool *from_members, int owner,
                        RecordPool *lines, RecordPool *members, int16_t *out_first, int16_t *out_count) {
  if (from_lines == nullptr || lines == nullptr || members == nullptr || out_first == nullptr ||
      out_count == nullptr) {
    return -1;
  }
  *out_first = -1;
  *out_count = 0;
  int previous = -1;
  int guard = pool_high_water(from_lines);
  for (int l = first; l >= 0 && l < pool_high_water(from_lines) && guard-- > 0;) {
    const TextLine source = *rec<TextLine>(from_lines, l);
    int n = -1;
    TextLine *copy = take_record<TextLine>(lines, &n);
    if (copy == nullptr) return layout_error(LAYOUT_ERR_RECORD);
    const int16_t cp = copy->prev, cn = copy->next;
    *copy = source;
    copy->prev = cp;
    copy->next = cn;
    copy->block = static_cast<int16_t>(owner);
    copy->prev_line = static_cast<int16_t>(previous);
    copy->next_line = -1;
    copy->framed = static_cast<uint8_t>(1 - (source.framed != 0 ? 1 : 0));
    if (previous >= 0) rec<TextLine>(lines, previous)->next_line = static_cast<int16_t>(n);
    else *out_first = static_cast<int16_t>(n);
    ++*out_count;
    previous = n;
    if (line_members_copy(l, from_lines, from_members, n, lines, members) != 0) {
      return layout_error(ZONING_ERR_MEMBER_COPY);
    }
    l = source.next_line;
  }
  return 0;
}

int zone_copy_contents(const ZoneRecord *from, const RecordPool *from_cells, const RecordPool *from_lines,
                       const RecordPool *from_members, int owner, RecordPool *cells, RecordPool *lines,
                       RecordPool *members, int16_t *first, int16_t *count) {
  if (from == nullptr || first == nullptr || count == nullptr) return -1;
  *first = -1;
  *count = 0;
  if (from->first_line < 0 || from_lines == nullptr) return 0;
  if (from->kind == ZONE_TEXT || from->kind == ZONE_KIND_PICTURE_BLOCK) {
    return lines_copy_to_store(from->first_line, from_lines, from_members, owner, lines, members, first, count);
  }
  if (from->kind != ZONE_TABLE || from_cells == nullptr) return 0;
  if (cells == nullptr) return -1;
  int previous = -1;
  int guard = pool_high_water(from_cells);
  for (int c = from->first_line; c >= 0 && c < pool_high_water(from_cells) && guard-- > 0;) {
    const LayoutBlock source = *rec<LayoutBlock>(from_cells, c);
    int n = -1;
    LayoutBlock *copy = take_record<LayoutBlock>(cells, &n);
    if (copy == nullptr) return layout_error(LAYOUT_ERR_RECORD);
    const int16_t cp = copy->prev, cn = copy->next;
    *copy = source;
    copy->prev = cp;
    copy->next = cn;
    copy->table = static_cast<int16_t>(owner);
    copy->next_cell = -1;
    if (previous >= 0) rec<LayoutBlock>(cells, previous)->next_cell = static_cast<int16_t>(n);
    else *first = static_cast<int16_t>(n);
    ++*count;
    previous = n;
    int16_t line_first = -1, line_count = 0;
    if (lines_copy_to_store(source.first_line, from_lines, from_members, n, lines, members, &line_first,
                            &line_count) != 0) {
      return -1;
    }
    LayoutBlock *cell = rec<LayoutBlock>(cells, n);
    cell->first_line = line_first;
    cell->line_count = line_count;
    int last = line_first;
    for (int l = line_first, g = line_count; l >= 0 && g-- > 0; l = rec<TextLine>(lines, l)->next_line) last = l;
    cell->last_line = static_cast<int16_t>(last);
    c = source.next_cell;
  }
  return 0;
}

int zone_mean_member_height(const ZoneRecord *zone, const RecordPool *cells, const RecordPool *lines,
                            const RecordPool *members) {
  if (zone == nullptr || (zone->kind != ZONE_TEXT && zone->kind != ZONE_TABLE)) return -1;
  if (lines == nullptr || members == nullptr) return 0;
  long sum = 0, count = 0;
  auto line_chain = [&](int first) {
    int guard = pool_high_water(lines);
    for (int l = first; l >= 0 && l < pool_high_water(lines) && guard-- > 0; l = rec<TextLine>(lines, l)->next_line) {
      int g = pool_high_water(members);
      for (int m = rec<TextLine>(lines, l)->first_member; m >= 0 && m < pool_high_water(members) && g-- > 0;
           m = rec<AreaComponent>(members, m)->next_member) {
        const AreaComponent *c = rec<AreaComponent>(members, m);
        sum += c->bottom - c->top;
        ++count;
      }
    }
  };
  if (zone->kind == ZONE_TEXT) {
    line_chain(zone->first_line);
  } else if (cells != nullptr) {
    int guard = pool_high_water(cells);
    for (int c = zone->first_line; c >= 0 && c < pool_high_water(cells) && guard-- > 0;
         c = rec<LayoutBlock>(cells, c)->next_cell) {
      line_chain(rec<LayoutBlock>(cells, c)->first_line);
    }
  }
  return count > 0 ? static_cast<int>(sum / count) : 0;
}

int zones_from_area(const AnalysisContext *context, int colour, const ImageRecord *page, const ImageRecord *cleaned,
                    const ZoneRecord *zone, const RecordPool *zone_edges, RecordPool **out_zones, RecordPool *edges,
                    RecordPool **out_cells, RecordPool **out_lines, RecordPool **out_members, int *out_skew,
                    int *out_orientation) {
  if (out_zones != nullptr) *out_zones = nullptr;
  if (context == nullptr || context->ops == nullptr || context->settings == nullptr || page == nullptr ||
      cleaned == nullptr || zone == nullptr || zone_edges == nullptr || out_zones == nullptr || edges == nullptr ||
      out_cells == nullptr || out_lines == nullptr || out_members == nullptr || out_skew == nullptr ||
      out_orientation == nullptr) {
    return -1;
  }
  const MemCallbacks *ops = context->ops;
  AreaStores s(ops, edges);
  int skew = 0, orientation = 0;
  // 1. Page analysis of the area.
  if (page_analyse(context, colour, page, cleaned, zone, zone_edges, &skew, &orientation, &s.blocks, &s.cells,
                   &s.lines, &s.components, &s.rule_image, &s.pictures, &s.reduced) != 0) {
    return layout_error(LAYOUT_ERR_ZONE);
  }
  // 2. and 3. The blocks as zones, in the frame of the orientation found.
  s.zones = pool_create(ops, ZONE_STORE_GROWTH, sizeof(ZoneRecord));
  if (s.zones == nullptr) return layout_error(LAYOUT_ERR_POOL);
  const Box area = turn_box(Box{zone->left, zone->right, zone->top, zone->bottom}, orientation, page->width,
                            page->height);
  if (zones_from_blocks(context, page, orientation, area.left, area.right, area.top, area.bottom, s.blocks, s.cells,
                        s.lines, s.components, s.zones, edges, colour, skew) < 0) {
    return layout_error(ZONING_ERR_BLOCKS_TO_ZONES);
  }
  // 4. Picture blocks, outlined on the rule image.
  if (s.rule_image != nullptr &&
      zones_collect_picture_blocks(context, colour, PICTURE_PASS_BLOCKS, s.rule_image, s.blocks, s.zones, edges,
                                   s.lines, s.components, s.cells) != 0) {
    return layout_error(ZONING_ERR_PICTURE_BLOCKS);
  }
  free_image(ops, s.rule_image);
  free_pool(s.blocks);
  // 5. and 6. Picture regions of the reduced image; pruning and merging.
  if (s.reduced != nullptr &&
      zones_outline_pictures(context, colour, PICTURE_PASS_REGIONS, s.reduced, s.pictures, s.zones, edges) != 0) {
    return layout_error(ZONING_ERR_PICTURE_OUTLINES);
  }
  if (zones_merge_pictures(context, area.left, area.right, area.top, area.bottom, s.zones, edges, s.lines,
                           s.components, s.cells) != 0) {
    return layout_error(ZONING_ERR_PICTURE_MERGE);
  }
  // 7. The zones in order into a second store, linked with their cells and lines.
  s.copied = pool_create(ops, ZONE_STORE_GROWTH, sizeof(ZoneRecord));
  if (s.copied == nullptr) return layout_error(LAYOUT_ERR_POOL);
  if (zones_copy_links(s.zones, s.copied, edges, s.cells, s.lines) != 0) return -1;
  free_pool(s.zones);  // its edges now belong to the copies
  *out_zones = s.copied;
  s.copied = nullptr;
  *out_cells = s.cells;
  *out_lines = s.lines;
  *out_members = s.components;
  s.cells = s.lines = s.components = nullptr;
  *out_skew = skew;
  *out_orientation = orientation;
  return 0;
}

int zones_refine_dense_graphics(const AnalysisContext *context, int orientation, const ImageRecord *page,
                                RecordPool *zones, RecordPool *edges, RecordPool *cells, RecordPool *lines,
                                RecordPool *members) {
  if (context == nullptr || context->ops == nullptr || context->settings == nullptr || page == nullptr ||
      zones == nullptr || edges == nullptr || orientation < 0 || orientation > 3) {
    return -1;
  }
  const MemCallbacks *ops = context->ops;
  // The second analysis reads the zone in the page's frame with the page's orientation (note 3).
  AnalysisSettings settings = *context->settings;
  settings.detect_orientation = 0;
  settings.orientation = static_cast<int16_t>(orientation);
  const AnalysisContext sub_context{ops, context->params, &settings};
  const int max_char = context->settings->max_char_size;
  WorkArray<int16_t> list(ops);
  if (!zone_indexes(zones, &list)) return layout_error(ZONING_ERR_BLOCK_WORK);
  for (int16_t z : list) {
    ZoneRecord *zr = rec<ZoneRecord>(zones, z);
    // 1. Graphic zones larger than a character.
    if (zr->kind != ZONE_GRAPHIC || zr->bottom - zr->top <= max_char || zr->right - zr->left <= max_char) continue;
    // 2. and 3. In the page's frame, measured.
    if (turn_zone_back(ops, zones, z, edges, orientation, page) != 0) return layout_error(ZONING_ERR_TURN);
    int32_t span = 0, black = 0;
    int framed = 0;
    if (zone_measure(ops, page->rows, page->stride, page->height, rec<ZoneRecord>(zones, z), edges, &span, &black,
                     &framed) != 0) {
      return layout_error(ZONING_ERR_MEASURE);
    }
    if (3L * black <= 2L * span) {
      if (turn_zone_forward(ops, zones, z, edges, orientation, page) != 0) return layout_error(ZONING_ERR_TURN);
      continue;
    }
    // 4. White print on black.
    SubArea sub;
    sub.edges = pool_create(ops, 32, sizeof(ZoneEdge));
    if (sub.edges == nullptr) return layout_error(LAYOUT_ERR_POOL);
    int sub_skew = 0, sub_orientation = 0;
    const ZoneRecord area = *rec<ZoneRecord>(zones, z);
    if (zones_from_area(&sub_context, 1, page, page, &area, edges, &sub.zones, sub.edges, &sub.cells, &sub.lines,
                        &sub.members, &sub_skew, &sub_orientation) != 0) {
      return layout_error(ZONING_ERR_AREA_ZONES);
    }
    if (turn_zone_forward(ops, zones, z, edges, orientation, page) != 0) return layout_error(ZONING_ERR_TURN);
    const ZoneRecord graphic = *rec<ZoneRecord>(zones, z);
    // 5. Kind-3 sub-zones reaching the zone's top or bottom.
    WorkArray<int16_t> subs(ops);
    if (!zone_indexes(sub.zones, &subs)) return layout_error(ZONING_ERR_BLOCK_WORK);
    for (int16_t k : subs) {
      const ZoneRecord *sz = rec<ZoneRecord>(sub.zones, k);
      if (sz->kind == ZONE_KIND_PICTURE_BLOCK && (sz->top <= graphic.top || sz->bottom >= graphic.bottom)) {
        zone_remove_with_outline(sub.zones, k, sub.edges);
      }
    }
    if (!zone_indexes(sub.zones, &subs)) return layout_error(ZONING_ERR_BLOCK_WORK);
    // 6. The area of the sub-zones of readable text.
    long sum = 0;
    for (int16_t k : subs) {
      ZoneRecord *sz = rec<ZoneRecord>(sub.zones, k);
      if (sz->kind != ZONE_TEXT && sz->kind != ZONE_TABLE) {
        sum = 0;
        break;
      }
      if (zone_mean_member_height(sz, sub.cells, sub.lines, sub.members) <= 4) continue;
      int32_t area_k = 0;
      if (zone_area(ops, sz, sub.edges, &area_k) != 0) return layout_error(ZONING_ERR_ZONE_AREA);
      sum += area_k;
    }
    // 7. Text enough: the zone becomes its text.
    if (3 * sum <= span || subs.size() == 0) continue;
    if (subs.size() == 1) {
      const ZoneRecord sz = *rec<ZoneRecord>(sub.zones, subs[0]);
      int16_t first = -1, count = 0;
      if (zone_copy_contents(&sz, sub.cells, sub.lines, sub.members, z, cells, lines, members, &first, &count) != 0) {
        return layout_error(ZONING_ERR_CONTENT_COPY);
      }
      zr = rec<ZoneRecord>(zones, z);
      zr->kind = sz.kind;
      zr->inverse = sz.inverse;
      zr->skew = sz.skew;
      zr->vertical = sz.vertical;
      zr->first_line = first;
      zr->line_count = count;
      continue;
    }
    if (zone_remove_with_outline(zones, z, edges) != 0) return layout_error(ZONING_ERR_RELEASE);
    for (int16_t k : subs) {
      const ZoneRecord sz = *rec<ZoneRecord>(sub.zones, k);
      int16_t n = -1;
      if (zone_create(zones, ZONE_TEXT, 0, &n) != 0) return layout_error(ZONING_ERR_OUTLINE_COPY);
      ZoneRecord *nz = rec<ZoneRecord>(zones, n);
      nz->left = sz.left;
      nz->right = sz.right;
      nz->top = sz.top;
      nz->bottom = sz.bottom;
      nz->kind = sz.kind;
      nz->inverse = sz.inverse;
      nz->skew = sz.skew;
      nz->vertical = sz.vertical;
      nz->attribute = n;
      if (zone_copy_outline(ops, &sz, sub.edges, zones, n, edges) != 0) {
        return layout_error(ZONING_ERR_OUTLINE_COPY);
      }
      int16_t first = -1, count = 0;
      if (zone_copy_contents(&sz, sub.cells, sub.lines, sub.members, n, cells, lines, members, &first, &count) != 0) {
        return layout_error(ZONING_ERR_CONTENT_COPY);
      }
      nz = rec<ZoneRecord>(zones, n);
      nz->first_line = first;
      nz->line_count = count;
    }
  }
  return 0;
}

int zones_order_and_turn_back(const AnalysisContext *context, int orientation, RecordPool *zones, RecordPool *edges,
                              int page_height, int page_width, int resolution, RecordPool *cells, RecordPool *lines,
                              RecordPool *members) {
  if (context == nullptr || context->ops == nullptr || context->settings == nullptr || zones == nullptr ||
      edges == nullptr || orientation < 0 || orientation > 3) {
    return -1;
  }
  const MemCallbacks *ops = context->ops;
  const AnalysisSettings *s = context->settings;
  Frame fr = frame_of(orientation, page_height, page_width);
  // 1. Vertical writing turned a quarter, right-to-left pages mirrored.
  bool turned = false, mirrored = false;
  if (s->asian_path == 1) {
    for (int z = pool_first(zones); z >= 0 && !turned; z = pool_next(zones, z)) turned = rec<ZoneRecord>(zones, z)->vertical != 0;
  }
  if (turned) {
    if (zones_rotate_90(ops, zones, edges, fr.height, fr.width) != 0) return layout_error(ZONING_ERR_TURN);
    std::swap(fr.height, fr.width);
  } else if (s->other_script_path == 1) {
    if (zones_mirror(ops, zones, edges, fr.height, fr.width) != 0) return layout_error(ZONING_ERR_TURN);
    mirrored = true;
  }
  // 2. and 3. Reading order.
  if (zones_sort_top_left(ops, zones) != 0) return layout_error(ZONING_ERR_SORT);
  if (zones_find_reading_order(ops, zones, edges, fr.height, fr.width, resolution) != 0) {
    return layout_error(ZONING_ERR_READING_ORDER);
  }
  // Step 1 undone before the turn back (note 4).
  if (turned) {
    if (zones_rotate_270(ops, zones, edges, fr.height, fr.width) != 0) return layout_error(ZONING_ERR_TURN_UNDO);
    std::swap(fr.height, fr.width);
  } else if (mirrored && zones_mirror(ops, zones, edges, fr.height, fr.width) != 0) {
    return layout_error(ZONING_ERR_TURN);
  }
  // 4. Back into the page's frame.
  if (orientation == 1 || orientation == 3) {
    if (zones_rotate_270(ops, zones, edges, fr.height, fr.width) != 0) return layout_error(ZONING_ERR_TURN);
    std::swap(fr.height, fr.width);
  }
  if (orientation == 2 || orientation == 3) {
    if (zones_rotate_180(ops, zones, edges, fr.height, fr.width) != 0) return layout_error(ZONING_ERR_TURN);
  }
  // 5. and 6. Reading order as store order; zones of the zoning step only go.
  if (zones_sort_attribute(ops, zones) != 0) return layout_error(ZONING_ERR_SORT);
  WorkArray<int16_t> list(ops);
  if (!zone_indexes(zones, &list)) return layout_error(ZONING_ERR_BLOCK_WORK);
  for (int16_t z : list) {
    ZoneRecord *zr = rec<ZoneRecord>(zones, z);
    if (zr->kind != ZONE_KIND_PICTURE_BLOCK) continue;
    zr->kind = ZONE_TEXT;  // released like a text zone, with the lines it may have taken over
    const bool with_content = lines != nullptr && members != nullptr;
    if (zone_release(zones, z, edges, cells, with_content ? lines : nullptr, with_content ? members : nullptr) != 0) {
      return layout_error(ZONING_ERR_RELEASE);
    }
  }
  return 0;
}

int zones_from_page(AnalysisContext *context, const ImageRecord *page, const ImageRecord *cleaned, int left,
                    int right, int top, int bottom, RecordPool *zones, RecordPool *edges, RecordPool **cells,
                    RecordPool **lines, RecordPool **members, int *skew, int *orientation) {
  if (zones == nullptr || edges == nullptr) return -1;
  if (cells != nullptr) *cells = nullptr;
  if (lines != nullptr) *lines = nullptr;
  if (members != nullptr) *members = nullptr;
  if (skew != nullptr) *skew = 0;
  if (orientation != nullptr) *orientation = 0;
  if (context == nullptr || context->ops == nullptr || context->settings == nullptr || page == nullptr ||
      cleaned == nullptr || cells == nullptr || lines == nullptr || members == nullptr || skew == nullptr ||
      orientation == nullptr || right < left || bottom < top) {
    return -1;
  }
  const MemCallbacks *ops = context->ops;
  // 1. The page as one zone of two edges.
  RecordPool *page_zone = pool_create(ops, 1, sizeof(ZoneRecord));
  RecordPool *page_edges = page_zone != nullptr ? pool_create(ops, 2, sizeof(ZoneEdge)) : nullptr;
  if (page_edges == nullptr) {
    if (page_zone != nullptr) pool_free(page_zone);
    return layout_error(LAYOUT_ERR_POOL);
  }
  struct PagePools {
    RecordPool *&z, *&e;
    ~PagePools() {
      free_pool(z);
      free_pool(e);
    }
  } page_pools{page_zone, page_edges};
  int16_t pz = -1;
  if (zone_create(page_zone, ZONE_TEXT, 0, &pz) != 0 || zone_add_edge(page_zone, page_edges, pz, top, left, right) != 0 ||
      zone_add_edge(page_zone, page_edges, pz, bottom, right, left) != 0) {
    return layout_error(LAYOUT_ERR_RECORD);
  }
  // 2. The page analysed and divided.
  RecordPool *work = nullptr, *c = nullptr, *l = nullptr, *m = nullptr;
  int found_skew = 0, found_orientation = 0;
  if (zones_from_area(context, 0, page, cleaned, rec<ZoneRecord>(page_zone, pz), page_edges, &work, edges, &c, &l, &m,
                      &found_skew, &found_orientation) != 0) {
    return layout_error(ZONING_ERR_AREA_ZONES);
  }
  free_pool(page_zone);
  free_pool(page_edges);
  struct Results {
    RecordPool *&work, *&c, *&l, *&m;
    RecordPool *edges;
    bool keep = false;
    ~Results() {
      if (keep) return;
      drop_work_zones(work, edges);
      free_pool(c);
      free_pool(l);
      free_pool(m);
    }
  } results{work, c, l, m, edges};
  // 3. and 4. Dense graphic zones again; reading order and the page's frame.
  if (zones_refine_dense_graphics(context, found_orientation, page, work, edges, c, l, m) != 0) {
    return layout_error(ZONING_ERR_REFINE);
  }
  if (zones_order_and_turn_back(context, found_orientation, work, edges, page->height, page->width, page->resolution,
                                c, l, m) != 0) {
    return layout_error(ZONING_ERR_ORDER_TURN);
  }
  // 5. Into the session's zone store; the zoning keys go.
  for (int z = pool_first(work); z >= 0; z = pool_next(work, z)) rec<ZoneRecord>(work, z)->zero = 0;
  WorkArray<unsigned char> before(ops);
  if (!before.resize(static_cast<size_t>(pool_high_water(zones)) + 1)) return layout_error(ZONING_ERR_BLOCK_WORK);
  for (int z = pool_first(zones); z >= 0; z = pool_next(zones, z)) before[static_cast<size_t>(z)] = 1;
  if (zones_copy_links(work, zones, edges, c, l) != 0) {
    // The session's store as it was: the copies go (their edges go with the work zones).
    for (int z = pool_first(zones); z >= 0;) {
      const int next = pool_next(zones, z);
      if (static_cast<size_t>(z) >= before.size() || before[static_cast<size_t>(z)] == 0) {
        rec<ZoneRecord>(zones, z)->attribute = -1;
        pool_unlink(zones, z);
      }
      z = next;
    }
    return -1;
  }
  free_pool(work);
  *cells = c;
  *lines = l;
  *members = m;
  results.keep = true;
  *skew = found_skew;
  *orientation = found_orientation;
  return 0;
}

}  // extern "C"
